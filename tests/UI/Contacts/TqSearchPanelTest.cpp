/*
 * Tests the contacts search panel at three levels: rule functions without widgets, the panel
 * between a popup and a host, and the loading row of the results. In the panel tests a text
 * entered in the field travels on to the popup, and the host gets "show" and "select" reports,
 * which a test reads and clears with take() before its next step. One test puts the application's
 * popup over fake searchers in place of the recording one. Waits and animation there and in the
 * loading row run on a virtual clock, so time passes only when the test advances it.
 */
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

#include <chrono>
#include <string>
#include <vector>

#include "Platform/TqClock.h"
#include "UI/Contacts/TqContactsFakes.h"
#include "UI/Contacts/TqContactsTabRules.h"
#include "UI/Contacts/TqFTSFootCellView.h"
#include "UI/Contacts/TqSearchPanelFakes.h"
#include "UI/Contacts/TqSearchView.h"
#include "UI/NSUIControl/TqSearchInnerTextField.h"
#include "UI/NSUIControl/TqSearchTextField.h"
#include "UI/NSUIControl/TqStateButton.h"
#include "UI/NSUIControl/TqTableView.h"
#include "UI/Search/TqFTSAdapterFakes.h"
#include "UI/Search/TqFTSResultViewController.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

using namespace std::chrono_literals;

namespace {

// --- Rules without widgets -------------------------------------------------------------

TEST(TqSearchPanelRulesTest, TheHostShowsResultsWithTextAndSelectsAgainOnlyWhenNothingEdits) {
    using tq::contacts::SearchFocus;
    // The first three fields go in, the last two are expected. In these rows show follows the
    // text, while selectRow needs an empty text, a visible panel and a focus other than kOther.
    struct Case {
        const char* text;
        bool visible;
        SearchFocus focus;
        bool show, selectRow;
    };
    const Case cases[] = {
        {"a", true, SearchFocus::kOther, true, false},
        {"a", true, SearchFocus::kNobody, true, false},
        // The last character deleted while the editor holds the focus.
        {"", true, SearchFocus::kOther, false, false},
        // The clear action ended the editing.
        {"", true, SearchFocus::kNobody, false, true},
        {"", true, SearchFocus::kPanel, false, true},
        // A hidden panel (another organisation's, another module's).
        {"", false, SearchFocus::kNobody, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto report =
            tq::contacts::searchPanelReport(QString::fromUtf8(c.text), c.visible, c.focus);
        EXPECT_EQ(report.show, c.show);
        EXPECT_EQ(report.selectRow, c.selectRow);
    }
}

TEST(TqSearchPanelRulesTest, TheLoadingTextCountsUpToThreeDotsAndStartsOver) {
    // The fifth text repeats the first, so the loop runs one step past the cycle of four and
    // checks the return to no dots.
    const char* texts[] = {"加载中", "加载中.", "加载中..", "加载中...", "加载中"};
    int step = 0;
    for (const char* text : texts) {
        EXPECT_EQ(tq::contacts::ftsFootText(step), QString::fromUtf8(text));
        step = tq::contacts::nextFtsFootStep(step);
    }
}

TEST(TqSearchPanelRulesTest, TheEntriesTitlesNameTheirPages) {
    using tq::contacts::ContactsPage;
    // Titles have to match exactly: a trailing space already leads to kNone, as does the empty
    // title.
    const std::pair<const char*, ContactsPage> cases[] = {
        {"组织架构", ContactsPage::kOrg},         {"联系人", ContactsPage::kContacts},
        {"新联系人", ContactsPage::kNewContacts}, {"我的群组", ContactsPage::kMyGroups},
        {"联系人 ", ContactsPage::kNone},         {"", ContactsPage::kNone},
    };
    for (const auto& [title, page] : cases) {
        SCOPED_TRACE(title);
        EXPECT_EQ(tq::contacts::contactsPageForTitle(QString::fromUtf8(title)), page);
        // Two of the titles share kNone, so the way back from page to title is checked for real
        // pages only.
        if (page != ContactsPage::kNone) {
            EXPECT_EQ(tq::contacts::contactsPageTitle(page), QString::fromUtf8(title));
        }
    }
}

// --- The panel -------------------------------------------------------------------------

bool activatePanelWindow(QWidget& window) {
    // The window system may activate the window some time later, so the loop waits for it. Until
    // the window is active, setFocus gives no widget in it the keyboard.
    window.activateWindow();
    return tqUiRunUntil([&] { return window.isActiveWindow(); });
}

// A panel 250 wide at the top of a window, a line edit below it to click
// into, and the host's list.
class TqSearchPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_.resize(250, 200);
        panel_ = TqSearchView::initSearchView(services_, &window_);
        panel_->setGeometry(0, 0, 250, TqSearchView::kPanelHeight);
        // Set before the organisation is loaded and the window shown, so reports from the set-up
        // may land in host_ as well; they are cleared at the end.
        panel_->setDelegate(&host_);
        panel_->loadViewWithOrg(contacts_test::organisation());
        // Where a host puts the results: over its list.
        panel_->searchResultView()->setParent(&window_);
        panel_->searchResultView()->setGeometry(0, TqSearchView::kPanelHeight, 250, 60);
        other_ = new QLineEdit(&window_);
        other_->setGeometry(12, 120, 200, 24);
        ASSERT_TRUE(tqUiShowWindow(window_));
        ASSERT_TRUE(activatePanelWindow(window_));
        // Starts with the focus outside the panel, so that entering the field is a real change of
        // focus.
        other_->setFocus(Qt::OtherFocusReason);
        tqUiDrain();
        // Heard from here on (the field may have had the window's first
        // focus).
        host_.take();
        popup().texts.clear();
    }

