/*
 * Runs the search popup and its cells as real widgets, with fake searchers, a picture source that
 * never answers and a virtual clock. The cell and header tests load one widget several times in a
 * row, which shows that a load leaves nothing behind from the one before. The popup test sends a
 * text through the controller, lets the fakes answer section by section, then follows the arrow
 * keys, the Enter choice and a section's button to the table rows. Expected geometry is written
 * out as sums of the layout's parts, so a change of layout has to be repeated here.
 */
#include <gtest/gtest.h>

#include <QtGui/QFontMetrics>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Business/Organization/LocalOrganization.h"
#include "Controls/TqKitLabelView.h"
#include "TqFTSAdapterFakes.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Org/TqModelOrgMember.h"
#include "UI/Contacts/TqFTSFootCellView.h"
#include "UI/Contacts/TqPickerCellParts.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/NSUIControl/TqTableView.h"
#include "UI/NSUIControl/TqUIUtils.h"
#include "UI/Search/TqFTSResultCellView.h"
#include "UI/Search/TqFTSResultViewController.h"
#include "UI/Search/TqFTSSplitView.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

using namespace std::chrono_literals;
using namespace fts_test;

// Pictures that never come: the rows show their default pictures.
class FtsSilentImages final : public TqResImageSource {
public:
    // The three callbacks are dropped uncalled, so no picture can arrive late and change a cell
    // between two checks.
    void getImageByResId(const std::string&, bool, const std::shared_ptr<LocalOrganization>&,
                         ImageCallback) override {}
    void getResourceInfo(const std::string&, const std::shared_ptr<LocalOrganization>&,
                         InfoCallback) override {}
    void getImageFromUrl(const std::string&, bool, const std::shared_ptr<LocalOrganization>&,
                         UrlImageCallback) override {}
};

// Built from the same kDomain that the hits use, so a person with this domain counts as a
// colleague and one from "other.test" as an outsider.
std::shared_ptr<LocalOrganization> ftsOrg() {
    return std::make_shared<LocalOrganization>(TqOrganization::organizationWithDomain(kDomain));
}

// Builds a contact hit that controls both marks of a cell: the domain, placed after the "@" of the
// id, decides the outsider flag, and registered decides the badge. The path becomes the expected
// tooltip. The highlight is fixed to the first character, whatever the name is.
TqFTSResultModel ftsPersonHit(const std::string& name, const std::string& domain, bool registered,
                              const std::string& path = "研发部/平台组") {
    TqModelOrgMember member;
    member.userUniId = "1001@" + domain;
    member.name = name;
    member.registered = registered ? 1 : 0;
    TqFTSResultModel hit(member, "");
    hit.extraInfo = path;
    hit.titleHighLightArray = std::vector<TqTextRange>{{0, 1}};
    return hit;
}

