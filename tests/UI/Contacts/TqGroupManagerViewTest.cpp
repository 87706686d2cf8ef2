/*
 * Tests the group settings panel inside a real window, with a fake service in place of the network
 * and the dialogs. Opening the panel on a conversation makes it ask for the user's own member, and
 * the answer decides the role-dependent rows. User actions then show up as recorded requests,
 * whose callbacks the tests run with a code and a reason: 0 accepts the change, another code
 * raises an alert and restores the control. The callbacks are held back, so a test can look at the
 * panel before the answer or destroy it first.
 */
#include "UI/Contacts/TqGroupManagerViewController.h"

#include <gtest/gtest.h>

#include <QtGui/QFocusEvent>
#include <QtWidgets/QApplication>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include "Controls/TqKitSwitch.h"
#include "TqDB/Conversation/TqModelConversation.h"
#include "UI/Chat/Table/TqForwardPicker.h"
#include "UI/Contacts/TqGroupManagerServices.h"
#include "UI/Main/TqMainWindowFakes.h"
#include "UI/NSUIControl/TqStateButton.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

// Records the panel's requests and keeps their completions; the card goes
// through the forward picker, as the application's services send it.
class FakeGroupManagerServices final : public TqGroupManagerServices {
public:
    struct MemberAsk {
        std::string userUniId, dialogId;
        std::function<void(std::optional<TqModelGroupMember>)> cb;
    };
    // One record serves all kinds of change. The group is filled for "modify" alone, and value
    // carries the wanted state for "mute" and "top".
    struct Request {
        std::string kind;  // "modify", "mute", "top", "dismiss", "exit"
        TqModelGroup group;
        std::int64_t value = 0;
        std::string dialogId;
        Done cb;
    };
    struct Window {
        std::string dialogId;
        std::int32_t category;
        bool delegated;
    };
    // The closing callback is kept rather than run, so a test decides how long the alert stays
    // open.
    struct Alert {
        QString title, text;
        std::function<void()> closed;
    };

    void groupMember(const std::string& userUniId, const std::string& dialogId,
                     const std::shared_ptr<LocalOrganization>&,
                     std::function<void(std::optional<TqModelGroupMember>)> cb) override {
        memberAsks.push_back({userUniId, dialogId, std::move(cb)});
    }
    void modifyGroupInfo(const TqModelGroup& group, const std::shared_ptr<LocalOrganization>&,
                         Done cb) override {
        requests.push_back({"modify", group, 0, group.dialogId.value_or(""), std::move(cb)});
    }
    void modifyGroupMute(std::int64_t mute, const std::string& dialogId,
                         const std::shared_ptr<LocalOrganization>&, Done cb) override {
        requests.push_back({"mute", {}, mute, dialogId, std::move(cb)});
    }
    void setTopDialog(bool top, const std::string& dialogId,
                      const std::shared_ptr<LocalOrganization>&, Done cb) override {
        requests.push_back({"top", {}, top ? 1 : 0, dialogId, std::move(cb)});
    }
    // Has no completion: it records the announcement of a pin, not a request, so it is kept apart
    // from the requests.
    void postPinned(const std::shared_ptr<LocalOrganization>&, const std::string& dialogId,
                    bool top) override {
        pinned.emplace_back(dialogId, top);
    }
    void dismissGroup(const std::string& dialogId, const std::shared_ptr<LocalOrganization>&,
                      Done cb) override {
        requests.push_back({"dismiss", {}, 0, dialogId, std::move(cb)});
    }
    void exitGroup(const std::string& dialogId, const std::shared_ptr<LocalOrganization>&,
                   Done cb) override {
        requests.push_back({"exit", {}, 0, dialogId, std::move(cb)});
    }
    void showManagerSetting(const std::shared_ptr<LocalOrganization>&, const std::string& dialogId,
                            std::int32_t category,
                            TqGroupManagerSettingWindowControllerDelegate* delegate) override {
        windows.push_back({dialogId, category, delegate != nullptr});
    }
    void showGroupIntro(const TqModelGroup& group, bool edit,
                        TqGroupIntroSettingWidowControllerDelegate*) override {
        intros.emplace_back(group.introduction.value_or(""), edit);
    }
    void forgetDelegates(TqGroupManagerSettingWindowControllerDelegate*,
                         TqGroupIntroSettingWidowControllerDelegate*) override {
        ++forgotten;
    }
    void alert(QWidget*, const QString& title, const QString& text,
               std::function<void()> closed) override {
        alerts.push_back({title, text, std::move(closed)});
    }
    // Questions and answers grow together, so answers[n] replies to questions[n].
    void confirm(QWidget*, const QString& text, std::function<void(int)> answer) override {
        questions.push_back(text);
        answers.push_back(std::move(answer));
    }
    void forwardMessage(const TqModelUserMessage& message,
                        const std::shared_ptr<LocalOrganization>& org,
                        QWidget* parentWindow) override {
        tq::forwardPicker::showWindowForwardMessage(message, org, parentWindow);
    }
    TqResImageSource* imageSource() override { return &images; }

