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

// Where the media area installs its capture window at start-up; the chat
// panes' capture button and the main window's capture hot key reach it
// here. Until one is installed a capture is only noted in the log, and the
// capture hot key is not grabbed: a grab would take the combination from
// every other program for nothing. GUI thread.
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