    // at() throws if the panel has not made a popup, instead of reading past the end.
    TqFakeFTSResultView& popup() { return *services_->popups.at(0); }
    TqSearchInnerTextField* inner() { return panel_->searchField()->textField(); }
    // The drain after setFocus lets the panel deal with the focus before the first key. The
    // characters arrive one by one, so "wang" passes through "w", "wa" and "wan", and each may
    // leave its own entry in the popup's texts.
    void typeIntoPanel(const QString& text) {
        inner()->setFocus(Qt::MouseFocusReason);
        tqUiDrain();
        QTest::keyClicks(inner(), text);
        tqUiDrain();
    }

    std::shared_ptr<TqFakeSearchViewServices> services_ =
        std::make_shared<TqFakeSearchViewServices>();
    // Declared before window_ and so destroyed after it: the panel in that window has a living
    // delegate to the end.
    TqRecordingSearchHost host_;
    QWidget window_;
    TqSearchView* panel_ = nullptr;
    QLineEdit* other_ = nullptr;
};

TEST_F(TqSearchPanelTest, TheFieldAndTheButtonTakeTheirPlacesAndThePopupStartsHidden) {
    // The field is 250 - 58 = 192 wide and ends at 12 + 192 = 204. The button begins at 250 - 12 -
    // 27 = 211, which leaves 7 pixels between them.
    EXPECT_EQ(panel_->searchField()->geometry(), QRect(12, 12, 250 - 58, 24));
    EXPECT_EQ(panel_->addGroupButton()->geometry(), QRect(250 - 12 - 27, 12, 27, 24));
    panel_->resize(300, TqSearchView::kPanelHeight);
    EXPECT_EQ(panel_->searchField()->geometry(), QRect(12, 12, 300 - 58, 24));
    // QRect::right() is the last column inside the rectangle, left + width - 1, hence the extra 1:
    // 300 - 12 - 1 = 287.
    EXPECT_EQ(panel_->addGroupButton()->geometry().right(), 300 - 12 - 1);
    ASSERT_EQ(services_->popups.size(), 1u);
    EXPECT_EQ(popup().svrOrg()->domain(), contacts_test::kDomain);
    EXPECT_EQ(panel_->searchResultView(), popup().view());
    // isHidden() looks at the widget's own state, so the check does not depend on whether its
    // parents are on screen.
    EXPECT_TRUE(popup().view()->isHidden());
}

