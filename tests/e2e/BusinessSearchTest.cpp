/*
 * Runs contact and document searches against a dev server through a logged-in business layer, and
 * checks where an answer comes from, how it is paged and how a refusal is passed on. A test logs
 * one account in, bundles the fixture's managers into search services and hands them to a searcher
 * or a search task. Answers come back through callbacks, so the main loop is pumped until one is
 * there. The number of search commands the server has received tells an answer from the local
 * store apart from one fetched remotely.
 */
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "Business/Conversation/TqConversationBus.h"
#include "Business/Document/TqDocumentBus.h"
#include "Business/Searcher/ContactFTS.h"
#include "Business/Searcher/TqFTSDocument.h"
#include "Business/Searcher/TqSearchTask.h"
#include "TqDB/Conversation/TqDBConversation.h"
#include "TqDB/TqPlatform.h"
#include "TqProtocol/Document/TqModelFileStruct.h"
#include "e2e/TqBusinessE2eFixture.h"

namespace {

using json = nlohmann::ordered_json;

constexpr const char* kSearchZhaoMobile = "13800000005";  // u20005@gamma.tuqora.test

// The searchers over a logged-in business layer and the dev server.
class BusinessSearchTest : public TqBusinessE2eTest {
protected:
    // The first test counts on exactly two stored single chats, the two it adds itself, so nothing
    // else may fill the store.
    bool synchronises() const override { return false; }

