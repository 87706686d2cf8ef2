#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>

#include <functional>
#include <memory>

#include "UI/Contacts/TqSearchView.h"
#include "UI/Conversation/TqChatSelection.h"
#include "UI/Conversation/TqConversationList.h"
#include "UI/Main/TqChatModule.h"
#include "UI/NSUIControl/TqBackgroundColorView.h"
#include "UI/NSUIControl/TqViewController.h"

class TqBaseChatViewController;
class TqChatPaneServices;
class TqGroupChatServices;
class TqConversationListModel;
class TqConversationRowDelegate;
class TqConversationServices;
class TqKitActivityIndicator;

// The search field above the list, as the list uses it.
class TqChatSearchView {
public:
    // Empties the field as its cancel button does.
    virtual void cancelSearch() = 0;

protected:
    ~TqChatSearchView() = default;
};

// The chat tab of one organisation: on the left the conversation list (a
// column 250 wide, 48 reserved above it for the search field, rows 72
// high, painted), on the right the pane of the chosen conversation (the
// welcome pane while none is chosen), on a light grey. Made by the main
// window per organisation, with svrOrg set before its view is first asked
// for; the list loads when the view is built. GUI thread only.
class TqConversionViewController final : public TqViewController,
                                         public TqChatModule,
                                         public TqSearchViewDelegate,
                                         private TqChatSelectionHost {
    Q_OBJECT

public:
    static constexpr int kLeftColumnWidth = 250;
    static constexpr int kSearchHeight = 48;

    // `services` empty: the business manager's.
    explicit TqConversionViewController(std::shared_ptr<TqConversationServices> services = {},
                                        std::shared_ptr<TqConversationMgr> holder = {},
                                        std::shared_ptr<TqChatPaneServices> paneServices = {},
                                        std::shared_ptr<TqGroupChatServices> groupServices = {});
    ~TqConversionViewController() override;

    // --- TqChatModule ---
    void openWebUrlDialogId() override;
    void scrollToUnReadChat() override;
    // To the pane on screen; none on screen: dropped.
    void onEndCapture(const QImage& image, const QByteArray& png) override;

    TqConversationList* conversationList() const { return list_.get(); }
    TqConversationListModel* listModel() const { return model_; }
    TqConversationRowDelegate* rowDelegate() const { return delegate_; }
    QListView* conversationTable() const { return table_; }
    QWidget* searchStrip() const { return searchStrip_; }
    QWidget* rightView() const { return rightView_; }
    TqKitActivityIndicator* progressIndicator() const { return progressIndicator_; }
    TqChatSelection* selection() const { return selection_.get(); }
    // The chat pane on the right; none while the welcome pane shows.
    TqBaseChatViewController* currChatWidget() const;
    // The row menu while it is open.
    QMenu* rowMenu() const { return rowMenu_; }

    // The search field's answer: the list hidden while there is search
    // text; the current row chosen again when asked.
    void showSearchResultView(bool hideList, bool reselect) override;
    // The search panel in the strip (made with the view), the list's
    // search view unless another was set.
    TqSearchView* searchPanel() const { return searchPanel_; }
    void setSearchView(TqChatSearchView* searchView) { searchView_ = searchView; }
    // Stands in for the visibility of a pane (tests).
    void setVisibilityOracle(std::function<bool(const QWidget*)> oracle) {
        oracle_ = std::move(oracle);
    }

protected:
    void viewDidLoad() override;
    void viewDidLayout() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildConversationView();
    void showRowMenu(const QPoint& position);

    // --- TqChatSelectionHost ---
    int selectedRow() const override;
    void selectRowIndex(int row) override;
    void scrollRowToVisible(int row) override;
    void scrollRowToTop(int row) override;
    bool isTableShown() const override;
    void setTableHidden(bool hidden) override;
    void cancelSearch() override;
    std::unique_ptr<TqChatPane> makePane(const TqConversationItem& entry, bool group) override;
    std::unique_ptr<TqChatPane> makeWelcome() override;
    void showPane(TqChatPane& pane) override;
    void dropPaneView(std::unique_ptr<TqChatPane> pane) override;
    bool isActiveVisible(TqChatPane& pane) override;
    void setRightSelected(const TqConversationItem& entry) override;

    std::shared_ptr<TqConversationServices> services_;
    std::shared_ptr<TqConversationMgr> holder_;
    std::shared_ptr<TqChatPaneServices> paneServices_;
    std::shared_ptr<TqGroupChatServices> groupServices_;
    std::unique_ptr<TqConversationList> list_;
    std::unique_ptr<TqChatSelection> selection_;
    TqChatSearchView* searchView_ = nullptr;
    // The panel as the list's search view.
    class SearchPanelLink final : public TqChatSearchView {
    public:
        explicit SearchPanelLink(TqSearchView* panel) : panel_(panel) {}
        void cancelSearch() override;

    private:
        QPointer<TqSearchView> panel_;
    };
    std::unique_ptr<SearchPanelLink> searchPanelLink_;
    QPointer<TqSearchView> searchPanel_;
    std::function<bool(const QWidget*)> oracle_;
    QPointer<QWidget> shownPaneView_;
    QPointer<QMenu> rowMenu_;
    bool applicationActive_ = false;
    TqConversationListModel* model_ = nullptr;
    TqConversationRowDelegate* delegate_ = nullptr;
    QWidget* leftTableViewContainer_ = nullptr;
    QWidget* searchStrip_ = nullptr;
    QPointer<QListView> table_;
    TqBackgroundColorView* rightView_ = nullptr;
    TqKitActivityIndicator* progressIndicator_ = nullptr;
};
