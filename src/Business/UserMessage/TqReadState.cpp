#include "Business/UserMessage/TqReadState.h"

#include <memory>
#include <utility>

#include "Business/UserMessage/TqUserMessageBusState.h"
#include "TqDB/Group/TqDBGroup.h"
#include "TqDB/UserMessage/TqDBUserMessage.h"
#include "TqProtocol/Group/TqModelGroup.h"

std::optional<TqModelConversation> TqReadState::readUpTo(const std::string& dialogId,
                                                         std::uint64_t serverId) {
    if (!messages_.setTheMsgAndBeforeToReaded(serverId, dialogId)) {
        return std::nullopt;
    }
    auto marks = dropMarks(dialogId, serverId, true);
    return changed(dialogId, messages_.getUnreadMessageCountByDialogId(dialogId), std::move(marks));
}

std::uint64_t TqReadState::readAll(const std::string& dialogId) {
    const std::uint64_t serverId = messages_.getMaxMessageServerIdByDialogId(dialogId);
    if (serverId == 0) {
        return 0;
    }
    // The server is told even when the flags could not be written here:
    // its read position is what every device of the user goes by.
    (void)readUpTo(dialogId, serverId);
    return serverId;
}

std::optional<TqModelConversation> TqReadState::removed(const std::string& dialogId,
                                                        std::uint64_t serverId, bool recount) {
    auto marks = dropMarks(dialogId, serverId, false);
    if (!recount) {
        return std::nullopt;
    }
    return changed(dialogId, messages_.getUnreadMessageCountByDialogId(dialogId), std::move(marks));
}

std::vector<std::int64_t> TqReadState::mentioned(const std::string& dialogId,
                                                 std::uint64_t serverId, std::int32_t kind) {
    return groups_.addAtReplyMeWithDialogId(dialogId, static_cast<std::int64_t>(serverId), kind);
}

std::map<std::string, std::int64_t> TqReadState::unreadCounts(
    TqDBConnection& db, std::span<const std::string> dialogIds) {
    return messages_.getUnreadMessageCountsDB(db, dialogIds);
}

TqModelConversation TqReadState::changed(const std::string& dialogId, std::int64_t unread,
                                         std::optional<std::vector<std::int64_t>> marks) {
    TqModelConversation conversation;
    conversation.dialogId = dialogId;
    conversation.unReadCount = static_cast<std::int32_t>(unread);
    if (marks) {
        conversation.group = groupWithMarks(std::move(*marks));
    }
    return conversation;
}

std::shared_ptr<const TqModelGroup> TqReadState::groupWithMarks(std::vector<std::int64_t> marks) {
    auto group = std::make_shared<TqModelGroup>();
    group->atReplyMeArray = std::move(marks);
    return group;
}

std::optional<std::vector<std::int64_t>> TqReadState::dropMarks(const std::string& dialogId,
                                                                std::uint64_t serverId, bool upTo) {
    if (!tqIsGroupDialog(dialogId)) {
        return std::nullopt;
    }
    return groups_.removeAtReplyMeWithDialogId(dialogId, static_cast<std::int64_t>(serverId), upTo);
}
