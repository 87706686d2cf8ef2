/*
 * Builds the widgets of the organisation page and relays between them and a TqOrgBrowser. Clicks
 * on a path element, the retry text or a department row go to the browser, which calls back
 * through the host methods to reload rows, redraw the path and switch the notice, the empty state
 * and the loading bar. The table takes its rows straight from the browser's current members and
 * departments, so a change there shows only after reloadRows(). orgTable_ also tells whether the
 * widgets exist: it is null before viewDidLoad() and after the view has gone.
 */
#include "UI/Contacts/TqSubOrgViewController.h"

#include <QtCore/QEvent>
#include <QtWidgets/QLabel>

#include <algorithm>
#include <cmath>

#include "Controls/TqKit.h"
#include "Controls/TqTextSize.h"
#include "UI/Contacts/TqContactsServices.h"
#include "UI/Contacts/TqContactsStyle.h"
#include "UI/Contacts/TqOrgMemberTableCellView.h"
#include "UI/Contacts/TqOrgMemberTileLayout.h"
#include "UI/Contacts/TqOrgStructTableCellView.h"
#include "UI/Contacts/TqPathBarView.h"
#include "UI/NSUIControl/TqChatHistoryBlankViewController.h"
#include "UI/NSUIControl/TqImageViewAnimation.h"
#include "UI/NSUIControl/TqImages.h"
#include "UI/NSUIControl/TqRectProgressIndicator.h"
#include "UI/NSUIControl/TqUIUtils.h"

namespace {

using OrgTiles = TqOrgMemberTileLayout;

constexpr int kOrgPathTop = 15;
constexpr int kOrgPathSide = 10;
constexpr int kOrgRetryGap = 3;
constexpr int kOrgRetryHeight = 19;
constexpr qreal kOrgNoticeFontSize = 13;
constexpr const char* kTileRowViewIdentifier = "TqOrgMemberRowView";
constexpr const char* kStructRowViewIdentifier = "TqOrgStructRowView";

}  // namespace

// services_ is declared before browser_, so it is filled before the browser receives a reference
// to it, and it is released after the browser. Reordering the two members would break both. The
// widget pointers come later still, so the browser must not call its host from its constructor.
TqSubOrgViewController::TqSubOrgViewController(std::shared_ptr<TqContactsServices> services,
                                               QObject* parent)
    : TqViewController(parent),
      services_(services ? std::move(services) : TqContactsServices::standard()),
      browser_(std::make_unique<TqOrgBrowser>(*services_, static_cast<TqOrgBrowserHost&>(*this))) {}

// A table that is still alive at this point would keep pointers to a controller that is going. If
// the view went first, the guarded pointer is already null.
TqSubOrgViewController::~TqSubOrgViewController() {
    if (orgTable_ != nullptr) {
        orgTable_->setDataSource(nullptr);
        orgTable_->setDelegate(nullptr);
    }
}

void TqSubOrgViewController::genOrgStructWithStructId(std::int64_t structId) {
    // Handed over again on each opening, so that the browser works with the organisation the page
    // has now.
    browser_->setSvrOrg(svrOrg());
    browser_->genOrgStructWithStructId(structId);
}

