#include <gtest/gtest.h>

#include <QtCore/QProcess>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>

#include <string>

#include "TqDB/Conversation/TqModelConversation.h"
#include "UI/Conversation/TqConversationListModel.h"
#include "UI/Main/TqMainWindowController.h"
#include "e2e/flows/TqFlowFixture.h"

namespace {

const QString kAlpha = QStringLiteral("阿尔法科技");
constexpr const char* kAlphaDomain = "alpha.tuqora.test";
// 李娜, a member of alpha, and a group of alpha 13800000001 belongs to.
constexpr const char* kPeer = "u20002@alpha.tuqora.test";
constexpr const char* kGroup = "Qun-5001@alpha.tuqora.test";

}  // namespace

class ChatFlowTest : public TqFlowTest {
protected:
    void TearDown() override {
        if (peer_.state() != QProcess::NotRunning) {
            peer_.kill();
            peer_.waitForFinished();
        }
        TqFlowTest::TearDown();
    }

    // The shown organisation's conversation list.
    static QListView* conversationTable() {
        TqMainWindowController* main = mainWindow();
        if (main == nullptr) {
            return nullptr;
        }
        for (auto* view : main->window()->findChildren<QListView*>()) {
            if (view->isVisible() && qobject_cast<TqConversationListModel*>(view->model())) {
                return view;
            }
        }
        return nullptr;
    }

    static int rowOf(QListView* table, const std::string& dialogId) {
        const auto* model = qobject_cast<TqConversationListModel*>(table->model());
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->entryAt(row)->conversationModel.dialogId == dialogId) {
                return row;
            }
        }
        return -1;
    }

    // Clicks the conversation's row as a user would; false when the list
    // does not hold it.
    static bool choose(QListView* table, const std::string& dialogId) {
        const int row = rowOf(table, dialogId);
        if (row < 0) {
            return false;
        }
        const QModelIndex index = table->model()->index(row, 0);
        table->scrollTo(index);
        click(table->viewport(), table->visualRect(index).center());
        return true;
    }

    // The online state of the shown person's pane (null: none shows).
    QLabel* onlineState() const { return shownAs<QLabel>("btnOnlineState"); }

    // A second user logged in through the server's own test client, which
    // stays connected until it is ended.
    bool startPeer(const QString& mobile) {
        peer_.setProcessChannelMode(QProcess::MergedChannels);
        peer_.start(QString::fromUtf8(TqDevServerProcess::executable()),
                    {QStringLiteral("try-login"), QStringLiteral("--state-dir"),
                     QString::fromStdString(server().stateDir().string()),
                     QStringLiteral("--mobile"), mobile, QStringLiteral("--domain"),
                     QString::fromUtf8(kAlphaDomain), QStringLiteral("--stay")});
        QByteArray output;
        const bool staying = waitFor([&] {
            output += peer_.readAll();
            return output.contains("Staying logged in");
        });
        if (!staying) {
            ADD_FAILURE() << "the second client: " << output.toStdString();
        }
        return staying;
    }

    QProcess peer_;
};

// A person of the shown organisation: while another client of theirs is
// logged in their pane shows them online on a computer; once it has gone,
// the next question (the pane chosen again) shows them offline.
TEST_F(ChatFlowTest, APersonsPaneShowsTheirOnlineState) {
    startServer("online-state");
    ASSERT_TRUE(startPeer(QStringLiteral("13800000002")));
    launch();
    ASSERT_NE(waitShown("LoginWindow"), nullptr);
    ASSERT_EQ(typeNumber(QStringLiteral("13800000001")).size(), 2);
    chooseOrganisation(kAlpha, QStringLiteral("organisations"));
    login(QStringLiteral("demo1234"));
    ASSERT_TRUE(waitFor(&TqFlowTest::mainWindowShown));

    // The person's row is known as a person's once the server has told
    // the dialog (a row made from a message alone is of no kind yet).
    QListView* table = nullptr;
    ASSERT_TRUE(waitFor([&] {
        table = conversationTable();
        if (table == nullptr || rowOf(table, kPeer) < 0 || rowOf(table, kGroup) < 0) {
            return false;
        }
        const auto* model = qobject_cast<TqConversationListModel*>(table->model());
        return model->entryAt(rowOf(table, kPeer))->conversationModel.dialogType ==
               TqModelConversation::kSinglePerson;
    })) << "the conversations of the demo user never listed the person and the group";
    ASSERT_TRUE(choose(table, kPeer));
    QLabel* state = nullptr;
    EXPECT_TRUE(waitFor([&] {
        state = onlineState();
        return state != nullptr && state->toolTip() == QStringLiteral("电脑在线");
    })) << "state: "
        << (state != nullptr ? state->text().toStdString() : "none");
    shoot(mainWindow()->window(), QStringLiteral("person-online"));

    peer_.terminate();
    ASSERT_TRUE(peer_.waitForFinished(10000));
    ASSERT_TRUE(choose(table, kGroup));
    EXPECT_TRUE(waitFor([&] { return onlineState() == nullptr; }))
        << "a group's pane shows no online state";
    ASSERT_TRUE(choose(table, kPeer));
    EXPECT_TRUE(waitFor([&] {
        state = onlineState();
        return state != nullptr && state->text() == QStringLiteral("[离线]");
    })) << "state: "
        << (state != nullptr ? state->toolTip().toStdString() : "none");
    shoot(mainWindow()->window(), QStringLiteral("person-offline"));
}
