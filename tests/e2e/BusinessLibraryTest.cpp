#include <cstdlib>
#include <filesystem>
#include <future>

#include "Business/Document/TqDocumentBus.h"
#include "e2e/TqBusinessE2eFixture.h"

namespace {

using json = nlohmann::ordered_json;

// The work-document library of the dev server (beside its resource server)
// through the document bus, logged in as 张伟 (u20001@alpha.tuqora.test) in alpha: the
// library's pages and actions, its states, and links it may not follow.
class BusinessLibraryTest : public TqBusinessE2eTest {
protected:
    void SetUp() override {
        TqBusinessE2eTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        auto profile = this->profile(kAlpha, true);
        profile->updateInfo([](TqOrgServerInfo& info) { info.serverIdentity = "alpha-01"; });
        ASSERT_EQ(client_->login(kMobile, profile), 0);

        // The profile the login filled, with the library's address the
        // server list gives.
        library_ = server_.status().value("resourceServerUrl", std::string());
        profile->updateInfo(
            [&](TqOrgServerInfo& info) { info.serverAttr.knowledgeBaseUrl = library_; });
        manager_->organizationMgr().setOrganizations({profile});
        org_ = manager_->organizationMgr().getLocalOrganizaton(kAlpha);
        ASSERT_TRUE(org_);
    }
    bool synchronises() const override { return false; }

    TqDocumentBus& bus() { return manager_->documentBuz(); }

    // One library operation's reply, waited for on the test's main loop.
    template <class Start>
    TqLibraryReply ask(Start start) {
        auto promise = std::make_shared<std::promise<TqLibraryReply>>();
        auto future = promise->get_future();
        int calls = 0;
        start([promise, &calls](TqLibraryReply reply) {
            if (calls++ == 0) {
                promise->set_value(std::move(reply));
            }
        });
        const bool answered = TqTestMainLoop::shared().runUntil(
            [&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
            std::chrono::seconds(20));
        if (!answered) {
            ADD_FAILURE() << "no reply";
            return {};
        }
        TqTestMainLoop::shared().drain();
        EXPECT_EQ(calls, 1);
        return future.get();
    }
    std::string api(const char* action) const { return library_ + "/dms/api/tqclient/" + action; }
    // The cell of that title on the page, or null.
    static const TqModelFile* cell(const TqModelFileStruct& page, const std::string& title) {
        for (const auto& content : page.content) {
            for (const auto& file : content.cells) {
                if (file.title == title) {
                    return &file;
                }
            }
        }
        return nullptr;
    }
    std::vector<json> requests() const {
        const auto reply = server_.control("GET", "/library/requests");
        std::vector<json> out;
        for (const auto& request : reply.body["requests"]) {
            out.push_back(request);
        }
        return out;
    }

    std::shared_ptr<LocalOrganization> org_;
    std::string library_;
};

TEST_F(BusinessLibraryTest, PagesAndTheirActionsLeadThroughTheLibrary) {
    const auto top = ask([&](auto cb) { bus().loginLibbaseAuth(org_, cb); });
    ASSERT_EQ(top.code, 0) << top.desc.value_or("");
    ASSERT_TRUE(top.page);
    EXPECT_EQ(top.page->folderId, "lib:1001:0");
    ASSERT_EQ(top.page->content.size(), 1u);
    ASSERT_TRUE(cell(*top.page, "员工手册.pdf"));
    const auto* products = cell(*top.page, "产品资料");
    ASSERT_TRUE(products);
    const auto& actions = top.page->content[0].actions;
    ASSERT_GE(actions.size(), 4u);
    EXPECT_EQ(actions[1].actionType, "upload");

    // A folder ("0" is success too).
    const auto folder = ask([&](auto cb) {
        bus().queryWorkDocFileList(org_, api("list.do"),
                                   {{"folderId", std::to_string(products->fileId)}}, cb);
    });
    ASSERT_EQ(folder.code, 0) << folder.desc.value_or("");
    ASSERT_TRUE(folder.page && cell(*folder.page, "产品介绍.pptx"));

    // A resource on the server already, registered through the page's
    // upload action, then found by a keyword with a blank and "&".
    TqModelResourceInfo welcome;
    welcome.resourceId = "res-welcome";
    welcome.fileName = "季度 a&b.txt";
    welcome.md5 = "00112233445566778899aabbccddeeff";
    welcome.fileSize = 42;
    const auto registered = ask([&](auto cb) {
        bus().uploadLocalFileToWorkDocument(org_, welcome, *actions[1].action, "欢迎", cb);
    });
    ASSERT_EQ(registered.code, 0) << registered.desc.value_or("");
    const auto found =
        ask([&](auto cb) { bus().rearchWorkDocument(org_, api("search.do"), "季度 a&b", 1, cb); });
    ASSERT_EQ(found.code, 0);
    ASSERT_TRUE(found.data);
    // Results come as one section of a page.
    TqModelFileContent results;
    results.parseJsonData(*found.data);
    TqModelFileStruct resultPage;
    resultPage.content.push_back(results);
    const auto* mine = cell(resultPage, "季度 a&b.txt");
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->value, "res-welcome");
    EXPECT_EQ(mine->subTitle, "欢迎");
    const auto seen = requests();
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(seen[2]["query"]["fileName"], "季度 a&b.txt");
    EXPECT_EQ(seen[2]["query"]["fileSize"], "42");
    EXPECT_EQ(seen[2]["query"]["mimeType"], "text/plain");
    EXPECT_EQ(seen[3]["query"]["searchKey"], "季度 a&b") << "escaped once";
    EXPECT_EQ(seen[3]["query"]["signature"], "***");

