#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UI/Contacts/TqContactsFakes.h"
#include "UI/Contacts/TqOrgMemberTileLayout.h"
#include "UI/Contacts/TqOrgPath.h"
#include "UI/Contacts/TqPathBarLayout.h"

namespace {

using OrgLayoutTiles = TqOrgMemberTileLayout;
using OrgLayoutBar = TqPathBarLayout;

TEST(TqOrgLayoutTest, TheTileRowIsItsGridRowsOf118PointsAnd20Above) {
    struct Case {
        int width;
        int members;
        int perRow;
        int height;
    };
    const std::vector<Case> cases = {
        {430, 11, 5, 3 * 118 + 20},  // five fit: 420 / 84
        {430, 10, 5, 2 * 118 + 20}, {430, 1, 5, 118 + 20},
        {429, 11, 4, 3 * 118 + 20},  // one point short of the fifth
        {94, 3, 1, 3 * 118 + 20},    // exactly one
        {93, 3, 1, 3 * 118 + 20},    // narrower than a tile: still one a row
        {0, 2, 1, 2 * 118 + 20},    {1000, 5000, 11, 455 * 118 + 20},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OrgLayoutTiles::tilesPerRow(c.width), c.perRow) << c.width;
        EXPECT_EQ(OrgLayoutTiles::tileRowHeight(c.width, c.members), c.height)
            << c.width << " points, " << c.members << " members";
    }
}

TEST(TqOrgLayoutTest, TilesFillRowByRowAndAPointFindsItsTile) {
    EXPECT_EQ(OrgLayoutTiles::tileFrame(0, 5), QRect(0, 0, 84, 118));
    EXPECT_EQ(OrgLayoutTiles::tileFrame(6, 5), QRect(84, 118, 84, 118));
    EXPECT_EQ(OrgLayoutTiles::tileAt({90, 130}, 5, 11), 6);
    EXPECT_EQ(OrgLayoutTiles::tileAt({5 * 84 + 1, 10}, 5, 11), -1) << "right of the last column";
    EXPECT_EQ(OrgLayoutTiles::tileAt({84 + 1, 2 * 118 + 1}, 5, 11), -1) << "after the last tile";
    EXPECT_EQ(OrgLayoutTiles::tileAt({-1, 0}, 5, 11), -1);
    // The content, 54 x 98 from 10 in: the picture on top, the two lines
    // at 62 and 81, 17 high; the mark across the picture's foot.
    EXPECT_EQ(OrgLayoutTiles::contentFrame(), QRect(10, 0, 54, 98));
    EXPECT_EQ(OrgLayoutTiles::pictureFrame(), QRect(10, 0, 54, 54));
    EXPECT_EQ(OrgLayoutTiles::nameFrame(), QRect(10, 62, 54, 17));
    EXPECT_EQ(OrgLayoutTiles::positionFrame(), QRect(10, 81, 54, 17));
    EXPECT_EQ(OrgLayoutTiles::registeredFrame(), QRect(10, 36, 54, 18));
}

