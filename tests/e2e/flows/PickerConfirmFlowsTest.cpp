// What OK of the member picker does, from the chat's own requests, over
// the real business layer of 张伟 in alpha against the dev server: a group
// made from the single chat with 李娜, forwards, one-by-one forwards and a
// card, each read back from the server.

#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Business/Group/TqGroupBus.h"
#include "Business/Organization/LocalOrganization.h"
#include "Business/Organization/TqOrganizationManager.h"
#include "Business/TqBuzManager.h"
#include "Controls/TqKitButton.h"
#include "TqProtocol/Group/TqGroupResponses.h"
#include "TqProtocol/UserMessage/TqModelUserMessage.h"
#include "UI/Chat/Bubble/TqPictureBubble.h"
#include "UI/Chat/Table/TqForwardPicker.h"
#include "UI/Contacts/TqGroupCreateWindowController.h"
#include "UI/Contacts/TqGroupMemberViewController.h"
#include "UI/Conversation/TqBaseChatViewController.h"
#include "UI/Conversation/TqChatDetailViewController.h"
#include "UI/Conversation/TqConversionViewController.h"
#include "UI/Conversation/TqGroupChatViewController.h"
#include "UI/Conversation/TqSingleChatViewController.h"
#include "UI/ImageViewer/TqImageViewWindowController.h"
#include "UI/Main/MainTabController.h"
#include "UI/Main/TqMainWindowController.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/NSUIControl/TqStateButton.h"
#include "UI/NSUIControl/TqTableView.h"
#include "e2e/flows/TqFlowFixture.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

// The organisation's domain serves several ends: it looks up the local organisation, fills the
// domain parameter of the server requests and is matched against the start of a connection's
// listener name. The dialog ids below end in the same domain, so they have to change together.
constexpr const char* kConfirmAlpha = "alpha.tuqora.test";
constexpr const char* kConfirmLiNa = "u20002@alpha.tuqora.test";
constexpr const char* kConfirmWangFang = "u20003@alpha.tuqora.test";
// The digits between "Qun-" and "@" are the number the server knows the group by; the member list
// test passes the same 5001 as qunId.
constexpr const char* kConfirmTeam = "Qun-5001@alpha.tuqora.test";

// A PNG of one colour.
QByteArray confirmPng(QSize size, const QColor& color) {
    // The size is what later identifies the picture: the last test recognises a loaded image by
    // its width and height, so two pictures that must be told apart need different sizes, not just
    // different colours.
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    // The buffer writes straight into bytes through the pointer, so the encoded PNG is complete in
    // bytes once save returns.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

}  // namespace

// Binds the shared flow helpers to one organisation, so the tests name just a dialog or a member.
// What the user did is checked through the server's HTTP interface, apart from what the windows
// show.
class PickerConfirmFlowTest : public TqFlowTest {
protected:
    // 13800000001 into alpha alone; answers once 李娜's chat is listed.
    bool loginAlpha() { return loginAlphaListing({kConfirmLiNa, kConfirmTeam}); }
    static std::shared_ptr<LocalOrganization> alpha() {
        return TqBuzManager::share().organizationMgr().getLocalOrganizaton(kConfirmAlpha);
    }
    // Looked up afresh on each call, since opening another conversation changes the pane shown. A
    // pointer kept from before openChat may stand for a chat that is no longer in front.
    static TqBaseChatViewController* currentPane() { return shownPaneOf(kConfirmAlpha); }
    static std::string currentDialog() { return shownDialogOf(kConfirmAlpha); }
    bool openChat(const std::string& dialogId) {
        return clickConversation(kConfirmAlpha, dialogId);
    }
    // 张伟's own session connections to alpha.
    std::vector<std::int64_t> ownConnections() {
        // Three conditions select a connection: its listener name starts with the domain, its user
        // is 20001 and it is not a short session. A missing listener or user id rules the entry
        // out, while a missing shortSession counts as false and keeps it.
        std::vector<std::int64_t> ids;
        const auto listed = api("GET", "/connections");
        for (const auto& connection : listed["connections"]) {
            if (connection.value("listener", std::string()).starts_with(kConfirmAlpha) &&
                connection.value("userId", std::int64_t{0}) == 20001 &&
                !connection.value("shortSession", false)) {
                ids.push_back(connection["id"].get<std::int64_t>());
            }
        }
        return ids;
    }
    // The stored messages of a dialog as the server lists them.
    std::string storedMessages(const std::string& dialog) {
        // The answer stays JSON text, so callers search it for a fragment. A group is asked for by
        // its dialog id, a single chat by its two user ids, as in "20001:20002".
        return api("GET", std::string("/messages?domain=") + kConfirmAlpha + "&dialog=" + dialog)
            .dump();
    }
};

