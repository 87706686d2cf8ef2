/*
 * Drives the picture viewer window. viewBigImages takes a list and a start index; selectImageIndex
 * shows one entry, from its local file or after a download. Both ways meet in loadFileAtURL, which
 * asks for a decode sized for the window; showDecoded puts it in the zoom view and may request the
 * full decode. Late results are told apart by generation_ for decodes and currentResId_ for
 * downloads. currentImageURL_ is filled once a picture shows, and copy, save, forward and the
 * context menu depend on it. An application-wide event filter brings in keys, zoom gestures and
 * right presses.
 */
#include "UI/ImageViewer/TqImageViewWindowController.h"

#include <QtCore/QEvent>
#include <QtCore/QPropertyAnimation>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QNativeGestureEvent>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include <filesystem>

#include "Controls/TqKit.h"
#include "Controls/TqKitActivityIndicator.h"
#include "Controls/TqKitLabel.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqTimer.h"
#include "UI/ImageViewer/TqImageViewerGeometry.h"
#include "UI/ImageViewer/TqImageViewerPercentView.h"
#include "UI/ImageViewer/TqImageViewerSave.h"
#include "UI/ImageViewer/TqImageViewerServices.h"
#include "UI/NSUIControl/TqBackgroundColorView.h"
#include "UI/NSUIControl/TqResizableWindow.h"
#include "UI/NSUIControl/TqToastGeneralView.h"
#include "UI/Platform/TqApplicationObjects.h"
#include "UI/Platform/TqQtMainThread.h"
#include "UI/Platform/TqWorkerTask.h"

namespace viewer = tq::imageviewer;

namespace {

// The toasts' distance from the window's top: below the title band.
constexpr int kViewerToastTop = 50;

QString viewerPercentText(std::int32_t percent) { return QStringLiteral("%1%").arg(percent); }

// The resource a picture is downloaded by: its id cut before the first "_"
// (a thumbnail's suffix).
std::string downloadIdOf(const std::string& resourceId) {
    // "abc_200" becomes "abc". Without an underscore find returns npos and the whole id is kept.
    return resourceId.substr(0, resourceId.find('_'));
}

}  // namespace

// The viewer's watch over the application's input, as a local monitor
// would: of the events aimed at the viewer window it takes magnify
// gestures (and Ctrl with the wheel), right presses and the viewer's keys,
// and follows the pointer; everything else, and every event of another
// window, goes on unchanged.
class TqImageViewWindowController::EventMonitor final : public QObject {
public:
    explicit EventMonitor(TqImageViewWindowController& owner) : owner_(&owner) {
        qApp->installEventFilter(this);
    }
    ~EventMonitor() override { qApp->removeEventFilter(this); }

protected:
    // Returning true keeps the event from its receiver. Positions go through global coordinates,
    // because the receiver can be any child of the window while the owner expects points in its
    // content view.
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The watched object is asked what it is only for an event the
        // viewer may take while it shows (a leave also as it goes): every
        // other event of the application, such as the hover events of the
        // browser's page items, passes without a look at its receiver.
        if (!owner_ || owner_->window_ == nullptr ||
            !concerns(event->type(), owner_->window_->isVisible())) {
            return false;
        }
        // An application filter also sees objects that are no widgets, such as the QWindow behind
        // a top-level widget; the cast drops those, so one input is not handled at both levels.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget == nullptr || widget->window() != owner_->window_) {
            return false;
        }
        QWidget* content = owner_->contentView();
        switch (event->type()) {
            case QEvent::KeyPress:
                return taken(event, keyDown(*static_cast<QKeyEvent*>(event)));
            case QEvent::MouseButtonPress: {
                const auto* press = static_cast<QMouseEvent*>(event);
                if (press->button() != Qt::RightButton) {
                    return false;
                }
                const QPoint global = press->globalPosition().toPoint();
                owner_->rightMouseDown(content->mapFromGlobal(global), global);
                return taken(event, true);
            }
            case QEvent::Wheel: {
                const auto* wheel = static_cast<QWheelEvent*>(event);
                if (!wheel->modifiers().testFlag(Qt::ControlModifier)) {
                    return false;
                }
                // A wheel notch is 120 units, so one notch counts as 1 and a finer step of 60 as
                // one half, before scaling.
                owner_->magnify(wheel->angleDelta().y() / 120.0 * kWheelNotchMagnification);
                return taken(event, true);
            }
            case QEvent::NativeGesture: {
                const auto* gesture = static_cast<QNativeGestureEvent*>(event);
                // Other native gestures, such as panning or rotating, go on to their receivers.
                if (gesture->gestureType() != Qt::ZoomNativeGesture) {
                    return false;
                }
                owner_->magnify(gesture->value());
                return taken(event, true);
            }
            case QEvent::MouseMove: {
                const auto* move = static_cast<QMouseEvent*>(event);
                owner_->mouseMoved(content->mapFromGlobal(move->globalPosition().toPoint()));
                // The pointer is only followed: the move has to reach the zoom view too, or
                // dragging the picture would stop working.
                return false;
            }
            case QEvent::Enter:
                // Children send their own enter and leave events as the pointer crosses them. Only
                // those of the window itself mean that the pointer came or went.
                if (widget == owner_->window_) {
                    const auto* enter = static_cast<QEnterEvent*>(event);
                    owner_->mouseEntered(content->mapFromGlobal(enter->globalPosition().toPoint()));
                }
                return false;
            case QEvent::Leave:
                if (widget == owner_->window_) {
                    owner_->mouseExited();
                }
                return false;
            default:
                return false;
        }
    }

