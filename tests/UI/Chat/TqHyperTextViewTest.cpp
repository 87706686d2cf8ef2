/*
 * Lays out chat texts at fixed widths and checks that the view draws, hit-tests and selects what
 * the layout says. laidOut builds a TqHyperString whose wrapped pieces, each with a rectangle and
 * text, are the expected values; a TqHyperTextView given the same string is then compared with
 * them, clicked, dragged over or grabbed as an image. The closing test leaves the view out and
 * compares two layouts of one text that differ only in their measurer. The text tables and widths
 * are shared, so a new entry reaches several tests at once.
 */
#include <gtest/gtest.h>

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtWidgets/QVBoxLayout>

#include <cmath>
#include <iterator>
#include <set>
#include <vector>

#include "UI/Chat/RichText/TqHyperString.h"
#include "UI/Chat/RichText/TqHyperTextMeasurer.h"
#include "UI/Chat/RichText/TqHyperTextView.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

// Order matters here: Screenshots selects part of entry 1 by character position, so add new texts
// at the end.
const char* const kTexts[] = {
    "今天天气很好，我们下午三点在会议室开会讨论新版本的发布计划。",
    "The quick brown fox jumps over the lazy dog, again and again.",
    "混合 mixed 文本 text 和 numbers 12345 一起看",
    "[微笑]收到[强][强] 好的[OK][不认识]",
    "文档在 https://docs.tuqora.test/guide/第一章 请看，WWW.EXAMPLE.COM 也行",
    "第一行\n第二行\n\n第四行\n",
    "制表\t符和 emoji 😀 一起",
    "AVAVAV WAVE Type 中文 שלום עולם مرحبا بالعالم and back to Latin text again",
};
const qreal kWidths[] = {90, 180, 320};

// Returns a shared pointer because the view and the test both use the one layout: the test reads
// the rectangles the view is expected to draw by.
std::shared_ptr<TqHyperString> laidOut(const char* text, qreal width) {
    auto string = std::make_shared<TqHyperString>();
    string->fixSizeWithWidth(width, QString::fromUtf8(text), 0);
    return string;
}

TEST(TqHyperTextView, WhatIsDrawnIsWhatTheLayoutPredicted) {
    for (const char* text : kTexts) {
        for (const qreal width : kWidths) {
            SCOPED_TRACE(testing::Message() << text << " at " << width);
            const auto string = laidOut(text, width);
            TqHyperTextView view;
            view.setHyperString(string);
            const TqHyperTextView::Drawn drawn = view.drawn();

            // Pieces on one line share the same top, so the size of this set is the number of
            // lines. The values are compared exactly, so a piece shifted by even a fraction would
            // count as another line.
            std::set<qreal> lineTops;
            std::vector<QRectF> predicted;
            for (const auto& piece : string->itemWrapArray()) {
                lineTops.insert(piece.rectItem.top());
                // Faces have no entry in textBoxes. Leaving them out here, in layout order, is
                // what lets index i mean the same piece in both vectors below.
                if (piece.type != KwHypertextItem::kFace) {
                    predicted.push_back(piece.rectItem);
                }
                // Nothing starts past the width it was laid out in.
                EXPECT_LE(piece.rectItem.left(), width);
            }
            EXPECT_EQ(drawn.lineTops.size(), lineTops.size());
            // Fatal on a mismatch, because the loop indexes the drawn vectors by positions in
            // predicted.
            ASSERT_EQ(drawn.textBoxes.size(), predicted.size());
            for (std::size_t i = 0; i < predicted.size(); ++i) {
                SCOPED_TRACE(i);
                // One line each, as wide as predicted, inside its rectangle.
                EXPECT_EQ(drawn.textLineCounts[i], 1);
                const QRectF& box = drawn.textBoxes[i];
                EXPECT_NEAR(box.width(), predicted[i].width(), 0.01);
                EXPECT_EQ(box.left(), predicted[i].left());
                EXPECT_GE(box.top(), predicted[i].top() - 0.01);
                EXPECT_LE(box.bottom(), predicted[i].bottom() + 0.01);
            }
            // The view takes whole pixels, rounded up so that a fractional edge isn't cut off: a
            // layout 90.2 wide needs a view 91 wide.
            EXPECT_EQ(view.size(), QSize(static_cast<int>(std::ceil(string->curSize().width())),
                                         static_cast<int>(std::ceil(string->curSize().height()))));
            // A line may run past the asked width, but by no more than the field allowance plus
            // the side of one face.
            EXPECT_LE(string->curSize().width(),
                      std::ceil(width) + TqMessageFontMeasurer::shared().fieldAllowance() +
                          TqHyperString::kFaceSide);
        }
    }
}

