/*
 * Paints a capture's canvas and keeps its overlays in step: the background picture everywhere, the
 * bright picture inside the selection, then mosaic strokes, border and handles. Pointer points
 * come in as canvas coordinates, are shifted to the drawing layer's own, and become annotation
 * records that undo and redo walk through. The layer has to be set up before strokes or the mosaic
 * can begin, and the tool bar before it can be shown. Mosaic strokes share one growing path, which
 * uncovers a pixelated picture that may arrive later from a worker.
 */
#include "UI/ScreenCapture/TqCaptureView.h"

#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include <cmath>

#include "TqProtocol/Util/QrLog.h"
#include "UI/Platform/TqWorkerTask.h"
#include "UI/ScreenCapture/TqCaptureCanvasLayout.h"
#include "UI/ScreenCapture/TqCaptureDrawingLayer.h"
#include "UI/ScreenCapture/TqCaptureMosaic.h"
#include "UI/ScreenCapture/TqCaptureSizeTip.h"
#include "UI/ScreenCapture/TqCaptureTextView.h"
#include "UI/ScreenCapture/TqCaptureToolBar.h"
#include "UI/ScreenCapture/TqCaptureTypes.h"

namespace {

// The part of `image` (in device pixels) under `rect` (in points).
QImage captureImagePart(const QImage& image, const QRectF& rect) {
    // Rounded outwards so that no partly covered pixel is lost: at ratio 1.5, x 3 with width 5
    // spans 4.5 to 12 and is copied from 4 to 12. The ratio is set on the copy so that it still
    // measures in points.
    const qreal ratio = image.devicePixelRatio();
    const QRect pixels =
        QRectF(rect.x() * ratio, rect.y() * ratio, rect.width() * ratio, rect.height() * ratio)
            .toAlignedRect();
    QImage part = image.copy(pixels);
    part.setDevicePixelRatio(ratio);
    return part;
}

}  // namespace

QColor TqCaptureView::borderColor() { return {17, 145, 254}; }

TqCaptureView::TqCaptureView(const TqCaptureStateSource* state, QWidget* parent)
    : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("captureView"));
    // Everything the canvas shows is painted in its one paint event.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TqCaptureView::~TqCaptureView() = default;

TqCaptureToolBar* TqCaptureView::toolContainer() const { return toolContainer_; }
TqCaptureSizeTip* TqCaptureView::tipView() const { return tipView_; }
TqCaptureDrawingLayer* TqCaptureView::pathView() const { return pathView_; }

void TqCaptureView::setImage(const QImage& image) {
    if (image_.isNull() && image.isNull()) {
        return;
    }
    image_ = image;
    update();
    placeOverlays();
}

void TqCaptureView::setBackgroundImage(const QImage& image) {
    backgroundImage_ = image;
    update();
}

// Clipped to the widget on each call, while drawingRect_ keeps the rectangle as it was given.
QRectF TqCaptureView::selection() const { return drawingRect_.intersected(QRectF(rect())); }

QRectF TqCaptureView::dirtyRect(const QRectF& selection) const {
    // The border and the handles reach 7 past the selection's edges.
    const qreal reach = kBorderWidth / 2 + 1 + kHandleSize / 2 + 1;
    return selection.adjusted(-reach, -reach, reach, reach);
}

void TqCaptureView::setDrawingRect(const QRectF& rect) {
    // Taken before the assignment, because the old border and handles have to be repainted as well
    // as the new ones.
    const QRectF before = selection();
    drawingRect_ = rect;
    const QRectF after = selection();
    // Without a bright picture paintEvent treats the selection as empty, so the whole canvas is
    // repainted instead of the areas around its edges.
    if (image_.isNull()) {
        update();
    } else {
        update(dirtyRect(before).united(dirtyRect(after)).toAlignedRect());
    }
    placeOverlays();
}