private:
    // A cheap test on the type alone, made before any cast, since this runs for every event of the
    // application.
    static bool concerns(QEvent::Type type, bool shown) {
        switch (type) {
            case QEvent::Leave:
                return true;
            case QEvent::KeyPress:
            case QEvent::MouseButtonPress:
            case QEvent::Wheel:
            case QEvent::NativeGesture:
            case QEvent::MouseMove:
            case QEvent::Enter:
                return shown;
            default:
                return false;
        }
    }

    // An event taken is accepted too: otherwise the application hands it
    // on to the parents, through this filter again.
    static bool taken(QEvent* event, bool take) {
        if (take) {
            event->accept();
        }
        return take;
    }

    bool keyDown(const QKeyEvent& key) {
        switch (key.key()) {
            case Qt::Key_Escape:
                // In full screen the key goes on.
                if (owner_->isFullScreen()) {
                    return false;
                }
                owner_->window_->close();
                return true;
            case Qt::Key_Space:
                owner_->window_->close();
                return true;
            case Qt::Key_Left:
                // At the first or last picture the call changes nothing, yet the key still counts
                // as taken.
                owner_->onLeftClick();
                return true;
            case Qt::Key_Right:
                owner_->onRightClick();
                return true;
            default:
                return false;
        }
    }

    QPointer<TqImageViewWindowController> owner_;
};

TqImageViewWindowController::TqImageViewWindowController(
    std::shared_ptr<TqImageViewerServices> services)
    : services_(std::move(services)) {
    windowDidLoad();
}

// The monitor goes first, so no input comes in during the teardown. The scroll view and the zoom
// view keep plain pointers to this object as their delegate, which are cleared here so that
// neither can call it afterwards.
TqImageViewWindowController::~TqImageViewWindowController() {
    unRegisterEventMonitor();
    if (scrollView_ != nullptr) {
        scrollView_->setDelegate(nullptr);
        scrollView_->imageView()->setTqIKDelegate(nullptr);
    }
    if (toolBar_ != nullptr) {
        toolBar_->setDelegate(nullptr);
    }
}

TqImageViewWindowController& TqImageViewWindowController::instance() {
    return tq::applicationObject<TqImageViewWindowController>([] {
        return std::make_unique<TqImageViewWindowController>(TqImageViewerServices::standard());
    });
}

// Null until the scroll view exists. Most callers here use the result unchecked, so they rely on
// the window having been loaded.
TqIKImageView* TqImageViewWindowController::imageView() const {
    return scrollView_ != nullptr ? scrollView_->imageView() : nullptr;
}

