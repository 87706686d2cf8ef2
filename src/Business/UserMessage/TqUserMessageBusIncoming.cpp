// Incoming batches of messages: stored, typed, searched for mentions of the
// user, their conversations refreshed, then announced.

#include <unicode/uchar.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <utility>

#include "Business/Organization/LocalOrganization.h"
#include "Business/TqBuzEvents.h"
#include "Business/UserMessage/TqUserMessageBusState.h"
#include "Catalog/TqUtf16.h"
#include "TqDB/Conversation/TqDBConversation.h"
#include "TqDB/Group/TqDBGroup.h"
#include "TqDB/UserMessage/TqDBUserMessage.h"
#include "TqProtocol/Group/TqModelGroup.h"
#include "TqProtocol/UserMessage/TqUserMessageResponses.h"
#include "TqProtocol/Util/JsonText.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqNotification.h"
#include "TqProtocol/Util/TqQueue.h"

namespace {

constexpr std::int32_t kSingleMessage = 1;
constexpr std::int32_t kGroupMessage = 2;

// The text of the all-members mention and the label of a quotation (the
// strings table's keys, shown as they are where no translation exists).
constexpr std::string_view kAtAllText = "@全体成员";
constexpr std::string_view kQuoteLabel = "引文";

// The characters, beside punctuation and white space, that may follow a
// mention.
constexpr std::u32string_view kMentionEnds = U"，。：“”«»《》？、…！；";

bool isWhitespaceOrNewline(char32_t c) {
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85) {
        return true;
    }
    const auto type = static_cast<UCharCategory>(u_charType(static_cast<UChar32>(c)));
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

bool endsMention(char32_t c) {
    return u_ispunct(static_cast<UChar32>(c)) || isWhitespaceOrNewline(c) ||
           kMentionEnds.find(c) != std::u32string_view::npos;
}

using ByDialog = TqMessagesByDialog;

// A dialog's new synchronised messages that may be told about: always, or
// unless its conversation is muted.
struct FreshCount {
    std::int32_t always = 0;
    std::int32_t unlessMuted = 0;
};

// The working state of one batch, filled inside its transaction.
struct Batch {
    ByDialog all;
    // Synchronised batches: per dialog, how many of the messages the store
    // took as new may be told about (only their count is told).
    std::map<std::string, FreshCount> fresh;
    std::map<std::string, TqModelConversation> conversations;
    std::map<std::string, std::vector<std::int64_t>> atReplys;
    std::vector<std::string> nameless;
    // Live batches: each dialog's newest message that may be notified.
    std::vector<TqModelUserMessage> candidates;
};

// A group message in a single dialog, or the reverse, is logged and takes
// its dialog's type.
void correctType(TqModelUserMessage& message, bool groupDialog) {
    const std::int32_t expected = groupDialog ? kGroupMessage : kSingleMessage;
    const bool wrong =
        groupDialog ? message.messageType != kGroupMessage : message.messageType == kGroupMessage;
    if (wrong) {
        TQLOG_ERROR("messageType:%d, dialogId:%s, msgId:%llu", message.messageType,
                    message.dialogId.value_or("").c_str(),
                    static_cast<unsigned long long>(message.serverId));
        message.messageType = expected;
    }
}

// The first of the tests that finds its text decides: the user's name,
// then all members, then a quotation of the user.
std::int32_t mentionKind(std::string_view text, const std::array<std::string, 2>& mine) {
    if (TqUserMessageBus::includeAtMeStrInText(text, mine[0])) {
        return TqUserMessageBus::kAtMe;
    }
    if (TqUserMessageBus::includeAtMeStrInText(text, kAtAllText)) {
        return TqUserMessageBus::kAtAll;
    }
    if (TqUserMessageBus::includeAtMeStrInText(text, mine[1])) {
        return TqUserMessageBus::kReplyMe;
    }
    return 0;
}

std::shared_ptr<const TqModelGroup> groupWithAtReplys(std::vector<std::int64_t> atReplys) {
    auto group = std::make_shared<TqModelGroup>();
    group->atReplyMeArray = std::move(atReplys);
    return group;
}

}  // namespace

// --- Mentions ----------------------------------------------------------------------------

std::optional<std::array<std::string, 2>> TqUserMessageBus::atMeReplyMeStrByDialogId(
    std::string_view dialogId, std::string_view userUniId, TqDBGroup& groups) {
    auto member = groups.getGroupMemberByUserUniId(userUniId, dialogId);
    if (!member || !member->name || member->name->empty()) {
        return std::nullopt;
    }
    const std::string& name = *member->name;
    return std::array<std::string, 2>{"@" + name, "【" + std::string(kQuoteLabel) + "】\n" + name};
}