// From the chat with 李娜 the add-person button opens the picker with her
// fixed; 王芳 is chosen; a first refusal keeps the picker and its choice,
// the second OK makes the group of three and its chat opens. A text is then
// forwarded from that chat to 李娜 and 研发部, three texts one by one to
// 研发部, and 王芳's card into the chat with 李娜.
TEST_F(PickerConfirmFlowTest, AGroupFromASingleChatThenForwardsAndACard) {
    startServer("picker-confirm");
    launch();
    ASSERT_TRUE(loginAlpha()) << "the conversations never listed 李娜 and 研发部";
    ASSERT_TRUE(openChat(kConfirmLiNa));
    // The cast yields null when another kind of pane is in front, so the assertion below also
    // proves that a single chat opened; the add-person button is reached through this type.
    auto* single = dynamic_cast<TqSingleChatViewController*>(currentPane());
    ASSERT_NE(single, nullptr);

    // The server refuses creations until told otherwise.
    const auto connections = ownConnections();
    // With no connection the loop below would set no fault, the first OK would go through and the
    // refusal part of the test would check nothing.
    ASSERT_FALSE(connections.empty());
    for (const std::int64_t id : connections) {
        // The fault is set per connection, so it goes on every one found. It names command 9101
        // and carries state code 9 with a text.
        api("POST", "/connections/" + std::to_string(id) + "/faults",
            {{"stateCode", {{"code", 9}, {"desc", "建群失败"}, {"commands", {9101}}}}});
    }
    click(single->btnAddPerson());
    TqGroupCreateWindowController* window = shownPicker();
    ASSERT_NE(window, nullptr) << "the add-person button opened no picker";
    EXPECT_EQ(window->groupCreateMode(), tq::pickerMode::kCreateGroup);
    EXPECT_TRUE(window->isMemberAllwaysSelected(kConfirmLiNa));
    ASSERT_TRUE(pickContact(*window, kConfirmWangFang));
    // 李娜 is fixed in the picker but not counted here: the chosen list holds just the added 王芳,
    // hence 1 and not 2.
    ASSERT_TRUE(waitFor([&] { return window->chosenList().size() == 1; }));
    shoot(window->dialog(), QStringLiteral("create-chosen"));
    click(window->createButton());
    // The picker is busy while the request is out. Checking the list and the button before this
    // wait ends would look at the state before the answer.
    ASSERT_TRUE(waitFor([&] { return !window->isBusy(); })) << "the refusal never came";
    // The second OK below sends this same choice without picking again, so a picker that dropped
    // it on refusal would make the rest of the test fail.
    EXPECT_EQ(window->chosenList().size(), 1u);
    EXPECT_TRUE(window->createButton()->isEnabled());
    shoot(window->dialog(), QStringLiteral("create-refused"));
    // Lifted on the same ids the fault was set on, and before the second OK, which would otherwise
    // be refused as well and leave the picker open.
    for (const std::int64_t id : connections) {
        api("DELETE", "/connections/" + std::to_string(id) + "/faults");
    }

    click(window->createButton());
    ASSERT_TRUE(pickerGone()) << "the picker stayed after the creation";
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The dialog in front was 李娜's, which starts with "u", so a "Qun-" id means that the pane has
    // changed to a group.
    ASSERT_TRUE(waitFor([] { return currentDialog().rfind("Qun-", 0) == 0; }))
        << "the new group's chat never opened: " << currentDialog();
    const std::string group = currentDialog();
    const std::string qunId = group.substr(4, group.find('@') - 4);
    const auto made =
        api("GET", std::string("/groups?domain=") + kConfirmAlpha + "&qunId=" + qunId)["qun"];
    std::vector<std::string> members;
    for (const auto& member : made["members"]) {
        // An entry with a status other than 0 is not counted as a member; an entry without a
        // status is.
        if (member.value("status", 0) == 0) {
            members.push_back(member["userUniId"].get<std::string>());
        }
    }
    // Sorting makes the comparison independent of the order in which the server lists members. The
    // expected ids are written in ascending order to match: u20001, u20002, u20003.
    std::sort(members.begin(), members.end());
    EXPECT_EQ(members, (std::vector<std::string>{"u20001@alpha.tuqora.test", kConfirmLiNa,
                                                 kConfirmWangFang}));
    shoot(mainWindow()->window(), QStringLiteral("group-chat-opened"));

    // A text forwarded from the group's chat to two conversations.
    TqModelUserMessage text;
    text.message = "转发到两处";
    tq::forwardPicker::showWindowForwardMessage(text, alpha(), mainWindow()->window());
    // The former picker is gone by now, so the pointer must be fetched again before any use.
    window = shownPicker();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->groupCreateMode(), tq::pickerMode::kForward);
    ASSERT_TRUE(pickConversation(*window, kConfirmLiNa));
    ASSERT_TRUE(pickConversation(*window, kConfirmTeam));
    ASSERT_TRUE(waitFor([&] { return window->chosenList().size() == 2; }));
    shoot(window->dialog(), QStringLiteral("forward-chosen"));
    click(window->createButton());
    ASSERT_TRUE(pickerGone());
    // The stored text is looked for in its base64 form, so the listing is searched for the encoded
    // string and not for the characters themselves.
    const std::string forwarded = TqFlowTest::base64Of(QStringLiteral("转发到两处"));
    EXPECT_TRUE(waitFor([&] {
        // Both conversations must hold the text in the same poll. The group is not asked for until
        // the text is found in the single chat.
        return storedMessages("20001:20002").find(forwarded) != std::string::npos &&
               storedMessages(kConfirmTeam).find(forwarded) != std::string::npos;
    })) << "the forward never reached both conversations";

    // Three texts one by one to 研发部: they arrive in order.
    std::vector<TqModelUserMessage> three;
    // Three different texts, because their positions in the stored listing are compared below;
    // equal ones could not show an order.
    for (const char* each : {"逐条一", "逐条二", "逐条三"}) {
        TqModelUserMessage message;
        message.message = each;
        three.push_back(message);
    }
    tq::forwardPicker::showWindowMultiForward(three, alpha(), mainWindow()->window());
    window = shownPicker();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->groupCreateMode(), tq::pickerMode::kMultiForward);
    ASSERT_TRUE(pickConversation(*window, kConfirmTeam));
    ASSERT_TRUE(waitFor([&] { return window->chosenList().size() == 1; }));
    click(window->createButton());
    ASSERT_TRUE(pickerGone());
    const std::string first = TqFlowTest::base64Of(QStringLiteral("逐条一"));
    const std::string second = TqFlowTest::base64Of(QStringLiteral("逐条二"));
    const std::string third = TqFlowTest::base64Of(QStringLiteral("逐条三"));
    std::string stored;
    EXPECT_TRUE(waitFor([&] {
        // Each poll overwrites the listing, so after the wait it holds the last answer, the one in
        // which the third text was found. The order is then read from that single snapshot.
        stored = storedMessages(kConfirmTeam);
        return stored.find(third) != std::string::npos;
    })) << "the one-by-one forward never arrived";
    // A missing text fails these checks too, since find then gives npos, the largest value.
    // Without the first text the first comparison fails; without the second, the second comparison
    // does.
    EXPECT_LT(stored.find(first), stored.find(second));
    EXPECT_LT(stored.find(second), stored.find(third));

    // 王芳's card into the chat with 李娜 from its card button.
    ASSERT_TRUE(openChat(kConfirmLiNa));
    // Read again after the switch back to 李娜, because the pane in front until then was the new
    // group's.
    TqChatDetailViewController* body = currentPane()->detailViewController();
    ASSERT_NE(body, nullptr);
    click(body->btnCard());
    window = shownPicker();
    ASSERT_NE(window, nullptr) << "the card button opened no picker";
    EXPECT_EQ(window->groupCreateMode(), tq::pickerMode::kCard);
    ASSERT_TRUE(pickContact(*window, kConfirmWangFang));
    ASSERT_TRUE(waitFor([&] { return window->chosenList().size() == 1; }));
    shoot(window->dialog(), QStringLiteral("card-chosen"));
    click(window->createButton());
    ASSERT_TRUE(pickerGone());
    EXPECT_TRUE(waitFor([&] {
        const std::string dialog = storedMessages("20001:20002");
        // The fragment has no space after the colon because dump without an indent writes compact
        // JSON; indented output would no longer match.
        return dialog.find("\"contentType\":19") != std::string::npos;
    })) << "the server never stored the card";
    shoot(mainWindow()->window(), QStringLiteral("card-sent"));
}

