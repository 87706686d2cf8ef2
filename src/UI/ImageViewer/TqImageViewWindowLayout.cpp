// The image viewer window's look and visual feedback: the views built when
// the window loads, the bars that show while the pointer moves, the arrows
// and the zoom percentage overlay.

#include <QtCore/QPropertyAnimation>
#include <QtGui/QFontMetrics>
#include <QtWidgets/QGraphicsOpacityEffect>

#include "Controls/TqKit.h"
#include "Controls/TqKitActivityIndicator.h"
#include "Controls/TqKitButton.h"
#include "Controls/TqKitLabel.h"
#include "Platform/TqExecutor.h"
#include "TqProtocol/Util/TqTimer.h"
#include "UI/ImageViewer/TqImageViewWindowController.h"
#include "UI/ImageViewer/TqImageViewerGeometry.h"
#include "UI/ImageViewer/TqImageViewerPercentView.h"
#include "UI/ImageViewer/TqImageViewerStyle.h"
#include "UI/NSUIControl/TqBackgroundColorView.h"
#include "UI/NSUIControl/TqImages.h"
#include "UI/NSUIControl/TqResizableWindow.h"
#include "UI/NSUIControl/TqUIUtils.h"

namespace viewerLayout = tq::imageviewer;

namespace {

// The window's first size, before a picture sizes it.
constexpr QSize kViewerFirstSize(800, 600);
// Centred in the title band by layoutViews: with the band 34 high the name starts at (34 - 20) / 2
// = 7.
constexpr int kViewerNameHeight = 20;
constexpr int kViewerIndicatorSize = 32;
constexpr int kViewerProgressGap = 8;
constexpr int kViewerRetryHeight = 19;

// An arrow: a plain view (it fades) holding its button.
QWidget* viewerArrow(QWidget* parent, const char* name, TqKitButton*& button, const QImage& normal,
                     const QImage& hover, const QImage& pressed, QGraphicsOpacityEffect*& opacity) {
    // Hands back three objects: the view as the result, the button and the opacity effect through
    // the reference parameters. The view owns both, the button as its child and the effect through
    // setGraphicsEffect, so they live exactly as long as it does.
    auto* arrow = new QWidget(parent);
    arrow->setObjectName(QString::fromLatin1(name));
    arrow->resize(TqImageViewWindowController::kArrowSize, TqImageViewWindowController::kArrowSize);
    opacity = new QGraphicsOpacityEffect(arrow);
    // Fully opaque is the resting state. fadeOutArrow animates this effect's opacity and puts 1.0
    // back at the end, so a hidden arrow is ready to be shown again. showArrow and fadeOutArrow
    // fetch the effect through graphicsEffect() and cast it, so it must stay a
    // QGraphicsOpacityEffect.
    opacity->setOpacity(1.0);
    arrow->setGraphicsEffect(opacity);
    button = new TqKitButton(arrow);
    button->setBackgroundColor(Qt::transparent);
    button->setGeometry(arrow->rect());
    button->setBackgroundImage(normal, kTqKitStateNormal);
    button->setBackgroundImage(hover, kTqKitStateHover);
    // Their pressed look (the selected state's picture is never reached).
    button->setBackgroundImage(pressed, kTqKitStateHighlighted);
    // Hidden until the pointer moves over the window and the flag for that side allows the arrow.
    arrow->hide();
    return arrow;
}

// Whether an animation of the view still runs (one that ended may not be
// deleted yet).
bool viewerAnimating(const QPointer<QPropertyAnimation>& animation) {
    // The animations are started with DeleteWhenStopped, so the pointer turns null some time after
    // the end. The null test covers that, the state test the time between the end and the
    // deletion.
    return animation != nullptr && animation->state() == QAbstractAnimation::Running;
}

TqKitLabel* viewerLabel(QWidget* parent, const char* name, const QString& text, qreal fontSize,
                        const QColor& color) {
    auto* label = new TqKitLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(tq::kitFont(fontSize));
    label->setTextColor(color);
    label->setAlignment(Qt::AlignCenter);
    // layoutViews centres the progress and error labels by the width set here; it does not measure
    // their text again.
    label->adjustSize();
    label->hide();
    return label;
}

}  // namespace

