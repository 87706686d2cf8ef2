/*
 * Drives the document list model, and a window that hosts it, through page loads the test answers
 * by hand. A fetch leaves a request in the fake services; the test checks its direction, start id
 * and count, then answerPage hands back messages or an error, and the model updates the table and
 * reports to its delegate. Paging runs both ways: older pages on demand, newer ones chained by the
 * model itself after a page from the store.
 */
#include <gtest/gtest.h>

#include <QtCore/QPointer>
#include <QtGui/QWheelEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <memory>
#include <vector>

#include "UI/ChatHistory/TqChatDocFakes.h"
#include "UI/ChatHistory/TqChatDocListWindow.h"
#include "UI/ChatHistory/TqChatDocTableCellView.h"
#include "UI/ChatHistory/TqChatDocTableViewModel.h"
#include "UI/Conversation/TqConversationItemUIModel.h"
#include "UI/NSUIControl/TqTableView.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

// Keeps the load reports in order as pairs of row count and whether more may remain, so a test can
// also check how many came.
class DocListOwner : public TqChatDocTableViewModelDelegate {
public:
    std::shared_ptr<LocalOrganization> serverOrg() override { return nullptr; }
    void loadMessageFinished(int count, bool hasMore) override {
        reports.emplace_back(count, hasMore);
    }
    std::vector<std::pair<int, bool>> reports;
};

std::shared_ptr<TqConversationItemUIModel> docListConversation(std::int32_t dialogType) {
    TqModelConversation model;
    model.dialogId = dialogType == 0 ? "Qun-g1@tuqora.test" : "u2";
    model.dialogType = dialogType;
    return std::make_shared<TqConversationItemUIModel>(std::move(model));
}

// Messages from `newest` down to `oldest`, newest first (as older pages come).
std::vector<TqModelUserMessage> newestFirst(std::uint64_t newest, std::uint64_t oldest) {
    std::vector<TqModelUserMessage> messages;
    // The id > 0 test matters when oldest is 0: the ids are unsigned, so id >= oldest would always
    // hold and --id would wrap from 0 to the maximum.
    for (std::uint64_t id = newest; id >= oldest && id > 0; --id) {
        messages.push_back(tqDocMessage(id, "file " + std::to_string(id) + ".pdf"));
    }
    return messages;
}

// Oldest first (as newer pages come).
std::vector<TqModelUserMessage> oldestFirst(std::uint64_t oldest, std::uint64_t newest) {
    std::vector<TqModelUserMessage> messages;
    for (std::uint64_t id = oldest; id <= newest; ++id) {
        messages.push_back(tqDocMessage(id, "file " + std::to_string(id) + ".pdf"));
    }
    return messages;
}

// Members are destroyed in reverse order, so the model goes before the delegate, the table and the
// services it was given. The table belongs to its parent window.
struct DocListRig {
    TqFakeChatDocServices services;
    QWidget window;
    TqTableView* table = new TqTableView(&window);
    DocListOwner owner;
    std::unique_ptr<TqChatDocTableViewModel> model;

    explicit DocListRig(std::int32_t dialogType = 0) {
        window.resize(480, 400);
        table->setGeometry(0, 0, 480, 400);
        model = std::make_unique<TqChatDocTableViewModel>(table, docListConversation(dialogType),
                                                          services);
        model->setDelegate(&owner);
    }
    std::vector<std::uint64_t> ids() const {
        std::vector<std::uint64_t> out;
        for (const auto& m : model->dataArray) {
            out.push_back(m.serverId);
        }
        return out;
    }
};

}  // namespace

TEST(TqChatDocTableViewModel, SingleChatEndsAtOnce) {
    DocListRig rig(1);
    rig.model->fetchHistoryMsg();
    rig.model->fetchNewMsg();
    // A type 1 conversation requests no page in either direction, and the two fetches together
    // leave a single report of zero rows with nothing more.
    EXPECT_TRUE(rig.services.pages.empty());
    EXPECT_EQ(rig.owner.reports, (std::vector<std::pair<int, bool>>{{0, false}}));
    EXPECT_TRUE(rig.model->hideHistoryMore());
    EXPECT_FALSE(rig.model->isMsgFetching());
}

