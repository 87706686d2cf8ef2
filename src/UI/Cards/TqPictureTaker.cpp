/*
 * Shows a dialog in which the user chooses a picture and cuts a square out of it. The picture and
 * the square are kept in picture pixels; the canvas converts them to its own points for painting
 * and turns mouse drags back into pixels, and each drag passes through setCropRect, which keeps
 * the square inside the picture. pictureTaker must supply the shared dialog before beginSheet
 * shows it with a callback, and finish hides it and hands that callback the result. Chosen files
 * are decoded on a worker, and a generation count drops results that come too late.
 */
#include "UI/Cards/TqPictureTaker.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <memory>
#include <utility>

#include "Controls/TqKit.h"
#include "Controls/TqKitButton.h"
#include "UI/ImageViewer/TqImageViewerDecode.h"
#include "UI/NSUIControl/TqImages.h"
#include "UI/NSUIControl/TqUIUtils.h"
#include "UI/Platform/TqWorkerTask.h"

namespace {

// A chosen picture is decoded at most this large on its longer side.
constexpr int kPictureTakerDecodeSide = 4096;
// The corner that sizes the square, in canvas points.
constexpr int kPictureTakerHandle = 14;
// In picture pixels, unlike the corner above; a picture with a shorter side lowers it (see
// setCropRect).
constexpr int kPictureTakerMinCrop = 16;

// Empty until setFileChooser is called, and chooseFile then falls back to the open panel.
TqPictureTaker::FileChooser& pictureTakerChooser() {
    static TqPictureTaker::FileChooser chooser;
    return chooser;
}

// Becomes null by itself when the dialog is destroyed, for example along with the window
// beginSheet made its parent; pictureTaker then makes a new one.
QPointer<TqPictureTaker>& pictureTakerShared() {
    static QPointer<TqPictureTaker> taker;
    return taker;
}

}  // namespace

// The picture fitted into the canvas with the square over it: darker
// outside, a white frame and the sizing corner.
class TqPictureCanvas final : public QWidget {
public:
    explicit TqPictureCanvas(TqPictureTaker* taker) : QWidget(taker), taker_(taker) {
        setFixedSize(TqPictureTaker::kCanvasSize, TqPictureTaker::kCanvasSize);
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(40, 40, 40));
        const QRect frame = taker_->pictureFrame();
        if (taker_->input_.isNull() || frame.isEmpty()) {
            painter.setPen(QColor(200, 200, 200));
            painter.drawText(rect(), Qt::AlignCenter, tq::uiText("选择图片"));
            return;
        }
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(frame, taker_->input_);
        const QRect square = toCanvas(taker_->crop_);
        QPainterPath outside;
        outside.addRect(frame);
        QPainterPath inside;
        inside.addRect(square);
        // Only the picture's own area is darkened; the bars around it keep the background colour.
        painter.fillPath(outside.subtracted(inside), QColor(0, 0, 0, 128));
        painter.setPen(QPen(Qt::white, 1));
        // A one-point pen draws one point past the right and bottom of the rectangle, so it is
        // shrunk by one to keep the frame on the square.
        painter.drawRect(square.adjusted(0, 0, -1, -1));
        painter.fillRect(
            QRect(square.bottomRight() - QPoint(kPictureTakerHandle - 1, kPictureTakerHandle - 1),
                  QSize(kPictureTakerHandle, kPictureTakerHandle)),
            QColor(255, 255, 255, 200));
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (taker_->input_.isNull()) {
            taker_->chooseFile();
            return;
        }
        const QRect square = toCanvas(taker_->crop_);
        const QPoint at = event->position().toPoint();
        start_ = at;
        // Every move is worked out from the square at the press and the whole distance since, so
        // rounding does not add up and a square stopped at an edge follows the mouse back.
        startCrop_ = taker_->crop_;
        const QRect handle(square.bottomRight() - QPoint(kPictureTakerHandle, kPictureTakerHandle),
                           QSize(kPictureTakerHandle + 1, kPictureTakerHandle + 1));
        // The corner is tested first because it lies inside the square and would otherwise count
        // as a move.
        mode_ = handle.contains(at) ? Mode::Size : square.contains(at) ? Mode::Move : Mode::None;
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        // With mouse tracking on, moves arrive with no button held too.
        if (mode_ == Mode::None) {
            return;
        }
        const qreal scale = taker_->scale();
        const QPoint delta = event->position().toPoint() - start_;
        QRect crop = startCrop_;
        if (mode_ == Mode::Move) {
            // Canvas points become picture pixels: at scale 0.5 a drag of 10 points moves the
            // square by 20 pixels.
            crop.translate(static_cast<int>(delta.x() / scale),
                           static_cast<int>(delta.y() / scale));
        } else {
            // The larger of the two distances counts, so the square shrinks only when both are
            // negative. At scale 0.5, a width of 100 and a drag of (10, -30) give 120.
            const int side =
                startCrop_.width() + static_cast<int>(std::max(delta.x(), delta.y()) / scale);
            crop.setSize(QSize(side, side));
        }
        taker_->setCropRect(crop);
    }
    void mouseReleaseEvent(QMouseEvent*) override { mode_ = Mode::None; }