QWidget* TqImageViewWindowController::contentView() const { return contentView_; }

QWidget* TqImageViewWindowController::titleBarBurBg() const { return titleBarBurBg_; }

// Builds every view and both timers. Until it has run the view pointers are null, and nearly every
// method below uses them without a test. layoutViews needs all of them, so it comes last.
void TqImageViewWindowController::windowDidLoad() {
    using namespace tq::images;
    window_ = new TqResizableWindow;
    window_->setObjectName(QStringLiteral("TqImageViewWindow"));
    // Full-size content under a title area of its own, moved by its
    // background, see-through where the content is.
    TqUIUtils::setFullSizeContentViewWindow(window_);
    // Without this the alpha of the content's background colour would not let the desktop through.
    window_->setAttribute(Qt::WA_TranslucentBackground);
    window_->setMinimumSize(viewerLayout::kMinWindowSize);
    window_->setTitleBarHeight(viewerLayout::kTitleBarHeight);
    window_->resize(kViewerFirstSize);
    // Without mouse tracking Qt reports moves only while a button is held, and the bars are meant
    // to follow a pointer that just moves. The content view covers the window, so it needs the
    // same setting.
    window_->setMouseTracking(true);
    setWindow(window_);
    registerEventMonitor();
    // The window's zoom button goes to full screen and back.
    window_->zoomButton()->removeAllTargets();
    window_->zoomButton()->addBlock([this](TqKitEventMask) { toggleFullScreen(); },
                                    kTqKitEventLeftClick);

    contentView_ = new TqBackgroundColorView(window_);
    contentView_->setObjectName(QStringLiteral("imageViewerContent"));
    contentView_->setBackgroundColor(viewerLayout::kWindowBackground);
    contentView_->setMouseTracking(true);

    // Siblings are stacked in the order they are made, later ones on top. The scroll view comes
    // first so that the title band, arrows, tool bar, overlay and labels lie over the picture.
    scrollView_ = new TqImageScrollView(contentView_);
    scrollView_->setObjectName(QStringLiteral("imageScrollView"));
    // The delegate interfaces are private bases, so this conversion to one of them works only
    // inside the class.
    scrollView_->setDelegate(this);
    scrollView_->imageView()->setTqIKDelegate(this);
    scrollView_->imageView()->setObjectName(QStringLiteral("imageView"));

    titleBarBurBg_ = new TqBackgroundColorView(contentView_);
    titleBarBurBg_->setObjectName(QStringLiteral("titleBarBurBg"));
    titleBarBurBg_->setBackgroundColor(viewerLayout::kDarkMaterial);
    picNameLabel_ = new TqKitLabel(titleBarBurBg_);
    picNameLabel_->setObjectName(QStringLiteral("picNameLabel"));
    picNameLabel_->setFont(tq::kitFont(14));
    picNameLabel_->setTextColor(viewerLayout::kTitleColor);
    picNameLabel_->setAlignment(Qt::AlignCenter);

    leftView_ = viewerArrow(contentView_, "leftView", leftButton_, imgSelectLeftNormal(),
                            imgSelectLeftHover(), imgSelectLeftPress(), leftOpacity_);
    rightView_ = viewerArrow(contentView_, "rightView", rightButton_, imgSelectRightNormal(),
                             imgSelectRightHover(), imgSelectRightPress(), rightOpacity_);
    leftButton_->addBlock([this](TqKitEventMask) { onLeftClick(); }, kTqKitEventLeftClick);
    rightButton_->addBlock([this](TqKitEventMask) { onRightClick(); }, kTqKitEventLeftClick);

    toolBar_ = new TqImageViewerToolBar(contentView_);
    toolBar_->setDelegate(this);

    centerPercentView_ = new TqImageViewerPercentView(contentView_);
    // Hidden is also what showCenterPercentAnimation tests for before it lets the overlay grow in.
    centerPercentView_->hide();

    indicator_ = new TqKitActivityIndicator(QRect(0, 0, kViewerIndicatorSize, kViewerIndicatorSize),
                                            0, contentView_);
    indicator_->setObjectName(QStringLiteral("indicator"));
    indicator_->setProgressShapeColor(Qt::white);
    indicator_->hide();
    progressText_ = viewerLabel(contentView_, "progressText", QStringLiteral("0%"), 14, Qt::white);

    // Two labels that read as one sentence, "loading failed, click" followed by "retry". Only the
    // second takes the click, hence its own colour and cursor.
    errorOther_ =
        viewerLabel(contentView_, "errorOther", tq::uiText("加载失败，点击"), 16, Qt::white);
    errorRetry_ =
        viewerLabel(contentView_, "errorRetry", tq::uiText("重试"), 16, viewerLayout::kLinkColor);
    // 19 high from the other text's top: its line starts where that one's does.
    errorRetry_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    errorRetry_->setCursor(Qt::PointingHandCursor);
    // Retrying is selecting the same index again. That counts as a new selection, so late answers
    // to the failed attempt are dropped.
    errorRetry_->addBlock([this](TqKitEventMask) { selectImageIndex(currentIndex_); },
                          kTqKitEventLeftClick);

    // The callback holds a QPointer and not a bare this: if it is delivered after the controller
    // has been destroyed, it finds null and does nothing. The executor brings it to the main
    // thread, where the views may be touched.
    timer_ = std::make_unique<TqTimer>(
        kHideBarsSeconds, false,
        [self = QPointer<TqImageViewWindowController>(this)] {
            if (self) {
                self->stopTimer();
            }
        },
        TqMainThread::executor());
    centerPercentViewShowTimer_ = std::make_unique<TqTimer>(
        kDismissPercentSeconds, false,
        [self = QPointer<TqImageViewWindowController>(this)] {
            if (self) {
                self->onDismissCenterPercentTimer();
            }
        },
        TqMainThread::executor());

    // The window's own buttons lie above the content, as a title bar's do.
    for (QWidget* button : {static_cast<QWidget*>(window_->closeButton()),
                            static_cast<QWidget*>(window_->miniaturizeButton()),
                            static_cast<QWidget*>(window_->zoomButton())}) {
        // Has to follow the making of contentView_, which fills the whole window and would
        // otherwise cover the buttons.
        button->raise();
    }
    showImageScrollView(false);
    layoutViews();
}