QMenu* TqImageViewWindowController::contextMenu() const { return menu_; }

bool TqImageViewWindowController::isFullScreen() const {
    return window_ != nullptr && window_->windowState().testFlag(Qt::WindowFullScreen);
}

QSize TqImageViewWindowController::contentSize() const {
    return contentView() != nullptr ? contentView()->size() : QSize();
}

void TqImageViewWindowController::registerEventMonitor() {
    // A second call keeps the monitor in place; two filters would handle each key or wheel step
    // twice.
    if (!monitor_) {
        monitor_ = std::make_unique<EventMonitor>(*this);
    }
}

void TqImageViewWindowController::unRegisterEventMonitor() { monitor_.reset(); }

void TqImageViewWindowController::viewBigImages(std::vector<TqModelAttachmentFile> images,
                                                std::int64_t index, const std::string& titleName) {
    // Tested before anything is touched: a bad index, or an empty list, leaves the window and the
    // picture in it as they were.
    if (index < 0 || index >= static_cast<std::int64_t>(images.size())) {
        return;
    }
    titleName_ = titleName;
    // Comes before the window is shown: it sets isFirstShowInWindow_, which keeps windowDidResize
    // from fitting a picture while the window comes up.
    cleanAll();
    window_->show();
    window_->raise();
    window_->activateWindow();
    imageArray_ = std::move(images);
    selectImageIndex(static_cast<std::int32_t>(index));
}

void TqImageViewWindowController::selectImageIndex(std::int32_t index) {
    // The arrows, keys and flicks rely on this test at the ends of the list: they pass the index
    // minus or plus one without looking.
    if (index < 0 || index >= static_cast<std::int32_t>(imageArray_.size())) {
        return;
    }
    if (!currentImageURL_.empty()) {
        services_->stopAccessing(currentImageURL_);
        currentImageURL_.clear();
    }
    // Decodes still running carry the former number, so showDecoded and takeFullPicture drop them.
    // A copy waiting for the former picture is forgotten with them.
    ++generation_;
    pendingCopy_ = false;
    // Of three pictures, index 0 shows only the right arrow, 1 both and 2 only the left; a single
    // picture has neither.
    isLeftViewShow_ = index > 0;
    leftView_->setHidden(index == 0);
    isRightViewShow_ = index < static_cast<std::int32_t>(imageArray_.size()) - 1;
    rightView_->setHidden(index == static_cast<std::int32_t>(imageArray_.size()) - 1);
    // The pixel size is known only after the decode; until then the title is made without one.
    updateTitle({});

    const TqModelAttachmentFile& element = imageArray_[static_cast<std::size_t>(index)];
    if (const auto path = element.filePath()) {
        // An empty id matches no download still under way for an earlier picture, so its late
        // progress or result cannot disturb this one.
        currentResId_.clear();
        currentIndex_ = index;
        loadImageWithPath(*path);
    } else {
        // Set before the download starts, since its callbacks compare their own id with this one.
        currentResId_ = downloadIdOf(element.resourceId.value_or(""));
        currentIndex_ = index;
        loadImageWithResId(currentResId_);
    }
}

void TqImageViewWindowController::loadImageWithPath(const std::string& path) {
    showErrorText(false);
    refreshTrackingArea();
    showAndRefreshProgress(false, 0);
    showImageScrollView(true);
    // What showed before is not this picture.
    imageView()->clearImage();
    loadFileAtURL(path);
}

