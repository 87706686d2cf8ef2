// The contacts pages, each in a window of its own, over the real business
// layer of a logged-in demo user against the dev server.

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QLabel>

#include <memory>
#include <string>
#include <vector>

#include "Business/Organization/LocalOrganization.h"
#include "Business/Organization/TqOrganizationManager.h"
#include "Business/TqBuzManager.h"
#include "Controls/TqKitButton.h"
#include "TqDevClient.h"
#include "TqProtocol/Base/TqOrgConfig.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Util/TqNotification.h"
#include "UI/Contacts/TqAddNewContactWindowController.h"
#include "UI/Contacts/TqContactContactTableCellView.h"
#include "UI/Contacts/TqOrgGroupTableCellView.h"
#include "UI/Contacts/TqOrgMemberItemViewController.h"
#include "UI/Contacts/TqOrgMemberTableCellView.h"
#include "UI/Contacts/TqOrgMemberTileLayout.h"
#include "UI/Contacts/TqOrgNewContactTableCellView.h"
#include "UI/Contacts/TqPathBarView.h"
#include "UI/Contacts/TqSubContactViewController.h"
#include "UI/Contacts/TqSubMyGroupsViewController.h"
#include "UI/Contacts/TqSubNewContactViewController.h"
#include "UI/Contacts/TqSubOrgViewController.h"
#include "UI/Conversation/TqBaseChatViewController.h"
#include "UI/Conversation/TqConversionViewController.h"
#include "UI/Main/MainTabController.h"
#include "UI/Main/TqMainWindowController.h"
#include "UI/NSUIControl/TqRectProgressIndicator.h"
#include "UI/NSUIControl/TqToastGeneralView.h"
#include "UI/Platform/TqAppShell.h"
#include "e2e/flows/TqFlowFixture.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

// The domain strings double as keys: they look up the local organisation, are passed along when
// observing chat openings, and with ".plain" appended name the server port the second client
// connects to.
constexpr const char* kContactsAlpha = "alpha.tuqora.test";
constexpr const char* kContactsBeta = "beta.tuqora.test";

// Looks the organisation up afresh on each call, so a wait can poll it. The result may be empty
// before the login has produced the organisation; the wait for beta's profile tests it for that
// reason.
std::shared_ptr<LocalOrganization> contactsFlowOrg(const char* domain) {
    return TqBuzManager::share().organizationMgr().getLocalOrganizaton(domain);
}

// A page's view in a top-level window of its own.
struct PageWindow {
    // The view becomes a Qt child of this window, and a QWidget deletes the children it still has
    // when it is destroyed. In the tests the page is declared before its PageWindow, so by scope
    // alone the window would go first; resetting the page at the end of a test makes the
    // controller go while the window is still alive.
    QWidget window;
    explicit PageWindow(QWidget* view, const char* name) {
        window.setObjectName(QString::fromLatin1(name));
        window.resize(700, 560);
        // Parented before show(), because showing a window also shows the children it has by then;
        // a child added later would need a show() of its own.
        view->setParent(&window);
        // No layout is involved: the view takes the 700 by 560 rectangle once and would not follow
        // a later resize.
        view->setGeometry(window.rect());
        window.show();
    }
};

// What the invitations page lists: "name|status" or "name|accept".
QStringList invitationRows(TqSubNewContactViewController& page) {
    // Keeps the page's own order, so an index into these rows is also used as a row number of the
    // page's table.
    QStringList rows;
    for (const auto& invitation : page.invitationList()) {
        const bool sent = invitation.isSent();
        // The name is that of the other party: the invitee on a sent invitation, the inviter on a
        // received one. A missing name leaves the part before the bar empty.
        QString row = QString::fromStdString(
            (sent ? invitation.inviteeName : invitation.inviterName).value_or(""));
        row += QStringLiteral("|");
        // Status 0 is still open and reads differently by direction: a sent one waits, a received
        // one offers the accept button. Status 2 reads the same both ways. Any other status leaves
        // nothing after the bar, as in "name|", so it matches none of the expected rows.
        if (invitation.status == 0) {
            row += sent ? QStringLiteral("等待验证") : QStringLiteral("accept");
        } else if (invitation.status == 2) {
            row += QStringLiteral("已添加");
        }
        rows << row;
    }
    return rows;
}

