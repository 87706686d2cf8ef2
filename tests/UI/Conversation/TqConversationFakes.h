#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TqDB/Conversation/TqModelConversation.h"
#include "TqProtocol/Group/TqModelGroup.h"
#include "TqProtocol/UserMessage/TqModelUserMessage.h"
#include "UI/Conversation/TqChatPaneServices.h"
#include "UI/Conversation/TqConversationList.h"
#include "UI/Conversation/TqConversationMgr.h"
#include "UI/Conversation/TqConversationServices.h"
#include "UI/Conversation/TqScreenCapture.h"
#include "UI/Platform/TqAppShell.h"

// Business calls recorded; their answers are given by the test.
class TqFakeConversationServices final : public TqConversationServices {
public:
    struct MemberQuery {
        std::string userUniId, dialogId;
        std::function<void(std::optional<TqModelGroupMember>, std::int32_t)> cb;
    };
    struct LastQuery {
        std::string dialogId;
        std::function<void(std::optional<TqModelUserMessage>)> cb;
    };
    struct SenderQuery {
        std::string userUniId, dialogId;
        std::function<void(std::optional<TqModelGroupMember>)> cb;
    };

    void lastMessageByDialogId(const std::string& dialogId,
                               const std::shared_ptr<LocalOrganization>&,
                               std::function<void(std::optional<TqModelUserMessage>)> cb) override {
        lastQueries.push_back({dialogId, std::move(cb)});
    }
    void queryQunMember(
        const std::string& userUniId, const std::string& dialogId,
        const std::shared_ptr<LocalOrganization>&,
        std::function<void(std::optional<TqModelGroupMember>, std::int32_t)> cb) override {
        memberQueries.push_back({userUniId, dialogId, std::move(cb)});
    }
    void removeConversation(const std::string& dialogId,
                            const std::shared_ptr<LocalOrganization>&) override {
        removed.push_back(dialogId);
    }
    void groupMemberByUserUniId(
        const std::string& userUniId, const std::string& dialogId,
        const std::shared_ptr<LocalOrganization>&,
        std::function<void(std::optional<TqModelGroupMember>)> cb) override {
        senderQueries.push_back({userUniId, dialogId, std::move(cb)});
    }
    void getImageByResId(const std::string& key, const std::shared_ptr<LocalOrganization>&,
                         std::function<void(std::optional<TqResourceImage>)> cb) override {
        imageKeys.push_back(key);
        if (imageAnswer) {
            cb(imageAnswer(key));
        }
    }
    void updateUnReadNum(std::uint64_t total, const std::string&) override {
        totals.push_back(total);
    }
    void markDialogBeenRead(const std::string& dialogId,
                            const std::shared_ptr<LocalOrganization>&) override {
        markedRead.push_back(dialogId);
    }
    void queryUserDialog(const std::string& dialogId,
                         const std::shared_ptr<LocalOrganization>&) override {
        userDialogQueries.push_back(dialogId);
    }
    void queryQunList(const std::string& dialogId,
                      const std::shared_ptr<LocalOrganization>&) override {
        groupQueries.push_back(dialogId);
    }
    void addTopDialog(const std::string& dialogId, const std::shared_ptr<LocalOrganization>&,
                      std::function<void(std::int32_t, std::int32_t)> cb) override {
        pins.push_back({dialogId, std::move(cb), nullptr});
    }
    void deleteTopDialog(const std::string& dialogId, const std::shared_ptr<LocalOrganization>&,
                         std::function<void(std::int32_t)> cb) override {
        pins.push_back({dialogId, nullptr, std::move(cb)});
    }
    std::string takeWebUrlDialogId() override { return std::exchange(webUrlDialogId, {}); }
    void openChatWithInfo(const TqOpenConversationEvent& request,
                          const std::shared_ptr<LocalOrganization>&) override {
        opened.push_back(request);
    }
    void alertInfo(const std::string& title, const std::string& info) override {
        alerts.push_back(title + "/" + info);
    }

    std::deque<MemberQuery> memberQueries;
    std::deque<LastQuery> lastQueries;
    std::deque<SenderQuery> senderQueries;
    std::vector<std::string> removed;
    std::vector<std::string> imageKeys;
    std::vector<std::uint64_t> totals;
    struct PinQuery {
        std::string dialogId;
        std::function<void(std::int32_t, std::int32_t)> add;
        std::function<void(std::int32_t)> remove;
    };
    std::vector<std::string> markedRead;
    std::vector<std::string> userDialogQueries;
    std::vector<std::string> groupQueries;
    std::deque<PinQuery> pins;
    std::string webUrlDialogId;
    std::vector<TqOpenConversationEvent> opened;
    std::vector<std::string> alerts;
    std::function<std::optional<TqResourceImage>(const std::string&)> imageAnswer;
};

// The panes' calls recorded; online answers are given by the test.
class TqFakeChatPaneServices final : public TqChatPaneServices {
public:
    struct OnlineQuery {
        std::string userUniId;
        std::function<void(TqOnlineState)> cb;
    };
    struct Card {
        std::string userUniId, name, photoResId;
        QRect rect;
    };

