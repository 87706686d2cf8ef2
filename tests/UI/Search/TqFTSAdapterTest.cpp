/*
 * Checks the search adapter's observable behaviour through recording fakes and a virtual clock:
 * when searches go out, how answers become rows, how sections page, where the highlight goes and
 * what a choice opens. A test types a text, lets 300 ms of virtual time pass so that the searches
 * start, answers them by hand, and reads the rows and the recorded calls. Most tests begin from
 * overview(), whose eleven rows give the row numbers used throughout: headers at 0, 4 and 7, hits
 * in between and up to 10.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Business/Organization/LocalOrganization.h"
#include "TqFTSAdapterFakes.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "UI/Search/TqFTSAdapter.h"

namespace {

using namespace std::chrono_literals;
using namespace fts_test;

class TqFTSAdapterTest : public ::testing::Test {
protected:
    // The adapter gets plain pointers to the view and the delegate, which have to outlive it.
    void SetUp() override {
        adapter_ = std::make_unique<TqFTSAdapter>(&view_, &delegate_, searchers_.factories(),
                                                  choices_, startInline());
    }
    // The popup's way: emptied, then the text.
    void type(const QString& text) {
        // cleanData() comes first, so rows of the previous text are gone before the new delay
        // begins.
        adapter_->cleanData();
        adapter_->searchText(text, org_);
    }
    // A pass for `text` started and its searches out.
    void pass(const QString& text) {
        type(text);
        // Exactly the typing delay; a shorter wait would leave the searchers without a search to
        // answer.
        wait(clock_, 300ms);
    }
    // The overview of the row tests: 4 contacts (a further page), 2 groups,
    // 3 chat records (a further page), no public account.
    void overview() {
        pass(QStringLiteral("ab"));
        searchers_.contacts->answer(hits(FTSProtocol::kContacts, 4, "c"), 0, true);
        searchers_.groups->answer(hits(FTSProtocol::kGroups, 2, "g"), 2, false);
        searchers_.messages->answer(hits(FTSProtocol::kMessages, 3, "m"), 3, true);
        searchers_.publics->answer({}, 0, false);
        // Gives the adapter time to put the highlight on the first hit, which happens after the
        // answers and not during them.
        wait(clock_, 100ms);
    }
    // Every row as "<type>:<key or title>".
    std::vector<std::string> rows() const {
        // Flattens the list to strings, so that one comparison covers order, headers, hits and the
        // loading row. A hit without a title shows as "h:?".
        std::vector<std::string> all;
        for (int row = 0; row < adapter_->getNumOfRows(); ++row) {
            switch (adapter_->getRowTypeByRow(row)) {
                case TqFTSAdapter::kHeaderRow:
                    all.push_back("H:" + adapter_->getSplitTypeByRow(row).toStdString());
                    break;
                case TqFTSAdapter::kHitRow:
                    all.push_back("h:" + adapter_->getResultItemByRow(row)->title.value_or("?"));
                    break;
                case TqFTSAdapter::kLoadingRow:
                    all.push_back("loading");
                    break;
            }
        }
        return all;
    }

    TqScopedVirtualClock clock_;
    Searchers searchers_;
    RecordingView view_;
    RecordingDelegate delegate_;
    std::shared_ptr<RecordingChoices> choices_ = std::make_shared<RecordingChoices>();
    std::shared_ptr<LocalOrganization> org_ =
        std::make_shared<LocalOrganization>(TqOrganization::organizationWithDomain(kDomain));
    // Declared last and so destroyed first, while the clock, the view and the delegate it uses
    // still exist.
    std::unique_ptr<TqFTSAdapter> adapter_;
};

// Each keystroke starts the delay anew: the texts come at 0, 200 and 400 ms, nothing is out at
// 690, and the pass starts at 700.
TEST_F(TqFTSAdapterTest, KeystrokesWithinTheDelayGiveOnePassForTheLastText) {
    type(QStringLiteral("a"));
    wait(clock_, 200ms);
    type(QStringLiteral("ab"));
    wait(clock_, 200ms);
    type(QStringLiteral("abc"));
    wait(clock_, 290ms);
    EXPECT_TRUE(searchers_.contacts->searches.empty());
    wait(clock_, 10ms);
    for (const auto& searcher :
         {searchers_.contacts, searchers_.groups, searchers_.messages, searchers_.publics}) {
        ASSERT_EQ(searcher->searches.size(), 1u) << searcher->searchType();
        EXPECT_EQ(searcher->searches[0].keyword, "abc");
        // The overview asks with start -1 and a count of 3, unlike the section pages further down.
        EXPECT_EQ(searcher->searches[0].start, -1);
        EXPECT_EQ(searcher->searches[0].count, 3);
        EXPECT_EQ(searcher->searches[0].domain, kDomain);
    }
}

// The keyword alone cannot tell the two passes apart, since both search for "ab"; an answer has to
// be matched to the pass that asked for it.
TEST_F(TqFTSAdapterTest, AnswersOfAnEarlierSearchAreDroppedAlsoForTheSameKeywordTypedAgain) {
    pass(QStringLiteral("ab"));
    // Changed and typed back before the first pass answered.
    type(QStringLiteral("a"));
    type(QStringLiteral("ab"));
    // Index 0 picks the search of the first pass, answered here while the new delay is still
    // running.
    searchers_.groups->answer(hits(FTSProtocol::kGroups, 2, "old"), 2, false, 0, std::nullopt, 0);
    EXPECT_EQ(adapter_->getNumOfRows(), 0);
    wait(clock_, 300ms);
    ASSERT_EQ(searchers_.groups->searches.size(), 2u);
    // The first search is answered once more, now with the second pass under way. The next answer
    // goes to the latest search and is the one that shows.
    searchers_.groups->answer(hits(FTSProtocol::kGroups, 1, "new"), 1, false, 0, std::nullopt, 0);
    EXPECT_EQ(adapter_->getNumOfRows(), 0);
    searchers_.groups->answer(hits(FTSProtocol::kGroups, 1, "new"), 1, false);
    EXPECT_EQ(rows(), (std::vector<std::string>{"H:群组", "h:new0"}));
}

// Four contacts were delivered but three are shown, and the empty public account section gets no
// header: 4 + 3 + 4 = 11 rows.
TEST_F(TqFTSAdapterTest, TheOverviewShowsAHeaderAndAtMostThreeHitsOfEachSectionWithHits) {
    overview();
    EXPECT_EQ(rows(),
              (std::vector<std::string>{"H:联系人", "h:c0", "h:c1", "h:c2", "H:群组", "h:g0",
                                        "h:g1", "H:聊天记录", "h:m0", "h:m1", "h:m2"}));
    struct Case {
        int row;
        int height;
    };
    // Covers a header, the first and the last hit, and row 11, which is one past the last row and
    // still has a height.
    for (const Case c : {Case{0, 28}, Case{1, 54}, Case{10, 54}, Case{11, 26}}) {
        EXPECT_EQ(adapter_->heightOfRow(c.row), c.height) << c.row;
    }
    // The view-all button: 4 hits; 2 hits without a further page; 3 hits
    // with one.
    EXPECT_TRUE(adapter_->sectionHasMore(QStringLiteral("联系人")));
    EXPECT_FALSE(adapter_->sectionHasMore(QStringLiteral("群组")));
    EXPECT_TRUE(adapter_->sectionHasMore(QStringLiteral("聊天记录")));
    // The groups' answer carried a next start of 2 but no further page, so the section reports -1.
    EXPECT_EQ(adapter_->nextStartOf(QStringLiteral("群组")), -1);
    // With hits found the delegate is not called at all.
    EXPECT_EQ(delegate_.results, std::vector<bool>{});
    // The first hit is highlighted after the answers.
    EXPECT_EQ(adapter_->highlightIndex(), 1);
}

// Follows one section over three requests: the preview, the page from 3 and the page from 33.
TEST_F(TqFTSAdapterTest, TheChatRecordSectionPagesFromTheReturnedStartUntilNoMore) {
    overview();
    adapter_->onViewAllClick(true, QStringLiteral("聊天记录"));
    ASSERT_EQ(searchers_.messages->searches.size(), 2u);
    // The start is the value the preview's answer returned, and a section page asks for 30 instead
    // of 3.
    EXPECT_EQ(searchers_.messages->searches[1].start, 3);
    EXPECT_EQ(searchers_.messages->searches[1].count, 30);
    EXPECT_EQ(rows(), (std::vector<std::string>{"H:聊天记录", "h:m0", "h:m1", "h:m2", "loading"}));
    EXPECT_EQ(adapter_->getSplitTypeByRow(2), QStringLiteral("聊天记录"));
    searchers_.messages->answer(hits(FTSProtocol::kMessages, 30, "p"), 33, true);
    // One header, the 3 preview hits and 30 new ones make 34. The last row is a hit, so the
    // loading row has gone; the next page of 2 makes 36.
    EXPECT_EQ(adapter_->getNumOfRows(), 34);
    EXPECT_EQ(adapter_->getRowTypeByRow(33), TqFTSAdapter::kHitRow);
    adapter_->loadMoreSearchData();
    ASSERT_EQ(searchers_.messages->searches.size(), 3u);
    EXPECT_EQ(searchers_.messages->searches[2].start, 33);
    searchers_.messages->answer(hits(FTSProtocol::kMessages, 2, "q"), 35, false);
    EXPECT_EQ(adapter_->getNumOfRows(), 36);
    // The last answer said there is no more, so this call sends no search and the count stays at
    // 3.
    adapter_->loadMoreSearchData();
    EXPECT_EQ(searchers_.messages->searches.size(), 3u);
}

// Both sections already got all their hits in the overview's answer, which reported no further
// page, so opening them neither searches nor shows loading.
TEST_F(TqFTSAdapterTest, OpeningTheGroupOrPublicSectionAsksNothing) {
    pass(QStringLiteral("ab"));
    searchers_.contacts->answer({}, 0, false);
    searchers_.groups->answer(hits(FTSProtocol::kGroups, 5, "g"), 5, false);
    searchers_.messages->answer({}, 0, false);
    searchers_.publics->answer(hits(FTSProtocol::kPublicAccounts, 4, "s"), 4, false);
    for (const char* key : {"群组", "公号"}) {
        adapter_->onViewAllClick(true, QString::fromUtf8(key));
        EXPECT_FALSE(adapter_->isLoadingMore()) << key;
        // Closes the section again, so that the second round starts from the overview too.
        adapter_->onViewAllClick(false, QString::fromUtf8(key));
    }
    EXPECT_EQ(searchers_.groups->searches.size(), 1u);
    EXPECT_EQ(searchers_.publics->searches.size(), 1u);
}

// The preview's answer gave 0 as the next start, so the section's first page begins at the
// beginning again. Its hits take the place of the two local ones; appending would list contacts
// twice.
TEST_F(TqFTSAdapterTest, TheContactSectionsFirstServerPageReplacesThePreview) {
    pass(QStringLiteral("ab"));
    searchers_.contacts->answer(hits(FTSProtocol::kContacts, 2, "local"), 0, true);
    adapter_->onViewAllClick(true, QStringLiteral("联系人"));
    ASSERT_EQ(searchers_.contacts->searches.size(), 2u);
    EXPECT_EQ(searchers_.contacts->searches[1].start, 0);
    searchers_.contacts->answer(hits(FTSProtocol::kContacts, 3, "server"), 30, true);
    EXPECT_EQ(rows(),
              (std::vector<std::string>{"H:联系人", "h:server0", "h:server1", "h:server2"}));
    // The next start comes from the answer, not from counting the three hits shown.
    EXPECT_EQ(adapter_->nextStartOf(QStringLiteral("联系人")), 30);
}

// The failed answer carries a next start of 0 and no further page, and neither may be taken over:
// the section keeps 3, and the retry asks from there.
TEST_F(TqFTSAdapterTest, AFailedPageKeepsItsStartAndToasts) {
    overview();
    adapter_->onViewAllClick(true, QStringLiteral("聊天记录"));
    searchers_.messages->answer({}, 0, false, -13, std::string("网络不可用"));
    EXPECT_EQ(view_.toasts, std::vector<QString>{QStringLiteral("网络不可用")});
    // Loading has to end on failure too, or the retry below would not go out.
    EXPECT_FALSE(adapter_->isLoadingMore());
    EXPECT_EQ(adapter_->nextStartOf(QStringLiteral("聊天记录")), 3);
    adapter_->loadMoreSearchData();
    ASSERT_EQ(searchers_.messages->searches.size(), 3u);
    EXPECT_EQ(searchers_.messages->searches[2].start, 3);
}

// The page is asked for under "ab" and answered after "abc" was typed. It must end the loading
// state but add no rows.
TEST_F(TqFTSAdapterTest, APageForAnOlderKeywordMergesNothing) {
    overview();
    adapter_->onViewAllClick(true, QStringLiteral("聊天记录"));
    type(QStringLiteral("abc"));
    // Index 1 is the section's page request; index 0 was the overview's search.
    searchers_.messages->answer(hits(FTSProtocol::kMessages, 30, "p"), 33, true, 0, std::nullopt,
                                1);
    EXPECT_FALSE(adapter_->isLoadingMore());
    EXPECT_EQ(adapter_->getNumOfRows(), 0);
}

TEST_F(TqFTSAdapterTest, TheHighlightStopsAtTheFirstAndLastHitAlsoWhileLoading) {
    overview();
    ASSERT_EQ(adapter_->highlightIndex(), 1);
    // Earlier scrolling is dropped, so front() below is the result of the Up key alone.
    view_.scrolled.clear();
    adapter_->onUpArrow();
    EXPECT_EQ(adapter_->highlightIndex(), 1);
    // The highlight cannot go higher, but row 0 is scrolled into view, so the header above the
    // first hit can be seen.
    EXPECT_EQ(view_.scrolled.front(), 0);
    // Down skips the headers: 2, 3, 5, 6, 8, 9, 10, then stays.
    std::vector<int> visited;
    for (int i = 0; i < 8; ++i) {
        adapter_->onDownArrow();
        visited.push_back(adapter_->highlightIndex());
    }
    EXPECT_EQ(visited, (std::vector<int>{2, 3, 5, 6, 8, 9, 10, 10}));
    EXPECT_TRUE(view_.drawn[10]);
    // The row that was left has to be drawn plain again, or two rows would look highlighted.
    EXPECT_FALSE(view_.drawn[9]);
    adapter_->onUpArrow();
    adapter_->onUpArrow();
    EXPECT_EQ(adapter_->highlightIndex(), 8);

    // An opened section while its page loads: the loading row is never
    // highlighted.
    adapter_->onViewAllClick(true, QStringLiteral("聊天记录"));
    wait(clock_, 100ms);
    EXPECT_EQ(adapter_->highlightIndex(), 1);
    // One press more than is needed to run into the end: from 1 the highlight goes to 2 and 3,
    // then stays there, because row 4 is the loading row.
    for (int i = 0; i < 4; ++i) {
        adapter_->onDownArrow();
    }
    EXPECT_EQ(adapter_->highlightIndex(), 3);
    EXPECT_EQ(adapter_->getRowTypeByRow(4), TqFTSAdapter::kLoadingRow);
    // Closing goes back to the overview's first hit.
    adapter_->onViewAllClick(false, QStringLiteral("聊天记录"));
    wait(clock_, 100ms);
    EXPECT_EQ(adapter_->highlightIndex(), 1);
}

// Sections are answered at different times, and a late one must not send the highlight back to the
// first hit once the user has moved it to row 2.
TEST_F(TqFTSAdapterTest, AHighlightKeptThroughLaterAnswers) {
    pass(QStringLiteral("ab"));
    searchers_.contacts->answer(hits(FTSProtocol::kContacts, 3, "c"), 0, true);
    wait(clock_, 100ms);
    adapter_->onDownArrow();
    EXPECT_EQ(adapter_->highlightIndex(), 2);
    searchers_.groups->answer(hits(FTSProtocol::kGroups, 1, "g"), 1, false);
    wait(clock_, 100ms);
    EXPECT_EQ(adapter_->highlightIndex(), 2);
    EXPECT_TRUE(view_.drawn[2]);
}

// A click waits 300 ms before it opens anything, and a second click within that time replaces the
// first. Row 5 is clicked at 200 ms, nothing is open at 490, and the chat opens at 500.
TEST_F(TqFTSAdapterTest, TwoQuickClicksOpenTheSecondHitOnlyAndHeadersDoNothing) {
    overview();
    adapter_->clickRow(1);
    wait(clock_, 200ms);
    adapter_->clickRow(5);
    wait(clock_, 290ms);
    EXPECT_TRUE(choices_->opened.empty());
    wait(clock_, 10ms);
    ASSERT_EQ(choices_->opened.size(), 1u);
    EXPECT_EQ(choices_->opened[0].dialogId, "g-id-0");
    EXPECT_EQ(adapter_->highlightIndex(), 5);

    // A header row lets the full delay pass without opening anything, so the count stays at 1.
    adapter_->clickRow(0);
    wait(clock_, 300ms);
    EXPECT_EQ(choices_->opened.size(), 1u);
    adapter_->clickBlank();
    EXPECT_EQ(view_.resigns, 1);
}

// Row 1 was highlighted after the overview, and Enter must not fall back to that hit once the
// header has been chosen.
TEST_F(TqFTSAdapterTest, EnterOnAHeaderDoesNothing) {
    overview();
    adapter_->onSelectRow(4);  // the groups' header
    EXPECT_TRUE(choices_->opened.empty());
    adapter_->onEnter();
    EXPECT_TRUE(choices_->opened.empty());
}

// The empty state is reported only when the last of the four searchers has answered: until then a
// later one could still bring hits. The error gives a toast, not a result of its own.
TEST_F(TqFTSAdapterTest, AnEmptyPassWithAnErrorGivesTheEmptyStateAndOneToast) {
    pass(QStringLiteral("zz"));
    searchers_.contacts->answer({}, 0, false, -13, std::string("网络不可用"));
    searchers_.groups->answer({}, 0, false);
    searchers_.messages->answer({}, 0, false);
    EXPECT_TRUE(delegate_.results.empty());
    searchers_.publics->answer({}, 0, false);
    EXPECT_EQ(delegate_.results, std::vector<bool>{false});
    EXPECT_EQ(view_.toasts, std::vector<QString>{QStringLiteral("网络不可用")});
    EXPECT_EQ(adapter_->getNumOfRows(), 0);
}

// onSelectRow() acts at once, so no wait is needed here, unlike with clickRow().
TEST_F(TqFTSAdapterTest, ChoosingAHitOpensItsChatOrTheHistorySearching) {
    overview();
    // A contact, a group: the main window's chat with the exact fields.
    adapter_->onSelectRow(1);
    adapter_->onSelectRow(5);
    ASSERT_EQ(choices_->opened.size(), 2u);
    const TqOpenConversationEvent& contact = choices_->opened[0];
    EXPECT_EQ(contact.dialogId, "c-id-0");
    EXPECT_EQ(contact.dialogType, TqModelConversation::kSinglePerson);
    EXPECT_EQ(contact.name, std::optional<std::string>("c0"));
    EXPECT_EQ(contact.photoResId, std::optional<std::string>("c-photo"));
    EXPECT_TRUE(contact.isNeedScrollToVisible);
    EXPECT_EQ(choices_->opened[1].dialogType, TqModelConversation::kGroup);
    EXPECT_EQ(choices_->orgs[0], org_);
    // A chat record: the history window searching for the keyword, the
    // keyboard given up.
    adapter_->onSelectRow(8);
    ASSERT_EQ(choices_->histories.size(), 1u);
    // The id is that of the hit's conversation, "m-chat", and not the hit's own "m-id-0"; the
    // keyword is the text of the pass.
    EXPECT_EQ(choices_->histories[0], std::make_pair(std::string("m-chat"), QStringLiteral("ab")));
    EXPECT_EQ(view_.resigns, 1);

    // A public account without a picture leaves it out.
    pass(QStringLiteral("pub"));
    auto publics = hits(FTSProtocol::kPublicAccounts, 1, "s");
    publics[0].photoResId.reset();
    searchers_.publics->answer(std::move(publics), 1, false);
    adapter_->onEnter();
    wait(clock_, 100ms);
    adapter_->onEnter();
    // Two chats were open before, so the two Enter presses around the wait may open just one
    // between them.
    ASSERT_EQ(choices_->opened.size(), 3u);
    EXPECT_EQ(choices_->opened[2].dialogId, "s-id-0");
    EXPECT_FALSE(choices_->opened[2].photoResId.has_value());

    // A chat record whose conversation is gone opens nothing.
    pass(QStringLiteral("gone"));
    auto records = hits(FTSProtocol::kMessages, 1, "x");
    records[0].anotherOriginData.reset();
    searchers_.messages->answer(std::move(records), 1, false);
    // Only the messages were answered in this pass, so the record stands in row 1, right below its
    // header.
    adapter_->onSelectRow(1);
    EXPECT_EQ(choices_->histories.size(), 1u);
}

}  // namespace
