#pragma once

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "UI/Contacts/TqContactsTabRules.h"
#include "UI/Contacts/TqSearchView.h"
#include "UI/NSUIControl/TqBadgeView.h"
#include "UI/NSUIControl/TqTableView.h"
#include "UI/NSUIControl/TqViewController.h"

class QLabel;
class QSplitter;
class TqBackgroundColorView;
class TqContactsTabServices;
class TqUnreadRelay;

// One entry of the contacts tab's list: its picture and its title.
class TqContactsEntryCellView final : public TqTableCellView {
    Q_OBJECT

public:
    static constexpr const char* kIdentifier = "TqContactsEntryCellView";

    QLabel* imageView() const { return imageView_; }
    QLabel* textField() const { return textField_; }
    void showEntry(const QImage& image, const QString& title);

protected:
    void setUp() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* imageView_ = nullptr;
    QLabel* textField_ = nullptr;
};

// The contacts module of one organisation: on the left the search panel
// above four entries (组织架构, 联系人, 新联系人, 我的群组), on the right the
// page of the chosen entry. Each page is made at its first choice, given
// the tab's organisation and kept with what it shows; the organisation
// page is made and loaded with the view. Choosing 新联系人 marks the
// invitations read and sets the counter's invitation tab of the domain to
// 0 at once; the badge in that entry shows the counter's figure. While the
// panel shows search results the entries are hidden and the page stays.
//
// Layout (points): the left pane 250 wide, the panel 48 high at its top,
// the entries (rows 40 high) and the panel's results from 48 below its top
// to its foot; the right pane holds the chosen page's view whole.
//
// Made by the main window with svrOrg set before the view is asked for;
// ending it ends its counter registration and its pages first. GUI thread
// only.
class TqContactsViewController final : public TqViewController,
                                       public TqSearchViewDelegate,
                                       private TqTableViewDataSource,
                                       private TqTableViewDelegate {
    Q_OBJECT

public:
    static constexpr int kLeftWidth = 250;
    // The badge's place: the centre on the cell's right edge, 20 to the left.
    static constexpr std::int32_t kBadgeAlignment = 5;
    static constexpr qreal kBadgeShift = -20;

    // `services` empty: the standard ones.
    explicit TqContactsViewController(std::shared_ptr<TqContactsTabServices> services = nullptr,
                                      QObject* parent = nullptr);
    ~TqContactsViewController() override;

    // The widgets (made with the view).
    QSplitter* contactsSplitView() const { return contactsSplitView_; }
    TqBackgroundColorView* leftView() const { return leftView_; }
    TqBackgroundColorView* rightView() const { return rightView_; }
    TqTableView* contactTable() const { return contactTable_; }
    TqSearchView* searchView() const { return searchView_; }
    // Null until the 新联系人 cell was made (and after it went).
    TqBadgeView* contactUnReadCountBadge() const { return contactUnReadCountBadge_; }

    // The page of that identifier (an entry's title), or null before it
    // was first chosen.
    TqViewController* pageWithIdentifier(const QString& identifier) const;
    std::size_t pageCount() const { return pages_.size(); }
    // The page whose view the right pane shows, or null.
    TqViewController* shownPage() const { return shownPage_; }

    // TqSearchViewDelegate: the entries hidden while results show.
    void showSearchResultView(bool show, bool selectRow) override;
    // 0 hides the badge; any other count shows it.
    void setContactInvitationUnreadCountBadge(std::uint64_t count);
    // Marks the invitations read (unawaited) and sets the count to 0.
    void clearNewContactUnreadCount();

protected:
    void viewDidLoad() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // TqTableViewDataSource.
    int numberOfRows(TqTableView& table) override;
    int heightOfRow(TqTableView& table, int row) override;
    TqTableCellView* viewForRow(TqTableView& table, int row) override;
    TqTableRowView* rowViewForRow(TqTableView& table, int row) override;
    // TqTableViewDelegate.
    void selectionDidChange(TqTableView& table) override;

    void layoutLeftPane();
    void layoutRightPane();
    std::unique_ptr<TqViewController> makePage(tq::contacts::ContactsPage page) const;
    void showPage(TqViewController* page);

    std::shared_ptr<TqContactsTabServices> services_;
    // Image, title, image, title...: row r uses 2r and 2r + 1.
    std::vector<QString> contactList_;
    std::vector<std::pair<QString, std::unique_ptr<TqViewController>>> pages_;
    TqViewController* shownPage_ = nullptr;
    std::shared_ptr<TqUnreadRelay> unreadRelay_;
    std::uint64_t unreadCount_ = 0;
    QSplitter* contactsSplitView_ = nullptr;
    TqBackgroundColorView* leftView_ = nullptr;
    TqBackgroundColorView* rightView_ = nullptr;
    TqBackgroundColorView* leftEdge_ = nullptr;
    QPointer<TqTableView> contactTable_;
    QPointer<TqSearchView> searchView_;
    // Lives in the 新联系人 cell, so it goes with that cell.
    QPointer<TqBadgeView> contactUnReadCountBadge_;
};
