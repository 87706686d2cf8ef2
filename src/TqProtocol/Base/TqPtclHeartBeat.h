#pragma once

#include "TqProtocol/Base/TqRequestPackage.h"

// The heartbeat: four zero bytes, no header, no body, no sequence number.
// The socket writes a new one each time.
class TqPtclHeartBeat : public TqRequestPackage {
public:
    void packWithKey(const tq::Bytes& key) override;
};
