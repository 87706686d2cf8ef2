/*
 * Walks a document library through the document bus and checks both the parsed replies and the
 * requests that the server recorded. Each page supplies the next call: its cells give the ids and
 * its actions give the addresses, starting from loginLibbaseAuth(). ask() turns an operation with
 * a callback into a call that returns its reply. The last test queues prepared replies on the
 * server instead, so the order of its calls has to match the queue. Checks on recorded requests go
 * by position, so an added call shifts them.
 */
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
        // A fatal failure in the base SetUp() returns from that function only, so it has to be
        // asked for here before client_ is used.
        if (HasFatalFailure()) {
            return;
        }
        auto profile = this->profile(kAlpha, true);
        profile->updateInfo([](TqOrgServerInfo& info) { info.serverIdentity = "alpha-01"; });
        // Logs in through the client directly and not through the account bus, so the organisation
        // list is filled by hand below.
        ASSERT_EQ(client_->login(kMobile, profile), 0);

        // The profile the login filled, with the library's address the
        // server list gives.
        library_ = server_.status().value("resourceServerUrl", std::string());
        profile->updateInfo(
            [&](TqOrgServerInfo& info) { info.serverAttr.knowledgeBaseUrl = library_; });
        manager_->organizationMgr().setOrganizations({profile});
        // Looked up only after setOrganizations(), which is what makes the domain known to the
        // manager.
        org_ = manager_->organizationMgr().getLocalOrganizaton(kAlpha);
        ASSERT_TRUE(org_);
    }
    bool synchronises() const override { return false; }

    // Hides the fixture's bus() of the same name, through which the account tests reach the
    // account bus.
    TqDocumentBus& bus() { return manager_->documentBuz(); }

    // One library operation's reply, waited for on the test's main loop.
    template <class Start>
    TqLibraryReply ask(Start start) {
        auto promise = std::make_shared<std::promise<TqLibraryReply>>();
        auto future = promise->get_future();
        int calls = 0;
        start([promise, &calls](TqLibraryReply reply) {
            // Only the first reply is stored, because a second set_value() would throw; further
            // ones are just counted.
            if (calls++ == 0) {
                promise->set_value(std::move(reply));
            }
        });
        // Polls the future with a zero wait while the main loop runs. Blocking on it instead would
        // stop the very loop on which the reply is awaited.
        const bool answered = TqTestMainLoop::shared().runUntil(
            [&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
            std::chrono::seconds(20));
        // Leaves before future.get(), which would block for ever without a reply. The caller
        // receives an empty reply, and the test is already marked as failed.
        if (!answered) {
            ADD_FAILURE() << "no reply";
            return {};
        }
        // Runs what is still queued before the count is checked, so that a second reply is
        // noticed.
        TqTestMainLoop::shared().drain();
        EXPECT_EQ(calls, 1);
        return future.get();
    }
    std::string api(const char* action) const { return library_ + "/dms/api/tqclient/" + action; }
    // The cell of that title on the page, or null.
    static const TqModelFile* cell(const TqModelFileStruct& page, const std::string& title) {
        // Takes the first match over all sections of the page. The result points into the page, so
        // the reply that holds it must outlive the pointer.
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
        // Returns what the server has recorded so far, in order of arrival; a DELETE on the same
        // path starts the record afresh.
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
    EXPECT_EQ(top.page->folderId, "libroot");
    EXPECT_EQ(top.page->currentFolderId(), 0);
    ASSERT_EQ(top.page->content.size(), 1u);
    ASSERT_TRUE(cell(*top.page, "员工手册.pdf"));
    // This pointer into top.page supplies the id for the next call, and its cellType, lib, matches
    // the parameter name libId used there.
    const auto* products = cell(*top.page, "产品资料");
    ASSERT_TRUE(products);
    EXPECT_EQ(products->cellType, "lib");
    // The child listing, the root's own listing, the delete; the search in
    // the header; no uploads at the root.
    const auto& actions = top.page->content[0].actions;
    // The position in this list carries meaning: the first action lists a child whose id the
    // caller adds, and the second lists this folder itself with the id already in the address.
    ASSERT_EQ(actions.size(), 3u);
    EXPECT_EQ(actions[0].action, api("list.do"));
    EXPECT_EQ(actions[1].action, api("list.do?libId=0"));
    EXPECT_EQ(actions[2].actionType, "delete");
    ASSERT_TRUE(top.page->content[0].headerView);
    EXPECT_EQ(top.page->content[0].headerView->actions.at(0).action, api("search.do?folderId=0"));
    EXPECT_FALSE(top.page->navigationRight);

    // A library ("0" is success too), named by its type.
    const auto library = ask([&](auto cb) {
        bus().queryWorkDocFileList(org_, api("list.do"),
                                   {{"libId", std::to_string(products->fileId)}}, cb);
    });
    ASSERT_EQ(library.code, 0) << library.desc.value_or("");
    ASSERT_TRUE(library.page && cell(*library.page, "产品介绍.pptx"));
    EXPECT_EQ(library.page->currentFolderId(), products->fileId);
    EXPECT_EQ(library.page->content[0].page, 1);
    ASSERT_TRUE(library.page->navigationRight);
    // A reference into library.page, used again for the registration below; at() throws if the
    // page offers no such button or action.
    const auto& upload = library.page->navigationRight->subButtons.at(0).actions.at(0);
    EXPECT_EQ(upload.actionType, "upload");

    // A resource on the server already, registered through the page's
    // upload action (the library sends the client back to its app page),
    // then found by a keyword with a blank and "&" in that library.
    TqModelResourceInfo welcome;
    welcome.resourceId = "res-welcome";
    welcome.fileName = "季度 a&b.txt";
    welcome.md5 = "00112233445566778899aabbccddeeff";
    welcome.fileSize = 42;
    const auto registered = ask([&](auto cb) {
        bus().uploadLocalFileToWorkDocument(org_, welcome, *upload.action, "欢迎", cb);
    });
    ASSERT_EQ(registered.code, 0) << registered.desc.value_or("");
    // The address comes from this library's own header, not from the one at the root with
    // folderId=0, so the search starts in the right place.
    const std::string search = library.page->content[0].headerView->actions.at(0).action.value();
    const auto found =
        ask([&](auto cb) { bus().rearchWorkDocument(org_, search, "季度 a&b", 1, cb); });
    ASSERT_EQ(found.code, 0);
    ASSERT_TRUE(found.data);
    // Results come as one section of a page.
    TqModelFileContent results;
    results.parseJsonData(*found.data);
    TqModelFileStruct resultPage;
    resultPage.content.push_back(results);
    // Wrapping the section in a page is what lets cell() search the results.
    const auto* mine = cell(resultPage, "季度 a&b.txt");
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->value, "res-welcome");
    // 42 bytes are about 0.04 KB, shown as 0.0KB. Comparing rfind() from position 0 with 0 tests
    // the beginning only, so the day after the comma is left open.
    EXPECT_EQ(mine->subTitle.value_or("").rfind("0.0KB,", 0), 0u) << "its size and day";
    EXPECT_EQ(mine->fileType, "txt");
    const auto seen = requests();
    // The requests in order are the root page, the library's listing, the upload, the redirection
    // it led to and the search, which makes positions 2 to 4 the ones checked here.
    ASSERT_GE(seen.size(), 5u);
    EXPECT_EQ(seen[2]["query"]["fileName"], "季度 a&b.txt");
    EXPECT_EQ(seen[2]["query"]["fileSize"], "42");
    // The resource was given no type, so this value has to come from the txt ending of its name.
    EXPECT_EQ(seen[2]["query"]["mimeType"], "text/plain");
    EXPECT_EQ(seen[3]["path"], "/dms/app");
    // The server shows the text after decoding it, so a keyword escaped twice would still contain
    // percent signs here.
    EXPECT_EQ(seen[4]["query"]["searchKey"], "季度 a&b") << "escaped once";
    EXPECT_EQ(seen[4]["query"]["signature"], "***");

    // Removing: one's own file; another's is refused, a missing one too.
    const auto removed =
        ask([&](auto cb) { bus().removeFile(org_, mine->fileId, api("remove.do"), cb); });
    EXPECT_EQ(removed.code, 0) << removed.desc.value_or("");
    const auto handbook = cell(*top.page, "员工手册.pdf")->fileId;
    const auto notMine =
        ask([&](auto cb) { bus().removeFile(org_, handbook, api("remove.do"), cb); });
    EXPECT_EQ(notMine.code, TqLibraryReply::kRefused);
    EXPECT_EQ(notMine.desc, "无权删除该文件");
    // The same id a second time: removing what is already gone is refused and not counted as a
    // success.
    const auto gone =
        ask([&](auto cb) { bus().removeFile(org_, mine->fileId, api("remove.do"), cb); });
    EXPECT_EQ(gone.code, TqLibraryReply::kRefused);
    EXPECT_EQ(gone.desc, "文件不存在");
}