// 王芳 left 研发部 (removed by its owner beforehand); from the group's
// member list the add entry opens the picker with the members fixed, she
// is chosen again and OK adds her: the server lists her as a member again
// and the member list closes.
TEST_F(PickerConfirmFlowTest, AMemberIsAddedFromTheGroupsMemberList) {
    startServer("picker-confirm-add");
    launch();
    ASSERT_TRUE(loginAlpha()) << "the conversations never listed 李娜 and 研发部";
    // Starts at -1 for no answer yet; -2 stands for an empty answer, and otherwise the server's
    // state code is kept. The callback shares ownership, so an answer arriving after a failed wait
    // still writes to live memory, and the atomic allows it to come from another thread.
    auto removed = std::make_shared<std::atomic<int>>(-1);
    TqBuzManager::share().groupBuz().removeGroupMembers(
        {kConfirmWangFang}, kConfirmTeam, alpha(),
        [removed](std::shared_ptr<TqRespGroupRemoveMember> answer) {
            removed->store(answer ? answer->stateCode : -2);
        });
    // Only 0 ends the wait. A refusal or an empty answer leaves another value and runs into the
    // timeout, so the test never goes on with 王芳 still in the group.
    ASSERT_TRUE(waitFor([&] { return removed->load() == 0; })) << "王芳 was not removed";
    waitServerQuiet();

    ASSERT_TRUE(openChat(kConfirmTeam));
    auto* pane = dynamic_cast<TqGroupChatViewController*>(currentPane());
    ASSERT_NE(pane, nullptr);
    click(pane->membersBtn());
    TqGroupMemberViewController* list = nullptr;
    ASSERT_TRUE(waitFor([&] {
        // Assigned anew in each poll, so after the wait it points to the panel that passed the
        // checks. The count of 3 includes the add entry besides the two remaining members.
        list = dynamic_cast<TqGroupMemberViewController*>(pane->memberPanel());
        if (list == nullptr || list->tableMember() == nullptr ||
            !list->tableMember()->isVisible() || list->groupMemberList().size() != 3) {
            return false;
        }
        // At rest at the pane's right edge once it slid in.
        const QWidget* panel = list->view();
        // QRect::right() is left + width - 1, hence the -1: in a parent 800 wide the panel rests
        // when its right is 799. Clicking earlier could miss the row, as the panel would still be
        // moving.
        return panel->parentWidget() != nullptr &&
               panel->geometry().right() == panel->parentWidget()->width() - 1;
    })) << "the member list never showed the add entry and two members";
    shoot(list->view(), QStringLiteral("member-list"));
    // Row 0 is the add entry, ahead of the members. The click goes to the viewport, the widget
    // that receives the mouse in a scrolling view.
    const QRect addRow = list->tableMember()->rectOfRow(0);
    click(list->tableMember()->viewport(), addRow.center());
    TqGroupCreateWindowController* window = shownPicker();
    ASSERT_NE(window, nullptr) << "the add entry opened no picker";
    EXPECT_EQ(window->groupCreateMode(), tq::pickerMode::kAddMembers);
    // Compared as an optional, so a picker that carries no group id fails here as well as one with
    // another group's id.
    EXPECT_EQ(window->qunDialogId(), std::optional<std::string>(kConfirmTeam));
    EXPECT_TRUE(window->isMemberAllwaysSelected(kConfirmLiNa));
    ASSERT_TRUE(pickContact(*window, kConfirmWangFang));
    ASSERT_TRUE(waitFor([&] { return window->chosenList().size() == 1; }));
    shoot(window->dialog(), QStringLiteral("add-chosen"));
    click(window->createButton());
    ASSERT_TRUE(pickerGone()) << "the picker stayed after the addition";
    EXPECT_TRUE(waitFor([&] {
        const auto qun =
            api("GET", std::string("/groups?domain=") + kConfirmAlpha + "&qunId=5001")["qun"];
        for (const auto& member : qun["members"]) {
            // Being listed is not enough: an entry with another status keeps the wait going, and
            // so does a list without her.
            if (member["userUniId"] == kConfirmWangFang) {
                return member.value("status", 0) == 0;
            }
        }
        return false;
    })) << "the server never took 王芳 back";
    EXPECT_TRUE(waitFor([&] {
        // Fetched again instead of using the earlier pointer, which may no longer be valid once
        // the panel closes. No panel and a hidden panel both count as closed.
        auto* shownList = dynamic_cast<TqGroupMemberViewController*>(pane->memberPanel());
        return shownList == nullptr || !shownList->view()->isVisible();
    })) << "the member list stayed open";
}