void TqCaptureView::placeOverlays() {
    // Every frame places the tool bar (when shown) and the tip again, so
    // they follow the selection in the same frame.
    if (toolContainer_ && !toolContainer_->isHidden()) {
        placeToolBar();
    }
    if (tipView_) {
        showTip();
    }
}

void TqCaptureView::setupTrackingArea(const QRect&) {
    // Makes Qt deliver pointer moves while no button is down. The rectangle passed in is not used.
    setMouseTracking(true);
    setupTip();
}

void TqCaptureView::setupTip() {
    if (tipView_) {
        return;
    }
    tipView_ = new TqCaptureSizeTip(this);
    tipView_->hide();
}

void TqCaptureView::setupTool() {
    if (toolContainer_) {
        // The old bar lives on until the event loop runs again, so it can be replaced from inside
        // one of its own click handlers.
        toolContainer_->deleteLater();
    }
    toolContainer_ = new TqCaptureToolBar(this);
    toolContainer_->hide();
}

void TqCaptureView::setupDrawPath() {
    if (pathView_) {
        return;
    }
    pathView_ = new TqCaptureDrawingLayer(state_, this);
    // The layer takes the selection as it is now. Later changes of the selection do not move it,
    // and stored points are relative to its corner.
    pathView_->setGeometry(selection().toAlignedRect());
    pathView_->show();
    // Under the tool bar and the tip.
    pathView_->lower();
}

void TqCaptureView::placeToolBar() {
    // Callers make sure that the bar exists. An unchanged frame is not set again, as this runs on
    // every selection change.
    const QRect frame = tq::capture::toolBarFrame(selection(), size()).toRect();
    if (toolContainer_->geometry() != frame) {
        toolContainer_->setGeometry(frame);
    }
}

void TqCaptureView::showToolkit() {
    if (!toolContainer_) {
        return;
    }
    // Placed before it is shown, because a hidden bar is skipped by placeOverlays and may have an
    // outdated position.
    placeToolBar();
    toolContainer_->show();
    toolContainer_->raise();
}

void TqCaptureView::hideToolkit() {
    if (toolContainer_) {
        toolContainer_->hide();
    }
}

void TqCaptureView::placeTip() {
    const QRectF current = selection();
    tipView_->setText(tq::capture::sizeTipText(current));
    const QRect frame = tq::capture::sizeTipFrame(current, size()).toRect();
    if (tipView_->geometry() != frame) {
        tipView_->setGeometry(frame);
    }
}

void TqCaptureView::showTip() {
    if (!tipView_) {
        return;
    }
    placeTip();
    tipView_->show();
    tipView_->raise();
}

void TqCaptureView::hideTip() {
    // Lasts only until the next placeOverlays, which shows an existing tip again.
    if (tipView_) {
        tipView_->hide();
    }
}

QRectF TqCaptureView::pointRect(int handle, const QRectF& rect) {
    // The centre is found in y-down coordinates, so the handle's top is the top on screen.
    const QPointF centre = tq::capture::handlePoint(handle, rect);
    return {centre.x() - kHandleSize / 2, centre.y() - kHandleSize / 2, kHandleSize, kHandleSize};
}

QImage TqCaptureView::transToMosaicImage(const QImage& image, int block) {
    return tq::capture::transToMosaicImage(image, block);
}

