/*
 * Lists the JSON fields of the message content models and turns the server's packed read counts
 * into separate numbers. Both parseJsonData methods look up keys through readKey, split the packed
 * value with TqReadCounts::unpack and overwrite only the members they found a value for, so a
 * model can be updated in place.
 */
#include "TqProtocol/UserMessage/TqMessageContentModels.h"

#include "TqProtocol/Util/ObjectFastJson.h"

TQ_JSON_FIELDS(TqModelRichMediaData, link, summary, title, type, flag, secSrcA, resId, textOnly,
               archivesNo, yearNo, dispatchNo, category, secTitle, sumFrom, enableDiscuss, auth,
               img);
TQ_JSON_FIELDS(TqModelMailData, title, link, flag, mailFrom, mainText, time);
TQ_JSON_FIELDS(KwModelRichMessage, img, link, summary, title, type, mainText, resId);
TQ_JSON_FIELDS(TqModelMessageUnread, serverId, allCount, readedCount);
TQ_JSON_FIELDS(TqModelMessageReadNotifyItem, dialogId, serverId, allCount, readedCount);

using Json = nlohmann::ordered_json;

// Works on unsigned bits so that the shift brings in zeros rather than sign bits: 42949672963 is
// 10 * 2^32 + 3 and gives allCount 10, readedCount 3.
TqReadCounts TqReadCounts::unpack(std::int64_t packed) {
    const auto bits = static_cast<std::uint64_t>(packed);
    return {static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 32)),
            static_cast<std::int32_t>(static_cast<std::uint32_t>(bits & 0xffffffffu))};
}

std::int64_t TqReadCounts::pack() const {
    // Narrowing to uint32 before widening keeps a negative readedCount out of the high half; -1
    // fills just the low 32 bits instead of overwriting allCount.
    return static_cast<std::int64_t>((std::uint64_t{static_cast<std::uint32_t>(allCount)} << 32) |
                                     std::uint64_t{static_cast<std::uint32_t>(readedCount)});
}

namespace {

// The value under `key` read as T, when the key is there with a usable value.
template <class T>
std::optional<T> readKey(const Json& json, const char* key) {
    const auto found = json.find(key);
    if (found == json.end()) {
        return std::nullopt;
    }
    T value{};
    // An unusable value ends like a missing key, so callers need one check for both.
    if (tq::json_detail::JsonValue<T>::parse(value, *found, tq::json_detail::Mode::json) !=
        tq::json_detail::Read::value) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

void TqModelMessageUnread::parseJsonData(const Json& json) {
    if (!json.is_object()) {
        return;
    }
    if (const auto id = readKey<std::int64_t>(json, "itemName")) {
        serverId = *id;
    }
    if (const auto packed = readKey<std::int64_t>(json, "itemValue")) {
        const auto counts = TqReadCounts::unpack(*packed);
        allCount = counts.allCount;
        readedCount = counts.readedCount;
    }
}

void TqModelMessageReadNotifyItem::parseJsonData(const Json& json) {
    if (!json.is_object()) {
        return;
    }
    if (const auto found = json.find("dialogId"); found != json.end()) {
        tq::fromJson(dialogId, *found);
    }
    if (const auto id = readKey<std::int64_t>(json, "messageUniId")) {
        serverId = *id;
    }
    // Zero would unpack to 0 and 0 and erase known counts, so it is skipped here, whereas
    // TqModelMessageUnread stores it.
    if (const auto packed = readKey<std::int64_t>(json, "readStatus"); packed && *packed != 0) {
        const auto counts = TqReadCounts::unpack(*packed);
        allCount = counts.allCount;
        readedCount = counts.readedCount;
    }
}
