/*
 * These tests open the organisation combo box in a real window and check its list's frame, its
 * arrow, how a row is picked and when the list closes. The rig builds the window, the combo box
 * and a host that supplies the rows; the combo box asks the host for data and tells it of a pick,
 * and the host then calls back to select the row and close the list. The list window exists only
 * after the combo box was told to drop it, so tests open it before they look at it.
 */
#include <gtest/gtest.h>

#include <QtGui/QEnterEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

#include <memory>
#include <string>
#include <vector>

#include "Controls/TqKitButton.h"
#include "Controls/TqKitImageView.h"
#include "UI/LoginView/TqComboBoxView.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

// A host like the password pane: its rows, and on a pick it selects the
// row and closes the list.
class Host final : public TqComboBoxTableViewDelegate {
public:
    std::int64_t numberOfRowsInTableView() override {
        return static_cast<std::int64_t>(names.size());
    }
    std::optional<Row> dataForTableColumn(std::int64_t row) override {
        // Rows outside the list, negative ones included, yield no data instead of reading past the
        // names.
        if (row < 0 || row >= static_cast<std::int64_t>(names.size())) {
            return std::nullopt;
        }
        return Row{{"orgName", names[static_cast<std::size_t>(row)]}};
    }
    // The combo box does not have to select or close on its own; the title, the tick and the
    // closing after a pick come from these two calls.
    void selectedSectionChanged(std::int64_t row) override {
        picked.push_back(row);
        combo->selectItemAtIndex(row);
        combo->hidePopupWindow();
    }

    std::vector<std::string> names;
    std::vector<std::int64_t> picked;
    // Set by the rig once the combo box exists; the host does not own it.
    TqComboBoxView* combo = nullptr;
};

// A frameless window at (300, 200) holding a 220-wide row at (40, 100)
// with the combo box inside it.
struct ComboBoxRig {
    // Parent of the row, and through it of the combo box, so Qt deletes both along with the
    // window.
    QWidget window{nullptr, Qt::Window | Qt::FramelessWindowHint};
    QWidget* row = nullptr;
    TqComboBoxView* combo = nullptr;
    Host host;

    explicit ComboBoxRig(int rows) {
        window.setGeometry(300, 200, 300, 440);
        row = new QWidget(&window);
        row->setGeometry(40, 100, 220, 42);
        combo = new TqComboBoxView(QRect(36, 10, 184, 21), row, row);
        combo->setDelegate(&host);
        host.combo = combo;
        for (int i = 0; i < rows; ++i) {
            host.names.push_back("组织" + std::to_string(i + 1));
        }
        // Has to come before reloadData: this call hides the arrow, and the reload brings it back
        // from two rows on.
        combo->enablePullDown(true);
        combo->reloadData();
    }
    // Valid only once dragList has made the window; before that dragedWindow is null.
    QWidget* list() const { return combo->dragedWindow()->window(); }
    // Activation is up to the window system and may come late, so this waits for it instead of
    // checking once.
    bool open() {
        combo->dragList();
        return tqUiRunUntil([&] { return list()->isActiveWindow(); });
    }
};

TEST(TqComboBoxView, ListFrameAndVisibleRowsFollowTheRowCount) {
    struct Case {
        int rows;
        int height;
        int shown;
    };
    // The height is 36 plus 30 for each visible row, with at most three visible: two rows give 96,
    // and both three and four give 126.
    const Case cases[] = {{0, 36, 0}, {1, 66, 1}, {2, 96, 2}, {3, 126, 3}, {4, 126, 3}};
    for (const Case& c : cases) {
        ComboBoxRig rig(c.rows);
        ASSERT_TRUE(tqUiShowWindow(rig.window));
        rig.combo->dragList();
        tqUiDrain();
        // Under the row's bottom-left corner (340, 342) on the screen.
        EXPECT_EQ(rig.list()->geometry(), QRect(327, 334, 246, c.height)) << c.rows;
        TqTableView* table = rig.combo->dragedWindow()->tableView();
        // The inset of 13 puts the table at 327 + 13 = 340, level with the row's left edge, and
        // 246 - 26 = 220 matches its width.
        EXPECT_EQ(table->geometry(), QRect(13, 13, 220, 30 * c.shown)) << c.rows;
        if (c.shown > 0) {
            const auto [first, last] = table->rowsInView();
            EXPECT_EQ(first, 0);
            EXPECT_EQ(last - first + 1, c.shown) << c.rows;
        }
        if (c.rows == 3) {
            EXPECT_TRUE(rig.list()->grab().save(tqUiScreenshotPath("login", "org-combo-list")));
        }
    }
}

TEST(TqComboBoxView, ArrowShowsFromTwoRowsAndHidesWhenPullDownChanges) {
    ComboBoxRig rig(1);
    // The arrow 10 inside the right edge, the title up to 10 left of it.
    EXPECT_EQ(rig.combo->imageButton()->geometry(), QRect(154, 0, 20, 20));
    EXPECT_EQ(rig.combo->textField()->geometry(), QRect(0, 0, 144, 21));
    EXPECT_TRUE(rig.combo->imageButton()->isHidden());
    rig.host.names.push_back("second");
    rig.combo->reloadData();
    EXPECT_FALSE(rig.combo->imageButton()->isHidden());
    // Enabling it anew hides the arrow although there are two rows; only a reload decides afresh.
    rig.combo->enablePullDown(true);
    EXPECT_TRUE(rig.combo->imageButton()->isHidden());

    // With pull-down off, dragList must not even create the list window.
    rig.combo->enablePullDown(false);
    rig.combo->dragList();
    EXPECT_EQ(rig.combo->dragedWindow(), nullptr);
}