TEST_F(TqSearchPanelTest, TypingShowsTheResultsAndDeletingTheLastCharacterHidesThemAlone) {
    typeIntoPanel(QStringLiteral("w"));
    EXPECT_EQ(host_.take(), (std::vector<std::string>{"show 1 select 0"}));
    EXPECT_FALSE(popup().view()->isHidden());
    EXPECT_EQ(popup().texts, (std::vector<QString>{QStringLiteral("w")}));

    // Still editing: the host shows its list but does not take the keys.
    QTest::keyClick(inner(), Qt::Key_Backspace);
    tqUiDrain();
    EXPECT_EQ(host_.take(), (std::vector<std::string>{"show 0 select 0"}));
    EXPECT_TRUE(popup().view()->isHidden());
    // The popup is told of the empty text too, and not merely hidden with its old one.
    EXPECT_EQ(popup().texts.back(), QString());
    EXPECT_TRUE(panel_->searchField()->isFocus());
}

TEST_F(TqSearchPanelTest, CancelSearchEmptiesTheFieldEndsEditingAndSelectsAgainWhenShown) {
    typeIntoPanel(QStringLiteral("wang"));
    // Discards what the typing reported, so that the next take() holds only what cancelSearch
    // caused.
    host_.take();
    panel_->cancelSearch();
    tqUiDrain();
    EXPECT_EQ(panel_->searchField()->stringValue(), QString());
    EXPECT_FALSE(panel_->searchField()->isFocus());
    // The text is empty, the panel visible and the focus gone, which is the rule's case for
    // selecting again. The single entry also shows that emptying the field and ending the editing
    // do not make two reports.
    EXPECT_EQ(host_.take(), (std::vector<std::string>{"show 0 select 1"}));
    EXPECT_TRUE(popup().view()->isHidden());

    // A hidden panel (its module not on screen) gives no selection back,
    // though nothing holds the focus.
    panel_->searchField()->setStringValue(QStringLiteral("li"));
    host_.take();
    panel_->hide();
    panel_->cancelSearch();
    EXPECT_EQ(host_.take(), (std::vector<std::string>{"show 0 select 0"}));
}

TEST_F(TqSearchPanelTest, AClickElsewhereWithTextCancelsTheSearch) {
    typeIntoPanel(QStringLiteral("zhang"));
    host_.take();
    // The focus goes where the click went.
    other_->setFocus(Qt::MouseFocusReason);
    tqUiDrain();
    EXPECT_EQ(panel_->searchField()->stringValue(), QString());
    // The line edit has the keys now: the host's list does not take them.
    EXPECT_EQ(host_.take(), (std::vector<std::string>{"show 0 select 0"}));
    EXPECT_TRUE(popup().view()->isHidden());
    EXPECT_EQ(popup().texts.back(), QString());
}

TEST_F(TqSearchPanelTest, TheHundredAndFirstCharacterIsCutAndReturnReachesThePopup) {
    inner()->setFocus(Qt::MouseFocusReason);
    tqUiDrain();
    // Set in one go, the text is cut from 101 to 100 characters, and the popup gets it already
    // cut. The "y" typed afterwards would be the 101st again and is dropped.
    panel_->searchField()->setStringValue(QString(101, QLatin1Char('x')));
    EXPECT_EQ(panel_->searchField()->stringValue().size(), 100);
    EXPECT_EQ(popup().texts.back().size(), 100);
    QTest::keyClicks(inner(), QStringLiteral("y"));
    EXPECT_EQ(panel_->searchField()->stringValue().size(), 100);

    QTest::keyClick(inner(), Qt::Key_Return);
    tqUiDrain();
    // Return passes the field's whole text on, once.
    EXPECT_EQ(popup().enters, (std::vector<QString>{QString(100, QLatin1Char('x'))}));
}

