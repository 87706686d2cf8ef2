#include "FuzzSupport.h"

#include "Platform/TqPlatformLog.h"
#include "TqProtocol/Util/ObjectFastJson.h"

TQ_JSON_FIELDS(TqModelFuzzItem, name, TQ_JSON_FIELD(itemId).key("id"), flag, ratio, data, children);
TQ_JSON_FIELDS(TqRespFuzz, serverTime, count, text, ids, items, byName, item, grid);
TQ_JSON_FIELDS(TqPtclNotifyFuzz, userMessage, userMessages);

namespace tq_fuzz {

const tq::Bytes& key() {
    static const tq::Bytes bytes = {0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe,
                                    0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
    return bytes;
}

void quietLogs() {
    tq::setPlatformLogSink([](int, const char*, int, const char*, std::string_view) {});
}

}  // namespace tq_fuzz
