#pragma once

#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QScreen>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "UI/ScreenCapture/TqCaptureDesktop.h"
#include "UI/ScreenCapture/TqCaptureTypes.h"

// The capture's state as a test sets it.
class TqFakeCaptureState final : public TqCaptureStateSource {
public:
    std::int64_t captureState() const override { return state; }
    std::int32_t drawType() const override { return tool; }

    std::int64_t state = kTqCaptureSelected;
    std::int32_t tool = kTqCaptureToolNone;
};

// A screenshot made up for a test: a colour gradient (so every pixel
// differs from its neighbours) under a few flat panels.
inline QImage tqCaptureSyntheticScreenshot(QSize size) {
    QImage shot(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(shot.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            row[x] = qRgb((x * 255) / std::max(1, size.width() - 1),
                          (y * 255) / std::max(1, size.height() - 1), (x + y) % 256);
        }
    }
    QPainter painter(&shot);
    painter.fillRect(QRect(40, 40, size.width() / 3, size.height() / 3), QColor(240, 240, 240));
    painter.fillRect(QRect(60, 60, size.width() / 3 - 40, 24), QColor(52, 115, 214));
    // Lines of text, the detail a mosaic hides.
    QFont font = painter.font();
    font.setPixelSize(13);
    painter.setFont(font);
    painter.setPen(Qt::white);
    for (int y = 160; y < size.height(); y += 28) {
        painter.drawText(
            QPoint(12 + (y % 3) * 20, y),
            QStringLiteral("截屏的说明文字 Tuqora 12:45 the quick brown fox 0123456789"));
    }
    return shot;
}

// The darkened screenshot behind the canvas: black at 33 % over it.
inline QImage tqCaptureDarkened(const QImage& shot) {
    QImage dark = shot;
    QPainter painter(&dark);
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter.fillRect(dark.rect(), QColor::fromRgbF(0, 0, 0, 0.33f));
    return dark;
}

// A desktop made up for a test: a synthetic screenshot of each screen, a
// window list and a pointer the test sets, recorded grabs, an answered
// save panel and recorded toasts.
class TqFakeCaptureDesktop final : public TqCaptureDesktop {
public:
    QString unavailableReason() override { return refusal; }
    std::vector<TqCaptureWindowInfo> windowList() override { return windows; }
    QImage screenShot(QScreen* screen) override {
        ++shots;
        return tqCaptureSyntheticScreenshot(screen->geometry().size());
    }
    QPoint cursorPos() override { return pointer; }
    bool grabInput(QWidget* panel) override {
        grabbed = panel;
        return true;
    }
    void releaseInput(QWidget* panel) override {
        if (grabbed == panel) {
            grabbed = nullptr;
        }
    }
    void askSavePath(const QString& name, std::function<void(QString)> chosen) override {
        proposed = name;
        if (!savePath.isNull()) {
            chosen(savePath);
        }
    }
    void showToast(int type, const QString& text) override { toasts.emplace_back(type, text); }

    QString refusal;
    std::vector<TqCaptureWindowInfo> windows;
    QPoint pointer{5, 5};
    QWidget* grabbed = nullptr;
    QString proposed;
    QString savePath;
    std::vector<std::pair<int, QString>> toasts;
    int shots = 0;
};
