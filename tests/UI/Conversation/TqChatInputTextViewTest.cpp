/*
 * Exercises the chat input with real picture files: its content read back as trimmed text and as a
 * list of picture paths, the size pictures are shown at, selecting one by a click, and pasting.
 * The fixture writes pictures into a temporary directory, fill() puts them and text into the
 * shared input in order, and the tests then read the document or the shown widget. Positions count
 * characters, a picture being one.
 */
#include <gtest/gtest.h>

#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QTextDocument>
#include <QtWidgets/QWidget>

#include <filesystem>

#include "UI/Conversation/TqChatInputTextView.h"
#include "support/TqTestHome.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

// Picture files made for the test, by size.
class ChatInputViewTest : public ::testing::Test {
protected:
    QString picture(const QString& name, QSize size = {40, 30}, QColor color = Qt::darkCyan) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        const QString path = QString::fromStdString((dir / name.toStdString()).string());
        image.save(path);
        return path;
    }
    // Fills the input from pieces: a piece naming a picture file (made by
    // picture()) inserts that picture, any other is typed as text.
    void fill(const QStringList& pieces) {
        input.clear();
        for (const QString& piece : pieces) {
            if (piece.endsWith(QStringLiteral(".png"))) {
                // An ASSERT that fails here only leaves fill(); the calling test goes on with a
                // partly filled input.
                ASSERT_TRUE(input.insertPicture(piece));
            } else {
                input.insertText(piece);
            }
        }
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::filesystem::path dir = tqMakeTempDir("tq-chat-input-");
    TqChatInputTextView input;
};

}  // namespace

TEST_F(ChatInputViewTest, PlainTextDropsPicturesAndPathsKeepTextOrder) {
    const QString p1 = picture("one.png");
    const QString p2 = picture("two.png", {20, 20}, Qt::red);
    struct Case {
        const char* what;
        QStringList pieces;
        QString text;
        QStringList paths;
    };
    // Blanks are trimmed at the ends but kept inside: " 中 间 " becomes "中 间". Dropping a picture
    // leaves the breaks on both sides of it, so "一\n" and "\n二" give two in a row.
    const Case cases[] = {
        {"blanks only", {"  \n \t "}, "", {}},
        {"a picture and blanks", {" ", p1, "  \n"}, "", {p1}},
        {"letters around a picture joined", {"ab", p1, "cd"}, "abcd", {p1}},
        {"pictures and text in order", {p2, " 中 间 ", p1}, "中 间", {p2, p1}},
        {"the same picture twice", {p1, p1, "x", p1}, "x", {p1, p1, p1}},
        {"lines keep their breaks", {"一\n", p1, "\n二"}, "一\n\n二", {p1}},
    };
    for (const auto& c : cases) {
        fill(c.pieces);
        const auto text = tq::chatinput::plainString(*input.document());
        // Blanks alone still give a string, an empty one, unlike the cleared input at the end,
        // where getPlainString() has no value.
        ASSERT_TRUE(text) << c.what;
        EXPECT_EQ(*text, c.text) << c.what;
        EXPECT_EQ(tq::chatinput::imagePaths(*input.document()), c.paths) << c.what;
    }
    input.clear();
    EXPECT_FALSE(input.getPlainString());
    EXPECT_TRUE(input.getImgaeArray().empty());
}

TEST_F(ChatInputViewTest, PicturesAreAtMostOneHundredPointsHighAndCountOneCharacter) {
    // A height of 300 is cut to 100 and the width by the same factor, 90 to 30; 120 by 80 is low
    // enough to stay, wide as it is.
    EXPECT_EQ(tq::chatinput::pictureDisplaySize({90, 300}), QSizeF(30, 100));
    EXPECT_EQ(tq::chatinput::pictureDisplaySize({120, 80}), QSizeF(120, 80));
    fill({"ab", picture("tall.png", {90, 300}), "c"});
    EXPECT_EQ(input.textLength(), 4);
    input.resize(300, 200);
    ASSERT_TRUE(tqUiShowWindow(input));
    EXPECT_EQ(input.pictureRect(2).size(), QSizeF(30, 100));
    EXPECT_TRUE(input.pictureRect(0).isEmpty());
    EXPECT_FALSE(input.insertPicture(QString::fromStdString((dir / "missing.png").string())));
    EXPECT_EQ(input.textLength(), 4);
}

TEST_F(ChatInputViewTest, AClickSelectsAPictureWhichAloneGetsTheBlueFrame) {
    QWidget window;
    window.resize(360, 160);
    input.setParent(&window);
    input.setGeometry(window.rect());
    input.setFont(QFont(input.font().family(), 14));
    fill({"看这张：", picture("shot.png", {80, 60}, QColor(250, 220, 120)), "好看吗"});
    ASSERT_TRUE(tqUiShowWindow(window));
    // The four characters before the picture take positions 0 to 3, so the picture is at 4.
    const QRectF frame = input.pictureRect(4);
    ASSERT_FALSE(frame.isEmpty());
    TqUiPointer(&window).click(input.viewport(), frame.center().toPoint());
    EXPECT_EQ(input.selectedPicture(), 4);
    EXPECT_EQ(input.textCursor().selectedText(), QString(QChar::ObjectReplacementCharacter));
    const QImage shot = input.viewport()->grab().toImage();
    shot.save(tqUiScreenshotPath(QStringLiteral("conversation"),
                                 QStringLiteral("input-picture-selected")));
    const QPoint edge = QPoint(qRound(frame.left() + frame.width() / 2), qRound(frame.top()));
    // The grab is in device pixels, so the point in widget coordinates is scaled first.
    EXPECT_EQ(shot.pixelColor(edge * shot.devicePixelRatio()), QColor(6, 124, 235));

    // Together with a neighbour it is an ordinary selection.
    QTextCursor cursor = input.textCursor();
    cursor.setPosition(3);
    cursor.setPosition(5, QTextCursor::KeepAnchor);
    input.setTextCursor(cursor);
    EXPECT_EQ(input.selectedPicture(), -1);
    // The window would delete the input as its child, yet the input is a member of the fixture, so
    // it is taken out before the window goes.
    input.setParent(nullptr);
}

TEST_F(ChatInputViewTest, WithoutADelegatePastingDoesNothing) {
    QGuiApplication::clipboard()->setText(QStringLiteral("粘贴的字"));
    input.paste();
    EXPECT_TRUE(input.isTextEmpty());
    EXPECT_FALSE(input.acceptDrops());
    EXPECT_FALSE(input.viewport()->acceptDrops());
}
