/*
 * Shows the chosen organisation's name in a box and drops a list of the others below a given view.
 * The box, its list window and the cells get their rows from one delegate, which is asked again at
 * each reload rather than copied. A click on either button of the box runs dragList, which makes
 * the list window on first use, shows it and starts the key filter; the window's willClose signal
 * ends the filter. A click on a row is passed to the delegate, and the box's title changes through
 * selectItemAtIndex.
 */
#include "UI/LoginView/TqComboBoxView.h"

#include <QtCore/QTimer>
#include <QtGui/QEnterEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>

#include <algorithm>

#include "Controls/TqAttributedString.h"
#include "Controls/TqKit.h"
#include "Controls/TqKitButton.h"
#include "Controls/TqKitImageView.h"
#include "Controls/TqKitTypes.h"
#include "UI/NSUIControl/TqArrowKeySwallower.h"
#include "UI/NSUIControl/TqBubbleBackgroudImageView.h"
#include "UI/NSUIControl/TqDropDownWindow.h"
#include "UI/NSUIControl/TqImages.h"

namespace {

const QColor kComboTextColor(17, 17, 17);
const QColor kComboHoverColor(86, 128, 206);
constexpr int kArrowSize = 20;
constexpr int kArrowInset = 10;

// The name of a row, or nothing.
std::optional<QString> orgNameOf(const std::optional<TqComboBoxTableViewDelegate::Row>& row) {
    // A missing row and a row without an "orgName" entry both give nothing, so callers need one
    // test before they touch their text.
    if (!row) {
        return std::nullopt;
    }
    const auto found = row->find("orgName");
    if (found == row->end()) {
        return std::nullopt;
    }
    return QString::fromStdString(found->second);
}

TqAttributedString titleString(const QString& text) {
    TqTextAttributes attributes;
    attributes.font = tq::kitFont(14);
    attributes.color = kComboTextColor;
    // Cutting in the middle keeps both the start and the end of a long name readable.
    attributes.paragraph =
        TqParagraphStyle{TqTextAlignment::Left, TqLineBreakMode::TruncatingMiddle};
    return TqAttributedString(text, attributes);
}

}  // namespace

// --- The cell -------------------------------------------------------------------

TqComboBoxTableViewNormalCell::TqComboBoxTableViewNormalCell(QWidget* parent)
    : TqTableCellView(parent) {
    // viewForRow asks the table for cells by this same identifier.
    setIdentifier(kIdentifier);
}

// The children are made here, not in the constructor, so code that touches them either calls
// ensureSetUp first or, as resizeEvent does, tests for null.
void TqComboBoxTableViewNormalCell::setUp() {
    resize(width(), kHeight);
    setAttribute(Qt::WA_Hover);
    mImageView_ = new TqKitImageView(TqKitImage(tq::images::imgOrgChangeTick()), this);
    mImageView_->resize(11, 10);
    mImageView_->hide();
    mTextField_ = new QLabel(this);
    // A name that contains markup is shown as typed.
    mTextField_->setTextFormat(Qt::PlainText);
    mTextField_->setText(tq::uiText("组织名称"));
    mTextField_->setFont(tq::kitFont(14));
    // Mouse events over the text go through to the cell beneath.
    mTextField_->setAttribute(Qt::WA_TransparentForMouseEvents);
    mTextField_->setTextInteractionFlags(Qt::NoTextInteraction);
    QPalette palette = mTextField_->palette();
    palette.setColor(QPalette::WindowText, kComboTextColor);
    mTextField_->setPalette(palette);
}