    // Removes the first request of the kind and hands it over with its callback. Because it is
    // removed, a later check that the requests are empty proves that nothing further was sent.
    Request take(const std::string& kind) {
        for (auto it = requests.begin(); it != requests.end(); ++it) {
            if (it->kind == kind) {
                // Moved out before the erase, which invalidates the iterator.
                Request found = std::move(*it);
                requests.erase(it);
                return found;
            }
        }
        // This failure is not fatal; the test continues with the empty request returned below.
        ADD_FAILURE() << "no " << kind << " request";
        return {};
    }

    TqSilentImageSource images;
    std::vector<MemberAsk> memberAsks;
    std::vector<Request> requests;
    std::vector<std::pair<std::string, bool>> pinned;
    std::vector<Window> windows;
    std::vector<std::pair<std::string, bool>> intros;
    std::vector<Alert> alerts;
    std::vector<QString> questions;
    std::vector<std::function<void(int)>> answers;
    int forgotten = 0;
};

// The group, the own member and the conversation all use this id, and the requests are expected to
// carry it.
constexpr const char* kPanelDialog = "Qun-5001@alpha.example";

// The group is visible, has approval on and hides phone numbers. Tests vary maintainType, where 0
// lets plain members edit and 1 does not.
TqModelGroup panelGroup(std::int32_t maintainType, const std::string& introduction = "") {
    TqModelGroup group;
    group.groupId = 5001;
    group.dialogId = kPanelDialog;
    group.name = "研发部";
    group.recordDomain = "alpha.example";
    group.creatorUniId = "boss";
    group.maintainType = maintainType;
    group.openFlag = 1;
    group.confirmFlag = 1;
    group.privacyFlag = 1;
    group.introduction = introduction;
    group.isForbidSMS = 0;
    return group;
}

TqModelGroupMember panelOwn(const std::string& id, const char* role, std::int32_t mute = 0) {
    TqModelGroupMember member;
    member.userUniId = id;
    member.dialogId = kPanelDialog;
    member.roleCode = role;
    member.forbidSmsDown = mute;
    return member;
}

// Keeps the role in step with the group's creator, "boss". An id other than "boss" or "aide" is a
// plain member.
const char* roleOf(const std::string& me) {
    if (me == "boss") {
        return TqModelGroupMember::kRoleCreator;
    }
    return me == "aide" ? TqModelGroupMember::kRoleManager : TqModelGroupMember::kRoleMember;
}

struct PanelDelegate final : TqGroupManagerViewControllerDelegate {
    void hideGroupManagerView() override {}
};

class TqGroupManagerViewTest : public testing::Test {
protected:
    // The picker's handler is global and the tests install lambdas that refer to their local
    // variables. Clearing it here keeps a later test from calling into a finished one.
    ~TqGroupManagerViewTest() override { tq::forwardPicker::install({}); }