    // The account of the domain for the mobile number, logged in.
    std::shared_ptr<LocalOrganization> loggedIn(const std::string& mobile,
                                                const std::string& domain) {
        // The order matters: the server list is stored in the organization manager first, then the
        // domain's account is looked up, and the login needs the organization that lookup yields.
        TqE2eCompletion<TqRespQueryRealServerList> list;
        bus().queryRealServerList(mobile, list.callback());
        EXPECT_EQ(list.get()->stateCode, 0);
        manager_->organizationMgr().setOrganizations(list.get()->serverList);
        auto org = account(domain);
        if (!org) {
            // A fatal assertion cannot be used in a function that returns a value, so a missing
            // account is handed back as null and the caller's ASSERT_TRUE ends the test.
            return nullptr;
        }
        TqE2eCompletion<TqRespLoginMobilePassword> login;
        bus().login(mobile, kPassword, std::nullopt, std::nullopt, true, false, org,
                    login.callback());
        EXPECT_EQ(login.get()->stateCode, 0) << login.get()->stateDesc.value_or("");
        // The login went straight to the bus, so the manager is told of it by hand. A refused
        // login is recorded as a failure above but does not stop this call.
        manager_->onLoginSuccess(org, true);
        return org;
    }
    // The bundle holds plain addresses taken from the fixture's client, platform and managers, so
    // a searcher built from it must not be used once the fixture is torn down.
    TqSearchServices services() const {
        TqSearchServices services;
        services.serviceManager = &client_->manager();
        services.platMgr = platMgr_.get();
        services.organizations = &manager_->organizationMgr();
        services.documents = &manager_->documentBuz();
        return services;
    }
    // One search's answer, waited for on the main loop.
    TqFTSAnswer search(FTSProtocol& searcher, const std::string& keyword, std::int64_t start,
                       const std::string& domain,
                       std::optional<std::string> dialogId = std::nullopt) {
        // A list rather than a single slot, so that a callback invoked twice shows up in the size
        // check instead of overwriting the first answer.
        std::vector<TqFTSAnswer> answers;
        searcher.search(keyword, start, 30, std::move(dialogId), domain,
                        [&answers](TqFTSAnswer answer) { answers.push_back(std::move(answer)); });
        EXPECT_TRUE(waitFor([&] { return !answers.empty(); }, std::chrono::seconds(60)));
        // Runs what is still queued on the main loop, giving a surplus second answer the chance to
        // arrive before the count is checked.
        TqTestMainLoop::shared().drain();
        EXPECT_EQ(answers.size(), 1u);
        // After a timeout the caller gets a default answer and fails on its own checks, instead of
        // indexing an empty list.
        return answers.empty() ? TqFTSAnswer{} : answers[0];
    }
    // Callers compare a count taken before a search with one taken after it, so commands sent
    // earlier in the test do not matter.
    std::size_t searchesSent() const {
        const auto commands = commandsIn();
        return static_cast<std::size_t>(std::count(commands.begin(), commands.end(), 25101u));
    }
    static std::vector<std::string> titles(const TqFTSAnswer& answer) {
        std::vector<std::string> out;
        // A hit without a title becomes "-", which keeps one entry for each hit and makes the gap
        // visible in a failure message.
        for (const auto& hit : answer.hits) {
            out.push_back(hit.title.value_or("-"));
        }
        return out;
    }
};

TEST_F(BusinessSearchTest, TheLocalPassFindsTheUsersSingleChatsByInitials) {
    const auto alpha = loggedIn(kMobile, kAlpha);
    ASSERT_TRUE(alpha);
    // Chats the store knows by id only, as messages leave them; the
    // conversation list asks the server for their names.
    auto* conversations = platMgr_->platformWithDomain(kAlpha)->dbWithClass<TqDBConversation>();
    ASSERT_TRUE(conversations);
    ASSERT_TRUE(conversations->inTransactionCatchException([&](TqDBConnection& db) {
        conversations->addConversationDialogId(db, "u20002@alpha.tuqora.test");
        conversations->addConversationDialogId(db, "u20003@alpha.tuqora.test");
    }));
    // The callback's list is ignored. The wait below polls the store itself, because the local
    // search matches on names that arrive some time after this call returns.
    manager_->conversationBuz().getConversationList(alpha, [](auto) {});
    ASSERT_TRUE(waitFor([&] { return conversations->getAllSinglePersonList().size() == 2; },
                        std::chrono::seconds(60)));

    auto contacts = std::make_shared<ContactFTS>(services());
    const auto before = searchesSent();
    std::vector<TqFTSAnswer> answers;
    // Called directly instead of through search(), which pumps the loop and would hide whether the
    // answer came before the call returned. A start of -1 asks for the local pass.
    contacts->search("ln", -1, 10, std::nullopt, kAlpha,
                     [&answers](TqFTSAnswer answer) { answers.push_back(std::move(answer)); });
    ASSERT_EQ(answers.size(), 1u) << "the stored chats answer before the call returns";
    EXPECT_EQ(titles(answers[0]), std::vector<std::string>{"李娜"});
    EXPECT_EQ(answers[0].hits[0].dialogId, "u20002@alpha.tuqora.test");
    // Ranges are position and length: "l" matched the first character, giving {0, 1}, and "n" the
    // second, giving {1, 1}.
    EXPECT_EQ(answers[0].hits[0].titleHighLightArray, (std::vector<TqTextRange>{{0, 1}, {1, 1}}));
    // One hit is far below the ten asked for, yet more is reported: the server has not been asked
    // so far, and a next start of 0 is its first page.
    EXPECT_TRUE(answers[0].hasMore);
    EXPECT_EQ(answers[0].nextStart, 0);
    // A full syllable followed by an initial matches too: "wang" covers the first character and
    // "f" the second.
    EXPECT_EQ(titles(search(*contacts, "wangf", -1, kAlpha)), std::vector<std::string>{"王芳"});
    EXPECT_EQ(searchesSent(), before);

    // No stored chat matches: the server's first page.
    const auto server = search(*contacts, "张伟", -1, kAlpha);
    EXPECT_EQ(server.code, 0);
    ASSERT_EQ(titles(server), std::vector<std::string>{"张伟"});
    EXPECT_TRUE(server.hits[0].origin<TqModelOrgMember>());
    // The same start of -1 now costs exactly one command, so an empty local pass goes on to the
    // server by itself, without a second call from the user.
    EXPECT_EQ(searchesSent(), before + 1);
}

TEST_F(BusinessSearchTest, AColleaguesNameIsFoundOnTheServerPageByPage) {
    const auto gamma = loggedIn(kSearchZhaoMobile, kGamma);
    ASSERT_TRUE(gamma);
    auto contacts = std::make_shared<ContactFTS>(services());
    const auto first = search(*contacts, "王", 0, kGamma);
    ASSERT_EQ(first.code, 0) << first.text.value_or("");
    ASSERT_EQ(first.hits.size(), 30u);
    EXPECT_TRUE(first.hasMore);
    // The next start is the old one plus the hits received: 0 + 30 here, and 30 + 30 = 60 for the
    // second page.
    EXPECT_EQ(first.nextStart, 30);
    for (const auto& hit : first.hits) {
        const auto* member = hit.origin<TqModelOrgMember>();
        ASSERT_TRUE(member);
        EXPECT_NE(member->name.value_or("").find("王"), std::string::npos);
        // Missing highlights are read as an empty list, so both cases fail the same check.
        EXPECT_FALSE(hit.titleHighLightArray.value_or(std::vector<TqTextRange>{}).empty());
        EXPECT_EQ(hit.dialogType, 2);
    }

    const auto second = search(*contacts, "王", first.nextStart, kGamma);
    ASSERT_EQ(second.code, 0);
    ASSERT_EQ(second.hits.size(), 30u);
    EXPECT_EQ(second.nextStart, 60);
    // The dialog ids of the first page; the second page must not repeat one, which it would if the
    // start were ignored.
    std::set<std::string> seen;
    for (const auto& hit : first.hits) {
        seen.insert(hit.dialogId.value_or(""));
    }
    for (const auto& hit : second.hits) {
        EXPECT_EQ(seen.count(hit.dialogId.value_or("")), 0u) << "a second page";
    }
}

TEST_F(BusinessSearchTest, ARefusedSearchCarriesTheServersDescription) {
    const auto gamma = loggedIn(kSearchZhaoMobile, kGamma);
    ASSERT_TRUE(gamma);
    std::size_t scripted = 0;
    for (const auto& connection : connections()) {
        // Searching backwards from position 0 can match at the very beginning alone, so this is a
        // prefix test: connections whose listener does not start with the domain are left as they
        // are.
        if (connection.value("listener", std::string()).rfind(kGamma, 0) != 0) {
            continue;
        }
        // The fault is set on every matching connection, since the test does not choose which one
        // carries the search. It names command 25101, so the refusal is aimed at the search.
        const auto reply = server_.control(
            "POST",
            "/connections/" + std::to_string(connection["id"].get<std::uint64_t>()) + "/faults",
            {{"stateCode", {{"code", 9}, {"desc", "搜索服务繁忙"}, {"commands", {25101}}}}});
        ASSERT_EQ(reply.status, 200) << reply.body.dump();
        ++scripted;
    }
    // Without a scripted connection the search would not be refused, and the checks below would
    // fail for a misleading reason.
    ASSERT_GT(scripted, 0u);

    // Through the search task, as the library's and the history's searches go.
    auto task = TqSearchTask::create(TqSearcherFactories::standard(services()));
    // The keyword is kept by the task, not passed with the search, so it has to be set before
    // searchTextWithCount is called.
    task->setKeyWords("王");
    std::vector<TqSearchTask::Answer> answers;
    task->searchTextWithCount(
        30, FTSProtocol::kContacts, std::nullopt, gamma,
        [&answers](TqSearchTask::Answer answer) { answers.push_back(std::move(answer)); });
    ASSERT_TRUE(waitFor([&] { return !answers.empty(); }, std::chrono::seconds(60)));
    TqTestMainLoop::shared().drain();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].code, 9);
    EXPECT_EQ(answers[0].text, "搜索服务繁忙");
    EXPECT_TRUE(answers[0].hits.empty());
    // A refused search still counts as finished, so a caller waiting for the end is released,
    // while the start stays at 0 for a retry.
    EXPECT_TRUE(answers[0].finished);
    EXPECT_EQ(task->nextStartForType(FTSProtocol::kContacts), 0) << "the same page again";
}