std::optional<TqTextRange> TqUserMessageBus::includeAtMeStrInText(std::string_view text,
                                                                  std::string_view atMeStr) {
    if (atMeStr.empty()) {
        return std::nullopt;
    }
    const std::size_t at = text.find(atMeStr);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t end = at + atMeStr.size();
    if (end < text.size() && !endsMention(tq::decodeUtf8(text, end).codePoint)) {
        return std::nullopt;
    }
    return TqTextRange{tq::utf16Length(text.substr(0, at)), tq::utf16Length(atMeStr)};
}

// --- A batch -----------------------------------------------------------------------------

bool TqUserMessageBus::State::dealInnerAddMessages(std::vector<TqModelUserMessage> messages,
                                                   const std::string& domain, std::int32_t mute,
                                                   bool fromSync) {
    if (messages.empty()) {
        return true;
    }
    auto stores = storesOf(domain, "dealInnerAddMessages");
    if (!stores) {
        return false;
    }
    auto org = organization(domain);
    const std::string userUniId = org ? org->userUniId().value_or("") : "";

    Batch batch;
    const bool committed = stores->messages->inTransactionCatchException([&](TqDBConnection& db) {
        batch = Batch();
        for (auto& message : messages) {
            const auto stored = stores->messages->insertMessageDB(db, message);
            if (stored == TqDBUserMessage::StoreResult::kFailed) {
                throw std::runtime_error("a message of the batch was not stored");
            }
            const std::string dialogId = message.dialogId.value_or("");
            if (fromSync && stored == TqDBUserMessage::StoreResult::kInserted) {
                // As it came, before its type is checked below.
                auto& fresh = batch.fresh[dialogId];
                const std::int32_t rule = isPushableMessage(message, mute);
                fresh.always += rule == kPushAlways ? 1 : 0;
                fresh.unlessMuted += rule == kPushUnlessMuted ? 1 : 0;
            }
            // The batch's own copy is not read again: a failed transaction
            // drops it whole.
            batch.all[dialogId].push_back(std::move(message));
        }
        std::vector<std::string> dialogIds;
        dialogIds.reserve(batch.all.size());
        for (const auto& entry : batch.all) {
            dialogIds.push_back(entry.first);
        }
        const auto unread = stores->messages->getUnreadMessageCountsDB(db, dialogIds);
        // The user's names differ from group to group: looked up per dialog.
        std::map<std::string, std::optional<std::array<std::string, 2>>> mentionStrings;
        for (auto& [dialogId, list] : batch.all) {
            const bool groupDialog = tqIsGroupDialog(dialogId);
            if (fromSync && groupDialog && batch.fresh.contains(dialogId)) {
                auto me = stores->groups->getGroupMemberByUserUniId(userUniId, dialogId);
                if (me && me->forbidSmsDown != 0) {
                    batch.fresh.erase(dialogId);
                }
            }
            const TqModelUserMessage* newest = nullptr;
            const TqModelUserMessage* candidate = nullptr;
            for (auto& message : list) {
                correctType(message, groupDialog);
                if (message.messageType == kGroupMessage && message.beenRead == 0 &&
                    message.message && !message.message->empty()) {
                    auto strings = mentionStrings.find(dialogId);
                    if (strings == mentionStrings.end()) {
                        strings = mentionStrings
                                      .emplace(dialogId, atMeReplyMeStrByDialogId(
                                                             dialogId, userUniId, *stores->groups))
                                      .first;
                    }
                    if (strings->second) {
                        if (const std::int32_t kind =
                                mentionKind(*message.message, *strings->second)) {
                            batch.atReplys[dialogId] = stores->groups->addAtReplyMeWithDialogId(
                                dialogId, static_cast<std::int64_t>(message.serverId), kind);
                        }
                    }
                }
                if (!newest || message.sendTime > newest->sendTime) {
                    newest = &message;
                }
                if (!fromSync && isPushableMessage(message, mute) != kNotPushable &&
                    (!candidate || message.sendTime > candidate->sendTime)) {
                    candidate = &message;
                }
            }
            if (dialogId.empty()) {
                TQLOG_ERROR("message without dialogId, msgId:%llu",
                            static_cast<unsigned long long>(newest->serverId));
                continue;
            }
            auto conversation = stores->conversations->addConversationUserMessage(db, *newest);
            conversation.lastMsg = std::make_shared<const TqModelUserMessage>(*newest);
            conversation.unReadCount = static_cast<std::int32_t>(unread.at(dialogId));
            if (auto marks = batch.atReplys.find(dialogId); marks != batch.atReplys.end()) {
                conversation.group = groupWithAtReplys(marks->second);
            }
            if (!conversation.name || conversation.name->empty()) {
                batch.nameless.push_back(dialogId);
            }
            if (candidate) {
                batch.candidates.push_back(*candidate);
            }
            batch.conversations.emplace(dialogId, std::move(conversation));
        }
    });
    if (!committed) {
        TQLOG_ERROR("dealInnerAddMessages rolled back, domain:%s, count:%zu", domain.c_str(),
                    messages.size());
        return false;
    }

    std::stable_sort(batch.candidates.begin(), batch.candidates.end(),
                     [](const auto& a, const auto& b) { return a.sendTime < b.sendTime; });

    if (!batch.nameless.empty()) {
        queryNamelessDialogs(batch.nameless, domain, mute, fromSync, batch.conversations,
                             batch.candidates);
    }

    if (fromSync) {
        std::int32_t count = 0;
        const TqModelConversation* named = nullptr;
        for (const auto& [dialogId, fresh] : batch.fresh) {
            auto conversation = batch.conversations.find(dialogId);
            if (conversation == batch.conversations.end()) {
                continue;
            }
            named = &conversation->second;
            count += fresh.always;
            if (fresh.unlessMuted > 0 &&
                isPushableConversation(conversation->second, domain) != kNotPushable) {
                count += fresh.unlessMuted;
            }
        }
        if (count > 0 && named) {
            pushpushLocalNotificationSyncMsgs(count, domain, *named);
        }
    } else {
        for (const auto& candidate : batch.candidates) {
            pushLocalNotificationMsg(candidate, domain, mute,
                                     batch.conversations.at(candidate.dialogId.value_or("")),
                                     kNotifyFirst);
        }
    }

    std::vector<TqModelConversation> conversations;
    conversations.reserve(batch.conversations.size());
    for (auto& [dialogId, conversation] : batch.conversations) {
        conversations.push_back(std::move(conversation));
    }
    TqNotification::post(domain, TqUpdateConversationEvent{std::move(conversations),
                                                           TqConversationUpdate::newMessages});
    TqNotification::post(domain,
                         TqAddMessagesEvent{std::move(batch.all), mute, std::move(batch.atReplys)});
    return true;
}

