/*
 * Lays out the bar once in the constructor at fixed positions and turns left clicks into delegate
 * calls. Each button's block runs its own click method, which goes through tell with a code and a
 * state. The function button is the one with two faces: its click flips functionState_, changes
 * the pictures and then reports the new state. Enabling works on the whole bar at once and also
 * fades the percentage. The background is painted by hand, beneath the child widgets.
 */
#include "UI/ImageViewer/TqImageViewerToolBar.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>

#include "Controls/TqKit.h"
#include "Controls/TqKitButton.h"
#include "Controls/TqKitLabel.h"
#include "UI/ImageViewer/TqImageViewerStyle.h"
#include "UI/NSUIControl/TqBackgroundColorView.h"
#include "UI/NSUIControl/TqImages.h"

namespace {

// The pictures of one button: normal, hover, pressed, disabled.
struct ToolBarImages {
    // One image for each button state that setToolBarImages fills. A default-constructed set holds
    // null images.
    QImage normal;
    QImage hover;
    QImage pressed;
    QImage disabled;
};

// The frames of the bar's pieces (ours: the bar's size is what binds).
constexpr int kToolButtonSize = 30;
// Centres the buttons in the bar's height.
constexpr int kToolButtonY = (TqImageViewerToolBar::kHeight - kToolButtonSize) / 2;
// Left edges from here on. The buttons are 30 wide, so download ends at 74 and the separator at 90
// stands 16 from it and 16 from rotate at 107. The label runs from 199 to 263, 8 away from the
// buttons on both sides.
constexpr int kToolDownloadX = 44;
constexpr int kToolSplitX = 90;
constexpr int kToolSplitHeight = 21;
constexpr int kToolRotateX = 107;
constexpr int kToolSmallerX = 161;
constexpr int kToolLabelX = 199;
constexpr int kToolLabelWidth = 64;
constexpr int kToolBiggerX = 271;
constexpr int kToolFunctionX = 325;

void setToolBarImages(TqKitButton* button, const ToolBarImages& images) {
    button->setBackgroundImage(images.normal, kTqKitStateNormal);
    button->setBackgroundImage(images.hover, kTqKitStateHover);
    button->setBackgroundImage(images.pressed, kTqKitStateHighlighted);
    button->setBackgroundImage(images.disabled, kTqKitStateDisabled);
}

// The parent owns the button, so the bar's pointers to its buttons need no delete. The name
// becomes the object name, by which the button can be found.
TqKitButton* toolBarButton(QWidget* parent, int x, const char* name, const ToolBarImages& images) {
    auto* button = new TqKitButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setBackgroundColor(Qt::transparent);
    button->setGeometry(x, kToolButtonY, kToolButtonSize, kToolButtonSize);
    setToolBarImages(button, images);
    return button;
}

}  // namespace

TqImageViewerToolBar::TqImageViewerToolBar(QWidget* parent) : QWidget(parent) {
    using namespace tq::images;
    setObjectName(QStringLiteral("imageViewerToolBar"));
    resize(kWidth, kHeight);
    downLoad_ = toolBarButton(
        this, kToolDownloadX, "downLoad",
        {imgDownloadNormal(), imgDownloadHover(), imgDownloadPress(), imgDownloadForbidden()});
    turnRound_ =
        toolBarButton(this, kToolRotateX, "turnRound",
                      {imgRoundNormal(), imgRoundHover(), imgRoundPress(), imgRoundForbidden()});
    smaller_ = toolBarButton(
        this, kToolSmallerX, "smaller",
        {imgSmallerNormal(), imgSmallerHover(), imgSmallerPress(), imgSmallerForbidden()});
    bigger_ = toolBarButton(
        this, kToolBiggerX, "bigger",
        {imgBiggerNormal(), imgBiggerHover(), imgBiggerPress(), imgBiggerForbidden()});
    // Made without pictures and without a click block; setFunctionState supplies both at the end
    // of the constructor.
    function_ = toolBarButton(this, kToolFunctionX, "function", {});

    downLoadSplitTurnRound_ = new TqBackgroundColorView(this);
    downLoadSplitTurnRound_->setObjectName(QStringLiteral("downLoadSplitTurnRound"));
    downLoadSplitTurnRound_->setBackgroundColor(tq::imageviewer::kSeparator);
    downLoadSplitTurnRound_->setGeometry(kToolSplitX, (kHeight - kToolSplitHeight) / 2, 1,
                                         kToolSplitHeight);

    scalePercentLabel_ = new TqKitLabel(this);
    scalePercentLabel_->setObjectName(QStringLiteral("scalePercentLabel"));
    scalePercentLabel_->setFont(tq::kitFont(14));
    scalePercentLabel_->setTextColor(Qt::white);
    scalePercentLabel_->setAlignment(Qt::AlignCenter);
    // As high as the bar, so that the centred text lines up with the middle of the buttons.
    scalePercentLabel_->setGeometry(kToolLabelX, 0, kToolLabelWidth, kHeight);

    // Four buttons get their block once, here. The function button is left out because
    // setFunctionState registers its block, and a second one would flip the state twice for one
    // click.
    downLoad_->addBlock([this](TqKitEventMask) { onDownLoadClick(); }, kTqKitEventLeftClick);
    turnRound_->addBlock([this](TqKitEventMask) { onRotateClick(); }, kTqKitEventLeftClick);
    smaller_->addBlock([this](TqKitEventMask) { onShinkClick(); }, kTqKitEventLeftClick);
    bigger_->addBlock([this](TqKitEventMask) { onEnlargeClick(); }, kTqKitEventLeftClick);

    setFunctionState(false);
    clear();
}

