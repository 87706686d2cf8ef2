/*
 * Shows a path as a row of text buttons on a strip that slides behind a clipping widget, between
 * two arrow buttons. setElements measures the texts, has TqPathBarLayout compute the frames,
 * builds one button per title and scrolls to the end. The frames then serve the strip's painting
 * and the width sums, so they must stay in step with the buttons. Scrolling goes through
 * setOffset, after which the callers decide again which arrows show. The visible width is that of
 * the clipping widget, which therefore has to be placed before an offset is computed from it.
 */
#include "UI/Contacts/TqPathBarView.h"

#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

#include "Controls/TqKit.h"
#include "Controls/TqTextSize.h"
#include "UI/NSUIControl/TqImages.h"
#include "UI/NSUIControl/TqStateButton.h"

namespace {

// Used both to measure the titles and to draw them; two different sizes would cut the texts or
// leave gaps before the arrows.
constexpr qreal kPathFontSize = 14;
const QColor kPathLinkBlue(30, 136, 236);
const QColor kPathCurrentGrey(17, 17, 17);

}  // namespace

// The row of elements, which draws the arrows between them.
class TqPathBarView::Strip final : public QWidget {
public:
    explicit Strip(TqPathBarView* bar) : QWidget(nullptr), bar_(bar) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QImage& arrow = tq::images::imgOrgStructArrow();
        // Reads the bar's current frames at each paint, so new elements need a repaint of the
        // strip and no copying. The last element has no arrow and is skipped.
        for (const auto& element : bar_->frames_) {
            if (element.arrow) {
                painter.drawImage(QRectF(*element.arrow), arrow);
            }
        }
    }

private:
    TqPathBarView* bar_;
};

TqPathElementButton::TqPathElementButton(QWidget* parent) : QAbstractButton(parent) {
    setFont(tq::kitFont(kPathFontSize));
    setFocusPolicy(Qt::NoFocus);
}

void TqPathElementButton::setColour(const QColor& colour) {
    colour_ = colour;
    update();
}

void TqPathElementButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(colour_);
    // Without the mnemonic flag an ampersand in a title is drawn as it stands.
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

TqPathBarView::TqPathBarView(QWidget* parent) : QWidget(parent) {
    clip_ = new QWidget(this);
    strip_ = new Strip(this);
    // Being a child of clip_, the strip is cut at that widget's edges and cannot paint under the
    // arrow buttons when it is moved.
    strip_->setParent(clip_);
    btnPathLeft_ = new TqStateButton(this);
    btnPathLeft_->setImgNormal(tq::images::imgOrgPathLeftarrowNormal());
    btnPathLeft_->setImgHighlighted(tq::images::imgOrgPathLeftarrowHover());
    btnPathLeft_->setFocusPolicy(Qt::NoFocus);
    btnPathRight_ = new TqStateButton(this);
    btnPathRight_->setImgNormal(tq::images::imgOrgPathRightarrowNormal());
    btnPathRight_->setImgHighlighted(tq::images::imgOrgPathRightarrowHover());
    btnPathRight_->setFocusPolicy(Qt::NoFocus);
    btnPathLeft_->hide();
    btnPathRight_->hide();
    connect(btnPathLeft_, &QAbstractButton::clicked, this, [this] { onBtnPathLeftClicked(); });
    connect(btnPathRight_, &QAbstractButton::clicked, this, [this] { onBtnPathRightClicked(); });
    layoutChildren();
}

TqPathElementButton* TqPathBarView::elementButton(int index) const {
    // An index outside the current elements gives null, so callers have to check the result.
    return index >= 0 && index < elementCount() ? buttons_[static_cast<std::size_t>(index)]
                                                : nullptr;
}

int TqPathBarView::stripWidth() const { return TqPathBarLayout::stripWidth(frames_); }

int TqPathBarView::visibleWidth() const { return clip_->width(); }

