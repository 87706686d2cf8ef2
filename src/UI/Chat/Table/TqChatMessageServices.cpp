/*
 * Connects the message table to the business layer by passing its requests to the buses of
 * TqBuzManager. Page answers are first reduced to a TqChatPage and then, like the read counts,
 * posted to the main thread; revoking and removing a favorite answer through tq::postStateAnswer.
 * Requests to open something go to a notification, the card popup, the forward picker or an
 * installed picture viewer. One stateless object serves all callers of standard(), and the viewer
 * has to be installed with setImageViewer before showImages has any effect.
 */
#include "UI/Chat/Table/TqChatMessageServices.h"

#include <QtWidgets/QWidget>

#include "Business/Document/TqFavoriteBus.h"
#include "Business/Group/TqGroupBus.h"
#include "Business/Organization/LocalOrganization.h"
#include "Business/Organization/TqOrgBus.h"
#include "Business/TqBuzManager.h"
#include "Business/UserMessage/TqUserMessageBus.h"
#include "Platform/TqExecutor.h"
#include "TqProtocol/Base/TqStateCodes.h"
#include "TqProtocol/Favorite/TqFavoriteResponses.h"
#include "TqProtocol/UserMessage/TqUserMessageResponses.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqNotification.h"
#include "UI/Chat/Bubble/TqStateAnswer.h"
#include "UI/Chat/Table/TqForwardPicker.h"
#include "UI/Platform/TqAppShell.h"
#include "UI/Platform/TqCardPopup.h"