TEST(TqChatDocTableViewModel, FirstPageFromTheStoreIsFollowedByNewerPagesUntilAnEmptyOne) {
    DocListRig rig;
    rig.model->fetchHistoryMsg();
    ASSERT_EQ(rig.services.pages.size(), 1U);
    EXPECT_FALSE(rig.services.pages[0].newer);
    EXPECT_EQ(rig.services.pages[0].type, "doc");
    EXPECT_EQ(rig.services.pages[0].count, 25);
    EXPECT_EQ(rig.services.pages[0].serverId, 0U);
    EXPECT_EQ(rig.services.pages[0].dialogId, "Qun-g1@tuqora.test");
    EXPECT_TRUE(rig.model->isMsgFetching());
    rig.model->fetchHistoryMsg();
    EXPECT_EQ(rig.services.pages.size(), 1U) << "one load at a time";

    // The page arrives as 12, 11, 10 and is stored ascending. The second argument marks it as read
    // from the store, which makes the model ask at once for newer messages, starting at its newest
    // id, 12.
    rig.services.answerPage(newestFirst(12, 10), true);
    EXPECT_EQ(rig.ids(), (std::vector<std::uint64_t>{10, 11, 12}));
    EXPECT_EQ(rig.owner.reports.back(), (std::pair<int, bool>{3, true}));
    ASSERT_EQ(rig.services.pages.size(), 2U);
    EXPECT_TRUE(rig.services.pages[1].newer);
    EXPECT_EQ(rig.services.pages[1].serverId, 12U);

    // Rows 13 and 14 move the newest id to 14, so the next request starts there. The chain needs
    // no further fetch calls and stops at the empty page.
    rig.services.answerPage(oldestFirst(13, 14));
    ASSERT_EQ(rig.services.pages.size(), 3U);
    EXPECT_EQ(rig.services.pages[2].serverId, 14U);
    rig.services.answerPage({});
    EXPECT_EQ(rig.services.pages.size(), 3U);
    EXPECT_FALSE(rig.model->isMsgFetching());
    EXPECT_EQ(rig.ids(), (std::vector<std::uint64_t>{10, 11, 12, 13, 14}));
    EXPECT_EQ(rig.model->lastHistoryServerId(), 10);
    EXPECT_EQ(rig.model->newServerId(), 14);
}

TEST(TqChatDocTableViewModel, StalledNewerPageEndsTheLoop) {
    DocListRig rig;
    rig.model->fetchHistoryMsg();
    rig.services.answerPage(newestFirst(12, 10), true);
    ASSERT_EQ(rig.services.pages.size(), 2U);
    // Both messages are already held, so the newest id stays 12. Asking again from 12 could bring
    // the same page without end, so a page that does not advance that id stops the loop and adds
    // no rows.
    rig.services.answerPage(oldestFirst(11, 12));  // nothing newer than row 12
    EXPECT_EQ(rig.services.pages.size(), 2U);
    EXPECT_FALSE(rig.model->isMsgFetching());
    EXPECT_EQ(rig.ids(), (std::vector<std::uint64_t>{10, 11, 12}));
}

TEST(TqChatDocTableViewModel, FullPageThenEmptyEndsOlderDirectionAnErrorKeepsItOpen) {
    DocListRig rig;
    rig.model->fetchHistoryMsg();
    rig.services.answerPage(newestFirst(60, 36));  // 25, from the server
    EXPECT_EQ(rig.services.pages.size(), 1U) << "not from the store: no newer page";
    EXPECT_EQ(rig.model->numberOfData(), 25);
    EXPECT_FALSE(rig.model->hideHistoryMore());

    rig.model->fetchHistoryMsg();
    ASSERT_EQ(rig.services.pages.size(), 2U);
    EXPECT_EQ(rig.services.pages[1].serverId, 36U);
    // The error code makes this empty answer a failure rather than the end of history: a toast
    // appears and the older direction stays open for another try.
    rig.services.answerPage({}, false, 10005);
    ASSERT_EQ(rig.services.toasts.size(), 1U);
    EXPECT_TRUE(rig.services.toasts[0].second);
    EXPECT_FALSE(rig.services.toasts[0].first.isEmpty());
    EXPECT_FALSE(rig.model->hideHistoryMore());
    // The count is the rows held, not the size of the page: still 25 after a page that brought
    // none.
    EXPECT_EQ(rig.owner.reports.back(), (std::pair<int, bool>{25, true}));

    rig.model->fetchHistoryMsg();
    ASSERT_EQ(rig.services.pages.size(), 3U);
    rig.services.answerPage({});
    EXPECT_TRUE(rig.model->hideHistoryMore());
    EXPECT_EQ(rig.owner.reports.back(), (std::pair<int, bool>{25, false}));
    rig.model->fetchHistoryMsg();
    EXPECT_EQ(rig.services.pages.size(), 3U);
    EXPECT_EQ(rig.model->numberOfData(), 25);
}

TEST(TqChatDocTableViewModel, OlderPageGoesAboveInOrder) {
    DocListRig rig;
    rig.model->fetchHistoryMsg();
    rig.services.answerPage(newestFirst(30, 28));
    rig.model->fetchHistoryMsg();
    rig.services.answerPage(newestFirst(27, 25));
    EXPECT_EQ(rig.ids(), (std::vector<std::uint64_t>{25, 26, 27, 28, 29, 30}));
    EXPECT_EQ(rig.table->numberOfRows(), 6);
    EXPECT_EQ(rig.model->newServerId(), 30);
    EXPECT_EQ(rig.model->lastHistoryServerId(), 25);

    rig.model->clearAllData();
    EXPECT_EQ(rig.table->numberOfRows(), 0);
    EXPECT_EQ(rig.model->newServerId(), 0);
    EXPECT_EQ(rig.model->lastHistoryServerId(), 0);
    EXPECT_FALSE(rig.model->hideHistoryMore());
}

