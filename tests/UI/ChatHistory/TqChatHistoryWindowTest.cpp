/*
 * Runs the whole history window with its message, picture, document and search sources replaced by
 * fakes installed through static seams. Tests open it for a conversation entry, type, change tabs
 * or click, and answer the recorded calls when it suits them. They follow one entry's window
 * through reuse and replacement, and the single tool bar as it passes between the message list,
 * the search results and a located hit. Slides are finished by hand and time moves on a virtual
 * clock, so positions and waits are exact. Seams must be set before a window opens and cleared
 * after it closes.
 */
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <chrono>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Business/Organization/LocalOrganization.h"
#include "Business/Searcher/FTSProtocol.h"
#include "Business/Searcher/TqSearcherFactories.h"
#include "Controls/TqKitButton.h"
#include "Platform/TqClock.h"
#include "TqChatDocFakes.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "UI/Chat/Table/TqChatMultiSelect.h"
#include "UI/Chat/Table/TqMessageListView.h"
#include "UI/Chat/TqChatMessageFakes.h"
#include "UI/ChatHistory/TqChatDocViewController.h"
#include "UI/ChatHistory/TqChatHistoryLocateViewController.h"
#include "UI/ChatHistory/TqChatHistoryMessageTable.h"
#include "UI/ChatHistory/TqChatHistorySearchViewController.h"
#include "UI/ChatHistory/TqChatHistoryWindowController.h"
#include "UI/ChatHistory/TqChatHistoryWindowServices.h"
#include "UI/ChatHistory/TqChatImageServices.h"
#include "UI/ChatHistory/TqChatImageViewController.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/NSUIControl/TqChatHistoryBlankViewController.h"
#include "UI/NSUIControl/TqKitScreenshot.h"
#include "UI/NSUIControl/TqResizableWindow.h"
#include "UI/NSUIControl/TqSearchTextField.h"
#include "uisupport/TqFakeImageSources.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

using namespace std::chrono_literals;
using Tab = TqChatHistoryWindowController::Tab;

constexpr const char* kHistoryWindowGroup = "Qun-7@a.example";

// The tool bar's actions, recorded.
class HistoryWindowSelectServices final : public TqChatMultiSelectServices {
public:
    void showWindowMultiForward(std::vector<TqModelUserMessage> messages, const Org&) override {
        forwarded.push_back(std::move(messages));
    }
    void showWindowForwardMessage(TqModelUserMessage, const Org&) override {}
    void createFavorite(std::uint64_t, const std::string&, const Org&,
                        std::function<void(bool, std::optional<std::string>)>) override {}
    void ownCard(const Org&, std::function<void(std::optional<TqModelOrgCard>)>) override {}
    // Answers no at once, so a delete from the tool bar would stop at its confirmation.
    void confirmDelete(std::function<void(bool)> cb) override { cb(false); }
    void removeMessage(const TqModelUserMessage&, const Org&) override {}
    void markDialogBeenRead(const std::string&, const Org&) override {}
    void showToast(const QString&) override {}

    std::vector<std::vector<TqModelUserMessage>> forwarded;
};

// The window's business calls, answered when the test says.
class HistoryWindowFakeServices final : public TqChatHistoryWindowServices {
public:
    void countGroupMembers(const std::shared_ptr<const TqModelGroup>&, const std::string& dialogId,
                           const Org&, std::function<void(std::int64_t)> cb) override {
        counts.emplace_back(dialogId, std::move(cb));
    }
    void queryHistoryMsgs(const std::string& dialogId, std::uint64_t serverId, std::int32_t count,
                          const Org&, HistoryCallback cb) override {
        // The callback is stored rather than run, which lets a test look at the window between
        // request and answer.
        queries.push_back({dialogId, serverId, count, std::move(cb)});
    }
    // The same object is handed out on each call, so the requests of the message list and of the
    // locate views all land in one list.
    std::shared_ptr<TqChatMessageServices> messageServices() override { return messages; }
    std::shared_ptr<TqChatMultiSelectServices> multiSelectServices(QWidget*) override {
        return select;
    }

