#include "UI/Conversation/TqScreenCapture.h"

#include "TqProtocol/Util/TqNotification.h"

namespace {

TqScreenCapture*& installedCaptureSlot() {
    static TqScreenCapture* installed = nullptr;
    return installed;
}

}  // namespace

namespace tq {

TqScreenCapture* installedScreenCapture() { return installedCaptureSlot(); }

void installScreenCapture(TqScreenCapture* capture) {
    if (installedCaptureSlot() == capture) {
        return;
    }
    installedCaptureSlot() = capture;
    TqNotification::post("", TqScreenCaptureInstalledEvent{});
}

}  // namespace tq
