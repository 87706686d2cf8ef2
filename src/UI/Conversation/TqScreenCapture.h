#pragma once

#include <QtCore/QByteArray>
#include <QtGui/QImage>

#include <functional>

// The media area's screen capture, as the chat panes start it: an
// interactive capture; a start while one runs is ignored. At its end
// `done` gets the picture and its PNG bytes, or a null picture when the
// user cancelled. GUI thread.
class TqScreenCapture {
public:
    using Done = std::function<void(const QImage& image, const QByteArray& png)>;

    virtual ~TqScreenCapture() = default;
    virtual void startCaptureWithDelegate(Done done) = 0;
};

// Where the application installs the screen capture at start-up
// (TqCaptureManager); the main window grabs the capture hot key only while
// one is installed: a grab would take the combination from every other
// program for nothing. GUI thread.
namespace tq {

// The installed capture, or none.
TqScreenCapture* installedScreenCapture();
// Installs `capture` (null: removes it). The installer keeps it alive while
// it is installed and removes it before it goes. Posts
// TqScreenCaptureInstalledEvent when the installed capture changed.
void installScreenCapture(TqScreenCapture* capture);

}  // namespace tq

// A capture was installed or removed (no domain): the main window grabs
// or lets go of the capture hot key.
struct TqScreenCaptureInstalledEvent {
    static constexpr const char* kName = "TqScreenCaptureInstalled";
};