    struct Query {
        std::string dialogId;
        std::uint64_t serverId = 0;
        std::int32_t count = 0;
        HistoryCallback cb;
    };
    std::vector<std::pair<std::string, std::function<void(std::int64_t)>>> counts;
    std::vector<Query> queries;
    std::shared_ptr<TqFakeChatMessageServices> messages =
        std::make_shared<TqFakeChatMessageServices>();
    std::shared_ptr<HistoryWindowSelectServices> select =
        std::make_shared<HistoryWindowSelectServices>();
};

// Picture pages noted and left unanswered.
class HistoryWindowImageServices final : public TqChatImageServices {
public:
    void getHistoryMedia(const std::string& dialogId, const std::string&, std::int64_t,
                         std::int32_t, const Org&, PageCallback) override {
        asked.push_back(dialogId);
    }
    void getNewMedia(const std::string&, const std::string&, std::int64_t, std::int32_t, const Org&,
                     PageCallback) override {}
    void chooseSavePath(const std::string&, QWidget*, std::function<void(std::string)>) override {}
    void downloadResource(const std::string&, const std::string&, const Org&,
                          std::function<void(bool)>) override {}
    void viewBigImages(std::vector<TqModelAttachmentFile>, std::size_t, const std::string&,
                       const Org&) override {}
    void forwardPicture(const TqModelAttachmentFile&, const Org&, QWidget*) override {}

    std::vector<std::string> asked;
};

// The message searcher: searches recorded, answered by the test with
// messages of the group (all of the store: no more).
class HistoryWindowSearcher final : public FTSProtocol {
public:
    struct Search {
        std::string keyword;
        DataCallBack cb;
    };
    std::uint64_t searchType() const override { return kMessages; }
    // Start, count and conversation are ignored; only the keyword and the callback are kept.
    void search(std::string keyword, std::int64_t, std::int64_t, std::optional<std::string>,
                std::string, DataCallBack cb) override {
        std::lock_guard lock(mutex_);
        searches_.push_back({std::move(keyword), std::move(cb)});
    }
    std::size_t count() const {
        std::lock_guard lock(mutex_);
        return searches_.size();
    }
    void answer(std::size_t index, const std::vector<std::uint64_t>& ids) {
        // The search is started off the main thread, so the event loop runs until it is recorded.
        // Should it never come, at() below throws and the test fails.
        tqUiRunUntil([&] { return count() > index; });
        TqFTSAnswer answer;
        answer.type = kMessages;
        // Ids are given oldest first and walked backwards, so {5, 6} is answered as 6, 5, newest
        // first.
        for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
            TqFTSResultModel hit;
            hit.resultType = kMessages;
            // The range {0, 2} covers the two characters 周报 that open each made-up text.
            hit.extrainfoHighLightArray = std::vector<TqTextRange>{{0, 2}};
            auto message = tqChatMessage(*it, 1000 * *it, 10 * *it, 2, kHistoryWindowGroup);
            message.message = "周报 " + std::to_string(*it);
            hit.originData = message;
            answer.hits.push_back(std::move(hit));
        }
        // A start of -1 together with hasMore false leaves the store exhausted, so the next step
        // goes to the server.
        answer.nextStart = -1;
        answer.hasMore = false;
        // The callback is copied under the lock and run after it is released, since it may lead to
        // another search that needs the same mutex.
        DataCallBack cb;
        {
            std::lock_guard lock(mutex_);
            cb = searches_.at(index).cb;
        }
        cb(std::move(answer));
        tqUiDrain();
    }
    void forget() {
        std::lock_guard lock(mutex_);
        searches_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<Search> searches_;
};

std::shared_ptr<LocalOrganization> historyWindowOrg() {
    auto profile = TqOrganization::organizationWithDomain("a.example");
    TqOrgSession session;
    session.userUniId = "me";
    profile->setSession(session);
    return std::make_shared<LocalOrganization>(profile);
}

// A picture of the whole window once its slides ended.
void historyWindowShoot(TqChatHistoryWindowController* window, const char* name) {
    // Slides are brought to their end first, or the picture would catch views halfway across.
    window->finishSlides();
    tqUiDrain();
    tqSaveScreenshot(*window->window(), QStringLiteral("chathistory"),
                     QStringLiteral("window-") + QString::fromLatin1(name));
}

// Server ids are ten times the message ids and the caller lists the newest first: {3, 2, 1}
// carries 30, 20, 10.
TqMessagePage historyWindowPage(const std::vector<std::uint64_t>& idsNewestFirst) {
    TqMessagePage page;
    for (const std::uint64_t id : idsNewestFirst) {
        page.items.push_back(tqChatMessage(id, 1000 * id, 10 * id, 2, kHistoryWindowGroup));
    }
    return page;
}

class TqChatHistoryWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        TqChatHistoryWindowController::Seams seams;
        seams.services = services_;
        seams.images = &images_;
        seams.thumbnails = &thumbnails_;
        seams.documents = &documents_;
        TqSearcherFactories factories;
        // One searcher serves each window of a test, so its search index keeps counting when a
        // window is closed and another opened.
        factories.set(FTSProtocol::kMessages, [this] { return searcher_; });
        seams.searchers = factories;
        TqChatHistoryWindowController::setSeams(seams);
    }
    void TearDown() override {
        // The window is closed while its fakes are still installed and its queued work is drained.
        // Only then are the seams cleared, because they hold plain pointers to members of this
        // fixture, and last the stored callbacks.
        if (auto* open = TqChatHistoryWindowController::current()) {
            open->window()->close();
        }
        tqUiDrain();
        TqChatHistoryWindowController::setSeams(std::nullopt);
        searcher_->forget();
    }
    TqChatHistoryWindowController* open(const TqConversationItem& entry) {
        // The pointer returned is not owned by the test and dangles once the window is closed or
        // replaced; tests that look past that point hold a QPointer.
        auto* window = TqChatHistoryWindowController::showHistoryWindow(entry, org_);
        tqUiDrain();
        // Asked from the test's body, outside any event: what it let go of
        // goes when the deferred deletions are sent for.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return window;
    }
    // The first page of the all-messages tab, answered.
    void answerFirstPage(const std::vector<std::uint64_t>& ids) {
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_FALSE(messages().asks.empty());
        ASSERT_EQ(messages().asks.front().kind, "history");
        messages().answer(historyWindowPage(ids));
        tqUiDrain();
    }
    void type(TqChatHistoryWindowController& window, const QString& text) {
        window.searchField()->setStringValue(text);
        tqUiDrain();
    }
    TqFakeChatMessageServices& messages() { return *services_->messages; }
    // Visibility is judged relative to the view's own window, so a hidden parent in between counts
    // as hidden. A null view counts as not shown.
    static bool shown(QWidget* view) {
        return view != nullptr && view->isVisibleTo(view->window());
    }

    TqScopedVirtualClock clock_;
    std::shared_ptr<HistoryWindowFakeServices> services_ =
        std::make_shared<HistoryWindowFakeServices>();
    HistoryWindowImageServices images_;
    TqSilentImageSource thumbnails_;
    TqFakeChatDocServices documents_;
    std::shared_ptr<HistoryWindowSearcher> searcher_ = std::make_shared<HistoryWindowSearcher>();
    std::shared_ptr<LocalOrganization> org_ = historyWindowOrg();
    // Kept as one object because the window is reused by the entry's identity, not by its
    // contents.
    TqConversationItem group_ = tqChatConversation(kHistoryWindowGroup, 0, "研发部");
};

TEST_F(TqChatHistoryWindowTest, TheSameEntryObjectReusesTheWindowAnotherOneReplacesIt) {
    auto* first = open(group_);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->cvsUIModel(), group_);
    EXPECT_EQ(first->svrOrg(), org_);
    EXPECT_TRUE(first->window()->isVisible());
    type(*first, QStringLiteral("周报"));
    // Text and tab are both moved off their defaults, so that reuse can be told from a new window.
    first->onBtnDocClicked();

    // The same object: the window, its tab and its text stay.
    EXPECT_EQ(open(group_), first);
    EXPECT_EQ(first->selectedTab(), Tab::documents);
    EXPECT_EQ(first->searchField()->stringValue(), QStringLiteral("周报"));

    // An equal entry of another object (the search popup makes new ones).
    const auto again = tqChatConversation(kHistoryWindowGroup, 0, "研发部");
    // QPointers are taken before the replacement, as the plain pointer could not show that
    // controller and window were deleted.
    QPointer<TqChatHistoryWindowController> old(first);
    QPointer<QWidget> oldWindow(first->window());
    auto* second = open(again);
    EXPECT_NE(second, first);
    // The freeing is visible here because open() also sends the deferred deletions.
    EXPECT_TRUE(old.isNull()) << "the replaced controller is freed";
    EXPECT_TRUE(oldWindow.isNull());
    EXPECT_EQ(TqChatHistoryWindowController::current(), second);
    EXPECT_EQ(second->selectedTab(), Tab::all) << "a new window starts on all messages";
    EXPECT_TRUE(second->searchField()->stringValue().isEmpty());

    // The user closes it: forgotten, freed.
    QPointer<TqChatHistoryWindowController> closing(second);
    second->window()->close();
    tqUiDrain();
    EXPECT_EQ(TqChatHistoryWindowController::current(), nullptr);
    EXPECT_TRUE(closing.isNull());
}