void TqPathBarView::setElements(const std::vector<QString>& titles) {
    // The old buttons are hidden at once but deleted later, because this may run from an
    // elementClicked handler, while the clicked button is still emitting its signal.
    for (auto* button : buttons_) {
        button->hide();
        button->deleteLater();
    }
    buttons_.clear();
    const QFont font = tq::kitFont(kPathFontSize);
    std::vector<int> widths;
    widths.reserve(titles.size());
    for (const auto& title : titles) {
        // Rounded up so that a text 40.2 wide gets 41 points and is not cut.
        widths.push_back(static_cast<int>(std::ceil(tq::sizeWithFont(title, font).width())));
    }
    frames_ = TqPathBarLayout::elements(widths);
    for (std::size_t i = 0; i < titles.size(); ++i) {
        auto* button = new TqPathElementButton(strip_);
        button->setText(titles[i]);
        const bool last = i + 1 == titles.size();
        button->setColour(last ? kPathCurrentGrey : kPathLinkBlue);
        button->setGeometry(frames_[i].button);
        const int index = static_cast<int>(i);
        connect(button, &QAbstractButton::clicked, this, [this, index] {
            // Decided at the time of the click, so setLastElementClickable also affects buttons
            // already built. Of three elements, index 2 fails 2 + 1 < 3 and is reported only with
            // that setting.
            if (index + 1 < elementCount() || lastClickable_) {
                emit elementClicked(index);
            }
        });
        button->show();
        buttons_.push_back(button);
    }
    strip_->resize(stripWidth(), TqPathBarLayout::kHeight);
    // The arrows may have moved even when the strip keeps its old size, so a repaint is asked for
    // explicitly.
    strip_->update();
    // A new strip starts at its end, where nothing is left to the right: 300 wide in a view of
    // 200, it gets offset 100, and 100 + 200 reaches 300.
    btnPathRight_->hide();
    setOffset(TqPathBarLayout::initialOffset(stripWidth(), visibleWidth()));
    btnPathLeft_->setVisible(!TqPathBarLayout::leftArrowHidden(offset_));
}

void TqPathBarView::setArrowImages(const QImage& leftNormal, const QImage& leftHover,
                                   const QImage& rightNormal, const QImage& rightHover) {
    btnPathLeft_->setImgNormal(leftNormal);
    btnPathLeft_->setImgHighlighted(leftHover);
    btnPathRight_->setImgNormal(rightNormal);
    btnPathRight_->setImgHighlighted(rightHover);
    btnPathLeft_->update();
    btnPathRight_->update();
}

void TqPathBarView::onBtnPathLeftClicked() {
    // With a strip of 300, a view of 200 and offset 100, one click gives 100 - 100 = 0: the left
    // arrow goes and the right one appears.
    setOffset(TqPathBarLayout::scrolledLeft(offset_, visibleWidth()));
    btnPathLeft_->setVisible(!TqPathBarLayout::leftArrowHidden(offset_));
    btnPathRight_->show();
}

void TqPathBarView::onBtnPathRightClicked() {
    // From offset 0 in the same strip, the step of 100 meets the limit 300 - 200, so the right
    // arrow hides after one click.
    setOffset(TqPathBarLayout::scrolledRight(offset_, visibleWidth(), stripWidth()));
    btnPathRight_->setVisible(
        !TqPathBarLayout::rightArrowHidden(offset_, visibleWidth(), stripWidth()));
    btnPathLeft_->show();
}

void TqPathBarView::showPathLeftRightButtons() {
    btnPathLeft_->setVisible(!TqPathBarLayout::leftArrowHidden(offset_));
    btnPathRight_->setVisible(
        !TqPathBarLayout::rightArrowHidden(offset_, visibleWidth(), stripWidth()));
}

void TqPathBarView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Comes first because visibleWidth() reads the clipping widget, which still has its old size
    // until then.
    layoutChildren();
    // A wider view may show the strip's end: no room is left beyond it.
    setOffset(std::min(offset_, TqPathBarLayout::initialOffset(stripWidth(), visibleWidth())));
    // Growing from 200 to 250 lowers offset 100 to 50 for a strip of 300; shrinking to 150 keeps
    // 100 and brings the right arrow back, since 250 is short of 300.
    showPathLeftRightButtons();
}

void TqPathBarView::setOffset(int offset) {
    // Offset and strip position change together here, so that the arrow tests match what is on
    // screen.
    offset_ = std::max(0, offset);
    strip_->move(-offset_, 0);
}

void TqPathBarView::layoutChildren() {
    const int h = TqPathBarLayout::kHeight;
    btnPathLeft_->setGeometry(0, 0, kArrowButtonWidth, h);
    btnPathRight_->setGeometry(std::max(0, width() - kArrowButtonWidth), 0, kArrowButtonWidth, h);
    // A bar 232 wide leaves 200 for the strip, from x 16 to the right arrow at 216; below 32 the
    // clip's width stays at 0 instead of turning negative.
    clip_->setGeometry(kArrowButtonWidth, 0, std::max(0, width() - 2 * kArrowButtonWidth), h);
}

#include "moc_TqPathBarView.cpp"