// Loading the first department comes last, because the browser may answer through host methods
// that touch the path bar, the loading bar and the notice. Those methods test only orgTable_, so
// once it is set the other widgets must be there before the browser is started.
void TqSubOrgViewController::viewDidLoad() {
    QWidget* page = view();
    page->setObjectName(QStringLiteral("orgPage"));
    TqUIUtils::fillBackground(page, Qt::white);
    browser_->setSvrOrg(svrOrg());

    pathBar_ = new TqPathBarView(page);
    pathBar_->setObjectName(QStringLiteral("orgPathBar"));
    connect(pathBar_, &TqPathBarView::elementClicked, this,
            [this](int index) { browser_->onClickPath(index); });

    orgTable_ = new TqTableView(page);
    orgTable_->setObjectName(QStringLiteral("orgTable"));
    orgTable_->setFrameShape(QFrame::NoFrame);
    orgTable_->setDataSource(this);
    orgTable_->setDelegate(this);
    // The height of the tile row follows from the width, so row 0 has to be measured again.
    // Department rows have a fixed height and need nothing.
    connect(orgTable_, &TqTableView::widthChanged, this, [this] {
        if (hasTileRow()) {
            orgTable_->noteHeightOfRowsChanged({0});
        }
        pathBar_->showPathLeftRightButtons();
    });

    progressIndicator_ = new TqRectProgressIndicator(page);
    progressIndicator_->setObjectName(QStringLiteral("orgLoading"));

    lblLoadFail_ = new QLabel(page);
    lblLoadFail_->setObjectName(QStringLiteral("orgLoadFail"));
    lblLoadFail_->setTextFormat(Qt::PlainText);
    lblLoadFail_->setFont(tq::kitFont(kOrgNoticeFontSize));
    lblLoadFail_->setText(tq::uiText("组织架构加载失败，"));
    QPalette notice = lblLoadFail_->palette();
    notice.setColor(QPalette::WindowText, tq::contacts::kMiddleGrey);
    lblLoadFail_->setPalette(notice);
    lblRetry_ = new TqPathElementButton(page);
    lblRetry_->setObjectName(QStringLiteral("orgRetry"));
    QFont underlined = tq::kitFont(kOrgNoticeFontSize);
    underlined.setUnderline(true);
    lblRetry_->setFont(underlined);
    lblRetry_->setColour(QColor(30, 136, 236));
    lblRetry_->setText(tq::uiText("重新加载"));
    lblRetry_->setCursor(Qt::PointingHandCursor);
    connect(lblRetry_, &QAbstractButton::clicked, this, [this] { browser_->onLblRetryClicked(); });
    // Works only once orgTable_ is set; before that the call returns without hiding anything.
    hideReloadLabel(true);

    page->installEventFilter(this);
    // Called by hand because a layout made before the table existed returned at once and placed
    // nothing.
    viewDidLayout();
    genOrgStructWithStructId(0);
}

// A page of 400 x 600 gives a path bar 380 wide at (10, 15) and a table of 400 x 550 at (0, 50).
// The lower bounds of 0 keep sizes from going negative: a page 30 high would otherwise give the
// table a height of -20. The loading bar shares the table's top edge and therefore covers its
// first points while it runs.
void TqSubOrgViewController::viewDidLayout() {
    if (orgTable_ == nullptr) {
        return;
    }
    const QWidget* page = view();
    const int width = page->width();
    pathBar_->setGeometry(kOrgPathSide, kOrgPathTop, std::max(0, width - 2 * kOrgPathSide),
                          TqPathBarLayout::kHeight);
    progressIndicator_->setGeometry(0, kTableTop, width, TqRectProgressIndicator::kBarHeight);
    orgTable_->setGeometry(0, kTableTop, width, std::max(0, page->height() - kTableTop));
    if (viewNoResult_) {
        viewNoResult_->view()->setGeometry(orgTable_->geometry());
    }
    layoutFailureNotice();
}

// Only the failure text is centred; the retry text hangs on its right. With the table at (0, 50),
// 400 x 550, and a text 117 wide, the text starts at x = 141 and y = 50 + 265 = 315, and the retry
// text at 141 + 117 + 3 = 261. Widths are rounded up so that the last character is not cut.
void TqSubOrgViewController::layoutFailureNotice() {
    const QRect table = orgTable_->geometry();
    const QSize notice(static_cast<int>(std::ceil(
                           tq::sizeWithFont(lblLoadFail_->text(), lblLoadFail_->font()).width())),
                       kOrgRetryHeight);
    const QPoint at(table.x() + (table.width() - notice.width()) / 2,
                    table.y() + (table.height() - notice.height()) / 2);
    lblLoadFail_->setGeometry(QRect(at, notice));
    const int retryWidth =
        static_cast<int>(std::ceil(tq::sizeWithFont(lblRetry_->text(), lblRetry_->font()).width()));
    lblRetry_->setGeometry(at.x() + notice.width() + kOrgRetryGap, at.y(), retryWidth,
                           kOrgRetryHeight);
}

bool TqSubOrgViewController::eventFilter(QObject* watched, QEvent* event) {
    // The browser learns from the page's show event that the page appears. The event is only
    // observed and goes on to the base class.
    if (watched == view() && event->type() == QEvent::Show) {
        browser_->viewWillAppear();
    }
    return TqViewController::eventFilter(watched, event);
}

bool TqSubOrgViewController::isNoResultShown() const {
    return TqChatHistoryBlankViewController::isShownOverList(viewNoResult_);
}

// --- What the browser shows ---------------------------------------------------------

void TqSubOrgViewController::reloadRows() {
    if (orgTable_ != nullptr) {
        orgTable_->reloadData();
    }
}

void TqSubOrgViewController::genCurrentStructPath() {
    // While the path is not consistent, the bar keeps the titles it had.
    if (orgTable_ != nullptr && browser_->currentPath().isConsistent()) {
        pathBar_->setElements(browser_->pathElementTitles());
    }
}

