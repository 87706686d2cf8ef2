// The business card end to end: the application against a dev server of
// its own, a colleague logged in beside it.

#include <gtest/gtest.h>

#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtGui/QCursor>
#include <QtGui/QPainter>
#include <QtWidgets/QListView>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

#include <atomic>
#include <memory>
#include <string>

#include "Business/Organization/LocalOrganization.h"
#include "Business/Organization/TqOrganizationManager.h"
#include "Business/TqBuzManager.h"
#include "Business/UserMessage/TqUserMessageBus.h"
#include "TqDB/Conversation/TqModelConversation.h"
#include "TqProtocol/UserMessage/TqUserMessageResponses.h"
#include "UI/Cards/TqBizcardDetailInfoWindowController.h"
#include "UI/Cards/TqBizcardEditRules.h"
#include "UI/Cards/TqBizcardRules.h"
#include "UI/Cards/TqBizcardWindowController.h"
#include "UI/Cards/TqPictureTaker.h"
#include "UI/Chat/Bubble/TqBubbleView.h"
#include "UI/Chat/Table/TqForwardPicker.h"
#include "UI/Contacts/TqContactContactTableCellView.h"
#include "UI/Contacts/TqSubContactViewController.h"
#include "UI/Conversation/TqConversationListModel.h"
#include "UI/Main/TqMainWindowController.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/NSUIControl/TqTableView.h"
#include "UI/NSUIControl/TqToastGeneralView.h"
#include "e2e/flows/TqFlowFixture.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

// The peer and the own user also appear further down as the bare numbers 20002 and 20001, in
// request bodies and query strings. An id changed here must be changed there too.
constexpr const char* kCardAlpha = "alpha.tuqora.test";
constexpr const char* kCardBeta = "beta.tuqora.test";
constexpr const char* kCardPeer = "u20002@alpha.tuqora.test";
constexpr const char* kCardSelf = "u20001@alpha.tuqora.test";

// One card window serves the whole process, so a reference taken from here stays good while the
// card switches from one person to another.
TqBizcardWindowController& bizcardFlowPopup() { return TqBizcardWindowController::instance(); }

// True once the card is up for exactly this person and its data has arrived. The window is tested
// for null first because the check is polled from before the card is first opened. A false result
// does not mean closed: it can also mean another person or data still missing.
bool bizcardFlowShows(const std::string& userUniId) {
    auto& card = bizcardFlowPopup();
    return card.window() != nullptr && card.window()->isVisible() && card.dialogId() == userUniId &&
           card.bizcard().has_value();
}

}  // namespace

// Each test starts its own server before launch(), and the tests that need 李娜 online call
// startPeer() between the two, so that she is already logged in when the application comes up.
// loginAndChoosePeer() then leaves her conversation open, which is where textFromPeer() expects
// its bubble to appear.
class CardFlowTest : public TqFlowTest {
protected:
    // 13800000001 into alpha alone; the peer's conversation chosen.
    bool loginAndChoosePeer() {
        // The number is typed only once the login window is there, and it must yield exactly two
        // entries; only then is there a choice of organisation to make below.
        if (waitShown("LoginWindow") == nullptr ||
            typeNumber(QStringLiteral("13800000001")).size() != 2) {
            return false;
        }
        chooseOrganisation(kAlphaName, QStringLiteral("organisations"));
        login(QStringLiteral("demo1234"));
        QListView* table = nullptr;
        // The table is fetched anew on each poll because it may not exist yet just after the
        // login; a negative row means the peer is not listed so far.
        if (!waitFor([&] {
                table = conversationTable();
                return table != nullptr && rowOf(table, kCardPeer) >= 0;
            })) {
            return false;
        }
        waitServerQuiet();
        return clickConversation(kCardAlpha, kCardPeer);
    }

    // 李娜 stays logged in through the server's own test client.
    bool startPeer() { return startPeerClient(QStringLiteral("13800000002"), kCardAlpha); }