    // Opens the panel as `me` on the group, with the conversation's top flag,
    // and answers the own member.
    void open(const std::string& me, const TqModelGroup& group, std::int32_t topFlag = 0,
              std::int32_t mute = 0) {
        // Calling open again replaces the former panel, which the loop over roles relies on.
        panel = std::make_unique<TqGroupManagerViewController>(services, &delegate);
        panel->setSvrOrg(tqMakeAccount("alpha.example", me));
        window.resize(TqGroupManagerViewController::kWidth, 700);
        QWidget* view = panel->view();
        // The panel's view becomes a child of the fixture's window, which is why that window is
        // later expected as the picker's parent.
        view->setParent(&window);
        view->setGeometry(window.rect());
        view->show();
        ASSERT_TRUE(tqUiShowWindow(window));
        TqModelConversation model;
        model.dialogId = kPanelDialog;
        model.topFlag = topFlag;
        // The panel gets its own copy, so its edits do not reach the group the test passed in.
        model.group = std::make_shared<TqModelGroup>(group);
        // This makes the panel ask for the own member, which the next line answers with the role
        // matching the id.
        panel->viewGroupManager(std::make_shared<TqConversationItemUIModel>(std::move(model)));
        answerMember(panelOwn(me, roleOf(me), mute));
    }
    // Answers the newest request and drops older ones. There must be at least one, so a call also
    // proves that the panel asked.
    void answerMember(std::optional<TqModelGroupMember> member) {
        ASSERT_FALSE(services->memberAsks.empty());
        auto ask = std::move(services->memberAsks.back());
        // Cleared before the callback runs, so that a new request made during the callback is not
        // lost.
        services->memberAsks.clear();
        ask.cb(std::move(member));
        tqUiDrain();
    }
    void shoot(const char* name) {
        // The switches' knobs at rest.
        tqUiRunUntil([&] {
            // Searches the whole widget tree; a single sliding switch keeps the wait going.
            for (auto* control : panel->view()->findChildren<TqKitSwitch*>()) {
                if (control->isSliding()) {
                    return false;
                }
            }
            return true;
        });
        tqUiDrain();
        window.grab().save(tqUiScreenshotPath(QStringLiteral("groups"), QString::fromUtf8(name)));
    }
    // Uses the pointer helper instead of calling a slot, so the label's own click handling is
    // covered. The point lies 4 from the left edge at half height.
    void clickLabel(QLabel* label) {
        TqUiPointer pointer(&window);
        pointer.pause();
        pointer.moveTo(label, QPoint(4, label->height() / 2));
        pointer.click(label, QPoint(4, label->height() / 2));
    }

    // The test holds its own reference, so the records can still be read after the panel is
    // destroyed.
    std::shared_ptr<FakeGroupManagerServices> services =
        std::make_shared<FakeGroupManagerServices>();
    PanelDelegate delegate;
    QWidget window;
    // Declared last and therefore destroyed first, while the window, the delegate and the services
    // still exist.
    std::unique_ptr<TqGroupManagerViewController> panel;
};

}  // namespace