// Shows the progress in place of the picture until the file is there. Hiding the scroll view also
// clears the image, so the former picture is not held during the download.
void TqImageViewWindowController::loadImageWithResId(const std::string& resId) {
    showAndRefreshProgress(true, 0);
    showImageScrollView(false);
    showErrorText(false);
    refreshTrackingArea();
    const QPointer<TqImageViewWindowController> self(this);
    services_->downloadResource(
        resId, svrOrg(),
        [self, resId](std::int32_t code, std::optional<std::string> localPath) {
            // The viewer may be gone, or another picture chosen, by the time the download ends;
            // the result is then dropped without touching the window.
            if (!self || self->currentResId_ != resId) {
                return;
            }
            self->showAndRefreshProgress(false, 0);
            if (code != 0) {
                TQLOG_WARN("image viewer: a picture's download failed (%d)", code);
                self->showErrorText(true);
                return;
            }
            self->showImageScrollView(true);
            self->showErrorText(false);
            self->loadFileAtURL(localPath.value_or(""));
        },
        [self, resId](double percent) {
            if (self && self->currentResId_ == resId) {
                // The fraction is cut, not rounded: 42.9 shows as 42%.
                self->showAndRefreshProgress(true, static_cast<int>(percent));
            }
        });
}

void TqImageViewWindowController::loadFileAtURL(const std::string& path) {
    services_->startAccessing(path);
    // The size the picture is first shown at is worked out on the worker
    // from its header, as the fit that follows will work it out here.
    const bool fullScreen = isFullScreen();
    // Window state is read here, on the GUI thread, and captured by value, because the target
    // function runs on a worker where widgets must not be touched.
    const QSize content = contentSize();
    const QRect screen = windowScreenRect();
    const qreal scale = window_->devicePixelRatioF();
    TqViewerDecodeRequest request;
    request.path = path;
    request.target = [fullScreen, content, screen, scale](QSize picture) {
        // A zoom object of its own, so the worker shares nothing with the view. The factor is the
        // one showDecoded will set with the same frame and the same false, which lets the decode
        // match the size drawn and be painted without resampling.
        TqImageZoom zoom;
        zoom.setImageSize(picture);
        const QSizeF frame = fullScreen
                                 ? QSizeF(content)
                                 : QSizeF(viewer::suitableWindowFrame(picture, screen).size());
        return viewer::decodeSize(picture, zoom.fitFactor(frame, false), scale);
    };
    // Kept by value: the member may have moved on when the decode returns, and the difference
    // marks the result as stale.
    const std::uint64_t generation = generation_;
    services_->decodePicture(std::move(request), this,
                             [this, generation, path](TqViewerPicture picture) {
                                 showDecoded(generation, path, std::move(picture));
                             });
}

// Ends the load of one picture. A null image means the decode failed and brings up the error text;
// otherwise the picture is set, the window sized to it unless in full screen, and the zoom fitted.
void TqImageViewWindowController::showDecoded(std::uint64_t generation, const std::string& path,
                                              TqViewerPicture picture) {
    if (generation != generation_) {
        return;
    }
    if (picture.image.isNull()) {
        showErrorText(true);
        showImageScrollView(false);
    } else {
        TqIKImageView* view = imageView();
        // Hidden while picture, window and zoom change one after another, so no state in between
        // is painted. It also makes windowDidResize skip its own fit, as that asks for a visible
        // view.
        view->hide();
        view->setImage(picture.image, picture.pictureSize);
        updateTitle(picture.pictureSize);
        // The fit of a new picture tells only the tool bar.
        isShowCenterPercent_ = false;
        if (isFullScreen()) {
            view->zoomToFitSize(contentSize(), false);
        } else {
            const QRect frame = resizeWindowToSuitableSize(picture.pictureSize);
            // Fitted to the frame just computed, the same size the decode was aimed at, rather
            // than to the content view's current size.
            view->zoomToFitSize(frame.size(), false);
        }
        view->show();
        // From here on copy, save, forward and the context menu work on this picture.
        currentImageURL_ = path;
        // A small picture may already be decoded whole, and a second decode would bring nothing
        // sharper.
        if (picture.image.size() != viewer::fullDecodeSize(picture.pictureSize)) {
            requestFullPicture(generation, path, picture.pictureSize);
        }
    }
    // Window resizes may refit the picture from now on, until a turn or a zoom from the tool bar
    // clears the flag.
    isNeedToFit_ = true;
    isFirstShowInWindow_ = false;
}