// Places everything from the window's current size alone, keeping nothing from the call before, so
// it can run at any time after the views exist. It runs once at loading and again on each resize.
void TqImageViewWindowController::layoutViews() {
    const QSize size = window_->size();
    const int width = size.width();
    const int height = size.height();
    contentView_->setGeometry(QRect(QPoint(0, 0), size));
    scrollView_->setGeometry(contentView_->rect());
    titleBarBurBg_->setGeometry(0, 0, width, viewerLayout::kTitleBarHeight);
    // At 800 wide the name gets x 70 and width 800 - 140 = 660. The lower bound of 0 keeps the
    // width from going negative in a window narrower than 140.
    picNameLabel_->setGeometry(kNameInset, (viewerLayout::kTitleBarHeight - kViewerNameHeight) / 2,
                               std::max(0, width - 2 * kNameInset), kViewerNameHeight);
    // Needs the label's new width, so it follows the label's setGeometry.
    elideTitle();
    // For 800 × 600 the arrows sit at y (600 - 56) / 2 = 272, the left one at x 10 and the right
    // one at x 800 - 10 - 56 = 734.
    const int arrowY = (height - kArrowSize) / 2;
    leftView_->move(kArrowMargin, arrowY);
    rightView_->move(width - kArrowMargin - kArrowSize, arrowY);
    toolBar_->move((width - TqImageViewerToolBar::kWidth) / 2,
                   height - TqImageViewerToolBar::kHeight);
    centerPercentView_->move((width - TqImageViewerPercentView::kWidth) / 2,
                             (height - TqImageViewerPercentView::kHeight) / 2);
    indicator_->move((width - kViewerIndicatorSize) / 2, (height - kViewerIndicatorSize) / 2);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. At 600 high the
    // indicator covers rows 284 to 315, and the text starts at 315 + 1 + 8 = 324.
    progressText_->move((width - progressText_->width()) / 2,
                        indicator_->geometry().bottom() + 1 + kViewerProgressGap);
    errorOther_->move((width - errorOther_->width()) / 2, (height - errorOther_->height()) / 2);
    // Starts at the first column right of errorOther_, so that label must have been moved before.
    errorRetry_->setGeometry(errorOther_->geometry().right() + 1, errorOther_->y(),
                             errorRetry_->sizeHint().width(), kViewerRetryHeight);
}