TqImageViewerToolBar::~TqImageViewerToolBar() = default;

// Changes the face of the function button: the fit-window pictures for true, the one-to-one
// pictures for false. It leaves functionState_ as it is; onFunctionClick sets that member before
// calling here.
void TqImageViewerToolBar::setFunctionState(bool state) {
    using namespace tq::images;
    setToolBarImages(function_, state ? ToolBarImages{imgFitWindowNormal(), imgFitWindowHover(),
                                                      imgFitWindowPress(), imgFitWindowForbidden()}
                                      : ToolBarImages{imgOneToOneNormal(), imgOneToOneHover(),
                                                      imgOneToOnePress(), imgOneToOneForbidden()});
    // The old block goes before the new one is added, so repeated calls do not pile up blocks that
    // would each run on a click.
    function_->removeAllTargets();
    function_->addBlock([this](TqKitEventMask) { onFunctionClick(); }, kTqKitEventLeftClick);
}

// Enables or disables all five buttons together; no button can be switched alone through this
// method.
void TqImageViewerToolBar::setFunctionEnable(bool enable) {
    functionEnable_ = enable;
    for (TqKitButton* button : {downLoad_, bigger_, smaller_, turnRound_, function_}) {
        button->setEnabled(enable);
    }
    // The label has no disabled pictures as the buttons do, so its white text drops to an alpha of
    // 0.2 instead.
    scaleOpacity_ = enable ? 1.0 : 0.2;
    QColor text(Qt::white);
    text.setAlphaF(static_cast<float>(scaleOpacity_));
    scalePercentLabel_->setTextColor(text);
}

void TqImageViewerToolBar::setScaleText(const QString& text) { scalePercentLabel_->setText(text); }

QString TqImageViewerToolBar::scaleText() const { return scalePercentLabel_->text(); }

// The single way out to the delegate. Without one a click is dropped here, though the function
// button has already changed its face by then.
void TqImageViewerToolBar::tell(std::uint64_t code, bool state) {
    if (delegate_ != nullptr) {
        delegate_->onToolBarButtonClick(code, state);
    }
}

// Download, rotate, enlarge and shrink have no on and off, so their state is a constant true.
void TqImageViewerToolBar::onDownLoadClick() { tell(kCodeDownload, true); }

void TqImageViewerToolBar::onRotateClick() { tell(kCodeRotate, true); }

void TqImageViewerToolBar::onEnlargeClick() { tell(kCodeEnlarge, true); }

void TqImageViewerToolBar::onShinkClick() { tell(kCodeShrink, true); }

void TqImageViewerToolBar::onFunctionClick() {
    // Flipped first, so that the pictures and the delegate both get the new state: from false, a
    // click shows the fit-window pictures and reports true.
    functionState_ = !functionState_;
    setFunctionState(functionState_);
    tell(kCodeFunction, functionState_);
}

void TqImageViewerToolBar::paintEvent(QPaintEvent*) {
    // The two top corners rounded, the bottom ones square.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    // Limited to half of each side, so that the two corner arcs cannot overlap on a very small
    // bar.
    const qreal rx = std::min<qreal>(kCornerRadius, box.width() / 2);
    const qreal ry = std::min<qreal>(kCornerRadius, box.height() / 2);
    QPainterPath path;
    // Without a radius there is no arc to draw, and the plain rectangle covers the same area.
    if (rx <= 0 || ry <= 0) {
        path.addRect(box);
    } else {
        path.moveTo(box.left(), box.bottom());
        path.lineTo(box.left(), box.top() + ry);
        // Qt counts angles counter-clockwise from three o'clock, so 180 with a sweep of -90 runs
        // from the left edge up to the top edge. It starts where the line before it ended; the
        // second arc goes on from 90 to 0 at the right edge.
        path.arcTo(QRectF(box.left(), box.top(), 2 * rx, 2 * ry), 180, -90);
        path.lineTo(box.right() - rx, box.top());
        path.arcTo(QRectF(box.right() - 2 * rx, box.top(), 2 * rx, 2 * ry), 90, -90);
        path.lineTo(box.right(), box.bottom());
        path.closeSubpath();
    }
    painter.fillPath(path, tq::imageviewer::kDarkMaterial);
}

#include "moc_TqImageViewerToolBar.cpp"
