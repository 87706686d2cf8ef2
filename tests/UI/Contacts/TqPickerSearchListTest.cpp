/*
 * Drives the picker's search list in a shown window against fake searchers, a recording picker
 * window and a virtual clock. A text goes in through searchText, the clock is moved past the 300
 * ms wait, and the search then sits in a fake searcher's queue until the test answers it, so late
 * and out-of-date answers can be staged. The outcome is read from contactArray, the highlighted
 * row and the check images, and the reports to the window from the picker's journal. A test calls
 * makeList itself, so it can fill the picker's ids beforehand.
 */
#include <gtest/gtest.h>

#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Platform/TqClock.h"
#include "UI/Contacts/TqContactsFakes.h"
#include "UI/Contacts/TqGroupCreateContactCellView.h"
#include "UI/Contacts/TqGroupCreateSearchViewController.h"
#include "UI/Contacts/TqPickerCellParts.h"
#include "UI/Contacts/TqPickerSourcesFakes.h"
#include "UI/NSUIControl/TqImageCatalogue.h"
#include "UI/NSUIControl/TqToastGeneralView.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

using namespace std::chrono_literals;

// Uses the domain of the organisation that makeList gives the list; 3 becomes "p3@" followed by
// that domain.
std::string personId(int n) { return "p" + std::to_string(n) + "@" + contacts_test::kDomain; }

// Consecutive numbers keep the ids of two pages apart: people(1, 3) gives 1 to 3 and people(4, 2)
// gives 4 and 5.
std::vector<TqFTSResultModel> people(int first, int count) {
    std::vector<TqFTSResultModel> hits;
    for (int n = first; n < first + count; ++n) {
        hits.push_back(tqPickerPersonHit(personId(n), "张" + std::to_string(n)));
    }
    return hits;
}

// The code and text stay at their defaults here, and a test that wants a refusal sets them
// afterwards. nextStart is independent of the number of hits: three hits with nextStart 30 make
// the following page start at 30, not at 3.
TqFTSAnswer page(std::vector<TqFTSResultModel> hits, std::int64_t nextStart, bool more) {
    TqFTSAnswer answer;
    answer.hits = std::move(hits);
    answer.type = FTSProtocol::kContacts;
    answer.nextStart = nextStart;
    answer.hasMore = more;
    return answer;
}

// The search list over a search box in a window of its own, with the fake
// searchers, the recording picker window and the virtual clock.
class TqPickerSearchListTest : public ::testing::Test {
protected:
    void SetUp() override {
        // 36 pixels for the strip with the search box, then 6 * 54 = 324 pixels for the list.
        window_.resize(kWidth, 36 + 6 * 54);
        window_.setAutoFillBackground(true);
        QPalette palette = window_.palette();
        palette.setColor(QPalette::Window, Qt::white);
        window_.setPalette(palette);
        box_ = new QLineEdit(&window_);
        box_->setGeometry(8, 4, kWidth - 16, 28);
    }
    // Members are destroyed in reverse order, so window_ would otherwise go before list_ and take
    // the list's view, its child, along while the controller still existed.
    void TearDown() override { list_.reset(); }

    void makeList(bool forward = false, bool withGroups = true) {
        list_ = std::make_unique<TqGroupCreateSearchViewController>(
            std::make_shared<TqFakeContactsServices>(), searchers_.table(withGroups));
        list_->setSvrOrg(contacts_test::organisation());
        list_->setDelegate(&picker_);
        list_->setEnableGroupSearch(forward);
        // The way back for refusals: the picker calls deselectContact through this pointer.
        picker_.search = list_.get();
        // setParent leaves a widget hidden, and showing the window then shows it too, so the view
        // is attached before tqUiShowWindow.
        list_->view()->setParent(&window_);
        list_->view()->setGeometry(0, 36, kWidth, window_.height() - 36);
        // A failed ASSERT returns from this helper only, which is why the helper has to return
        // void.
        ASSERT_TRUE(tqUiShowWindow(window_));
        box_->setFocus();
    }
    // Types the text and lets the wait pass.
    void search(const QString& text) {
        list_->searchText(text);
        clock_->advance(300ms);
        tqUiDrain();
    }
    // Answers the oldest waiting search. The check comes first because take() needs a queue that
    // is not empty.
    void answer(TqFakePickerSearcher& searcher, TqFTSAnswer answer) {
        ASSERT_FALSE(searcher.searches.empty());
        searcher.take().cb(std::move(answer));
        tqUiDrain();
    }
    // The keys through the window, as typed into the search box.
    std::vector<int> press(std::initializer_list<int> keys) {
        // Gives the keys that got through to the box. A key the list took for itself is missing,
        // so an empty result means that it took them all.
        auto reached = tqUiKeysReaching(box_, keys);
        tqUiDrain();
        return reached;
    }
    int highlighted() const { return list_->contactTableView()->selectedRow(); }
    TqGroupCreateContactCellView* cell(int row) const {
        // The cast gives null for a row whose view is of another class.
        return dynamic_cast<TqGroupCreateContactCellView*>(list_->contactTableView()->viewAt(row));
    }
    // findChild looks through the whole tree under the window, so a toast parented to the list's
    // view is found, and null means that there is none.
    TqToastGeneralView* toast() const { return window_.findChild<TqToastGeneralView*>(); }
    // Copies that share their pixels share the cache key, so equal keys mean that the cell shows
    // the catalogue's own image and not just a similar one.
    static qint64 imageKey(const char* name) { return tq::images::loadNamed(name).cacheKey(); }