TEST(TqHyperTextView, ALinkSplitOverTwoLinesOpensOneURLFromBothParts) {
    // 150 is narrow enough to break the link. The ASSERT_GE below stops the test if a font change
    // ever lets it fit on one line, as the clicks would then prove nothing about split links.
    const auto string = laidOut("看 https://docs.tuqora.test/guide/a-long-path-name 吧", 150);
    std::vector<QRectF> parts;
    for (const auto& piece : string->itemWrapArray()) {
        if (piece.type == KwHypertextItem::kLink) {
            parts.push_back(piece.rectItem);
        }
    }
    ASSERT_GE(parts.size(), 2u);
    QWidget window;
    window.resize(200, 120);
    // The window owns the view as its Qt parent, so the view isn't deleted here.
    auto* view = new TqHyperTextView(&window);
    view->setHyperString(string);
    std::vector<QUrl> opened;
    view->setLinkHandler([&](const QUrl& url) { opened.push_back(url); });
    ASSERT_TRUE(tqUiShowWindow(window));
    TqUiPointer pointer(&window);
    for (const QRectF& part : parts) {
        pointer.click(view, part.center().toPoint());
        pointer.pause();
    }
    // One opening per part. It is fatal because opened[0] is read further down.
    ASSERT_EQ(opened.size(), parts.size());
    for (const QUrl& url : opened) {
        EXPECT_EQ(url, QUrl(QStringLiteral("https://docs.tuqora.test/guide/a-long-path-name")));
    }
    EXPECT_EQ(view->linkAt(parts[0].center()), opened[0]);
    EXPECT_TRUE(view->linkAt(QPointF(1, 1)).isEmpty());
    // A drag that selects over a link opens nothing.
    pointer.press(view, parts[0].center().toPoint());
    // The press lands on the link's first part and the release near the view's top left corner,
    // over the text before the link. The count of opened links must stay as it was, while the
    // selection must hold something.
    pointer.moveTo(view, QPoint(2, 2));
    pointer.release(view, QPoint(2, 2));
    EXPECT_EQ(opened.size(), parts.size());
    EXPECT_FALSE(view->selectedText().isEmpty());
}

TEST(TqHyperTextView, SelectionCopiesThePlainTextWithFaceCodes) {
    // Positions count characters of the plain text: the first face code takes 2 to 5, the newline
    // is 6, the tab is 9 and the text ends at 14. The tab comes back as a single space in the
    // copied text.
    const auto string = laidOut("好的[微笑]\n明天\t见[强]", 120);
    QWidget window;
    window.resize(200, 120);
    auto* view = new TqHyperTextView(&window);
    view->setHyperString(string);
    ASSERT_TRUE(tqUiShowWindow(window));

    // An end past the text is cut back to its length, here from 100 to 14.
    view->setSelection(0, 100);
    EXPECT_EQ(view->selectedText(), QStringLiteral("好的[微笑]\n明天 见[强]"));
    // The end is exclusive, so 1 to 3 gives characters 1 and 2. Positions set in code may split a
    // face code; those found from a point may not, as checked below.
    view->setSelection(1, 3);
    EXPECT_EQ(view->selectedText(), QStringLiteral("的["));

    // By mouse: from the left of the first line to the right of the
    // second, then the copy key.
    TqUiPointer pointer(&window);
    pointer.press(view, QPoint(0, 5));
    pointer.moveTo(view, QPoint(view->width() - 1, view->height() - 1));
    pointer.release(view, QPoint(view->width() - 1, view->height() - 1));
    EXPECT_EQ(view->selectedText(), QStringLiteral("好的[微笑]\n明天 见[强]"));
    view->setFocus();
    QKeyEvent copyKey(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    // sendEvent delivers the key before it returns, so the clipboard can be read on the next line.
    QCoreApplication::sendEvent(view, &copyKey);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("好的[微笑]\n明天 见[强]"));
    // A face is selected whole or not at all.
    const QRectF face = string->itemWrapArray()[1].rectItem;
    // Piece 1 is the face, after the two characters of piece 0. A point left of its middle gives
    // the position before the code, 2, and a point right of it the position after its four
    // characters, 6.
    EXPECT_EQ(view->positionAt(face.center() - QPointF(2, 0)), 2);
    EXPECT_EQ(view->positionAt(face.center() + QPointF(2, 0)), 6);

    // Outside the text: the nearest place on the line, an empty line too.
    TqHyperTextView lines;
    lines.setHyperString(laidOut("a\n\nb", 120));
    // In "a\n\nb" the empty second line still has a piece of its own, at position 2, between the
    // two newlines. Points beyond the text give its ends, 0 and 4.
    const qreal second = lines.hyperString()->itemWrapArray()[1].rectItem.center().y();
    EXPECT_EQ(lines.positionAt(QPointF(-5, second)), 2);
    EXPECT_EQ(lines.positionAt(QPointF(500, 500)), 4);
    EXPECT_EQ(lines.positionAt(QPointF(-5, -5)), 0);
}

