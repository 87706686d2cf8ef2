/*
 * Tests the two steps that turn a chat text into drawable pieces: splitHypertext cuts it into
 * text, face and link items, and fixSizeWithWidth lays those out as rectangles within a width.
 * TqFakeFaces decides which codes are faces, and TqFakeMeasurer gives fixed character widths, so
 * the places can be worked out by hand. The helpers write items and pieces as short strings to
 * compare with a table. A TqHyperString keeps its items and its last layout between calls, so
 * tests that need a fresh start build a new one.
 */
#include <gtest/gtest.h>

#include "TqChatTextFakes.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "UI/Chat/RichText/TqHyperString.h"

namespace {

// "T:text", "F:code" or "L:text>url" per item.
QStringList described(const std::vector<KwHypertextItem>& items) {
    QStringList out;
    for (const KwHypertextItem& item : items) {
        switch (item.type) {
            case KwHypertextItem::kText:
                out << QStringLiteral("T:") + item.text;
                break;
            case KwHypertextItem::kFace:
                out << QStringLiteral("F:") + item.text;
                // Checked here so that a parse test comparing codes also proves that the face item
                // carries its picture.
                EXPECT_FALSE(item.image.isNull());
                break;
            case KwHypertextItem::kLink:
                out << QStringLiteral("L:") + item.text + QLatin1Char('>') +
                           QString::fromUtf8(item.url.toEncoded());
                break;
            default:
                // An unforeseen type becomes "?:", which no table expects, so it fails the
                // comparison.
                out << QStringLiteral("?:") + item.text;
        }
    }
    return out;
}

// The bar separates items, so no expected text may contain one. Skipping empty parts makes "" an
// empty list instead of a list with one empty string.
QStringList split(const char* expected) {
    return QString::fromUtf8(expected).split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

// `source` stays 0 unless a case names another; with kSourceHistory bracket codes stay text.
struct ParseCase {
    const char* text;
    const char* items;
    int source = 0;
};

// Builds a new object for each case, then compares both the returned items and those the object
// keeps, which must agree.
void expectParses(const ParseCase& c) {
    SCOPED_TRACE(c.text);
    TqFakeMeasurer measurer;
    TqFakeFaces faces;
    TqHyperString string(&measurer, faces.setting.get());
    const auto items = string.splitHypertext(QString::fromUtf8(c.text), c.source);
    ASSERT_TRUE(items.has_value());
    EXPECT_EQ(described(*items), split(c.items));
    EXPECT_EQ(described(string.itemArray()), split(c.items));
}

// A code runs from the last opening bracket before a closing one: "[a[微笑]" gives the text "[a" and
// a face, while "[微[笑]" ends in the unknown "[笑]" and stays text. What is no face joins the text
// around it, so "[未知]x[微笑" is one item. Links are still found in history text.
TEST(TqHyperStringParse, FaceCodesInBrackets) {
    // [大哭] is a known name without a picture.
    const ParseCase cases[] = {
        {"[微笑]", "F:[微笑]"},
        {"a[微笑]b[OK]", "T:a|F:[微笑]|T:b|F:[OK]"},
        {"[[微笑]]", "T:[|F:[微笑]|T:]"},
        {"[a[微笑]", "T:[a|F:[微笑]"},
        {"[微[笑]", "T:[微[笑]"},
        {"[未知]x[微笑", "T:[未知]x[微笑"},
        {"微笑][", "T:微笑]["},
        {"[大哭][ok]", "T:[大哭][ok]"},
        {"[微笑][微笑]", "F:[微笑]|F:[微笑]"},
        {"[微笑]", "T:[微笑]", TqHyperString::kSourceHistory},
        {"a[微笑]http://x.test", "T:a[微笑]|L:http://x.test>http://x.test",
         TqHyperString::kSourceHistory},
    };
    for (const ParseCase& c : cases) {
        expectParses(c);
    }
}

TEST(TqHyperStringParse, LinkPrefixesInAnyLetterCase) {
    const ParseCase cases[] = {
        {"看http://a.test/x，好", "T:看|L:http://a.test/x>http://a.test/x|T:，好"},
        {"看HTTP://A.TEST/x，好", "T:看|L:HTTP://A.TEST/x>http://a.test/x|T:，好"},
        {"看hTtP://a.test/x，好", "T:看|L:hTtP://a.test/x>http://a.test/x|T:，好"},
        {"https://a.test", "L:https://a.test>https://a.test"},
        {"HTTPS://a.test", "L:HTTPS://a.test>https://a.test"},
        {"HttpS://a.test", "L:HttpS://a.test>https://a.test"},
        {"www.example.com/p 好", "L:www.example.com/p>http://www.example.com/p|T: 好"},
        {"WWW.EXAMPLE.COM 好", "L:WWW.EXAMPLE.COM>http://www.example.com|T: 好"},
        {"wWw.example.com", "L:wWw.example.com>http://www.example.com"},
        // Other schemes stay text.
        {"ftp://a.test/f 和 FTP://a.test", "T:ftp://a.test/f 和 FTP://a.test"},
        {"mailto:a@b.test", "T:mailto:a@b.test"},
        // Two links, the terminator beginning the text between them.
        {"http://a.test,http://b.test",
         "L:http://a.test>http://a.test|T:,|L:http://b.test>http://b.test"},
        // A prefix alone makes no URL, nor a part that is no link: both stay
        // in the text around them.
        {"http:// x", "T:http:// x"},
        {"看 http://a..b 和 https://a.test",
         "T:看 http://a..b 和 |L:https://a.test>https://a.test"},
        // A path in CJK characters is percent-escaped as UTF-8.
        {"https://a.test/文档?q=词",
         "L:https://a.test/文档?q=词>https://a.test/%E6%96%87%E6%A1%A3?q=%E8%AF%8D"},
    };
    for (const ParseCase& c : cases) {
        expectParses(c);
    }
}

// The terminator is not lost: it opens the following text, so with a comma the second item is
// ",b".
TEST(TqHyperStringParse, EachTerminatorEndsALinkAndBeginsTheNextText) {
    const char16_t terminators[] = {u' ',   u'\t',  u'\n', u'\v', u'\f', u'\r', 0x0085,
                                    0x00A0, 0x3000, u',',  u'，', u'。', u'"'};
    for (const char16_t t : terminators) {
        SCOPED_TRACE(static_cast<int>(t));
        const QString text = QStringLiteral("http://a.test") + QChar(t) + QStringLiteral("b");
        const auto items = TqHyperString::parseURL(text);
        ASSERT_EQ(items.size(), 2u);
        EXPECT_EQ(items[0].type, KwHypertextItem::kLink);
        EXPECT_EQ(items[0].text, QStringLiteral("http://a.test"));
        EXPECT_EQ(items[1].type, KwHypertextItem::kText);
        EXPECT_EQ(items[1].text, QString(QChar(t)) + QStringLiteral("b"));
    }
    // Characters outside the set belong to the link.
    const auto items = TqHyperString::parseURL(QStringLiteral("http://a.test/x;y、z"));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].type, KwHypertextItem::kLink);
}