namespace {

// Holds the one viewer that setImageViewer writes and showImages reads. As a function-local static
// it exists from its first use, whatever the order of static initialisation. No lock guards its
// content, so setting and using it belong on the same thread.
TqChatMessageServices::ImageViewer& imageViewer() {
    static TqChatMessageServices::ImageViewer viewer;
    return viewer;
}

// Some buses answer on the protocol's queue; the table is touched only on
// the main thread.
template <class Value>
void answerOnMain(const std::function<void(Value)>& cb, Value value) {
    // The callback is copied because the caller's may be gone when the task runs. The lambda is
    // mutable so that the value can be moved on; in a const lambda the move would silently become
    // a copy.
    TqMainThread::executor()->post(
        [cb, value = std::move(value)]() mutable { cb(std::move(value)); });
}

template <class Page, class Response, class Items>
Page pageOf(const std::shared_ptr<Response>& response, Items Response::*items) {
    // Turns a bus response into the page type the table understands. The member pointer names the
    // list to take, so one template serves responses whose lists have different names and types.
    Page page;
    // A new page starts with state code 0, which means success. A missing response must therefore
    // set a failure code, or it would look like a successful page without items.
    if (!response) {
        page.stateCode = tq::kStateNotParsed;
        return page;
    }
    page.stateCode = response->stateCode;
    page.stateDesc = response->stateDesc;
    // The items are moved out of the shared response to save a copy. The response's list must not
    // be used afterwards, so a page is built once per response.
    page.items = std::move((*response).*items);
    return page;
}

// Has no fields: what a request needs travels in its arguments and in the callback's captures.
// That is what lets one instance serve several tables.
class StandardChatMessageServices final : public TqChatMessageServices {
public:
    void getHistoryMsgs(const std::string& dialogId, std::int64_t sendTime, std::uint64_t serverId,
                        std::int32_t count, const Org& org,
                        PageCallback<TqMessagePage> cb) override {
        // The callback is moved into the bus's lambda, because this call returns before the answer
        // has to be there. The answer's second argument is not used.
        TqBuzManager::share().userMsgBuz().getHistoryMsgs(
            dialogId, sendTime, serverId, count, org,
            [cb = std::move(cb)](std::shared_ptr<TqRespQueryHistoryMsgs> response, bool) {
                answerOnMain(
                    cb, pageOf<TqMessagePage>(response, &TqRespQueryHistoryMsgs::userMessages));
            });
    }
    void getNewMsgs(const std::string& dialogId, std::int64_t sendTime, std::uint64_t serverId,
                    std::int32_t count, const Org& org, PageCallback<TqMessagePage> cb) override {
        // Newer messages arrive in the same response type as older ones, so both directions share
        // the same conversion.
        TqBuzManager::share().userMsgBuz().getNewMsgs(
            dialogId, sendTime, serverId, count, org,
            [cb = std::move(cb)](std::shared_ptr<TqRespQueryHistoryMsgs> response, bool) {
                answerOnMain(
                    cb, pageOf<TqMessagePage>(response, &TqRespQueryHistoryMsgs::userMessages));
            });
    }
    void getNewFavorites(std::int64_t favoriteId, std::int32_t count, const Org& org,
                         PageCallback<TqFavoritePage> cb) override {
        // The two favorite queries differ in their response type, though both keep their list in a
        // member called favorites.
        TqBuzManager::share().favoriteBuz().getNewFavorites(
            favoriteId, count, org,
            [cb = std::move(cb)](std::shared_ptr<TqRespQueryNewFavorite> response, bool) {
                answerOnMain(cb,
                             pageOf<TqFavoritePage>(response, &TqRespQueryNewFavorite::favorites));
            });
    }
    void getHistoryFavorites(std::int64_t favoriteId, std::int32_t count, const Org& org,
                             PageCallback<TqFavoritePage> cb) override {
        TqBuzManager::share().favoriteBuz().getHistoryFavorites(
            favoriteId, count, org,
            [cb = std::move(cb)](std::shared_ptr<TqRespQueryPreFavorite> response, bool) {
                answerOnMain(cb,
                             pageOf<TqFavoritePage>(response, &TqRespQueryPreFavorite::favorites));
            });
    }
    void queryCombinedMessage(std::uint64_t combinedId, std::int32_t pageNo, std::int32_t pageSize,
                              const Org& org, PageCallback<TqMessagePage> cb) override {
        TqBuzManager::share().userMsgBuz().QueryCombinedMessage(
            combinedId, pageNo, pageSize, org,
            [cb = std::move(cb)](std::shared_ptr<TqRespQueryCombinedMessage> response) {
                auto page =
                    pageOf<TqMessagePage>(response, &TqRespQueryCombinedMessage::userMessages);
                // pageOf fills just the state and the items, so the senders' names and photos are
                // added here. The test is needed because pageOf also returns a page, a failed one,
                // for a null response.
                if (response) {
                    page.userInfos = std::move(response->userInfos);
                }
                answerOnMain(cb, std::move(page));
            });
    }
    void modifyMessageBeenReadList(std::vector<TqModelUserMessage> messages,
                                   const std::string& dialogId, const Org& org) override {
        // The empty callback drops the bus's answer: the caller gets no sign of success or
        // failure.
        TqBuzManager::share().userMsgBuz().modifyMessageBeenReadList(std::move(messages), dialogId,
                                                                     org, [](const auto&) {});
    }
    void queryMessageUnreadCount(
        std::vector<TqModelUserMessage> messages, const std::string& dialogId, const Org& org,
        std::function<void(std::optional<std::vector<TqModelUserMessage>>)> cb) override {
        // The bus takes the messages by move, so a copy is kept to be filled with the counts and
        // handed back.
        auto asked = messages;
        TqBuzManager::share().userMsgBuz().queryMessageUnreadCount(
            std::move(messages), dialogId, org,
            [asked = std::move(asked),
             cb = std::move(cb)](std::shared_ptr<TqRespQueryMessageUnreadCount> response) mutable {
                // Failure is answered with an empty optional, not an empty list. The caller can so
                // tell "no answer" from an answer that holds messages.
                if (!response || response->stateCode != tq::kStateSuccess) {
                    answerOnMain(cb, std::optional<std::vector<TqModelUserMessage>>());
                    return;
                }
                // The answer counts by server id, as the bus stored them.
                for (const auto& item : response->dataItemList) {
                    // Each count goes to all asked messages with the same server id; the cast is
                    // needed because the message's id is unsigned and the item's signed. Example:
                    // an item with serverId 7, allCount 5 and readedCount 3 sets 5 and 3 on
                    // message 7. Messages without an item keep the counts they came with.
                    for (auto& message : asked) {
                        if (static_cast<std::int64_t>(message.serverId) == item.serverId) {
                            message.allCount = item.allCount;
                            message.readedCount = item.readedCount;
                        }
                    }
                }
                // This moves the kept copy away, so the lambda can give its result once.
                answerOnMain(cb, std::optional(std::move(asked)));
            });
    }
    void sendMessage(TqModelUserMessage& message,
                     const std::optional<TqModelConversation>& conversation,
                     const Org& org) override {
        // The message goes on as a non-const reference, so what the bus writes into it reaches the
        // caller, which shows that same object as a row. The bus's answer is dropped here.
        TqBuzManager::share().userMsgBuz().sendMessage(message, conversation, org,
                                                       [](const auto&) {});
    }
    void getOrgCard(const std::string& userUniId, const Org& org,
                    std::function<void(std::optional<TqModelOrgCard>)> cb) override {
        // The bus already answers with the type the caller asked for, so the callback is handed
        // over without conversion.
        TqBuzManager::share().orgBuz().getOrgCard(userUniId, org, std::move(cb));
    }
    void groupMemberByUserUniId(
        const std::string& userUniId, const std::string& dialogId, const Org& org,
        std::function<void(std::optional<TqModelGroupMember>)> cb) override {
        TqBuzManager::share().groupBuz().groupMemberByUserUniId(userUniId, dialogId, org,
                                                                std::move(cb));
    }