    static constexpr int kWidth = 340;
    // Declared before the list, so virtual time is in force before the list is made and lasts
    // until after it is gone.
    TqScopedVirtualClock clock_;
    TqPickerSearchers searchers_;
    TqRecordingSourcesWindow picker_;
    std::unique_ptr<TqGroupCreateSearchViewController> list_;
    QWidget window_;
    QLineEdit* box_ = nullptr;
};

TEST_F(TqPickerSearchListTest, TheLastTextWithinTheWaitIsSearchedOnceAndAClearedOneNever) {
    makeList();
    // Each new text starts the wait again: the texts come at 0, 200 and 400 ms, nothing is
    // searched at 699 ms, and the one search falls due at 700 ms.
    list_->searchText(QStringLiteral("张"));
    clock_->advance(200ms);
    list_->searchText(QStringLiteral("张三"));
    clock_->advance(200ms);
    list_->searchText(QStringLiteral("张三丰"));
    clock_->advance(299ms);
    tqUiDrain();
    EXPECT_TRUE(searchers_.people->searches.empty());
    clock_->advance(1ms);
    tqUiDrain();
    ASSERT_EQ(searchers_.people->searches.size(), 1u);
    EXPECT_EQ(searchers_.people->searches.front().keyword, "张三丰");
    EXPECT_EQ(searchers_.people->searches.front().start, 0) << "never the stored chats' pass";
    EXPECT_EQ(searchers_.people->searches.front().count, 30);
    EXPECT_TRUE(searchers_.groups->searches.empty()) << "groups only in the forward modes";
    EXPECT_TRUE(list_->isHistoryMsgFetching());
    ASSERT_NE(list_->progressIndicator(), nullptr);

    // Drops the unanswered search, so that whatever is queued afterwards comes from the new texts.
    searchers_.people->searches.clear();
    list_->searchText(QStringLiteral("李"));
    // The empty text arrives within the wait and cancels the pending one, so even a full second
    // brings no search.
    list_->searchText(QString());
    clock_->advance(1s);
    tqUiDrain();
    EXPECT_TRUE(searchers_.people->searches.empty());
}

