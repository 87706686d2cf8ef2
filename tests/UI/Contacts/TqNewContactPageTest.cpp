/*
 * Runs the new-contacts page over a recording fake and checks its rows, its list updates, and the
 * delete, accept and add actions. The page first asks the store for invitations, and later lists
 * reach it as posted notifications that replace what it holds. Store, accept and delete requests
 * wait in queues in the fake until a test answers them, so a test can slip a notification or a
 * second click between a request and its answer. The helpers that answer or notify drain the event
 * loop before they return, so the page can be inspected straight afterwards.
 */
#include <gtest/gtest.h>

#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>

#include <memory>
#include <string>
#include <vector>

#include "Business/TqBuzEvents.h"
#include "Controls/TqKitButton.h"
#include "TqProtocol/Util/TqNotification.h"
#include "UI/Contacts/TqAddNewContactWindowController.h"
#include "UI/Contacts/TqContactsFakes.h"
#include "UI/Contacts/TqOrgNewContactTableCellView.h"
#include "UI/Contacts/TqSubNewContactViewController.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/NSUIControl/TqChatHistoryBlankViewController.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

// An invitation from 王芳 (received) or to 李娜 (sent).
TqModelContactInvitation pageInvitation(std::uint64_t id, std::int32_t direction,
                                        std::int32_t status, std::uint64_t modifyTime = 0,
                                        std::vector<std::string> messages = {"我是王芳", "好的"}) {
    // Both message lists are the same, so the line a row shows tells which end was picked: the
    // first message, 我是王芳, for a received invitation and the last, 好的, for a sent one. Only the
    // inviter gets a picture id, which leaves sent rows with no picture to ask for.
    TqModelContactInvitation made;
    made.invitationId = id;
    made.direction = direction;
    made.status = status;
    made.modifyTime = modifyTime;
    made.inviterName = "王芳 " + std::to_string(id);
    made.inviteeName = "李娜 " + std::to_string(id);
    made.inviterPhotoResId = "photo-" + std::to_string(id);
    made.conversationForInviter = messages;
    made.conversationForInvitee = messages;
    return made;
}

std::vector<std::uint64_t> pageInvitationIds(const std::vector<TqModelContactInvitation>& list) {
    std::vector<std::uint64_t> ids;
    for (const auto& each : list) {
        ids.push_back(each.invitationId);
    }
    return ids;
}

// The invitations page in a window of its own over the recording fake.
class TqNewContactPageTest : public ::testing::Test {
protected:
    // Leaves one store request waiting in the fake, so a test normally starts with answerStore.
    void SetUp() override {
        services_ = std::make_shared<TqFakeContactsServices>();
        page_ = std::make_unique<TqSubNewContactViewController>(services_);
        page_->setSvrOrg(contacts_test::organisation());
        window_.resize(520, 420);
        QWidget* view = page_->view();
        view->setParent(&window_);
        view->setGeometry(window_.rect());
        ASSERT_TRUE(tqUiShowWindow(window_));
    }
    // Destroys the page while window_, the Qt parent of its view, is still alive.
    void TearDown() override { page_.reset(); }

    // Answers the oldest waiting store request. It leaves the queue before the callback runs, so a
    // request made by the callback would queue up behind it untouched.
    void answerStore(std::vector<TqModelContactInvitation> list) {
        ASSERT_FALSE(services_->invitations.empty());
        auto cb = std::move(services_->invitations.front());
        services_->invitations.pop_front();
        cb(std::move(list));
        tqUiDrain();
    }
    // Posts under the domain that the page's organisation has; an event for another domain must
    // leave the page alone.
    void notify(std::vector<TqModelContactInvitation> list) {
        TqNotification::post(contacts_test::kDomain, TqContactInvitationListEvent{std::move(list)});
        tqUiDrain();
    }
    TqOrgNewContactTableCellView* cellAt(int row) const {
        return dynamic_cast<TqOrgNewContactTableCellView*>(
            page_->tableViewNewContact()->viewAt(row));
    }
    // What a row shows: name | info | accept (+ enabled) | status.
    std::string rowOf(int row) const {
        // Hidden parts are left out of the text, so a waiting sent invitation reads "李娜
        // 1|好的||等待验证" and a waiting received one "王芳 2|我是王芳|accept|". A leftover from a reused
        // cell would show up as an extra word.
        auto* cell = cellAt(row);
        if (cell == nullptr) {
            return "none";
        }
        std::string shown = cell->lblName()->text().toStdString() + "|" +
                            cell->lblInviteInfo()->text().toStdString() + "|";
        // isVisibleTo(cell) tells whether the button would show if the cell did, so the result
        // does not depend on the cell itself being on screen.
        if (cell->btnAccept()->isVisibleTo(cell)) {
            shown += cell->btnAccept()->isEnabled() ? "accept" : "accept(off)";
        }
        shown += "|";
        if (cell->lblStatus()->isVisibleTo(cell)) {
            shown += cell->lblStatus()->text().toStdString();
        }
        return shown;
    }
    // Works for accepts and deletes alike, as both queues hold the same kind of request. Code 0
    // means success; any other code is a failure that desc may explain.
    void answer(std::deque<TqFakeContactsServices::InvitationAsk>& asks, std::int32_t code,
                const std::string& desc = {}) {
        ASSERT_FALSE(asks.empty());
        auto ask = std::move(asks.front());
        asks.pop_front();
        ask.cb(code, desc);
        tqUiDrain();
    }
    void shoot(const QString& name) {
        tqUiDrain();
        window_.grab().save(tqUiScreenshotPath(QStringLiteral("contacts"), name));
    }