void TqCaptureView::createImageLayer() {
    // Runs once, and only after the drawing layer exists, since the layer's geometry decides which
    // part is pixelated.
    if (mosaicWanted_ || !pathView_) {
        return;
    }
    mosaicWanted_ = true;
    livePath_ = QPainterPath();
    const QImage part = captureImagePart(image_, QRectF(pathView_->geometry()));
    mosaicShown_ = QImage(part.size(), QImage::Format_ARGB32_Premultiplied);
    mosaicShown_.setDevicePixelRatio(part.devicePixelRatio());
    // Starts fully transparent: the pixelated picture shows only where strokes have been painted
    // into this image.
    mosaicShown_.fill(Qt::transparent);
    if (part.isNull()) {
        return;
    }
    // The choice depends on the number of device pixels; a part judged quick enough is pixelated
    // right here on the GUI thread.
    if (!tq::capture::mosaicTakesLongerThanAFrame(static_cast<qint64>(part.width()) *
                                                  part.height())) {
        setMosaicPicture(tq::capture::transToMosaicImage(part, tq::capture::kMosaicBlock));
        return;
    }
    // A large selection is pixelated on a worker; strokes drawn meanwhile
    // show when it arrives.
    const std::uint64_t generation = ++mosaicGeneration_;
    // The part is captured by value, so the worker reads nothing of the widget.
    tq::runOnWorker(
        this, [part] { return tq::capture::transToMosaicImage(part, tq::capture::kMosaicBlock); },
        [this, generation](QImage picture) {
            // A result is dropped if the generation has moved on or a picture is already there, as
            // happens when drawFinishView has made its own.
            if (generation == mosaicGeneration_ && mosaicPicture_.isNull()) {
                setMosaicPicture(std::move(picture));
            }
        });
}

void TqCaptureView::setMosaicPicture(QImage picture) {
    mosaicPicture_ = std::move(picture);
    // Strokes drawn before the picture came left no paint, so the whole live path is replayed now.
    redrawMosaicFromLivePath();
    emit mosaicPictureReady();
}