    void queryOnlineStatus(const std::shared_ptr<LocalOrganization>&, const std::string& userUniId,
                           std::function<void(TqOnlineState)> cb) override {
        onlineQueries.push_back({userUniId, std::move(cb)});
    }
    void showGroupCreateNew(const std::vector<std::string>& userUniIds,
                            const std::shared_ptr<LocalOrganization>&, QWidget*) override {
        pickers.push_back(userUniIds);
    }
    void showCardDetail(const std::shared_ptr<LocalOrganization>&, QWidget*,
                        const std::string& userUniId, const std::string& name,
                        const std::string& photoResId, QRect rect) override {
        cards.push_back({userUniId, name, photoResId, rect});
    }
    std::string getWelcomeTip() override { return welcomeTip; }
    bool isEnterSend() override { return enterSend; }
    std::string screenCaptureShortcut() override { return shortcut; }
    void sendMessage(TqModelUserMessage message, const TqModelConversation&,
                     const std::shared_ptr<LocalOrganization>&) override {
        sent.push_back(std::move(message));
    }
    void resetDraftMessage(std::optional<TqModelUserMessage> draft, const std::string& dialogId,
                           const std::shared_ptr<LocalOrganization>&) override {
        drafts.push_back({dialogId, std::move(draft)});
    }
    void showHistoryWindow(const TqConversationItem& entry,
                           const std::shared_ptr<LocalOrganization>&) override {
        histories.push_back(entry);
    }
    void showWindowCardForward(const TqModelConversation& conversation,
                               const std::shared_ptr<LocalOrganization>&, QWidget*) override {
        cardForwards.push_back(conversation.dialogId.value_or(std::string()));
    }
    TqScreenCapture& screenCapture() override { return capture; }
    std::shared_ptr<TqChatMessageServices> messageServices() override { return messages; }

    // Answers the oldest open question.
    void answer(TqOnlineState state) {
        auto query = std::move(onlineQueries.front());
        onlineQueries.pop_front();
        query.cb(std::move(state));
    }

    std::deque<OnlineQuery> onlineQueries;
    std::vector<std::vector<std::string>> pickers;
    std::vector<Card> cards;
    std::string welcomeTip = "小贴士：聊天记录永久保存，多端实时同步~";
    // Set: the panes show their message tables over these.
    std::shared_ptr<TqChatMessageServices> messages;

    struct Capture final : TqScreenCapture {
        void startCaptureWithDelegate(Done done) override { started.push_back(std::move(done)); }
        std::vector<Done> started;
    };
    struct Draft {
        std::string dialogId;
        std::optional<TqModelUserMessage> draft;
    };
    bool enterSend = true;
    std::string shortcut = "⌘+⌥+A";
    std::vector<TqModelUserMessage> sent;
    std::vector<Draft> drafts;
    std::vector<TqConversationItem> histories;
    std::vector<std::string> cardForwards;
    Capture capture;
};

// A holder whose store answer the test gives (or at once with `immediate`).
struct TqFakeHolder {
    std::vector<TqModelConversation> stored;
    std::function<void(std::vector<TqModelConversation>)> pending;
    bool immediate = true;

    std::shared_ptr<TqConversationMgr> make() {
        return std::make_shared<TqConversationMgr>(
            [this](const std::shared_ptr<LocalOrganization>&,
                   std::function<void(std::vector<TqModelConversation>)> cb) {
                if (immediate) {
                    cb(stored);
                } else {
                    pending = std::move(cb);
                }
            });
    }
    void answer() {
        auto cb = std::move(pending);
        pending = nullptr;
        cb(stored);
    }
};

// A message sent at `time` (milliseconds).
inline std::shared_ptr<const TqModelUserMessage> tqMessageAt(std::uint64_t time,
                                                             std::uint64_t serverId = 0,
                                                             std::uint64_t msgId = 0) {
    auto message = std::make_shared<TqModelUserMessage>();
    message->sendTime = time;
    message->serverId = serverId;
    message->msgId = msgId;
    message->message = "text";
    return message;
}

// A conversation whose last message was sent at `time`.
inline TqModelConversation tqConversation(const std::string& dialogId, std::int32_t topFlag,
                                          std::uint64_t time, std::int32_t unread = 0,
                                          std::int32_t dialogType = 2) {
    TqModelConversation model;
    model.dialogId = dialogId;
    model.name = dialogId;
    model.dialogType = dialogType;
    model.topFlag = topFlag;
    model.unReadCount = unread;
    if (time != 0) {
        model.lastMsg = tqMessageAt(time);
    }
    return model;
}

inline std::shared_ptr<const TqModelGroup> tqGroup(std::int32_t mute,
                                                   std::vector<std::int64_t> marks = {}) {
    auto group = std::make_shared<TqModelGroup>();
    group->isForbidSMS = mute;
    if (!marks.empty()) {
        group->atReplyMeArray = std::move(marks);
    }
    return group;
}