void TqUserMessageBus::State::queryNamelessDialogs(
    const std::vector<std::string>& dialogIds, const std::string& domain, std::int32_t mute,
    bool fromSync, const std::map<std::string, TqModelConversation>& conversations,
    const std::vector<TqModelUserMessage>& candidates) {
    auto org = organization(domain);
    if (!org || !peers.queryUserDialog) {
        TQLOG_ERROR("queryUserDialog not asked, domain:%s", domain.c_str());
        return;
    }
    // The callback's own copies of what it may notify.
    std::map<std::string, TqModelConversation> named;
    std::vector<TqModelUserMessage> waiting;
    if (!fromSync) {
        for (const auto& dialogId : dialogIds) {
            named.emplace(dialogId, conversations.at(dialogId));
        }
        for (const auto& candidate : candidates) {
            if (named.contains(candidate.dialogId.value_or(""))) {
                waiting.push_back(candidate);
            }
        }
    }
    peers.queryUserDialog(
        dialogIds, org,
        [weak = weak_from_this(), dialogIds, domain, mute, fromSync, named = std::move(named),
         waiting = std::move(waiting)](std::shared_ptr<TqRespQueryUserDialog> response) mutable {
            if (!response || response->userDialogList.empty()) {
                nlohmann::ordered_json ids = nlohmann::ordered_json::array();
                for (const auto& id : dialogIds) {
                    ids.push_back(id);
                }
                TQLOG_ERROR("queryUserDialog:%s", tq::JSONRepresentation(ids).value_or("").c_str());
                return;
            }
            auto self = weak.lock();
            if (fromSync || !self) {
                return;
            }
            for (const auto& dialog : response->userDialogList) {
                const std::string dialogId = dialog.dialogId.value_or("");
                if (!dialog.name || dialog.name->empty()) {
                    TQLOG_ERROR("UserDialog name empty:%s", dialogId.c_str());
                    continue;
                }
                auto conversation = named.find(dialogId);
                if (conversation == named.end()) {
                    continue;
                }
                conversation->second.dialogType = dialog.dialogType;
                conversation->second.name = dialog.name;
                conversation->second.photoResId = dialog.photoResId;
                for (const auto& candidate : waiting) {
                    if (candidate.dialogId == dialog.dialogId) {
                        self->pushLocalNotificationMsg(candidate, domain, mute,
                                                       conversation->second, kNotifyNamed);
                    }
                }
            }
        });
}
