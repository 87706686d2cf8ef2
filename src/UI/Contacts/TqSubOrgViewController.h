#pragma once

#include <QtCore/QPointer>

#include <cstdint>
#include <memory>

#include "UI/Contacts/TqOrgBrowser.h"
#include "UI/NSUIControl/TqTableView.h"
#include "UI/NSUIControl/TqViewController.h"

class QLabel;
class TqChatHistoryBlankViewController;
class TqContactsServices;
class TqPathBarView;
class TqPathElementButton;
class TqRectProgressIndicator;

// The organisation page of the contacts tab: one department at a time (the
// user's own first) under a path bar from the root with the member count,
// its members as one row of tiles, then its sub-departments as rows. A
// department row or a path element opens that department; a tile shows the
// person's card, a double click on it opens a chat. The navigation and its
// answers are TqOrgBrowser's; the page shows them.
//
// Layout (points): the path bar 20 high, 15 below the top, between 10 from
// either side; the loading bar 3 high across the page 50 below the top; the
// table below it to the page's foot, the failure notice centred on it, the
// empty state over it.
class TqSubOrgViewController final : public TqViewController,
                                     private TqOrgBrowserHost,
                                     private TqTableViewDataSource,
                                     private TqTableViewDelegate {
    Q_OBJECT

public:
    static constexpr int kTableTop = 50;

    // `services`: none takes the standard ones.
    explicit TqSubOrgViewController(std::shared_ptr<TqContactsServices> services = nullptr,
                                    QObject* parent = nullptr);
    ~TqSubOrgViewController() override;

    TqOrgBrowser& browser() { return *browser_; }
    void genOrgStructWithStructId(std::int64_t structId);

    // The widgets (made with the view).
    TqTableView* orgTable() const { return orgTable_; }
    TqPathBarView* pathBar() const { return pathBar_; }
    TqRectProgressIndicator* progressIndicator() const { return progressIndicator_; }
    QLabel* lblLoadFail() const { return lblLoadFail_; }
    TqPathElementButton* lblRetry() const { return lblRetry_; }
    // Null until the empty state was first needed.
    TqChatHistoryBlankViewController* viewNoResult() const { return viewNoResult_.get(); }
    bool isNoResultShown() const;

protected:
    void viewDidLoad() override;
    void viewDidLayout() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // TqOrgBrowserHost.
    void reloadRows() override;
    void genCurrentStructPath() override;
    void hideReloadLabel(bool hidden) override;
    void showNoResultView(bool shown) override;
    void startLoading() override;
    void stopLoading() override;
    // TqTableViewDataSource.
    int numberOfRows(TqTableView& table) override;
    int heightOfRow(TqTableView& table, int row) override;
    TqTableCellView* viewForRow(TqTableView& table, int row) override;
    TqTableRowView* rowViewForRow(TqTableView& table, int row) override;
    // TqTableViewDelegate.
    void selectionDidChange(TqTableView& table) override;

    bool hasTileRow() const;
    void layoutFailureNotice();

    std::shared_ptr<TqContactsServices> services_;
    std::unique_ptr<TqOrgBrowser> browser_;
    TqPathBarView* pathBar_ = nullptr;
    TqRectProgressIndicator* progressIndicator_ = nullptr;
    // Guarded: the view may go before its controller; the other widgets
    // are used only while it is there.
    QPointer<TqTableView> orgTable_;
    QLabel* lblLoadFail_ = nullptr;
    TqPathElementButton* lblRetry_ = nullptr;
    std::unique_ptr<TqChatHistoryBlankViewController> viewNoResult_;
};
