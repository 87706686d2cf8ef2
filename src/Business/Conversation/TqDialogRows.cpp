#include "Business/Conversation/TqDialogRows.h"

#include "Business/TqBuzEvents.h"
#include "TqDB/Conversation/TqDBConversation.h"
#include "TqDB/TqPlatform.h"
#include "TqDB/UserMessage/TqDBUserMessage.h"
#include "TqProtocol/Util/TqNotification.h"

void tqRemoveDialogRows(const TqPlatform& platform, TqDBConnection& db, std::string_view dialogId) {
    if (auto* conversations = platform.dbWithClass<TqDBConversation>()) {
        conversations->removeConversationDialogId(db, dialogId);
    }
    // The message table's removals run as savepoints of the caller's
    // transaction.
    if (auto* messages = platform.dbWithClass<TqDBUserMessage>()) {
        messages->removeMessageByDialogId(dialogId);
        messages->removeMediaByDialogId(dialogId);
    }
}

void tqPostRemoveConversations(const std::string& domain, std::vector<std::string> dialogIds) {
    TqNotification::post(domain, TqRemoveConversationEvent{std::move(dialogIds)});
}
