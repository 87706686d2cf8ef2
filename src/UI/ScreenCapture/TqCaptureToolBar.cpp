/*
 * Builds the capture's tool bar: nine picture buttons and a separator on a translucent black
 * rounded box. A button's index in buttons_ is its tool type, and the names, pictures and x
 * positions follow the same order. A click comes to onButtonClicked, which finds the type from the
 * sender, keeps a single drawing tool selected and hands the type to the toolClick receiver. The
 * undo button starts disabled and is switched from outside through setUndobuttonEnable.
 */
#include "UI/ScreenCapture/TqCaptureToolBar.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include "Controls/TqKit.h"
#include "Controls/TqKitButton.h"
#include "UI/NSUIControl/TqImageCatalogue.h"
#include "UI/NSUIControl/TqImages.h"

namespace {

constexpr QSize kCaptureToolBarSize(374, 42);
constexpr qreal kCaptureToolBarRadius = 3;

// The separator: a 1-wide box with a line border in white at 10 %.
class TqCaptureToolSeparator final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // An alpha of 26 out of 255 is about 10 %.
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), QColor(255, 255, 255, 26));
    }
};

// A null disabled picture means that the constructor sets none for that state.
struct CaptureButtonImages {
    QImage normal;
    QImage hover;
    QImage press;
    QImage disabled;
};

CaptureButtonImages captureButtonImages(std::int32_t type) {
    using namespace tq::images;
    switch (type) {
        case kTqCaptureToolRectangle:
            return {imgScreencaptureRectNormal(),
                    imgScreencaptureRectHover(),
                    imgScreencaptureRectPress(),
                    {}};
        case kTqCaptureToolEllipse:
            return {imgScreencaptureEllipseNormal(),
                    imgScreencaptureEllipseHover(),
                    imgScreencaptureEllipsePress(),
                    {}};
        case kTqCaptureToolArrow:
            return {imgScreencaptureArrowNormal(),
                    imgScreencaptureArrowHover(),
                    imgScreencaptureArrowPress(),
                    {}};
        // The mosaic and text pictures are the application's own, loaded by name.
        case kTqCaptureToolMosaic:
            return {loadNamed("screencapture_mosaic_normal"),
                    loadNamed("screencapture_mosaic_hover"),
                    loadNamed("screencapture_mosaic_press"),
                    {}};
        case kTqCaptureToolText:
            return {loadNamed("screencapture_text_normal"),
                    loadNamed("screencapture_text_hover"),
                    loadNamed("screencapture_text_press"),
                    {}};
        // Undo is the one tool here with a disabled picture.
        case kTqCaptureToolUndo:
            return {imgScreencaptureUndoNormal(), imgScreencaptureUndoHover(),
                    imgScreencaptureUndoPress(), imgScreencaptureUndoUnable()};
        case kTqCaptureToolSave:
            return {imgScreencaptureSaveNormal(),
                    imgScreencaptureSaveHover(),
                    imgScreencaptureSavePress(),
                    {}};
        case kTqCaptureToolCancel:
            return {imgScreencaptureCancelNormal(),
                    imgScreencaptureCancelHover(),
                    imgScreencaptureCancelPress(),
                    {}};
        // Done comes here, and so would any type without a case of its own.
        default:
            return {imgScreencaptureOkNormal(),
                    imgScreencaptureOkHover(),
                    imgScreencaptureOkPress(),
                    {}};
    }
}

}  // namespace

TqCaptureToolBar::TqCaptureToolBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("captureToolBar"));
    vlLine_ = new TqCaptureToolSeparator(this);
    vlLine_->setObjectName(QStringLiteral("captureToolSeparator"));
    // Indexed by tool type, so the order must match the kTqCaptureTool values; a new tool needs an
    // entry here, a picture case and an x position, and the counts of 9 raised.
    static constexpr std::array<const char*, 9> kNames{
        "captureRect", "captureEllipse", "captureArrow",  "captureMosaic", "captureText",
        "captureUndo", "captureSave",    "captureCancel", "captureDone"};
    for (std::int32_t type = 0; type < 9; ++type) {
        auto* button = new TqKitButton(this);
        button->setObjectName(QString::fromLatin1(kNames[static_cast<std::size_t>(type)]));
        button->setBackgroundColor(Qt::transparent);
        const CaptureButtonImages images = captureButtonImages(type);
        button->setBackgroundImage(images.normal, kTqKitStateNormal);
        button->setBackgroundImage(images.press, kTqKitStateHighlighted);
        button->setBackgroundImage(images.hover, kTqKitStateHover);
        // The drawing tools stay lit while chosen: the selected state borrows the hover picture,
        // and selected with hover has the same one, so the pointer changes nothing on a chosen
        // tool.
        if (type <= kTqCaptureToolText) {
            button->setBackgroundImage(images.hover, kTqKitStateSelected);
            button->setBackgroundImage(images.hover, kTqKitStateSelected | kTqKitStateHover);
        }
        if (!images.disabled.isNull()) {
            button->setBackgroundImage(images.disabled, kTqKitStateDisabled);
        }
        button->addTarget(this, &TqCaptureToolBar::onButtonClicked, kTqKitEventLeftClick);
        buttons_[static_cast<std::size_t>(type)] = button;
    }
    // Nothing is drawn yet, so there is nothing to undo.
    buttons_[kTqCaptureToolUndo]->setEnabled(false);
    resize(kCaptureToolBarSize);
    // Called directly because Qt holds back the resize event of a widget that is not shown yet;
    // until then the buttons would have no geometry.
    layoutButtons();
}