TEST(TqHyperStringParse, WwwWithoutADetectedLinkEndsLinkDetection) {
    const char* alone = "www.好 没有链接";
    ASSERT_FALSE(CoreUtils::detectTextURL(alone));
    expectParses({"看www.好 没有链接", "T:看www.好 没有链接"});
    // Everything after the uncounted "www." stays text, a later link too:
    // here the detector finds none from "www." on.
    expectParses({"http://a.test 和 www.好", "L:http://a.test>http://a.test|T: 和 www.好"});
}

// A link's host is what a name server takes: at most 253 characters, no
// empty label. Anything else is text, however long.
TEST(TqHyperStringParse, AHostTooLongOrWithAnEmptyLabelIsNoLink) {
    const QString label63 = QString(63, QLatin1Char('a'));
    // Three labels of 63 and one of 61 with their dots: 253 characters.
    const QString host253 =
        QStringList{label63, label63, label63, QString(61, QLatin1Char('b'))}.join(
            QLatin1Char('.'));
    // Guards the sum, since the second case below adds one letter to reach 254, the first length
    // refused.
    ASSERT_EQ(host253.size(), 253);
    // 5000 x 4 = 20000 characters, exactly kTextCap, and the parse at the end still gives the text
    // whole.
    const QString manyWww = QStringLiteral("www.").repeated(5000);
    struct Case {
        QString text;
        bool link;
    };
    // A dot at the beginning or end of the host, or two in a row, leaves an empty label. A host in
    // brackets with a port, or one written in numbers, is accepted too.
    const Case cases[] = {
        {QStringLiteral("http://") + host253, true},
        {QStringLiteral("http://") + host253 + QStringLiteral("c/x"), false},
        {manyWww, false},
        {manyWww + QStringLiteral("example.com"), false},
        {QStringLiteral("www."), false},
        {QStringLiteral("http://a..b.test"), false},
        {QStringLiteral("http://.a.test"), false},
        {QStringLiteral("https://a.test./x"), false},
        {QStringLiteral("www.example.com"), true},
        {QStringLiteral("http://[::1]:8080/x"), true},
        {QStringLiteral("http://127.0.0.1/x"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.left(40).toStdString());
        // Takes the whole string as one candidate and gives one item, with the text unchanged
        // whether or not it is a link.
        const KwHypertextItem item = TqHyperString::createHypertextItemByString(c.text);
        EXPECT_EQ(item.type, c.link ? KwHypertextItem::kLink : KwHypertextItem::kText);
        EXPECT_EQ(item.text, c.text);
    }
    // The message of 5,000 "www." is one text, nothing to click.
    TqFakeMeasurer measurer;
    TqFakeFaces faces;
    TqHyperString string(&measurer, faces.setting.get());
    const auto items = string.splitHypertext(manyWww, 0);
    ASSERT_TRUE(items.has_value());
    EXPECT_EQ(described(*items), QStringList{QStringLiteral("T:") + manyWww});
}

// Every "www." asks whether a link follows: a lone "www." is text, part of
// the text around it, and the real link after them is one.
TEST(TqHyperStringParse, LoneWwwBeforeALinkAreText) {
    expectParses({"www. www.，https://a.test", "T:www. www.，|L:https://a.test>https://a.test"});
    const QString hostile =
        QStringLiteral("www. ").repeated(3990) + QStringLiteral("https://a.test/x");
    const auto items = TqHyperString::parseURL(hostile);
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.back().type, KwHypertextItem::kLink);
    EXPECT_EQ(items.back().url, QUrl(QStringLiteral("https://a.test/x")));
    // One text before it: the lone "www." are part of it.
    ASSERT_EQ(items.size(), 2U);
    EXPECT_EQ(items.front().type, KwHypertextItem::kText);
}

