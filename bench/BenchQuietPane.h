/*
 * Lets a chat pane run with its surroundings silenced, in two layers. QuietPaneServices is what
 * the pane holds; it ignores requests to open, send or save, and hands on the message services it
 * was built with. QuietMessageServices is a base for those: its queries call back at once with an
 * empty result, and a benchmark overrides just the queries it wants real data from. BusPages, for
 * one, replaces getHistoryMsgs and inherits the rest.
 */
#pragma once

// A chat pane's services that answer nothing and open nothing, for
// benchmarks that make chat panes; given message services, the panes show
// their message tables over them.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "UI/Chat/Table/TqChatMessageServices.h"
#include "UI/Conversation/TqChatPaneServices.h"
#include "UI/Conversation/TqScreenCapture.h"

namespace tqbench {

// Message services that answer every question empty and do nothing: a
// benchmark's pages override what it measures.
class QuietMessageServices : public TqChatMessageServices {
public:
    // The callback runs inside the call, before it returns, so a caller must have its own state
    // ready before it asks. An override may answer later instead, as one that passes the question
    // to a bus can.
    void getHistoryMsgs(const std::string&, std::int64_t, std::uint64_t, std::int32_t, const Org&,
                        PageCallback<TqMessagePage> cb) override {
        cb({});
    }
    // Stays empty even when getHistoryMsgs is overridden, so a table over such services gets its
    // rows from the history query alone.
    void getNewMsgs(const std::string&, std::int64_t, std::uint64_t, std::int32_t, const Org&,
                    PageCallback<TqMessagePage> cb) override {
        cb({});
    }
    void getNewFavorites(std::int64_t, std::int32_t, const Org&,
                         PageCallback<TqFavoritePage> cb) override {
        cb({});
    }
    void getHistoryFavorites(std::int64_t, std::int32_t, const Org&,
                             PageCallback<TqFavoritePage> cb) override {
        cb({});
    }
    void queryCombinedMessage(std::uint64_t, std::int32_t, std::int32_t, const Org&,
                              PageCallback<TqMessagePage> cb) override {
        cb({});
    }
    // Read marks go nowhere, so showing unread rows causes no write through these services.
    void modifyMessageBeenReadList(std::vector<TqModelUserMessage>, const std::string&,
                                   const Org&) override {}
    // Answers with no list at all, which a caller can tell apart from a list that is empty.
    void queryMessageUnreadCount(
        std::vector<TqModelUserMessage>, const std::string&, const Org&,
        std::function<void(std::optional<std::vector<TqModelUserMessage>>)> cb) override {
        cb(std::nullopt);
    }
    // The message comes by non-const reference and is left as it was: nothing is filled in for the
    // caller to read back.
    void sendMessage(TqModelUserMessage&, const std::optional<TqModelConversation>&,
                     const Org&) override {}
    void getOrgCard(const std::string&, const Org&,
                    std::function<void(std::optional<TqModelOrgCard>)> cb) override {
        cb(std::nullopt);
    }
    void groupMemberByUserUniId(
        const std::string&, const std::string&, const Org&,
        std::function<void(std::optional<TqModelGroupMember>)> cb) override {
        cb(std::nullopt);
    }
    // Rows are only shown: their actions are never asked.
    void revokeMessage(const TqModelUserMessage&, const Org&, StateCallback) override {}
    // Unlike the queries above, the actions drop their state callback, so code waiting for one
    // would not continue.
    void removeFavorite(std::int64_t, const Org&, StateCallback) override {}
    void openChatWithInfo(const TqOpenConversationEvent&, const Org&) override {}
    void showImages(const std::vector<TqModelAttachmentFile>&, std::size_t, const std::string&,
                    const Org&) override {}
    void showCard(const std::string&, const std::string&, const std::string&, const QRect&,
                  QWidget*, const Org&) override {}
    void forwardMessage(const TqModelUserMessage&, const Org&, QWidget*) override {}
};

class QuietPaneServices final : public TqChatPaneServices {
public:
    // Without an argument the pointer is null, and messageServices() then returns null; a
    // benchmark that needs a message table has to pass services here.
    explicit QuietPaneServices(std::shared_ptr<TqChatMessageServices> messages = {})
        : messages_(std::move(messages)) {}

    // No state is ever reported, not even an offline one, so the pane keeps whatever it shows
    // before an answer.
    void queryOnlineStatus(const std::shared_ptr<LocalOrganization>&, const std::string&,
                           std::function<void(TqOnlineState)>) override {}
    void showGroupCreateNew(const std::vector<std::string>&,
                            const std::shared_ptr<LocalOrganization>&, QWidget*) override {}
    void showCardDetail(const std::shared_ptr<LocalOrganization>&, QWidget*, const std::string&,
                        const std::string&, const std::string&, QRect) override {}
    std::string getWelcomeTip() override { return {}; }
    bool isEnterSend() override { return true; }
    std::string screenCaptureShortcut() override { return {}; }
    void sendMessage(TqModelUserMessage, const TqModelConversation&,
                     const std::shared_ptr<LocalOrganization>&) override {}
    void resetDraftMessage(std::optional<TqModelUserMessage>, const std::string&,
                           const std::shared_ptr<LocalOrganization>&) override {}
    void showHistoryWindow(const TqConversationItem&,
                           const std::shared_ptr<LocalOrganization>&) override {}
    void showWindowCardForward(const TqModelConversation&,
                               const std::shared_ptr<LocalOrganization>&, QWidget*) override {}
    // The reference points into this object, so it is valid only as long as the pane services
    // live.
    TqScreenCapture& screenCapture() override { return capture_; }
    std::shared_ptr<TqChatMessageServices> messageServices() override { return messages_; }

private:
    class QuietCapture final : public TqScreenCapture {
    public:
        // Starts nothing and drops the callback, so a capture once asked for never reports an end.
        void startCaptureWithDelegate(Done) override {}
    };
    QuietCapture capture_;
    // Shared ownership: each pane made over these services can keep the message services alive
    // beyond this object.
    std::shared_ptr<TqChatMessageServices> messages_;
};

}  // namespace tqbench