    std::shared_ptr<TqFakeContactsServices> services_;
    std::unique_ptr<TqSubNewContactViewController> page_;
    QWidget window_;
};

TEST_F(TqNewContactPageTest, EveryKindOfRowAlsoInRecycledRows) {
    // The six invitations pair both directions with statuses 0, 2 and 7, where 7 stands for a
    // status the page does not know. Their times are all equal, and the rows keep the order given.
    answerStore({pageInvitation(1, 1, 0), pageInvitation(2, 2, 0), pageInvitation(3, 1, 2),
                 pageInvitation(4, 2, 2), pageInvitation(5, 1, 7), pageInvitation(6, 2, 7, 0, {})});
    EXPECT_EQ(page_->tableViewNewContact()->rectOfRow(0).height(), 60);
    EXPECT_EQ(rowOf(0), "李娜 1|好的||等待验证");
    EXPECT_EQ(rowOf(1), "王芳 2|我是王芳|accept|");
    EXPECT_EQ(rowOf(2), "李娜 3|好的||已添加");
    EXPECT_EQ(rowOf(3), "王芳 4|我是王芳||已添加");
    EXPECT_EQ(rowOf(4), "李娜 5|好的||");
    EXPECT_EQ(rowOf(5), "王芳 6|||") << "no messages: an empty line";
    // Names and messages are written by other people, so they are shown literally and not as
    // markup.
    EXPECT_EQ(cellAt(1)->lblName()->textFormat(), Qt::PlainText);
    EXPECT_EQ(cellAt(1)->lblInviteInfo()->textFormat(), Qt::PlainText);
    // Received rows ask for the inviter's picture; the sent ones have none.
    EXPECT_EQ(cellAt(0)->btnHeader()->loadState(), TqButtonResImage::LoadState::kNone);
    shoot(QStringLiteral("invitations-page"));

    // The rows turn the other way round in the same (recycled) cells, and
    // an unknown status leaves nothing of what the row showed before.
    notify({pageInvitation(11, 2, 7, 60), pageInvitation(12, 1, 7, 50),
            pageInvitation(13, 2, 0, 40), pageInvitation(14, 1, 0, 30),
            pageInvitation(15, 2, 2, 20), pageInvitation(16, 1, 2, 10)});
    // The times fall from 60 to 10, so newest-first order leaves the list as written. Each row now
    // has the opposite direction to the one it had: row 0, for example, goes from a sent
    // invitation with 等待验证 to a received one of unknown status, and that text has to vanish.
    EXPECT_EQ(rowOf(0), "王芳 11|我是王芳||");
    EXPECT_EQ(rowOf(1), "李娜 12|好的||");
    EXPECT_EQ(rowOf(2), "王芳 13|我是王芳|accept|");
    EXPECT_EQ(rowOf(3), "李娜 14|好的||等待验证");
    EXPECT_EQ(rowOf(4), "王芳 15|我是王芳||已添加");
    EXPECT_EQ(rowOf(5), "李娜 16|好的||已添加");
}