void TqCaptureView::uncoverMosaic(const QPainterPath& path) {
    // A path holding just one moveTo counts as empty, so the first press alone uncovers nothing.
    if (mosaicPicture_.isNull() || mosaicShown_.isNull() || path.isEmpty()) {
        return;
    }
    const qreal ratio = mosaicShown_.devicePixelRatio();
    QPainter painter(&mosaicShown_);
    painter.setRenderHint(QPainter::Antialiasing);
    // The picture's pixels lie on the layer's device pixels.
    QBrush picture(mosaicPicture_);
    // At ratio 2 this is a scale of 0.5, which undoes the painter's doubling from points to device
    // pixels.
    picture.setTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
    // The pen's brush is the pixelated picture itself, so stroking a path reveals the picture
    // along it.
    painter.setPen(
        QPen(picture, tq::capture::kMosaicBrushWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

void TqCaptureView::redrawMosaicFromLivePath() {
    if (mosaicShown_.isNull()) {
        return;
    }
    // Uncovering only ever adds paint, so taking a stroke away means clearing and replaying what
    // is left.
    mosaicShown_.fill(Qt::transparent);
    uncoverMosaic(livePath_);
    if (pathView_) {
        update(pathView_->geometry());
    }
}

QPointF TqCaptureView::toLayer(QPointF point) const {
    return pathView_ ? point - QPointF(pathView_->pos()) : point;
}

void TqCaptureView::updateUndoStatus() {
    if (toolContainer_) {
        // Without a drawing layer there is nothing to undo, so the button is disabled.
        toolContainer_->setUndobuttonEnable(pathView_ && !pathView_->shapeArray().empty());
    }
}

void TqCaptureView::addStartPoint(QPointF point) {
    if (!pathView_) {
        return;
    }
    const QPointF p = toLayer(point);
    rectBeginPoint_ = p;
    const std::int32_t type = state_ ? state_->drawType() : kTqCaptureToolNone;
    if (type == kTqCaptureToolText) {
        QWidget* focused = window()->focusWidget();
        if (qobject_cast<TqCaptureTextView*>(focused) != nullptr && focused->hasFocus()) {
            // A press while a box is edited only ends the editing.
            focused->clearFocus();
            return;
        }
        // A new annotation starts a new branch, so records undone earlier can no longer be redone.
        pathView_->annotations().clearRedo();
        pathView_->addTextShapeAtPoint(p);
    } else if (type == kTqCaptureToolMosaic) {
        pathView_->annotations().clearRedo();
        auto record = std::make_shared<TqShapeMosaicInfo>();
        // The path is continued, not restarted, so each mosaic record holds all strokes so far:
        // after strokes A and B the records hold A and A + B. Redo can then restore a single
        // record's path.
        livePath_.moveTo(p);
        record->maskPath = livePath_;
        pathView_->annotations().append(std::move(record));
    }
}

void TqCaptureView::addMovePoint(QPointF point) {
    if (!pathView_) {
        return;
    }
    const QPointF p = toLayer(point);
    const std::int32_t type = state_ ? state_->drawType() : kTqCaptureToolNone;
    if (type == kTqCaptureToolMosaic) {
        // The press appended the record being extended; if the last one is of another kind, the
        // move is logged and ignored.
        const auto last = pathView_->annotations().last();
        auto* mosaic = dynamic_cast<TqShapeMosaicInfo*>(last.get());
        if (mosaic == nullptr) {
            TQLOG_ERROR("drawType:%d", last ? last->shapeType() : -1);
            return;
        }
        // Read before lineTo moves it. Only the new segment is painted, so the cost of a move does
        // not grow with the length of the path.
        const QPointF from = livePath_.currentPosition();
        livePath_.lineTo(p);
        mosaic->maskPath = livePath_;
        QPainterPath segment(from);
        segment.lineTo(p);
        uncoverMosaic(segment);
        const qreal reach = tq::capture::kMosaicBrushWidth / 2 + 2;
        // Normalised because a move left or up gives negative sides, widened by half the brush
        // plus a margin for soft edges, then shifted from layer to canvas coordinates.
        update(QRectF(from, p)
                   .normalized()
                   .adjusted(-reach, -reach, reach, reach)
                   .translated(pathView_->pos())
                   .toAlignedRect());
    } else if (type >= kTqCaptureToolRectangle && type <= kTqCaptureToolArrow) {
        // A preview only, replaced on each move; it becomes an annotation when the pointer is
        // released.
        pathView_->setCurrentInfo(std::make_shared<TqShapePathInfo>(rectBeginPoint_, p, type));
    }
}

void TqCaptureView::addEndPoint(QPointF point) {
    if (!pathView_) {
        return;
    }
    const QPointF p = toLayer(point);
    const std::int32_t type = state_ ? state_->drawType() : kTqCaptureToolNone;
    if (type >= kTqCaptureToolRectangle && type <= kTqCaptureToolArrow) {
        pathView_->annotations().append(
            std::make_shared<TqShapePathInfo>(rectBeginPoint_, p, type));
        // The preview is dropped once its final shape is in the list, or it would be held twice.
        pathView_->setCurrentInfo(nullptr);
        pathView_->annotations().clearRedo();
    }
    // Runs for every tool, since a mosaic or text record was already added at the press.
    updateUndoStatus();
}

void TqCaptureView::livePathChanged() { redrawMosaicFromLivePath(); }

void TqCaptureView::onUndo() {
    if (!pathView_) {
        updateUndoStatus();
        return;
    }
    const auto record = pathView_->annotations().undo();
    if (record) {
        if (auto* text = dynamic_cast<TqShapeTextInfo*>(record.get())) {
            if (text->textInput) {
                // The box is hidden and not deleted, because redo shows the same one again.
                text->textInput->clearFocus();
                text->textInput->hide();
            }
        } else if (dynamic_cast<TqShapeMosaicInfo*>(record.get()) != nullptr) {
            // Read after the undo, so the path no longer comes from the record just removed.
            livePath_ = pathView_->annotations().livePath();
            livePathChanged();
        }
        pathView_->update();
    }
    updateUndoStatus();
}

void TqCaptureView::onRedo() {
    if (!pathView_) {
        updateUndoStatus();
        return;
    }
    const auto record = pathView_->annotations().redo();
    if (record) {
        if (auto* text = dynamic_cast<TqShapeTextInfo*>(record.get())) {
            if (text->textInput) {
                text->textInput->show();
            }
        } else if (auto* mosaic = dynamic_cast<TqShapeMosaicInfo*>(record.get())) {
            // The record's path already includes the earlier strokes, so it replaces the live path
            // instead of being added to it.
            livePath_ = mosaic->maskPath;
            livePathChanged();
        }
        pathView_->update();
    }
    updateUndoStatus();
}

void TqCaptureView::drawFinishView(QPainter& painter) {
    if (!pathView_) {
        return;
    }
    if (mosaicWanted_ && mosaicPicture_.isNull() && !image_.isNull()) {
        // Finished before the worker's picture came: made here, once.
        ++mosaicGeneration_;
        // Made while the caller waits, so the finished picture cannot lack its mosaic. The raised
        // generation makes a worker's late result be ignored, and setting the picture replays the
        // live path.
        setMosaicPicture(tq::capture::transToMosaicImage(
            captureImagePart(image_, QRectF(pathView_->geometry())), tq::capture::kMosaicBlock));
    }
    // The mosaic goes below the other annotations, the same order as on screen, where the drawing
    // layer is a child above the canvas.
    if (!mosaicShown_.isNull()) {
        painter.drawImage(QRectF(pathView_->geometry()), mosaicShown_);
    }
    pathView_->drawFinishComment(painter);
}

void TqCaptureView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRectF current = image_.isNull() ? QRectF() : selection();
    const qreal darkRatio = backgroundImage_.devicePixelRatio();
    const qreal brightRatio = image_.devicePixelRatio();
    // Only what changed: each rectangle of the region from the picture it shows.
    for (const QRect& area : event->region()) {
        if (!backgroundImage_.isNull()) {
            // The target is in points and the source in device pixels: at ratio 2 an area at (10,
            // 20) of 30 x 40 reads from (20, 40), 60 x 80.
            painter.drawImage(
                area, backgroundImage_,
                QRectF(QPointF(area.topLeft()) * darkRatio, QSizeF(area.size()) * darkRatio));
        } else {
            // The widget is declared opaque, so each area must be filled even without a background
            // picture.
            painter.fillRect(area, Qt::black);
        }
        const QRectF bright = current.intersected(QRectF(area));
        if (!bright.isEmpty()) {
            painter.drawImage(bright, image_,
                              QRectF(bright.topLeft() * brightRatio, bright.size() * brightRatio));
        }
    }
    if (current.isEmpty()) {
        return;
    }
    if (pathView_ && !mosaicShown_.isNull()) {
        painter.drawImage(QRectF(pathView_->geometry()), mosaicShown_);
    }
    // The outline grown by 1, 2 wide: four bars on whole pixels.
    const QRectF border = current.adjusted(-1, -1, 1, 1);
    // For a selection from 100 to 200 the border line runs at 99 and 201 and the outer edge at 98
    // and 202, so the bars touch the selection without covering it.
    const QRectF outer = border.adjusted(-1, -1, 1, 1);
    const QColor blue = borderColor();
    painter.fillRect(QRectF(outer.left(), outer.top(), outer.width(), kBorderWidth), blue);
    painter.fillRect(
        QRectF(outer.left(), outer.bottom() - kBorderWidth, outer.width(), kBorderWidth), blue);
    painter.fillRect(QRectF(outer.left(), outer.top(), kBorderWidth, outer.height()), blue);
    painter.fillRect(
        QRectF(outer.right() - kBorderWidth, outer.top(), kBorderWidth, outer.height()), blue);
    painter.setRenderHint(QPainter::Antialiasing);
    // Handles appear only while the selection can be resized. Antialiasing is switched on after
    // the bars, which keeps those sharp and the circles smooth.
    if (state_ != nullptr && state_->captureState() == kTqCaptureSelected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        for (int handle = kTqCaptureHandleTopLeft; handle <= kTqCaptureHandleBottomRight;
             ++handle) {
            painter.drawEllipse(pointRect(handle, border));
        }
    }
}

#include "moc_TqCaptureView.cpp"
