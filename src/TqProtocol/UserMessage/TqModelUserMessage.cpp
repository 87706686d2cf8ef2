/*
 * Converts chat messages to and from their wire JSON, keeps the extra content and the attachment
 * list in step, and decides when two messages are the same. Parsing clears the wire fields,
 * dispatches each key through a sorted name table, and handles the extra content last, because its
 * meaning depends on the content type. Code that fills a message by hand has the same duty: set
 * the content type, and for attachments the MIME type, before calling setExtraContent or
 * setAttachmentFileList. Equality and hash share one identity, which changes when a message
 * receives a stronger id.
 */
#include "TqProtocol/UserMessage/TqModelUserMessage.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "Catalog/StringUtil.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/JsonText.h"
#include "TqProtocol/Util/ObjectFastJson.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqSafePath.h"

using Json = nlohmann::ordered_json;

namespace {

// The keys of the wire form, in the order the server has always seen them.
enum class Key : std::uint8_t {
    id,
    messageType,
    category,
    refId,
    contentType,
    direction,
    status,
    sendingState,
    beenRead,
    sender,
    dialogId,
    message,
    mimeType,
    attachmentResId,
    attachmentName,
    readPermission,
    clientRecordId,
    displayRule,
    extraContent,
    extraProp,
    recordDomain,
    ignoreMute,
    // Read, never written.
    sendTime,
    priority,
    readStatus,
};

struct KeyName {
    std::string_view name;
    Key key;
};

// Sorted at compile time, so entries may be listed in any order and findKey can still search by
// halves. The array size must equal the number of entries: a larger one would leave entries with
// an empty name that map to Key::id, whose value is 0.
constexpr auto kKeysByName = [] {
    std::array<KeyName, 25> keys = {{
        {"id", Key::id},
        {"messageType", Key::messageType},
        {"category", Key::category},
        {"refId", Key::refId},
        {"contentType", Key::contentType},
        {"direction", Key::direction},
        {"status", Key::status},
        {"sendingState", Key::sendingState},
        {"beenRead", Key::beenRead},
        {"sender", Key::sender},
        {"dialogId", Key::dialogId},
        {"message", Key::message},
        {"mimeType", Key::mimeType},
        {"attachmentResId", Key::attachmentResId},
        {"attachmentName", Key::attachmentName},
        {"readPermission", Key::readPermission},
        {"clientRecordId", Key::clientRecordId},
        {"displayRule", Key::displayRule},
        {"extraContent", Key::extraContent},
        {"extraProp", Key::extraProp},
        {"recordDomain", Key::recordDomain},
        {"ignoreMute", Key::ignoreMute},
        {"sendTime", Key::sendTime},
        {"priority", Key::priority},
        {"readStatus", Key::readStatus},
    }};
    std::sort(keys.begin(), keys.end(),
              [](const KeyName& a, const KeyName& b) { return a.name < b.name; });
    return keys;
}();

const Key* findKey(std::string_view name) {
    const auto it =
        std::lower_bound(kKeysByName.begin(), kKeysByName.end(), name,
                         [](const KeyName& k, std::string_view n) { return k.name < n; });
    // The search stops at the first name not below the one sought, so it must still be compared:
    // "idx" lands on "ignoreMute" and is rejected. The result points into the static table and
    // stays valid.
    return it != kKeysByName.end() && it->name == name ? &it->key : nullptr;
}

// A value of the wrong JSON type leaves the field as it is (its default).
template <class T>
void read(T& target, const Json& value, std::string_view key) {
    if (tq::json_detail::JsonValue<T>::parse(target, value, tq::json_detail::Mode::json) ==
        tq::json_detail::Read::mismatch) {
        // The key is a view without a guaranteed terminating zero, hence the explicit length.
        TQLOG_WARN("TqModelUserMessage.%.*s: unexpected JSON %s, left unchanged",
                   static_cast<int>(key.size()), key.data(), value.type_name());
    }
}

// Nil leaves the key out, while an empty text is written. emplace_back appends without looking for
// an existing key, so each key may be put only once.
void putText(Json::object_t& out, const char* key, const std::optional<std::string>& value) {
    if (value) {
        out.emplace_back(key, *value);
    }
}

}  // namespace

TqModelUserMessage TqModelUserMessage::createUserMessageDialogId(std::string dialogId,
                                                                 std::int32_t dialogType) {
    TqModelUserMessage message;
    message.contentType = kContentText;
    message.direction = 1;
    message.category = 0;
    message.sendingState = 1;
    message.dialogId = std::move(dialogId);
    // The two numberings run opposite ways: dialog types 0 and 1 (group) give message type 2,
    // dialog type 2 (single) gives 1.
    message.messageType = dialogType == 0 || dialogType == 1 ? 2 : 1;
    message.sendTime = static_cast<std::uint64_t>(CoreUtils::getLongFormatWithNowDate());
    message.clientRecordId = CoreUtils::getUUID();
    return message;
}

