#include "Business/UserMessage/TqIncomingMessages.h"

#include <array>
#include <memory>
#include <stdexcept>
#include <utility>

#include "Business/UserMessage/TqMentionScanner.h"
#include "Business/UserMessage/TqReadState.h"
#include "Business/UserMessage/TqUserMessageBusState.h"
#include "TqDB/Conversation/TqDBConversation.h"
#include "TqDB/Group/TqDBGroup.h"
#include "TqDB/UserMessage/TqDBUserMessage.h"
#include "TqProtocol/Group/TqModelGroup.h"
#include "TqProtocol/Util/QrLog.h"

namespace {

// A group message in a single dialog, or the reverse, is logged and takes
// its dialog's type.
void correctType(TqModelUserMessage& message, bool groupDialog) {
    const std::int32_t expected =
        groupDialog ? TqModelUserMessage::kMessageGroup : TqModelUserMessage::kMessageSingle;
    const bool wrong = groupDialog ? message.messageType != TqModelUserMessage::kMessageGroup
                                   : message.messageType == TqModelUserMessage::kMessageGroup;
    if (wrong) {
        TQLOG_ERROR("messageType:%d, dialogId:%s, msgId:%llu", message.messageType,
                    message.dialogId.value_or("").c_str(),
                    static_cast<unsigned long long>(message.serverId));
        message.messageType = expected;
    }
}

}  // namespace

std::optional<TqIncomingMessages::Outcome> TqIncomingMessages::store(
    const Tables& tables, std::vector<TqModelUserMessage> messages, std::string_view userUniId,
    std::int32_t mute, bool fromSync) {
    Outcome batch;
    TqReadState readState(tables.messages, tables.groups);
    const bool committed = tables.messages.inTransactionCatchException([&](TqDBConnection& db) {
        batch = Outcome();
        for (auto& message : messages) {
            const auto stored = tables.messages.insertMessageDB(db, message);
            if (stored == TqDBUserMessage::StoreResult::kFailed) {
                throw std::runtime_error("a message of the batch was not stored");
            }
            const std::string dialogId = message.dialogId.value_or("");
            if (fromSync && stored == TqDBUserMessage::StoreResult::kInserted) {
                // As it came, before its type is checked below.
                batch.fresh[dialogId].count(message, mute);
            }
            // The batch's own copy is not read again: a failed transaction
            // drops it whole.
            batch.messages[dialogId].push_back(std::move(message));
        }
        std::vector<std::string> dialogIds;
        dialogIds.reserve(batch.messages.size());
        for (const auto& entry : batch.messages) {
            dialogIds.push_back(entry.first);
        }
        const auto unread = readState.unreadCounts(db, dialogIds);
        // The user's names differ from group to group: looked up per dialog.
        std::map<std::string, std::optional<std::array<std::string, 2>>> mentionStrings;
        for (auto& [dialogId, list] : batch.messages) {
            const bool groupDialog = tqIsGroupDialog(dialogId);
            if (fromSync && groupDialog && batch.fresh.contains(dialogId)) {
                auto me = tables.groups.getGroupMemberByUserUniId(userUniId, dialogId);
                if (me && me->forbidSmsDown != 0) {
                    batch.fresh.erase(dialogId);
                }
            }
            const TqModelUserMessage* newest = nullptr;
            for (auto& message : list) {
                correctType(message, groupDialog);
                if (message.messageType == TqModelUserMessage::kMessageGroup &&
                    message.beenRead == 0 && message.message && !message.message->empty()) {
                    auto strings = mentionStrings.find(dialogId);
                    if (strings == mentionStrings.end()) {
                        auto me = tables.groups.getGroupMemberByUserUniId(userUniId, dialogId);
                        strings =
                            mentionStrings
                                .emplace(dialogId, me && me->name
                                                       ? TqMentionScanner::mentionsOf(*me->name)
                                                       : std::nullopt)
                                .first;
                    }
                    if (strings->second) {
                        if (const std::int32_t kind =
                                TqMentionScanner::kindOf(*message.message, *strings->second)) {
                            batch.atReplys[dialogId] =
                                readState.mentioned(dialogId, message.serverId, kind);
                        }
                    }
                }
                if (!newest || message.sendTime > newest->sendTime) {
                    newest = &message;
                }
            }
            if (dialogId.empty()) {
                TQLOG_ERROR("message without dialogId, msgId:%llu",
                            static_cast<unsigned long long>(newest->serverId));
                continue;
            }
            auto conversation = tables.conversations.addConversationUserMessage(db, *newest);
            conversation.lastMsg = std::make_shared<const TqModelUserMessage>(*newest);
            conversation.unReadCount = static_cast<std::int32_t>(unread.at(dialogId));
            if (auto marks = batch.atReplys.find(dialogId); marks != batch.atReplys.end()) {
                conversation.group = TqReadState::groupWithMarks(marks->second);
            }
            if (!conversation.name || conversation.name->empty()) {
                batch.nameless.push_back(dialogId);
            }
            batch.conversations.emplace(dialogId, std::move(conversation));
        }
    });
    if (!committed) {
        return std::nullopt;
    }
    return batch;
}