void TqComboBoxTableViewNormalCell::resizeEvent(QResizeEvent* event) {
    TqTableCellView::resizeEvent(event);
    // A resize can arrive before setUp has made the children, for instance from the resize at its
    // own start.
    if (mImageView_ == nullptr) {
        return;
    }
    mImageView_->move(16, (height() - 10) / 2);
    // The text starts after the tick's left margin, its width and a gap: 16 + 11 + 9 = 36. In a
    // cell 200 wide it gets 200 - 9 - 36 = 155; a very narrow cell gets 0 instead of a negative
    // width.
    const int left = 16 + 11 + 9;
    mTextField_->setGeometry(left, (height() - 20) / 2, std::max(0, width() - 9 - left), 20);
    // The text is cut in its middle to fit.
    if (const QString full = mTextField_->property("fullText").toString(); !full.isEmpty()) {
        // Cut from the stored full name, not from the text on show, so that a cell that grows
        // again gets back the letters it lost.
        mTextField_->setText(
            mTextField_->fontMetrics().elidedText(full, Qt::ElideMiddle, mTextField_->width()));
    }
}

void TqComboBoxTableViewNormalCell::loadData(
    const std::optional<TqComboBoxTableViewDelegate::Row>& data) {
    ensureSetUp();
    if (const std::optional<QString> name = orgNameOf(data)) {
        mTextField_->setProperty("fullText", *name);
        // With no width yet there is nothing to cut to, so the whole name goes in and resizeEvent
        // cuts it later.
        mTextField_->setText(mTextField_->width() > 0
                                 ? mTextField_->fontMetrics().elidedText(*name, Qt::ElideMiddle,
                                                                         mTextField_->width())
                                 : *name);
    }
}

// Text colour, tick image and background must change together, as white text would vanish on the
// white ground; paintEvent reads hovered_ for the background.
void TqComboBoxTableViewNormalCell::normalHover() {
    hovered_ = true;
    QPalette palette = mTextField_->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    mTextField_->setPalette(palette);
    mImageView_->setImage(TqKitImage(tq::images::imgOrgChangeTickHover()));
    update();
}

void TqComboBoxTableViewNormalCell::normalUnHover() {
    hovered_ = false;
    QPalette palette = mTextField_->palette();
    palette.setColor(QPalette::WindowText, kComboTextColor);
    mTextField_->setPalette(palette);
    mImageView_->setImage(TqKitImage(tq::images::imgOrgChangeTick()));
    update();
}

void TqComboBoxTableViewNormalCell::setBackgroundStyle(int style) {
    TqTableCellView::setBackgroundStyle(style);
    ensureSetUp();
    // The style decides only whether the tick shows. The cell's background follows the mouse
    // alone.
    mImageView_->setVisible(style == kBackgroundDark);
}

void TqComboBoxTableViewNormalCell::enterEvent(QEnterEvent* event) {
    TqTableCellView::enterEvent(event);
    normalHover();
}

void TqComboBoxTableViewNormalCell::leaveEvent(QEvent* event) {
    TqTableCellView::leaveEvent(event);
    normalUnHover();
}

void TqComboBoxTableViewNormalCell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), hovered_ ? kComboHoverColor : QColor(Qt::white));
}

// --- The list window --------------------------------------------------------------

TqComboBoxListWindowController::TqComboBoxListWindowController() {
    const TqDropDownWindow parts = tqMakeDropDownWindow(
        nullptr, tq::images::imgLoginOrgListWindowBg(), QMargins(23, 23, 22, 22));
    setWindow(parts.window);
    enableResignKeyClose(true);
    bgImageView_ = parts.background;
    tableView_ = parts.table;
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
}

TqComboBoxListWindowController::~TqComboBoxListWindowController() {
    // The table holds this object as data source and delegate, so both links are cut before it
    // goes.
    if (tableView_ != nullptr) {
        tableView_->setDataSource(nullptr);
        tableView_->setDelegate(nullptr);
    }
}

// The window is wider than the list by one side inset on each side, and showWindow puts the table
// that far in. With below.x() = 100 and width = 300 the rows therefore run from 100 to 400, in
// line with the relative view.
QRect TqComboBoxListWindowController::frameFor(QPoint below, int width, int rows) {
    const int height = kRowHeight * rows + kTopInset + kBottomInset;
    // The list's top is 8 above the relative view's bottom, so that the
    // rows start 5 below it once the bubble's top inset is taken.
    return {below.x() - kSideInset, below.y() - 8, width + 2 * kSideInset, height};
}

