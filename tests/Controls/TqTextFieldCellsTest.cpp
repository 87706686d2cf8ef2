/*
 * Checks the cells that place, draw and edit text inside a field: one centres a single line
 * vertically, the other takes its rectangles and state from a search field. A fake search field
 * supplies fixed rectangles and switchable flags, and a small rig lends the cells a line edit as
 * their editor. The tests go from pure arithmetic and state tables to real widgets. The last one
 * compares the pixels of drawn text with those of the same text in the editor.
 */
#include "Controls/TqTextFieldCells.h"

#include <gtest/gtest.h>

#include <QtGui/QFontMetricsF>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QLineEdit>

#include <cmath>
#include <vector>

#include "Controls/TqKit.h"
#include "uisupport/TqUiPointer.h"

namespace {

// The rectangles all differ, the placeholder and the text by width alone (150 against 140), so a
// cell that returns the wrong one fails its test.
class FakeSearchField final : public TqSearchInnerTextFieldGeometry {
public:
    bool focus() const override { return focused; }
    bool isEdit() const override { return editing; }
    QRectF placeholderRect() const override { return {24, 4, 150, 18}; }
    QRectF searchTextRect() const override { return {24, 4, 140, 18}; }
    QRectF searchButtonRect() const override { return {4, 4, 16, 16}; }
    QRectF cancelButtonRect() const override { return {172, 4, 16, 16}; }
    bool focused = false;
    bool editing = false;
};

// The smallest rectangle holding the pixels darker than mid grey.
QRect inkOf(const QImage& image) {
    QRect ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 128) {
                ink |= QRect(x, y, 1, 1);
            }
        }
    }
    return ink;
}

// A field of `size` on white, with the field editor the cells are lent.
struct FieldWithEditor {
    explicit FieldWithEditor(QSize size) {
        field.resize(size);
        // Field and editor are both painted white so that the text is the only dark thing inkOf()
        // can find in a grab.
        field.setAutoFillBackground(true);
        QPalette white = field.palette();
        white.setColor(QPalette::Window, Qt::white);
        field.setPalette(white);
        editor = new QLineEdit(&field);
        // Hidden at the start, so a visible editor later proves that the cell showed it.
        editor->hide();
        QPalette plain = editor->palette();
        plain.setColor(QPalette::Base, Qt::white);
        editor->setPalette(plain);
    }
    QWidget field;
    QLineEdit* editor = nullptr;
};

}  // namespace

TEST(TqTextFieldCellsTest, TheVerticalInsetCentresTheTextAndMayGrowTheFrame) {
    struct Case {
        qreal field;
        qreal font;
        int inset;
    };
    // The inset is half the spare height rounded down, less 2. For 18 and 17 that is floor(0.5) -
    // 2 = -2, and for 30 and 16.2 it is floor(6.9) - 2 = 4.
    const std::vector<Case> cases = {
        {30, 17, 4},   // tall: floor(6.5) - 2
        {21, 17, 0},   // exactly the font plus four points
        {18, 17, -2},  // too short: the frame grows
        {30, 16.2, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TqVertCenterTextFieldCell::verticalInset(c.field, c.font), c.inset) << c.field;
    }
    const QFont font = tq::kitFont(13);
    const TqVertCenterTextFieldCell cell(font);
    const int inset = TqVertCenterTextFieldCell::verticalInset(30, QFontMetricsF(font).height());
    // The inset is added at the top and taken twice from the height, so the middle stays put; x
    // and width are untouched.
    EXPECT_EQ(cell.adjustedFrameToVerticallyCenterText(QRectF(5, 10, 100, 30)),
              QRectF(5, 10 + inset, 100, 30 - 2 * inset));
    const TqVertCenterTextFieldCell noFont;
    // Without a font the text height counts as 0: floor(15) - 2 = 13, which leaves 30 - 26 = 4
    // points of height.
    EXPECT_EQ(noFont.adjustedFrameToVerticallyCenterText(QRectF(0, 0, 100, 30)),
              QRectF(0, 13, 100, 4));
}