    // A text 李娜 sends; its bubble once shown.
    TqBubbleView* textFromPeer(const std::string& clientRecordId) {
        // The message goes out from 20002 with the receiver's id as the dialog. The text travels
        // as Base64 of its UTF-8 bytes: five characters of three bytes make 15 bytes, hence 20
        // Base64 characters without padding. The caller's clientRecordId is the only handle by
        // which the bubble is found again, so it has to differ between messages of one test.
        api("POST", "/messages",
            {{"domain", kCardAlpha},
             {"from", 20002},
             {"userMessage",
              {{"dialogId", kCardSelf},
               {"messageType", 1},
               {"contentType", 0},
               {"message", QByteArray("名片看这里").toBase64().toStdString()},
               {"clientRecordId", clientRecordId}}}});
        return shownBubble(clientRecordId);
    }

    // The shown bubble of the message, once it outlived a turn of the loop
    // (the list makes its cells anew as rows change).
    static TqBubbleView* shownBubble(const std::string& clientRecordId) {
        // The search starts from the main window every time it runs, so no pointer to a replaced
        // cell is carried over. A bubble without a header view is passed over, because callers
        // click headerView() without checking it.
        return settledAs<TqBubbleView>([&]() -> QWidget* {
            for (auto* bubble : mainWindow()->window()->findChildren<TqBubbleView*>()) {
                const auto row = bubble->uiModelMsg();
                if (bubble->isVisible() && row && row->userMsg &&
                    row->userMsg->clientRecordId == clientRecordId && bubble->headerView()) {
                    return bubble;
                }
            }
            return nullptr;
        });
    }
};

// A click on 李娜's picture in the chat opens her card beside it with her
// online state; a second click on it closes the card; the own picture in
// the module column opens the own card.
TEST_F(CardFlowTest, APeersPictureOpensTheirCardAndASecondClickClosesIt) {
    startServer("card-flow");
    ASSERT_TRUE(startPeer()) << "the second client never logged in";
    launch();
    ASSERT_TRUE(loginAndChoosePeer()) << "the demo user's conversations never listed 李娜";
    TqBubbleView* bubble = textFromPeer("flow-card-avatar");
    ASSERT_NE(bubble, nullptr) << "the peer's message never showed";
    QWidget* avatar = bubble->headerView();
    // Measured before the click, since the cell may be remade afterwards. The same rectangle
    // serves to check the card's place and to aim the cursor for the second click.
    const QRect onScreen(avatar->mapToGlobal(QPoint(0, 0)), avatar->size());
    click(avatar);
    ASSERT_TRUE(waitFor([] { return bizcardFlowShows(kCardPeer); })) << "the card never opened";
    auto& card = bizcardFlowPopup();
    const QRect frame = card.window()->geometry();
    // The card stands 10 pixels from the picture on either side. QRect::right() is x + width - 1,
    // hence the extra 1. For a picture at x 400 and 40 wide, right() is 439 and the card starts at
    // 450; on the left it starts at 50 and, being 340 wide, ends 10 pixels short of 400.
    EXPECT_TRUE(frame.x() == onScreen.right() + 1 + 10 || frame.x() == onScreen.x() - 350)
        << "the card at " << frame.x() << ", the picture at " << onScreen.x();
    EXPECT_EQ(frame.width(), 340);
    // The online state may arrive after the card's data, so it is polled rather than read once the
    // card is open.
    EXPECT_TRUE(waitFor([&] {
        return card.onlineIcon()->isVisibleTo(card.window()) &&
               card.onlineIcon()->toolTip() == QStringLiteral("电脑在线");
    })) << "the peer's online state never showed";
    EXPECT_EQ(card.nameLabel()->text(), QStringLiteral("李娜"));
    tqUiDrain();
    shoot(card.window(), QStringLiteral("card-of-peer"));

    // A moment later the user's pointer goes back onto the picture and
    // clicks it again (not a double click, which opens the chat).
    bubble = shownBubble("flow-card-avatar");
    ASSERT_NE(bubble, nullptr);
    // The header view is taken from the bubble just looked up; the earlier pointer may belong to a
    // cell the list has since dropped.
    avatar = bubble->headerView();
    TqUiPointer(avatar->window()).pause();
    // Aims at the rectangle measured before the first click, which assumes the picture has not
    // moved on the screen since.
    QCursor::setPos(onScreen.center());
    click(avatar);
    // Closed means both hidden and emptied of its person. Negating bizcardFlowShows() would be too
    // weak, as that is also false for a visible card still waiting for data.
    EXPECT_TRUE(waitFor([&] { return !card.window()->isVisible() && card.dialogId().empty(); }))
        << "the second click did not close the card: shown " << card.window()->isVisible()
        << ", person " << card.dialogId() << ", pointer " << QCursor::pos().x() << ","
        << QCursor::pos().y() << ", picture " << onScreen.x() << "," << onScreen.y()
        << ", rectangle " << card.mouseRect().x() << "," << card.mouseRect().y();

    // The own picture in the module column.
    QWidget* column = shown("MainTabController");
    ASSERT_NE(column, nullptr);
    // Only the column's direct children are searched, so buttons nested in its tabs do not count.
    // Qt returns them in child order, and the own picture has to be the first of them for front()
    // to hit it.
    const auto pictures =
        column->findChildren<TqButtonResImage*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_FALSE(pictures.isEmpty());
    click(pictures.front());
    ASSERT_TRUE(waitFor([] { return bizcardFlowShows(kCardSelf); })) << "the own card never opened";
    EXPECT_EQ(card.getButtonByTag(tq::cards::kTagRemarkField), nullptr) << "no remark on the own";
    tqUiDrain();
    shoot(card.window(), QStringLiteral("own-card"));
}