TEST_F(TqChatHistoryWindowTest, HeaderNameAvatarAndTheSearchBoxPlace) {
    auto* window = open(group_);
    EXPECT_EQ(window->conversationName()->text(), QStringLiteral("研发部"));
    ASSERT_EQ(services_->counts.size(), 1u);
    EXPECT_EQ(services_->counts[0].first, kHistoryWindowGroup);
    // The name is shown first without a count, and the brackets appear when this answer arrives.
    services_->counts[0].second(12);
    EXPECT_EQ(window->conversationName()->text(), QStringLiteral("研发部（12）"));
    window->updateName();
    ASSERT_EQ(services_->counts.size(), 2u);
    // An answer of 0 also takes away the 12 shown before.
    services_->counts[1].second(0);
    EXPECT_EQ(window->conversationName()->text(), QStringLiteral("研发部"))
        << "a count of 0 leaves the plain name";

    const auto inHeader = [window] {
        TqSearchTextField* field = window->searchField();
        // The position is mapped into the header, so the check holds however deeply the field is
        // nested. The result equals the rule's value for a header of 80.
        return QRect(field->mapTo(window->topBkView(), QPoint(0, 0)), field->size());
    };
    EXPECT_EQ(inHeader(), QRect(320, 29, 190, 24));
    window->window()->resize(900, 700);
    tqUiDrain();
    EXPECT_EQ(inHeader(), QRect(320, 29, 190, 24)) << "fixed on resizing";
    EXPECT_EQ(window->avatarImageView()->cornerRadius(), 2);
    // The avatar asks for the entry's picture id with \"_96\" added, while the request sent by a
    // click below carries the plain id.
    EXPECT_EQ(window->avatarImageView()->resourceId(), "p-研发部_96");

    window->avatarImageView()->click();
    ASSERT_EQ(messages().opened.size(), 1u);
    EXPECT_EQ(messages().opened[0].dialogId, kHistoryWindowGroup);
    EXPECT_EQ(messages().opened[0].name, "研发部");
    EXPECT_EQ(messages().opened[0].photoResId, "p-研发部");
    EXPECT_TRUE(messages().opened[0].isNeedScrollToVisible);
    EXPECT_EQ(TqChatHistoryWindowController::current(), window) << "the window stays";

    // A count that comes after the window closed is dropped.
    window->updateName();
    // The callback is copied before the window closes, then run when the controller it belongs to
    // is gone. It must notice that and touch nothing.
    auto late = services_->counts.back().second;
    window->window()->close();
    tqUiDrain();
    late(30);

    // An empty name.
    auto* unnamed = open(tqChatConversation("u9@a.example", 2));
    EXPECT_EQ(unnamed->conversationName()->text(), QStringLiteral("..."));
}

