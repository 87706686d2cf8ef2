/*
 * Drives the view that shows one found message among its neighbours, over fake message services
 * that record each request for a page. A test locates a hit, checks the recorded request, answers
 * it with a built page and compares the listed ids. Answering takes the request off the fake's
 * list, so a count of 1 straight after an answer means a further request was sent. Wheel signals
 * are emitted by hand to stand for scrolling past either end.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Business/Organization/LocalOrganization.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "UI/Chat/Table/TqMessageListView.h"
#include "UI/Chat/TqChatMessageFakes.h"
#include "UI/ChatHistory/TqChatHistoryLocateViewController.h"
#include "UI/NSUIControl/TqKitScreenshot.h"
#include "UI/NSUIControl/TqStateButton.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

class LocateHost final : public TqChatHistoryLocateDelegate {
public:
    void backToSearch() override { ++backs; }
    void showLocateMsgSelectToolView(bool show) override { toolBar.push_back(show); }
    int backs = 0;
    std::vector<bool> toolBar;
};

std::shared_ptr<LocalOrganization> locateOrg() {
    auto profile = TqOrganization::organizationWithDomain("a.example");
    TqOrgSession session;
    session.userUniId = "me";
    profile->setSession(session);
    return std::make_shared<LocalOrganization>(profile);
}

// The server id is ten times the message id, so id 9 carries 90 and a request's server id tells
// which row it started from.
TqMessagePage locatePage(const std::vector<std::uint64_t>& ids) {
    TqMessagePage out;
    for (const std::uint64_t id : ids) {
        out.items.push_back(tqChatMessage(id, 1000 * id, 10 * id, 2, "Qun-7@a.example"));
    }
    return out;
}

class TqChatHistoryLocateViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        view_.reset(TqChatHistoryLocateViewController::initViewControllerWithOrg(
            locateOrg(), tqChatConversation("Qun-7@a.example", 0, "研发部"), services_));
        view_->setDelegate(&host_);
        view_->view()->resize(520, 420);
        view_->view()->show();
        tqUiDrain();
    }
    // The view goes before the delegate and services it was given, and the drain then runs what
    // its end left queued.
    void TearDown() override {
        view_.reset();
        tqUiDrain();
    }
    std::vector<std::uint64_t> ids() const {
        std::vector<std::uint64_t> out;
        for (const auto& row : view_->getMessageView()->dataArray()) {
            out.push_back(row->userMsg->msgId);
        }
        return out;
    }

    std::shared_ptr<TqFakeChatMessageServices> services_ =
        std::make_shared<TqFakeChatMessageServices>();
    LocateHost host_;
    std::unique_ptr<TqChatHistoryLocateViewController> view_;
};

TEST_F(TqChatHistoryLocateViewTest, TheNewestMessageLocatedLoadsTheOlderOnesAboveIt) {
    TqUserMsgUIModel hit;
    hit.userMsg =
        std::make_shared<TqModelUserMessage>(tqChatMessage(9, 9000, 90, 2, "Qun-7@a.example"));
    hit.userMsg->message = "周报已提交";
    view_->locateToMsg(hit);
    ASSERT_EQ(ids(), std::vector<std::uint64_t>{9});
    // The located text has five characters, so {0, 5} marks the whole of it.
    EXPECT_EQ(view_->getMessageView()->dataArray()[0]->userMsg->searchHighlight,
              (std::vector<TqTextRange>{{0, 5}}));
    ASSERT_EQ(services_->asks.size(), 1u);
    EXPECT_EQ(services_->asks[0].kind, "new");
    services_->answer({});
    ASSERT_EQ(services_->asks.size(), 1u);
    EXPECT_EQ(services_->asks[0].kind, "history") << "none newer: the older ones";
    EXPECT_EQ(services_->asks[0].serverId, 90u);
    // Pages arrive newest first: 8 then 7 must end up above 9 in ascending order.
    services_->answer(locatePage({8, 7}));
    tqUiDrain();
    EXPECT_EQ(ids(), (std::vector<std::uint64_t>{7, 8, 9}));
    tqSaveScreenshot(*view_->view(), QStringLiteral("chathistory"), QStringLiteral("locate"));

    // The wheel past the top asks the next older page.
    emit view_->chatTableview()->wheelScrolledToTop();
    // The page {8, 7} left no request open, so this one comes from the wheel alone.
    ASSERT_EQ(services_->asks.size(), 1u);
    EXPECT_EQ(services_->asks[0].kind, "history");
    services_->answer({});

    view_->btnBack()->click();
    EXPECT_EQ(host_.backs, 1);
}

TEST_F(TqChatHistoryLocateViewTest, AMessageWithoutTextIsListedWithoutHighlight) {
    TqUserMsgUIModel hit;
    hit.userMsg =
        std::make_shared<TqModelUserMessage>(tqChatMessage(4, 4000, 40, 2, "Qun-7@a.example"));
    // The text is optional: a hit without it must still become a row, only with nothing to mark.
    hit.userMsg->message = std::nullopt;
    view_->locateToMsg(hit);
    ASSERT_EQ(ids(), std::vector<std::uint64_t>{4});
    EXPECT_TRUE(view_->getMessageView()->dataArray()[0]->userMsg->searchHighlight.empty());

    // A full page of newer ones: the wheel past the bottom asks the next.
    ASSERT_EQ(services_->asks.size(), 1u);
    EXPECT_EQ(services_->asks[0].kind, "new");
    services_->answer(locatePage({5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
    // The located 4 and the fifteen ids 5 to 19 make 16 rows.
    EXPECT_EQ(ids().size(), 16u);
    emit view_->chatTableview()->wheelScrolledToBottom();
    ASSERT_EQ(services_->asks.size(), 1u);
    EXPECT_EQ(services_->asks[0].kind, "new");
    // Newer pages continue from the newest row listed: id 19 gives 10 * 19 = 190.
    EXPECT_EQ(services_->asks[0].serverId, 190u);
    services_->answer({});
}

}  // namespace