TEST_F(BusinessLibraryTest, FoldersPageByTwentyAndOfferWhatTheyAllow) {
    const auto top = ask([&](auto cb) { bus().loginLibbaseAuth(org_, cb); });
    ASSERT_TRUE(top.page);
    const auto* rules = cell(*top.page, "制度文件");
    ASSERT_TRUE(rules);
    const auto open = [&](const char* name, const TqModelFileStruct& from) {
        const auto* item = cell(from, name);
        EXPECT_TRUE(item) << name;
        return ask([&](auto cb) {
            bus().queryWorkDocFileList(
                org_, api("list.do"),
                {{item->cellType.value_or("") + "Id", std::to_string(item->fileId)}}, cb);
        });
    };
    const auto lib = open("制度文件", *top.page);
    ASSERT_TRUE(lib.page);
    const auto staff = open("人事制度", *lib.page);
    ASSERT_TRUE(staff.page);
    ASSERT_TRUE(cell(*staff.page, "考勤与休假")) << "folders hold folders";
    EXPECT_EQ(staff.page->content[0].cells.size(), 20u);
    // The folder's own listing already holds its id, so pageOf() adds nothing but the page number.
    const std::string own = staff.page->content[0].actions.at(1).action.value();
    const auto pageOf = [&](int number) {
        return ask([&](auto cb) {
            bus().queryWorkDocFileList(org_, own, {{"page", std::to_string(number)}}, cb);
        });
    };
    const auto second = pageOf(2);
    ASSERT_TRUE(second.page);
    EXPECT_EQ(second.page->content[0].page, 2);
    // 20 entries on the first page and 6 on the second make 26. Page 3 lies past the end and is
    // answered with an empty section, not with an error.
    EXPECT_EQ(second.page->content[0].cells.size(), 6u);
    const auto third = pageOf(3);
    ASSERT_TRUE(third.page);
    EXPECT_TRUE(third.page->content[0].cells.empty());

    // Uploading and searching are offered independently: the archive has a search header but no
    // upload button, and the course folder has it the other way round.
    const auto archive = open("历史归档", *lib.page);
    ASSERT_TRUE(archive.page);
    EXPECT_FALSE(archive.page->navigationRight) << "no uploads";
    EXPECT_TRUE(archive.page->content[0].headerView);
    const auto products = open("产品资料", *top.page);
    const auto courses = open("培训课件", *products.page);
    ASSERT_TRUE(courses.page);
    EXPECT_FALSE(courses.page->content[0].headerView) << "no search";
    EXPECT_TRUE(courses.page->navigationRight);
}

