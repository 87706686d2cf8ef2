#pragma once

#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtGui/QImage>
#include <QtWidgets/QDialog>

#include <cstdint>
#include <functional>
#include <string>

class TqKitButton;
class QPushButton;

// The avatar dialog of the card: the current picture, another one chosen
// from a file, a square of it that the user moves (drag inside) and sizes
// (drag its lower right corner); OK ends it with 1 and the square as the
// output picture (at most 1024 × 1024), the close button at the top-left
// corner with 0. One dialog for the application, shown window-modal on the
// card. GUI thread; the chosen file is decoded on a worker.
class TqPictureTaker final : public QDialog {
    Q_OBJECT

public:
    static constexpr int kOutputMaxSize = 1024;
    static constexpr int kReturnOK = 1;
    static constexpr int kReturnClosed = 0;
    static constexpr int kCanvasSize = 280;

    // Hands the chosen file's path on, or nothing on a cancel.
    using FileChooser =
        std::function<void(QWidget* window, std::function<void(std::string path)> chosen)>;

    // The shared dialog prepared with `image` (a null one: an empty dialog).
    static TqPictureTaker* pictureTaker(const QImage& image);
    // Ends the shared dialog with 0 when it is shown.
    static void closePictureTaker();
    // The dialog made so far, or null.
    static TqPictureTaker* shared();
    // Tests choose files without a panel; empty: the kit's panel again.
    static void setFileChooser(FileChooser chooser);

    // Shows the dialog window-modal on `window`; `done` gets the code and,
    // for OK, the output picture.
    void beginSheet(QWidget* window, std::function<void(int code, QImage picture)> done);

    const QImage& inputImage() const { return input_; }
    void setInputImage(const QImage& image);
    // The square in the input picture's pixels.
    const QRect& cropRect() const { return crop_; }
    void setCropRect(const QRect& rect);
    // The square cut from the input, scaled down to at most 1024 × 1024.
    QImage outputImage() const;
    // Asks for a file; its picture (decoded off the GUI thread, within the
    // allocation limit) becomes the input.
    void chooseFile();
    // Where the picture lies in the canvas, and the canvas widget.
    QRect pictureFrame() const;
    QWidget* canvas() const { return canvas_; }
    TqKitButton* closeButton() const { return closeButton_; }
    QPushButton* okButton() const { return okButton_; }
    // The file's picture arrived (or failed: a null picture changes nothing).
    void fileDecoded(const QImage& image, std::uint64_t generation);

private:
    explicit TqPictureTaker(QWidget* parent = nullptr);
    // Canvas points per picture pixel.
    qreal scale() const;
    void finish(int code);

    QImage input_;
    QRect crop_;
    QWidget* canvas_ = nullptr;
    TqKitButton* closeButton_ = nullptr;
    QPushButton* okButton_ = nullptr;
    std::function<void(int, QImage)> done_;
    // Each chosen file's decode carries this; a newer choice drops an older answer.
    std::uint64_t generation_ = 0;

    friend class TqPictureCanvas;
};
