/*
 * Encodes the heartbeat once; its body stays null, so packageData_ marks it as done.
 */
#include "TqProtocol/Base/TqPtclHeartBeat.h"

void TqPtclHeartBeat::packWithKey(const tq::Bytes&) {
    if (packageData_.empty()) {
        packUInt32(0);
        indexTag = 0;
    }
}
