// The floor of the start-up benchmark: a bare Qt Widgets program that shows
// one window of the login window's size with one line of text (so that it
// starts the fonts, as any first window does) and reports its first paint
// the way the client does (one byte to the descriptor in TQ_FIRST_PAINT_FD).

#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include <unistd.h>

#include <cstdlib>

namespace {

class Window : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        if (fd_ >= 0) {
            const char byte = 1;
            (void)::write(fd_, &byte, 1);
            ::close(fd_);
            fd_ = -1;
        }
        QPainter(this).fillRect(rect(), Qt::white);
    }

private:
    int fd_ = [] {
        const char* value = std::getenv("TQ_FIRST_PAINT_FD");
        return value != nullptr ? std::atoi(value) : -1;
    }();
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Window window;
    window.setWindowTitle(QStringLiteral("floor"));
    window.resize(300, 440);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Sign in"), &window), 0, Qt::AlignCenter);
    window.show();
    return QApplication::exec();
}
