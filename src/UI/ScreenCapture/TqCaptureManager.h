#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtGui/QImage>

#include <memory>
#include <vector>

#include "UI/Conversation/TqScreenCapture.h"
#include "UI/ScreenCapture/TqCaptureDesktop.h"
#include "UI/ScreenCapture/TqCaptureSelection.h"
#include "UI/ScreenCapture/TqCaptureTypes.h"

class QScreen;
class TqCaptureWindowController;

// The end of every capture (no domain): the picture and its PNG bytes when
// the user finished with done, else a null picture.
struct TqCaptureEndEvent {
    static constexpr const char* kName = "kNotifyCaptureEnd";
    QImage image;
    QByteArray data;
};

// The pointer left the screen of `context`'s controller (no domain).
struct TqCaptureMouseLocationChangeEvent {
    static constexpr const char* kName = "kNotifyMouseLocationChange";
    const TqCaptureWindowController* context = nullptr;
};

// Screen capture: one at a time, over every screen. A start covers each
// screen with a panel showing its darkened screenshot; the user lights a
// window or drags a selection, annotates it, and finishes with done (the
// picture on the clipboard and to the starter), save (to a file; the
// starter gets nothing) or cancel. The starter's callback runs once per
// capture that really started, on the GUI thread, after every panel is
// hidden; a start during a capture is ignored and the first starter keeps
// the result. A change of the screens ends a running capture with nothing.
// One per application (sharedInstance). GUI thread.
class TqCaptureManager : public QObject, public TqScreenCapture, public TqCaptureStateSource {
    Q_OBJECT

public:
    explicit TqCaptureManager(std::unique_ptr<TqCaptureDesktop> desktop);
    ~TqCaptureManager() override;

    // The application's manager over the X11 desktop.
    static TqCaptureManager& sharedInstance();

    void startCaptureWithDelegate(Done done) override;
    // Ends the running capture (nothing when none runs).
    void endCapture(const QImage& image, const QByteArray& data);
    void clearController();

    bool isWorking() const { return isWorking_; }
    std::int64_t captureState() const override { return shared_.captureState; }
    std::int32_t drawType() const override { return shared_.drawType; }
    TqCaptureShared& shared() { return shared_; }
    const std::vector<std::unique_ptr<TqCaptureWindowController>>& windowControllerArray() const {
        return controllers_;
    }
    // The window list taken at the start, front-most first.
    const std::vector<TqCaptureWindowInfo>& arrayRect() const { return arrayRect_; }
    TqCaptureDesktop& desktop() { return *desktop_; }
    // The height the screen coordinates turn over with.
    qreal primaryHeight() const { return primaryHeight_; }

    // A screen came, went or changed its frame.
    void screenChanged();

private:
    void watchScreen(QScreen* screen);

    std::unique_ptr<TqCaptureDesktop> desktop_;
    Done delegate_;
    std::vector<std::unique_ptr<TqCaptureWindowController>> controllers_;
    std::vector<TqCaptureWindowInfo> arrayRect_;
    TqCaptureShared shared_;
    bool isWorking_ = false;
    bool refusalLogged_ = false;
    qreal primaryHeight_ = 0;
};