void TqModelUserMessage::copyForwardMsg(const TqModelUserMessage& source) {
    // Comes first because setExtraContent and setAttachmentFileList below both branch on this
    // message's content type; with the old type they could drop the list or fail to read it.
    contentType = source.contentType;
    category = source.category;
    displayRule = source.displayRule;
    message = source.message;
    mimeType = source.mimeType;
    attachmentResId = source.attachmentResId;
    attachmentName = source.attachmentName;
    refId = source.refId;
    setExtraContent(source.extraContent_);
    extraProp = source.extraProp;
    priority = source.priority;
    readPermission = source.readPermission;
    ignoreMute = source.ignoreMute;
    // Replaces what setExtraContent has just derived, since the source's held list may contain
    // local paths that its text lacks. The MIME type copied above decides whether the text is
    // rebuilt as an array or dropped. For other content types the setter does nothing and the
    // copied text stands.
    if (auto list = source.attachmentFileList()) {
        setAttachmentFileList(std::move(*list));
    }
    extraCache = source.extraCache;
}

TqModelUserMessage TqModelUserMessage::copy() const {
    TqModelUserMessage out = *this;
    // Needed for merged messages (type 36), where setExtraContent would leave the old list in
    // place. For the attachment types the list is parsed afresh from the text, so local paths held
    // by the original are not in the copy.
    out.attachmentFileList_.reset();
    out.setExtraContent(extraContent_);
    out.senderNameAndPhoto.reset();
    return out;
}

bool TqModelUserMessage::carriesAttachmentList(std::int32_t type) {
    return type == kContentFile || type == kContentRichMedia || type == kContentAnimatedFace;
}

namespace {

// Nil means the text is not a JSON array; an array without objects gives an empty list, which is a
// different answer. Elements that are not objects are skipped, so an array of one object and the
// number 5 yields one attachment.
std::optional<std::vector<TqModelAttachmentFile>> parseAttachmentList(std::string_view text) {
    const auto json = tq::JSONValue(text);
    if (!json || !json->is_array()) {
        return std::nullopt;
    }
    std::vector<TqModelAttachmentFile> list;
    list.reserve(json->size());
    for (const auto& element : *json) {
        if (element.is_object()) {
            list.emplace_back().parseJsonData(element);
        }
    }
    return list;
}

}  // namespace

// Goes by the content type at the moment of the call; changing the type afterwards does not derive
// the list again.
void TqModelUserMessage::setExtraContent(std::optional<std::string> text) {
    extraContent_ = std::move(text);
    if (extraContent_ && carriesAttachmentList(contentType)) {
        attachmentFileList_ = parseAttachmentList(*extraContent_);
    } else if (!extraContent_ || contentType != kContentMerged) {
        attachmentFileList_.reset();
    }
}

std::optional<std::vector<TqModelAttachmentFile>> TqModelUserMessage::attachmentFileList() const {
    // The held list wins because it can carry absolute paths, which the JSON text never does.
    if (attachmentFileList_) {
        return attachmentFileList_;
    }
    if (!carriesAttachmentList(contentType)) {
        return std::nullopt;
    }
    // A text that is present decides alone: if it cannot be read as an array the answer is nil,
    // and the attachment fields below are not tried.
    if (extraContent_ && !extraContent_->empty()) {
        return parseAttachmentList(*extraContent_);
    }
    // Covers the single attachment for which setAttachmentFileList writes no text. The entry is
    // built anew on each call and not stored.
    if (attachmentResId && !attachmentResId->empty()) {
        // The name came with the message: a name, never a path.
        std::optional<std::string> name = attachmentName;
        if (name && !name->empty()) {
            name = tq::sanitizedPathComponent(*name);
        }
        TqModelAttachmentFile file;
        file.fileName = std::move(name);
        file.resourceId = attachmentResId;
        file.mimeType = mimeType;
        return std::vector<TqModelAttachmentFile>{std::move(file)};
    }
    return std::nullopt;
}