TEST_F(BusinessSearchTest, TheLibrarysSearchFindsDocumentsByName) {
    const auto alpha = loggedIn(kMobile, kAlpha);
    ASSERT_TRUE(alpha);
    const std::string library = server_.status().value("resourceServerUrl", std::string());
    // The resource server's address is known at run time only, so it is written into the
    // organization before the searcher is used.
    alpha->organization()->updateInfo(
        [&](TqOrgServerInfo& info) { info.serverAttr.knowledgeBaseUrl = library; });
    auto documents = std::make_shared<TqFTSDocument>(services());
    // The helper's dialogId argument carries the full search address here, built on the same base
    // as knowledgeBaseUrl.
    const auto found =
        search(*documents, "员工", -1, kAlpha, library + "/dms/api/tqclient/search.do");
    ASSERT_EQ(found.code, 0) << found.text.value_or("");
    ASSERT_FALSE(found.hits.empty());
    const auto* file = found.hits[0].origin<TqModelFile>();
    ASSERT_TRUE(file);
    EXPECT_EQ(file->title, "员工手册.pdf");
    // Counting begins at 0 although the search was started with -1: three hits would give 3, not
    // 2.
    EXPECT_EQ(found.nextStart, static_cast<std::int64_t>(found.hits.size()));
}

}  // namespace