TEST(TqOrgLayoutTest, APathPairsItsNamesWithItsIdsAndTheLastCarriesTheCount) {
    using contacts_test::department;
    const auto plain = TqOrgPath::ofStruct(department(12, "研发部", "阿尔法科技-研发部", "1-12"));
    EXPECT_EQ(plain.titles, (std::vector<std::string>{"阿尔法科技", "研发部"}));
    EXPECT_EQ(plain.codes, (std::vector<std::string>{"1", "12"}));
    EXPECT_TRUE(plain.isConsistent());
    EXPECT_EQ(plain.structIdAt(0), 1);
    EXPECT_EQ(plain.structIdAt(1), 12);
    EXPECT_EQ(plain.structIdAt(2), std::nullopt);
    EXPECT_EQ(plain.elementTitles(7),
              (std::vector<QString>{QStringLiteral("阿尔法科技"), QStringLiteral("研发部（7）")}));
    EXPECT_EQ(plain.elementTitles(0),
              (std::vector<QString>{QStringLiteral("阿尔法科技"), QStringLiteral("研发部")}));

    // A name holding "-": the department's own texts disagree; its chain
    // (which ends with it) pairs them up.
    const auto dashed = department(7, "渲染-性能组", "阿尔法科技-研发部-渲染-性能组", "1-2-7");
    EXPECT_FALSE(TqOrgPath::ofStruct(dashed).isConsistent());
    const auto chained =
        TqOrgPath::ofChain({department(1, "阿尔法科技", "阿尔法科技", "1"),
                            department(2, "研发部", "阿尔法科技-研发部", "1-2"), dashed});
    EXPECT_EQ(chained.titles, (std::vector<std::string>{"阿尔法科技", "研发部", "渲染-性能组"}));
    EXPECT_EQ(chained.codes, (std::vector<std::string>{"1", "2", "7"}));
    EXPECT_EQ(chained.elementTitles(3).back(), QStringLiteral("渲染-性能组（3）"));

    TqOrgPath odd;
    odd.codes = {"x1", ""};
    EXPECT_EQ(odd.structIdAt(0), std::nullopt);
    EXPECT_EQ(odd.structIdAt(1), std::nullopt);
}

TEST(TqOrgLayoutTest, ElementsRunFromZeroEachButTheLastFollowedByItsArrowAndAGap) {
    const auto laid = OrgLayoutBar::elements({40, 30, 50});
    ASSERT_EQ(laid.size(), 3u);
    EXPECT_EQ(laid[0].button, QRect(0, 0, 40, 20));
    EXPECT_EQ(laid[0].arrow, QRect(40, 3, 12, 12));
    EXPECT_EQ(laid[1].button, QRect(58, 0, 30, 20));
    EXPECT_EQ(laid[1].arrow, QRect(88, 3, 12, 12));
    EXPECT_EQ(laid[2].button, QRect(106, 0, 50, 20));
    EXPECT_FALSE(laid[2].arrow);
    EXPECT_EQ(OrgLayoutBar::stripWidth(laid), 156);
    EXPECT_EQ(OrgLayoutBar::stripWidth({}), 0);
}

TEST(TqOrgLayoutTest, TheArrowsScrollHalfAViewAndHideAtTheirEnds) {
    struct Case {
        int strip;
        int visible;
        int start;        // where a new strip starts
        bool leftShown;   // at the start
        bool rightShown;  // at the start
    };
    const std::vector<Case> cases = {
        {156, 400, 0, false, false},  // narrower than its view: no arrows
        {400, 400, 0, false, false},
        {1000, 400, 600, true, false},  // wider: at its end, the left arrow only
    };
    for (const auto& c : cases) {
        const int offset = OrgLayoutBar::initialOffset(c.strip, c.visible);
        EXPECT_EQ(offset, c.start) << c.strip;
        EXPECT_EQ(!OrgLayoutBar::leftArrowHidden(offset), c.leftShown) << c.strip;
        EXPECT_EQ(!OrgLayoutBar::rightArrowHidden(offset, c.visible, c.strip), c.rightShown)
            << c.strip;
    }
    // From the end of a 1000-point strip in a 400-point view: left by 200
    // twice, then to the start; right again by 200, never past the end.
    EXPECT_EQ(OrgLayoutBar::scrolledLeft(600, 400), 400);
    EXPECT_EQ(OrgLayoutBar::scrolledLeft(400, 400), 200);
    EXPECT_EQ(OrgLayoutBar::scrolledLeft(150, 400), 0);
    EXPECT_TRUE(OrgLayoutBar::leftArrowHidden(0));
    EXPECT_EQ(OrgLayoutBar::scrolledRight(0, 400, 1000), 200);
    EXPECT_EQ(OrgLayoutBar::scrolledRight(500, 400, 1000), 600);
    EXPECT_TRUE(OrgLayoutBar::rightArrowHidden(600, 400, 1000));
    EXPECT_FALSE(OrgLayoutBar::rightArrowHidden(599, 400, 1000));
}

}  // namespace