TEST(TqHyperStringParse, AnEmptyTextKeepsTheItems) {
    TqFakeMeasurer measurer;
    TqFakeFaces faces;
    TqHyperString string(&measurer, faces.setting.get());
    ASSERT_TRUE(string.splitHypertext(QStringLiteral("a"), 0).has_value());
    // No value means nothing was parsed, which differs from an empty list; the items of "a" stay.
    EXPECT_FALSE(string.splitHypertext(QString(), 0).has_value());
    EXPECT_EQ(described(string.itemArray()), split("T:a"));
}

// "x,y,w,h:text" per piece, text with "\n" written as "⏎".
QStringList pieces(const TqHyperString& string) {
    QStringList out;
    for (const KwHypertextFormatItem& piece : string.itemWrapArray()) {
        QString text = piece.text;
        text.replace(QLatin1Char('\n'), QStringLiteral("⏎"));
        const QRectF& r = piece.rectItem;
        // The text is filled in last, so a percent sign with a digit in it is not taken for a
        // placeholder.
        out << QStringLiteral("%1,%2,%3,%4:%5")
                   .arg(r.x())
                   .arg(r.y())
                   .arg(r.width())
                   .arg(r.height())
                   .arg(text);
    }
    return out;
}

// `size` is the widest line plus the allowance of 4, and the sum of the line heights.
struct LayoutCase {
    const char* name;
    const char* text;
    qreal width;
    const char* pieces;
    QSizeF size;
};