// Cuts from pictureTitle_, which keeps the full text, and not from what the label shows; a window
// made wider therefore gets the lost characters back. Eliding in the middle keeps the start and
// the end of the title readable.
void TqImageViewWindowController::elideTitle() {
    const QFontMetrics metrics(picNameLabel_->font());
    picNameLabel_->setText(
        metrics.elidedText(pictureTitle_, Qt::ElideMiddle, picNameLabel_->width()));
}

// The base class sees every event first, and its answer is returned unchanged: the reactions here
// never swallow an event.
bool TqImageViewWindowController::eventFilter(QObject* watched, QEvent* event) {
    const bool taken = TqWindowController::eventFilter(watched, event);
    if (watched != window_) {
        return taken;
    }
    switch (event->type()) {
        case QEvent::Resize:
            // The views take their new sizes first, so windowDidResize finds the scroll view
            // already fitting the window.
            layoutViews();
            windowDidResize();
            break;
        case QEvent::WindowStateChange: {
            // Only a real change of the full-screen flag counts; maximising or minimising a normal
            // window calls neither handler. The event comes after the state has changed, so
            // isFullScreen() already gives the new state inside both handlers, whatever their
            // names say.
            const bool was = static_cast<QWindowStateChangeEvent*>(event)->oldState().testFlag(
                Qt::WindowFullScreen);
            if (!was && isFullScreen()) {
                windowWillEnterFullScreen();
            } else if (was && !isFullScreen()) {
                windowWillExitFullScreen();
            }
            break;
        }
        case QEvent::Close:
            // Only ordered out: what it decoded goes, the next entry loads
            // again.
            cleanAll();
            break;
        default:
            break;
    }
    return taken;
}

// Only asks the window to change. The bars and arrows follow from the WindowStateChange event, so
// a switch made by other means is treated the same way.
void TqImageViewWindowController::toggleFullScreen() {
    if (isFullScreen()) {
        window_->showNormal();
    } else {
        window_->showFullScreen();
    }
}

// --- bars --------------------------------------------------------------------

void TqImageViewWindowController::showTopBottomButtonAnimation() {
    toolBar_->show();
    setTitleBarBurBgHidden(false);
}

// Takes effect at once; only the arrows fade.
void TqImageViewWindowController::dismissTopBottomButtonAnimation() {
    toolBar_->hide();
    setTitleBarBurBgHidden(true);
}

void TqImageViewWindowController::setTitleBarBurBgHidden(bool hidden) {
    titleBarBurBg_->setHidden(hidden);
    // In full screen the window's buttons always show.
    const bool buttonsHidden = hidden && !isFullScreen();
    window_->closeButton()->setHidden(buttonsHidden);
    window_->miniaturizeButton()->setHidden(buttonsHidden);
    window_->zoomButton()->setHidden(buttonsHidden);
}

void TqImageViewWindowController::hideBarsAndArrows() {
    for (const QPointer<QPropertyAnimation>& fade : {leftFadeOut_, rightFadeOut_}) {
        if (viewerAnimating(fade)) {
            fade->stop();
        }
    }
    // Stopping an animation before its end does not emit finished, so fadeOutArrow's closing step
    // never runs for a fade stopped above. Its work, hiding the arrow and restoring the opacity,
    // is done here by hand; without it an arrow could come back half transparent.
    leftOpacity_->setOpacity(1.0);
    rightOpacity_->setOpacity(1.0);
    leftView_->hide();
    rightView_->hide();
    setTitleBarBurBgHidden(true);
    toolBar_->hide();
}

