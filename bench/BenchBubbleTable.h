#pragma once

#include <memory>
#include <string>

#include "UI/Chat/Bubble/TqBubbleDelegate.h"

namespace tqbench {

// A chat pane's message table as the bubble base sees it when measuring
// rows: the chat source, no conversation, no organisation, nothing picked.
class ChatBubbleTable final : public TqBubbleDelegate {
public:
    void imageClicked(const Row&, qsizetype) override {}
    void messageContentSizeChanged(const Row&) override {}
    void replyMessage(const Row&) override {}
    void revokeMessage(const Row&) override {}
    void multiSelectMessage(const Row&) override {}
    QMenu* menuForMessageHead(const Row&) override { return nullptr; }
    void messageHeadClicked(const Row&, bool) override {}
    void atMessageSender(const Row&, const std::string&) override {}
    int messageSourceType() const override { return kMessageSourceChat; }
    std::shared_ptr<TqConversationItemUIModel> conversation() const override { return nullptr; }
    std::shared_ptr<LocalOrganization> serverOrg() const override { return nullptr; }
    bool isMultipeSelMode() const override { return false; }
};

}  // namespace tqbench