// A run is filled until the next character no longer fits: at width 50 three characters of 14 make
// 42, so seven need three lines. A face does not split: after 42 its 16 would reach 58, so it
// moves down. A line break opens the piece of the next line and has no width. Even a width of 10
// takes one character of 14 per line, so the layout still moves forward.
TEST(TqHyperStringLayout, PiecesAtTheirPlaces) {
    // Units: ASCII 7, others 14, lines 20 high, faces 16, allowance 4.
    const LayoutCase cases[] = {
        {"one short run", "abc", 100, "0,0,21,20:abc", {21 + 4, 20}},
        {"a run wrapped at the width",
         "一二三四五六七",
         50,
         "0,0,42,20:一二三|0,20,42,20:四五六|0,40,14,20:七",
         {42 + 4, 60}},
        {"narrow characters fill past the estimate",
         "abcdefghij",
         50,
         "0,0,49,20:abcdefg|0,20,21,20:hij",
         {49 + 4, 40}},
        {"a width below one unit", "一二", 10, "0,0,14,20:一|0,20,14,20:二", {14 + 4, 40}},
        {"below one unit after a face",
         "[微笑]一",
         10,
         "0,0,16,16:[微笑]|0,16,14,20:一",
         {16 + 4, 36}},
        {"a trailing newline", "ab\n", 100, "0,0,14,20:ab|0,20,0,20:⏎", {14 + 4, 40}},
        {"two newlines in a row",
         "a\n\nb",
         100,
         "0,0,7,20:a|0,20,0,20:⏎|0,40,7,20:⏎b",
         {7 + 4, 60}},
        {"carriage return and line feed end one line",
         "a\r\nb",
         100,
         "0,0,7,20:a|0,20,7,20:\r⏎b",
         {7 + 4, 40}},
        {"a face at the line end moves down",
         "一二三[微笑]",
         50,
         "0,0,42,20:一二三|0,20,16,16:[微笑]",
         {42 + 4, 36}},
        {"a face that fits stays",
         "一二[微笑]",
         50,
         "0,0,28,20:一二|28,0,16,16:[微笑]",
         {44 + 4, 20}},
        {"faces in a width below 16",
         "[微笑][OK]",
         10,
         "0,0,16,16:[微笑]|0,16,16,16:[OK]",
         {16 + 4, 32}},
        {"a face line as tall as the face",
         "[微笑]\na",
         100,
         "0,0,16,16:[微笑]|16,0,0,20:|0,20,7,20:⏎a",
         {16 + 4, 40}},
        {"a link split over two lines",
         "看http://a.test/abc",
         60,
         "0,0,14,20:看|14,0,42,20:http:/|0,20,56,20:/a.test/|0,40,21,20:abc",
         {56 + 4, 60}},
        {"tabs become spaces", "a\tb", 100, "0,0,21,20:a b", {21 + 4, 20}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        TqFakeMeasurer measurer;
        TqFakeFaces faces;
        TqHyperString string(&measurer, faces.setting.get());
        // In the link case 看 takes 14 of 60, leaving room for six narrow characters (42); the next
        // line holds eight (56), so the size is 60 x 60.
        EXPECT_EQ(string.fixSizeWithWidth(c.width, QString::fromUtf8(c.text), 0), c.size);
        EXPECT_EQ(pieces(string), split(c.pieces));
        // The pieces cover the text (tabs as spaces) in order.
        QString covered;
        // Joined together, the pieces must give the text back: wrapping may neither drop nor
        // repeat a character, line breaks included.
        for (const auto& piece : string.itemWrapArray()) {
            covered += piece.text;
        }
        EXPECT_EQ(covered, QString::fromUtf8(c.text).replace(QLatin1Char('\t'), QLatin1Char(' ')));
    }
}

TEST(TqHyperStringLayout, AnEmojiPairIsNeverSplit) {
    TqFakeMeasurer measurer;
    TqFakeFaces faces;
    TqHyperString string(&measurer, faces.setting.get());
    // Two surrogate pairs measure 28 each (14 per unit): one per line.
    string.fixSizeWithWidth(30, QStringLiteral("😀😀"), 0);
    // One pair takes 28 of the 30, and a second would need 56, so each piece holds one whole pair.
    EXPECT_EQ(pieces(string),
              QStringList({QStringLiteral("0,0,28,20:😀"), QStringLiteral("0,20,28,20:😀")}));
}

TEST(TqHyperStringLayout, TheSameWidthAnswersFromTheLastLayout) {
    TqFakeMeasurer measurer;
    TqFakeFaces faces;
    TqHyperString string(&measurer, faces.setting.get());
    // Width 0 on a new object: nothing parsed.
    EXPECT_EQ(string.fixSizeWithWidth(0, QStringLiteral("abc"), 0), QSizeF(0, 0));
    // Still unparsed, so the next call with a real width takes its own text.
    EXPECT_FALSE(string.isParsed());

    const QString text = QStringLiteral("一二三四五六七八九十一二三四五六七八九十");
    const QSizeF wide = string.fixSizeWithWidth(100, text, 0);
    const int measured = measurer.measured;
    EXPECT_EQ(string.fixSizeWithWidth(100, text, 0), wide);
    EXPECT_EQ(measurer.measured, measured);

    // Another width lays the same items out again; another text on the
    // same object is not looked at.
    const QSizeF narrow = string.fixSizeWithWidth(50, QStringLiteral("别的"), 0);
    // At 50 three of the twenty characters fit a line, so seven lines of 20 are needed; at 100
    // seven fit, which makes three.
    EXPECT_EQ(narrow, QSizeF(42 + 4, 7 * 20));
    EXPECT_EQ(string.itemWrapArray().front().text, QStringLiteral("一二三"));
    // Once parsed, the object keeps its first text; a changed text needs a new object.
    EXPECT_EQ(string.fixSizeWithWidth(100, QStringLiteral("别的"), 0), wide);
    EXPECT_EQ(string.maxWidth(), 100);
    // An empty text: the zero size and no pieces.
    TqHyperString empty(&measurer, faces.setting.get());
    EXPECT_EQ(empty.fixSizeWithWidth(100, QString(), 0), QSizeF(0, 0));
    EXPECT_TRUE(empty.itemWrapArray().empty());
}

TEST(TqHyperStringLayout, ShortLinesAreNotMeasuredCharacterByCharacter) {
    TqFakeMeasurer measurer;
    TqFakeFaces faces;
    TqHyperString string(&measurer, faces.setting.get());
    // 10 units fit a line of 140: the first nine characters of each line
    // are not measured.
    string.fixSizeWithWidth(140, QString(30, QChar(u'中')), 0);
    EXPECT_EQ(string.itemWrapArray().size(), 3u);
    // At most 7 measurements, two per line and one more; measuring each of the 30 characters would
    // exceed that.
    EXPECT_LE(measurer.measured, 3 * 2 + 1);
}

TEST(TqHyperStringLayout, ATextPastTheCapIsCut) {
    TqFakeMeasurer measurer;
    TqFakeFaces faces;
    TqHyperString string(&measurer, faces.setting.get(), 10);
    string.fixSizeWithWidth(1000, QStringLiteral("0123456789abcdef"), 0);
    // Sixteen characters with a cap of 10 leave ten and the ellipsis, so the result is one longer
    // than the cap.
    ASSERT_EQ(string.itemArray().size(), 1u);
    EXPECT_EQ(string.itemArray()[0].text, QStringLiteral("0123456789…"));
    // A surrogate pair at the cut is not halved.
    TqHyperString pair(&measurer, faces.setting.get(), 10);
    pair.fixSizeWithWidth(1000, QStringLiteral("012345678😀x"), 0);
    // The pair starts at the tenth unit, so a cut after ten would keep its first half; both halves
    // go, and nine characters remain before the ellipsis.
    EXPECT_EQ(pair.itemArray()[0].text, QStringLiteral("012345678…"));
    EXPECT_EQ(TqHyperString::kTextCap, 20000);
}

}  // namespace