TEST_F(BusinessLibraryTest, StatesAndRedirectionsAsTheLibraryAnswers) {
    const json okRedirect = {
        {"response", {{"state", "OK"}, {"redirectionURL", library_ + "/dms/app/backload/7"}}}};
    // The path is the same as in okRedirect, so only the address before it can make the
    // difference.
    const json foreignRedirect = {
        {"response",
         {{"state", "OK"}, {"redirectionURL", "https://localhost:1/dms/app/backload/7"}}}};
    // The replies are used up one per request in this order: four for the calls of list() and the
    // fifth for the upload after them. A further request in between would shift the rest.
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
    // State 0 counts as success just as OK does.
    EXPECT_EQ(list().code, 0);
    const auto denied = list();
    EXPECT_EQ(denied.code, TqLibraryReply::kRefused);
    EXPECT_EQ(denied.desc, "没有权限");
    // An empty state is a refusal; only a reply without any response object, like the next one,
    // passes without a state, and its body is handed on as data.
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
    // The record was cleared just before, so these two are the upload itself and the app page it
    // was sent on to.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1]["path"], "/dms/app");
    EXPECT_EQ(seen[1]["query"].size(), 5u) << seen[1].dump();
    // Elsewhere: refused, and nothing more reaches any server.
    server_.control("POST", "/library/replies", {{"replies", {foreignRedirect}}});
    const auto refused = ask([&](auto cb) {
        bus().uploadLocalFileToWorkDocument(org_, existing, api("upload.do"), "", cb);
    });
    EXPECT_EQ(refused.code, TqDocumentBus::kUnsupportedUrl);
    // The record was not cleared this time: the third request is the upload that received the
    // foreign address, and nothing was sent after it.
    EXPECT_EQ(requests().size(), 3u);
    // Not over plain HTTP either, even to the library's host.
    std::string plain = library_;
    // Replaces the five letters of https with http and leaves host and port as they are, which
    // relies on the library's address beginning with https.
    plain.replace(0, 5, "http");
    EXPECT_EQ(ask([&](auto cb) { bus().queryLibbase(org_, plain + "/dms/app", {}, cb); }).code,
              TqDocumentBus::kUnsupportedUrl);
    // Still three, so the plain address was turned down before a request reached the library.
    EXPECT_EQ(requests().size(), 3u);
}

}  // namespace