// 李娜's own client on the wire, logged in to alpha: accepts the pending
// invitation 张伟 sent her; answers the accept's state code (-1: none).
int acceptAsLiNa(TqDevServerProcess& server) {
    using json = nlohmann::ordered_json;
    // A connection separate from the application under test, so the acceptance reaches the tested
    // client only by way of the server. It is local to this function and ends with it.
    TqDevClient li;
    // The order is fixed: connect, handshake with the certificate taken from the server's client
    // configuration, set the encryption mode, then log in. The || skips the handshake when the
    // connection fails.
    if (!li.connect(server.port(std::string(kContactsAlpha) + ".plain"), false) ||
        li.handshake(server.clientConfig()["TqPacketCertificate"].get<std::string>()) != 0) {
        return -1;
    }
    li.setEncrypt(3);
    const json login = li.passwordLogin(kContactsAlpha, "13800000002", "demo1234", "alpha-01");
    if (login.value("stateCode", -1) != 0) {
        return -1;
    }
    // The session id from the login has to accompany both requests that follow.
    const json session = login["sessionId"];
    const auto listed =
        li.request(2126, TqDevClient::requestBody(kContactsAlpha, {{"sessionId", session}}));
    // Both the reply and its body can be absent, so each is tested before the list is read.
    if (!listed || !listed->body) {
        return -1;
    }
    // A reply without "invitationList" is treated as an empty list, which falls through to the
    // final -1.
    for (const auto& invitation : listed->body->value("invitationList", json::array())) {
        // Only an invitation still at status 0 qualifies, so an earlier one from the same inviter
        // that is already settled is passed over. The first match decides the result.
        if (invitation.value("inviterName", "") == "张伟" && invitation.value("status", -1) == 0) {
            const auto accepted = li.request(
                2123,
                TqDevClient::requestBody(
                    kContactsAlpha, {{"sessionId", session}, {"invitationId", invitation["id"]}}));
            // A refused acceptance returns the server's own code, while a missing reply, body or
            // code gives -1. The caller can therefore compare with 0 alone.
            return accepted && accepted->body ? accepted->body->value("stateCode", -1) : -1;
        }
    }
    return -1;
}

}  // namespace

