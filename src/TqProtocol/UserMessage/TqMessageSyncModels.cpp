#include "TqProtocol/UserMessage/TqMessageSyncModels.h"

#include "TqProtocol/Util/ObjectFastJson.h"

// Each table lists its class's members in the order they are written.
TQ_JSON_FIELDS(TqModelDialogBeedReadInfo, dialogId, lastReadMessageId);
TQ_JSON_FIELDS(TqModelSyncUserMsgCmd, action, clientRecId, serverRecId,
               TQ_JSON_FIELD(userMsg).key("userMessage"), TQ_JSON_FIELD(recordDomain).noOutput(),
               TQ_JSON_GETTER(messageRecordDomain).key("recordDomain"));
TQ_JSON_FIELDS(TqModelUserDialog, TQ_JSON_FIELD(modelId).key("id"), dialogId, dialogType, topFlag,
               topTime, recordDomain, name, photoResId, remarkName, displayRule, dialogGroupIdList,
               dialogEnded, muteFlag);
TQ_JSON_FIELDS(TqModelSyncTopDialogCmd, action, serverRecId, userDialog);

using Json = nlohmann::ordered_json;

void TqModelSyncUserMsgCmd::parseJsonData(const Json& json) {
    tq::parseProperties(*this, json);
    // The message is read also when the key is absent: it then has empty
    // fields and an empty text.
    static const Json kEmpty = Json::object();
    const auto message = json.is_object() ? json.find("userMessage") : json.end();
    userMsg.parseJsonData(message != json.end() && message->is_object() ? *message : kEmpty);
}

void TqModelUserDialog::parseJsonData(const Json& json) {
    // Only a list with something in it replaces the one held.
    const auto list = json.is_object() ? json.find("dialogGroupIdList") : json.end();
    const bool replacesList = list != json.end() && list->is_array() && !list->empty();
    const bool hadList = dialogGroupIdList.has_value();
    std::vector<std::int64_t> kept;
    if (hadList && !replacesList) {
        kept.swap(*dialogGroupIdList);
    }
    tq::parseProperties(*this, json);
    if (!replacesList) {
        if (hadList) {
            dialogGroupIdList.emplace().swap(kept);
        } else {
            dialogGroupIdList.reset();
        }
    }
    if (json.is_object()) {
        if (const auto id = json.find("id"); id != json.end()) {
            tq::fromJson(modelId, *id);
        }
    }
}

void TqModelSyncTopDialogCmd::parseJsonData(const Json& json) {
    tq::parseProperties(*this, json);
    if (!userDialog) {
        userDialog.emplace();
    }
}