private:
    enum class Mode { None, Move, Size };

    // Picture pixels to canvas points: at scale 0.5 with the frame at (0, 50), the crop (40, 20,
    // 200, 200) becomes (20, 60, 100, 100).
    QRect toCanvas(const QRect& crop) const {
        const QRect frame = taker_->pictureFrame();
        const qreal scale = taker_->scale();
        return QRect(frame.x() + static_cast<int>(crop.x() * scale),
                     frame.y() + static_cast<int>(crop.y() * scale),
                     static_cast<int>(crop.width() * scale),
                     static_cast<int>(crop.height() * scale));
    }

    TqPictureTaker* taker_;
    Mode mode_ = Mode::None;
    QPoint start_;
    QRect startCrop_;
};

TqPictureTaker::TqPictureTaker(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TqPictureTaker"));
    setWindowFlags(Qt::Sheet | Qt::FramelessWindowHint);
    setWindowOpacity(0.95);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 30, 20, 16);
    canvas_ = new TqPictureCanvas(this);
    layout->addWidget(canvas_);
    auto* buttons = new QHBoxLayout;
    auto* choose = new QPushButton(tq::uiText("选择图片"), this);
    choose->setObjectName(QStringLiteral("TqPictureTakerChoose"));
    connect(choose, &QPushButton::clicked, this, [this] { chooseFile(); });
    okButton_ = new QPushButton(tq::uiText("确定"), this);
    okButton_->setObjectName(QStringLiteral("TqPictureTakerOK"));
    okButton_->setDefault(true);
    connect(okButton_, &QPushButton::clicked, this, [this] { finish(kReturnOK); });
    buttons->addWidget(choose);
    buttons->addStretch();
    buttons->addWidget(okButton_);
    layout->addLayout(buttons);

    // The close button at the top-left corner, 5 from both edges.
    const QImage clear = tq::images::imgSearchClear();
    // The size in points, so that a high-resolution image does not make the button larger.
    const QSize size = clear.deviceIndependentSize().toSize();
    closeButton_ = new TqKitButton(this);
    closeButton_->setBackgroundImage(clear, kTqKitStateNormal);
    closeButton_->setGeometry(5, 5, size.width(), size.height());
    closeButton_->addTarget(
        this, [](TqKitControl*) { closePictureTaker(); },
        static_cast<TqKitEventMask>(kTqKitEventClick));
    adjustSize();
}

TqPictureTaker* TqPictureTaker::shared() { return pictureTakerShared(); }

TqPictureTaker* TqPictureTaker::pictureTaker(const QImage& image) {
    if (!pictureTakerShared()) {
        pictureTakerShared() = new TqPictureTaker;
    }
    TqPictureTaker* taker = pictureTakerShared();
    taker->setInputImage(image);
    return taker;
}

// Does nothing while the dialog is hidden; otherwise the callback gets kReturnClosed and a null
// image.
void TqPictureTaker::closePictureTaker() {
    if (TqPictureTaker* taker = pictureTakerShared(); taker != nullptr && taker->isVisible()) {
        taker->finish(kReturnClosed);
    }
}

void TqPictureTaker::setFileChooser(FileChooser chooser) {
    pictureTakerChooser() = std::move(chooser);
}