TEST_F(TqSearchPanelTest, TheAddGroupButtonOpensThePickerCreatingAGroupWithNobodyChosen) {
    TqUiPointer pointer(&window_);
    pointer.click(panel_->addGroupButton(), QPoint(10, 10));
    tqUiDrain();
    // 0 is the number of people already chosen; the domain is that of the organisation loaded in
    // SetUp.
    EXPECT_EQ(services_->pickers,
              (std::vector<std::string>{std::string("picker 0 ") + contacts_test::kDomain}));
    // The picker is given the top-level window as its parent window, and not the panel inside it.
    EXPECT_EQ(services_->pickerWindows.at(0), &window_);
}

// The panel's services with the application's popup over searchers the
// test answers.
class SearchPanelPopupServices final : public TqSearchViewServices {
public:
    std::unique_ptr<TqFTSResultView> createFTSView() override {
        // The controller takes its searchers from the seams, so the test can reach the same ones
        // through the public member and answer them.
        TqFTSResultViewController::Seams seams;
        seams.searchers = searchers.factories();
        seams.startOn = fts_test::startInline();
        return std::make_unique<TqFTSResultViewController>(std::move(seams));
    }
    // Does nothing, as the test with these services never presses the add button.
    void showGroupCreateNewWithUserUniIds(const std::vector<std::string>&, const Org&,
                                          QWidget*) override {}

    fts_test::Searchers searchers;
};

TEST_F(TqSearchPanelTest, ThePanelAndItsPopupOnScreen) {
    // The popup: its empty state once a search found nothing.
    TqScopedVirtualClock clock;
    auto popupServices = std::make_shared<SearchPanelPopupServices>();
    // A window of its own, because the fixture's panel already carries the recording popup.
    QWidget column;
    column.resize(250, 360);
    column.setAutoFillBackground(true);
    QPalette palette = column.palette();
    palette.setColor(QPalette::Window, Qt::white);
    column.setPalette(palette);
    TqSearchView* panel = TqSearchView::initSearchView(popupServices, &column);
    panel->setGeometry(0, 0, 250, TqSearchView::kPanelHeight);
    panel->loadViewWithOrg(contacts_test::organisation());
    QWidget* results = panel->searchResultView();
    results->setParent(&column);
    results->setGeometry(0, TqSearchView::kPanelHeight, 250, 360 - TqSearchView::kPanelHeight);
    ASSERT_TRUE(tqUiShowWindow(column));
    column.grab().save(tqUiScreenshotPath(QStringLiteral("contacts"), QStringLiteral("panel")));

    panel->searchField()->setStringValue(QStringLiteral("王"));
    fts_test::wait(clock, std::chrono::milliseconds(300));
    // One text asks each of the four searchers exactly once. Each answers with no hits and no
    // further page, and the notice is looked for only after the last of them.
    for (const auto& searcher :
         {popupServices->searchers.contacts, popupServices->searchers.groups,
          popupServices->searchers.messages, popupServices->searchers.publics}) {
        ASSERT_EQ(searcher->searches.size(), 1u);
        EXPECT_EQ(searcher->searches[0].keyword, "王");
        searcher->answer({}, 0, false);
    }
    // The panel knows its popup only as TqFTSResultView, so the cast is needed to reach the
    // notice's widgets.
    auto* popup = dynamic_cast<TqFTSResultViewController*>(panel->ftsResultView());
    ASSERT_NE(popup, nullptr);
    EXPECT_FALSE(results->isHidden());
    EXPECT_FALSE(popup->noResultView()->isHidden());
    EXPECT_EQ(popup->noResultTextField()->text(), QStringLiteral("无搜索结果"));
    column.grab().save(
        tqUiScreenshotPath(QStringLiteral("contacts"), QStringLiteral("panel-no-result")));
    panel->cancelSearch();
    EXPECT_TRUE(results->isHidden());
}

