/*
 * Shows the hits of a global search in a table, or a picture with a line of text when there are
 * none. Every row count, height, row type and item comes from the adapter, and clicks and arrow
 * keys are handed to it; the adapter calls back to reload, highlight, scroll or show a toast. The
 * adapter and the widgets are created in viewDidLoad, so the public entry points call view()
 * before they use them. The widgets are held by QPointer and tested before use, because they can
 * end before this object does.
 */
#include "UI/Search/TqFTSResultViewController.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <utility>

#include "Controls/TqKit.h"
#include "UI/Contacts/TqFTSFootCellView.h"
#include "UI/NSUIControl/TqImages.h"
#include "UI/NSUIControl/TqToastGeneralView.h"
#include "UI/NSUIControl/TqUIUtils.h"
#include "UI/Search/TqFTSResultCellView.h"

TqFTSResultViewController::TqFTSResultViewController() = default;

TqFTSResultViewController::TqFTSResultViewController(Seams seams) : seams_(std::move(seams)) {}

// The table holds plain pointers to this object as its data source and delegate. They are cleared
// while adapter_ still exists, so a table that lives on does not call into a destroyed controller.
TqFTSResultViewController::~TqFTSResultViewController() {
    unRegisterEventMonitor();
    if (resultTableView_) {
        resultTableView_->setDataSource(nullptr);
        resultTableView_->setDelegate(nullptr);
    }
}

void TqFTSResultViewController::installAsPopup() {
    TqFTSResultView::install([] { return std::make_unique<TqFTSResultViewController>(); });
}

// The order matters: the adapter must exist before the table gets its data source, because
// reloadData asks for rows and those calls go straight to adapter_.
void TqFTSResultViewController::viewDidLoad() {
    QWidget* root = TqViewController::view();
    root->setObjectName(QStringLiteral("ftsResultView"));
    TqUIUtils::fillBackground(root, Qt::white);
    resultTableView_ = new TqTableView(root);
    resultTableView_->setObjectName(QStringLiteral("resultTableView"));
    // The search field keeps the keyboard while the user moves through the
    // results.
    resultTableView_->setFocusPolicy(Qt::NoFocus);
    resultTableView_->setFrameShape(QFrame::NoFrame);
    noResultView_ = new QLabel(root);
    noResultView_->setObjectName(QStringLiteral("noResultView"));
    noResultView_->setScaledContents(true);
    noResultView_->setPixmap(QPixmap::fromImage(tq::images::imgSearchNoResult()));
    noResultTextField_ = new QLabel(root);
    noResultTextField_->setObjectName(QStringLiteral("noResultTextField"));
    noResultTextField_->setTextFormat(Qt::PlainText);
    noResultTextField_->setFont(tq::kitFont(15));
    QPalette palette = noResultTextField_->palette();
    palette.setColor(QPalette::WindowText, QColor(136, 136, 136));
    noResultTextField_->setPalette(palette);
    noResultTextField_->setText(tq::uiText("无搜索结果"));
    noResultTextField_->adjustSize();

    // The searchers, choices and startOn are moved out of seams_ here and are spent afterwards.
    // Only seams_.images stays in use, read for each hit cell.
    adapter_ = std::make_unique<TqFTSAdapter>(
        static_cast<TqFTSAdapterView*>(this), static_cast<FTSResultViewDelegate*>(this),
        std::move(seams_.searchers), std::move(seams_.choices), std::move(seams_.startOn));
    resultTableView_->setDataSource(this);
    resultTableView_->setDelegate(this);
    // The end of the table asks for the opened section's next page.
    connect(resultTableView_, &TqTableView::wheelScrolledToBottom, this,
            [this] { adapter_->loadMoreSearchData(); });
    // This covers ways of reaching the end other than the wheel, such as dragging the bar. A
    // maximum of 0 means all rows fit; without that test, offset 0 would count as the end. With a
    // maximum of 300, offset 300 asks for a page and 299 does not.
    connect(resultTableView_, &TqTableView::verticalScrollChanged, this, [this](int offset) {
        const QScrollBar* bar = resultTableView_->verticalScrollBar();
        if (bar->maximum() > 0 && offset >= bar->maximum()) {
            adapter_->loadMoreSearchData();
        }
    });
    resultTableView_->reloadData();
    layoutPopup();
    showResult(true);
}

