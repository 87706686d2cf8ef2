#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TqDB/Conversation/TqModelConversation.h"
#include "TqProtocol/Group/TqModelGroup.h"
#include "UI/Conversation/TqConversationList.h"
#include "UI/Conversation/TqConversationMgr.h"
#include "UI/Conversation/TqConversationServices.h"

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

    std::deque<MemberQuery> memberQueries;
    std::deque<LastQuery> lastQueries;
    std::deque<SenderQuery> senderQueries;
    std::vector<std::string> removed;
    std::vector<std::string> imageKeys;
    std::vector<std::uint64_t> totals;
    std::function<std::optional<TqResourceImage>(const std::string&)> imageAnswer;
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
