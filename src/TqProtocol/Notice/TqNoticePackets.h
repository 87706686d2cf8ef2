#pragma once

#include <cstdint>

#include "TqProtocol/Base/TqRequestPackage.h"

// 3002102: the notices changed since a time.
class TqPtclSynchNotice : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclSynchNotice, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 3002102; }
    TqPtclSynchNotice() : TqRequestPackage(protocolType()) {}

    std::uint64_t lastQueryTime = 0;
};

// 3002103: one notice with its sender and the user's part in it; the base
// field `recordDomain` names the notice's organisation.
class TqPtclQueryNoticeDetail : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclQueryNoticeDetail, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 3002103; }
    TqPtclQueryNoticeDetail() : TqRequestPackage(protocolType()) {}

    std::uint64_t noticeId = 0;
};