// The number of rows the window is made tall enough for. A limit under 2 gives 1 whatever the
// delegate holds; with a limit of 3, two rows give 2, ten give 3 and none give 0.
std::int64_t TqComboBoxListWindowController::maxItemNum() const {
    if (maxItemNum_ < 2) {
        return 1;
    }
    const std::int64_t rows = mDelegate_ != nullptr ? mDelegate_->numberOfRowsInTableView() : 0;
    return std::min(maxItemNum_, rows);
}

bool TqComboBoxListWindowController::isOpen() const { return window() && window()->isVisible(); }

void TqComboBoxListWindowController::showWindow(QPoint below, int width,
                                                TqComboBoxTableViewDelegate* delegate,
                                                QWidget* parent) {
    QWidget* list = window();
    // Set first, because maxItemNum and the table's reload below both ask the delegate.
    mDelegate_ = delegate;
    const int rows = static_cast<int>(std::max<std::int64_t>(0, maxItemNum()));
    if (parent != nullptr && list->parentWidget() != parent) {
        // The flags are passed on because setParent without them would turn the window into a
        // plain child widget. Reparenting also hides it, so show must come later.
        list->setParent(parent, list->windowFlags());
    }
    list->setGeometry(frameFor(below, width, rows));
    bgImageView_->setGeometry(list->rect());
    tableView_->setGeometry(kSideInset, kTopInset, width, kRowHeight * rows);
    tableView_->reloadData();
    list->show();
    list->raise();
    // Raised and focused once more when control is back in the event loop, after the click that
    // opened the list has been handled. With the list as context object, the call is dropped if
    // the list is deleted first.
    QTimer::singleShot(0, list, [list, table = tableView_] {
        list->raise();
        list->activateWindow();
        table->setFocus();
    });
}

void TqComboBoxListWindowController::selectIndex(std::int64_t row) {
    tableView_->selectRowIndex(static_cast<int>(row));
}

void TqComboBoxListWindowController::reload() { tableView_->reloadData(); }

int TqComboBoxListWindowController::numberOfRows(TqTableView&) {
    // All rows are reported here, even when the window is only tall enough for maxItemNum of them.
    return mDelegate_ != nullptr ? static_cast<int>(mDelegate_->numberOfRowsInTableView()) : 0;
}

int TqComboBoxListWindowController::heightOfRow(TqTableView&, int) { return kRowHeight; }

TqTableCellView* TqComboBoxListWindowController::viewForRow(TqTableView& table, int row) {
    auto* cell =
        table.makeView<TqComboBoxTableViewNormalCell>(TqComboBoxTableViewNormalCell::kIdentifier);
    // A reused cell may still wear the hover colours of the row it showed before.
    cell->normalUnHover();
    cell->loadData(mDelegate_ != nullptr ? mDelegate_->dataForTableColumn(row) : std::nullopt);
    return cell;
}

void TqComboBoxListWindowController::clickRow(TqTableView&, int row) {
    if (mDelegate_ != nullptr) {
        // The click is only reported. Nothing here closes the list or changes the box's title; the
        // box offers hidePopupWindow and selectItemAtIndex for that.
        mDelegate_->selectedSectionChanged(row);
    }
}

void TqComboBoxListWindowController::windowWillClose() {
    TqWindowController::windowWillClose();
    emit willClose();
}

// --- The combo box ------------------------------------------------------------------

TqComboBoxView::TqComboBoxView(const QRect& frame, QWidget* relativeView, QWidget* parent)
    : QWidget(parent), relativeView_(relativeView) {
    // The widget is not visible yet, so Qt holds back its resize event. layoutParts needs both
    // buttons and is called by hand once they exist.
    setGeometry(frame);
    imageButton_ = new TqKitButton(this);
    imageButton_->setBackgroundColor(Qt::transparent);
    imageButton_->setImage(TqKitImage(tq::images::imgLoginOrgArrow()), kTqKitStateNormal);
    textField_ = new TqKitButton(this);
    textField_->setBackgroundColor(Qt::transparent);
    textField_->setAttributedTitle(TqAttributedString(), kTqKitStateNormal);
    textField_->titleLabel()->setDrawsBackground(false);
    textField_->addBlock([this](TqKitEventMask) { dragList(); }, kTqKitEventLeftClick);
    imageButton_->addBlock([this](TqKitEventMask) { dragList(); }, kTqKitEventLeftClick);
    layoutParts();
}