class ContactsFlowTest : public TqFlowTest {
protected:
    // Typed key by key, each key carrying its character.
    static void typeChinese(QWidget* field, const QString& text) {
        click(field);
        field->setFocus(Qt::MouseFocusReason);
        for (const QChar c : text) {
            // The key code is unknown because these characters have no key of their own; the field
            // takes the text carried by the event. The loop runs over UTF-16 units, and each
            // character the tests type is a single unit.
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
        tqUiDrain();
    }
    // The path bar's texts.
    static QStringList pathOf(TqSubOrgViewController& page) {
        QStringList texts;
        for (int i = 0; i < page.pathBar()->elementCount(); ++i) {
            texts << page.pathBar()->elementButton(i)->text();
        }
        return texts;
    }
    // The member grid, when there is one, sits in the table's row 0. If row 0 is a department row
    // or does not exist, the cast gives null, which the helpers below read as "no direct members".
    static TqOrgMemberGridView* gridOf(TqSubOrgViewController& page) {
        auto* cell = dynamic_cast<TqOrgMemberTableCellView*>(page.orgTable()->viewAt(0));
        return cell != nullptr ? cell->memberCollection() : nullptr;
    }
    // The department rows' names as the browser holds them.
    static QStringList departmentsOf(TqSubOrgViewController& page) {
        // Read from the browser's data instead of the table cells, so rows scrolled out of view
        // are included. The order is that of the department rows, which openRow() relies on.
        QStringList names;
        for (const auto& node : page.browser().orgStructs()) {
            names << QString::fromStdString(node.name.value_or(""));
        }
        return names;
    }
    // Waits for a department with this path, these departments and
    // `members` tiles, its loading over.
    static bool showsDepartment(TqSubOrgViewController& page, const QStringList& path,
                                const QStringList& departments, int members) {
        return waitFor([&] {
            // Fetched again on every poll, since loading a department may replace the cells. The
            // conditions must hold together: a new path over the previous department's rows or
            // tiles does not count as arrived.
            TqOrgMemberGridView* grid = gridOf(page);
            return pathOf(page) == path && departmentsOf(page) == departments &&
                   !page.progressIndicator()->isVisible() &&
                   (members == 0 ? grid == nullptr : grid != nullptr && grid->count() == members);
        });
    }
    // Clicks the department row of that name.
    static void openRow(TqSubOrgViewController& page, const QString& name) {
        const int index = static_cast<int>(departmentsOf(page).indexOf(name));
        // A fatal assertion leaves only this helper, not the calling test; the caller's next wait
        // for the new department then fails in turn.
        ASSERT_GE(index, 0) << name.toStdString();
        // The grid takes row 0 and pushes the departments down by one. With members present, the
        // first department has index 0 and row 1; without them it is row 0.
        const int row = index + (gridOf(page) != nullptr ? 1 : 0);
        TqTableView* table = page.orgTable();
        // The click lands at a viewport position, so the row must be in view and the scrolling
        // processed before its rectangle is read.
        table->scrollRowToVisible(row);
        tqUiDrain();
        click(table->viewport(), table->rectOfRow(row).center());
    }
};

TEST_F(ContactsFlowTest, TheOrganisationPageWalksTheTreeAndOpensAChat) {
    startServer("contacts-org");
    launch();
    ASSERT_TRUE(loginTwoOrganisations());
    waitServerQuiet();
    // The callback stores into this vector by reference, so it is declared before the observation
    // and is destroyed after it.
    std::vector<TqOpenConversationEvent> opened;
    const auto openings = TqNotification::observe<TqOpenConversationEvent>(
        [&](const TqOpenConversationEvent& event) { opened.push_back(event); }, kContactsAlpha);

    auto page = std::make_unique<TqSubOrgViewController>();
    page->setSvrOrg(contactsFlowOrg(kContactsAlpha));
    PageWindow shown(page->view(), "orgWindow");
    // The user's own department, its path from the root and the visible
    // members of it and its branches counted.
    ASSERT_TRUE(showsDepartment(
        *page,
        {QStringLiteral("阿尔法科技"), QStringLiteral("研发部"), QStringLiteral("客户端组（15）")},
        {QStringLiteral("桌面小组"), QStringLiteral("移动小组")}, 1))
        << pathOf(*page).join('/').toStdString() << " | "
        << departmentsOf(*page).join('/').toStdString();
    shoot(&shown.window, QStringLiteral("own-department"));

    // A sub-department: eleven tiles (flags 5 and 999 hidden, 1000 shown).
    openRow(*page, QStringLiteral("桌面小组"));
    // The number in the path covers the whole branch, the tiles only the department itself: 11
    // tiles here plus 3 in the sub-department make 14. One level up, 1 tile plus these 14 and an
    // empty branch make 15. Hidden members are in neither number.
    ASSERT_TRUE(showsDepartment(*page,
                                {QStringLiteral("阿尔法科技"), QStringLiteral("研发部"),
                                 QStringLiteral("客户端组"), QStringLiteral("桌面小组（14）")},
                                {QStringLiteral("渲染-性能组")}, 11))
        << pathOf(*page).join('/').toStdString();
    QStringList names;
    for (int i = 0; i < gridOf(*page)->count(); ++i) {
        names << gridOf(*page)->itemAt(i)->nameText();
    }
    EXPECT_TRUE(names.contains(QStringLiteral("郑爽"))) << "flag 1000";
    EXPECT_FALSE(names.contains(QStringLiteral("杨隐"))) << "flag 5";
    EXPECT_FALSE(names.contains(QStringLiteral("朱藏"))) << "flag 999";
    shoot(&shown.window, QStringLiteral("sub-department"));

    // A name holding "-": the path pairs it with its id, and opens the
    // division from its second element.
    openRow(*page, QStringLiteral("渲染-性能组"));
    ASSERT_TRUE(showsDepartment(
        *page,
        {QStringLiteral("阿尔法科技"), QStringLiteral("研发部"), QStringLiteral("客户端组"),
         QStringLiteral("桌面小组"), QStringLiteral("渲染-性能组（3）")},
        {QStringLiteral("着色器小队")}, 2))
        << pathOf(*page).join('/').toStdString();
    shoot(&shown.window, QStringLiteral("dashed-department"));
    TqPathBarView* bar = page->pathBar();
    // With five elements the start of the path can be scrolled out of the bar. Paging left until
    // the left button disappears brings element 1 into view, where a real click can reach it.
    while (bar->btnPathLeft()->isVisible()) {
        bar->onBtnPathLeftClicked();
    }
    click(bar->elementButton(1));
    // Element 0 is the root, so element 1 is the division. Its 1 direct member plus the 15 of its
    // only branch give 16.
    ASSERT_TRUE(showsDepartment(*page,
                                {QStringLiteral("阿尔法科技"), QStringLiteral("研发部（16）")},
                                {QStringLiteral("客户端组")}, 1))
        << pathOf(*page).join('/').toStdString();
    shoot(&shown.window, QStringLiteral("walked-back"));

    // A double click on 李娜 opens her chat in the main window.
    TqOrgMemberGridView* grid = gridOf(*page);
    // The double click below aims at the first tile, so this pins down who is in it.
    ASSERT_EQ(grid->itemAt(0)->nameText(), QStringLiteral("李娜"));
    const QPoint picture = TqOrgMemberTileLayout::pictureFrame().center();
    shown.window.activateWindow();
    TqUiPointer pointer(&shown.window);
    pointer.moveTo(grid, picture);
    pointer.click(grid, picture);
    // Two clicks at the same spot with nothing drained in between form the double click. The exact
    // count of one event below also shows that the first click alone does not open a second chat.
    pointer.click(grid, picture);
    tqUiDrain();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front().dialogId, "u20002@alpha.tuqora.test");
    EXPECT_EQ(opened.front().name, "李娜");
    EXPECT_EQ(opened.front().dialogType, 2);
    // The event only announces the chat; the rest checks that the main window's chat module for
    // this domain really switched to it. The chat widget may not exist yet, so the wait tests it
    // for null before reading the dialog id.
    auto* chat = dynamic_cast<TqConversionViewController*>(
        mainWindow()->moduleOf(kContactsAlpha, MainTabController::kChatTab));
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(waitFor([&] {
        return chat->currChatWidget() != nullptr &&
               chat->currChatWidget()->cvsUIModel()->conversationModel.dialogId ==
                   "u20002@alpha.tuqora.test";
    })) << "the main window never showed 李娜's chat";
    shoot(mainWindow()->window(), QStringLiteral("chat-opened"));

