/*
 * Test doubles for the chat bubbles: a table delegate, a services object and a picture source that
 * note requests in public vectors instead of acting on them, plus a builder for message rows. A
 * test makes a row with tqMessageRow, hands it to the bubble code together with a delegate, and
 * then compares the vectors with what it expects. Entries stand in call order and are not cleared
 * here, so they add up over the life of each object.
 */
#pragma once

#include <QtWidgets/QMenu>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TqDB/Conversation/TqModelConversation.h"
#include "TqProtocol/Group/TqModelGroupMember.h"
#include "TqProtocol/UserMessage/TqModelUserMessage.h"
#include "UI/Chat/Bubble/TqBubbleDelegate.h"
#include "UI/Chat/Bubble/TqBubbleServices.h"
#include "UI/Chat/Bubble/TqUserMsgUIModel.h"
#include "UI/Conversation/TqConversationItemUIModel.h"
#include "UI/NSUIControl/TqButtonResImage.h"

// A message table as a bubble sees it: a source, a conversation of one
// dialog type, and a record of what the bubbles asked.
class TqFakeBubbleDelegate final : public TqBubbleDelegate {
public:
    explicit TqFakeBubbleDelegate(int source = kMessageSourceChat,
                                  std::int32_t dialogType = TqModelConversation::kGroup)
        : source_(source) {
        // Only the dialog type is set and the other fields keep their defaults. The model is built
        // once, so repeated conversation() calls return the same shared object.
        TqModelConversation model;
        model.dialogType = dialogType;
        conversation_ = std::make_shared<TqConversationItemUIModel>(std::move(model));
    }

    void imageClicked(const Row&, qsizetype index) override {
        asked.push_back("image " + std::to_string(index));
    }
    void messageContentSizeChanged(const Row&) override { asked.push_back("size"); }
    void replyMessage(const Row&) override { asked.push_back("reply"); }
    void revokeMessage(const Row&) override { asked.push_back("revoke"); }
    void multiSelectMessage(const Row&) override { asked.push_back("multi"); }
    // Offers no menu, and unlike the neighbouring requests it leaves no entry in asked.
    QMenu* menuForMessageHead(const Row&) override { return nullptr; }
    void messageHeadClicked(const Row&, bool twice) override {
        asked.push_back(twice ? "head twice" : "head");
    }
    void atMessageSender(const Row&, const std::string& name) override {
        asked.push_back("at " + name);
    }
    int messageSourceType() const override { return source_; }
    std::shared_ptr<TqConversationItemUIModel> conversation() const override {
        // The flag is read at each call, so a test may flip it after construction; the
        // conversation itself stays held.
        return withoutConversation ? nullptr : conversation_;
    }
    std::shared_ptr<LocalOrganization> serverOrg() const override { return org; }
    bool isMultipeSelMode() const override { return multiSelect; }

    std::vector<std::string> asked;
    bool multiSelect = false;
    // A table without a conversation (the chat-record window's).
    bool withoutConversation = false;
    // Null until a test assigns one, so by default serverOrg() reports no organization.
    std::shared_ptr<LocalOrganization> org;

private:
    int source_;
    std::shared_ptr<TqConversationItemUIModel> conversation_;
};

// A row of one message.
inline std::shared_ptr<TqUserMsgUIModel> tqMessageRow(std::int32_t contentType,
                                                      std::int32_t direction = 1,
                                                      std::string sender = "u1",
                                                      std::string mimeType = {},
                                                      std::int32_t category = 0) {
    auto message = std::make_shared<TqModelUserMessage>();
    message->contentType = contentType;
    message->direction = direction;
    message->sender = std::move(sender);
    message->category = category;
    message->messageType = 2;
    // An empty argument leaves the model's own default in place instead of writing an empty string
    // over it.
    if (!mimeType.empty()) {
        message->mimeType = std::move(mimeType);
    }
    auto row = std::make_shared<TqUserMsgUIModel>();
    // The ids, the text and the dialog are still at their defaults here; a test that checks them
    // sets them through row->userMsg.
    row->userMsg = std::move(message);
    return row;
}

// The outside a bubble reaches, recorded; read-detail answers are held
// until the test gives them.
class TqFakeBubbleServices final : public TqBubbleServices {
public:
    void resendMessage(TqModelUserMessage message, const std::optional<TqModelConversation>&,
                       const std::shared_ptr<LocalOrganization>&) override {
        resent.push_back(message.msgId);
    }
    void queryMessageReadStatusDetail(const TqModelUserMessage& message,
                                      const std::shared_ptr<LocalOrganization>&,
                                      ReadDetailCallback cb) override {
        queried.push_back(message.msgId);
        // There is one slot only: a second query before the first is answered replaces the first
        // callback, while queried keeps both ids.
        pending = std::move(cb);
    }
    void showReadDetail(const std::shared_ptr<LocalOrganization>&, Members unread,
                        Members read) override {
        // Keeps the counts, unread first: two unread and five read members give the pair (2, 5).
        windows.emplace_back(unread.size(), read.size());
    }
    void confirm(const QString& message, const QString& info, QWidget*,
                 std::function<void(bool)> answer) override {
        confirmations.push_back(message + "|" + info);
        // Answers before confirm returns, so the caller's follow-up has already run by then. Set
        // confirmAnswer beforehand.
        answer(confirmAnswer);
    }
    bool openUrl(const std::string& url) override {
        opened.push_back(url);
        return true;
    }

    std::vector<std::uint64_t> resent;
    std::vector<std::uint64_t> queried;
    ReadDetailCallback pending;
    std::vector<std::pair<std::size_t, std::size_t>> windows;
    std::vector<QString> confirmations;
    bool confirmAnswer = true;
    std::vector<std::string> opened;
};

// A picture source that records the keys and URLs asked for; the pictures
// never come.
struct TqRecordingImageSource final : TqResImageSource {
    using Org = std::shared_ptr<LocalOrganization>;
    void getImageByResId(const std::string& key, bool, const Org&, ImageCallback) override {
        // The callback is dropped uncalled, so the requester gets neither a picture nor a failure.
        keys.push_back(key);
    }
    void getResourceInfo(const std::string& key, const Org&, InfoCallback) override {
        keys.push_back(key);
    }
    void getImageFromUrl(const std::string& url, bool, const Org&, UrlImageCallback) override {
        keys.push_back(url);
    }
    // Resource keys and URLs share this list in request order; an entry does not tell which method
    // was asked.
    std::vector<std::string> keys;
};