// Ranges are {start, length} in characters, not bytes: in "本周周报" the keyword "周报" starts at 2,
// giving {2, 2}. Given ranges win over the keyword search, so "周报 周报" with {3, 2} colours the
// second occurrence. An empty list of ranges counts as none given.
TEST(TqFTSResultCellTest, TheRunsAreTheGivenRangesOrElseTheKeywordsFirstOccurrence) {
    struct Case {
        std::optional<std::string> text;
        QString keyword;
        std::optional<std::vector<TqTextRange>> ranges;
        std::optional<std::vector<TqTextRange>> runs;  // none: no text at all
    };
    // Two results must be kept apart: an empty list of runs means the text is shown without
    // colour, as for "yfb", which does not occur literally, while no value means there is nothing
    // to colour because the text or the keyword is missing.
    const std::vector<Case> cases{
        {std::string("周报 周报"), QStringLiteral("周报"), std::vector<TqTextRange>{{3, 2}},
         std::vector<TqTextRange>{{3, 2}}},
        {std::string("本周周报"), QStringLiteral("周报"), std::nullopt,
         std::vector<TqTextRange>{{2, 2}}},
        {std::string("本周周报"), QStringLiteral("周报"), std::vector<TqTextRange>{},
         std::vector<TqTextRange>{{2, 2}}},
        {std::string("研发部群"), QStringLiteral("yfb"), std::nullopt, std::vector<TqTextRange>{}},
        // A range beyond the text is cut to it.
        {std::string("abc"), QStringLiteral("c"), std::vector<TqTextRange>{{2, 9}, {7, 1}},
         std::vector<TqTextRange>{{2, 1}}},
        // A snippet's markers are not shown; the run covers the word.
        {std::string("\x01蓝莓\x01计划"), QStringLiteral("蓝莓"), std::vector<TqTextRange>{{0, 3}},
         std::vector<TqTextRange>{{0, 2}}},
        {std::nullopt, QStringLiteral("a"), std::nullopt, std::nullopt},
        {std::string("abc"), QString(), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto coloured = TqFTSResultCellView::getStringAttribute(c.text, c.keyword, c.ranges);
        // Stops the test on a mismatch, because the checks below dereference both the result and
        // the expected runs.
        ASSERT_EQ(coloured.has_value(), c.runs.has_value()) << c.text.value_or("(none)");
        if (coloured) {
            // The shown text is the source without its U+0001 markers, and the runs count in that
            // shorter text: {0, 3} covers a marker and two characters, so it becomes {0, 2}.
            EXPECT_EQ(coloured->text, QString::fromStdString(*c.text).remove(QChar(1)));
            EXPECT_EQ(coloured->runs, *c.runs) << *c.text;
        }
    }
}

// Loads one cell with five hits in turn, so each mark has to be switched off as well as on.
TEST(TqFTSResultCellTest, TheBadgeFlagAndTooltipAreSetAgainForEveryHit) {
    FtsSilentImages images;
    auto* cell = TqTableCellView::create<TqFTSResultCellView>(&images);
    // The cell has no parent widget, so this pointer deletes it. It is declared after the picture
    // source and therefore destroyed before it.
    std::unique_ptr<TqFTSResultCellView> owner(cell);
    cell->resize(300, 54);
    const auto org = ftsOrg();

    cell->loadViewData(ftsPersonHit("王五", "other.test", false), org, QStringLiteral("王"));
    EXPECT_FALSE(cell->lblRegistered()->isHidden());
    EXPECT_FALSE(cell->outerFlagView()->isHidden());
    EXPECT_EQ(cell->toolTip(), QStringLiteral("研发部/平台组"));
    // Right after the name's measured width.
    const qreal nameWidth = TqUIUtils::getTextFieldContentWidth(
        QStringLiteral("王五"), 300 - 36 - 26 - 18, cell->nameLabel()->font());
    // The flag follows the name: 55 is where the name starts, the measured width is rounded up to
    // whole pixels and 6 is the gap. The width is measured with the label's own font, so the check
    // does not depend on the machine's fonts.
    EXPECT_EQ(cell->outerFlagView()->geometry(),
              QRect(55 + static_cast<int>(std::ceil(nameWidth)) + 6, 8 + 3, 13, 13));

    // A long name: the flag no further than the room beside the avatar.
    cell->loadViewData(ftsPersonHit(std::string(80, 'W'), "other.test", true), org,
                       QStringLiteral("W"));
    EXPECT_TRUE(cell->lblRegistered()->isHidden());
    // The name may take at most 300 - 36 - 26 - 18 = 220 pixels, so the flag starts no further
    // right than 55 + 220 + 6 = 281 and, being 13 wide, ends at 293, inside the cell.
    EXPECT_LE(cell->outerFlagView()->geometry().left(), 55 + (300 - 36 - 26 - 18) + 6);
    EXPECT_LE(cell->outerFlagView()->geometry().right(), 300);
    EXPECT_TRUE(cell->nameLabel()->shownText().endsWith(QChar(0x2026)));

    // Of this organisation: no flag.
    cell->loadViewData(ftsPersonHit("赵六", kDomain, true), org, QStringLiteral("赵"));
    EXPECT_TRUE(cell->outerFlagView()->isHidden());

    // No card: neither mark, an empty tooltip, an empty second line.
    cell->loadViewData(ftsPersonHit("钱七", "other.test", false), org, QStringLiteral("钱"));
    // The hit loaded just before has both marks, a tooltip and a second line, so the checks below
    // fail if loading a group leaves one of them standing.
    cell->loadViewData(hits(FTSProtocol::kGroups, 1, "研发部群")[0], org, QStringLiteral("研发"));
    EXPECT_TRUE(cell->lblRegistered()->isHidden());
    EXPECT_TRUE(cell->outerFlagView()->isHidden());
    EXPECT_EQ(cell->toolTip(), QString());
    EXPECT_FALSE(cell->extraInfo()->colouredText().has_value());
    EXPECT_EQ(cell->nameLabel()->colouredText()->runs, (std::vector<TqTextRange>{{0, 2}}));
}

class FtsRecordingHeaderDelegate final : public TqFTSSplitViewDelegate {
public:
    // Keeps each click with its arguments, so a test can check the number of clicks as well as
    // what they passed.
    void onViewAllClick(bool open, const QString& key) override { clicks.emplace_back(open, key); }
    std::vector<std::pair<bool, QString>> clicks;
};

// The button shows when the section is open or has more hits than are listed; only a closed
// section without more hides it. Its title depends on the open state alone.
TEST(TqFTSSplitViewTest, TheButtonByStateAndItsClick) {
    auto* header = TqTableCellView::create<TqFTSSplitView>();
    std::unique_ptr<TqFTSSplitView> owner(header);
    header->resize(300, 28);
    struct Case {
        bool open;
        bool more;
        bool shown;
        const char* title;
    };
    for (const Case c : {Case{false, true, true, "查看全部"}, Case{false, false, false, "查看全部"},
                         Case{true, false, true, "收起"}, Case{true, true, true, "收起"}}) {
        header->showData(QStringLiteral("群组"), QStringLiteral("群组"), c.open, c.more);
        EXPECT_EQ(!header->viewAll()->isHidden(), c.shown) << c.open << c.more;
        EXPECT_EQ(header->viewAll()->text(), QString::fromUtf8(c.title));
    }
    EXPECT_EQ(header->title()->geometry(), QRect(12, 5, 50, 18));
    EXPECT_EQ(header->viewAll()->geometry(), QRect(300 - 12 - 52, 5, 52, 18));
    FtsRecordingHeaderDelegate delegate;
    header->setDelegate(&delegate);
    // The last case left the header open, so it is closed again before the click.
    header->showData(QStringLiteral("群组"), QStringLiteral("群组"), false, true);
    header->viewAll()->click();
    ASSERT_EQ(delegate.clicks.size(), 1u);
    // The delegate gets the state the click leads to, not the one before it: a closed header
    // reports true and is open afterwards.
    EXPECT_EQ(delegate.clicks[0], std::make_pair(true, QStringLiteral("群组")));
    EXPECT_TRUE(header->isOpen());
}

// The popup over fake searchers, in a window of the conversation list's
// column size.
class TqFTSPopupTest : public ::testing::Test {
protected:
    // The controller keeps a plain pointer to the picture source, so images_ has to outlive
    // popup_. The view becomes a child of the test window, which gives it a real size and lets key
    // events reach it.
    void SetUp() override {
        TqFTSResultViewController::Seams seams;
        seams.searchers = searchers_.factories();
        seams.choices = choices_;
        seams.images = &images_;
        seams.startOn = startInline();
        popup_ = std::make_unique<TqFTSResultViewController>(std::move(seams));
        popup_->setSvrOrg(ftsOrg());
        window_.resize(250, 520);
        TqUIUtils::fillBackground(&window_, Qt::white);
        popup_->view()->setParent(&window_);
        popup_->view()->setGeometry(window_.rect());
        popup_->view()->show();
        ASSERT_TRUE(tqUiShowWindow(window_));
    }
    // The controller goes first, while the window that parents its view and the fakes it was given
    // still exist.
    void TearDown() override { popup_.reset(); }

    // Gives the answers of the four searchers, to be called after a text has been searched. The
    // first two contacts differ on purpose: one is a registered outsider, the other an
    // unregistered colleague, so rows 1 and 2 show one mark each.
    void answerAll() {
        // Moves the virtual clock, so work the controller delays by up to this long has run before
        // the first answer.
        wait(clock_, 300ms);
        std::vector<TqFTSResultModel> contacts{ftsPersonHit("王五", "other.test", true),
                                               ftsPersonHit("王小明", kDomain, false)};
        auto more = hits(FTSProtocol::kContacts, 2, "王同学");
        contacts.insert(contacts.end(), more.begin(), more.end());
        searchers_.contacts->answer(contacts, 0, true);
        searchers_.groups->answer(hits(FTSProtocol::kGroups, 2, "王者研发群"), 2, false);
        auto records = hits(FTSProtocol::kMessages, 3, "王总");
        for (auto& record : records) {
            record.extraInfo = "明天和王总确认发布计划";
            // Characters count from 0, so {3, 1} is the "王" in "明天和王总".
            record.extrainfoHighLightArray = std::vector<TqTextRange>{{3, 1}};
        }
        searchers_.messages->answer(records, 3, true);
        searchers_.publics->answer(hits(FTSProtocol::kPublicAccounts, 1, "王牌资讯"), 1, false);
        wait(clock_, 100ms);
    }
    // The picture is only for looking at; no check compares it with anything.
    void shot(const char* name) {
        window_.grab().save(tqUiScreenshotPath(QStringLiteral("search"), QString::fromUtf8(name)));
    }

    TqScopedVirtualClock clock_;
    Searchers searchers_;
    FtsSilentImages images_;
    std::shared_ptr<RecordingChoices> choices_ = std::make_shared<RecordingChoices>();
    QWidget window_;
    std::unique_ptr<TqFTSResultViewController> popup_;
};

TEST_F(TqFTSPopupTest, TheOverviewTheOpenedSectionAndTheEmptyState) {
    popup_->searchText(QStringLiteral("王"));
    answerAll();
    TqTableView* table = popup_->resultTableView();
    EXPECT_FALSE(table->isHidden());
    EXPECT_TRUE(popup_->noResultView()->isHidden());
    // The fakes answered 4 + 2 + 3 + 1 = 10 hits. With four section headers that would make 14
    // rows, so one hit is held back from the overview.
    ASSERT_EQ(table->numberOfRows(), 13);
    // The table must not take the keyboard focus; the arrow keys are handled by the popup's key
    // monitor instead.
    EXPECT_EQ(table->focusPolicy(), Qt::NoFocus);
    auto* first = dynamic_cast<TqFTSResultCellView*>(table->viewAt(1));
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isHighlighted());
    EXPECT_FALSE(first->outerFlagView()->isHidden());
    auto* second = dynamic_cast<TqFTSResultCellView*>(table->viewAt(2));
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(second->lblRegistered()->isHidden());
    EXPECT_NE(dynamic_cast<TqFTSSplitView*>(table->viewAt(0)), nullptr);
    shot("overview");

    // The arrow keys reach the adapter while the popup shows.
    EXPECT_TRUE(popup_->isKeyMonitorActive());
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    // The event goes to the window, not to the popup or its table, which shows that the monitor
    // picks it up there. The highlight moves from row 1 to row 2.
    QApplication::sendEvent(&window_, &down);
    EXPECT_EQ(popup_->adapter()->highlightIndex(), 2);
    // Enter acts on the highlighted row even with an empty argument, so row 2, the colleague, is
    // opened.
    popup_->onEnterClick(QString());
    ASSERT_EQ(choices_->opened.size(), 1u);
    EXPECT_EQ(choices_->opened[0].name, std::optional<std::string>("王小明"));

    // The chat records opened, their next page loading.
    auto* header = dynamic_cast<TqFTSSplitView*>(table->viewAt(7));
    ASSERT_NE(header, nullptr);
    ASSERT_EQ(header->spliteKey(), QStringLiteral("聊天记录"));
    header->viewAll()->click();
    wait(clock_, 100ms);
    // One header, the three records and the loading row at index 4; the other sections are gone.
    ASSERT_EQ(table->numberOfRows(), 5);
    EXPECT_NE(dynamic_cast<TqFTSFootCellView*>(table->viewAt(4)), nullptr);
    // The view is fetched again by row, because the opened section's header now stands at row 0
    // and not at 7.
    EXPECT_EQ(dynamic_cast<TqFTSSplitView*>(table->viewAt(0))->viewAll()->text(),
              QStringLiteral("收起"));
    shot("opened-loading");

    // Hidden: the keys pass by.
    popup_->view()->hide();
    EXPECT_FALSE(popup_->isKeyMonitorActive());
    popup_->view()->show();

    // Clearing the text drops the open section and shows the empty state at once, without a
    // searcher answering or the clock moving.
    popup_->searchText(QString());
    EXPECT_TRUE(table->isHidden());
    EXPECT_FALSE(popup_->noResultView()->isHidden());
    EXPECT_EQ(popup_->noResultTextField()->text(), QStringLiteral("无搜索结果"));
    // Centred in the 250 pixel window: (250 - 96) / 2 = 77 from the left.
    EXPECT_EQ(popup_->noResultView()->geometry(), QRect((250 - 96) / 2, 78, 96, 96));
    EXPECT_EQ(popup_->noResultTextField()->geometry().top(), 78 + 96 + 15);
    shot("empty");
}

}  // namespace
