#pragma once

#include <QtCore/QPointer>

#include <cstdint>
#include <memory>

#include "Controls/TqDraggingView.h"
#include "UI/ChatHistory/TqFavDocTableViewModel.h"
#include "UI/NSUIControl/TqSearchTextFieldDelegate.h"
#include "UI/NSUIControl/TqViewController.h"

class QLabel;
class TqBackgroundColorView;
class TqChatHistoryBlankViewController;
class TqPathBarView;
class TqSearchTextField;
class TqStateButton;
class TqTableView;

// The documents browser: my documents (mode 0) or the organisation's
// work-document library (mode 1) in one pane. A top bar with the title and,
// in the library, the button that opens a search box; the folder path with
// its scroll arrows and the new-file button; the list of a
// TqFavDocTableViewModel of the mode with its empty state. Files chosen or
// dropped on the pane (its view is a TqDraggingView) and attachments
// dragged out of a chat are uploaded while the list allows uploads. Every
// appearance shows the list anew, unless a search has the focus.
//
// Layout (points): the top bar 52 high, the title 20 from the left; the
// search button 24 × 24, 20 from the right; the search box 124 × 24, its
// right edge 50 from the bar's right, centred on it. The path row below,
// 40 high: the path 20 from the left, the new-file button 20 from the
// right. The list fills the rest; the empty state covers it.
class TqSubMyDocumentViewController final : public TqViewController,
                                            public TqFavDocTableViewModelDelegate,
                                            private TqSearchTextFieldDelegate,
                                            public TqDraggingViewDelegate {
    Q_OBJECT

public:
    static constexpr int kTopBarHeight = 52;
    static constexpr int kPathRowHeight = 40;
    static constexpr int kSearchWidth = 124;
    static constexpr int kSearchHeight = 24;
    static constexpr int kSearchRightGap = 50;
    static constexpr int kSearchMaxLength = 100;

    static std::unique_ptr<TqSubMyDocumentViewController> initByMode(
        tq::favdoc::Mode mode, TqFavDocServices& services = TqFavDocServices::shared(),
        TqChatDocServices& rowServices = TqChatDocServices::shared());
    ~TqSubMyDocumentViewController() override;

    tq::favdoc::Mode mode() const { return mode_; }
    std::shared_ptr<LocalOrganization> serverOrg() override { return svrOrg(); }
    TqTableView* getTableView() override;

    // Shows the list anew (each appearance of the pane).
    void viewWillAppear();

    // TqFavDocTableViewModelDelegate.
    void loadMessageFinished(int count, bool hasMore) override;
    void jumpSubFolder() override;

    // Actions.
    void onBtnShowSearchClicked();
    void onClickPath(int index);
    void onBtnNewFileClicked();
    void scrollToBottom();
    // TqDraggingViewDelegate: a drop on the pane.
    void onPerformDrag(const QMimeData& data) override;

    // The widgets (made with the view).
    TqFavDocTableViewModel* tableModel() const { return tableModel_.get(); }
    TqSearchTextField* searchField() const { return searchField_; }
    TqStateButton* btnShowSearch() const { return btnShowSearch_; }
    TqStateButton* btnNewFile() const { return btnNewFile_; }
    TqPathBarView* pathBar() const { return pathBar_; }
    QLabel* lblTitle() const { return lblTitle_; }
    TqBackgroundColorView* viewTop() const { return viewTop_; }
    TqDraggingView* draggingView() const;
    bool isNoResultShown() const;
    TqChatHistoryBlankViewController* viewNoResult() const { return viewNoResult_.get(); }

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;
    void viewDidLayout() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TqSubMyDocumentViewController(tq::favdoc::Mode mode, TqFavDocServices& services,
                                  TqChatDocServices& rowServices);

    // TqSearchTextFieldDelegate.
    void searchFieldTextChange(const QString& text) override;
    void searchFieldBlur() override;

    void showSearchField(bool shown);
    void showNoResultView(bool shown);
    void genCurrentFolderPath();
    // False (after the sheet "网络异常…") when the account is offline.
    bool onlineOrSheet();

    tq::favdoc::Mode mode_;
    TqFavDocServices& services_;
    TqChatDocServices& rowServices_;
    std::unique_ptr<TqFavDocTableViewModel> tableModel_;
    QPointer<TqTableView> tableViewMydoc_;
    TqBackgroundColorView* viewTop_ = nullptr;
    QLabel* lblTitle_ = nullptr;
    TqStateButton* btnShowSearch_ = nullptr;
    QWidget* searchHolder_ = nullptr;
    TqSearchTextField* searchField_ = nullptr;
    QWidget* viewNavigation_ = nullptr;
    TqPathBarView* pathBar_ = nullptr;
    TqStateButton* btnNewFile_ = nullptr;
    std::unique_ptr<TqChatHistoryBlankViewController> viewNoResult_;
};