    // The empty branch.
    shown.window.raise();
    openRow(*page, QStringLiteral("客户端组"));
    ASSERT_TRUE(showsDepartment(
        *page,
        {QStringLiteral("阿尔法科技"), QStringLiteral("研发部"), QStringLiteral("客户端组（15）")},
        {QStringLiteral("桌面小组"), QStringLiteral("移动小组")}, 1));
    openRow(*page, QStringLiteral("移动小组"));
    // This department has neither members nor sub-departments, so the page's empty notice is what
    // marks its arrival.
    ASSERT_TRUE(waitFor([&] { return page->isNoResultShown(); }));
    shoot(&shown.window, QStringLiteral("empty-department"));
    page.reset();
}

TEST_F(ContactsFlowTest, BetaHidesCountsAndListsItsContactsInNameOrder) {
    startServer("contacts-list");
    launch();
    ASSERT_TRUE(loginTwoOrganisations());
    waitServerQuiet();

    // The page reads the profile when it opens a department: wait for
    // beta's to have come.
    ASSERT_TRUE(waitFor([] {
        // Every link of the chain can still be null while the profile is on its way, so each step
        // is guarded and the wait simply polls again.
        const auto account = contactsFlowOrg(kContactsBeta);
        const auto profile = account ? account->organization() : nullptr;
        const auto config = profile ? profile->config() : nullptr;
        return config && config->IsHideOrgMemberCount;
    })) << "beta's profile never said to hide member counts";
    auto org = std::make_unique<TqSubOrgViewController>();
    org->setSvrOrg(contactsFlowOrg(kContactsBeta));
    PageWindow orgShown(org->view(), "betaOrgWindow");
    // With counts hidden the last path element is the bare department name, without the bracketed
    // number that alpha's paths end in.
    ASSERT_TRUE(
        showsDepartment(*org, {QStringLiteral("贝塔贸易"), QStringLiteral("销售部")}, {}, 2))
        << pathOf(*org).join('/').toStdString();
    shoot(&orgShown.window, QStringLiteral("beta-department"));
    org.reset();

    auto page = std::make_unique<TqSubContactViewController>();
    page->setSvrOrg(contactsFlowOrg(kContactsBeta));
    PageWindow shown(page->view(), "contactsWindow");
    ASSERT_TRUE(waitFor([&] { return page->contactList().size() == 6; }))
        << page->contactList().size() << " contacts";
    QStringList names;
    for (const auto& contact : page->contactList()) {
        names << QString::fromStdString(contact.name.value_or(""));
    }
    // Together these pairs fix the ordering rule. Case is ignored: by character code "Bob" would
    // precede "alice". Latin names come before Chinese ones. Digits compare as numbers, so 2
    // precedes 10, where a plain comparison would put "10" first.
    EXPECT_LT(names.indexOf(QStringLiteral("alice")), names.indexOf(QStringLiteral("Bob")));
    EXPECT_LT(names.indexOf(QStringLiteral("Bob")), names.indexOf(QStringLiteral("张三2")));
    EXPECT_LT(names.indexOf(QStringLiteral("张三2")), names.indexOf(QStringLiteral("张三10")));
    // Hiding member counts affects departments only; the contacts title still carries its number.
    EXPECT_EQ(page->lblContactTitle()->text(), QStringLiteral("联系人（6）"));
    // 李娜 belongs to alpha: her row carries the mark.
    const int li = static_cast<int>(names.indexOf(QStringLiteral("李娜")));
    ASSERT_GE(li, 0);
    // The contact's index in the list serves directly as its table row.
    auto* cell = dynamic_cast<TqContactContactTableCellView*>(page->tableViewContact()->viewAt(li));
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->imgOuter()->isVisible());
    shoot(&shown.window, QStringLiteral("contacts"));
    page.reset();
}