TEST_F(TqNewContactPageTest, ANotifiedListLeavesHiddenOnesOutNewestFirst) {
    answerStore({pageInvitation(1, 2, 0)});
    // Carries a different domain, so invitation 9 must not replace the list.
    TqNotification::post("other.example", TqContactInvitationListEvent{{pageInvitation(9, 2, 0)}});
    tqUiDrain();
    EXPECT_EQ(pageInvitationIds(page_->invitationList()), std::vector<std::uint64_t>{1});
    notify({pageInvitation(2, 2, 0, 10), pageInvitation(3, 2, 1, 99), pageInvitation(4, 1, 2, 20)});
    // Invitation 3 has status 1 and is left out although its time of 99 is the newest. The other
    // two are sorted by time, 20 before 10, which gives 4 and then 2.
    EXPECT_EQ(pageInvitationIds(page_->invitationList()), (std::vector<std::uint64_t>{4, 2}))
        << "a deleted invitation must not come back";
    // A notification without a list: the empty state over an empty table.
    notify({});
    EXPECT_TRUE(page_->invitationList().empty());
    EXPECT_EQ(page_->tableViewNewContact()->numberOfRows(), 0);
    ASSERT_TRUE(page_->isNoResultShown());
    EXPECT_EQ(page_->viewNoResult()->lblWelcomeTip()->text(), QStringLiteral("暂无新联系人"));
    EXPECT_EQ(page_->viewNoResult()->view()->geometry(), page_->tableViewNewContact()->geometry());
    shoot(QStringLiteral("invitations-empty"));
}

TEST_F(TqNewContactPageTest, AnEmptyStoreShowsTheEmptyStateAndALateOneIsDropped) {
    answerStore({});
    EXPECT_TRUE(page_->isNoResultShown());

    // A second page on the same fake. The first page's store request is already answered, so the
    // next one in the queue belongs to this page.
    TqSubNewContactViewController second(services_);
    second.setSvrOrg(contacts_test::organisation());
    second.view();
    // The notification overtakes the store's answer. Its list is the newer one, so the answer with
    // 8 and 9 must be thrown away instead of replacing 7.
    notify({pageInvitation(7, 2, 0)});
    answerStore({pageInvitation(8, 2, 0), pageInvitation(9, 2, 0)});
    EXPECT_EQ(pageInvitationIds(second.invitationList()), std::vector<std::uint64_t>{7});
}

TEST_F(TqNewContactPageTest, DeletingRemovesTheRowByIdentityAndTheLastShowsTheEmptyState) {
    answerStore({pageInvitation(1, 2, 0), pageInvitation(2, 1, 0)});
    // Row 1 holds invitation 2, and the request below must carry that id and not the row number.
    QMenu* menu =
        page_->tableViewNewContact()->delegate()->menuForRow(*page_->tableViewNewContact(), 1);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("删除"));
    menu->actions().front()->trigger();
    // The menu belongs to the caller, so the test deletes it. The delete request lives on in the
    // fake without it.
    delete menu;
    ASSERT_EQ(services_->deletes.size(), 1u);
    EXPECT_EQ(services_->deletes.front().invitationId, 2u);
    EXPECT_EQ(services_->deletes.front().domain, contacts_test::kDomain);
    // Row 5 lies past the two rows, so there is no menu to offer.
    EXPECT_EQ(
        page_->tableViewNewContact()->delegate()->menuForRow(*page_->tableViewNewContact(), 5),
        nullptr);

    // A failure is silent and keeps the row.
    answer(services_->deletes, 113, "无");
    EXPECT_EQ(pageInvitationIds(page_->invitationList()), (std::vector<std::uint64_t>{1, 2}));
    EXPECT_TRUE(services_->alerts.empty());

    // Takes the invitation's id, not a row. The earlier failure must not block this second
    // attempt.
    page_->onMenuItemDeleteInvitation(2);
    answer(services_->deletes, 0);
    EXPECT_EQ(pageInvitationIds(page_->invitationList()), std::vector<std::uint64_t>{1});
    EXPECT_EQ(page_->tableViewNewContact()->numberOfRows(), 1);
    EXPECT_EQ(rowOf(0), "王芳 1|我是王芳|accept|");
    EXPECT_FALSE(page_->isNoResultShown());

    // An answer for a list replaced meanwhile changes nothing.
    page_->onMenuItemDeleteInvitation(1);
    notify({pageInvitation(1, 2, 0), pageInvitation(3, 2, 0)});
    answer(services_->deletes, 0);
    // Code 0 would normally remove invitation 1. The list was replaced while the request was open,
    // so the answer no longer applies, even though the new list holds the same id.
    EXPECT_EQ(pageInvitationIds(page_->invitationList()), (std::vector<std::uint64_t>{1, 3}));

    // Cuts the list down to one invitation, so that deleting it leads to the empty state by way of
    // a delete and not of a notification.
    notify({pageInvitation(3, 2, 0)});
    page_->onMenuItemDeleteInvitation(3);
    answer(services_->deletes, 0);
    EXPECT_TRUE(page_->invitationList().empty());
    EXPECT_TRUE(page_->isNoResultShown());
}

