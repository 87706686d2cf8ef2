/*
 * Builds a TqPlatformTabView in a shown window and checks how it lays out, scrolls, selects,
 * removes and paints its tabs. Accounts enter through the rig, which puts each one into the fake
 * services' list and then gives it a tab; that list is what keeps the account alive while the tab
 * shows. Unread counts go into the same services object and come back out as badge texts. The
 * delegate turns the bar's calls into lines of text, so a test compares both content and order
 * with a plain list. Each test, and each case of the layout and removal tables, builds a rig of
 * its own, so tabs and reports never carry over.
 */
#include <gtest/gtest.h>

#include <QtGui/QFontMetricsF>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Controls/TqKit.h"
#include "TqPlatformFakes.h"
#include "UI/Main/TqPlatformTabView.h"
#include "UI/NSUIControl/TqBadgeView.h"
#include "UI/NSUIControl/TqScrollView.h"
#include "UI/NSUIControl/TqStateButton.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

// The delegate's reports, in order, as "select 1 b.org", "will 0 a.org",
// "did 0 a.org".
class Reports final : public TqPlatformTabViewDelegate {
public:
    void platformTabViewDidSelecedAtIndex(TqPlatformTabView&, int index,
                                          const std::shared_ptr<LocalOrganization>& org) override {
        add("select", index, org);
    }
    void platformTabViewWillRemoveTabAtIndex(
        TqPlatformTabView&, int index, const std::shared_ptr<LocalOrganization>& org) override {
        add("will", index, org);
    }
    void platformTabViewDidRemoveTabAtIndex(
        TqPlatformTabView&, int index, const std::shared_ptr<LocalOrganization>& org) override {
        add("did", index, org);
    }

    // One list for all three kinds of report, so their order relative to each other can be
    // compared, not just their number.
    std::vector<std::string> lines;

private:
    void add(const char* what, int index, const std::shared_ptr<LocalOrganization>& org) {
        // A report without an account is written with "-", so it fails a comparison as readable
        // text instead of dereferencing null.
        lines.push_back(std::string(what) + " " + std::to_string(index) + " " +
                        (org ? org->domain() : std::string("-")));
    }
};

// A shown window holding a bar whose scroll area is `visible` wide (the bar
// is 24 wider: 12 at either end), 28 high, the height of the arrows.
struct TabViewRig {
    QWidget host;
    std::shared_ptr<FakePlatformOrgServices> services = std::make_shared<FakePlatformOrgServices>();
    // A child of the host, which deletes it; this pointer owns nothing.
    TqPlatformTabView* bar = nullptr;
    Reports reports;

    explicit TabViewRig(int visible) {
        // The host leaves 40 free to the right of the bar and is just high enough for it, 32 + 28
        // = 60. For a visible width of 468 the bar is 492 wide and the host 532.
        host.setGeometry(100, 100, visible + 24 + 40, 60);
        bar = new TqPlatformTabView(services, &host);
        bar->setGeometry(0, 32, visible + 24, 28);
        bar->setDelegate(&reports);
        // The window has to be on screen, because isVisible() is false for any child of a hidden
        // window. EXPECT is used since the ASSERT macros return from the function, which a
        // constructor does not allow.
        EXPECT_TRUE(tqUiShowWindow(host));
    }
    std::shared_ptr<LocalOrganization> add(const std::string& domain) {
        auto org = makePlatformOrg(domain, "组织 " + domain);
        // The list must hold the account, because the tab does not keep it alive: when a caller
        // drops the returned pointer, this is the reference that remains.
        services->orgs.push_back(org);
        bar->addTabWithOrg(org);
        return org;
    }
    void addMany(int count) {
        // Names run a.org, b.org and so on, and start at "a" again with each call. A second call
        // therefore makes new account objects with domains already in use, which still get tabs of
        // their own.
        for (int i = 0; i < count; ++i) {
            add(std::string(1, char('a' + i)) + ".org");
        }
    }
    bool shown(const TqStateButton* arrow) const { return arrow != nullptr && arrow->isVisible(); }
};