// In beta, alice's contact row opens her full card; the summary's more
// button opens the summary in full over the card, which stays open.
TEST_F(CardFlowTest, AColleaguesCardOpensItsSummaryInFull) {
    startServer("card-flow-detail");
    launch();
    ASSERT_TRUE(loginTwoOrganisations());
    waitServerQuiet();
    auto page = std::make_unique<TqSubContactViewController>();
    page->setSvrOrg(TqBuzManager::share().organizationMgr().getLocalOrganizaton(kCardBeta));
    QWidget window;
    window.setObjectName(QStringLiteral("contactsWindow"));
    window.setGeometry(60, 60, 700, 560);
    // The page is placed in a plain window without a layout, so its geometry is set by hand. Both
    // steps come before show(): a child given to a window that is already visible stays hidden
    // until it is shown itself.
    page->view()->setParent(&window);
    page->view()->setGeometry(window.rect());
    window.show();
    // Stays -1 until the contact is found. The index in contactList() is also used as the table
    // row, and the wait goes on until that row has a cell, because data can be there before there
    // is anything to click.
    int alice = -1;
    ASSERT_TRUE(waitFor([&] {
        const auto& contacts = page->contactList();
        for (std::size_t i = 0; i < contacts.size(); ++i) {
            if (contacts[i].contactUniId == "u21004@beta.tuqora.test") {
                alice = static_cast<int>(i);
            }
        }
        return alice >= 0 && page->tableViewContact()->viewAt(alice) != nullptr;
    })) << "alice never listed";
    TqTableView* table = page->tableViewContact();
    // The click goes to the viewport, as the row's rectangle is used in its coordinates and not in
    // those of the table's frame.
    click(table->viewport(), table->rectOfRow(alice).center());
    ASSERT_TRUE(waitFor([] { return bizcardFlowShows("u21004@beta.tuqora.test"); }))
        << "alice's card never opened";
    auto& card = bizcardFlowPopup();
    // The server's detail: every row, the second position, the organisation
    // showing the hidden mobile.
    ASSERT_TRUE(waitFor([&] {
        // The position label joins both positions with a space, so this text appears only when the
        // second one has arrived as well.
        return card.getButtonByTag(tq::cards::kTagSummaryMore) != nullptr &&
               card.positionLabel()->text() == QStringLiteral("客服主管 培训讲师");
    })) << "alice's card never showed her summary's more button";
    ASSERT_TRUE(waitFor([&] { return card.searchUnvisibleMember(); }));
    tqUiDrain();
    shoot(card.window(), QStringLiteral("card-of-colleague"));
    // The summary lies below the fold: the user scrolls to it.
    QWidget* more = card.getButtonByTag(tq::cards::kTagSummaryMore);
    // The loop is drained after scrolling so that the button has reached its new place before the
    // click works out where to press.
    card.scrollView()->ensureWidgetVisible(more);
    tqUiDrain();
    click(more);
    ASSERT_TRUE(waitFor([&] {
        // The detail window does not exist until it is first opened, hence the null check ahead of
        // the visibility.
        return card.infoWindow() != nullptr && card.infoWindow()->window()->isVisible();
    })) << "the detail window never opened";
    EXPECT_EQ(card.infoWindow()->window()->windowTitle(), QStringLiteral("简介"));
    tqUiDrain();
    // Checked after the drain, so that a close queued when the detail window took the focus would
    // already have taken effect.
    EXPECT_TRUE(card.window()->isVisible()) << "the card closed behind its detail window";
    shoot(card.infoWindow()->window(), QStringLiteral("summary-in-full"));
    card.infoWindow()->window()->close();
    // The popup outlives the test, so it is hidden here and not left open for whichever test runs
    // next.
    card.hideCardDetail();
    // The controller goes before the window that is now the parent of its view. Left to the end of
    // the scope, locals are destroyed in reverse order: the window would go first and delete the
    // view under the controller.
    page.reset();
}