TEST_F(ContactsFlowTest, InvitationsGoAndComeBackAcceptedAndMyGroupsOpenTheirChats) {
    startServer("contacts-invitations");
    launch();
    ASSERT_TRUE(loginTwoOrganisations());
    waitServerQuiet();
    const auto org = contactsFlowOrg(kContactsAlpha);

    auto page = std::make_unique<TqSubNewContactViewController>();
    page->setSvrOrg(org);
    PageWindow shown(page->view(), "newContactWindow");
    // The invitation 张伟 sent to a number without an account waits.
    ASSERT_TRUE(waitFor([&] {
        // Compares the whole list, not just one row, so the test starts from exactly one waiting
        // invitation.
        return invitationRows(*page) == QStringList{QStringLiteral("赵磊|等待验证")};
    })) << invitationRows(*page).join('/').toStdString();

    // 王芳 invites him (seeded through the control API): the push makes the
    // client synchronise, and he accepts from the page.
    api("POST", "/contacts/invitations",
        {{"domain", kContactsAlpha}, {"from", 20003}, {"to", 20001}, {"message", "张伟你好"}});
    ASSERT_TRUE(waitFor([&] {
        return invitationRows(*page).contains(QStringLiteral("王芳|accept"));
    })) << invitationRows(*page).join('/').toStdString();
    shoot(&shown.window, QStringLiteral("invitation-received"));
    // The position is looked up after the push because the new invitation can change which row is
    // which.
    const int received =
        static_cast<int>(invitationRows(*page).indexOf(QStringLiteral("王芳|accept")));
    auto* row = settledAs<TqOrgNewContactTableCellView>(
        [&] { return page->tableViewNewContact()->viewAt(received); });
    ASSERT_NE(row, nullptr);
    click(row->btnAccept());
    ASSERT_TRUE(waitFor([&] {
        return invitationRows(*page).contains(QStringLiteral("王芳|已添加"));
    })) << invitationRows(*page).join('/').toStdString();
    shoot(&shown.window, QStringLiteral("invitation-accepted"));

    // 张伟 invites 李娜 by her number from the add-contact window.
    click(page->btnAddContact());
    // The window is a shared instance that is shown and hidden, so this reference can still be
    // asked about visibility after it closes.
    auto& window = TqAddNewContactWindowController::instance();
    ASSERT_TRUE(waitFor([&] { return window.window()->isVisible(); }));
    type(window.lblPhone(), QStringLiteral("13800000002"));
    typeChinese(window.lblName(), QStringLiteral("李娜"));
    typeChinese(window.lblDescribe(), QStringLiteral("李娜你好，我是张伟"));
    // Checked first because a click on a disabled button does nothing, and the failure would
    // otherwise surface only as a missing toast.
    ASSERT_TRUE(window.btnAddContact()->isEnabled());
    click(window.btnAddContact());
    ASSERT_TRUE(waitFor([&] {
        // The toast is created after the server has answered, so it is searched for on each poll.
        // It belongs to this window, so it has to be seen before the wait for the window to close.
        auto* toast = window.window()->findChild<TqToastGeneralView*>();
        return toast != nullptr && toast->text().startsWith(QStringLiteral("联系人邀请已经发送"));
    }));
    shoot(window.window(), QStringLiteral("add-contact-sent"));
    ASSERT_TRUE(waitFor([&] { return !window.window()->isVisible(); }))
        << "the window closes after a sent invitation";

    // 李娜 accepts on her own client; 张伟's next synchronisation of the
    // invitations shows it accepted.
    ASSERT_EQ(acceptAsLiNa(server()), 0);
    api("POST", "/push",
        {{"command", 4201},
         {"body", {{"synchType", 8}}},
         {"userId", 20001},
         {"domain", kContactsAlpha}});
    ASSERT_TRUE(waitFor([&] {
        return invitationRows(*page).contains(QStringLiteral("李娜|已添加"));
    })) << invitationRows(*page).join('/').toStdString();
    shoot(&shown.window, QStringLiteral("invitation-sent-accepted"));
    page.reset();

    // My groups: the demo groups of the conversation list with their
    // counts; a click opens 研发部's chat.
    std::vector<TqOpenConversationEvent> opened;
    // Observed only now, so the first event stored is the one caused by the click on the group.
    const auto openings = TqNotification::observe<TqOpenConversationEvent>(
        [&](const TqOpenConversationEvent& event) { opened.push_back(event); }, kContactsAlpha);
    auto groups = std::make_unique<TqSubMyGroupsViewController>();
    groups->setSvrOrg(org);
    PageWindow groupsShown(groups->view(), "myGroupsWindow");
    // Builds "name(count)" so that one comparison covers the group and its member count together.
    const auto listOf = [&] {
        QStringList names;
        for (const auto& group : groups->currentGroupList()) {
            names << QString::fromStdString(group.name.value_or("")) + "(" +
                         QString::number(groups->memberCountOf(group)) + ")";
        }
        return names;
    };
    ASSERT_TRUE(waitFor([&] {
        // The filter is clicked again on each poll, so the list is requested anew until the group
        // appears with its count of 3, not judged on a first, possibly incomplete, answer.
        groups->btnGroupClicked(tq::contacts::GroupFilter::kAll);
        return listOf().contains(QStringLiteral("研发部(3)"));
    })) << listOf().join('/').toStdString();
    EXPECT_EQ(groups->filterButton(tq::contacts::GroupFilter::kCreated)->text(),
              QStringLiteral("我创建的（1）"));
    shoot(&groupsShown.window, QStringLiteral("my-groups"));
    // The wait above has already found this entry, so the index is valid, and it equals the table
    // row because this page has no extra row in front.
    const int research = static_cast<int>(listOf().indexOf(QStringLiteral("研发部(3)")));
    TqTableView* table = groups->tableViewGroups();
    click(table->viewport(), table->rectOfRow(research).center());
    ASSERT_TRUE(waitFor([&] { return !opened.empty(); }));
    EXPECT_EQ(opened.front().dialogId, "Qun-5001@alpha.tuqora.test");
    // A group chat carries dialog type 0, where the one-to-one chat opened from the organisation
    // page carries 2.
    EXPECT_EQ(opened.front().dialogType, 0);
    auto* chat = dynamic_cast<TqConversionViewController*>(
        mainWindow()->moduleOf(kContactsAlpha, MainTabController::kChatTab));
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(waitFor([&] {
        return chat->currChatWidget() != nullptr &&
               chat->currChatWidget()->cvsUIModel()->conversationModel.dialogId ==
                   "Qun-5001@alpha.tuqora.test";
    })) << "the main window never showed 研发部's chat";
    shoot(mainWindow()->window(), QStringLiteral("group-chat-opened"));
    groups.reset();
}