void TqModelUserMessage::setAttachmentFileList(std::vector<TqModelAttachmentFile> list) {
    if (!carriesAttachmentList(contentType)) {
        return;
    }
    // The message's own MIME type is tested, not that of the list's entry. One "image/png" becomes
    // an array of one, one voice recording clears the text, and two files of any type become an
    // array.
    const bool asList = list.size() > 1 || CoreUtils::isImageWithMimeType(mimeType.value_or(""));
    if (asList) {
        Json array = Json::array();
        for (const auto& file : list) {
            array.push_back(file.packJsonData());
        }
        // Our writer never escapes "/" as "\/": the text is already in the
        // form the peers expect.
        extraContent_ = tq::JSONRepresentation(array);
    } else {
        extraContent_.reset();
    }
    // Stored directly, not through setExtraContent: parsing the text back would replace the
    // absolute paths in the list by bare names.
    attachmentFileList_ = std::move(list);
}

bool TqModelUserMessage::isSystemMessage() const {
    // The three content types count whatever the direction or sender; the sender "system" counts
    // only on a received message. A nil sender compares unequal.
    return contentType == kContentSystemNotice || contentType == kContentSystemLinks ||
           contentType == kContentGroupSystem || (direction == 2 && sender == kSystemSender);
}

bool TqModelUserMessage::isDefaultReaded() const {
    if (direction == 1) {
        return true;
    }
    // Returns for every message from "system", so the category test below never sees one: a type 4
    // message of category 23 is read at once from "system" but not from another sender.
    if (sender == kSystemSender) {
        return contentType != kContentSystemLinks && contentType != kContentSystemNotice;
    }
    return contentType == kContentBizphone && category != 23;
}

Json TqModelUserMessage::packJsonData() const {
    Json out = Json::object();
    // Appending to the underlying object fixes the key order as the order of these statements.
    // Numbers are written even when 0; nil texts are left out.
    auto& object = *out.get_ptr<Json::object_t*>();
    object.reserve(24);
    object.emplace_back("id", serverId);
    object.emplace_back("messageType", messageType);
    object.emplace_back("category", category);
    object.emplace_back("refId", refId);
    object.emplace_back("contentType", contentType);
    object.emplace_back("direction", direction);
    object.emplace_back("status", status);
    object.emplace_back("sendingState", sendingState);
    object.emplace_back("beenRead", beenRead);
    putText(object, "sender", sender);
    putText(object, "dialogId", dialogId);
    if (message) {
        object.emplace_back("message", tq::base64EncodeText(*message));
    }
    putText(object, "mimeType", mimeType);
    putText(object, "attachmentResId", attachmentResId);
    putText(object, "attachmentName", attachmentName);
    object.emplace_back("readPermission", readPermission);
    putText(object, "clientRecordId", clientRecordId);
    putText(object, "displayRule", displayRule);
    putText(object, "extraContent", extraContent_);
    putText(object, "extraProp", extraProp);
    putText(object, "recordDomain", recordDomain);
    object.emplace_back("ignoreMute", ignoreMute);
    return out;
}