TEST(TqChatDocTableViewModel, SearchHitsIntoAnEmptyModelScrollToTheNewest) {
    DocListRig rig;
    ASSERT_TRUE(tqUiShowWindow(rig.window));
    // Hits given newest first are stored ascending. Inserting them also closes the older
    // direction, so the fetch at the end sends no request.
    rig.model->insertDataArray(newestFirst(40, 1), 17);
    EXPECT_EQ(rig.model->numberOfData(), 40);
    EXPECT_EQ(rig.model->dataArray.front().serverId, 1U);
    EXPECT_EQ(rig.model->dataArray.back().serverId, 40U);
    EXPECT_TRUE(rig.model->hideHistoryMore());
    tqUiDrain();
    // Rows count from 0, so 39 is the last of 40. Rows of 71 pixels cannot all fit in a height of
    // 400, so seeing it proves the scroll.
    EXPECT_EQ(rig.table->rowsInView().second, 39);
    EXPECT_TRUE(rig.model->needScrollToBottom());
    rig.model->fetchHistoryMsg();
    EXPECT_TRUE(rig.services.pages.empty());
}

TEST(TqChatDocTableViewModel, DoubleClickRunsTheRowsButtonBelowTheRowsNothing) {
    DocListRig rig;
    ASSERT_TRUE(tqUiShowWindow(rig.window));
    rig.model->fetchHistoryMsg();
    rig.services.answerPage(newestFirst(2, 1));
    tqUiDrain();
    QWidget* viewport = rig.table->viewport();
    // Two rows of 71 pixels end at y 142, so y 182 is empty space. The later click at y 101 lands
    // in row 1, which holds message 2 because rows ascend.
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, QPoint(200, 71 * 2 + 40));
    EXPECT_TRUE(rig.services.downloads.empty());
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, QPoint(200, 71 + 30));
    ASSERT_EQ(rig.services.downloads.size(), 1U);
    EXPECT_EQ(rig.services.downloads[0].resId, "res-2");
    auto* cell = dynamic_cast<TqChatDocTableCellView*>(rig.table->viewAt(1));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->fileState(), tq::docrow::kStateDownloading);
    EXPECT_EQ(rig.model->heightOfRow(*rig.table, 0), 71);
}

TEST(TqChatDocListWindow, PagesOfAGroupsFilesInAWindowOfTheirOwn) {
    TqFakeChatDocServices services;
    TqModelGroupMember member;
    member.name = "王芳";
    services.members["u2"] = member;
    auto conversation = docListConversation(0);
    conversation->conversationModel.name = "研发部";
    auto* window = new TqChatDocListWindow(conversation, nullptr, services);
    // QPointer turns null when the object is destroyed, which lets the last check prove that
    // closing the window also deletes it.
    QPointer<TqChatDocListWindow> alive(window);
    window->start();
    ASSERT_EQ(services.pages.size(), 1U);
    const std::vector<std::string> names = {"预算_2026%终版.xlsx", "会议纪要,第3次.docx",
                                            "release-notes.txt", "架构图.png", "index.html"};
    const std::vector<std::string> mimes = {"application/vnd.ms-excel", "application/msword",
                                            "text/plain", "image/png", "text/html"};
    std::vector<TqModelUserMessage> page;
    for (std::uint64_t id = 50; id > 25; --id) {
        // names and mimes are parallel, so one index picks a matching pair. Id 50 gives 50 % 5 =
        // 0, the first pair, and id 49 gives 4, the last.
        const auto n = static_cast<std::size_t>(id % names.size());
        page.push_back(tqDocMessage(id, names[n], mimes[n]));
    }
    services.answerPage(page);
    ASSERT_TRUE(tqUiShowWindow(*window));
    tqUiDrain();
    EXPECT_EQ(window->model()->numberOfData(), 25);
    EXPECT_EQ(window->table()->rowsInView().second, 24) << "the newest row in view";
    ASSERT_TRUE(window->grab().save(
        tqUiScreenshotPath(QStringLiteral("chathistory"), QStringLiteral("doc-list-window"))));

    // With row 0 already at the top, the upward wheel step has nothing left to scroll and asks for
    // messages older than the oldest id, 26.
    window->table()->scrollRowToTop(0);
    tqUiDrain();
    QWheelEvent up(QPointF(100, 100), window->table()->viewport()->mapToGlobal(QPointF(100, 100)),
                   QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                   false);
    // sendEvent delivers before it returns and takes no ownership, so the event can live on the
    // stack and the new request can be checked without draining.
    QApplication::sendEvent(window->table()->viewport(), &up);
    ASSERT_EQ(services.pages.size(), 2U);
    EXPECT_FALSE(services.pages[1].newer);
    EXPECT_EQ(services.pages[1].serverId, 26U);
    window->close();
    tqUiDrain();
    EXPECT_TRUE(alive.isNull());
}
