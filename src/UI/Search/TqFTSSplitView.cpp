/*
 * Draws a section's header and turns a press of its button into a request to open or close the
 * section. showData fills the view for a row; a press flips the stored state and tells the
 * delegate, and the new label appears with the next showData. The child widgets exist only after
 * setUp, so showData ensures it and resizing skips the layout until then.
 */
#include "UI/Search/TqFTSSplitView.h"

#include <algorithm>

#include <QtCore/QPointer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include "Controls/TqKit.h"
#include "UI/Contacts/TqContactsStyle.h"

namespace {

constexpr int kSplitTitleLeft = 12;
constexpr int kSplitTitleWidth = 50;
constexpr int kSplitPartHeight = 18;
constexpr int kSplitButtonWidth = 52;
constexpr int kSplitButtonRight = 12;
constexpr int kSplitSpareGap = 11;

}  // namespace

TqFTSSplitView::TqFTSSplitView(QWidget* parent) : TqTableCellView(parent) {}

TqFTSSplitView::~TqFTSSplitView() = default;

void TqFTSSplitView::setUp() {
    title_ = tq::contacts::plainLabel(this, 13, QColor(136, 136, 136));
    title_->setObjectName(QStringLiteral("title"));
    viewAll_ = new QPushButton(this);
    viewAll_->setObjectName(QStringLiteral("viewAll"));
    viewAll_->setFlat(true);
    viewAll_->setFocusPolicy(Qt::NoFocus);
    viewAll_->setCursor(Qt::PointingHandCursor);
    viewAll_->setFont(tq::kitFont(13));
    viewAll_->setStyleSheet(QStringLiteral("QPushButton { color: rgb(%1, %2, %3); border: none; "
                                           "background: transparent; text-align: right; "
                                           "padding: 0px; }")
                                .arg(kButtonColour.red())
                                .arg(kButtonColour.green())
                                .arg(kButtonColour.blue()));
    viewAll_->setText(tq::uiText("查看全部"));
    connect(viewAll_, &QPushButton::clicked, this, [this] { onViewAllClick(); });
    tmp_ = tq::contacts::plainLabel(this, 9, Qt::red);
    tmp_->setObjectName(QStringLiteral("tmp"));
    tmp_->setText(QString());
}

// The button is hidden only when the section is closed and has nothing more to show. An open
// section keeps it even without more hits, since it is the way to close it again.
void TqFTSSplitView::showData(const QString& title, const QString& key, bool open, bool more) {
    ensureSetUp();
    spliteKey_ = key;
    title_->setText(title);
    isOpen_ = open;
    viewAll_->setText(open ? tq::uiText("收起") : tq::uiText("查看全部"));
    viewAll_->setHidden(!open && !more);
    layoutHeader();
}

void TqFTSSplitView::onViewAllClick() {
    // Flipped before the call, so the delegate gets the wanted state: a closed section reports
    // true. No member is touched after the delegate returns.
    isOpen_ = !isOpen_;
    if (delegate_ != nullptr) {
        // The adapter reloads the table, which may hand this view to
        // another row: the key is taken first.
        const QString key = spliteKey_;
        delegate_->onViewAllClick(isOpen_, key);
    }
}

void TqFTSSplitView::setBackgroundStyle(int /*style*/) {
    // A header keeps its look when the table draws its row as selected.
}

// At a width of 300 the button starts at 300 - 12 - 52 = 236 and the spare label at 12 + 50 + 11 =
// 73, which leaves it 163.
void TqFTSSplitView::layoutHeader() {
    const int w = width();
    const int top = (height() - kSplitPartHeight) / 2;
    title_->setGeometry(kSplitTitleLeft, top, kSplitTitleWidth, kSplitPartHeight);
    const int buttonLeft = w - kSplitButtonRight - kSplitButtonWidth;
    viewAll_->setGeometry(buttonLeft, top, kSplitButtonWidth, kSplitPartHeight);
    const int spareLeft = kSplitTitleLeft + kSplitTitleWidth + kSplitSpareGap;
    // Below a width of 137 the difference turns negative and is held at 0: a width of 100 gives 36
    // - 73 = -37.
    tmp_->setGeometry(spareLeft, top, std::max(0, buttonLeft - spareLeft), kSplitPartHeight);
}

void TqFTSSplitView::resizeEvent(QResizeEvent* event) {
    TqTableCellView::resizeEvent(event);
    // A resize can arrive before setUp, while the child pointers are still null.
    if (isSetUp()) {
        layoutHeader();
    }
}

#include "moc_TqFTSSplitView.cpp"