TEST_F(TqGroupManagerViewTest, RowsForEachRoleWithScreenshots) {
    struct Case {
        const char* me;
        std::int32_t maintainType;
        bool editName, managerRows, ownerRows;
        const char* title;
    };
    const Case cases[] = {
        {"boss", 0, true, true, true, "删除并解散"},  {"boss", 1, true, true, true, "删除并解散"},
        {"aide", 0, true, true, false, "删除并退出"}, {"aide", 1, true, true, false, "删除并退出"},
        {"me", 0, true, false, false, "删除并退出"},  {"me", 1, false, false, false, "删除并退出"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.me) + " " + std::to_string(c.maintainType));
        // The top flag is passed as 1, which is what the pin switch is expected to show below.
        open(c.me, panelGroup(c.maintainType, "负责客户端与服务端的研发"), 1);
        EXPECT_EQ(panel->lblName()->text(), QStringLiteral("研发部"));
        // Plain text keeps markup in a group name from being rendered.
        EXPECT_EQ(panel->lblName()->textFormat(), Qt::PlainText);
        EXPECT_EQ(!panel->btnEditName()->isHidden(), c.editName);
        EXPECT_FALSE(panel->btnEditInfo()->isHidden()) << "a non-empty introduction can be read";
        EXPECT_EQ(panel->showsManagerRows(), c.managerRows);
        EXPECT_EQ(panel->btnSwitchHidePhone()->isVisible(), c.managerRows);
        // The transfer label stands for the owner rows: an assistant has the manager rows but not
        // this one.
        EXPECT_EQ(panel->lblTransferManager()->isVisible(), c.ownerRows);
        EXPECT_EQ(panel->btnDismissOrQuit()->text(), QString::fromUtf8(c.title));
        EXPECT_TRUE(panel->btnSwitchChatTop()->isOn());
        // The header's geometry: the texts 13 right of the avatar, the edit
        // buttons 11 after the name and 8 after the introduction, centred.
        EXPECT_EQ(panel->lblName()->x(), 20 + TqGroupManagerViewController::kAvatarSize + 13);
        EXPECT_EQ(panel->lblInfo()->x(), panel->lblName()->x());
        EXPECT_LE(panel->lblInfo()->width(), TqGroupManagerViewController::kInfoMaxWidth);
        // QRect::right() is the last pixel inside, so 1 is added before the gap. A name at x 100
        // with width 50 has right() 149, and the button must start at 149 + 1 + 11 = 161.
        EXPECT_EQ(panel->btnEditName()->x(), panel->lblName()->geometry().right() + 1 + 11);
        EXPECT_EQ(panel->btnEditInfo()->x(), panel->lblInfo()->geometry().right() + 1 + 8);
        // One pixel of tolerance, because the centre is rounded to whole pixels when the heights
        // differ in parity.
        EXPECT_NEAR(panel->btnEditName()->geometry().center().y(),
                    panel->lblName()->geometry().center().y(), 1);
        EXPECT_NEAR(panel->btnEditInfo()->geometry().center().y(),
                    panel->lblInfo()->geometry().center().y(), 1);
        // The temporary string lives until the call has returned, so passing its c_str() is valid.
        shoot((std::string("manager-panel-") + c.me + "-maintain" + std::to_string(c.maintainType))
                  .c_str());
    }
}

TEST_F(TqGroupManagerViewTest, AMemberOfAClosedGroupReadsTheEmptyIntroductionByItsLabel) {
    open("me", panelGroup(1, ""));
    EXPECT_TRUE(panel->btnEditName()->isHidden());
    EXPECT_TRUE(panel->btnEditInfo()->isHidden());
    EXPECT_EQ(panel->lblInfo()->text(), QStringLiteral("暂无群简介"));
    // Neither edit button shows, yet the label still opens the introduction, with the edit flag
    // false.
    clickLabel(panel->lblInfo());
    ASSERT_EQ(services->intros.size(), 1u);
    EXPECT_FALSE(services->intros[0].second) << "read-only";
}

TEST_F(TqGroupManagerViewTest, TheIntroductionIsSavedAndShownAtOnce) {
    open("me", panelGroup(0, ""));
    panel->btnEditInfo()->click();
    ASSERT_EQ(services->intros.size(), 1u);
    EXPECT_TRUE(services->intros[0].second) << "editable while the name is";
    panel->saveGroupIntro("新的简介");
    // The label changes before the request has been answered; the success callback runs further
    // down.
    EXPECT_EQ(panel->lblInfo()->text(), QStringLiteral("新的简介"));
    auto sent = services->take("modify");
    EXPECT_EQ(sent.group.introduction, "新的简介");
    // The request carries the whole group, so the name must still be in it unchanged.
    EXPECT_EQ(sent.group.name, "研发部");
    sent.cb(0, "");
    EXPECT_EQ(panel->modelGroup().introduction, "新的简介");
}