// Tabs are 156 wide if they all fit at that width, otherwise 126. If they overflow even then, the
// page is made longer than the tabs so that its scroll end, page minus visible width, is (tabs + 1
// - k) × 126. For five tabs at 500 that is (5 + 1 - 4) × 126 = 252. The end thus lies a whole
// number of tabs from the start, and adding leaves the bar scrolled there with only the left arrow
// showing.
TEST(TqPlatformTabView, WidthRuleDecidesTabWidthPageAndArrowsAfterAdding) {
    struct Case {
        const char* what;
        int visible;
        int tabs;
        int tabWidth;
        int pageWidth;
        int scroll;
        bool leftArrow;
        bool rightArrow;
    };
    const Case cases[] = {
        // 3 × 156 = 468 fits exactly: roomy, the page is the tabs.
        {"all fit roomy", 468, 3, 156, 468, 0, false, false},
        // 3 × 156 = 468 > 400, but 3 × 126 = 378 fits: crowded, no overflow.
        {"fit only crowded", 400, 3, 126, 378, 0, false, false},
        // 4 × 126 = 504 > 468: k = trunc(467 / 126 + 1) = 4, the page
        // 504 + 126 - (4 × 126 - 468) = 594, scrolled to 594 - 468 = 126.
        {"overflow by part of a tab", 468, 4, 126, 594, 126, true, false},
        // 5 × 126 = 630 > 500: k = trunc(499 / 126 + 1) = 4, the page
        // 630 + 126 - (504 - 500) = 752, scrolled to 752 - 500 = 252.
        {"overflow by a few points", 500, 5, 126, 752, 252, true, false},
        // 5 × 126 = 630 > 504: k = trunc(503 / 126 + 1) = 4, the page
        // 630 + 126 - 0 = 756, scrolled to 756 - 504 = 252.
        {"overflow, visible width a whole number of tabs", 504, 5, 126, 756, 252, true, false},
    };
    for (const Case& c : cases) {
        TabViewRig rig(c.visible);
        rig.addMany(c.tabs);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(rig.bar->numberOfTabs(), static_cast<std::size_t>(c.tabs));
        EXPECT_EQ(rig.bar->tabWidth(), c.tabWidth);
        EXPECT_EQ(rig.bar->pageView()->width(), c.pageWidth);
        EXPECT_EQ(rig.bar->scrollPosition(), c.scroll);
        EXPECT_EQ(rig.shown(rig.bar->btnPathLeft()), c.leftArrow);
        EXPECT_EQ(rig.shown(rig.bar->btnPathRight()), c.rightArrow);
        // Tabs lie edge to edge from 0, so the extra page width stays empty behind the last one:
        // 594 - 504 = 90 in the third case.
        for (int i = 0; i < c.tabs; ++i) {
            EXPECT_EQ(rig.bar->tabsArray()[static_cast<std::size_t>(i)]->geometry(),
                      QRect(i * c.tabWidth, 0, c.tabWidth, 28))
                << i;
        }
        // The scroll area lies 12 inside either end; the arrows over the ends.
        EXPECT_EQ(rig.bar->scrollView()->geometry(), QRect(12, 0, c.visible, 28));
        // The right arrow is hidden at this point but already has its place, flush with the bar's
        // right end: 468 + 4 + 20 = 492, the bar's width. Both arrows reach 8 over the scroll
        // area.
        if (c.leftArrow) {
            EXPECT_EQ(rig.bar->btnPathLeft()->geometry(), QRect(0, 0, 20, 28));
            EXPECT_EQ(rig.bar->btnPathRight()->geometry(), QRect(c.visible + 4, 0, 20, 28));
        }
    }
}