// --- The loading row -------------------------------------------------------------------

void footWait(TqScopedVirtualClock& clock, std::chrono::milliseconds span) {
    // Goes in steps of 10 ms with a drain after each, so that a timer started anew by its own tick
    // counts from about that tick and not from the end of one long jump. 500 ms makes 50 steps; a
    // span between steps is rounded up, so 25 ms would advance 30.
    for (auto left = span; left > 0ms; left -= 10ms) {
        clock->advance(10ms);
        tqUiDrain();
    }
}

TEST(TqFTSFootCellTest, TheTextCountsEveryHalfSecondOnlyWhileTheRowIsShown) {
    TqScopedVirtualClock clock;
    QWidget table;
    table.resize(250, 40);
    auto* cell = TqTableCellView::create<TqFTSFootCellView>();
    cell->setParent(&table);
    cell->setGeometry(0, 0, 250, 40);
    // The cell has its parent and its size, but the window is not shown yet, and only that starts
    // the counting.
    EXPECT_FALSE(cell->isAnimating());
    ASSERT_TRUE(tqUiShowWindow(table));
    EXPECT_TRUE(cell->isAnimating());
    EXPECT_EQ(cell->loadingTextField()->geometry(), cell->rect());
    EXPECT_EQ(cell->loadingTextField()->alignment(), Qt::AlignCenter);
    EXPECT_EQ(cell->loadingTextField()->palette().color(QPalette::WindowText),
              QColor(136, 136, 136));

    std::vector<QString> seen;
    // Tick n shows n mod 4 dots: none at 500 ms, one at 1000 ms, three at 2000 ms and none again
    // at 2500 ms.
    for (int tick = 0; tick < 5; ++tick) {
        footWait(clock, 500ms);
        seen.push_back(cell->loadingTextField()->text());
    }
    EXPECT_EQ(seen, (std::vector<QString>{QStringLiteral("加载中"), QStringLiteral("加载中."),
                                          QStringLiteral("加载中.."), QStringLiteral("加载中..."),
                                          QStringLiteral("加载中")}));

    // Hidden: it stands still; shown again: it goes on.
    cell->hide();
    EXPECT_FALSE(cell->isAnimating());
    const QString still = cell->loadingTextField()->text();
    // Three ticks' worth of time, enough for a schedule still running to have changed the text.
    footWait(clock, 1500ms);
    EXPECT_EQ(cell->loadingTextField()->text(), still);
    cell->show();
    EXPECT_TRUE(cell->isAnimating());

    // Reused while shown: the old schedule ends and the text starts over.
    footWait(clock, 1000ms);
    cell->prepareForReuse();
    EXPECT_TRUE(cell->isAnimating());
    EXPECT_EQ(cell->loadingTextField()->text(), QStringLiteral("加载中"));
    // Two ticks after the reuse: the first writes the text without dots, the second adds one. An
    // old schedule running beside the new one would have counted further.
    footWait(clock, 1000ms);
    EXPECT_EQ(cell->loadingTextField()->text(), QStringLiteral("加载中."));
    // Reused from the table's pool, hidden: stopped until shown.
    cell->hide();
    // The same call as before must not start the counting here, because the cell is hidden.
    cell->prepareForReuse();
    EXPECT_FALSE(cell->isAnimating());

    // Taken out of its table: stopped.
    cell->hide();
    // The cell was left hidden and stopped, so showing it starts it again and gives the next step
    // something to stop.
    cell->show();
    ASSERT_TRUE(cell->isAnimating());
    cell->setParent(nullptr);
    EXPECT_FALSE(cell->isAnimating());
    // Without a parent no other object deletes the cell, so the test has to.
    delete cell;
}

}  // namespace