TEST_F(TqChatHistoryWindowTest, TabsAreMadeAtTheirFirstSelectionWithTheKeywordOnce) {
    auto* window = open(group_);
    // Only the message list is made on opening; the other two pages stay null until they are
    // chosen.
    EXPECT_NE(window->allMessageView(), nullptr);
    EXPECT_EQ(window->docViewController(), nullptr);
    EXPECT_EQ(window->imageViewController(), nullptr);
    EXPECT_EQ(window->tabButton(Tab::all)->palette().color(QPalette::ButtonText),
              QColor(48, 117, 212));
    answerFirstPage({3, 2, 1});

    type(*window, QStringLiteral("plan"));
    window->tabButton(Tab::documents)->click();
    tqUiDrain();
    TqChatDocViewController* documents = window->docViewController();
    ASSERT_NE(documents, nullptr);
    // The keyword was typed before the page existed, so the page must receive it while being made.
    EXPECT_NE(documents->allSearchViewController(), nullptr) << "the keyword searched at once";
    EXPECT_TRUE(shown(documents->view()));
    EXPECT_FALSE(shown(window->allMessageContainer()));
    EXPECT_EQ(window->tabButton(Tab::documents)->palette().color(QPalette::ButtonText),
              QColor(48, 117, 212));
    EXPECT_NE(window->tabButton(Tab::all)->palette().color(QPalette::ButtonText),
              QColor(48, 117, 212));
    historyWindowShoot(window, "documents");

    window->onBtnPictureClicked();
    tqUiDrain();
    ASSERT_NE(window->imageViewController(), nullptr);
    // One request comes from making the page; hiding and showing it later does not depend on
    // another.
    EXPECT_EQ(images_.asked.size(), 1u);
    EXPECT_FALSE(shown(documents->view()));
    type(*window, QString());
    historyWindowShoot(window, "pictures");

    // Reselected: the same views, only shown and hidden.
    window->onBtnAllClicked();
    window->onBtnDocClicked();
    // The same pointer proves that the page was kept and not built again, and the geometry below
    // that it still fills the content area.
    EXPECT_EQ(window->docViewController(), documents);
    EXPECT_EQ(window->docViewController()->view()->parentWidget(), window->contentArea());
    EXPECT_EQ(window->docViewController()->view()->geometry(), window->contentArea()->rect());
}

