/*
 * Signals the first paint of a top-level window over a descriptor taken from the environment,
 * through an application-wide event filter that writes once, closes the descriptor and removes
 * itself.
 */
#include "UI/Platform/TqFirstPaintProbe.h"

#include <QtCore/QEvent>
#include <QtCore/QObject>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

class FirstPaintProbe final : public QObject {
public:
    explicit FirstPaintProbe(int fd) : QObject(qApp), fd_(fd) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow()) {
            // Filters run before delivery, so the byte goes out before the window draws. An
            // interrupted write is repeated; other failures are dropped.
            const char byte = 1;
            while (::write(fd_, &byte, 1) < 0 && errno == EINTR) {
            }
            ::close(fd_);
            qApp->removeEventFilter(this);
            // Deferred, since this object's own filter is still running.
            deleteLater();
        }
        return false;
    }

private:
    int fd_;
};

}  // namespace

namespace tq {

void installFirstPaintProbe() {
    const char* value = std::getenv(kFirstPaintFdVariable);
    if (value == nullptr || *value == '\0' || qApp == nullptr) {
        return;
    }
    char* end = nullptr;
    const long fd = std::strtol(value, &end, 10);
    if (*end != '\0' || fd < 0 || fd > 1 << 20) {
        return;
    }
    qApp->installEventFilter(new FirstPaintProbe(static_cast<int>(fd)));
}

}  // namespace tq
