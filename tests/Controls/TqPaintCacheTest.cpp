#include <gtest/gtest.h>

#include <QtGui/QBackingStore>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

#include "Controls/TqKit.h"
#include "Controls/TqKitLabelView.h"
#include "Controls/TqPaintCache.h"
#include "UI/NSUIControl/TqBadgeView.h"
#include "uisupport/TqUiPointer.h"

namespace {

// A member row as the lists draw it: a coloured avatar with the "not
// registered" label at its foot, an unread badge over its corner and a
// name on white, over a light grey row.
struct Row {
    QWidget row;
    QWidget* avatar = new QWidget(&row);
    TqKitLabelView* unregistered = new TqKitLabelView(avatar);
    TqBadgeView* badge = new TqBadgeView(&row, 0);
    TqKitLabelView* name = new TqKitLabelView(&row);
    TqKitLabelView* clear = new TqKitLabelView(&row);

    Row() {
        row.resize(220, 40);
        row.setAutoFillBackground(true);
        QPalette grey = row.palette();
        grey.setColor(QPalette::Window, QColor(236, 238, 241));
        row.setPalette(grey);
        avatar->setGeometry(8, 5, 30, 30);
        avatar->setAutoFillBackground(true);
        QPalette blue = avatar->palette();
        blue.setColor(QPalette::Window, QColor(90, 140, 200));
        avatar->setPalette(blue);
        unregistered->setDefaultRegisteredProperty(30);
        unregistered->setText(tq::uiText("未注册"));
        badge->move(30, 2);
        badge->setUnReadCount(7);
        name->setFont(tq::kitFont(13));
        name->setBackgroundColor(QColor(Qt::white));
        setName(QStringLiteral("同事 7 (研发部)"));
        // A label without an opaque background is drawn every time.
        clear->setBackgroundColor(QColor(255, 255, 255, 0));
        clear->setText(QStringLiteral("ok"));
        clear->setGeometry(180, 20, 30, 16);
    }
    void setName(const QString& text) {
        name->setText(text);
        name->setGeometry(48, 12, name->intrinsicContentSize().width(),
                          name->intrinsicContentSize().height());
    }

    // An image of our own, or an opaque surface as a screen's backing store
    // is; or the window's own backing store, repainted (whole, or `part`).
    QImage::Format surface = QImage::Format_ARGB32_Premultiplied;
    bool onScreen = false;
    QRect part;

    QImage render() {
        if (onScreen) {
            // The first paint of a change keeps the pixels, the next copies them.
            row.repaint();
            if (!part.isNull()) {
                row.repaint(part);
            }
            return static_cast<const QImage&>(*row.backingStore()->paintDevice())
                .copy(QRect(QPoint(), row.size()));
        }
        QImage image(row.size(), surface);
        image.fill(surface == QImage::Format_RGB32 ? QColor(Qt::white) : QColor(Qt::transparent));
        row.render(&image);
        return image;
    }
    // The views' kept pixels (made now or before).
    QImage kept() {
        render();
        return render();
    }
    // The views drawing themselves.
    QImage drawn() {
        TqPaintCache::setKeepingPixels(false);
        QImage image = render();
        TqPaintCache::setKeepingPixels(true);
        return image;
    }
};

int differingPixels(const QImage& a, const QImage& b) {
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            differing += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
        }
    }
    return differing;
}

}  // namespace

TEST(TqPaintCacheTest, KeptPixelsAreTheDrawnPixelsAndFollowEveryChange) {
    struct Surface {
        const char* what;
        QImage::Format format;
        bool onScreen;
        QRect part;
    };
    const std::vector<Surface> surfaces = {
        {"premultiplied image", QImage::Format_ARGB32_Premultiplied, false, {}},
        {"opaque image", QImage::Format_RGB32, false, {}},
        {"window", QImage::Format_RGB32, true, {}},
        // Through the badge and the name: each paints a part of itself.
        {"part of the window", QImage::Format_RGB32, true, QRect(0, 0, 60, 10)},
    };
    for (const Surface& surface : surfaces) {
        SCOPED_TRACE(surface.what);
        Row row;
        row.surface = surface.format;
        row.onScreen = surface.onScreen;
        row.part = surface.part;
        if (surface.onScreen) {
            ASSERT_TRUE(tqUiShowWindow(row.row));
        }
        struct Step {
            const char* what;
            std::function<void()> change;
        };
        const std::vector<Step> steps = {
            {"first paint", [] {}},
            {"painted again from the kept pixels", [] {}},
            {"two digits", [&] { row.badge->setUnReadCount(42); }},
            {"over 99", [&] { row.badge->setUnReadCount(120); }},
            {"badge colours and shadow",
             [&] {
                 row.badge->setBadgeBackgroundColor(QColor(20, 160, 90));
                 row.badge->setBadgeTextColor(QColor(250, 250, 0));
                 row.badge->setBadgeTextShadowColor(QColor(0, 0, 0, 128));
                 row.badge->setBadgeTextShadowOffset(QSizeF(1, -1));
             }},
            {"a new name", [&] { row.setName(QStringLiteral("另一位同事 (市场部)")); }},
            {"a name cut short", [&] { row.name->resize(60, row.name->height()); }},
            {"name colour", [&] { row.name->setTextColor(QColor(200, 30, 30)); }},
            {"right-aligned name", [&] { row.name->setTextAlignment(TqTextAlignment::Right); }},
            {"insets", [&] { row.name->setEdgeInsets(QMarginsF(6, 0, 2, 0)); }},
            {"another preset", [&] { row.unregistered->setDefaultRegisteredProperty(34); }},
        };
        for (const Step& step : steps) {
            step.change();
            const QImage kept = row.kept();
            const QImage drawn = row.drawn();
            EXPECT_EQ(differingPixels(kept, drawn), 0) << step.what;
            EXPECT_NE(kept.pixel(row.badge->geometry().center()), 0u) << step.what;
            // Kept with what lies beneath it, on either surface.
            EXPECT_TRUE(row.badge->keepsPixels()) << step.what;
        }
    }
}