void TqImageViewWindowController::startTimer() { timer_->start(); }

// Also the hide timer's callback, so it hides the bars as well as ending the wait. To cancel the
// wait and keep the bars, invalidate timer_ directly, as pointerOver does.
void TqImageViewWindowController::stopTimer() {
    dismissTopBottomButtonAnimation();
    timer_->invalidate();
}

bool TqImageViewWindowController::isHideTimerRunning() const { return timer_->isScheduled(); }

bool TqImageViewWindowController::isPercentTimerRunning() const {
    return centerPercentViewShowTimer_->isScheduled();
}

// Tracking is just a flag: while it is off, the entered, moved and exited handlers return without
// touching the bars, arrows or timer.
void TqImageViewWindowController::refreshTrackingArea() { tracking_ = true; }

void TqImageViewWindowController::removeTrackingArea() { tracking_ = false; }

void TqImageViewWindowController::mouseEntered(QPoint point) { pointerOver(point); }

void TqImageViewWindowController::mouseMoved(QPoint point) { pointerOver(point); }

// Entering and moving are treated alike. The isLeftViewShow_ and isRightViewShow_ flags say
// whether an arrow may appear at all, not whether it is visible now.
void TqImageViewWindowController::pointerOver(QPoint point) {
    if (!tracking_) {
        return;
    }
    showTopBottomButtonAnimation();
    if (isRightViewShow_) {
        showRightAnimation();
    }
    if (isLeftViewShow_) {
        showLeftAnimation();
    }
    // Over the bars' own bands the wait is cancelled, so a bar does not vanish under a pointer
    // about to click it. Elsewhere the timer runs and takes the bars only; the arrows stay while
    // the pointer rests inside the window.
    if (viewerLayout::inBarBands(point, contentSize())) {
        timer_->invalidate();
    } else {
        startTimer();
    }
}

void TqImageViewWindowController::mouseExited() {
    if (!tracking_) {
        return;
    }
    // The arrows start fading right away, while the bars keep the timer's full wait.
    if (isLeftViewShow_) {
        dismissLeftAnimation();
    }
    if (isRightViewShow_) {
        dismissRightAnimation();
    }
    startTimer();
}

// --- arrows ------------------------------------------------------------------

void TqImageViewWindowController::showArrow(QWidget* arrow,
                                            const QPointer<QPropertyAnimation>& fade) {
    // A fading arrow stays as it is: it ends hidden.
    if (!viewerAnimating(fade) && arrow->isHidden()) {
        static_cast<QGraphicsOpacityEffect*>(arrow->graphicsEffect())->setOpacity(1.0);
        arrow->show();
    }
}

