#include <chrono>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Business/Searcher/TqFTSAttachment.h"
#include "Business/Searcher/TqSearcherFactories.h"
#include "Business/UserMessage/TqUserMessageBus.h"
#include "TqProtocol/UserMessage/TqUserMessageResponses.h"
#include "e2e/TqBusinessE2eFixture.h"

namespace {

constexpr const char* kHistorySearchGroup = "Qun-5001@alpha.tuqora.test";

// A conversation's files searched as the documents tab searches them, over
// a logged-in business layer and the dev server.
class BusinessHistorySearchTest : public TqBusinessE2eTest {
protected:
    bool synchronises() const override { return false; }

    // One "doc" page of the group older than `serverId`: the file names.
    std::vector<std::string> olderFiles(const std::shared_ptr<LocalOrganization>& org,
                                        std::uint64_t serverId, std::int32_t count) {
        std::optional<std::vector<std::string>> names;
        manager_->userMsgBuz().getHistoryMedia(
            kHistorySearchGroup, "doc", serverId, count, org,
            [&names](std::shared_ptr<TqRespQueryHistoryMsgs> page, bool) {
                std::vector<std::string> out;
                EXPECT_EQ(page->stateCode, 0);
                for (const auto& message : page->userMessages) {
                    out.push_back(message.attachmentName.value_or(""));
                }
                names = std::move(out);
            });
        EXPECT_TRUE(waitFor([&] { return names.has_value(); }, std::chrono::seconds(60)));
        return names.value_or(std::vector<std::string>{});
    }
    std::size_t filesFound(const std::string& keyword) {
        TqSearchServices services;
        services.serviceManager = &client_->manager();
        services.platMgr = platMgr_.get();
        services.organizations = &manager_->organizationMgr();
        services.documents = &manager_->documentBuz();
        auto searcher = std::make_shared<TqFTSAttachment>(services);
        std::optional<TqFTSAnswer> answer;
        searcher->search(keyword, 0, 50, kHistorySearchGroup, kAlpha,
                         [&answer](TqFTSAnswer a) { answer = std::move(a); });
        EXPECT_TRUE(waitFor([&] { return answer.has_value(); }, std::chrono::seconds(60)));
        return answer ? answer->hits.size() : 0;
    }
};

TEST_F(BusinessHistorySearchTest, AFileOnlyTheServerHoldsIsFoundAfterTheStepFromTheOldestHeld) {
    accounts();
    const auto alpha = account(kAlpha);
    ASSERT_TRUE(alpha);
    ASSERT_EQ(logIn(alpha, true), 0);

    // The list's first page: the newest files, stored; the old ones are not.
    ASSERT_EQ(olderFiles(alpha, 0, 25).size(), 25u);
    EXPECT_EQ(filesFound("历史归档"), 0u);

    // The search's server step, from the oldest file held locally.
    const auto older = olderFiles(alpha, std::numeric_limits<std::uint64_t>::max(), 500);
    ASSERT_FALSE(older.empty());
    EXPECT_EQ(older.back().rfind("历史归档_年度计划.pdf", 0), 0u) << "the oldest last";
    EXPECT_EQ(filesFound("历史归档"), 3u);

    // Nothing older remains.
    EXPECT_TRUE(olderFiles(alpha, std::numeric_limits<std::uint64_t>::max(), 500).empty());
}

}  // namespace
