#include <gtest/gtest.h>

#include <QtGui/QBackingStore>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include "Controls/TqKit.h"
#include "Controls/TqKitLabelView.h"
#include "Controls/TqPaintCache.h"
#include "UI/NSUIControl/TqBadgeView.h"
#include "UI/NSUIControl/TqTableCellView.h"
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

// A table cell copies the kept pixels of its kit views in its own paint, and
// Qt paints them not. Whatever changes, the updates the change asks for
// alone must bring the window to what the views drawing themselves show.
TEST(TqPaintCacheTest, ACellCopyingItsViewsFollowsEveryChangeThroughItsUpdates) {
    class Cell : public TqTableCellView {
    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter(this).fillRect(QRect(8, 5, 30, 30), QColor(90, 140, 200));
        }
    };
    QWidget window;
    window.resize(220, 40);
    auto* cell = new Cell;
    cell->setParent(&window);
    cell->setGeometry(window.rect());
    auto* unregistered = new TqKitLabelView(cell);
    unregistered->setDefaultRegisteredProperty(30);
    unregistered->move(8, 5 + unregistered->y());
    unregistered->setText(tq::uiText("未注册"));
    auto* badge = new TqBadgeView(cell, 0);
    badge->move(30, 2);
    badge->setUnReadCount(7);
    auto* name = new TqKitLabelView(cell);
    name->setFont(tq::kitFont(13));
    name->setBackgroundColor(QColor(Qt::white));
    const auto setName = [&](const QString& text) {
        name->setText(text);
        name->setGeometry(48, 12, name->intrinsicContentSize().width(),
                          name->intrinsicContentSize().height());
    };
    setName(QStringLiteral("同事 7 (研发部)"));
    auto* patch = new QWidget(cell);
    patch->setAutoFillBackground(true);
    QPalette yellow = patch->palette();
    yellow.setColor(QPalette::Window, QColor(250, 220, 60));
    patch->setPalette(yellow);
    patch->setGeometry(120, 10, 40, 20);
    ASSERT_TRUE(tqUiShowWindow(window));

    const auto screen = [&] {
        return static_cast<const QImage&>(*window.backingStore()->paintDevice())
            .copy(window.rect());
    };
    const auto drawn = [&] {
        TqPaintCache::setKeepingPixels(false);
        window.repaint();
        const QImage image = screen();
        TqPaintCache::setKeepingPixels(true);
        // Kept again, and copied by the cell from here on.
        window.repaint();
        window.repaint();
        return image;
    };
    const auto paintUpdates = [] {
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        }
    };
    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const std::vector<Step> steps = {
        {"nothing", [] {}},
        {"the name's text", [&] { name->setText(QStringLiteral("同事 8 (研发部)")); }},
        {"a new name, longer", [&] { setName(QStringLiteral("另一位同事 (市场部)")); }},
        {"name colour", [&] { name->setTextColor(QColor(200, 30, 30)); }},
        {"name moved", [&] { name->move(52, 16); }},
        {"name cut short", [&] { name->resize(40, name->height()); }},
        {"two digits", [&] { badge->setUnReadCount(42); }},
        {"badge hidden", [&] { badge->setUnReadCount(0); }},
        {"badge shown", [&] { badge->setUnReadCount(3); }},
        {"label hidden", [&] { unregistered->hide(); }},
        {"label shown", [&] { unregistered->show(); }},
        {"a plain view beneath them all", [&] { patch->lower(); }},
        {"the plain view above them again", [&] { patch->raise(); }},
        {"the name taken out",
         [&] {
             name->setParent(&window);
             name->show();
         }},
    };
    int copiedByTheCell = 0;
    for (const Step& step : steps) {
        drawn();
        copiedByTheCell += tq::isDrawnByParent(*name) ? 1 : 0;
        step.change();
        paintUpdates();
        const QImage shown = screen();
        EXPECT_EQ(differingPixels(shown, drawn()), 0) << step.what;
    }
    // All but the step with the plain view beneath them.
    EXPECT_EQ(copiedByTheCell, static_cast<int>(steps.size()) - 1);
    EXPECT_FALSE(tq::isDrawnByParent(*name));
}

// Views that draw the same pixels keep one copy of them between them; a
// change to one view's drawing leaves the other showing what it drew.
TEST(TqPaintCacheTest, RowsShowingTheSameKeepTheirOwnDrawingThroughAChangeToOne) {
    for (const bool onScreen : {false, true}) {
        SCOPED_TRACE(onScreen ? "window" : "image");
        Row changed;
        Row same;
        for (Row* row : {&changed, &same}) {
            row->onScreen = onScreen;
            if (onScreen) {
                ASSERT_TRUE(tqUiShowWindow(row->row));
            }
        }
        const QImage before = same.kept();
        EXPECT_EQ(differingPixels(changed.kept(), before), 0);
        changed.setName(QStringLiteral("另一位同事 (市场部)"));
        changed.badge->setUnReadCount(42);
        changed.unregistered->setDefaultRegisteredProperty(34);
        EXPECT_EQ(differingPixels(changed.kept(), changed.drawn()), 0);
        EXPECT_EQ(differingPixels(same.kept(), before), 0);
        EXPECT_EQ(differingPixels(same.kept(), same.drawn()), 0);
        EXPECT_GT(differingPixels(changed.kept(), before), 0);
    }
}
