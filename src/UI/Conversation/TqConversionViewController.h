#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QListView>

#include <memory>

#include "UI/Conversation/TqConversationList.h"
#include "UI/Main/TqModulePlaceholders.h"
#include "UI/NSUIControl/TqBackgroundColorView.h"
#include "UI/NSUIControl/TqViewController.h"

class TqConversationListModel;
class TqConversationRowDelegate;
class TqConversationServices;
class TqKitActivityIndicator;

// The chat tab of one organisation: on the left the conversation list (a
// column 250 wide, 48 reserved above it for the search field, rows 72
// high, painted), on the right the chat panes' place, a plain light grey
// view until the panes exist. Made by the main window per organisation,
// with svrOrg set before its view is first asked for; the list loads when
// the view is built. GUI thread only.
class TqConversionViewController final : public TqViewController, public TqChatModule {
    Q_OBJECT

public:
    static constexpr int kLeftColumnWidth = 250;
    static constexpr int kSearchHeight = 48;

    // `services` empty: the business manager's.
    explicit TqConversionViewController(std::shared_ptr<TqConversationServices> services = {},
                                        std::shared_ptr<TqConversationMgr> holder = {});
    ~TqConversionViewController() override;

    // --- TqChatModule ---
    void openWebUrlDialogId() override;
    void scrollToUnReadChat() override;

    TqConversationList* conversationList() const { return list_.get(); }
    TqConversationListModel* listModel() const { return model_; }
    TqConversationRowDelegate* rowDelegate() const { return delegate_; }
    QListView* conversationTable() const { return table_; }
    QWidget* searchStrip() const { return searchStrip_; }
    QWidget* rightView() const { return rightView_; }
    TqKitActivityIndicator* progressIndicator() const { return progressIndicator_; }

protected:
    void viewDidLoad() override;
    void viewDidLayout() override;

private:
    void buildConversationView();

    std::shared_ptr<TqConversationServices> services_;
    std::shared_ptr<TqConversationMgr> holder_;
    std::unique_ptr<TqConversationList> list_;
    TqConversationListModel* model_ = nullptr;
    TqConversationRowDelegate* delegate_ = nullptr;
    QWidget* leftTableViewContainer_ = nullptr;
    QWidget* searchStrip_ = nullptr;
    QPointer<QListView> table_;
    TqBackgroundColorView* rightView_ = nullptr;
    TqKitActivityIndicator* progressIndicator_ = nullptr;
};