TEST_F(TqGroupManagerViewTest, ARefusedGroupChangePutsEveryControlBack) {
    open("boss", panelGroup(0, "简介"));
    ASSERT_TRUE(panel->btnSwitchHidePhone()->isOn());
    // Acts as the user would: the switch changes first and the request follows.
    panel->btnSwitchHidePhone()->userToggle();
    auto sent = services->take("modify");
    EXPECT_EQ(sent.group.privacyFlag, 0);
    sent.cb(110, "无权操作");
    ASSERT_EQ(services->alerts.size(), 1u);
    EXPECT_EQ(services->alerts[0].title, QString());
    EXPECT_EQ(services->alerts[0].text,
              QStringLiteral("修改群设置失败，请稍后重试。原因:无权操作"));
    // The refusal made the panel ask for the own member again. The switch is checked after this
    // answer, when the rows have been filled from the stored group.
    answerMember(panelOwn("boss", TqModelGroupMember::kRoleCreator));
    EXPECT_TRUE(panel->btnSwitchHidePhone()->isOn());
    // The refused value never stayed in the panel's group.
    EXPECT_EQ(panel->modelGroup().privacyFlag, 1);

    // The same for a name: the label shows the stored one again.
    panel->btnEditNameClicked();
    panel->textName()->setText(QStringLiteral("研发中心"));
    panel->controlTextDidEndEditing();
    // As with the introduction, the new name shows while its request is still open.
    EXPECT_EQ(panel->lblName()->text(), QStringLiteral("研发中心"));
    services->take("modify").cb(-1, "");
    EXPECT_EQ(services->alerts.back().text, QStringLiteral("修改群设置失败，请稍后重试"));
    // No member answer is needed for this: the label is back as soon as the refusal arrives.
    EXPECT_EQ(panel->lblName()->text(), QStringLiteral("研发部"));
}

TEST_F(TqGroupManagerViewTest, VisibilityOffDisablesApprovalAndCardAndSendsOnlyOpenFlag) {
    open("boss", panelGroup(0));
    panel->btnSwitchOrgVisible()->userToggle();
    // Both dependent controls react at once, before the request is answered.
    EXPECT_FALSE(panel->btnSwitchJoinAuthority()->isOn());
    EXPECT_FALSE(panel->btnSwitchJoinAuthority()->isEnabled());
    EXPECT_FALSE(panel->btnDetailTransmitCard()->isEnabled());
    auto sent = services->take("modify");
    EXPECT_EQ(sent.group.openFlag, 0);
    // Approval shows as off but is sent as stored, so making the group visible again brings it
    // back.
    EXPECT_EQ(sent.group.confirmFlag, 1);
    sent.cb(0, "");
    shoot("manager-panel-boss-invisible");

    // The card row is off: neither its button nor its label sends a card.
    int forwarded = 0;
    // Counts the cards that reach the picker. The button's handler is called directly and the
    // label is clicked, and both have to respect the disabled row.
    tq::forwardPicker::install([&](std::vector<TqModelUserMessage>, bool,
                                   const tq::forwardPicker::Org&, QWidget*) { ++forwarded; });
    panel->btnDetailTransmitCardClicked();
    clickLabel(panel->lblTransmitCard());
    EXPECT_EQ(forwarded, 0);

    // Flipping a switch to the stored value sends nothing.
    panel->btnSwitchOrgVisible()->userToggle();
    // Visibility is on again and accepted, which enables the card button once more.
    services->take("modify").cb(0, "");
    EXPECT_TRUE(panel->btnDetailTransmitCard()->isEnabled());
    // Sets the switch to off without a request while privacyFlag is still 1. The toggle after it
    // turns the switch on, equal to the stored value, so nothing is sent.
    panel->btnSwitchHidePhone()->setOn(false);
    panel->btnSwitchHidePhone()->userToggle();
    EXPECT_TRUE(services->requests.empty());
}

