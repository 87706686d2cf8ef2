#include "UI/Main/TqPlatformSwitchWindowController.h"

#include <QtCore/QTimer>
#include <QtGui/QEnterEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>

#include <algorithm>
#include <limits>

#include "Business/Organization/LocalOrganization.h"
#include "Controls/TqKit.h"
#include "Controls/TqKitImage.h"
#include "Controls/TqKitImageView.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "UI/LoginView/AccountLoginViewController.h"
#include "UI/Main/TqPlatformOrgServices.h"
#include "UI/Main/TqUnreadRelay.h"
#include "UI/NSUIControl/TqArrowKeySwallower.h"
#include "UI/NSUIControl/TqBadgeView.h"
#include "UI/NSUIControl/TqBubbleBackgroudImageView.h"
#include "UI/NSUIControl/TqDropDownWindow.h"
#include "UI/NSUIControl/TqImages.h"

namespace {

const QColor kNameColor(17, 17, 17);
const QColor kStatusColor(102, 102, 102);
const QColor kHoverColor(86, 128, 206);

// Cell geometry (y down).
constexpr int kTickLeft = 16;
constexpr int kTickTop = 10;
constexpr int kTickWidth = 12;
constexpr int kTickHeight = 11;
constexpr int kNameLeft = 36;
constexpr int kNameRight = 52;
constexpr int kNameVertical = 7;
constexpr int kStatusGap = 15;
constexpr int kStatusRight = 14;
constexpr int kStatusVertical = 8;
// The badge's centre 24 inside the right edge, its lower edge 11 above the
// bottom (alignment 5 against the cell's bounds).
const QPointF kBadgeAdjustment(-24, -35);

void setLabelColor(QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

}  // namespace

// --- One row ------------------------------------------------------------------------

OrgListTableCellView::OrgListTableCellView(std::shared_ptr<TqPlatformOrgServices> services,
                                           QWidget* parent)
    : TqTableCellView(parent), services_(std::move(services)) {
    setIdentifier(kIdentifier);
}

OrgListTableCellView::~OrgListTableCellView() = default;

void OrgListTableCellView::setUp() {
    initialUI();
    normalSelected(false);
    setLoginStatus(true);
}

void OrgListTableCellView::initialUI() {
    resize(width(), OrgListTableViewAdapter::kRowHeight);
    orgName_ = new QLabel(this);
    orgName_->setTextFormat(Qt::PlainText);
    orgName_->setFont(tq::kitFont(14));
    orgName_->setAttribute(Qt::WA_TransparentForMouseEvents);
    orgName_->setTextInteractionFlags(Qt::NoTextInteraction);
    orgName_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    status_ = new QLabel(tq::uiText("登录"), this);
    status_->setFont(tq::kitFont(13));
    status_->setAttribute(Qt::WA_TransparentForMouseEvents);
    status_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setTextColors(kNameColor, kStatusColor);
    tickImageView_ = new TqKitImageView(TqKitImage(tq::images::imgOrgChangeTick()), this);
    tickImageView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    badge_ = new TqBadgeView(this, 5);
    badge_->setBadgePositionAdjustment(kBadgeAdjustment);
    layoutParts();
}

void OrgListTableCellView::setTextColors(const QColor& name, const QColor& status) {
    setLabelColor(orgName_, name);
    setLabelColor(status_, status);
}

void OrgListTableCellView::resizeEvent(QResizeEvent* event) {
    TqTableCellView::resizeEvent(event);
    if (orgName_ != nullptr) {
        layoutParts();
    }
}

void OrgListTableCellView::layoutParts() {
    const int w = width();
    const int h = height();
    tickImageView_->setGeometry(kTickLeft, kTickTop, kTickWidth, kTickHeight);
    const int nameWidth = std::max(0, w - kNameLeft - kNameRight);
    orgName_->setGeometry(kNameLeft, kNameVertical, nameWidth, std::max(0, h - 2 * kNameVertical));
    orgName_->setText(orgName_->fontMetrics().elidedText(fullName_, Qt::ElideMiddle, nameWidth));
    // The label's place is narrower than "登录" in the fonts at hand: it
    // keeps its right edge and grows to the left over the gap instead of
    // cutting the word.
    const int statusRight = w - kStatusRight;
    const int statusLeft =
        std::min(kNameLeft + nameWidth + kStatusGap,
                 statusRight - status_->fontMetrics().horizontalAdvance(status_->text()));
    status_->setGeometry(statusLeft, kStatusVertical, std::max(0, statusRight - statusLeft),
                         std::max(0, h - 2 * kStatusVertical));
    badge_->setFrameToPositionInRelationWith(QRectF(QPointF(0, 0), QSizeF(size())));
    badge_->layoutBadge();
}

void OrgListTableCellView::showData(const QString& name, const std::string& domain,
                                    bool isLogined) {
    ensureSetUp();
    fullName_ = name;
    setToolTip(tq::plainToolTip(name));
    layoutParts();
    setLoginStatus(isLogined);
    if (services_) {
        unreadRelay_ = std::make_shared<TqUnreadRelay>(
            [this](std::uint64_t count, std::int32_t) { onUnreadNumChanged(count); });
        services_->registerUnreadTotal(unreadRelay_, domain);
    }
}

bool OrgListTableCellView::isShowBageView() const {
    return tickImageView_->isHidden() && status_->isHidden();
}

void OrgListTableCellView::setLoginStatus(bool isLogined) {
    status_->setHidden(isLogined);
    if (!isShowBageView()) {
        badge_->setUnReadCount(0);
    }
}

void OrgListTableCellView::normalSelected(bool selected) {
    tickImageView_->setHidden(!selected);
    if (!isShowBageView()) {
        badge_->setUnReadCount(0);
    }
}

void OrgListTableCellView::onUnreadNumChanged(std::uint64_t count) {
    const auto shown = static_cast<std::int64_t>(
        std::min<std::uint64_t>(count, std::numeric_limits<std::int64_t>::max()));
    badge_->setUnReadCount(isShowBageView() ? shown : 0);
}

void OrgListTableCellView::normalHover() {
    hovered_ = true;
    setTextColors(Qt::white, Qt::white);
    tickImageView_->setImage(TqKitImage(tq::images::imgOrgChangeTickHover()));
    update();
}

void OrgListTableCellView::normalUnHover() {
    hovered_ = false;
    setTextColors(kNameColor, kStatusColor);
    tickImageView_->setImage(TqKitImage(tq::images::imgOrgChangeTick()));
    update();
}

void OrgListTableCellView::setBackgroundStyle(int style) {
    TqTableCellView::setBackgroundStyle(style);
    ensureSetUp();
    if (style == kBackgroundDark) {
        normalSelected(true);
        normalUnHover();
    } else {
        normalSelected(false);
    }
}

void OrgListTableCellView::enterEvent(QEnterEvent* event) {
    TqTableCellView::enterEvent(event);
    normalHover();
}

void OrgListTableCellView::leaveEvent(QEvent* event) {
    TqTableCellView::leaveEvent(event);
    normalUnHover();
}

void OrgListTableCellView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), hovered_ ? kHoverColor : QColor(Qt::white));
}