void TqImageViewWindowController::requestFullPicture(std::uint64_t generation,
                                                     const std::string& path, QSize picture) {
    TqViewerDecodeRequest request;
    request.path = path;
    const QSize full = viewer::fullDecodeSize(picture);
    // The size the decoder reports is ignored: the target was fixed from the size the first decode
    // gave.
    request.target = [full](QSize) { return full; };
    services_->decodePicture(std::move(request), this, [this, generation](TqViewerPicture whole) {
        takeFullPicture(generation, std::move(whole));
    });
}

void TqImageViewWindowController::takeFullPicture(std::uint64_t generation,
                                                  TqViewerPicture picture) {
    // A failed full decode shows no error, since the first decode is still on screen and stays
    // usable.
    if (generation != generation_ || picture.image.isNull()) {
        return;
    }
    imageView()->setFullImage(picture.image);
    // Serves the copy that onMenuItemCopy put off because only the smaller decode was held.
    if (pendingCopy_) {
        pendingCopy_ = false;
        copyToClipboard(picture.image);
    }
}

// Moves and sizes the window for the picture and returns the frame used, which the caller needs
// for its fit.
QRect TqImageViewWindowController::resizeWindowToSuitableSize(QSize picture) {
    hideBarsAndArrows();
    const QRect frame = viewer::suitableWindowFrame(picture, windowScreenRect());
    // The size is noted so that windowDidResize can tell this change from the user's. With an
    // equal size no resize would follow, and the note would linger and swallow a later one made by
    // the user.
    if (frame.size() != window_->size()) {
        loadedWindowSize_ = frame.size();
    }
    window_->setGeometry(frame);
    return frame;
}

void TqImageViewWindowController::updateTitle(QSize size) {
    pictureTitle_ = viewer::titleText(titleName_, size);
    window_->setWindowTitle(pictureTitle_);
    elideTitle();
}

void TqImageViewWindowController::showAndRefreshProgress(bool show, int percent) {
    if (show) {
        indicator_->show();
        indicator_->startAnimating();
        progressText_->setText(QStringLiteral("%1%").arg(percent));
        // The label takes the width of its new text before the layout runs: "10%" is wider than
        // "9%".
        progressText_->adjustSize();
        progressText_->show();
        layoutViews();
    } else {
        indicator_->stopAnimating();
        indicator_->hide();
        progressText_->hide();
    }
}

// Picture and tool bar functions go on and off together. Hiding also drops the decodes, so
// hasImage turns false and magnify has no effect until the next picture.
void TqImageViewWindowController::showImageScrollView(bool show) {
    scrollView_->setVisible(show);
    toolBar_->setFunctionEnable(show);
    if (!show) {
        imageView()->clearImage();
    }
}

void TqImageViewWindowController::showErrorText(bool show) {
    errorOther_->setVisible(show);
    errorRetry_->setVisible(show);
}

// Brings the window back to the state without a picture. Renewing generation_ and emptying
// currentResId_ cut off the decodes and downloads still under way; the picture list itself is left
// to viewBigImages.
void TqImageViewWindowController::cleanAll() {
    isNeedToFit_ = true;
    isShowCenterPercent_ = false;
    isRightViewShow_ = false;
    isLeftViewShow_ = false;
    isFirstShowInWindow_ = true;
    centerPercentViewShowTimer_->invalidate();
    // The pointers are null when an animation was never made or is already deleted, and only a
    // running one needs to be stopped.
    for (const QPointer<QPropertyAnimation>& scale : {percentShowIn_, percentShowOut_}) {
        if (scale != nullptr && scale->state() == QAbstractAnimation::Running) {
            scale->stop();
        }
    }
    centerPercentView_->hide();
    currentImageURL_.clear();
    currentResId_.clear();
    // Lies outside every list, so the range checks in save and forward turn it away.
    currentIndex_ = -1;
    ++generation_;
    pendingCopy_ = false;
    showAndRefreshProgress(false, 0);
    showImageScrollView(false);
    showErrorText(false);
}

void TqImageViewWindowController::onLeftClick() {
    selectImageIndex(currentIndex_ - 1);
    leftView_->setHidden(!isLeftViewShow_);
}