QSize TqCaptureToolBar::toolbarContentSize() { return kCaptureToolBarSize; }

// Answers null for a type outside the bar, kTqCaptureToolNone included.
TqKitButton* TqCaptureToolBar::button(std::int32_t type) const {
    if (type < 0 || type > kTqCaptureToolDone) {
        return nullptr;
    }
    return buttons_[static_cast<std::size_t>(type)];
}

void TqCaptureToolBar::setUndobuttonEnable(bool enable) {
    TqKitButton* undo = buttons_[kTqCaptureToolUndo];
    undo->setEnabled(enable);
    if (!enable) {
        // Clears the hover left by a pointer still resting on the button, so that it does not come
        // back lit when enabled again.
        undo->setHovered(false);
    } else if (undo->isVisible()) {
        // Where the pointer is now counts: it may rest on the button.
        undo->updateTrackingAreas();
    }
}

// The drawing tools act as a radio group, while undo, save, cancel and done are passed on at each
// click and leave selectedType_ alone.
void TqCaptureToolBar::onButtonClicked(TqKitControl* sender) {
    std::int32_t type = kTqCaptureToolNone;
    for (std::int32_t i = 0; i < 9; ++i) {
        if (buttons_[static_cast<std::size_t>(i)] == sender) {
            type = i;
            break;
        }
    }
    if (type <= kTqCaptureToolText) {
        // A second click on the chosen tool is not reported. This holds after an undo too: arrow,
        // undo, arrow reports the arrow once.
        if (type == selectedType_) {
            return;
        }
        const std::int64_t old = selectedType_;
        selectedType_ = type;
        // Before the first choice there is no old button to release, and the range test keeps such
        // a value from being used as an index.
        if (old >= kTqCaptureToolRectangle && old <= kTqCaptureToolText) {
            buttons_[static_cast<std::size_t>(old)]->setSelected(false);
        }
        buttons_[static_cast<std::size_t>(type)]->setSelected(true);
    }
    // The receiver may end the capture and with it this bar: nothing of it
    // is touched after the call.
    if (toolClick) {
        // The local copy keeps the callable alive while it runs, even if the bar that owns
        // toolClick is destroyed during the call.
        auto receiver = toolClick;
        receiver(type);
    }
}

void TqCaptureToolBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(rect()), kCaptureToolBarRadius, kCaptureToolBarRadius);
    // Black at 80 % opacity, so what lies under the bar shows through faintly.
    painter.fillPath(rounded, QColor::fromRgbF(0, 0, 0, 0.8f));
}

void TqCaptureToolBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutButtons();
}

// Positions are kept with y up and flipped with the current height, so the buttons keep their
// distance from the bottom edge when the bar's height changes. The x positions are fixed and
// ignore the width.
void TqCaptureToolBar::layoutButtons() {
    // The buttons' bottom edges stand 8 above the bar's bottom edge.
    const qreal barHeight = height();
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        const QRectF yUp(kButtonX[i], kButtonBottom, kButtonSize, kButtonSize);
        buttons_[i]->setGeometry(tq::flippedRect(yUp, barHeight).toRect());
    }
    // Shares the buttons' bottom and height, so the line spans exactly the button row.
    vlLine_->setGeometry(
        tq::flippedRect(QRectF(kSeparatorX, kButtonBottom, 1, kButtonSize), barHeight).toRect());
}

// The background swallows presses and drags.
void TqCaptureToolBar::mousePressEvent(QMouseEvent* event) { event->accept(); }
// Left unaccepted, as QWidget does by default, a move would pass to the parent widget.
void TqCaptureToolBar::mouseMoveEvent(QMouseEvent* event) { event->accept(); }
void TqCaptureToolBar::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
// Qt sends the second press of a double click as this event, so it needs its own handler to stay
// in the bar.
void TqCaptureToolBar::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

#include "moc_TqCaptureToolBar.cpp"
