#pragma once

#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtGui/QPainterPath>
#include <QtWidgets/QWidget>

#include <cstdint>
#include <memory>

class QPainter;
class TqCaptureDrawingLayer;
class TqCaptureSizeTip;
class TqCaptureStateSource;
class TqCaptureToolBar;

// The canvas of one screen's capture panel. Over the darkened screenshot it
// paints the selection bright with a blue border and, while the selection
// can be resized, its eight handles; it holds the size tip above the
// selection, the tool bar below it, and the annotation layer over it; it
// turns the controller's stroke points into annotations, runs undo and
// redo, and renders the annotations into the output picture. It handles no
// pointer event itself: they go on to the panel and its controller, which
// calls it. Coordinates are the canvas's (the panel's). GUI thread.
class TqCaptureView : public QWidget {
    Q_OBJECT

public:
    // Handles and border.
    static constexpr qreal kHandleSize = 10;
    static constexpr qreal kBorderWidth = 2;
    static QColor borderColor();

    TqCaptureView(const TqCaptureStateSource* state, QWidget* parent = nullptr);
    ~TqCaptureView() override;

    // The screenshot to show bright inside the selection, or none (only the
    // dark background shows).
    const QImage& image() const { return image_; }
    void setImage(const QImage& image);
    // The darkened screenshot behind everything.
    const QImage& backgroundImage() const { return backgroundImage_; }
    void setBackgroundImage(const QImage& image);
    // The capture rectangle; the selection is its part on the canvas.
    QRectF drawingRect() const { return drawingRect_; }
    void setDrawingRect(const QRectF& rect);
    QRectF selection() const;

    TqCaptureToolBar* toolContainer() const;
    TqCaptureSizeTip* tipView() const;
    TqCaptureDrawingLayer* pathView() const;

    // Mouse movement over the canvas; makes the size tip.
    void setupTrackingArea(const QRect& rect);
    void setupTip();
    // A new hidden tool bar.
    void setupTool();
    // The annotation layer over the selection, made once.
    void setupDrawPath();
    void showToolkit();
    void hideToolkit();
    void showTip();
    void hideTip();
    // The 10 x 10 square centred on handle 0 to 7 of `rect` (any other
    // number: on (0, 0)).
    static QRectF pointRect(int handle, const QRectF& rect);

    // The mosaic brush's picture of the selection, made once.
    void createImageLayer();
    bool hasMosaicPicture() const { return !mosaicPicture_.isNull(); }
    const QImage& mosaicPicture() const { return mosaicPicture_; }
    // The mosaic as the brush has uncovered it, the selection's size.
    const QImage& mosaicLayer() const { return mosaicShown_; }
    const QPainterPath& livePath() const { return livePath_; }
    static QImage transToMosaicImage(const QImage& image, int block);

    // Enables undo exactly while there are annotations.
    void updateUndoStatus();

    // One annotation stroke; points in the canvas's coordinates.
    void addStartPoint(QPointF point);
    void addMovePoint(QPointF point);
    void addEndPoint(QPointF point);
    void onUndo();
    void onRedo();

    // The mosaic under its strokes, the text boxes and the shapes, into a
    // painter in the canvas's coordinates over the screenshot.
    void drawFinishView(QPainter& painter);

signals:
    // The mosaic picture made on a worker has arrived.
    void mosaicPictureReady();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF dirtyRect(const QRectF& selection) const;
    QPointF toLayer(QPointF point) const;
    void setMosaicPicture(QImage picture);
    // Paints `path` with the mosaic brush onto what shows of the mosaic.
    void uncoverMosaic(const QPainterPath& path);
    void redrawMosaicFromLivePath();
    void livePathChanged();
    void placeOverlays();
    void placeToolBar();
    void placeTip();

    const TqCaptureStateSource* state_;
    QImage image_;
    QImage backgroundImage_;
    QRectF drawingRect_;
    QPointer<TqCaptureToolBar> toolContainer_;
    QPointer<TqCaptureSizeTip> tipView_;
    QPointer<TqCaptureDrawingLayer> pathView_;

    bool mosaicWanted_ = false;
    std::uint64_t mosaicGeneration_ = 0;
    QImage mosaicPicture_;
    QImage mosaicShown_;
    QPainterPath livePath_;
    QPointF rectBeginPoint_;
};