TEST(TqTextFieldCellsTest, ThePlaceholderFollowsFocusTextAndEditing) {
    using Placeholder = TqSearchInnerTextFieldCell::Placeholder;
    struct Case {
        bool focused;
        bool empty;
        bool editing;
        Placeholder shown;
    };
    // Without focus an empty field shows the centred placeholder whether or not it is editing.
    // With focus it moves to the left, and goes once editing begins. Any text hides it.
    const std::vector<Case> cases = {
        {false, true, false, Placeholder::Centred}, {false, true, true, Placeholder::Centred},
        {false, false, false, Placeholder::None},   {true, true, false, Placeholder::LeftAligned},
        {true, true, true, Placeholder::None},      {true, false, false, Placeholder::None},
        {true, false, true, Placeholder::None},
    };
    FakeSearchField field;
    TqSearchInnerTextFieldCell cell;
    cell.setParentField(&field);
    for (const Case& c : cases) {
        // The flags change after setParentField(), so the cell has to read them from the field on
        // each call and not keep a copy.
        field.focused = c.focused;
        field.editing = c.editing;
        EXPECT_EQ(TqSearchInnerTextFieldCell::placeholderFor(c.focused, c.empty, c.editing),
                  c.shown);
        EXPECT_EQ(cell.placeholder(c.empty ? QString() : QStringLiteral("张")), c.shown)
            << c.focused << c.empty << c.editing;
    }
}

TEST(TqTextFieldCellsTest, RectanglesComeFromTheFieldOrAreZero) {
    TqSearchInnerTextFieldCell cell;
    const QRectF bounds(0, 0, 200, 26);
    // With no parent field set there is nothing to ask, and each rectangle comes back as the
    // default one.
    EXPECT_EQ(cell.searchTextRectForBounds(bounds), QRectF());
    EXPECT_EQ(cell.searchButtonRectForBounds(bounds), QRectF());
    EXPECT_EQ(cell.cancelButtonRectForBounds(bounds), QRectF());
    FakeSearchField field;
    cell.setParentField(&field);
    // Bounds of 1 by 1 show that the result comes from the field and not from the argument.
    EXPECT_EQ(cell.searchTextRectForBounds(QRectF(0, 0, 1, 1)), field.searchTextRect());
    EXPECT_EQ(cell.searchButtonRectForBounds(bounds), field.searchButtonRect());
    EXPECT_EQ(cell.cancelButtonRectForBounds(bounds), field.cancelButtonRect());
}

TEST(TqTextFieldCellsTest, ScreenshotOfTheSearchBackgroundAndPlaceholders) {
    QImage shot(200, 60, QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::white);
    FakeSearchField field;
    TqSearchInnerTextFieldCell cell;
    cell.setParentField(&field);
    QPainter painter(&shot);
    TqSearchInnerTextFieldCell::drawBackgroundInRect(painter, QRectF(0, 0, 200, 26));
    cell.drawWithFrame(painter, QRectF(0, 0, 200, 26), QString());  // centred
    painter.translate(0, 30);
    TqSearchInnerTextFieldCell::drawBackgroundInRect(painter, QRectF(0, 0, 200, 26));
    field.focused = true;
    cell.drawWithFrame(painter, QRectF(0, 0, 200, 26), QString());  // left-aligned
    painter.end();
    shot.save(tqUiScreenshotPath(QStringLiteral("uikit"), QStringLiteral("search-cell")));
    // Row 23 lies in the first background, which is 26 high, but below the placeholder rectangle,
    // which ends at 22, so no text should colour this pixel.
    EXPECT_EQ(shot.pixelColor(100, 23), TqSearchInnerTextFieldCell::backgroundColor());
}