TEST_F(TqChatHistoryWindowTest, SearchTogglesResultsTableAndEmptyState) {
    auto* window = open(group_);
    // An empty first page is what brings up the empty state; until the answer there is nothing to
    // judge by.
    answerFirstPage({});
    ASSERT_NE(window->noResultViewCtrl(), nullptr);
    EXPECT_TRUE(shown(window->noResultViewCtrl()->view()));
    EXPECT_EQ(window->noResultViewCtrl()->lblWelcomeTip()->text(), QStringLiteral("暂无内容"));
    // The results view does not exist before the first text, so the plain list has no search view
    // behind it.
    EXPECT_EQ(window->allSearchViewController(), nullptr);
    historyWindowShoot(window, "all-messages-empty");

    type(*window, QStringLiteral("周报"));
    TqChatHistorySearchViewController* results = window->allSearchViewController();
    ASSERT_NE(results, nullptr);
    EXPECT_TRUE(window->isSearchMode());
    EXPECT_TRUE(shown(results->view()));
    EXPECT_FALSE(shown(window->chatTableview()));
    // Results take the place of both the table and its empty state, which is hidden but kept.
    EXPECT_FALSE(shown(window->noResultViewCtrl()->view()));
    EXPECT_NE(qobject_cast<TqMessageListView*>(results->chatTableview()), nullptr)
        << "hits drawn as message bubbles";
    // Ends the typing wait, after which the searcher receives its first search.
    clock_->advance(300ms);
    searcher_->answer(0, {5, 6});
    ASSERT_NE(window->searchResults(), nullptr);
    EXPECT_EQ(window->searchResults()->searchHitCount(), 2);
    EXPECT_EQ(window->searchResults()->model().msgSource(), kMessageSourceHistorySearch);
    // The store is exhausted: the next step asks the server for older
    // records of the group.
    results->dealSearch();
    ASSERT_EQ(services_->queries.size(), 1u);
    EXPECT_EQ(services_->queries[0].dialogId, kHistoryWindowGroup);
    // As no server id bounds the first query, the largest 64-bit value is sent.
    EXPECT_EQ(services_->queries[0].serverId, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(services_->queries[0].count, 500);
    // Nothing older and no error: the search is at its end, and the status line must still say how
    // many hits there are.
    services_->queries[0].cb({}, 0, std::nullopt);
    tqUiDrain();
    EXPECT_FALSE(results->hitTextField()->text().isEmpty());
    historyWindowShoot(window, "search-results");

    // An empty page while results show keeps the empty state hidden.
    window->loadMessageFinished(0, true);
    EXPECT_FALSE(shown(window->noResultViewCtrl()->view()));
    EXPECT_EQ(window->noResultViewCtrl()->lblWelcomeTip()->text(),
              QStringLiteral("暂无内容，向上拉取更多云端消息"));

    type(*window, QString());
    EXPECT_FALSE(window->isSearchMode());
    EXPECT_FALSE(shown(results->view()));
    EXPECT_TRUE(shown(window->chatTableview()));
    EXPECT_TRUE(shown(window->noResultViewCtrl()->view())) << "the empty state again";
    // Clearing the text also empties the results, so old hits cannot show up under the next
    // keyword.
    EXPECT_EQ(window->searchResults()->searchHitCount(), 0);

    // Rows drop the empty state.
    window->loadMessageFinished(4, false);
    // With rows present the controller is dropped, not just hidden, hence the null pointer.
    EXPECT_EQ(window->noResultViewCtrl(), nullptr);
}

TEST_F(TqChatHistoryWindowTest, SearchHistoryWithAnEmptyKeywordStaysOnAllMessages) {
    auto* window = open(group_);
    window->onBtnPictureClicked();
    // Even without a keyword the call returns to the message list, here from the pictures, but
    // makes no results view.
    window->searchHistory(QString());
    EXPECT_EQ(window->selectedTab(), Tab::all);
    EXPECT_EQ(window->allSearchViewController(), nullptr);
    window->searchHistory(QStringLiteral("周报"));
    // A keyword is put into the field as well, so the header shows what the results belong to.
    EXPECT_EQ(window->searchField()->stringValue(), QStringLiteral("周报"));
    ASSERT_NE(window->allSearchViewController(), nullptr);
    EXPECT_TRUE(shown(window->allSearchViewController()->view()));
}

TEST_F(TqChatHistoryWindowTest, LocateViewsReplaceEachOtherAndATextChangeLeavesThem) {
    auto* window = open(group_);
    answerFirstPage({3, 2, 1});
    type(*window, QStringLiteral("周报"));

    window->gotoMessage(tqChatMessage(5, 5000, 50, 2, kHistoryWindowGroup));
    // Held by QPointer, since the next located hit deletes this controller while the test still
    // refers to it.
    QPointer<TqChatHistoryLocateViewController> first(window->locateViewController());
    ASSERT_FALSE(first.isNull());
    EXPECT_FALSE(shown(window->contentArea()));
    // The locate view hangs on the window itself and not on the content area, which is hidden
    // while a hit is shown.
    EXPECT_EQ(first->view()->parentWidget(), window->window());
    // The final geometry, everything below the header, is reached only when the slide has ended.
    window->finishSlides();
    EXPECT_EQ(first->view()->geometry(),
              QRect(0, tq::historywindow::kHeaderHeight, window->window()->width(),
                    window->window()->height() - tq::historywindow::kHeaderHeight));
    ASSERT_FALSE(messages().asks.empty());
    EXPECT_EQ(messages().asks.back().kind, "new") << "the hit's newer neighbours";
    // The latest request is answered in place, so unlike an answer through the services it has to
    // be removed by hand.
    messages().asks.back().answer(historyWindowPage({7, 6}));
    messages().asks.pop_back();
    tqUiDrain();
    // The located 5 and its newer neighbours 6 and 7 make three rows.
    EXPECT_EQ(first->getMessageView()->numberOfData(), 3);
    historyWindowShoot(window, "locate");

    window->gotoMessage(tqChatMessage(6, 6000, 60, 2, kHistoryWindowGroup));
    // Checked with no drain in between: the replaced controller is gone as soon as the call
    // returns.
    EXPECT_TRUE(first.isNull()) << "replaced by the next";
    ASSERT_NE(window->locateViewController(), nullptr);

    // A tab chosen meanwhile changes the hidden content only.
    window->onBtnDocClicked();
    EXPECT_EQ(window->selectedTab(), Tab::documents);
    EXPECT_NE(window->locateViewController(), nullptr);
    EXPECT_FALSE(shown(window->contentArea()));

    // A change of the text leaves it: the content slides back with its tab.
    type(*window, QStringLiteral("周"));
    EXPECT_EQ(window->locateViewController(), nullptr);
    window->finishSlides();
    EXPECT_TRUE(shown(window->contentArea()));
    EXPECT_EQ(window->contentArea()->pos(), QPoint(0, tq::historywindow::kHeaderHeight));
    // The content returns with the tab chosen while it was hidden, not with the one that was left.
    EXPECT_TRUE(shown(window->docViewController()->view()));
}

TEST_F(TqChatHistoryWindowTest, TheToolBarServesTheTableThatShowedItLast) {
    auto* window = open(group_);
    answerFirstPage({4, 3, 2, 1});
    TqMsgSelectToolsViewController* bar = window->msgSelectToolsView();
    EXPECT_FALSE(shown(bar->view()));

    // Hiding for a table not in multi-selection changes nothing.
    window->hideAllMsgSelectToolView();
    EXPECT_FALSE(shown(bar->view()));

    // All messages: two ticked and forwarded one by one.
    TqChatMessageView& all = *window->allMessageView();
    all.enterMultiSelectMode();
    EXPECT_TRUE(shown(bar->view()));
    EXPECT_EQ(window->toolsIdentifier(), QStringLiteral("TqHistory"));
    // The tool bar is 160 points high. For the message list the window makes room by shortening
    // the content area, and the gap records by how much.
    EXPECT_EQ(window->layoutBottomGap(), 160);
    EXPECT_EQ(window->contentArea()->height(),
              window->window()->height() - tq::historywindow::kHeaderHeight - 160);
    EXPECT_EQ(bar->view()->geometry(),
              QRect(0, window->window()->height() - 160, window->window()->width(), 160));
    // Rows 1 and 2 are the second and third of the four messages.
    all.selectRow(all.dataArray()[1]);
    all.selectRow(all.dataArray()[2]);
    historyWindowShoot(window, "tool-bar");
    bar->onButtonClicked(bar->btnPieceFoward());
    ASSERT_EQ(services_->select->forwarded.size(), 1u);
    // One call carries both messages, so forwarding one by one does not mean one call for each.
    EXPECT_EQ(services_->select->forwarded[0].size(), 2u);

    // A tab change hides it and ends the selection (the model reports back).
    window->onBtnPictureClicked();
    EXPECT_FALSE(shown(bar->view()));
    // Hiding the bar must end the selection as well, or the list would keep its ticks with no bar
    // to act on them.
    EXPECT_FALSE(all.isMultipeSelMode());
    EXPECT_EQ(window->layoutBottomGap(), 0);
    window->onBtnAllClicked();

    // The search results: the bar over their bottom 160 points.
    type(*window, QStringLiteral("周报"));
    clock_->advance(300ms);
    searcher_->answer(0, {5, 6});
    TqChatMessageView& hits = window->searchResults()->model();
    // Taken before the bar appears, to compare with both the shortened and the restored height.
    const int fullHeight = window->allSearchViewController()->view()->height();
    hits.enterMultiSelectMode();
    EXPECT_EQ(window->toolsIdentifier(), QStringLiteral("TqHistorySearch"));
    EXPECT_EQ(window->allSearchViewController()->view()->height(), fullHeight - 160);
    // For the results their own view gives up the 160 points while the content area keeps its full
    // height, so the gap stays 0.
    EXPECT_EQ(window->layoutBottomGap(), 0);
    hits.selectRow(hits.dataArray()[0]);
    bar->onButtonClicked(bar->btnPieceFoward());
    ASSERT_EQ(services_->select->forwarded.size(), 2u);
    // Row 0 is message 5: the searcher answered 6 first, but the list runs from the oldest down.
    EXPECT_EQ(services_->select->forwarded[1][0].msgId, 5u);
    // Leaving through the bar's own button must undo all three: the selection, the bar and the
    // shortened view.
    bar->onButtonClicked(bar->btnQuite());
    EXPECT_FALSE(hits.isMultipeSelMode());
    EXPECT_FALSE(shown(bar->view()));
    EXPECT_EQ(window->allSearchViewController()->view()->height(), fullHeight);

    // The locate view of a hit: its own table gets the tags.
    window->gotoMessage(tqChatMessage(6, 6000, 60, 2, kHistoryWindowGroup));
    window->finishSlides();
    TqChatMessageView& located = *window->locateViewController()->getMessageView();
    located.enterMultiSelectMode();
    EXPECT_EQ(window->toolsIdentifier(), QStringLiteral("TqHistoryLoacte"));
    // Here the locate view itself is shortened, being placed directly in the window.
    EXPECT_EQ(window->locateViewController()->view()->height(),
              window->window()->height() - tq::historywindow::kHeaderHeight - 160);
    located.selectRow(located.dataArray()[0]);
    // Calls the window's handler directly, without a button, to check that the action goes to the
    // table now named as the bar's owner.
    window->selectToolsButtonClicked(TqChatMultiSelect::kForward);
    ASSERT_EQ(services_->select->forwarded.size(), 3u);
    EXPECT_EQ(services_->select->forwarded[2][0].msgId, 6u);

    // Back: the bar hidden and the locate view's selection ended.
    window->backToSearch();
    EXPECT_FALSE(shown(bar->view()));
    EXPECT_EQ(window->locateViewController(), nullptr);
}

// A hit located with the pointer, back to the results, multi-selection on,
// then a click at once (the pointer's clock runs 10 ms an event, as in the
// flows): on the located hit it is the second press of a double click for
// Qt. Every click ticks or unticks the hit it lands on, whichever it is.
TEST_F(TqChatHistoryWindowTest, EveryClickAfterLocatingAHitTicksTheHitItLandsOn) {
    struct Case {
        int located;
        int clicked;
    };
    // Both rows are located, and each is followed once by a click on itself and once by a click on
    // the other, so neither the row nor the double click can decide the result.
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{0, 1}, Case{1, 0}}) {
        SCOPED_TRACE(::testing::Message() << "located " << c.located << ", clicked " << c.clicked);
        auto* window = open(group_);
        answerFirstPage({3, 2, 1});
        // Earlier cases leave their searches recorded, so this case's search gets the index that
        // equals the present count.
        const std::size_t searches = searcher_->count();
        type(*window, QStringLiteral("周报"));
        clock_->advance(300ms);
        searcher_->answer(searches, {5, 6});
        window->finishSlides();
        tqUiDrain();
        TqChatMessageView& hits = window->searchResults()->model();
        TqMessageListView* list = window->searchResults()->table().listView();
        ASSERT_EQ(hits.numberOfData(), 2);
        const auto idOf = [&hits](int row) {
            return hits.dataArray()[static_cast<std::size_t>(row)]->userMsg->msgId;
        };
        // Ids come in the order of ticking, not of the rows, which the last comparison of two
        // ticks relies on.
        const auto ticked = [&hits] {
            std::vector<std::uint64_t> ids;
            for (const auto& row : hits.arraySelection()) {
                ids.push_back(row->userMsg->msgId);
            }
            return ids;
        };

        // The previous case's last click is long past.
        TqUiPointer pointer(window->window());
        pointer.pause();
        const auto clickRow = [&](int row) {
            // The rectangle is read anew for each click, because entering multi-selection may
            // change where a row lies.
            const QPoint at = list->rectOfRow(row).center();
            pointer.moveTo(list->viewport(), at);
            pointer.click(list->viewport(), at);
        };
        // Outside multi-selection a click on a hit locates it; the same click later only ticks it.
        clickRow(c.located);
        ASSERT_NE(window->locateViewController(), nullptr) << "the click located no hit";
        window->finishSlides();
        window->locateViewController()->btnBack()->click();
        // The slide back must be over before the next click, which has to land on the results and
        // not on a view still moving across them.
        window->finishSlides();
        tqUiDrain();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(window->locateViewController(), nullptr);
        hits.enterMultiSelectMode();
        tqUiDrain();

        clickRow(c.clicked);
        EXPECT_EQ(ticked(), std::vector<std::uint64_t>{idOf(c.clicked)});
        // Once more at once (a double click): unticked, and again ticked.
        clickRow(c.clicked);
        // The second click of a quick pair must count as a click of its own; if it were swallowed
        // as part of a double click, the tick would remain.
        EXPECT_TRUE(ticked().empty());
        clickRow(c.clicked);
        EXPECT_EQ(ticked(), std::vector<std::uint64_t>{idOf(c.clicked)});
        // With two rows, 1 - clicked is the other one. Its tick is added behind the first and
        // replaces nothing.
        clickRow(1 - c.clicked);
        EXPECT_EQ(ticked(), (std::vector<std::uint64_t>{idOf(c.clicked), idOf(1 - c.clicked)}));
        EXPECT_EQ(window->toolsIdentifier(), QStringLiteral("TqHistorySearch"));

        // The next case opens the same entry object, which would bring back this very window with
        // its selection still on unless it is closed and freed here.
        window->window()->close();
        tqUiDrain();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Locating the hit left a request for newer messages unanswered. It would stand at the
        // front in the next case, where answerFirstPage expects the new window's first request.
        messages().asks.clear();
    }
}

}  // namespace