TEST_F(TqPickerSearchListTest, GroupsComeFirstOncePerTextAndLaterPagesArePeopleOnly) {
    makeList(true);
    search(QStringLiteral("项目"));
    ASSERT_EQ(searchers_.groups->searches.size(), 1u);
    EXPECT_TRUE(searchers_.people->searches.empty()) << "people after the groups";
    TqFTSAnswer groups;
    groups.type = FTSProtocol::kGroups;
    groups.hits = {tqPickerGroupHit(7, "项目讨论群"), tqPickerGroupHit(8, "项目周会")};
    // Differs from the people's 30 on purpose of the check below: paging has to go on from the
    // people's answer and not from the groups'.
    groups.nextStart = 2;
    answer(*searchers_.groups, std::move(groups));
    // The groups are shown before the people have answered. The people are then appended, 2 + 3 =
    // 5 rows, with the first person in row 2.
    ASSERT_EQ(list_->contactArray().size(), 2u);
    answer(*searchers_.people, page(people(1, 3), 30, true));
    ASSERT_EQ(list_->contactArray().size(), 5u);
    EXPECT_EQ(list_->contactArray()[0].ftsModel.title, "项目讨论群");
    EXPECT_EQ(list_->contactArray()[2].ftsModel.dialogId, personId(1));
    EXPECT_EQ(highlighted(), 0);
    EXPECT_EQ(list_->nextStart(), 30);

    // Down to the last row, and once more: the next page, of people only.
    EXPECT_TRUE(press({Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down}).empty())
        << "the arrows are the list's";
    EXPECT_EQ(highlighted(), 4);
    // Arriving on the last row loads nothing; the request comes from a Down pressed while already
    // on it.
    EXPECT_TRUE(searchers_.people->searches.empty());
    press({Qt::Key_Down});
    EXPECT_TRUE(searchers_.groups->searches.empty());
    ASSERT_EQ(searchers_.people->searches.size(), 1u);
    EXPECT_EQ(searchers_.people->searches.front().start, 30);
    // nextStart moves on to 60 while more is false, so the end of the test shows that a known next
    // start alone does not lead to another page.
    answer(*searchers_.people, page(people(4, 2), 60, false));
    EXPECT_EQ(list_->contactArray().size(), 7u);
    EXPECT_EQ(highlighted(), 4) << "the highlight kept";

    // The group hit reported as a contact of the group's dialog type.
    list_->contactTableView()->selectRowIndex(1);
    // Return acts on the highlighted row, here the second group; the text passed along is empty.
    list_->onEnterClick(QString());
    // The expected type comes from a second hit made by the same helper, so the test holds no
    // number of its own.
    EXPECT_EQ(picker_.journal.back(), "contact Qun-8@contacts.example 项目周会 type " +
                                          std::to_string(tqPickerGroupHit(8, "").dialogType));
    press({Qt::Key_Down});
    list_->contactTableView()->selectRowIndex(3);
    window_.grab().save(
        tqUiScreenshotPath(QStringLiteral("picker"), QStringLiteral("search-list")));

    // No further page: Down at the end changes nothing.
    list_->contactTableView()->selectRowIndex(6);
    press({Qt::Key_Down});
    EXPECT_TRUE(searchers_.people->searches.empty());
    EXPECT_EQ(highlighted(), 6);
}

TEST_F(TqPickerSearchListTest, UpReturnAndClicksWithTheWindowsStates) {
    // Filled before the rows exist, since their selectType follows these sets: the fixed p1 gets
    // 3, the chosen p2 gets 1, and p3, in neither, starts unselected.
    picker_.fixed = {personId(1)};
    picker_.chosen = {personId(2)};
    makeList();
    search(QStringLiteral("张"));
    answer(*searchers_.people, page(people(1, 3), 30, true));
    EXPECT_EQ(list_->contactArray()[0].selectType, 3);
    EXPECT_EQ(list_->contactArray()[1].selectType, 1);
    EXPECT_EQ(cell(0)->imgCheck()->image().cacheKey(), imageKey("group_create_member_allways"));
    EXPECT_EQ(cell(1)->imgCheck()->image().cacheKey(), imageKey("group_create_member_selected"));

    list_->contactTableView()->selectRowIndex(-1);
    list_->onEnterClick(QString());
    EXPECT_TRUE(picker_.journal.empty()) << "Return with no highlight";
    press({Qt::Key_Up});
    EXPECT_EQ(highlighted(), 0) << "Up with no highlight";
    press({Qt::Key_Up});
    EXPECT_EQ(highlighted(), 0) << "Up on row 0";
    list_->onEnterClick(QString());
    EXPECT_TRUE(picker_.journal.empty()) << "the fixed own user ignores it";

    // From row 0 to row 2, which is p3. Return toggles: p3 is selected and reported as a member,
    // and p2 one row above, selected from the start, is reported as unselected.
    press({Qt::Key_Down, Qt::Key_Down});
    list_->onEnterClick(QString());
    EXPECT_EQ(list_->contactArray()[2].selectType, 1);
    EXPECT_EQ(picker_.journal.back(), "member " + personId(3) + " struct 0");
    press({Qt::Key_Up});
    list_->onEnterClick(QString());
    EXPECT_EQ(picker_.journal.back(), "unmember " + personId(2));

    // Refused by the window: the row turns back.
    picker_.refuse = true;
    // p2 was unselected just before, so this Return chooses it again. The picker calls
    // deselectContact while it is still being told of the choice, and the row has to end at 0 all
    // the same.
    list_->onEnterClick(QString());
    EXPECT_EQ(list_->contactArray()[1].selectType, 0);
    EXPECT_EQ(cell(1)->imgCheck()->image().cacheKey(), imageKey("group_create_member_normal"));
}

