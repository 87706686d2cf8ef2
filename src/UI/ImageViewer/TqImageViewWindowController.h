#pragma once

#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TqProtocol/UserMessage/TqModelAttachmentFile.h"
#include "UI/ImageViewer/TqIKImageView.h"
#include "UI/ImageViewer/TqImageScrollView.h"
#include "UI/ImageViewer/TqImageViewerDecode.h"
#include "UI/ImageViewer/TqImageViewerToolBar.h"
#include "UI/NSUIControl/TqWindowController.h"

class QGraphicsOpacityEffect;
class QMenu;
class QPropertyAnimation;
class TqBackgroundColorView;
class TqImageViewerPercentView;
class TqImageViewerServices;
class TqKitActivityIndicator;
class TqKitButton;
class TqKitLabel;
class TqResizableWindow;
class TqTimer;

// The image viewer: one window for the application (instance()) that shows
// the pictures of a message, a conversation or a card one at a time. Each
// is loaded from its file or downloaded by resource id with its progress
// shown, and decoded on a worker: first at the size it is shown at, then
// whole (within the decoding's pixel bound) for zooming in. The user pages
// with the arrows, the Left and Right keys and horizontal flicks, zooms in
// steps, turns the picture, switches between the fit and actual size, goes
// full screen, and copies, saves or forwards the picture shown.
//
// Callers set the organisation (svrOrg), then call viewBigImages. Every
// answer (download, progress, decode, save) carries what it was asked for
// and is dropped once another picture is current. Main thread.
//
// The window: black at 0.8, the picture under a title band (34 high) with
// the name and size, arrows at the sides, the tool bar at the bottom centre
// and the zoom percentage popping up in the middle. The bars show while the
// pointer moves and hide a second after it rests outside the top 50 and the
// bottom 60 points, or left the window.
class TqImageViewWindowController : public TqWindowController,
                                    private TqImageScrollViewDelegate,
                                    private TqIKImageViewDelegate,
                                    private TqImageViewerToolBarDelegate {
    Q_OBJECT

public:
    // Seconds: the bars' and the overlay's waits, and the visual fades.
    static constexpr double kHideBarsSeconds = 1.0;
    static constexpr double kDismissPercentSeconds = 1.0;
    static constexpr int kFadeMilliseconds = 200;
    // The arrows: 56 × 56, 10 from the sides.
    static constexpr int kArrowSize = 56;
    static constexpr int kArrowMargin = 10;
    // The name in the title band: 70 in from each side.
    static constexpr int kNameInset = 70;
    // Magnify events counted for one zoom, and the zoom's factor.
    static constexpr int kMagnifyEvents = 5;
    static constexpr double kMagnifyScale = 4.0;
    // The magnification one wheel notch with Ctrl stands for.
    static constexpr double kWheelNotchMagnification = 0.1;

    explicit TqImageViewWindowController(std::shared_ptr<TqImageViewerServices> services);
    ~TqImageViewWindowController() override;

    // The application's viewer, made on first use.
    static TqImageViewWindowController& instance();

    // Shows the pictures from `index` (nothing at all for an index outside
    // the list): a reset, the window in front and active, the selection.
    void viewBigImages(std::vector<TqModelAttachmentFile> images, std::int64_t index,
                       const std::string& titleName);

    // --- state ---------------------------------------------------------------
    const std::vector<TqModelAttachmentFile>& imageArray() const { return imageArray_; }
    std::int32_t currentIndex() const { return currentIndex_; }
    // The file whose picture is displayed; empty while none is.
    const std::string& currentImageURL() const { return currentImageURL_; }
    // The resource being downloaded or displayed (cut before its first
    // "_"); empty for a picture loaded from its file.
    const std::string& currentResId() const { return currentResId_; }
    const std::string& titleName() const { return titleName_; }
    std::int32_t magnifyCount() const { return magnifyCount_; }
    bool isLeftViewShow() const { return isLeftViewShow_; }
    bool isRightViewShow() const { return isRightViewShow_; }
    bool isNeedToFit() const { return isNeedToFit_; }
    bool isFirstShowInWindow() const { return isFirstShowInWindow_; }
    bool isShowCenterPercent() const { return isShowCenterPercent_; }
    bool isFullScreen() const;

    // --- views ---------------------------------------------------------------
    TqResizableWindow* viewerWindow() const { return window_; }
    QWidget* contentView() const;
    TqImageScrollView* scrollView() const { return scrollView_; }
    TqIKImageView* imageView() const;
    TqImageViewerToolBar* toolBar() const { return toolBar_; }
    QWidget* titleBarBurBg() const;
    TqKitLabel* picNameLabel() const { return picNameLabel_; }
    QWidget* leftView() const { return leftView_; }
    QWidget* rightView() const { return rightView_; }
    TqKitButton* leftButton() const { return leftButton_; }
    TqKitButton* rightButton() const { return rightButton_; }
    TqImageViewerPercentView* centerPercentView() const { return centerPercentView_; }
    TqKitActivityIndicator* indicator() const { return indicator_; }
    TqKitLabel* progressText() const { return progressText_; }
    TqKitLabel* errorOther() const { return errorOther_; }
    TqKitLabel* errorRetry() const { return errorRetry_; }
    // The context menu while it is open.
    QMenu* contextMenu() const;

    // --- loading and browsing ------------------------------------------------
    void selectImageIndex(std::int32_t index);
    void loadImageWithPath(const std::string& path);
    void loadImageWithResId(const std::string& resId);
    void loadFileAtURL(const std::string& path);
    // Sizes and centres the window for a picture of that size; answers the
    // frame.
    QRect resizeWindowToSuitableSize(QSize picture);
    void updateTitle(QSize size);
    void showAndRefreshProgress(bool show, int percent);
    void showImageScrollView(bool show);
    void showErrorText(bool show);
    void cleanAll();
    void onLeftClick();
    void onRightClick();

    // --- commands ------------------------------------------------------------
    void onToolBarButtonClick(std::uint64_t code, bool state) override;
    void windowDidResize();
    void presentSaveDialog();
    void onMenuItemCopy();
    void onMenuItemSave();
    void onMenuItemForward();
    // A right press at a point of the content view (and of the screen).
    void rightMouseDown(QPoint point, QPoint global);
    // One magnify event.
    void magnify(double magnification);

    // --- bars, arrows and the percentage (the window's layout) ---------------
    void showTopBottomButtonAnimation();
    void dismissTopBottomButtonAnimation();
    void setTitleBarBurBgHidden(bool hidden);
    void showLeftAnimation();
    void showRightAnimation();
    void dismissLeftAnimation();
    void dismissRightAnimation();
    void showCenterPercentWithText(const QString& text);
    void showCenterPercentAnimation();
    void dismissCenterPercentAnimation();
    void onDismissCenterPercentTimer();
    void onZoomChanged(std::int32_t percent) override;
    void startTimer();
    void stopTimer();
    void refreshTrackingArea();
    void removeTrackingArea();
    bool hasTrackingArea() const { return tracking_; }
    bool isHideTimerRunning() const;
    bool isPercentTimerRunning() const;
    // Pointer entered, moved over or left the window (content coordinates).
    void mouseEntered(QPoint point);
    void mouseMoved(QPoint point);
    void mouseExited();
    void windowWillEnterFullScreen();
    void windowWillExitFullScreen();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class EventMonitor;

    // The flicks of the scroll view.
    void scrollToLeft() override;
    void scrollToRight() override;

    void windowDidLoad();
    void layoutViews();
    void elideTitle();
    void registerEventMonitor();
    void unRegisterEventMonitor();
    void toggleFullScreen();
    void pointerOver(QPoint point);
    // The tool bar, the title band (with the window's buttons) and both
    // arrows hidden at once.
    void hideBarsAndArrows();
    // The arrow's fade (nothing while one runs or the arrow is hidden).
    void fadeOutArrow(QWidget* arrow, QPointer<QPropertyAnimation>& fade);
    void showArrow(QWidget* arrow, const QPointer<QPropertyAnimation>& fade);
    void scaleCenterPercent(qreal from, qreal to, QPointer<QPropertyAnimation>& animation,
                            bool hideAtEnd);
    void showDecoded(std::uint64_t generation, const std::string& path, TqViewerPicture picture);
    void requestFullPicture(std::uint64_t generation, const std::string& path, QSize picture);
    void takeFullPicture(std::uint64_t generation, TqViewerPicture picture);
    void copyToClipboard(const QImage& image);
    void saveChosen(const std::string& chosen);
    void afterSaveSheet();
    QSize contentSize() const;

    std::shared_ptr<TqImageViewerServices> services_;
    std::unique_ptr<EventMonitor> monitor_;

    std::vector<TqModelAttachmentFile> imageArray_;
    std::int32_t currentIndex_ = -1;
    std::string currentImageURL_;
    std::string currentResId_;
    std::string titleName_;
    std::int32_t magnifyCount_ = 0;
    bool isLeftViewShow_ = false;
    bool isRightViewShow_ = false;
    bool isNeedToFit_ = true;
    bool isFirstShowInWindow_ = true;
    bool isShowCenterPercent_ = false;
    bool tracking_ = false;
    // Every selection and reset starts a new one; answers of an older one
    // are dropped.
    std::uint64_t generation_ = 0;
    // The copy waits for the whole picture.
    bool pendingCopy_ = false;
    // The size a load gave the window: its own resize does not refit.
    std::optional<QSize> loadedWindowSize_;

    TqResizableWindow* window_ = nullptr;
    TqBackgroundColorView* contentView_ = nullptr;
    TqImageScrollView* scrollView_ = nullptr;
    TqBackgroundColorView* titleBarBurBg_ = nullptr;
    TqKitLabel* picNameLabel_ = nullptr;
    QString pictureTitle_;
    QWidget* leftView_ = nullptr;
    QWidget* rightView_ = nullptr;
    QGraphicsOpacityEffect* leftOpacity_ = nullptr;
    QGraphicsOpacityEffect* rightOpacity_ = nullptr;
    TqKitButton* leftButton_ = nullptr;
    TqKitButton* rightButton_ = nullptr;
    TqImageViewerToolBar* toolBar_ = nullptr;
    TqImageViewerPercentView* centerPercentView_ = nullptr;
    TqKitActivityIndicator* indicator_ = nullptr;
    TqKitLabel* progressText_ = nullptr;
    TqKitLabel* errorOther_ = nullptr;
    TqKitLabel* errorRetry_ = nullptr;
    QPointer<QMenu> menu_;

    std::unique_ptr<TqTimer> timer_;
    std::unique_ptr<TqTimer> centerPercentViewShowTimer_;
    QPointer<QPropertyAnimation> leftFadeOut_;
    QPointer<QPropertyAnimation> rightFadeOut_;
    QPointer<QPropertyAnimation> percentShowIn_;
    QPointer<QPropertyAnimation> percentShowOut_;
};