namespace {

// The server's stored value under `key` of a control answer, or "".
std::string cardFlowText(const nlohmann::ordered_json& answer, const char* key) {
    // A missing key, a non-object answer and a non-string value all give "", so a polling caller
    // simply tries again instead of meeting a JSON type exception.
    return answer.is_object() && answer.contains(key) && answer[key].is_string()
               ? answer[key].get<std::string>()
               : std::string();
}

}  // namespace

// On the own card the user writes a new signature (the server keeps it)
// and takes a new avatar from a picture file through the avatar dialog (it
// is uploaded, the server's card and the card show it).
TEST_F(CardFlowTest, TheOwnSignatureAndAvatarAreChangedOnTheCard) {
    startServer("card-flow-own-edits");
    launch();
    ASSERT_TRUE(waitShown("LoginWindow") != nullptr &&
                typeNumber(QStringLiteral("13800000001")).size() == 2);
    chooseOrganisation(kAlphaName, QStringLiteral("organisations"));
    login(QStringLiteral("demo1234"));
    ASSERT_TRUE(waitFor([] { return mainWindowShown(); }));
    waitServerQuiet();
    QWidget* column = shown("MainTabController");
    ASSERT_NE(column, nullptr);
    const auto pictures =
        column->findChildren<TqButtonResImage*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_FALSE(pictures.isEmpty());
    click(pictures.front());
    ASSERT_TRUE(waitFor([] { return bizcardFlowShows(kCardSelf); })) << "the own card never opened";
    auto& card = bizcardFlowPopup();
    tqUiDrain();

    const QString sign = QStringLiteral("Do each small thing well");
    // The first tag names the pencil to press, the second the field that it opens for typing.
    ASSERT_TRUE(
        editOnCard(card, tq::cards::kTagOwnSignatureEdit, tq::cards::kTagSignatureField, sign))
        << "no signature pencil on the own card";
    const std::string cardPath =
        std::string("/org-cards?domain=") + kCardAlpha + "&userUniId=" + kCardSelf;
    // Asks the server and not the card, since the card could show the typed text without it having
    // been stored.
    EXPECT_TRUE(waitFor([&] {
        return cardFlowText(api("GET", cardPath), "sign") == sign.toStdString();
    })) << "the server never kept the signature";
    // The active window is asked for on every poll and may be null while the focus moves.
    EXPECT_TRUE(waitFor([&] {
        auto* toast = QApplication::activeWindow() != nullptr
                          ? QApplication::activeWindow()->findChild<TqToastGeneralView*>()
                          : nullptr;
        return toast != nullptr && toast->text() == QStringLiteral("签名修改成功");
    })) << "no success toast";
    shoot(card.window(), QStringLiteral("own-signature-saved"));

    // The avatar: a picture file of the tests chosen in the dialog.
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("avatar.png"));
    // The picture is deliberately not square, with a 100 by 100 patch in its exact centre: (300 -
    // 100) / 2 is 100 and (200 - 100) / 2 is 50. A new QImage holds undefined pixels, so the fill
    // has to come first.
    QImage picture(300, 200, QImage::Format_ARGB32);
    picture.fill(QColor(40, 140, 90));
    {
        // The inner scope ends the painter before the image is saved; an image should not be
        // written while a painter is still active on it.
        QPainter painter(&picture);
        painter.fillRect(QRect(100, 50, 100, 100), QColor(250, 220, 60));
    }
    ASSERT_TRUE(picture.save(file));
    // Replaces the file dialog with a function that answers at once with the prepared file. It
    // must be set before the choose button is pressed, and it captures the path by value because
    // it is kept beyond this statement.
    TqPictureTaker::setFileChooser(
        [file](QWidget*, std::function<void(std::string)> chosen) { chosen(file.toStdString()); });
    // The photo id before the change; without it an old photo could not be told from the uploaded
    // one.
    const std::string before = cardFlowText(api("GET", cardPath), "photoResId");
    click(card.avatarPicture());
    ASSERT_TRUE(waitFor([] {
        return TqPictureTaker::shared() != nullptr && TqPictureTaker::shared()->isVisible();
    })) << "the avatar dialog never showed";
    TqPictureTaker* taker = TqPictureTaker::shared();
    click(taker->findChild<QPushButton*>(QStringLiteral("TqPictureTakerChoose")));
    // The size identifies the test's own file, so a picture that was in the dialog beforehand does
    // not satisfy the wait.
    ASSERT_TRUE(waitFor([&] { return taker->inputImage().size() == QSize(300, 200); }))
        << "the chosen picture never arrived";
    shoot(taker, QStringLiteral("avatar-dialog"));
    click(taker->okButton());
    // The chooser is static state of the class, so it is cleared to keep it out of later tests.
    TqPictureTaker::setFileChooser({});
    std::string uploaded;
    // Both conditions matter: a read that fails gives "", which also differs from the old id and
    // would otherwise pass as a new photo.
    EXPECT_TRUE(waitFor([&] {
        uploaded = cardFlowText(api("GET", cardPath), "photoResId");
        return !uploaded.empty() && uploaded != before;
    })) << "the server's card never took a new photo";
    EXPECT_TRUE(waitFor([&] { return card.headerResId() == uploaded; }))
        << "the card never showed the new photo";
    // The card knowing the new id does not yet mean that the picture is drawn, so the load state
    // is awaited too. rfind(uploaded, 0) == 0 is a starts-with test: for an id "abc", "abc_80"
    // passes and "x_abc" does not.
    EXPECT_TRUE(waitFor([&] {
        return card.avatarPicture()->resourceId().rfind(uploaded, 0) == 0 &&
               card.avatarPicture()->loadState() == TqButtonResImage::LoadState::kShown;
    })) << "the new photo never showed on the card: "
        << card.avatarPicture()->resourceId() << " in state "
        << static_cast<int>(card.avatarPicture()->loadState()) << " for " << uploaded;
    EXPECT_TRUE(card.window()->isVisible());
    shoot(card.window(), QStringLiteral("own-avatar-changed"));
    card.hideCardDetail();
}