void TqSubOrgViewController::hideReloadLabel(bool hidden) {
    if (orgTable_ == nullptr) {
        return;
    }
    lblLoadFail_->setHidden(hidden);
    lblRetry_->setHidden(hidden);
    // Raised so that the table and an empty state added later do not cover the notice.
    if (!hidden) {
        lblLoadFail_->raise();
        lblRetry_->raise();
    }
}

void TqSubOrgViewController::showNoResultView(bool shown) {
    TqChatHistoryBlankViewController::showOverList(viewNoResult_,
                                                   {
                                                       .page = view(),
                                                       .list = orgTable_,
                                                       .objectName = QStringLiteral("orgNoResult"),
                                                       .image = tq::images::imgOrgOrgNone(),
                                                       .tip = tq::uiText("该分支下暂无成员"),
                                                   },
                                                   shown);
}

void TqSubOrgViewController::startLoading() {
    if (orgTable_ != nullptr) {
        progressIndicator_->startLoading();
        progressIndicator_->raise();
    }
}

void TqSubOrgViewController::stopLoading() {
    if (orgTable_ != nullptr) {
        progressIndicator_->stopLoading();
    }
}

// --- Rows ---------------------------------------------------------------------------

bool TqSubOrgViewController::hasTileRow() const { return !browser_->orgMembers()->empty(); }

// All members share one row, placed first. Five members and three departments make 4 rows, with
// the first department at row 1; without members there are 3 rows and it is at row 0. The methods
// below that turn a row into a department must use the same shift.
int TqSubOrgViewController::numberOfRows(TqTableView&) {
    return static_cast<int>(browser_->orgStructs().size()) + (hasTileRow() ? 1 : 0);
}

int TqSubOrgViewController::heightOfRow(TqTableView& table, int row) {
    if (row == 0 && hasTileRow()) {
        // The viewport's width is used, since a scroll bar beside it takes room from the tiles.
        return OrgTiles::tileRowHeight(table.viewport()->width(),
                                       static_cast<int>(browser_->orgMembers()->size()));
    }
    return OrgTiles::kDepartmentRowHeight;
}

TqTableCellView* TqSubOrgViewController::viewForRow(TqTableView& table, int row) {
    if (row == 0 && hasTileRow()) {
        auto* cell = table.makeView<TqOrgMemberTableCellView>(
            QString::fromLatin1(TqOrgMemberTableCellView::kIdentifier), services_);
        cell->loadOrgMember(browser_->orgMembers(), svrOrg());
        return cell;
    }
    auto* cell = table.makeView<TqOrgStructTableCellView>(
        QString::fromLatin1(TqOrgStructTableCellView::kIdentifier));
    // With a tile row, row 3 shows the department at index 2.
    const int index = row - (hasTileRow() ? 1 : 0);
    cell->loadOrgStruct(browser_->orgStructs()[static_cast<std::size_t>(index)]);
    return cell;
}

TqTableRowView* TqSubOrgViewController::rowViewForRow(TqTableView& table, int row) {
    if (row == 0 && hasTileRow()) {
        // The two kinds of row have separate identifiers because their selection colours differ.
        // The tile row's is transparent: clicking among the tiles can select the row, but that
        // should not be seen.
        auto* rowView =
            table.makeRowView<TqTableRowView>(QString::fromLatin1(kTileRowViewIdentifier));
        rowView->setSelectedBackgroundColor(QColor(Qt::transparent));
        return rowView;
    }
    auto* rowView =
        table.makeRowView<TqTableRowView>(QString::fromLatin1(kStructRowViewIdentifier));
    rowView->setSelectedBackgroundColor(tq::contacts::kRowSelection);
    return rowView;
}

void TqSubOrgViewController::selectionDidChange(TqTableView& table) {
    const int row = table.selectedRow();
    const int index = row - (hasTileRow() ? 1 : 0);
    // Catches both the empty selection (row -1) and the tile row, whose index comes out as -1. It
    // also ends the nested call if the deselection below is reported here.
    if (row < 0 || index < 0 || index >= static_cast<int>(browser_->orgStructs().size())) {
        return;
    }
    // Copied before the opening, which may replace the list of departments it comes from.
    const std::int64_t structId = browser_->orgStructs()[static_cast<std::size_t>(index)].structId;
    // Deselected at once, so that the next click on any row is heard.
    table.selectRowIndex(-1);
    browser_->genOrgStructWithStructId(structId);
}

#include "moc_TqSubOrgViewController.cpp"