    // Removing: one's own file; another's is refused, a missing one too.
    const auto removed =
        ask([&](auto cb) { bus().removeFile(org_, mine->fileId, api("remove.do"), cb); });
    EXPECT_EQ(removed.code, 0) << removed.desc.value_or("");
    const auto handbook = cell(*top.page, "员工手册.pdf")->fileId;
    const auto notMine =
        ask([&](auto cb) { bus().removeFile(org_, handbook, api("remove.do"), cb); });
    EXPECT_EQ(notMine.code, TqLibraryReply::kRefused);
    EXPECT_EQ(notMine.desc, "无权删除该文件");
    const auto gone =
        ask([&](auto cb) { bus().removeFile(org_, mine->fileId, api("remove.do"), cb); });
    EXPECT_EQ(gone.code, TqLibraryReply::kRefused);
    EXPECT_EQ(gone.desc, "文件不存在");
}

TEST_F(BusinessLibraryTest, StatesAndRedirectionsAsTheLibraryAnswers) {
    const json okRedirect = {
        {"response", {{"state", "OK"}, {"redirectionURL", library_ + "/dms/app/backload/7"}}}};
    const json foreignRedirect = {
        {"response",
         {{"state", "OK"}, {"redirectionURL", "https://localhost:1/dms/app/backload/7"}}}};
    ASSERT_EQ(server_
                  .control("POST", "/library/replies",
                           {{"replies",
                             {{{"response", {{"state", "0"}, {"description", ""}}}},
                              {{"response", {{"state", "DENIED"}, {"description", "没有权限"}}}},
                              {{"response", {{"state", ""}}}},
                              {{"files", json::array()}},
                              okRedirect}}})
                  .status,
              200);
    const auto list = [&] {
        return ask([&](auto cb) { bus().queryLibbase(org_, api("list.do"), {}, cb); });
    };
    EXPECT_EQ(list().code, 0);
    const auto denied = list();
    EXPECT_EQ(denied.code, TqLibraryReply::kRefused);
    EXPECT_EQ(denied.desc, "没有权限");
    EXPECT_EQ(list().code, TqLibraryReply::kRefused);
    const auto bare = list();
    EXPECT_EQ(bare.code, 0);
    ASSERT_TRUE(bare.data);
    EXPECT_TRUE(bare.data->contains("files"));

    TqModelResourceInfo existing;
    existing.resourceId = "res-welcome";
    existing.fileName = "welcome.txt";
    // The library sends the client back to its app page, which is followed.
    server_.control("DELETE", "/library/requests");
    const auto followed = ask([&](auto cb) {
        bus().uploadLocalFileToWorkDocument(org_, existing, api("upload.do"), "", cb);
    });
    EXPECT_EQ(followed.code, 0) << followed.desc.value_or("");
    auto seen = requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1]["path"], "/dms/app");
    EXPECT_EQ(seen[1]["query"].size(), 5u) << seen[1].dump();
    // Elsewhere: refused, and nothing more reaches any server.
    server_.control("POST", "/library/replies", {{"replies", {foreignRedirect}}});
    const auto refused = ask([&](auto cb) {
        bus().uploadLocalFileToWorkDocument(org_, existing, api("upload.do"), "", cb);
    });
    EXPECT_EQ(refused.code, TqDocumentBus::kUnsupportedUrl);
    EXPECT_EQ(requests().size(), 3u);
    // Not over plain HTTP either, even to the library's host.
    std::string plain = library_;
    plain.replace(0, 5, "http");
    EXPECT_EQ(ask([&](auto cb) { bus().queryLibbase(org_, plain + "/dms/app", {}, cb); }).code,
              TqDocumentBus::kUnsupportedUrl);
    EXPECT_EQ(requests().size(), 3u);
}

}  // namespace