void TqImageViewWindowController::onRightClick() {
    selectImageIndex(currentIndex_ + 1);
    rightView_->setHidden(!isRightViewShow_);
}

void TqImageViewWindowController::scrollToLeft() { onLeftClick(); }

void TqImageViewWindowController::scrollToRight() { onRightClick(); }

void TqImageViewWindowController::onToolBarButtonClick(std::uint64_t code, bool state) {
    TqIKImageView* view = imageView();
    switch (code) {
        case TqImageViewerToolBar::kCodeDownload:
            // The tracking area stays off while the dialog is open; afterSaveSheet sets it up
            // again.
            removeTrackingArea();
            presentSaveDialog();
            break;
        case TqImageViewerToolBar::kCodeRotate:
            view->stepRotateClockWise();
            // A turn or a step is the user's own choice of view, so later window resizes must not
            // replace it with a fit.
            isNeedToFit_ = false;
            break;
        case TqImageViewerToolBar::kCodeEnlarge:
            view->stepZoomIn();
            isNeedToFit_ = false;
            break;
        case TqImageViewerToolBar::kCodeShrink:
            view->stepZoomOut();
            isNeedToFit_ = false;
            break;
        case TqImageViewerToolBar::kCodeFunction:
            // The button switches between two views: with state true the picture goes to 100 % and
            // stays there on a resize, with false it fits the window and keeps fitting.
            if (state) {
                view->zoomToActualSize();
            } else {
                view->zoomToFitSize(contentSize(), true);
            }
            isNeedToFit_ = !state;
            break;
        default:
            break;
    }
}

// Refits the picture when the user resizes the window, and shows the new percentage. A resize made
// for a newly loaded picture is left out, because showDecoded does that fit itself.
void TqImageViewWindowController::windowDidResize() {
    const bool ownSize = loadedWindowSize_ && *loadedWindowSize_ == window_->size();
    // The note counts for one resize. Kept longer, it would suppress the fit whenever the user
    // came back to that size.
    loadedWindowSize_.reset();
    if (!ownSize && isNeedToFit_ && !isFirstShowInWindow_ && scrollView_->isVisible() &&
        imageView()->isVisible()) {
        imageView()->zoomToFitSize(contentSize(), true);
        const QString text = viewerPercentText(imageView()->getCurrentZoomPercent());
        showCenterPercentWithText(text);
        toolBar_->setScaleText(text);
    }
    refreshTrackingArea();
}

void TqImageViewWindowController::presentSaveDialog() {
    if (currentIndex_ < 0 || currentIndex_ >= static_cast<std::int32_t>(imageArray_.size())) {
        // Without a picture no dialog opens, but the tracking area was already removed by the tool
        // bar's handler and has to come back.
        afterSaveSheet();
        return;
    }
    const std::string name =
        viewer::proposedSaveName(imageArray_[static_cast<std::size_t>(currentIndex_)]);
    services_->chooseSavePath(name, window_,
                              tq::guarded(this, [this](std::optional<std::string> chosen) {
                                  if (chosen && !chosen->empty() && !currentImageURL_.empty()) {
                                      // Reached only with a path: no value or an empty one counts
                                      // as cancelled. afterSaveSheet runs in either case.
                                      saveChosen(*chosen);
                                  }
                                  afterSaveSheet();
                              }));
}

void TqImageViewWindowController::afterSaveSheet() {
    hideBarsAndArrows();
    refreshTrackingArea();
}

