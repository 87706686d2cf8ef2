/*
 * Checks a column of tabs that is laid out from its bottom edge upwards: where the tabs sit, when
 * a selection is reported to the delegate, and which picture a tab shows. The first test drives
 * one view through a fixed sequence of index changes, pointer clicks and hiding, with a recorder
 * as its delegate. It checks the running number of reports after each step, so inserting or
 * dropping a step shifts the later counts. The other two tests compare pictures on a lone item and
 * count white pixels in a grabbed column.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "Controls/TqKitButton.h"
#include "UI/NSUIControl/TqBackgroundColorView.h"
#include "UI/NSUIControl/TqImages.h"
#include "UI/NSUIControl/TqTabView.h"
#include "uisupport/TqUiPointer.h"

namespace {

class SelectionRecorder final : public TqTabViewDelegate {
public:
    void tabItemDidChanged(TqTabItem* item, std::int32_t index) override {
        // Nothing is filtered here, so a repeated report of the same tab shows up as a second
        // entry. The item pointers are kept for comparison only.
        heard.emplace_back(item, index);
    }
    std::vector<std::pair<TqTabItem*, std::int32_t>> heard;
};

}  // namespace

TEST(TqTabViewTest, TabsStackFromTheBottomAndSelectionsAreReportedEveryTime) {
    TqTabView view;
    view.resize(70, 300);
    SelectionRecorder recorder;
    view.setDelegate(&recorder);
    const char* ids[] = {"doctab", "favoritetab", "contacttab", "chattab"};
    for (const char* id : ids) {
        auto* item = new TqTabItem(QString::fromLatin1(id), tq::images::imgTabChatNormal(),
                                   tq::images::imgTabChatChecked());
        item->setIdentifier(QString::fromLatin1(id));
        view.addTab(item);
    }
    ASSERT_EQ(view.tabs().size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        // Slot i starts 64 * i + 30 above the bottom edge. In a height of 300 the four tops are
        // 270, 206, 142 and 78.
        EXPECT_EQ(view.tabs()[i]->tabView()->geometry(), QRect(0, 300 - 64 * int(i) - 30, 70, 30));
    }
    EXPECT_EQ(view.findTabByIdentifier(QStringLiteral("chattab")), view.tabs()[3]);
    EXPECT_EQ(view.findTabByIdentifier(QStringLiteral("none")), nullptr);
    EXPECT_EQ(view.selectedIndex(), -1);
    ASSERT_TRUE(tqUiShowWindow(view));
    EXPECT_TRUE(recorder.heard.empty()) << "showing the bar without a selection reports nothing";

    view.setSelectedIndex(3);
    // Selecting the index that is already selected is reported again, so two calls leave two
    // entries.
    view.setSelectedIndex(3);
    ASSERT_EQ(recorder.heard.size(), 2u);
    EXPECT_EQ(recorder.heard[1], std::make_pair(view.tabs()[3], 3));
    EXPECT_TRUE(view.tabs()[3]->tabView()->isSelected());

    view.setSelectedIndex(5);
    // -1 is what selectedIndex() gave before the first selection, yet passing it in doesn't clear
    // the selection.
    view.setSelectedIndex(-1);
    EXPECT_EQ(recorder.heard.size(), 2u) << "an index out of range changes and reports nothing";
    EXPECT_EQ(view.selectedIndex(), 3);

    TqUiPointer mouse(&view);
    TqKitButton* contacts = view.tabs()[2]->tabView();
    mouse.moveTo(contacts, QPoint(35, 15));
    mouse.click(contacts, QPoint(35, 15));
    EXPECT_EQ(view.selectedIndex(), 2);
    EXPECT_TRUE(view.tabs()[2]->tabView()->isSelected());
    EXPECT_FALSE(view.tabs()[3]->tabView()->isSelected());
    ASSERT_EQ(recorder.heard.size(), 3u);
    EXPECT_EQ(recorder.heard[2], std::make_pair(view.tabs()[2], 2));

    // The second click of a double click does nothing.
    mouse.pause();
    mouse.click(contacts, QPoint(35, 15));
    mouse.click(contacts, QPoint(35, 15));
    // The first click of the pair is reported although tab 2 is already selected, and the second
    // is dropped, so the count goes from 3 to 4, not 5.
    ASSERT_EQ(recorder.heard.size(), 4u);

    view.setHidden(true);
    // Showing the view again reports the current selection once more. Before a selection existed,
    // showing it reported nothing.
    view.setHidden(false);
    ASSERT_EQ(recorder.heard.size(), 5u);
    EXPECT_EQ(recorder.heard[4], std::make_pair(view.tabs()[2], 2));

    // Removing a tab leaves the others where they are.
    TqTabItem* favourites = view.tabs()[1];
    view.removeTab(favourites);
    EXPECT_EQ(view.tabs().size(), 3u);
    // The chat tab is now at index 2 but keeps the place of slot 3, with its top at 78. A position
    // worked out from the current index would give 142.
    EXPECT_EQ(view.tabs()[2]->tabView()->geometry(), QRect(0, 300 - 64 * 3 - 30, 70, 30));
    // The selected index is kept as a number and isn't shifted when a tab below it goes.
    EXPECT_EQ(view.selectedIndex(), 2);
    view.resize(70, 400);
    // A new height moves the tab with the bottom edge but still uses slot 3: 400 - 192 - 30 = 178.
    EXPECT_EQ(view.tabs()[2]->tabView()->geometry(), QRect(0, 400 - 64 * 3 - 30, 70, 30));
    // The recorder is declared after the view and so is destroyed first; the view must let go of
    // it before that.
    view.setDelegate(nullptr);
}

TEST(TqTabViewTest, AnItemShowsItsSelectedPictureWhilePressedOrHoveredWhenSelected) {
    TqTabItem item(QStringLiteral("消息"), tq::images::imgTabChatNormal(),
                   tq::images::imgTabChatChecked());
    EXPECT_EQ(item.tabView()->toolTip(), QStringLiteral("消息"));
    EXPECT_EQ(item.tabView()->size(), QSize(70, 30));
    item.setTabItemState(1);
    for (const std::uint32_t state : {1u, 8u, 12u}) {
        // Copies of a QImage that share their data have the same cache key, so equal keys prove
        // the same picture without comparing pixels.
        EXPECT_EQ(item.tabView()->imageForControlState(state).image().cacheKey(),
                  tq::images::imgTabChatChecked().cacheKey())
            << state;
    }
    item.setTabItemState(0);
    EXPECT_FALSE(item.tabView()->isSelected());
    // State 8 gave the checked picture while the item was selected. Without the selection it falls
    // back to the normal one.
    EXPECT_EQ(item.tabView()->imageForControlState(8).image().cacheKey(),
              tq::images::imgTabChatNormal().cacheKey());
}

TEST(TqTabViewTest, TheModuleColumnLooksRight) {
    TqBackgroundColorView column;
    column.setBackgroundColor(QColor(52, 115, 214));
    column.resize(70, 280);
    auto* view = new TqTabView(&column);
    view->setGeometry(0, 40, 70, 240);
    // The pictures are held by address, not copied. They are listed from the bottom tab to the top
    // one, since the first tab added gets the lowest slot.
    const std::pair<const QImage*, const QImage*> pictures[] = {
        {&tq::images::imgTabWorktoolNormal(), &tq::images::imgTabWorktoolChecked()},
        {&tq::images::imgTabFavNormal(), &tq::images::imgTabFavChecked()},
        {&tq::images::imgTabOrgNormal(), &tq::images::imgTabOrgChecked()},
        {&tq::images::imgTabChatNormal(), &tq::images::imgTabChatChecked()},
    };
    for (const auto& [normal, checked] : pictures) {
        view->addTab(new TqTabItem(QString(), *normal, *checked));
    }
    // A hidden tab still takes up its slot, so the chat tab stays at slot 3.
    view->tabs()[0]->tabView()->hide();
    view->setSelectedIndex(3);
    ASSERT_TRUE(tqUiShowWindow(column));
    const QImage shot = column.grab().toImage();
    shot.save(tqUiScreenshotPath(QStringLiteral("uikit"), QStringLiteral("module-column")));
    // The selected chat picture is solid white at its centre, the others dimmed.
    const QRect chat = view->tabs()[3]->tabView()->geometry().translated(view->pos());
    const QRect contacts = view->tabs()[2]->tabView()->geometry().translated(view->pos());
    // The tab's geometry is relative to the tab view, which starts at y 40 in the column. The
    // expected top is 40 + 240 - 192 - 30 = 58.
    EXPECT_EQ(chat.top(), 40 + 240 - 64 * 3 - 30);
    int whiteInChat = 0;
    int whiteInContacts = 0;
    for (int x = 0; x < 70; ++x) {
        for (int y = 0; y < 30; ++y) {
            // The comparison is exact, so a dimmed or blended pixel doesn't count as white. The 70
            // by 30 area holds 2100 pixels, of which more than 50 must be white for the chat tab
            // and none for contacts.
            whiteInChat += shot.pixelColor(chat.left() + x, chat.top() + y) == Qt::white ? 1 : 0;
            whiteInContacts +=
                shot.pixelColor(contacts.left() + x, contacts.top() + y) == Qt::white ? 1 : 0;
        }
    }
    EXPECT_GT(whiteInChat, 50);
    EXPECT_EQ(whiteInContacts, 0);
}