TqComboBoxView::~TqComboBoxView() {
    // The key filter was made for the list's window, so it goes first. The signal is then
    // disconnected so that a close during the list's destruction cannot call into a half-destroyed
    // box.
    removeKeyBoardListener();
    if (dragedWindow_) {
        QObject::disconnect(dragedWindow_.get(), nullptr, this, nullptr);
    }
}

void TqComboBoxView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutParts();
}

void TqComboBoxView::layoutParts() {
    // In a box 200 wide the arrow starts at 200 - 10 - 20 = 170 and the text button takes the
    // first 160, which leaves a gap of 10.
    const int arrowX = width() - kArrowInset - kArrowSize;
    imageButton_->setGeometry(arrowX, (height() - kArrowSize) / 2, kArrowSize, kArrowSize);
    textField_->setGeometry(0, 0, std::max(0, arrowX - 10), height());
}

void TqComboBoxView::enablePullDown(bool enable) {
    isEnablePullDown_ = enable;
    // The arrow is hidden for either value; it comes back when reloadData finds at least two rows.
    imageButton_->hide();
}

void TqComboBoxView::reloadData() {
    if (dragedWindow_) {
        dragedWindow_->reload();
    }
    const std::int64_t rows = delegate_ != nullptr ? delegate_->numberOfRowsInTableView() : 0;
    imageButton_->setVisible(rows >= 2);
}

void TqComboBoxView::selectItemAtIndex(std::int64_t row) {
    // Kept even while no list exists, so that dragList can mark the row when the list first drops.
    selectedItem_ = row;
    refreshSelection(row);
    if (dragedWindow_) {
        dragedWindow_->selectIndex(row);
    }
}

void TqComboBoxView::refreshSelection(std::int64_t row) {
    if (delegate_ == nullptr) {
        return;
    }
    // A row without a name leaves the present title standing.
    if (const std::optional<QString> name = orgNameOf(delegate_->dataForTableColumn(row))) {
        textField_->setAttributedTitle(titleString(*name), kTqKitStateNormal);
    }
}

void TqComboBoxView::hidePopupWindow() {
    if (dragedWindow_ && dragedWindow_->window()) {
        // The window is closed but its controller is kept for the next drop.
        dragedWindow_->window()->close();
    }
}

void TqComboBoxView::dragList() {
    if (!isEnablePullDown_ || !relativeView_) {
        return;
    }
    if (!dragedWindow_) {
        dragedWindow_ = std::make_unique<TqComboBoxListWindowController>();
        // One observation however often the list drops.
        connect(dragedWindow_.get(), &TqComboBoxListWindowController::willClose, this,
                &TqComboBoxView::removeKeyBoardListener);
    }
    dragedWindow_->setMaxItemNum(3);
    // The list is a window of its own, so the bottom left corner of the relative view is turned
    // into screen coordinates.
    const QPoint below = relativeView_->mapToGlobal(QPoint(0, relativeView_->height()));
    dragedWindow_->showWindow(below, relativeView_->width(), delegate_, window());
    addKeyBoardListener();
    // -1 means that no row was chosen. The selection follows showWindow, which has by then handed
    // over the delegate and reloaded the rows.
    if (selectedItem_ != -1) {
        dragedWindow_->selectIndex(selectedItem_);
    }
}

void TqComboBoxView::addKeyBoardListener() {
    // A second drop while the list is open keeps the filter already running.
    if (!keyboradMonitor_ && dragedWindow_) {
        keyboradMonitor_ = std::make_unique<TqArrowKeySwallower>(dragedWindow_->window());
    }
}

// Harmless when no filter runs, so the close signal and the destructor may both call it.
void TqComboBoxView::removeKeyBoardListener() { keyboradMonitor_.reset(); }

#include "moc_TqComboBoxView.cpp"