// --- The list -------------------------------------------------------------------------

OrgListTableViewAdapter::OrgListTableViewAdapter(std::shared_ptr<TqPlatformOrgServices> services,
                                                 TqPlatformSwitchDelegate* delegate,
                                                 QWidget* mainWindow)
    : services_(std::move(services)), delegate_(delegate), mainWindow_(mainWindow) {
    loadOrgListData();
}

OrgListTableViewAdapter::~OrgListTableViewAdapter() = default;

void OrgListTableViewAdapter::loadOrgListData() {
    orgList_.clear();
    if (!services_) {
        return;
    }
    for (auto& org : services_->allOrganizations()) {
        if (org) {
            orgList_.push_back(std::move(org));
        }
    }
    // The same order at every opening, whatever order the accounts come in.
    std::stable_sort(orgList_.begin(), orgList_.end(), [](const auto& a, const auto& b) {
        if (a->isLogined() != b->isLogined()) {
            return a->isLogined();
        }
        return a->domain() < b->domain();
    });
}

int OrgListTableViewAdapter::getCurrentSelectedRowNum() const {
    const auto current = services_ ? services_->currentOrganization() : nullptr;
    if (!current) {
        return -1;
    }
    const std::string domain = current->domain();
    for (std::size_t i = 0; i < orgList_.size(); ++i) {
        if (orgList_[i]->domain() == domain) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void OrgListTableViewAdapter::orgChangeTo(int row) {
    if (row < 0 || row >= getTableViewRowCount() || delegate_ == nullptr) {
        return;
    }
    const std::shared_ptr<LocalOrganization> org = orgList_[static_cast<std::size_t>(row)];
    if (org->isLogined()) {
        delegate_->switchMainWindowOrg(org->domain());
        // The switch window stops being the active one and closes.
        if (mainWindow_) {
            mainWindow_->raise();
            mainWindow_->activateWindow();
        }
    } else {
        // The switch window closes once the login window is active.
        delegate_->showLoginWindow(org);
    }
}

int OrgListTableViewAdapter::numberOfRows(TqTableView&) { return getTableViewRowCount(); }

int OrgListTableViewAdapter::heightOfRow(TqTableView&, int) { return kRowHeight; }

TqTableCellView* OrgListTableViewAdapter::viewForRow(TqTableView& table, int row) {
    auto* cell = table.makeView<OrgListTableCellView>(OrgListTableCellView::kIdentifier, services_);
    if (row < 0 || row >= getTableViewRowCount()) {
        return cell;
    }
    const LocalOrganization& org = *orgList_[static_cast<std::size_t>(row)];
    // A recycled cell may still carry the tick of the row it showed before,
    // which would keep this row's badge at 0 until the next count.
    cell->normalSelected(row == table.selectedRow());
    const auto profile = org.organization();
    const QString name =
        profile ? QString::fromStdString(TqAccountLoginRules::rowTitle(*profile)) : QString();
    cell->showData(name, org.domain(), org.isLogined());
    return cell;
}

TqTableRowView* OrgListTableViewAdapter::rowViewForRow(TqTableView& table, int) {
    auto* rowView =
        table.makeRowView<TqTableRowView>(QString::fromLatin1(TqTableRowView::kIdentifier));
    rowView->setSelectedBackgroundColor(QColor(Qt::transparent));
    rowView->update();
    return rowView;
}

void OrgListTableViewAdapter::clickRow(TqTableView&, int row) { orgChangeTo(row); }

// --- The window -----------------------------------------------------------------------

TqPlatformSwitchWindowController::TqPlatformSwitchWindowController(
    std::shared_ptr<TqPlatformOrgServices> services, TqPlatformSwitchDelegate* delegate)
    : services_(std::move(services)), delegate_(delegate) {}

TqPlatformSwitchWindowController::~TqPlatformSwitchWindowController() {
    keyboradMonitor_.reset();
    if (tableView_ != nullptr) {
        tableView_->setDataSource(nullptr);
        tableView_->setDelegate(nullptr);
    }
}

int TqPlatformSwitchWindowController::heightFor(int rows) {
    const int shown = std::clamp(rows, 0, kMaxRows);
    return OrgListTableViewAdapter::kRowHeight * shown + kTopInset + kBottomInset;
}

QRect TqPlatformSwitchWindowController::frameFor(QPoint anchor, int rows) {
    // Laid out with y upwards the window's origin is (x - 205, y - height
    // + 4): its top edge 4 above the anchor.
    return {anchor.x() - 205, anchor.y() - 4, kWidth, heightFor(rows)};
}

QPoint TqPlatformSwitchWindowController::anchorUnder(const QWidget& tabBar) {
    return tabBar.mapToGlobal(QPoint(tabBar.width() + 13, tabBar.height()));
}

bool TqPlatformSwitchWindowController::isOpen() const {
    return window() != nullptr && window()->isVisible();
}

void TqPlatformSwitchWindowController::windowDidLoad(QWidget* parentWindow) {
    const TqDropDownWindow parts =
        tqMakeDropDownWindow(parentWindow, tq::images::imgOrgChangeBg(), QMargins(20, 20, 95, 25));
    parts.window->setObjectName(QStringLiteral("SwitchWindow"));
    setWindow(parts.window);
    enableResignKeyClose(true);
    containerBg_ = parts.background;
    tableView_ = parts.table;

    adapter_ = std::make_unique<OrgListTableViewAdapter>(services_, delegate_, parentWindow);
    tableView_->setDataSource(adapter_.get());
    tableView_->setDelegate(adapter_.get());
    tableView_->reloadData();
    if (const int row = adapter_->getCurrentSelectedRowNum(); row != -1) {
        tableView_->selectRowIndex(row);
    }
}

void TqPlatformSwitchWindowController::showSwitchOrgWindow(QPoint anchor, QWidget* parentWindow) {
    if (window() == nullptr) {
        windowDidLoad(parentWindow);
    }
    QWidget* switchWindow = window();
    const int rows = adapter_->getTableViewRowCount();
    const QRect frame = frameFor(anchor, rows);
    switchWindow->setGeometry(frame);
    containerBg_->setGeometry(switchWindow->rect());
    tableView_->setGeometry(kSideInset, kTopInset, kWidth - 2 * kSideInset,
                            frame.height() - kTopInset - kBottomInset);
    if (const int row = tableView_->selectedRow(); row != -1) {
        tableView_->scrollRowToVisible(row);
    }
    switchWindow->show();
    switchWindow->raise();
    // Activation once the window system has the window.
    QTimer::singleShot(0, switchWindow, [switchWindow, table = tableView_] {
        switchWindow->raise();
        switchWindow->activateWindow();
        table->setFocus();
    });
    addKeyBoardListener();
}

void TqPlatformSwitchWindowController::addKeyBoardListener() {
    if (!keyboradMonitor_ && window() != nullptr) {
        keyboradMonitor_ = std::make_unique<TqArrowKeySwallower>(window());
    }
}

void TqPlatformSwitchWindowController::removeKeyBoardListener() { keyboradMonitor_.reset(); }

void TqPlatformSwitchWindowController::windowWillClose() {
    TqWindowController::windowWillClose();
    removeKeyBoardListener();
}

#include "moc_TqPlatformSwitchWindowController.cpp"