TEST_F(TqGroupManagerViewTest, DoNotDisturbComparesWithWhatItShowsAndComesBackWhenRefused) {
    // The group's value is stale (1) while the own member says off.
    auto group = panelGroup(0);
    // Turning the switch on asks for 1, which the group's value already is. Compared with the
    // group, the change would look like none; compared with the switch, which shows off, it is
    // sent.
    group.isForbidSMS = 1;
    open("me", group, 0, 0);
    EXPECT_FALSE(panel->btnSwitchMsgMute()->isOn());
    panel->btnSwitchMsgMute()->userToggle();
    auto sent = services->take("mute");
    EXPECT_EQ(sent.value, 1);
    EXPECT_EQ(sent.dialogId, kPanelDialog);
    sent.cb(0, "");
    EXPECT_EQ(panel->modelGroup().isForbidSMS, 1);

    panel->btnSwitchMsgMute()->userToggle();
    auto refused = services->take("mute");
    EXPECT_EQ(refused.value, 0);
    refused.cb(110, "不允许");
    // The refused value was 0, so the switch returns to the on state accepted just before.
    EXPECT_TRUE(panel->btnSwitchMsgMute()->isOn());
    EXPECT_EQ(services->alerts.back().text,
              QStringLiteral("修改群设置失败，请稍后重试。原因:不允许"));
}

TEST_F(TqGroupManagerViewTest, PinPostsTheNewsOrComesBackWhenRefused) {
    open("me", panelGroup(0));
    panel->btnSwitchChatTop()->userToggle();
    auto sent = services->take("top");
    EXPECT_EQ(sent.value, 1);
    sent.cb(0, "");
    // The pin is announced after success, with the dialog id and the new state.
    ASSERT_EQ(services->pinned.size(), 1u);
    EXPECT_EQ(services->pinned[0], std::make_pair(std::string(kPanelDialog), true));

    panel->btnSwitchChatTop()->userToggle();
    auto refused = services->take("top");
    EXPECT_EQ(refused.value, 0);
    // A refusal puts the switch back and posts nothing.
    refused.cb(-1, "");
    EXPECT_TRUE(panel->btnSwitchChatTop()->isOn());
    // The count is still the one from the accepted pin.
    EXPECT_EQ(services->pinned.size(), 1u);

    panel->btnSwitchChatTop()->userToggle();
    auto late = services->take("top");
    // The panel is destroyed with a request still open. The completion must work without it and
    // still post the result, because other views depend on that news.
    panel.reset();
    late.cb(0, "");
    EXPECT_EQ(services->pinned.size(), 2u) << "the news of a pin outlives the panel";
}

TEST_F(TqGroupManagerViewTest, AfterATransferTheOwnerRowsGoAndTheButtonLeaves) {
    open("boss", panelGroup(0));
    clickLabel(panel->lblTransferManager());
    ASSERT_EQ(services->windows.size(), 1u);
    // The three labels open the same window with different categories: 3 for transfer, 1 for
    // silencing and 2 for assistants.
    EXPECT_EQ(services->windows[0].category, 3);
    // The delegate has to be passed along, as it is how the panel learns that a transfer
    // succeeded.
    EXPECT_TRUE(services->windows[0].delegated);
    clickLabel(panel->lblMemberSilence());
    clickLabel(panel->lblSetAssistant());
    ASSERT_EQ(services->windows.size(), 3u) << "each label click acts once";
    EXPECT_EQ(services->windows[1].category, 1);
    EXPECT_EQ(services->windows[2].category, 2);

    panel->transferQunOwnerSucess("aide");
    // The panel's group names the new owner at once; the rows wait for the own member, answered on
    // the next line.
    EXPECT_EQ(panel->modelGroup().creatorUniId, "aide");
    // The former owner comes back as a plain member, so the owner rows go and the button offers
    // leaving instead of dissolving.
    answerMember(panelOwn("boss", TqModelGroupMember::kRoleMember));
    EXPECT_EQ(panel->btnDismissOrQuit()->text(), QStringLiteral("删除并退出"));
    EXPECT_FALSE(panel->showsOwnerRows());
    EXPECT_FALSE(panel->lblTransferManager()->isVisible());
}