// 李娜 sends two pictures; the viewer opened on the first forwards it from
// its menu through the picker to 研发部, where the server stores a message
// naming the picture's resource (the picture was never uploaded again: the
// server already holds it).
TEST_F(PickerConfirmFlowTest, APictureForwardedFromTheViewerReachesAGroup) {
    startServer("picker-confirm-picture");
    launch();
    ASSERT_TRUE(loginAlpha()) << "the conversations never listed 李娜 and 研发部";
    ASSERT_TRUE(openChat(kConfirmLiNa));
    // Each picture comes with a "_300" variant 300 wide in the same proportions: 600x400 becomes
    // 300x200 and 480x360 becomes 300x225. The first entry spells out the pair type, from which
    // the type of the whole list is deduced.
    for (const auto& [id, size] : {std::pair<std::string, QSize>{"flowconfirm1", {600, 400}},
                                   {"flowconfirm1_300", {300, 200}},
                                   {"flowconfirm2", {480, 360}},
                                   {"flowconfirm2_300", {300, 225}}}) {
        // The files are put on the server before the message that names them, so they can be
        // fetched as soon as the message arrives. This goes through the test interface and not
        // through the client, which matters for the upload check at the end.
        api("POST", "/resources",
            {{"domain", kConfirmAlpha},
             {"resourceId", id},
             {"fileName", id + ".png"},
             {"mimeType", "image/png"},
             {"cipher", "plain"},
             {"content", confirmPng(size, QColor(46, 120, 184)).toBase64().toStdString()}});
    }
    // The order counts: flowconfirm1 comes first and is also the message's attachment, so it is
    // the one the viewer is expected to open on. The array travels inside the message as a string,
    // hence the dump below.
    const nlohmann::ordered_json pictures = nlohmann::ordered_json::array(
        {{{"fileName", "蓝色.png"}, {"resourceId", "flowconfirm1"}, {"mimeType", "image/png"}},
         {{"fileName", "浅蓝.png"}, {"resourceId", "flowconfirm2"}, {"mimeType", "image/png"}}});
    api("POST", "/messages",
        {{"domain", kConfirmAlpha},
         {"from", 20002},
         {"userMessage",
          {{"dialogId", "u20001@alpha.tuqora.test"},
           {"messageType", 1},
           {"contentType", 1},
           {"message", ""},
           {"mimeType", "image/png"},
           {"attachmentResId", "flowconfirm1"},
           {"attachmentName", "蓝色.png,4 KB"},
           {"extraContent", pictures.dump()},
           {"clientRecordId", "flow-confirm-picture"}}}});

    QWidget* main = mainWindow()->window();
    // The message is found by the clientRecordId it was posted with, so the two strings must stay
    // equal.
    QWidget* shownPicture = shownFirstPictureOf("flow-confirm-picture");
    ASSERT_NE(shownPicture, nullptr) << "the two pictures never showed";
    click(shownPicture);
    auto& viewer = TqImageViewWindowController::instance();
    QWidget* viewerWindow = waitShown("TqImageViewWindow");
    ASSERT_NE(viewerWindow, nullptr) << "the viewer never opened";
    ASSERT_TRUE(waitFor([&] {
        // Both conditions are needed: the right id with an empty URL keeps the wait going.
        return viewer.currentResId() == "flowconfirm1" && !viewer.currentImageURL().empty();
    })) << "the first picture was never shown";

    TqUiPointer pointer(viewerWindow);
    QWidget* viewport = viewer.imageView()->viewport();
    const QPoint middle = viewport->rect().center();
    pointer.moveTo(viewport, middle);
    // The menu is awaited between press and release, so it has to open on the press; one that
    // opened on release would time out here.
    pointer.press(viewport, middle, Qt::RightButton);
    QMenu* menu = nullptr;
    ASSERT_TRUE(waitFor([&] {
        menu = viewer.contextMenu();
        return menu != nullptr && menu->isVisible();
    })) << "the viewer's menu never opened";
    // The release is addressed to the viewer's window, so the point is mapped from the viewport
    // into that window's coordinates.
    pointer.release(viewerWindow, viewport->mapTo(viewerWindow, middle), Qt::RightButton);
    QAction* forward = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == QStringLiteral("转发")) {
            forward = action;
        }
    }
    ASSERT_NE(forward, nullptr);
    forward->trigger();
    // Triggering the action from code does not close the menu as a click on it would, so it is
    // closed here before the picker is used.
    menu->close();

    TqGroupCreateWindowController* window = shownPicker();
    ASSERT_NE(window, nullptr) << "the viewer's forward opened no picker";
    EXPECT_EQ(window->groupCreateMode(), tq::pickerMode::kForward);
    ASSERT_TRUE(pickConversation(*window, kConfirmTeam));
    ASSERT_TRUE(waitFor([&] { return window->chosenList().size() == 1; }));
    shoot(window->dialog(), QStringLiteral("picture-forward-chosen"));
    click(window->createButton());
    ASSERT_TRUE(pickerGone()) << "the picker stayed after the picture's forward";
    std::string stored;
    EXPECT_TRUE(waitFor([&] {
        stored = storedMessages(kConfirmTeam);
        return stored.find("flowconfirm1") != std::string::npos;
    })) << "研发部 never got the picture: "
        << stored;
    // Checked on the listing from the last poll, the one in which the first picture was found. The
    // name is searched as a fragment, so the "_300" variant would be caught as well.
    EXPECT_EQ(stored.find("flowconfirm2"), std::string::npos) << "the other picture was sent";
    // The picture was only looked up by its id, never posted again.
    bool lookedUp = false;
    // Both flags stay set once a frame has matched. The lookup has to name the picture, while an
    // 8101 frame counts whatever it carries, so any client upload added to this test would fail
    // it.
    bool posted = false;
    const auto frames = api("GET", "/frames");
    for (const auto& frame : frames["frames"]) {
        // A frame without a direction is skipped like an outgoing one.
        if (frame.value("direction", "") != "in") {
            continue;
        }
        const int command = frame.value("command", 0);
        lookedUp = lookedUp || (command == 8103 &&
                                frame["body"].dump().find("flowconfirm1") != std::string::npos);
        posted = posted || command == 8101;
    }
    EXPECT_TRUE(lookedUp) << "the picture was never looked up on the server";
    EXPECT_FALSE(posted) << "the picture was uploaded again";
    viewerWindow->close();
    // 研发部's chat shows it as a picture.
    ASSERT_TRUE(openChat(kConfirmTeam));
    EXPECT_TRUE(waitFor([&] {
        // The search covers the whole window and may also find bubbles of 李娜's chat, which show
        // the same resource. Visibility and the dialog id single out the one in the group.
        for (auto* bubble : main->findChildren<TqPictureBubble*>()) {
            const auto row = bubble->uiModelMsg();
            if (bubble->isVisible() && row && row->userMsg &&
                row->userMsg->dialogId == kConfirmTeam &&
                row->userMsg->attachmentResId == "flowconfirm1") {
                const auto shown = bubble->findChildren<TqButtonResImage*>();
                return std::any_of(shown.begin(), shown.end(), [](TqButtonResImage* view) {
                    // The picture or its thumbnail, not the placeholder.
                    const QSize size = view->image().size();
                    // These are the sizes the two flowconfirm1 files were made with above;
                    // changing them there means changing them here. Until one of them is loaded
                    // the poll answers false and is repeated.
                    return size == QSize(600, 400) || size == QSize(300, 200);
                });
            }
        }
        return false;
    })) << "研发部's chat never showed the forwarded picture";
    tqUiDrain();
    shoot(mainWindow()->window(), QStringLiteral("picture-forwarded"));
}