void TqFTSResultViewController::viewDidLayout() { layoutPopup(); }

// Can run before the widgets exist or after they have ended, hence the test. At a width of 300 the
// picture's left edge is (300 - 96) / 2 = 102, and the text starts at 78 + 96 + 15 = 189.
void TqFTSResultViewController::layoutPopup() {
    QWidget* root = TqViewController::view();
    if (root == nullptr || !resultTableView_ || !noResultView_ || !noResultTextField_) {
        return;
    }
    const int w = root->width();
    resultTableView_->setGeometry(0, 0, w, root->height());
    noResultView_->setGeometry((w - kEmptyPictureSize) / 2, kEmptyPictureTop, kEmptyPictureSize,
                               kEmptyPictureSize);
    const QSize text = noResultTextField_->sizeHint();
    noResultTextField_->setGeometry((w - text.width()) / 2,
                                    kEmptyPictureTop + kEmptyPictureSize + kEmptyTextGap,
                                    text.width(), text.height());
}

// The earlier results are dropped first, for an empty text too. A non-empty text shows the table
// at once, and onResult(false) can switch to the empty state later; an empty text goes there
// directly and starts no search.
void TqFTSResultViewController::searchText(const QString& text) {
    view();
    adapter_->cleanData();
    if (!text.isEmpty()) {
        adapter_->searchText(text, svrOrg());
        showResult(true);
    } else {
        showResult(false);
    }
}

// The text is ignored: the adapter acts on the state it already holds.
void TqFTSResultViewController::onEnterClick(const QString& /*text*/) {
    view();
    adapter_->onEnter();
}

// The table and the empty state exclude each other: both labels take the opposite visibility of
// the table.
void TqFTSResultViewController::showResult(bool show) {
    view();
    // The host's pane may have ended the view first.
    if (!noResultView_ || !noResultTextField_ || !resultTableView_) {
        return;
    }
    noResultView_->setHidden(show);
    noResultTextField_->setHidden(show);
    resultTableView_->setHidden(!show);
}

void TqFTSResultViewController::onResult(bool found) { showResult(found); }

// --- What the adapter asks ----------------------------------------------------------------

void TqFTSResultViewController::reloadData() {
    if (resultTableView_) {
        resultTableView_->reloadData();
    }
}

void TqFTSResultViewController::setRowHighlighted(int row, bool highlighted) {
    if (!resultTableView_) {
        return;
    }
    // Headers, the loading row and a row without a view fail the cast and are left alone. A hit
    // cell made later takes its highlight from highlightIndex() in viewForRow.
    if (auto* cell = dynamic_cast<TqFTSResultCellView*>(resultTableView_->viewAt(row))) {
        if (highlighted) {
            cell->highLight();
        } else {
            cell->normal();
        }
    }
}

void TqFTSResultViewController::scrollRowToVisible(int row) {
    if (resultTableView_) {
        resultTableView_->scrollRowToVisible(row);
    }
}

void TqFTSResultViewController::showCriticalToast(const QString& text) {
    if (QWidget* root = TqViewController::view()) {
        TqToastGeneralView::showToast(TqToastGeneralView::kCritical, text, root, kToastTop);
    }
}

// Clears the focus of whichever widget in the popup's window holds it, which may lie outside the
// popup's own view.
void TqFTSResultViewController::resignKeyboard() {
    QWidget* root = TqViewController::view();
    QWidget* window = root != nullptr ? root->window() : nullptr;
    if (QWidget* focused = window != nullptr ? window->focusWidget() : nullptr) {
        focused->clearFocus();
    }
}

// --- The table ----------------------------------------------------------------------------

int TqFTSResultViewController::numberOfRows(TqTableView& /*table*/) {
    return adapter_->getNumOfRows();
}

int TqFTSResultViewController::heightOfRow(TqTableView& /*table*/, int row) {
    return adapter_->heightOfRow(row);
}

