// The business card end to end: the application against a dev server of
// its own, a colleague logged in beside it.

#include <gtest/gtest.h>

#include <QtCore/QProcess>
#include <QtGui/QCursor>
#include <QtWidgets/QListView>

#include <memory>
#include <string>

#include "Business/Organization/LocalOrganization.h"
#include "Business/Organization/TqOrganizationManager.h"
#include "Business/TqBuzManager.h"
#include "TqDB/Conversation/TqModelConversation.h"
#include "UI/Cards/TqBizcardDetailInfoWindowController.h"
#include "UI/Cards/TqBizcardRules.h"
#include "UI/Cards/TqBizcardWindowController.h"
#include "UI/Chat/Bubble/TqBubbleView.h"
#include "UI/Contacts/TqContactContactTableCellView.h"
#include "UI/Contacts/TqSubContactViewController.h"
#include "UI/Conversation/TqConversationListModel.h"
#include "UI/Main/TqMainWindowController.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/NSUIControl/TqTableView.h"
#include "e2e/flows/TqFlowFixture.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

constexpr const char* kCardAlpha = "alpha.tuqora.test";
constexpr const char* kCardBeta = "beta.tuqora.test";
constexpr const char* kCardPeer = "u20002@alpha.tuqora.test";
constexpr const char* kCardSelf = "u20001@alpha.tuqora.test";

TqBizcardWindowController& bizcardFlowPopup() { return TqBizcardWindowController::instance(); }

bool bizcardFlowShows(const std::string& userUniId) {
    auto& card = bizcardFlowPopup();
    return card.window() != nullptr && card.window()->isVisible() && card.dialogId() == userUniId &&
           card.bizcard().has_value();
}

}  // namespace

class CardFlowTest : public TqFlowTest {
protected:
    void TearDown() override {
        if (peer_.state() != QProcess::NotRunning) {
            peer_.kill();
            peer_.waitForFinished();
        }
        TqFlowTest::TearDown();
    }

    // 13800000001 into alpha alone; the peer's conversation chosen.
    bool loginAndChoosePeer() {
        if (waitShown("LoginWindow") == nullptr ||
            typeNumber(QStringLiteral("13800000001")).size() != 2) {
            return false;
        }
        chooseOrganisation(kAlphaName, QStringLiteral("organisations"));
        login(QStringLiteral("demo1234"));
        QListView* table = nullptr;
        if (!waitFor([&] {
                table = conversationTable();
                return table != nullptr && rowOf(table, kCardPeer) >= 0;
            })) {
            return false;
        }
        waitServerQuiet();
        const QModelIndex index = table->model()->index(rowOf(table, kCardPeer), 0);
        table->scrollTo(index);
        click(table->viewport(), table->visualRect(index).center());
        return true;
    }

    // 李娜 stays logged in through the server's own test client.
    bool startPeer() {
        peer_.setProcessChannelMode(QProcess::MergedChannels);
        peer_.start(
            QString::fromUtf8(TqDevServerProcess::executable()),
            {QStringLiteral("try-login"), QStringLiteral("--state-dir"),
             QString::fromStdString(server().stateDir().string()), QStringLiteral("--mobile"),
             QStringLiteral("13800000002"), QStringLiteral("--domain"),
             QString::fromUtf8(kCardAlpha), QStringLiteral("--stay")});
        QByteArray output;
        return waitFor([&] {
            output += peer_.readAll();
            return output.contains("Staying logged in");
        });
    }

    // A text 李娜 sends; its bubble once shown.
    TqBubbleView* textFromPeer(const std::string& clientRecordId) {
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

    QProcess peer_;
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
    const QRect onScreen(avatar->mapToGlobal(QPoint(0, 0)), avatar->size());
    click(avatar);
    ASSERT_TRUE(waitFor([] { return bizcardFlowShows(kCardPeer); })) << "the card never opened";
    auto& card = bizcardFlowPopup();
    const QRect frame = card.window()->geometry();
    EXPECT_TRUE(frame.x() == onScreen.right() + 1 + 10 || frame.x() == onScreen.x() - 350)
        << "the card at " << frame.x() << ", the picture at " << onScreen.x();
    EXPECT_EQ(frame.width(), 340);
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
    avatar = bubble->headerView();
    TqUiPointer(avatar->window()).pause();
    QCursor::setPos(onScreen.center());
    click(avatar);
    EXPECT_TRUE(waitFor([&] { return !card.window()->isVisible() && card.dialogId().empty(); }))
        << "the second click did not close the card: shown " << card.window()->isVisible()
        << ", person " << card.dialogId() << ", pointer " << QCursor::pos().x() << ","
        << QCursor::pos().y() << ", picture " << onScreen.x() << "," << onScreen.y()
        << ", rectangle " << card.mouseRect().x() << "," << card.mouseRect().y();

    // The own picture in the module column.
    QWidget* column = shown("MainTabController");
    ASSERT_NE(column, nullptr);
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
    page->view()->setParent(&window);
    page->view()->setGeometry(window.rect());
    window.show();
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
    click(table->viewport(), table->rectOfRow(alice).center());
    ASSERT_TRUE(waitFor([] { return bizcardFlowShows("u21004@beta.tuqora.test"); }))
        << "alice's card never opened";
    auto& card = bizcardFlowPopup();
    // The server's detail: every row, the second position, the organisation
    // showing the hidden mobile.
    ASSERT_TRUE(waitFor([&] {
        return card.getButtonByTag(tq::cards::kTagSummaryMore) != nullptr &&
               card.positionLabel()->text() == QStringLiteral("客服主管 培训讲师");
    })) << "alice's card never showed her summary's more button";
    ASSERT_TRUE(waitFor([&] { return card.searchUnvisibleMember(); }));
    tqUiDrain();
    shoot(card.window(), QStringLiteral("card-of-colleague"));
    // The summary lies below the fold: the user scrolls to it.
    QWidget* more = card.getButtonByTag(tq::cards::kTagSummaryMore);
    card.scrollView()->ensureWidgetVisible(more);
    tqUiDrain();
    click(more);
    ASSERT_TRUE(waitFor([&] {
        return card.infoWindow() != nullptr && card.infoWindow()->window()->isVisible();
    })) << "the detail window never opened";
    EXPECT_EQ(card.infoWindow()->window()->windowTitle(), QStringLiteral("简介"));
    tqUiDrain();
    EXPECT_TRUE(card.window()->isVisible()) << "the card closed behind its detail window";
    shoot(card.infoWindow()->window(), QStringLiteral("summary-in-full"));
    card.infoWindow()->window()->close();
    card.hideCardDetail();
    page.reset();
}