void TqPictureTaker::beginSheet(QWidget* window, std::function<void(int, QImage)> done) {
    done_ = std::move(done);
    // A dialog of the window it is shown on, so that it stays in front of it.
    if (window != nullptr && parentWidget() != window) {
        // The flags are passed again because setParent with the parent alone would clear them and
        // embed the dialog in the window. setParent also hides the widget, so show() has to
        // follow.
        setParent(window, windowFlags());
    }
    // Set before show(), since a change of modality has no effect on a visible window.
    setWindowModality(window != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
}

void TqPictureTaker::finish(int code) {
    // Taken out before the call, so the callback can start a new sheet without its own callback
    // being wiped, and a second finish does not report twice.
    auto done = std::move(done_);
    done_ = nullptr;
    // Makes a decode still under way stale, so it cannot replace the picture after the dialog
    // closed.
    ++generation_;
    hide();
    if (done) {
        done(code, code == kReturnOK ? outputImage() : QImage());
    }
}

void TqPictureTaker::setInputImage(const QImage& image) {
    input_ = image;
    const int side = std::min(image.width(), image.height());
    // The largest centred square: 800 x 600 gives side 600 at (100, 0).
    crop_ = image.isNull()
                ? QRect()
                : QRect((image.width() - side) / 2, (image.height() - side) / 2, side, side);
    okButton_->setEnabled(!image.isNull());
    canvas_->update();
}

// Takes any rectangle and keeps the nearest square that fits. In an 800 x 600 picture, 200 x 200
// at (700, 500) ends up at (600, 400).
void TqPictureTaker::setCropRect(const QRect& rect) {
    if (input_.isNull()) {
        return;
    }
    const int limit = std::min(input_.width(), input_.height());
    // The lower bound is capped by the limit because clamp needs its bounds in order; a 10 x 40
    // picture gives side 10.
    const int side = std::clamp(std::max(rect.width(), rect.height()),
                                std::min(kPictureTakerMinCrop, limit), limit);
    // Depends on the final side: a square sized past the right or bottom edge is pushed back left
    // or up.
    const int x = std::clamp(rect.x(), 0, input_.width() - side);
    const int y = std::clamp(rect.y(), 0, input_.height() - side);
    crop_ = QRect(x, y, side, side);
    canvas_->update();
}

QImage TqPictureTaker::outputImage() const {
    if (input_.isNull() || crop_.isEmpty()) {
        return {};
    }
    // Cut from the decoded picture, not from the canvas, so the result does not depend on the
    // display scale; a small square is not enlarged.
    QImage square = input_.copy(crop_);
    if (square.width() > kOutputMaxSize) {
        square = square.scaled(kOutputMaxSize, kOutputMaxSize, Qt::KeepAspectRatio,
                               Qt::SmoothTransformation);
    }
    return square;
}

// Canvas points per picture pixel, chosen so that the longer side fills the canvas; it exceeds 1
// for small pictures. The 1 for no picture keeps it usable as a divisor.
qreal TqPictureTaker::scale() const {
    if (input_.isNull()) {
        return 1;
    }
    return std::min(static_cast<qreal>(kCanvasSize) / input_.width(),
                    static_cast<qreal>(kCanvasSize) / input_.height());
}

// Centred in the canvas. Sides are cut to whole points, so an extremely narrow picture can yield
// an empty frame, for which paintEvent draws the prompt.
QRect TqPictureTaker::pictureFrame() const {
    if (input_.isNull()) {
        return {};
    }
    const qreal s = scale();
    const int w = static_cast<int>(input_.width() * s);
    const int h = static_cast<int>(input_.height() * s);
    return QRect((kCanvasSize - w) / 2, (kCanvasSize - h) / 2, w, h);
}

void TqPictureTaker::chooseFile() {
    // The dialog may be destroyed while the chooser or the worker is still busy, so the callbacks
    // check this pointer first.
    QPointer<TqPictureTaker> self = this;
    auto chosen = [self](std::string path) {
        if (!self || path.empty()) {
            return;
        }
        // Counted once a file is really chosen: a cancelled choice leaves an earlier decode valid,
        // a new file supersedes it.
        const std::uint64_t generation = ++self->generation_;
        tq::runOnWorker(
            self.data(),
            [path = std::move(path)] {
                TqViewerDecodeRequest request;
                request.path = path;
                request.target = [](QSize size) {
                    const QSize bound(kPictureTakerDecodeSide, kPictureTakerDecodeSide);
                    // Without this test scaled() would enlarge small pictures; 8192 x 4096 becomes
                    // 4096 x 2048.
                    return size.boundedTo(bound) == size ? size
                                                         : size.scaled(bound, Qt::KeepAspectRatio);
                };
                return tq::imageviewer::decodePicture(request).image;
            },
            [self, generation](QImage image) {
                if (self) {
                    self->fileDecoded(image, generation);
                }
            });
    };
    if (pictureTakerChooser()) {
        pictureTakerChooser()(this, std::move(chosen));
        return;
    }
    TqUIUtils::openPanelWithTypes(
        {"png", "jpg", "jpeg", "bmp", "gif"},
        [chosen = std::move(chosen)](std::vector<std::string> paths) {
            if (!paths.empty()) {
                chosen(paths.front());
            }
        },
        this);
}

// A stale result or a failed decode leaves the present picture and its square as they are.
void TqPictureTaker::fileDecoded(const QImage& image, std::uint64_t generation) {
    if (generation != generation_ || image.isNull()) {
        return;
    }
    setInputImage(image);
}

#include "moc_TqPictureTaker.cpp"