void TqModelUserMessage::parseJsonData(const Json& json) {
    // Leaves before anything is reset, so input that is not an object keeps the message as it was;
    // null does so without a warning.
    if (!json.is_object()) {
        if (!json.is_null()) {
            TQLOG_WARN("TqModelUserMessage: expected a JSON object, got %s", json.type_name());
        }
        return;
    }
    // Every field of the wire form is set: what is missing becomes 0 or nil.
    serverId = 0;
    // The reset lets a message be parsed into again without keeping values from the previous JSON.
    // Fields outside the wire form, such as msgId, the two receipt counts and extraCache, are left
    // alone.
    messageType = contentType = direction = category = 0;
    dialogId.reset();
    displayRule.reset();
    sender.reset();
    message = std::string();
    mimeType.reset();
    attachmentResId.reset();
    attachmentName.reset();
    refId = 0;
    status = sendingState = 0;
    sendTime = 0;
    beenRead = 0;
    extraProp.reset();
    recordDomain.reset();
    clientRecordId.reset();
    priority = readPermission = ignoreMute = 0;
    readStatus = 0;
    const Json* extra = nullptr;
    for (const auto& [name, value] : *json.get_ptr<const Json::object_t*>()) {
        const Key* key = findKey(name);
        // Unknown keys are ignored without a warning, so the sender may add new ones.
        if (key == nullptr) {
            continue;
        }
        switch (*key) {
            case Key::id:
                read(serverId, value, name);
                break;
            case Key::messageType:
                read(messageType, value, name);
                break;
            case Key::contentType:
                read(contentType, value, name);
                break;
            case Key::direction:
                read(direction, value, name);
                break;
            case Key::category:
                read(category, value, name);
                break;
            case Key::dialogId:
                read(dialogId, value, name);
                break;
            case Key::displayRule:
                read(displayRule, value, name);
                break;
            case Key::sender:
                read(sender, value, name);
                break;
            case Key::message:
                // Handled apart from read() because the text is base64. Any value but a string
                // leaves the "" set above.
                if (value.is_string()) {
                    message =
                        tq::base64DecodeTextKeepingValid(*value.get_ptr<const Json::string_t*>());
                } else if (!value.is_null()) {
                    TQLOG_WARN("TqModelUserMessage.message: unexpected JSON %s, read as \"\"",
                               value.type_name());
                }
                break;
            case Key::mimeType:
                read(mimeType, value, name);
                break;
            case Key::attachmentResId:
                read(attachmentResId, value, name);
                break;
            case Key::attachmentName:
                read(attachmentName, value, name);
                break;
            case Key::refId:
                read(refId, value, name);
                break;
            case Key::status:
                read(status, value, name);
                break;
            case Key::sendingState:
                read(sendingState, value, name);
                break;
            case Key::sendTime:
                read(sendTime, value, name);
                break;
            case Key::beenRead:
                read(beenRead, value, name);
                break;
            // Read once the content type is known, whatever the key order.
            case Key::extraContent:
                // Only the address is kept; it points into the caller's JSON, which outlives this
                // call.
                extra = &value;
                break;
            case Key::extraProp:
                read(extraProp, value, name);
                break;
            case Key::recordDomain:
                read(recordDomain, value, name);
                break;
            case Key::clientRecordId:
                read(clientRecordId, value, name);
                break;
            case Key::priority:
                read(priority, value, name);
                break;
            case Key::readPermission:
                read(readPermission, value, name);
                break;
            case Key::ignoreMute:
                read(ignoreMute, value, name);
                break;
            case Key::readStatus:
                read(readStatus, value, name);
                break;
        }
    }
    std::optional<std::string> extraText;
    if (extra != nullptr) {
        read(extraText, *extra, "extraContent");
    }
    // Called also without the key, so that a nil text clears the text and list of an earlier
    // parse.
    setExtraContent(std::move(extraText));
    // Has to follow the loop, as it looks at direction, sender, content type and category. It only
    // raises the flag: an own message received with beenRead 0 becomes 1, and a received 1 is
    // never lowered.
    if (isDefaultReaded()) {
        beenRead = 1;
    }
}

namespace {

// What names a message, strongest first: the server's id once it has one
// (a push and a synchronisation carry the same), else the stored row, else
// the id its client made. Equality and the hash both read this one key, so
// equal messages always hash alike; a message without any id has none and
// equals only itself.
struct MessageIdentity {
    // Part of the comparison, so that server id 5 and row id 5 remain different messages.
    enum class Kind { none, server, row, client } kind = Kind::none;
    std::uint64_t number = 0;
    // A view into the message's clientRecordId, valid only while that message lives and the field
    // is unchanged.
    std::string_view text;

    bool operator==(const MessageIdentity&) const = default;
};

// The key moves up as ids arrive: a message known by client id "u1" is keyed by 9 once serverId
// becomes 9, and no longer equals a copy that has only "u1". Do not change these ids while the
// message is a key in a hashed container.
MessageIdentity identityOf(const TqModelUserMessage& m) {
    if (m.serverId != 0) {
        return {MessageIdentity::Kind::server, m.serverId, {}};
    }
    if (m.msgId != 0) {
        return {MessageIdentity::Kind::row, m.msgId, {}};
    }
    if (m.clientRecordId && !m.clientRecordId->empty()) {
        return {MessageIdentity::Kind::client, 0, *m.clientRecordId};
    }
    return {};
}

}  // namespace

bool TqModelUserMessage::operator==(const TqModelUserMessage& other) const {
    if (this == &other) {
        return true;
    }
    const MessageIdentity mine = identityOf(*this);
    // Without the test for none, two messages lacking any id would both have the empty identity
    // and compare equal.
    return mine.kind != MessageIdentity::Kind::none && mine == identityOf(other);
}

std::size_t TqModelUserMessage::hash() const {
    const MessageIdentity identity = identityOf(*this);
    const std::size_t value = identity.kind == MessageIdentity::Kind::client
                                  ? std::hash<std::string_view>()(identity.text)
                                  : std::hash<std::uint64_t>()(identity.number);
    // Mixes in the kind as 2 for server, 4 for row and 6 for client, so the same number under two
    // kinds hashes differently. Messages without any id all share one hash value, which is allowed
    // although they are unequal.
    return value ^ (static_cast<std::size_t>(identity.kind) << 1);
}