// On 李娜's card the user writes a remark, invites her as a contact,
// forwards her card into the chat with her (the picker played here) and
// opens the chat with her.
TEST_F(CardFlowTest, APeersCardKeepsARemarkInvitesForwardsAndOpensTheChat) {
    startServer("card-flow-peer-tools");
    ASSERT_TRUE(startPeer()) << "the second client never logged in";
    launch();
    ASSERT_TRUE(loginAndChoosePeer()) << "the demo user's conversations never listed 李娜";
    TqBubbleView* bubble = textFromPeer("flow-card-tools");
    ASSERT_NE(bubble, nullptr) << "the peer's message never showed";
    click(bubble->headerView());
    ASSERT_TRUE(waitFor([] { return bizcardFlowShows(kCardPeer); })) << "the card never opened";
    auto& card = bizcardFlowPopup();
    // isVisibleTo() asks whether the buttons would show within the card, so the result depends on
    // the card's own choice of tools and not on the state of the window.
    ASSERT_TRUE(waitFor([&] {
        return card.toolButtons()[tq::cards::kToolAdd]->isVisibleTo(card.window()) &&
               card.toolButtons()[tq::cards::kToolSend]->isVisibleTo(card.window());
    })) << "no add and send buttons for a colleague who is no contact";
    shoot(card.window(), QStringLiteral("peer-card-tools"));

    const QString remark = QStringLiteral("met at the fair");
    ASSERT_TRUE(editOnCard(card, tq::cards::kTagRemarkEdit, tq::cards::kTagRemarkField, remark))
        << "no remark pencil";
    // A remark belongs to a pair: userId is the one who wrote it, userUniId the person it is
    // about.
    const std::string remarkPath =
        std::string("/org-remarks?domain=") + kCardAlpha + "&userId=20001&userUniId=" + kCardPeer;
    EXPECT_TRUE(waitFor([&] {
        return cardFlowText(api("GET", remarkPath), "remarkDescr") == remark.toStdString();
    })) << "the server never kept the remark";

    click(card.toolButtons()[tq::cards::kToolAdd]);
    const std::string contactsPath =
        std::string("/contacts?domain=") + kCardAlpha + "&userId=20002";
    // Read from 李娜's side, as the invitation has to reach her and not just leave the sender. The
    // search for 20001 covers the whole answer, so the invitations list is also required to be
    // non-empty.
    EXPECT_TRUE(waitFor([&] {
        const auto answer = api("GET", contactsPath);
        return answer.dump().find("20001") != std::string::npos && answer.contains("invitations") &&
               !answer["invitations"].empty();
    })) << "the invitation never reached 李娜";
    shoot(card.window(), QStringLiteral("peer-invited"));

    // The picker, played here, sends the card message to 李娜.
    auto sent = std::make_shared<std::atomic<int>>(-1);
    // Both results are held by shared pointers because the picker and the answer callback run
    // later; an answer that comes after the wait has given up still finds valid storage. In sent,
    // -1 means no answer yet, -2 an empty answer, and anything else is the server's state code,
    // where 0 is success.
    auto record = std::make_shared<std::string>();
    // Stands in for the picker window: it takes the first message offered, copies it into a new
    // one addressed to 李娜 and sends that. The extra content is recorded from the finished copy
    // before sending, so the check below looks at what really goes out.
    tq::forwardPicker::install([sent, record](std::vector<TqModelUserMessage> messages, bool,
                                              const tq::forwardPicker::Org& org, QWidget*) {
        TqModelUserMessage message = TqModelUserMessage::createUserMessageDialogId(kCardPeer, 2);
        message.copyForwardMsg(messages.front());
        *record = message.extraContent().value_or("");
        TqBuzManager::share().userMsgBuz().sendMessage(
            message, std::nullopt, org, [sent](std::shared_ptr<TqRespSendInstantMessage> answer) {
                sent->store(answer ? answer->stateCode : -2);
            });
    });
    click(card.toolButtons()[tq::cards::kToolForward]);
    // An EXPECT and not an ASSERT, so that the picker is uninstalled on the next line even when
    // the sending fails.
    EXPECT_TRUE(waitFor([&] { return sent->load() == 0; })) << "the card message was not sent";
    tq::forwardPicker::install({});
    // The card being forwarded is 李娜's own, so her id must be in the message's content and not
    // just in its address.
    EXPECT_NE(record->find(kCardPeer), std::string::npos) << *record;
    const std::string dialogPath =
        std::string("/messages?domain=") + kCardAlpha + "&dialog=20001:20002";
    EXPECT_TRUE(waitFor([&] {
        // dump() without an indent puts no space after the colon, which is what this search text
        // relies on.
        return api("GET", dialogPath).dump().find("\"contentType\":19") != std::string::npos;
    })) << "the server never stored a card message";

    // "Send message": the chat with 李娜, the card gone.
    if (!card.window()->isVisible()) {
        bubble = shownBubble("flow-card-tools");
        ASSERT_NE(bubble, nullptr);
        click(bubble->headerView());
        ASSERT_TRUE(waitFor([] { return bizcardFlowShows(kCardPeer); }));
    }
    // The send button can only be pressed on a visible card, which is why the card was reopened
    // above if forwarding had closed it.
    click(card.toolButtons()[tq::cards::kToolSend]);
    EXPECT_TRUE(waitFor([&] { return !card.window()->isVisible(); })) << "the card stayed open";
    QListView* table = conversationTable();
    ASSERT_NE(table, nullptr);
    // The row is looked up again on each poll because a new message can move the conversation
    // within the list. The validity check is needed as an invalid index reports row -1, which
    // could equal the negative result for a conversation that is not listed.
    EXPECT_TRUE(waitFor([&] {
        const QModelIndex current = table->currentIndex();
        return current.isValid() && current.row() == rowOf(table, kCardPeer);
    })) << "the chat with 李娜 was not chosen";
    shoot(mainWindow()->window(), QStringLiteral("chat-opened-from-card"));
}
