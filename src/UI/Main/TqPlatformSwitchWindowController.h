#pragma once

#include <QtCore/QPoint>
#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "UI/NSUIControl/TqTableCellView.h"
#include "UI/NSUIControl/TqTableView.h"
#include "UI/NSUIControl/TqWindowController.h"

class LocalOrganization;
class QLabel;
class TqArrowKeySwallower;
class TqBadgeView;
class TqBubbleBackgroudImageView;
class TqKitImageView;
class TqPlatformOrgServices;
class TqUnreadRelay;

// Where a choice in the organisation switch window leads: the main window
// and the application delegate.
class TqPlatformSwitchDelegate {
public:
    virtual ~TqPlatformSwitchDelegate() = default;

    // The main window shows the organisation (and adds and selects its tab).
    virtual void switchMainWindowOrg(const std::string& domain) = 0;
    // The login window opens for the organisation.
    virtual void showLoginWindow(const std::shared_ptr<LocalOrganization>& org) = 0;
};

// One row of the switch window: a tick for the organisation on screen, the
// name (cut in the middle, whole in the tooltip), "登录" for an account that
// is not logged in, and the unread total of the other logged-in ones. Blue
// with white texts and the hover tick while the pointer is over it.
class OrgListTableCellView final : public TqTableCellView {
    Q_OBJECT

public:
    static constexpr const char* kIdentifier = "OrgListTableCellView";

    explicit OrgListTableCellView(std::shared_ptr<TqPlatformOrgServices> services,
                                  QWidget* parent = nullptr);
    ~OrgListTableCellView() override;

    // Fills the row and registers its badge for the domain's unread total.
    void showData(const QString& name, const std::string& domain, bool isLogined);
    // Shows "登录" unless logged in.
    void setLoginStatus(bool isLogined);
    // Shows the tick or not.
    void normalSelected(bool selected);
    void normalHover();
    void normalUnHover();
    // The badge shows a count only for a logged-in account whose row is
    // not the selected one (no tick, no "登录").
    bool isShowBageView() const;
    void onUnreadNumChanged(std::uint64_t count);
    // Dark (the selected row): the tick, and the hover look goes.
    void setBackgroundStyle(int style) override;

    QLabel* orgName() const { return orgName_; }
    QLabel* status() const { return status_; }
    TqKitImageView* tickImageView() const { return tickImageView_; }
    TqBadgeView* badge() const { return badge_; }
    bool isHovered() const { return hovered_; }

protected:
    void setUp() override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void initialUI();
    void layoutParts();
    void setTextColors(const QColor& name, const QColor& status);

    std::shared_ptr<TqPlatformOrgServices> services_;
    QLabel* orgName_ = nullptr;
    QLabel* status_ = nullptr;
    TqKitImageView* tickImageView_ = nullptr;
    TqBadgeView* badge_ = nullptr;
    QString fullName_;
    bool hovered_ = false;
    std::shared_ptr<TqUnreadRelay> unreadRelay_;
};

// The switch window's list: every organisation account, the logged-in ones
// first, each group in domain order, read once; carries out the choice.
class OrgListTableViewAdapter final : public TqTableViewDataSource, public TqTableViewDelegate {
public:
    static constexpr int kRowHeight = 36;

    // `mainWindow` becomes the active window after a switch.
    OrgListTableViewAdapter(std::shared_ptr<TqPlatformOrgServices> services,
                            TqPlatformSwitchDelegate* delegate, QWidget* mainWindow);
    ~OrgListTableViewAdapter() override;

    void loadOrgListData();
    const std::vector<std::shared_ptr<LocalOrganization>>& orgList() const { return orgList_; }
    int getTableViewRowCount() const { return static_cast<int>(orgList_.size()); }
    // The row of the current organisation (by domain); -1 without one.
    int getCurrentSelectedRowNum() const;
    // A logged-in account: the main window switches to it and becomes the
    // active window. Another: the login window opens for it.
    void orgChangeTo(int row);

    // --- table ---
    int numberOfRows(TqTableView& table) override;
    int heightOfRow(TqTableView& table, int row) override;
    TqTableCellView* viewForRow(TqTableView& table, int row) override;
    TqTableRowView* rowViewForRow(TqTableView& table, int row) override;
    void clickRow(TqTableView& table, int row) override;

private:
    std::shared_ptr<TqPlatformOrgServices> services_;
    TqPlatformSwitchDelegate* delegate_ = nullptr;
    QPointer<QWidget> mainWindow_;
    std::vector<std::shared_ptr<LocalOrganization>> orgList_;
};

// The organisation switch window: a frameless child window of the main
// window over the nine-part bubble, dropped under the switch button, one
// row of 36 per account up to twelve (then the list scrolls). It closes as
// soon as it stops being the active window; while shown, the up and down
// arrows aimed at it are swallowed. One controller per opening: the main
// window closes the previous one and makes a new one.
class TqPlatformSwitchWindowController final : public TqWindowController {
    Q_OBJECT

public:
    static constexpr int kWidth = 286;
    static constexpr int kMaxRows = 12;
    // The bubble's edges around the rows: above, below and at the sides.
    static constexpr int kTopInset = 17;
    static constexpr int kBottomInset = 22;
    static constexpr int kSideInset = 13;

    TqPlatformSwitchWindowController(std::shared_ptr<TqPlatformOrgServices> services,
                                     TqPlatformSwitchDelegate* delegate);
    ~TqPlatformSwitchWindowController() override;

    // Shows the window hanging from `anchor` (global coordinates: the
    // middle of the lower edge of the switch button's place), as a child of
    // `parentWindow`, and makes it the active window.
    void showSwitchOrgWindow(QPoint anchor, QWidget* parentWindow);

    // The window's height for `rows` accounts.
    static int heightFor(int rows);
    // Its frame for that anchor (global coordinates): its top 4 above the
    // anchor, its left 205 left of it.
    static QRect frameFor(QPoint anchor, int rows);
    // The anchor for a tab bar with the switch button at its right end: 13
    // right of the bar's bottom-right corner, in global coordinates.
    static QPoint anchorUnder(const QWidget& tabBar);

    void addKeyBoardListener();
    void removeKeyBoardListener();
    bool hasKeyboardMonitor() const { return keyboradMonitor_ != nullptr; }

    TqBubbleBackgroudImageView* containerBg() const { return containerBg_; }
    TqTableView* tableView() const { return tableView_; }
    OrgListTableViewAdapter* adapter() const { return adapter_.get(); }
    bool isOpen() const;

protected:
    void windowWillClose() override;

private:
    void windowDidLoad(QWidget* parentWindow);

    std::shared_ptr<TqPlatformOrgServices> services_;
    TqPlatformSwitchDelegate* delegate_ = nullptr;
    TqBubbleBackgroudImageView* containerBg_ = nullptr;
    TqTableView* tableView_ = nullptr;
    std::unique_ptr<OrgListTableViewAdapter> adapter_;
    std::unique_ptr<TqArrowKeySwallower> keyboradMonitor_;
};
