#pragma once

#include "UI/Conversation/TqBaseChatViewController.h"

class QLabel;
class TqBackgroundColorView;

// The pane of a group conversation: for now its header shows the group's
// name ("..." without one) over the body; the group tools come later.
class TqGroupChatViewController final : public TqBaseChatViewController {
    Q_OBJECT

public:
    explicit TqGroupChatViewController(TqConversationItem entry,
                                       std::shared_ptr<TqChatPaneServices> services = {});

    void updateHeaderAndName() override;
    QLabel* name() const { return name_; }

protected:
    void viewDidLoad() override;
    void viewDidLayout() override;

private:
    QLabel* name_ = nullptr;
    TqBackgroundColorView* horzTopLine_ = nullptr;
};