TEST(TqPlatformTabView, AWiderWindowRunsTheRuleAgain) {
    TabViewRig rig(468);
    rig.addMany(4);
    // Makes sure that the bar starts out overflowing, or the checks after the resize would prove
    // nothing.
    ASSERT_TRUE(rig.shown(rig.bar->btnPathLeft()));
    // 624 = 4 × 156: roomy again, no arrows, back at the start.
    rig.bar->resize(624 + 24, 28);
    EXPECT_EQ(rig.bar->tabWidth(), 156);
    EXPECT_EQ(rig.bar->pageView()->width(), 624);
    EXPECT_EQ(rig.bar->scrollPosition(), 0);
    EXPECT_FALSE(rig.shown(rig.bar->btnPathLeft()));
    EXPECT_FALSE(rig.shown(rig.bar->btnPathRight()));
    EXPECT_EQ(rig.bar->tabsArray()[3]->geometry(), QRect(468, 0, 156, 28));
    // Narrower once more: the rule runs, but a re-layout keeps the scroll
    // position and the arrows as they are.
    rig.bar->resize(468 + 24, 28);
    // Tab and page are as wide as they were after the fourth tab was added at this width; the
    // scroll position differs, 0 here against 126 then.
    EXPECT_EQ(rig.bar->tabWidth(), 126);
    EXPECT_EQ(rig.bar->pageView()->width(), 594);
    EXPECT_EQ(rig.bar->scrollPosition(), 0);
}

TEST(TqPlatformTabView, ArrowsScrollOneTabAndHideAtTheEndReached) {
    // 6 × 126 = 756 > 300: k = trunc(299 / 126 + 1) = 3, the page
    // 756 + 126 - (378 - 300) = 804, its end at 804 - 300 = 504.
    TabViewRig rig(300);
    rig.addMany(6);
    TqStateButton* left = rig.bar->btnPathLeft();
    TqStateButton* right = rig.bar->btnPathRight();
    ASSERT_EQ(rig.bar->scrollPosition(), 504);
    TqUiPointer pointer(&rig.host);
    // Four steps of 126 lead from 504 to 0. The right arrow has to appear with the first of them,
    // as soon as the end is left.
    for (const int expected : {378, 252, 126, 0}) {
        ASSERT_TRUE(left->isVisible());
        pointer.click(left, QPoint(10, 14));
        EXPECT_EQ(rig.bar->scrollPosition(), expected);
        EXPECT_TRUE(right->isVisible());
        // Halfway both arrows show, which makes this the position for the picture. The third tab
        // starts at 2 × 126 = 252, the left edge of the visible part. Selecting it must not
        // scroll, since the next round expects 126.
        if (expected == 252) {
            rig.bar->selectTabWithOrg(rig.services->orgs[2]);
            EXPECT_TRUE(rig.bar->grab().save(tqUiScreenshotPath("main", "platform-tabs-scrolled")));
        }
    }
    EXPECT_FALSE(left->isVisible());
    // Never below 0, however often.
    rig.bar->onBtnPathLeftClicked();
    EXPECT_EQ(rig.bar->scrollPosition(), 0);
    for (const int expected : {126, 252, 378, 504}) {
        ASSERT_TRUE(right->isVisible());
        pointer.click(right, QPoint(10, 14));
        EXPECT_EQ(rig.bar->scrollPosition(), expected);
        EXPECT_TRUE(left->isVisible());
    }
    EXPECT_FALSE(right->isVisible());
    // The arrow is hidden now and cannot be clicked, so its handler is called directly; the
    // position must stay at the end.
    rig.bar->onBtnPathRightClicked();
    EXPECT_EQ(rig.bar->scrollPosition(), 504);
}