TEST(TqTextFieldCellsTest, CellsEditAndSelectInTheirOwnFrames) {
    const QRectF field(0, 0, 200, 30);
    const QFont font = tq::kitFont(13);
    const TqVertCenterTextFieldCell centring(font);
    FakeSearchField search;
    TqSearchInnerTextFieldCell searchCell;
    searchCell.setParentField(&search);
    struct Case {
        const char* name;
        const TqTextFieldCell* cell;
        // In whole pixels, because that is how a widget's geometry is stored.
        QRect frame;
    };
    const std::vector<Case> cases = {
        {"centring", &centring, centring.adjustedFrameToVerticallyCenterText(field).toRect()},
        {"search", &searchCell, search.searchTextRect().toRect()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FieldWithEditor rig(field.size().toSize());
        ASSERT_TRUE(tqUiShowWindow(rig.field));
        rig.editor->setText(QStringLiteral("张三丰 abc"));
        c.cell->editWithFrame(field, *rig.editor);
        EXPECT_EQ(rig.editor->geometry(), c.frame);
        EXPECT_TRUE(rig.editor->isVisible());
        EXPECT_FALSE(rig.editor->hasFrame());
        // Arguments are start and length: characters 1 and 2 of the text are selected.
        c.cell->selectWithFrame(field, *rig.editor, 1, 2);
        EXPECT_EQ(rig.editor->geometry(), c.frame);
        EXPECT_EQ(rig.editor->selectedText(), QStringLiteral("三丰"));
        // The text has 7 characters, so from 4 only three remain of the 99 asked for.
        c.cell->selectWithFrame(field, *rig.editor, 4, 99);
        EXPECT_EQ(rig.editor->selectedText(), QStringLiteral("abc")) << "clamped to the text";
    }
}

TEST(TqTextFieldCellsTest, TheTextIsDrawnWhereTheEditorShowsIt) {
    // A tall field and one lower than its font: the text may not jump when
    // editing starts.
    for (const int height : {30, 14}) {
        SCOPED_TRACE(height);
        // Ten rows stay free above and below, since the low frame grows. With a font 17 high, 14
        // gives an inset of -4 and a frame from y 6 to 28.
        const QRectF frame(0, 10, 160, height);
        TqVertCenterTextFieldCell cell(tq::kitFont(13));
        const QString text = QStringLiteral("搜索 Tuqora");

        QImage drawn(160, height + 20, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::white);
        {
            QPainter painter(&drawn);
            cell.drawInteriorWithFrame(painter, frame, text);
        }

        FieldWithEditor rig(QSize(160, height + 20));
        rig.editor->setText(text);
        ASSERT_TRUE(tqUiShowWindow(rig.field));
        cell.editWithFrame(frame, *rig.editor);
        // setText() leaves the cursor at the end, and a line edit scrolls to keep it in view;
        // moving it to 0 shows the start of the text, so the left edges can be compared.
        rig.editor->setCursorPosition(0);
        // The caret blinks; a grab with it off compares the text alone.
        rig.editor->setReadOnly(true);
        // The grab covers the whole field with the editor in it, so its coordinates match those of
        // the drawn image.
        const QImage edited = rig.field.grab().toImage();

        const QRect drawnInk = inkOf(drawn);
        const QRect editedInk = inkOf(edited);
        // Guards the comparisons below, which two blank images would also pass.
        ASSERT_FALSE(drawnInk.isEmpty());
        EXPECT_LE(std::abs(drawnInk.top() - editedInk.top()), 1) << height;
        EXPECT_LE(std::abs(drawnInk.left() - editedInk.left()), 1) << height;
        EXPECT_LE(std::abs(drawnInk.bottom() - editedInk.bottom()), 1) << height;
        if (height == 30) {
            drawn.save(tqUiScreenshotPath(QStringLiteral("uikit"), QStringLiteral("cell-drawn")));
            edited.save(tqUiScreenshotPath(QStringLiteral("uikit"), QStringLiteral("cell-edited")));
        }
    }
}