// Does nothing for an arrow already fading or hidden, so repeated calls never start two animations
// on one effect.
void TqImageViewWindowController::fadeOutArrow(QWidget* arrow, QPointer<QPropertyAnimation>& fade) {
    if (viewerAnimating(fade) || arrow->isHidden()) {
        return;
    }
    auto* opacity = static_cast<QGraphicsOpacityEffect*>(arrow->graphicsEffect());
    auto* animation = new QPropertyAnimation(opacity, "opacity", this);
    animation->setDuration(kFadeMilliseconds);
    animation->setStartValue(1.0);
    animation->setEndValue(0.0);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    // The arrow is the connection's context, so the handler is dropped if the arrow goes first,
    // and the effect it uses belongs to the arrow. Hiding comes before the opacity is restored;
    // the other way round the arrow could flash up at full strength.
    connect(animation, &QPropertyAnimation::finished, arrow, [arrow, opacity] {
        arrow->hide();
        opacity->setOpacity(1.0);
    });
    // Remembered so that viewerAnimating can see the fade; the pointer clears itself once the
    // animation is deleted.
    fade = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void TqImageViewWindowController::showLeftAnimation() { showArrow(leftView_, leftFadeOut_); }

void TqImageViewWindowController::showRightAnimation() { showArrow(rightView_, rightFadeOut_); }

void TqImageViewWindowController::dismissLeftAnimation() { fadeOutArrow(leftView_, leftFadeOut_); }

void TqImageViewWindowController::dismissRightAnimation() {
    fadeOutArrow(rightView_, rightFadeOut_);
}

// --- the percentage ----------------------------------------------------------

void TqImageViewWindowController::onZoomChanged(std::int32_t percent) {
    // The first report while isShowCenterPercent_ is false only sets the tool bar's text and arms
    // the flag. If 45 comes first, the tool bar shows "45%" and no overlay; a following 60 updates
    // the tool bar and pops up "60%".
    const QString text = QStringLiteral("%1%").arg(percent);
    if (isShowCenterPercent_) {
        showCenterPercentWithText(text);
    }
    isShowCenterPercent_ = true;
    toolBar_->setScaleText(text);
}

// During a run of zoom steps the text changes each time, but the overlay grows in only if it was
// hidden.
void TqImageViewWindowController::showCenterPercentWithText(const QString& text) {
    centerPercentView_->setText(text);
    showCenterPercentAnimation();
    centerPercentViewShowTimer_->start();
}

void TqImageViewWindowController::onDismissCenterPercentTimer() {
    centerPercentViewShowTimer_->invalidate();
    dismissCenterPercentAnimation();
}

void TqImageViewWindowController::scaleCenterPercent(qreal from, qreal to,
                                                     QPointer<QPropertyAnimation>& animation,
                                                     bool hideAtEnd) {
    // Animates by property name, so the percentage view must keep a Qt property called "scale".
    auto* scale = new QPropertyAnimation(centerPercentView_, "scale", this);
    scale->setDuration(kFadeMilliseconds);
    scale->setStartValue(from);
    scale->setEndValue(to);
    scale->setEasingCurve(QEasingCurve::InOutQuad);
    if (hideAtEnd) {
        connect(scale, &QPropertyAnimation::finished, centerPercentView_,
                [view = centerPercentView_] {
                    // Hidden first, then set back to full scale, so the reset is not seen.
                    view->hide();
                    view->setScale(1.0);
                });
    }
    animation = scale;
    // The starting scale is set before the view is shown; otherwise a growing overlay could appear
    // at full size for a moment.
    centerPercentView_->setScale(from);
    centerPercentView_->show();
    centerPercentView_->raise();
    scale->start(QAbstractAnimation::DeleteWhenStopped);
}

void TqImageViewWindowController::showCenterPercentAnimation() {
    // isHidden() reads the view's own hidden flag, so the test does not depend on whether the
    // window itself is on screen.
    if (!centerPercentView_->isHidden() || viewerAnimating(percentShowIn_)) {
        return;
    }
    scaleCenterPercent(0.0, 1.0, percentShowIn_, false);
}

void TqImageViewWindowController::dismissCenterPercentAnimation() {
    if (centerPercentView_->isHidden() || viewerAnimating(percentShowOut_)) {
        return;
    }
    // Both animations write the same scale property, so the growing one must end before the
    // shrinking one starts.
    if (viewerAnimating(percentShowIn_)) {
        percentShowIn_->stop();
    }
    scaleCenterPercent(1.0, 0.0, percentShowOut_, true);
}

// --- full screen -------------------------------------------------------------

void TqImageViewWindowController::windowWillEnterFullScreen() {
    // The arrows fade over 200 milliseconds while the bars go at once. The window's buttons stay,
    // because isFullScreen() is already true when setTitleBarBurBgHidden asks.
    dismissRightAnimation();
    dismissTopBottomButtonAnimation();
    dismissLeftAnimation();
}

void TqImageViewWindowController::windowWillExitFullScreen() {
    // Full screen is already over here, so this hides the window's buttons together with the band.
    // They return with the bars on the next tracked pointer move.
    setTitleBarBurBgHidden(true);
    toolBar_->hide();
    // Hidden without a fade. A fade still running simply ends on a hidden arrow and restores its
    // opacity.
    leftView_->hide();
    rightView_->hide();
}