TEST_F(TqGroupManagerViewTest, NoOwnMemberLeavesTheRoleRowsAsTheyWere) {
    open("boss", panelGroup(0));
    ASSERT_TRUE(panel->showsOwnerRows());
    auto changed = panelGroup(1);
    changed.name = "研发中心";
    // The new group data names another owner, which on its own could take the owner rows away.
    changed.creatorUniId = "someone";
    panel->updateGroupInfo(changed);
    // A missing member gives no role to decide by. The name is refreshed, while the rows and the
    // button keep their last state.
    answerMember(std::nullopt);
    EXPECT_EQ(panel->lblName()->text(), QStringLiteral("研发中心"));
    EXPECT_TRUE(panel->showsOwnerRows());
    EXPECT_TRUE(panel->lblTransferManager()->isVisible());
    EXPECT_EQ(panel->btnDismissOrQuit()->text(), QStringLiteral("删除并解散"));
}

TEST_F(TqGroupManagerViewTest, ANameAlertDoesNotComeBackWhenItTakesTheFocus) {
    open("boss", panelGroup(0));
    panel->btnEditName()->click();
    ASSERT_TRUE(panel->textName()->isVisible());
    EXPECT_EQ(panel->textName()->width(), TqGroupManagerViewController::kNameEditorWidth);
    panel->textName()->setText(QString());
    // An invalid name raises an alert instead of a request, and the editor stays open behind it.
    panel->controlTextDidEndEditing();
    ASSERT_EQ(services->alerts.size(), 1u);
    EXPECT_EQ(services->alerts[0].title, QStringLiteral("保存群名称"));
    EXPECT_EQ(services->alerts[0].text, QStringLiteral("群名称不能为空，请重新编辑"));
    // The alert takes the focus: that ends nothing.
    QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(panel->textName(), &out);
    EXPECT_EQ(services->alerts.size(), 1u);
    // Closing the alert returns to the open editor, so the user can correct the name.
    services->alerts[0].closed();
    EXPECT_TRUE(panel->textName()->isVisible());

    panel->textName()->setText(QString(31, QChar(0x7814)));
    panel->controlTextDidEndEditing();
    ASSERT_EQ(services->alerts.size(), 2u);
    EXPECT_EQ(services->alerts[1].text, QStringLiteral("群名称字数超过30字，请重新编辑"));
    services->alerts[1].closed();
    // Neither the empty name nor the one of 31 units was sent.
    EXPECT_TRUE(services->requests.empty());

    // 30 units are saved; a press on the background ends the edit.
    panel->textName()->setText(QString(30, QChar(0x7814)));
    panel->textName()->setFocus();
    // The press ends the edit and sends the name. The explicit end that follows must find no edit
    // in progress and do nothing.
    panel->viewMouseDown(nullptr);
    panel->controlTextDidEndEditing();
    EXPECT_FALSE(panel->textName()->isVisible());
    EXPECT_FALSE(panel->btnEditName()->isHidden());
    auto sent = services->take("modify");
    // The name is stored as UTF-8, so it is converted back before the comparison in UTF-16 units.
    EXPECT_EQ(QString::fromStdString(sent.group.name.value_or("")), QString(30, QChar(0x7814)));
    EXPECT_TRUE(services->requests.empty()) << "the edit ended once";

    // The unchanged name sends nothing.
    panel->btnEditName()->click();
    panel->textName()->setText(QString(30, QChar(0x7814)));
    // The earlier save is accepted while the editor is open again, so the stored name now equals
    // the typed text and ending the edit has nothing to send.
    sent.cb(0, "");
    panel->controlTextDidEndEditing();
    EXPECT_TRUE(services->requests.empty());
}