// Both removal reports carry the index the tab had before it went, so "did 2 c.org" comes when
// only two tabs are left. The selection report between them carries the index after the removal:
// in the middle case c.org is reported at 1 although it stood at 2.
TEST(TqPlatformTabView, RemovalReportsInOrderAndMovesTheSelection) {
    struct Case {
        const char* what;
        int tabs;
        int selected;  // -1: none
        int removed;
        std::vector<std::string> reports;
        int selectedAfter;
        std::vector<std::string> domainsAfter;
    };
    const Case cases[] = {
        {"the selected last tab: the new last is selected before the removal report",
         3,
         2,
         2,
         {"will 2 c.org", "select 1 b.org", "did 2 c.org"},
         1,
         {"a.org", "b.org"}},
        {"the selected middle tab: the one taking its place is selected",
         3,
         1,
         1,
         {"will 1 b.org", "select 1 c.org", "did 1 b.org"},
         1,
         {"a.org", "c.org"}},
        {"the only tab: no selection left, no selection report",
         1,
         0,
         0,
         {"will 0 a.org", "did 0 a.org"},
         -1,
         {}},
        {"a tab left of the selected one: the same tab stays selected, unreported",
         3,
         2,
         0,
         {"will 0 a.org", "did 0 a.org"},
         1,
         {"b.org", "c.org"}},
        {"an index past the end", 3, 1, 3, {}, 1, {"a.org", "b.org", "c.org"}},
        {"a negative index", 3, 1, -1, {}, 1, {"a.org", "b.org", "c.org"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TabViewRig rig(600);
        rig.addMany(c.tabs);
        if (c.selected >= 0) {
            rig.bar->setSelectedTabIndex(c.selected, true, false);
        }
        // Drops whatever the setup reported, so that only the lines of the removal are compared.
        rig.reports.lines.clear();
        rig.bar->removeTabAtIndex(c.removed, true);
        EXPECT_EQ(rig.reports.lines, c.reports);
        EXPECT_EQ(rig.bar->selectedTabIndex(), c.selectedAfter);
        std::vector<std::string> domains;
        for (std::size_t i = 0; i < rig.bar->tabsArray().size(); ++i) {
            TqPlatformTabItem* tab = rig.bar->tabsArray()[i];
            domains.push_back(tab->svrOrg()->domain());
            // The flag on each tab has to agree with the bar's index, and the remaining tabs have
            // to close the gap: after removing the first of three they stand at 0 and 156.
            EXPECT_EQ(tab->isSelected(), static_cast<int>(i) == c.selectedAfter) << i;
            EXPECT_EQ(tab->geometry().x(), static_cast<int>(i) * rig.bar->tabWidth()) << i;
        }
        EXPECT_EQ(domains, c.domainsAfter);
    }
}

TEST(TqPlatformTabView, RemovingByOrganisationFindsTheVeryObjectOnly) {
    TabViewRig rig(600);
    auto a = rig.add("a.org");
    rig.add("b.org");
    // Another account object of the same domain has no tab.
    auto twin = makePlatformOrg("a.org", "组织 a.org");
    // This account already has a tab, so a second add must not make another.
    rig.bar->addTabWithOrg(a);
    EXPECT_EQ(rig.bar->numberOfTabs(), 2u);
    rig.bar->removeTabWithOrg(twin);
    rig.bar->selectTabWithOrg(twin);
    EXPECT_EQ(rig.bar->numberOfTabs(), 2u);
    // Still -1 because adding tabs selects none and the twin, equal only in domain, is not found.
    EXPECT_EQ(rig.bar->selectedTabIndex(), -1);
    rig.bar->removeTabWithOrg(a);
    EXPECT_EQ(rig.reports.lines, (std::vector<std::string>{"will 0 a.org", "did 0 a.org"}));
    EXPECT_EQ(rig.bar->indexOfTabWithOrg(a), -1);
}

TEST(TqPlatformTabView, HostSelectionIsSilentAPressReportsEvenOnTheSelectedTab) {
    TabViewRig rig(600);
    auto a = rig.add("a.org");
    auto b = rig.add("b.org");
    rig.bar->selectTabWithOrg(b);
    EXPECT_EQ(rig.bar->selectedTabIndex(), 1);
    EXPECT_TRUE(rig.bar->tabsArray()[1]->isSelected());
    rig.bar->selectTabWithOrg(a);
    EXPECT_EQ(rig.bar->selectedTabIndex(), 0);
    EXPECT_FALSE(rig.bar->tabsArray()[1]->isSelected());
    // Two selections made by the host have moved the index and the tabs' flags without a single
    // report.
    EXPECT_TRUE(rig.reports.lines.empty());
    // Out of range: nothing, no report.
    rig.bar->setSelectedTabIndex(2, true, true);
    EXPECT_EQ(rig.bar->selectedTabIndex(), 0);
    EXPECT_TRUE(rig.reports.lines.empty());

    TqUiPointer pointer(&rig.host);
    TqPlatformTabItem* second = rig.bar->tabsArray()[1];
    // The press alone reports; the release adds nothing.
    pointer.press(second, QPoint(60, 14));
    EXPECT_EQ(rig.reports.lines, std::vector<std::string>{"select 1 b.org"});
    EXPECT_EQ(rig.bar->selectedTabIndex(), 1);
    pointer.release(second, QPoint(60, 14));
    EXPECT_EQ(rig.reports.lines.size(), 1u);
    // The selected tab pressed again reports again.
    pointer.click(second, QPoint(60, 14));
    EXPECT_EQ(rig.reports.lines, (std::vector<std::string>{"select 1 b.org", "select 1 b.org"}));
    // The right button selects nothing.
    pointer.click(rig.bar->tabsArray()[0], QPoint(60, 14), Qt::RightButton);
    EXPECT_EQ(rig.reports.lines.size(), 2u);
}

TEST(TqPlatformTabView, BadgeShowsTheOrganisationTotalBesideTheName) {
    TabViewRig rig(600);
    rig.services->setUnread(3, "b.org");
    // Counts that exist before the tab show at once.
    rig.add("a.org");
    auto b = rig.add("b.org");
    TqBadgeView* badgeA = rig.bar->tabsArray()[0]->unreadBadge();
    TqBadgeView* badgeB = rig.bar->tabsArray()[1]->unreadBadge();
    EXPECT_FALSE(badgeA->isVisible());
    EXPECT_TRUE(badgeB->isVisible());
    EXPECT_EQ(badgeB->badgeText(), QStringLiteral("3"));

    struct Case {
        std::uint64_t chats;
        std::uint64_t invitations;
        bool shown;
        const char* text;
    };
    // A total of 99 is still written as a number, while 100 + 20 = 120 becomes the ellipsis.
    const Case cases[] = {
        {0, 0, false, ""}, {4, 1, true, "5"}, {99, 0, true, "99"}, {100, 20, true, "…"}};
    for (const Case& c : cases) {
        // Both tabs of the organisation make its total.
        rig.services->unread.updateUnReadNum(c.chats, "a.org", 1);
        // The counter keeps its counts between rounds, so both are set each time. Without the 0 in
        // the third case, the 1 from the round before would make the total 100 instead of 99.
        rig.services->unread.updateUnReadNum(c.invitations, "a.org", 2);
        EXPECT_EQ(badgeA->isVisible(), c.shown) << c.chats;
        EXPECT_EQ(badgeA->badgeText(), QString::fromUtf8(c.text)) << c.chats;
        // Another organisation's count is not this tab's.
        EXPECT_EQ(badgeB->badgeText(), QStringLiteral("3"));
    }

    // Just right of the centred name, one point below the tab's top.
    const QString name = QStringLiteral("组织 b.org");
    // Measured in the font the name is expected to be drawn in and rounded up to whole points; the
    // checks below allow 1 because a widget's x is a whole number.
    const qreal textWidth = std::ceil(QFontMetricsF(tq::kitFont(13)).horizontalAdvance(name));
    const qreal expectedX = 156 / 2.0 + textWidth / 2 + 1;
    EXPECT_NEAR(badgeB->x(), expectedX, 1.0);
    EXPECT_EQ(badgeB->y(), 1);
    // The crowded width moves it with the name's centre.
    rig.addMany(4);
    ASSERT_EQ(rig.bar->tabWidth(), 126);
    EXPECT_NEAR(badgeB->x(), 126 / 2.0 + textWidth / 2 + 1, 1.0);
    (void)b;
}

// What a tab paints by itself, on a transparent (or another) picture.
QImage paintedAlone(QWidget* tab, const QColor& ground = Qt::transparent) {
    QImage image(tab->size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. On a transparent ground, a pixel's alpha afterwards
    // tells whether the tab painted there.
    image.fill(ground);
    // Empty flags leave out the window background and the child widgets, which render() would draw
    // by default, so the badge is not in the picture.
    tab->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

TEST(TqPlatformTabView, TabOutlineColoursAndAGoneAccount) {
    TabViewRig rig(600);
    rig.add("a.org");
    rig.add("b.org");
    rig.bar->selectTabWithOrg(rig.services->orgs[0]);
    const QImage selected = paintedAlone(rig.bar->tabsArray()[0]);
    const QImage other = paintedAlone(rig.bar->tabsArray()[1]);
    const int w = 156;
    const int h = 28;
    EXPECT_EQ(selected.pixelColor(2, h - 2), QColor(246, 246, 249));
    // A tenth of full opacity: 0.1 × 255 = 25.5.
    EXPECT_NEAR(other.pixelColor(2, h - 2).alpha(), 26, 1);
    // RGB(84, 88, 94) at 0.1 over white: 255 × 0.9 + 8.4 and so on.
    const QColor faint = paintedAlone(rig.bar->tabsArray()[1], Qt::white).pixelColor(2, h - 2);
    EXPECT_NEAR(faint.red(), 238, 1);
    // Green comes to 229.5 + 8.8 = 238.3 and blue to 229.5 + 9.4 = 238.9.
    EXPECT_NEAR(faint.green(), 238, 1);
    EXPECT_NEAR(faint.blue(), 239, 1);
    // Rounded top corners; the right edge slants out from 6 inside at the
    // top to the tab's corner at the bottom.
    EXPECT_EQ(selected.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(selected.pixelColor(w - 1, 0).alpha(), 0);
    // Six down from the top the slanting edge is at about 151, so x = 153 lies outside it and x =
    // 147 inside.
    EXPECT_EQ(selected.pixelColor(w - 3, 6).alpha(), 0);
    EXPECT_EQ(selected.pixelColor(w - 9, 6), QColor(246, 246, 249));
    EXPECT_EQ(selected.pixelColor(w - 2, h - 2), QColor(246, 246, 249));
    EXPECT_TRUE(selected.save(tqUiScreenshotPath("main", "platform-tab-selected")));

    // The name in the selected tab's dark text, somewhere in the middle.
    bool darkText = false;
    // The ground is near 246 in every channel, so a pixel below 80 in all three can only come from
    // the text. The outer 25 columns are left out, and both loops stop at the first hit.
    for (int x = 25; x < w - 25 && !darkText; ++x) {
        for (int y = 0; y < h && !darkText; ++y) {
            const QColor pixel = selected.pixelColor(x, y);
            darkText = pixel.red() < 80 && pixel.green() < 80 && pixel.blue() < 80;
        }
    }
    EXPECT_TRUE(darkText);

    // The account goes while its tab still shows: the tab draws nothing.
    TqPlatformTabItem* second = rig.bar->tabsArray()[1];
    // The pointer returned by add was not kept, so this drops the last reference to the second
    // account and the tab's svrOrg() turns null.
    rig.services->orgs.pop_back();
    EXPECT_EQ(second->svrOrg(), nullptr);
    const QImage gone = paintedAlone(second);
    bool empty = true;
    for (int y = 0; y < gone.height(); ++y) {
        for (int x = 0; x < gone.width(); ++x) {
            empty = empty && gone.pixelColor(x, y).alpha() == 0;
        }
    }
    EXPECT_TRUE(empty);
    // Its press selects nothing.
    TqUiPointer pointer(&rig.host);
    pointer.click(second, QPoint(60, 14));
    // The host's selection at the start was silent too, so the list has to be empty for the whole
    // test.
    EXPECT_TRUE(rig.reports.lines.empty());
}

}  // namespace