TEST_F(TqNewContactPageTest, AcceptGoesForThePagesOrganisationOnceAndRedrawsTheRow) {
    answerStore({pageInvitation(1, 2, 0), pageInvitation(2, 2, 0)});
    TqUiPointer pointer(&window_);
    QPushButton* accept = cellAt(0)->btnAccept();
    pointer.click(accept, accept->rect().center());
    ASSERT_EQ(services_->accepts.size(), 1u);
    EXPECT_EQ(services_->accepts.front().invitationId, 1u);
    EXPECT_EQ(services_->accepts.front().domain, contacts_test::kDomain);
    // Disabled until the answer: a second click sends nothing.
    EXPECT_EQ(rowOf(0), "王芳 1|我是王芳|accept(off)|");
    pointer.click(accept, accept->rect().center());
    // Calls the page directly, past the disabled button, so the page itself has to remember that
    // invitation 1 is still waiting for an answer.
    page_->acceptInvitation(1);
    EXPECT_EQ(services_->accepts.size(), 1u);
    shoot(QStringLiteral("invitations-accepting"));

    answer(services_->accepts, 0);
    EXPECT_EQ(rowOf(0), "王芳 1|我是王芳||已添加");
    // The page sets its own copy to 2 on success, without waiting for a notification.
    EXPECT_EQ(page_->invitationList().front().status, 2);
    EXPECT_TRUE(services_->alerts.empty());
}

TEST_F(TqNewContactPageTest, AFailedAcceptShowsItsSheetAndKeepsTheRow) {
    answerStore({pageInvitation(1, 2, 0), pageInvitation(2, 2, 0)});
    page_->acceptInvitation(1);
    // Code 1102 has a text of its own, so the description "gone" does not appear in the sheet.
    answer(services_->accepts, 1102, "gone");
    ASSERT_EQ(services_->alerts.size(), 1u);
    EXPECT_EQ(services_->alerts[0].message, QStringLiteral("新联系人"));
    EXPECT_EQ(services_->alerts[0].info, QStringLiteral("联系人已经被所在组织删除"));
    EXPECT_EQ(services_->alerts[0].window, &window_);
    // The status is still 0 and nothing is pending any more, so the button is enabled again for
    // another try.
    EXPECT_EQ(rowOf(0), "王芳 1|我是王芳|accept|");
    EXPECT_EQ(page_->invitationList().size(), 2u);

    page_->acceptInvitation(2);
    // With an empty description only the general text is left, with no reason added to it.
    answer(services_->accepts, -13, "");
    ASSERT_EQ(services_->alerts.size(), 2u);
    EXPECT_EQ(services_->alerts[1].info, QStringLiteral("操作失败，请稍后重试"));
    EXPECT_EQ(page_->invitationList()[1].status, 0);
}

TEST_F(TqNewContactPageTest, TheAddButtonOpensTheWindowForThePagesOrganisation) {
    answerStore({});
    TqAddNewContactWindowController window(services_);
    page_->setAddContactWindow(&window);
    // The button is 28 wide and ends 20 short of the window's right edge: 520 - 20 - 28 puts it at
    // 472.
    EXPECT_EQ(page_->btnAddContact()->geometry(), QRect(520 - 20 - 28, 11, 28, 28));
    TqUiPointer pointer(&window_);
    pointer.click(page_->btnAddContact(), QPoint(14, 14));
    ASSERT_TRUE(window.window()->isVisible());
    // The test never gives this window an organisation, so the click must have passed on the
    // page's own.
    ASSERT_TRUE(window.svrOrg());
    EXPECT_EQ(window.svrOrg()->domain(), contacts_test::kDomain);
    window.window()->close();
}

}  // namespace
