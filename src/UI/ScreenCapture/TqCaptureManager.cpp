/*
 * Runs a capture as one session guarded by a working flag: a start stores the callback, checks the
 * desktop, takes the window list and then opens a controller for each screen. Every end of a
 * running session, whether by refusal, screen change or a finished picture, passes through
 * endCapture, which tears the controllers down before it reports. Screen signals are watched for
 * the manager's whole life but act only while a session runs.
 */
#include "UI/ScreenCapture/TqCaptureManager.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

#include "Controls/TqKit.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqNotification.h"
#include "UI/NSUIControl/TqToastGeneralView.h"
#include "UI/Platform/TqApplicationObjects.h"
#include "UI/ScreenCapture/TqCaptureWindowController.h"

TqCaptureManager::TqCaptureManager(std::unique_ptr<TqCaptureDesktop> desktop)
    : desktop_(std::move(desktop)) {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app != nullptr) {
        connect(app, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
            watchScreen(screen);
            screenChanged();
        });
        connect(app, &QGuiApplication::screenRemoved, this, [this](QScreen*) { screenChanged(); });
        for (QScreen* screen : QGuiApplication::screens()) {
            watchScreen(screen);
        }
    }
}

// Only hides the panels; the controllers then go with their vector, and neither the end event nor
// the callback is sent.
TqCaptureManager::~TqCaptureManager() {
    for (const auto& controller : controllers_) {
        controller->hidePanel();
    }
}

TqCaptureManager& TqCaptureManager::sharedInstance() {
    return tq::applicationObject<TqCaptureManager>(
        [] { return std::make_unique<TqCaptureManager>(TqCaptureDesktop::standard()); });
}

void TqCaptureManager::watchScreen(QScreen* screen) {
    connect(screen, &QScreen::geometryChanged, this, [this](const QRect&) { screenChanged(); });
}

void TqCaptureManager::screenChanged() {
    if (isWorking_) {
        TQLOG_INFO("capture: the screens changed; the capture ends with nothing");
        endCapture(QImage(), QByteArray());
    }
}

void TqCaptureManager::startCaptureWithDelegate(Done done) {
    if (isWorking_) {
        TQLOG_INFO("capture: a start while one runs is ignored");
        return;
    }
    delegate_ = std::move(done);
    // Set before the desktop is checked, because endCapture returns at once when the flag is off
    // and a refused starter would never get its callback.
    isWorking_ = true;
    const QString refusal = desktop_->unavailableReason();
    if (!refusal.isEmpty()) {
        // The log gets the reason once per manager, whereas the toast appears at every refused
        // start.
        if (!refusalLogged_) {
            refusalLogged_ = true;
            TQLOG_WARN("%s", refusal.toUtf8().constData());
        }
        desktop_->showToast(TqToastGeneralView::kNormal, tq::uiText("截屏需要X11桌面"));
        endCapture(QImage(), QByteArray());
        return;
    }
    // Before any panel exists, so that none is in it.
    arrayRect_ = desktop_->windowList();
    primaryHeight_ = TqCaptureUtil::primaryScreenHeight();
    for (QScreen* screen : QGuiApplication::screens()) {
        controllers_.push_back(std::make_unique<TqCaptureWindowController>(*this, screen));
        shared_.captureState = kTqCaptureStart;
        controllers_.back()->startCaptureWithScreen();
        // endCapture has emptied the controller list by now; going on would open panels for a
        // capture that is already over.
        if (!isWorking_) {
            return;  // ended while starting (the desktop refused)
        }
    }
}

void TqCaptureManager::clearController() {
    // Deleted from the event loop: the end may come from inside one of
    // their handlers (a press, a tool click).
    for (auto& controller : controllers_) {
        // The list gives up ownership first, so the object is destroyed once, by the event loop,
        // and is no longer reachable through the manager meanwhile.
        controller.release()->deleteLater();
    }
    controllers_.clear();
}

void TqCaptureManager::endCapture(const QImage& image, const QByteArray& data) {
    if (!isWorking_) {
        return;
    }
    // Cleared first, so that a second end arriving while the panels are being hidden returns
    // without reporting twice.
    isWorking_ = false;
    for (const auto& controller : controllers_) {
        controller->hidePanel();
    }
    clearController();
    TqNotification::post("", TqCaptureEndEvent{image, image.isNull() ? QByteArray() : data});
    // The member is emptied before the call, so the callback may start a new capture and the
    // delegate it stores isn't overwritten. Unlike the event, which carries no bytes with a null
    // picture, the callback gets the data as passed in.
    if (auto done = std::exchange(delegate_, nullptr)) {
        done(image, data);
    }
}

#include "moc_TqCaptureManager.cpp"