void TqImageViewWindowController::saveChosen(const std::string& chosen) {
    const std::filesystem::path source = currentImageURL_;
    const std::filesystem::path folder = services_->downloadFolder();
    // The worker gets copies of the paths and its own share of the services, so it touches no
    // member while the GUI thread goes on. It works from the file, not the view, so turns and zoom
    // do not enter the saved copy.
    const std::shared_ptr<TqImageViewerServices> services = services_;
    tq::runOnWorker(
        this,
        [source, chosen = std::filesystem::path(chosen), folder, services] {
            return viewer::savePictureCopy(
                source, chosen, folder,
                [&services](const std::filesystem::path& from, const std::filesystem::path& to) {
                    return services->copyFile(from, to);
                });
        },
        [this](const viewer::TqViewerSaveOutcome& outcome) {
            // A copy written to the chosen place passes without a message. A toast appears when
            // nothing was written, or when the copy ended up elsewhere, and then names its path.
            if (!outcome.written) {
                TqToastGeneralView::showToast(TqToastGeneralView::kCritical, tq::uiText("保存失败"),
                                              contentView(), kViewerToastTop);
            } else if (outcome.elsewhere) {
                TqToastGeneralView::showToast(
                    TqToastGeneralView::kNormal,
                    tq::uiText("已保存到%1").arg(QString::fromStdString(outcome.written->string())),
                    contentView(), kViewerToastTop);
            }
        });
}

void TqImageViewWindowController::onMenuItemCopy() {
    if (currentImageURL_.empty()) {
        return;
    }
    const TqIKImageView* view = imageView();
    // The second test covers a picture whose first decode was already whole: no full decode was
    // requested for it, so a copy left pending would wait for nothing.
    const bool whole = !view->fullImage().isNull() ||
                       view->shownImage().size() == viewer::fullDecodeSize(view->imageSize());
    if (whole) {
        copyToClipboard(view->sharpestImage());
    } else {
        // The whole picture is on its way (its decode started with the
        // first paint).
        pendingCopy_ = true;
    }
}

void TqImageViewWindowController::copyToClipboard(const QImage& image) {
    // Tested before the clipboard is cleared, so a null image does not cost the user what it
    // holds.
    if (image.isNull()) {
        return;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setImage(image);
}

void TqImageViewWindowController::onMenuItemSave() {
    if (!currentImageURL_.empty()) {
        // Goes the way of the tool bar button, so the tracking area is removed and restored alike;
        // the state plays no part for this code.
        onToolBarButtonClick(TqImageViewerToolBar::kCodeDownload, true);
    }
}

void TqImageViewWindowController::onMenuItemForward() {
    if (currentImageURL_.empty() || currentIndex_ < 0 ||
        currentIndex_ >= static_cast<std::int32_t>(imageArray_.size())) {
        return;
    }
    services_->forwardPicture(imageArray_[static_cast<std::size_t>(currentIndex_)], svrOrg(),
                              window_);
}

// Takes the point twice: in the content view's coordinates for the tests and in global ones for
// placing the menu. No menu opens without a shown picture, in the top band or on a visible arrow.
void TqImageViewWindowController::rightMouseDown(QPoint point, QPoint global) {
    if (currentImageURL_.empty() || viewer::inTopBand(point)) {
        return;
    }
    for (QWidget* arrow : {leftView_, rightView_}) {
        if (arrow->isVisible() && arrow->geometry().contains(point)) {
            return;
        }
    }
    // A menu from an earlier press is closed before the new one is made, so two never stand open
    // together.
    if (menu_) {
        menu_->close();
    }
    auto* menu = new QMenu(window_);
    menu->setObjectName(QStringLiteral("imageViewerMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(tq::uiText("复制"), this, [this] { onMenuItemCopy(); });
    menu->addAction(tq::uiText("另存为..."), this, [this] { onMenuItemSave(); });
    menu->addAction(tq::uiText("转发"), this, [this] { onMenuItemForward(); });
    menu_ = menu;
    // popup returns at once, unlike exec, so the event filter that led here is not held up while
    // the menu is open.
    menu->popup(global);
}

void TqImageViewWindowController::magnify(double magnification) {
    if (!imageView()->hasImage()) {
        return;
    }
    // Events are counted and only each kMagnifyEvents-th one zooms, with its own magnification;
    // the values of those between are not added up. This keeps a dense stream of gesture events
    // from zooming on every one.
    ++magnifyCount_;
    if (magnifyCount_ >= kMagnifyEvents) {
        magnifyCount_ = 0;
        imageView()->zoomWithPercent(kMagnifyScale * magnification);
    }
}

#include "moc_TqImageViewWindowController.cpp"