TEST_F(TqGroupManagerViewTest, TheCardReachesTheForwardPickerWithItsPayload) {
    std::vector<TqModelUserMessage> sent;
    QWidget* parent = nullptr;
    tq::forwardPicker::install([&](std::vector<TqModelUserMessage> messages, bool oneByOne,
                                   const tq::forwardPicker::Org&, QWidget* parentWindow) {
        // One card is forwarded as an ordinary message, not in one-by-one mode.
        EXPECT_FALSE(oneByOne);
        sent = std::move(messages);
        parent = parentWindow;
    });
    open("aide", panelGroup(0));
    clickLabel(panel->lblTransmitCard());
    ASSERT_EQ(sent.size(), 1u);
    // The picker must open over the window that hosts the panel.
    EXPECT_EQ(parent, &window);
    EXPECT_EQ(sent[0].contentType, TqModelUserMessage::kContentGroupCard);
    // The fallback "x" tells an unset message apart from one that is set but empty; the card needs
    // the latter.
    EXPECT_EQ(sent[0].message.value_or("x"), "");
    const auto extra = nlohmann::json::parse(sent[0].extraProp.value_or("{}"));
    EXPECT_EQ(extra["dialogId"], kPanelDialog);
    EXPECT_EQ(extra["qunId"], 5001);
    EXPECT_EQ(extra["qunName"], "研发部");
    EXPECT_EQ(extra["recordDomain"], "alpha.example");
}

TEST_F(TqGroupManagerViewTest, DismissOrLeaveAsksThenSendsByTheOwnerTestMadeAgain) {
    open("boss", panelGroup(0));
    panel->btnDismissOrQuit()->click();
    ASSERT_EQ(services->questions.size(), 1u);
    EXPECT_EQ(services->questions[0], QStringLiteral("您确定删除并解散该群？"));
    // The answer 1001 means cancel and 1000, used below, means go ahead.
    services->answers[0](1001);
    EXPECT_TRUE(services->requests.empty()) << "cancelled";

    panel->btnDismissOrQuit()->click();
    services->answers[1](1000);
    // The owner's confirmation sends a dismissal, and its refusal uses the dissolving text rather
    // than the leaving one.
    services->take("dismiss").cb(110, "无权操作");
    EXPECT_EQ(services->alerts.back().text,
              QStringLiteral("解散群失败，请稍后重试。原因:无权操作"));

    // Handed over while the question was open: the user leaves instead.
    panel->btnDismissOrQuit()->click();
    panel->transferQunOwnerSucess("aide");
    // The owner test is made when the answer arrives, not when the question was asked. The user no
    // longer owns the group by now, so the same answer sends an exit.
    services->answers[2](1000);
    auto exit = services->take("exit");
    EXPECT_EQ(exit.dialogId, kPanelDialog);
    // The alert about a failed exit must still appear after the panel has gone.
    panel.reset();
    exit.cb(-1, "");
    EXPECT_EQ(services->alerts.back().text, QStringLiteral("退出群失败，请稍后重试"));
}

TEST_F(TqGroupManagerViewTest, TheContentTakesTheViewsHeightAboveItsFloor) {
    open("boss", panelGroup(0));
    window.resize(TqGroupManagerViewController::kWidth, 800);
    panel->view()->setGeometry(window.rect());
    tqUiDrain();
    // The height taken is 800 - 44 = 756, and the view's own height must agree with it.
    EXPECT_EQ(panel->contentHeight(), 756);
    EXPECT_EQ(panel->viewHeight(), 756);
    panel.reset();
    // The setting windows were given the panel as a raw delegate pointer, so destroying the panel
    // has to withdraw it, exactly once.
    EXPECT_EQ(services->forgotten, 1) << "the single windows forget the panel";
}