TEST(TqHyperTextView, Screenshots) {
    for (const qreal width : kWidths) {
        QWidget panel;
        panel.setAutoFillBackground(true);
        QPalette colours = panel.palette();
        colours.setColor(QPalette::Window, QColor(245, 245, 245));
        panel.setPalette(colours);
        auto* column = new QVBoxLayout(&panel);
        column->setSizeConstraint(QLayout::SetFixedSize);
        column->setSpacing(8);
        std::vector<TqHyperTextView*> views;
        for (const char* text : kTexts) {
            auto* view = new TqHyperTextView();
            view->setAutoFillBackground(true);
            QPalette white = view->palette();
            white.setColor(QPalette::Window, Qt::white);
            view->setPalette(white);
            // The layout must be set before sizeHint is read on the next line, since the hint
            // comes from it.
            view->setHyperString(laidOut(text, width));
            view->setFixedSize(view->sizeHint());
            column->addWidget(view);
            views.push_back(view);
        }
        // Characters 4 up to 15 of the second text are "quick brown", so the picture also shows a
        // selection.
        views[1]->setSelection(4, 15);
        panel.adjustSize();
        const QImage shot = panel.grab().toImage();
        EXPECT_FALSE(shot.isNull());
        shot.save(tqUiScreenshotPath(QStringLiteral("chat"),
                                     QStringLiteral("richtext-%1").arg(static_cast<int>(width))));
    }
}

}  // namespace

namespace {

// The message font measured at every candidate, without shaped estimates.
class EveryCandidateMeasured final : public TqHyperTextMeasurer {
public:
    // Forwards to the shared message font measurer, as the two methods below do, so that both
    // layouts work from the same numbers and a difference can come only from how the breaks were
    // found.
    qreal stringWidth(const QString& text) const override {
        return TqMessageFontMeasurer::shared().stringWidth(text);
    }
    QSizeF unitSize() const override { return TqMessageFontMeasurer::shared().unitSize(); }
    qreal fieldAllowance() const override {
        return TqMessageFontMeasurer::shared().fieldAllowance();
    }
};

// Texts whose lines are cut where the characters either side join or
// depend on each other: kerning pairs, ligatures, combining marks, emoji,
// punctuation of another script after Latin; a long line after a carriage
// return and line feed; links and text cut from one shaping of their lines,
// with every kind of line break, and punctuation carried alone onto a line.
const char* const kJoiningTexts[] = {
    "office fi ffi Tr. To. Wa. Yo AVAVAV WAVE Type fluffy affiliation",
    "ok，好的。Yes，那就这样：明天 10:00 见！(好) \"quoted\" 'single'",
    "The build is green again, please pull the latest main before you push.",
    "这个问题我看了一下，应该是缓存没有及时刷新导致的，我下午改一下再发版本。",
    "Meeting notes: 1) release on Friday 2) check www.example.com/status 3) update the changelog",
    "cafe\u0301 re\u0301sume\u0301 naïve déjà vu, Ελληνικά και Русский текст",
    "好😀😀ok👍🏽 fine 家庭 ✔️ done 😀",
    "a\r\n一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十",
    "see https://x.test/a，请看 www.y.test/ok。then\nT.\r\n\r\n,x Wa https://fi.test/ffi fi",
    ("第一行\u2028第二行\u2029\v第三行\u0085Yo\f。\n 1) ，。(好) "
     "一二三四五六七八九十一二三四五六七八。"),
};

TEST(TqHyperTextView, ShapedEstimatesBreakLinesWhereMeasuringEveryCandidateDoes) {
    // Declared ahead of the strings because measured is given its address and must not outlive it.
    const EveryCandidateMeasured exact;
    std::vector<const char*> texts(std::begin(kTexts), std::end(kTexts));
    texts.insert(texts.end(), std::begin(kJoiningTexts), std::end(kJoiningTexts));
    for (const char* text : texts) {
        for (const qreal width : {60.0, 90.0, 130.0, 180.0, 250.0, 320.0, 420.0}) {
            SCOPED_TRACE(testing::Message() << text << " at " << width);
            TqHyperString estimated;
            TqHyperString measured(&exact);
            const QString string = QString::fromUtf8(text);
            EXPECT_EQ(estimated.fixSizeWithWidth(width, string, 0),
                      measured.fixSizeWithWidth(width, string, 0));
            // Fatal because the loop reads both arrays by the same index. Rectangles and texts are
            // both compared: a break moved by one character could leave the number of pieces
            // unchanged.
            ASSERT_EQ(estimated.itemWrapArray().size(), measured.itemWrapArray().size());
            for (std::size_t i = 0; i < measured.itemWrapArray().size(); ++i) {
                EXPECT_EQ(estimated.itemWrapArray()[i].rectItem,
                          measured.itemWrapArray()[i].rectItem);
                EXPECT_EQ(estimated.itemWrapArray()[i].text, measured.itemWrapArray()[i].text);
            }
        }
    }
}

}  // namespace
