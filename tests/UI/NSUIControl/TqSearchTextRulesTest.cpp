/*
 * Checks the rules behind the search box as plain functions, without any widget. The first two
 * tests cover the cleaning of text, with a length limit and with a caret that is carried along.
 * The last one feeds field sizes and state flags into the rectangle functions and compares the
 * results with fixed numbers.
 */
#include <gtest/gtest.h>

#include <QtCore/QString>

#include "UI/NSUIControl/TqSearchTextRules.h"

namespace {

using tq::searchText::Cleaned;
using tq::searchText::FieldMetrics;

// U+1F600, two UTF-16 units.
const QString kSmile = QString::fromUtf8("\xF0\x9F\x98\x80");

}  // namespace

TEST(TqSearchTextRulesTest, CleaningMakesOneLineWithoutLeadingOrDoubledSpaces) {
    struct Case {
        const char* what;
        QString text;
        int maxLength;
        QString cleaned;
    };
    const QString hundredAndFifty = QString(150, QLatin1Char('x'));
    // A limit of 0 means none. The limit counts UTF-16 units: at 3 the cut would split the two
    // units of kSmile, so both go, while at 4 they fit. Folding comes first: "a    b    c" becomes
    // "a b c" and then "a b", whereas cutting first would leave only "a ". A trailing space has to
    // stay, or a space typed between two words would vanish before the second word.
    const Case cases[] = {
        {"the example", QStringLiteral("  a  b\n c"), 0, QStringLiteral("a b c")},
        {"150 pasted at a limit of 100", hundredAndFifty, 100, QString(100, QLatin1Char('x'))},
        {"no limit keeps everything", hundredAndFifty, 0, hundredAndFifty},
        {"a character beyond the plane at the cut stays out whole",
         QStringLiteral("ab") + kSmile + QStringLiteral("c"), 3, QStringLiteral("ab")},
        {"the same character before the cut stays", QStringLiteral("ab") + kSmile, 4,
         QStringLiteral("ab") + kSmile},
        {"spaces only", QStringLiteral("     "), 0, QString()},
        {"line feeds only", QStringLiteral("\n\n\n"), 0, QString()},
        {"spaces around a line feed fold as one run", QStringLiteral("a \n b"), 0,
         QStringLiteral("a b")},
        {"a trailing space stays", QStringLiteral("搜索 "), 0, QStringLiteral("搜索 ")},
        {"the cut comes after folding", QStringLiteral("a    b    c"), 3, QStringLiteral("a b")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(tq::searchText::clean(c.text, c.maxLength), c.cleaned);
    }
}

// The new caret is the number of kept characters that stood before the old one.
TEST(TqSearchTextRulesTest, TheCaretKeepsItsPlaceAmongTheKeptCharacters) {
    // "  a  b|  c": two leading spaces and one of each pair go before it.
    EXPECT_EQ(tq::searchText::clean(QStringLiteral("  a  b  c"), 0, 6),
              (Cleaned{QStringLiteral("a b c"), 3}));
    // A caret past the cut stands at the end.
    EXPECT_EQ(tq::searchText::clean(QStringLiteral("abcdef"), 4, 6),
              (Cleaned{QStringLiteral("abcd"), 4}));
    // Both line feeds are dropped, so nothing kept lies before the caret and it lands at 0.
    EXPECT_EQ(tq::searchText::clean(QStringLiteral("\n\nab"), 0, 1),
              (Cleaned{QStringLiteral("ab"), 0}));
}

TEST(TqSearchTextRulesTest, TheInnerFieldsRectanglesWithAndWithoutTheMagnifier) {
    // The sizes stay fixed for all cases; only the three flags change.
    FieldMetrics field;
    field.width = 306;
    field.height = 22;
    field.lineHeight = 18;
    field.glyphWidth = 13;
    struct Case {
        const char* what;
        bool focused;
        bool hasText;
        bool hiddenIcon;
        QRectF text;
        QRectF placeholder;
        QRectF magnifier;
    };
    // Half the width is 153. The idle magnifier starts at 153 - 13 - 20 = 120, and without an icon
    // the start is 153 - 13 = 140. Focus or text moves it to 1. The text top is (22 - 18) / 2 = 2.
    // Without the icon the focused placeholder shrinks from 302 to 282, the 20 that the clear
    // button takes.
    const Case cases[] = {
        {"idle and empty: the magnifier beside the centred placeholder",
         false,
         false,
         false,
         {21, 2, 264, 18},
         {22, 1, 262, 18},
         {153 - 13 - 20, 1, 21, 20}},
        {"focused: at the left",
         true,
         false,
         false,
         {21, 2, 264, 18},
         {22, 1, 262, 18},
         {1, 1, 21, 20}},
        {"holding text: at the left",
         false,
         true,
         false,
         {21, 2, 264, 18},
         {22, 1, 262, 18},
         {1, 1, 21, 20}},
        {"no magnifier, idle",
         false,
         false,
         true,
         {1, 1, 286, 22},
         {2, 1, 302, 18},
         {153 - 13, 1, 1, 20}},
        {"no magnifier, focused: the placeholder leaves the clear button room",
         true,
         false,
         true,
         {1, 1, 286, 22},
         {2, 1, 282, 18},
         {1, 1, 1, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All three flags are set in each round, so nothing carries over from the case before.
        field.focused = c.focused;
        field.hasText = c.hasText;
        field.hiddenIcon = c.hiddenIcon;
        EXPECT_EQ(tq::searchText::searchTextRect(field), c.text);
        EXPECT_EQ(tq::searchText::placeholderRect(field), c.placeholder);
        EXPECT_EQ(tq::searchText::searchButtonRect(field), c.magnifier);
        // The clear button keeps the last 20 of the 306 in each state, whether it is shown or not.
        EXPECT_EQ(tq::searchText::cancelButtonRect(field), QRectF(286, 0, 20, 22));
    }
    // The field is centred in the box: (24 - 22) / 2 = 1 and (30 - 22) / 2 = 4.
    EXPECT_EQ(tq::searchText::innerFieldTop(24, 22), 1);
    EXPECT_EQ(tq::searchText::innerFieldTop(30, 22), 4);
}