// Views are reused between rows, so each branch sets everything the row depends on, including the
// header's delegate.
TqTableCellView* TqFTSResultViewController::viewForRow(TqTableView& table, int row) {
    switch (adapter_->getRowTypeByRow(row)) {
        case TqFTSAdapter::kHeaderRow: {
            auto* header = table.makeView<TqFTSSplitView>(TqFTSSplitView::kIdentifier);
            const QString key = adapter_->getSplitTypeByRow(row);
            // The section's key serves as its title as well.
            header->showData(key, key, adapter_->isSectionOpen(key), adapter_->sectionHasMore(key));
            header->setDelegate(this);
            return header;
        }
        case TqFTSAdapter::kHitRow: {
            auto* cell = table.makeView<TqFTSResultCellView>(TqFTSResultCellView::kIdentifier,
                                                             seams_.images);
            // A row reported as kHitRow must have an item in the adapter, since the result is
            // dereferenced directly.
            cell->loadViewData(*adapter_->getResultItemByRow(row), svrOrg(), adapter_->keyWords());
            // Both outcomes are set, because a reused cell may still carry the highlight of its
            // former row.
            if (row == adapter_->highlightIndex()) {
                cell->highLight();
            } else {
                cell->normal();
            }
            return cell;
        }
        case TqFTSAdapter::kLoadingRow:
            break;
    }
    auto* foot = table.makeView<TqFTSFootCellView>(TqFTSFootCellView::kIdentifier);
    foot->prepareForReuse();
    return foot;
}

TqTableRowView* TqFTSResultViewController::rowViewForRow(TqTableView& table, int row) {
    auto* rowView = table.makeRowView<TqTableRowView>(TqTableRowView::kIdentifier);
    // Only hits get a visible selection; headers and the loading row are given a transparent one.
    // The colour is set on each call because row views are reused too.
    rowView->setSelectedBackgroundColor(adapter_->getRowTypeByRow(row) == TqFTSAdapter::kHitRow
                                            ? TqFTSResultCellView::kHighlight
                                            : QColor(Qt::transparent));
    rowView->update();
    return rowView;
}

void TqFTSResultViewController::clickRow(TqTableView& /*table*/, int row) {
    adapter_->clickRow(row);
}

void TqFTSResultViewController::clickBlank(TqTableView& /*table*/, int /*row*/) {
    adapter_->clickBlank();
}

void TqFTSResultViewController::onViewAllClick(bool open, const QString& key) {
    adapter_->onViewAllClick(open, key);
}

// --- Arrow keys ---------------------------------------------------------------------------

void TqFTSResultViewController::registerEventMonitor() {
    if (!keyMonitorActive_ && qApp != nullptr) {
        qApp->installEventFilter(this);
        keyMonitorActive_ = true;
    }
}

void TqFTSResultViewController::unRegisterEventMonitor() {
    if (keyMonitorActive_ && qApp != nullptr) {
        qApp->removeEventFilter(this);
    }
    // Cleared even when the application object is gone, so a later call does nothing.
    keyMonitorActive_ = false;
}

bool TqFTSResultViewController::eventFilter(QObject* watched, QEvent* event) {
    // Asks isViewLoaded() first, so that an early event does not build the view.
    const QWidget* root = isViewLoaded() ? TqViewController::view() : nullptr;
    if (root != nullptr && watched == root) {
        if (event->type() == QEvent::Show) {
            registerEventMonitor();
        } else if (event->type() == QEvent::Hide) {
            unRegisterEventMonitor();
        }
    }
    if (keyMonitorActive_ && event->type() == QEvent::KeyPress && root != nullptr &&
        root->isVisible()) {
        const auto* target = qobject_cast<const QWidget*>(watched);
        const auto* key = static_cast<const QKeyEvent*>(event);
        // Qt delivers a key press to the QWindow before the widget. The window is no QWidget, so
        // the cast yields null there and one press moves the highlight once. Widgets of other
        // windows keep their arrow keys.
        if (target != nullptr && target->window() == root->window() &&
            (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            if (key->key() == Qt::Key_Up) {
                adapter_->onUpArrow();
            } else {
                adapter_->onDownArrow();
            }
            // Consumes the press, so the focused field does not move its caret as well.
            return true;
        }
    }
    return TqViewController::eventFilter(watched, event);
}

#include "moc_TqFTSResultViewController.cpp"
