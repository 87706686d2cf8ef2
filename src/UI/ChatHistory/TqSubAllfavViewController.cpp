/*
 * Shows one list of favourites, driven by the model inside `table_`. Once the view has loaded,
 * wheel signals from the list and Show events of the page turn into fetch or reset calls on that
 * model. Results come back through `loadMessageFinished`, which only decides whether the blank
 * page covers the list. The blank page is built on the first empty result and kept for later ones.
 * The model works on the list widget, so the list is made first and `table_` is dropped first.
 */
#include "UI/ChatHistory/TqSubAllfavViewController.h"

#include <QtCore/QEvent>
#include <QtWidgets/QLabel>

#include <algorithm>
#include <utility>

#include "Controls/TqKit.h"
#include "UI/Chat/Bubble/TqBubbleDelegate.h"
#include "UI/Chat/Table/TqChatMultiSelect.h"
#include "UI/Chat/Table/TqMessageListView.h"
#include "UI/ChatHistory/TqChatHistoryMessageTable.h"
#include "UI/NSUIControl/TqChatHistoryBlankViewController.h"
#include "UI/NSUIControl/TqImageViewAnimation.h"
#include "UI/NSUIControl/TqImages.h"
#include "UI/NSUIControl/TqUIUtils.h"

TqSubAllfavViewController::TqSubAllfavViewController(
    std::shared_ptr<TqChatMessageServices> services,
    std::shared_ptr<TqChatMultiSelectServices> multiSelect)
    : services_(std::move(services)), multiSelectServices_(std::move(multiSelect)) {}

TqSubAllfavViewController::~TqSubAllfavViewController() {
    // The model ends before the list it drives.
    table_.reset();
}

TqChatMessageView* TqSubAllfavViewController::viewAllfav() const {
    // Null until `viewDidLoad` has made the table, so callers must check it.
    return table_ ? &table_->model() : nullptr;
}

QWidget* TqSubAllfavViewController::loadView() {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("TqSubAllfavViewController"));
    TqUIUtils::fillBackground(view, Qt::white);
    view->resize(600, 500);
    return view;
}

void TqSubAllfavViewController::viewDidLoad() {
    tableViewAllfav_ = new TqMessageListView(view());
    tableViewAllfav_->setObjectName(QStringLiteral("tableViewAllfav"));
    tableViewAllfav_->viewport()->setAutoFillBackground(true);
    QPalette palette = tableViewAllfav_->viewport()->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Window, Qt::white);
    tableViewAllfav_->viewport()->setPalette(palette);
    tableViewAllfav_->setGeometry(view()->rect());
    // The fallback multi-select actions are built on the list widget, so the choice between them
    // and the passed ones waits until here instead of being made in the constructor.
    if (!table_) {
        table_ = std::make_unique<TqChatHistoryMessageTable>(
            tableViewAllfav_, nullptr, kMessageSourceFavorites, this, services_,
            multiSelectServices_ ? multiSelectServices_
                                 : TqChatMultiSelectServices::standard(tableViewAllfav_));
        table_->model().fetchNewFavorite();
    }
    connect(tableViewAllfav_, &TqTableView::wheelScrolledToTop, this,
            &TqSubAllfavViewController::scrollToTop);
    connect(tableViewAllfav_, &TqTableView::wheelScrolledToBottom, this,
            &TqSubAllfavViewController::scrollToBottom);
}

void TqSubAllfavViewController::viewDidLayout() {
    if (tableViewAllfav_) {
        tableViewAllfav_->setGeometry(view()->rect());
    }
    if (viewNoResult_ && tableViewAllfav_) {
        // From the table's top to the page's bottom.
        const QRect page = view()->rect();
        const int top = tableViewAllfav_->geometry().top();
        // With a 600 by 500 page and the list at top 0, the blank page gets (0, 0, 600, 500). The
        // `std::max` keeps the height from going negative.
        viewNoResult_->view()->setGeometry(0, top, page.width(), std::max(0, page.height() - top));
    }
}

void TqSubAllfavViewController::viewWillAppear() {
    if (table_) {
        table_->model().resetNewFavorite();
    }
}

void TqSubAllfavViewController::scrollToTop() {
    if (table_) {
        table_->model().fetchNewFavorite();
    }
}

void TqSubAllfavViewController::scrollToBottom() {
    if (table_) {
        table_->model().fetchHistoryFavorite();
    }
}

void TqSubAllfavViewController::loadMessageFinished(std::size_t rows, bool /*hasMore*/) {
    // Any row at all hides the blank page; `viewNoResult_` is still null if no load has come back
    // empty yet.
    if (rows > 0) {
        if (viewNoResult_) {
            viewNoResult_->view()->hide();
        }
        return;
    }
    if (!viewNoResult_) {
        viewNoResult_ = std::make_unique<TqChatHistoryBlankViewController>();
        QWidget* empty = viewNoResult_->view();
        empty->setParent(view());
        TqUIUtils::fillBackground(empty, Qt::white);
        viewNoResult_->imageView()->setImage(tq::images::imgFavNoFavorite());
        viewNoResult_->lblWelcomeTip()->setText(tq::uiText("还没有收藏，可在消息上右键收藏"));
        // Earlier layout passes skipped the blank page because it did not exist, so it needs its
        // geometry now.
        viewDidLayout();
    }
    // `setParent` hides a widget, so it must be shown explicitly, and raised to lie above the
    // list.
    viewNoResult_->view()->show();
    viewNoResult_->view()->raise();
}

bool TqSubAllfavViewController::isNoResultShown() const {
    // `isHidden` reads the widget's own flag, so the answer holds even while the whole page is off
    // screen.
    return viewNoResult_ && !viewNoResult_->view()->isHidden();
}

QWidget* TqSubAllfavViewController::parentWindow() const {
    return isViewLoaded() ? const_cast<TqSubAllfavViewController*>(this)->view()->window()
                          : nullptr;
}

bool TqSubAllfavViewController::eventFilter(QObject* watched, QEvent* event) {
    if (isViewLoaded() && watched == view() && event->type() == QEvent::Show) {
        viewWillAppear();
    }
    return TqViewController::eventFilter(watched, event);
}

#include "moc_TqSubAllfavViewController.cpp"