TEST_F(TqPickerSearchListTest, AnAnswerForAnEarlierTextAddsNoRowNoToastAndNoSecondPage) {
    makeList();
    search(QStringLiteral("张"));
    // Keeps the first text's callback back, to be run once the second text's search has started.
    auto first = searchers_.people->take();
    search(QStringLiteral("李"));
    TqFTSAnswer refused = page({}, 0, false);
    // A refusal would be the most visible mistake here: taken for the current answer, it would
    // bring up a toast and end the waiting.
    refused.code = 7;
    refused.text = "服务器繁忙";
    first.cb(std::move(refused));
    tqUiDrain();
    EXPECT_TRUE(list_->contactArray().empty());
    EXPECT_EQ(toast(), nullptr);
    EXPECT_TRUE(list_->isHistoryMsgFetching()) << "the search on screen still waits";

    // Typed away and back within the wait: the first answer is not the new
    // search's.
    searchers_.people->searches.clear();
    list_->searchText(QStringLiteral("张"));
    clock_->advance(300ms);
    tqUiDrain();
    // This callback belongs to an earlier search for the very text that is typed again below, so
    // comparing the texts alone would accept its late answer.
    auto again = searchers_.people->take();
    auto firstCopy = people(1, 2);
    list_->searchText(QStringLiteral("李"));
    list_->searchText(QStringLiteral("张"));
    clock_->advance(300ms);
    tqUiDrain();
    again.cb(page(firstCopy, 30, true));
    tqUiDrain();
    EXPECT_TRUE(list_->contactArray().empty()) << "an answer of the text before";
    // Only the retyped text is waiting here, because the one between was replaced within the wait
    // and never searched.
    answer(*searchers_.people, page(people(1, 2), 30, true));
    EXPECT_EQ(list_->contactArray().size(), 2u);
}

TEST_F(TqPickerSearchListTest, ARefusedSearchShowsItsTextAsAToastAndTheNotice) {
    makeList();
    search(QStringLiteral("不存在"));
    TqFTSAnswer refused = page({}, 0, false);
    refused.code = 7;
    refused.text = "服务器繁忙";
    answer(*searchers_.people, std::move(refused));
    ASSERT_NE(toast(), nullptr);
    EXPECT_EQ(toast()->text(), QStringLiteral("服务器繁忙"));
    EXPECT_EQ(toast()->type(), TqToastGeneralView::kCritical);
    EXPECT_EQ(toast()->parentWidget(), list_->view());
    EXPECT_TRUE(list_->noResultView()->isVisible());
    EXPECT_TRUE(list_->noResultTextField()->isVisible());
    EXPECT_EQ(list_->noResultTextField()->text(), QStringLiteral("无搜索结果"));
    // Centred in the 340 pixel wide view: (340 - 96) / 2 = 122. The text begins 15 pixels under
    // the image, at 78 + 96 + 15 = 189.
    EXPECT_EQ(list_->noResultView()->geometry(), QRect((kWidth - 96) / 2, 78, 96, 96));
    EXPECT_EQ(list_->noResultTextField()->geometry().top(), 78 + 96 + 15);
    // The indicator is gone and not merely hidden; a refusal ends the waiting just as a result
    // does.
    EXPECT_EQ(list_->progressIndicator(), nullptr);
    window_.grab().save(
        tqUiScreenshotPath(QStringLiteral("picker"), QStringLiteral("search-no-result")));
    // Down with no rows and no further page asks nothing.
    press({Qt::Key_Down});
    EXPECT_TRUE(searchers_.people->searches.empty());
}

TEST_F(TqPickerSearchListTest, TheKeysAreWatchedOnlyWhileTheListIsShownAndOnlyInItsWindow) {
    makeList();
    EXPECT_TRUE(list_->watchesKeys());
    QLineEdit elsewhere;
    elsewhere.show();
    // A second top-level window: its Down key has to arrive there although the list is shown and
    // watching.
    EXPECT_EQ(tqUiKeysReaching(&elsewhere, {Qt::Key_Down}), std::vector<int>{Qt::Key_Down});
    list_->view()->hide();
    EXPECT_FALSE(list_->watchesKeys());
    // With the view hidden, even the box in the list's own window gets its arrow key back.
    EXPECT_EQ(tqUiKeysReaching(box_, {Qt::Key_Up}), std::vector<int>{Qt::Key_Up});
}

}  // namespace
