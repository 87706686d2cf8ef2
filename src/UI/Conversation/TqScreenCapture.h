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