    void revokeMessage(const TqModelUserMessage& message, const Org& org,
                       StateCallback cb) override {
        // The caller gets a code and a description; the response type stays behind this interface.
        TqBuzManager::share().userMsgBuz().revokeMessage(
            message, org, [cb = std::move(cb)](const std::shared_ptr<TqRespDataBase>& response) {
                tq::postStateAnswer(cb, response);
            });
    }
    void removeFavorite(std::int64_t favoriteId, const Org& org, StateCallback cb) override {
        TqBuzManager::share().favoriteBuz().removeFavorite(
            favoriteId, org,
            [cb = std::move(cb)](const std::shared_ptr<TqRespRemoveFavorite>& response) {
                tq::postStateAnswer(cb, response);
            });
    }
    // Inside the main window the conversation list opens the chat on this
    // notification.
    void openChatWithInfo(const TqOpenConversationEvent& request, const Org& org) override {
        // The organisation's domain selects the observers that receive the request. Without an
        // organisation it is posted with an empty domain.
        TqNotification::post(org ? org->domain() : std::string(), request);
    }
    void showImages(const std::vector<TqModelAttachmentFile>& pictures, std::size_t index,
                    const std::string& title, const Org& org) override {
        // Until a viewer is installed, a click on a picture does nothing.
        if (imageViewer()) {
            imageViewer()(pictures, index, title, org);
        }
    }
    // The card popup and the forward picker belong to other areas: the
    // application installs them.
    void showCard(const std::string& userId, const std::string& name, const std::string& photoResId,
                  const QRect& anchor, QWidget* parent, const Org& org) override {
        // The anchor comes in the parent's coordinates but the popup gets the window's, so it is
        // shifted by the parent's place in its window. Example: a parent at (200, 50) turns an
        // anchor at (10, 20) into (210, 70); the size stays. If the parent is the window itself,
        // or null, the anchor passes unchanged.
        QWidget* window = parent != nullptr ? parent->window() : nullptr;
        const QRect rect = window != nullptr && window != parent
                               ? anchor.translated(parent->mapTo(window, QPoint(0, 0)))
                               : anchor;
        TqCardPopup::shared().showCardDetail(org, window, userId, name, photoResId, rect);
    }
    void forwardMessage(const TqModelUserMessage& message, const Org& org,
                        QWidget* window) override {
        tq::forwardPicker::showWindowForwardMessage(message, org, window);
    }
};

}  // namespace

std::shared_ptr<TqChatMessageServices> TqChatMessageServices::standard() {
    // Created at the first call and shared from then on. Initialisation of a local static is
    // thread-safe in C++, so concurrent first calls still get one object.
    static const auto services = std::make_shared<StandardChatMessageServices>();
    return services;
}

// Replaces an earlier viewer; an empty function switches picture viewing off again.
void TqChatMessageServices::setImageViewer(ImageViewer viewer) {
    imageViewer() = std::move(viewer);
}
