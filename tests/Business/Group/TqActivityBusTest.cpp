#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Business/Group/TqActivityBus.h"
#include "Business/TqBusinessFixture.h"
#include "TqProtocol/TqServicesRegistration.h"

namespace {

using json = nlohmann::ordered_json;

class TqActivityBusTest : public TqBusinessTest {
protected:
    void SetUp() override {
        TqBusinessTest::SetUp();
        tqRegisterServices(*serviceManager_);
        makeManager();
    }

    // The answers `cb` got, each noted with whether it ran on the main queue.
    std::vector<std::pair<std::shared_ptr<TqRespQueryNewActivity>, bool>> ask(
        const std::shared_ptr<LocalOrganization>& org) {
        std::vector<std::pair<std::shared_ptr<TqRespQueryNewActivity>, bool>> answers;
        manager_->activityBuz().queryNewActivityWithDialogId(
            "Qun-5001@a.example", 0, 0, -1, org, [&](std::shared_ptr<TqRespQueryNewActivity> r) {
                answers.emplace_back(std::move(r), TqTestMainLoop::shared().isCurrent());
            });
        settle();
        return answers;
    }
};

TEST_F(TqActivityBusTest, TheServicesAnswerReachesTheCallerOnceOnTheMainQueue) {
    auto org = onlineAccount("a.example");
    transport_->responder = [](const TqRequestPackage&) -> std::optional<json> {
        return json{{"stateCode", 0},
                    {"lastSynchTime", 77},
                    {"activitys", json::array({{{"title", "vote"}}})}};
    };
    auto answers = ask(org);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0].second);
    EXPECT_EQ(answers[0].first->stateCode, 0);
    EXPECT_EQ(answers[0].first->lastSynchTime, 77u);
    ASSERT_EQ(answers[0].first->activitys.size(), 1u);
    const auto sent = transport_->sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body["category"], -1);

    // No route to the organisation: the service fails at once, the caller
    // still hears on the main queue.
    auto unrouted =
        std::make_shared<LocalOrganization>(TqOrganization::organizationWithDomain("x.example"));
    answers = ask(unrouted);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0].second);
    EXPECT_EQ(answers[0].first->stateCode, -13);
}

}  // namespace