TEST(TqComboBoxView, PickingARowMovesTitleAndTickAndClosesTheList) {
    ComboBoxRig rig(3);
    ASSERT_TRUE(tqUiShowWindow(rig.window));
    rig.combo->selectItemAtIndex(0);
    EXPECT_EQ(rig.combo->textField()->attributedTitleForControlState(0)->string(),
              QStringLiteral("组织1"));
    ASSERT_TRUE(rig.open());
    TqTableView* table = rig.combo->dragedWindow()->tableView();
    // A row without a view counts as having no tick. Visibility is asked relative to the cell, so
    // it does not depend on the list window being shown.
    auto tickShown = [&](int row) {
        auto* cell = static_cast<TqComboBoxTableViewNormalCell*>(table->viewAt(row));
        return cell != nullptr && cell->tickView()->isVisibleTo(cell);
    };
    EXPECT_TRUE(tickShown(0));
    EXPECT_FALSE(tickShown(1));

    TqUiPointer pointer(rig.list());
    auto* second = static_cast<TqComboBoxTableViewNormalCell*>(table->viewAt(1));
    // The pointer comes over the second row and leaves it again.
    QEnterEvent enter(QPointF(50, 15), QPointF(50, 15), QPointF(50, 15));
    // Sent straight to the cell, so the result does not hang on where the real cursor is.
    QApplication::sendEvent(second, &enter);
    EXPECT_TRUE(second->isHovered());
    EXPECT_EQ(second->textField()->palette().color(QPalette::WindowText), QColor(Qt::white));
    // A pixel near the corner lies clear of the text and shows the background colour.
    EXPECT_EQ(second->grab().toImage().pixelColor(2, 2), QColor(86, 128, 206));
    EXPECT_TRUE(rig.list()->grab().save(tqUiScreenshotPath("login", "org-combo-hover")));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(second, &leave);
    EXPECT_EQ(second->grab().toImage().pixelColor(2, 2), QColor(Qt::white));
    EXPECT_EQ(second->textField()->palette().color(QPalette::WindowText), QColor(17, 17, 17));
    pointer.click(second, QPoint(50, 15));
    EXPECT_EQ(rig.host.picked, std::vector<std::int64_t>{1});
    EXPECT_EQ(rig.combo->selectedItem(), 1);
    EXPECT_EQ(rig.combo->textField()->attributedTitleForControlState(0)->string(),
              QStringLiteral("组织2"));
    EXPECT_FALSE(rig.list()->isVisible());
    EXPECT_FALSE(rig.combo->hasKeyboardMonitor());

    // Dropped again, the tick is on the new choice.
    ASSERT_TRUE(rig.open());
    EXPECT_TRUE(tickShown(1));
    EXPECT_FALSE(tickShown(0));
    // Return picks the selected row as a click does.
    QKeyEvent returnKey(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // The host notes the pick even though row 1 was already selected, so the same row is recorded
    // twice.
    QApplication::sendEvent(table, &returnKey);
    EXPECT_EQ(rig.host.picked, (std::vector<std::int64_t>{1, 1}));
}

TEST(TqComboBoxView, ArrowKeysAimedAtTheListAreSwallowedOthersPass) {
    ComboBoxRig rig(3);
    ASSERT_TRUE(tqUiShowWindow(rig.window));
    rig.combo->selectItemAtIndex(0);
    ASSERT_TRUE(rig.open());
    TqTableView* table = rig.combo->dragedWindow()->tableView();

    // Only keys that got through to the table are returned, so Down and Up missing from the result
    // means they were taken before it.
    EXPECT_EQ(tqUiKeysReaching(table, {Qt::Key_Down, Qt::Key_Up, Qt::Key_A, Qt::Key_Escape}),
              (std::vector<int>{Qt::Key_A, Qt::Key_Escape}));
    // The swallowed arrows did not move the selection either.
    EXPECT_EQ(table->selectedRow(), 0);
}

// The keyboard monitor must live only as long as the list is open: one left behind would go on
// catching arrow keys after the list has closed.
TEST(TqComboBoxView, ListClosesWhenAnotherWindowBecomesActive) {
    ComboBoxRig rig(2);
    ASSERT_TRUE(tqUiShowWindow(rig.window));
    ASSERT_TRUE(rig.open());
    EXPECT_TRUE(rig.combo->hasKeyboardMonitor());
    QWidget other;
    other.setGeometry(700, 200, 100, 100);
    ASSERT_TRUE(tqUiShowWindow(other));
    other.activateWindow();
    EXPECT_TRUE(tqUiRunUntil([&] { return !rig.list()->isVisible(); }));
    EXPECT_FALSE(rig.combo->hasKeyboardMonitor());
}

}  // namespace
