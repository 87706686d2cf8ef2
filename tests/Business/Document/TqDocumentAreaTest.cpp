#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>

#include "Business/Document/TqDocumentBus.h"
#include "Business/Document/TqFavoriteBus.h"
#include "Business/TqBusinessFixture.h"
#include "Business/TqBuzEvents.h"
#include "Business/TqScriptedResourceService.h"
#include "TqProtocol/TqServicesRegistration.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqNotification.h"

namespace {

using json = nlohmann::ordered_json;

constexpr const char* kDocumentDomain = "alpha.test";
constexpr const char* kLibrary = "https://kb.alpha.test:8443";

// The log lines of a test, through the log front's line sink.
std::mutex g_linesMutex;
std::vector<std::string> g_lines;
void gatherLine(int, const char*, int, const char*, std::string_view message) {
    std::lock_guard lock(g_linesMutex);
    g_lines.emplace_back(message);
}

// The buses of documents and favourites over the service layer on the fake
// hub, with the resource service faked: uploads end when the test says,
// URL fetches answer as scripted.
class TqDocumentAreaTest : public TqBusinessTest {
protected:
    void SetUp() override {
        TqBusinessTest::SetUp();
        tqRegisterServices(*serviceManager_);
        resources_ = std::make_shared<TqScriptedResourceService>(transport_);
        serviceManager_->addService(resources_);
        makeManager();
        org_ = onlineAccount(kDocumentDomain);
        org_->organization()->updateInfo(
            [](TqOrgServerInfo& info) { info.serverAttr.knowledgeBaseUrl = kLibrary; });
        progress_ = TqNotification::observe<TqResourceStateEvent>(
            [this](const TqResourceStateEvent& event, const std::string& domain) {
                progressSeen_.push_back(domain + ":" + event.resId + ":" +
                                        std::to_string(int(event.progress)));
            });
    }
    void TearDown() override {
        progress_.reset();
        TqBusinessTest::TearDown();
    }

    TqDocumentBus& documents() { return manager_->documentBuz(); }
    TqFavoriteBus& favorites() { return manager_->favoriteBuz(); }

    // The packets sent, as "command:body" without the base fields.
    std::vector<std::string> sent() const {
        std::vector<std::string> out;
        for (const auto& packet : transport_->sent()) {
            out.push_back(std::to_string(packet.package->getPtclModelType()) + ":" +
                          own(packet.body).dump());
        }
        return out;
    }
    static json own(json body) {
        for (const char* base : {"sessionId", "recordDomain", "orgId", "intervals"}) {
            body.erase(base);
        }
        return body;
    }
    // A library request's completion, kept.
    TqDocumentBus::LibraryCallback keep(std::vector<TqLibraryReply>& replies) {
        return [&replies](TqLibraryReply reply) { replies.push_back(std::move(reply)); };
    }
    // The query parameters of a fetched URL.
    static TqQueryParams paramsOf(const std::string& url) {
        return URLHelper::URLDecode(url).second.value_or(TqQueryParams{});
    }
    static TqModelResourceInfo localFile(const std::filesystem::path& path, std::string id) {
        TqModelResourceInfo info;
        info.resourceId = std::move(id);
        info.localPath = path.string();
        return info;
    }
    std::filesystem::path writeFile(const char* name, const std::string& content) {
        const auto path = home() / name;
        std::ofstream(path) << content;
        return path;
    }

    std::shared_ptr<TqScriptedResourceService> resources_;
    std::shared_ptr<LocalOrganization> org_;
    TqSubscription progress_;
    std::vector<std::string> progressSeen_;
};

TEST_F(TqDocumentAreaTest, PlainRequestsSendTheirPacketAndHandOnTheResponseOnceOnTheMainQueue) {
    transport_->responder = [](const TqRequestPackage&) {
        return json{{"stateCode", 7}, {"stateDesc", "refused"}};
    };
    std::vector<std::pair<int, std::int32_t>> answers;
    const auto note = [&answers](int tag) {
        return [&answers, tag](auto response) {
            EXPECT_TRUE(TqTestMainLoop::shared().isCurrent());
            answers.emplace_back(tag, response->stateCode);
        };
    };
    documents().queryPreDocuments(org_, 0, 0, note(13102));
    documents().createDocument(org_, "r1", "a.pdf", "application/pdf", "d", 3, note(13101));
    documents().deleteDocument(org_, 9, note(13103));
    documents().saveToMyDocuments(org_, "r2", "b.txt", note(13104));
    favorites().createFavorite(501, "beta.test", 0, org_, note(11101));
    favorites().removeFavorite(8, org_, note(11102));
    favorites().queryHistotyFavorite(8, 20, org_, note(11103));
    favorites().queryNewFavorite(8, 20, org_, note(11104));
    settle();

    EXPECT_EQ(
        sent(),
        (std::vector<std::string>{
            R"(13102:{"documentId":0,"count":0})",
            R"(13101:{"resourceId":"r1","documentName":"a.pdf","mimeType":"application/pdf","descr":"d","folderId":3})",
            R"(13103:{"documentId":9})", R"(13104:{"documentName":"b.txt","resourceId":"r2"})",
            R"(11101:{"sourceId":501,"sourceCategory":0})", R"(11102:{"favoriteId":8})",
            R"(11103:{"favoriteId":8,"count":20})", R"(11104:{"favoriteId":8,"count":20})"}));
    std::sort(answers.begin(), answers.end());
    EXPECT_EQ(answers, (std::vector<std::pair<int, std::int32_t>>{{11101, 7},
                                                                  {11102, 7},
                                                                  {11103, 7},
                                                                  {11104, 7},
                                                                  {13101, 7},
                                                                  {13102, 7},
                                                                  {13103, 7},
                                                                  {13104, 7}}));
}

TEST_F(TqDocumentAreaTest, FirstNewerPageIsTheNewestOlderPageInTheShapeOfANewerPage) {
    struct Case {
        json answer;
        std::int32_t state;
        std::size_t favourites;
    };
    for (const Case& c :
         {Case{{{"stateCode", 0}, {"favorites", {{{"id", 31}}, {{"id", 30}}}}}, 0, 2},
          Case{{{"stateCode", 12}, {"stateDesc", "busy"}}, 12, 0}}) {
        transport_->responder = [&](const TqRequestPackage&) { return c.answer; };
        std::vector<std::pair<std::shared_ptr<TqRespQueryNewFavorite>, bool>> pages;
        favorites().getNewFavorites(
            0, 20, org_, [&](auto response, bool isLast) { pages.emplace_back(response, isLast); });
        settle();
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(transport_->sent().back().package->getPtclModelType(), 11103);
        EXPECT_EQ(own(transport_->sent().back().body), (json{{"favoriteId", 0}, {"count", 20}}));
        EXPECT_EQ(pages[0].first->stateCode, c.state);
        EXPECT_EQ(pages[0].first->favorites.size(), c.favourites);
        EXPECT_FALSE(pages[0].second);
    }
    transport_->responder = [](const TqRequestPackage&) { return json{{"stateCode", 0}}; };
    int older = 0;
    favorites().getNewFavorites(30, 20, org_, [&](auto, bool isLast) { older += isLast ? 10 : 1; });
    favorites().getHistoryFavorites(30, 20, org_,
                                    [&](auto, bool isLast) { older += isLast ? 10 : 1; });
    settle();
    EXPECT_EQ(older, 2);
    EXPECT_EQ(transport_->sent().at(2).package->getPtclModelType(), 11104);
    EXPECT_EQ(transport_->sent().at(3).package->getPtclModelType(), 11103);
}

TEST_F(TqDocumentAreaTest, UploadToMyDocumentsCreatesFromTheUploadedRecordOrAnswersTheFailure) {
    transport_->responder = [](const TqRequestPackage&) { return json{{"stateCode", 0}}; };
    std::vector<std::shared_ptr<TqRespCreateDocument>> created;
    const auto keepCreated = [&created](auto response) { created.push_back(response); };

    // Already on the server: created at once, nothing uploaded.
    TqModelResourceInfo remote;
    remote.resourceId = "r-remote";
    remote.fileName = "plan.pdf";
    remote.mimeType = "application/pdf";
    documents().uploadLocalFileToMyDocument(org_, remote, keepCreated);
    settle();
    ASSERT_EQ(created.size(), 1u);
    EXPECT_TRUE(resources_->uploads().empty());
    EXPECT_EQ(
        sent().back(),
        R"(13101:{"resourceId":"r-remote","documentName":"plan.pdf","mimeType":"application/pdf","descr":"","folderId":0})");

    // A local file: read, uploaded, progress under the caller's id; a
    // failure answers its code and creates nothing.
    const auto file = writeFile("notes.txt", "hello");
    documents().uploadLocalFileToMyDocument(org_, localFile(file, "r-local"), keepCreated);
    settle();
    ASSERT_EQ(resources_->uploads().size(), 1u);
    auto upload = resources_->uploads()[0];
    EXPECT_EQ(upload.resouceInfo.fileName, "notes.txt");
    EXPECT_EQ(upload.resouceInfo.size, 5u);
    EXPECT_EQ(upload.resouceInfo.md5, "5d41402abc4b2a76b9719d911017c592");
    auto renamed = upload.resouceInfo;
    renamed.resourceId = "r-server";
    upload.progressBlock(renamed, 40);
    upload.finishBlock(renamed, -13, std::string("offline"));
    settle();
    EXPECT_EQ(progressSeen_, std::vector<std::string>{"alpha.test:r-local:40"});
    ASSERT_EQ(created.size(), 2u);
    EXPECT_EQ(created[1]->stateCode, -13);
    EXPECT_EQ(created[1]->stateDesc, "offline");
    EXPECT_FALSE(created[1]->document);
    EXPECT_EQ(transport_->sent().size(), 1u);
    EXPECT_TRUE(resources_->cancelled().empty());

    // Success: the document is made of what the upload answered.
    documents().uploadLocalFileToMyDocument(org_, localFile(file, "r-local"), keepCreated);
    settle();
    resources_->uploads().at(1).finishBlock(renamed, 0, std::nullopt);
    settle();
    ASSERT_EQ(created.size(), 3u);
    EXPECT_EQ(
        sent().back(),
        R"(13101:{"resourceId":"r-server","documentName":"notes.txt","mimeType":"text/plain","descr":"","folderId":0})");
}

TEST_F(TqDocumentAreaTest, LibraryRepliesAreReadByTheirEnvelope) {
    QrLog::setLineSink(&gatherLine);
    struct Case {
        const char* name;
        TqScriptedResourceService::Fetch fetch;
        std::int32_t code;
        std::optional<std::string> desc;
        std::optional<json> data;
    };
    const json ok = {{"response", {{"state", "OK"}, {"description", "fine"}, {"id", "lib:1:0"}}}};
    const json zero = {{"response", {{"state", "0"}}}};
    const json no = {{"response", {{"state", "NO_RIGHT"}, {"description", "无权"}}}};
    const json empty = {{"response", {{"state", ""}, {"description", "空"}}}};
    const json numeric = {{"response", {{"state", 0}}}};
    const json flat = {{"response", "OK"}};
    const json bare = {{"files", json::array()}};
    const Case cases[] = {
        {"OK", {0, std::nullopt, ok}, 0, std::nullopt, ok["response"]},
        {"0", {0, std::nullopt, zero}, 0, std::nullopt, zero["response"]},
        {"refused", {0, std::nullopt, no}, 1, "无权", no["response"]},
        {"empty state", {0, std::nullopt, empty}, 1, "空", empty["response"]},
        {"state not text", {0, std::nullopt, numeric}, 1, std::nullopt, numeric["response"]},
        {"response not object", {0, std::nullopt, flat}, 1, std::nullopt, json("OK")},
        {"no envelope", {0, std::nullopt, bare}, 0, std::nullopt, bare},
        {"nothing decoded", {0, std::nullopt, std::nullopt}, 0, std::nullopt, std::nullopt},
        {"HTTP failure",
         {-1011, std::string("status 500"), std::nullopt},
         -1011,
         "status 500",
         std::nullopt},
    };
    for (const Case& c : cases) {
        resources_->responder = [&](const std::string&) { return c.fetch; };
        std::vector<TqLibraryReply> replies;
        documents().queryLibbase(org_, std::string(kLibrary) + "/dms/list.do", {}, keep(replies));
        settle();
        ASSERT_EQ(replies.size(), 1u) << c.name;
        EXPECT_EQ(replies[0].code, c.code) << c.name;
        EXPECT_EQ(replies[0].desc, c.desc) << c.name;
        EXPECT_EQ(replies[0].data ? std::optional(*replies[0].data) : std::nullopt, c.data)
            << c.name;
    }

    // A refusal is logged with its URL, never with the signature.
    QrLog::setLineSink(nullptr);
    {
        std::lock_guard lock(g_linesMutex);
        int refusals = 0;
        for (const auto& line : g_lines) {
            if (line.find("queryLibbase error request url:") != std::string::npos) {
                ++refusals;
                EXPECT_NE(line.find(std::string(kLibrary) + "/dms/list.do,"), std::string::npos)
                    << line;
                EXPECT_EQ(line.find("signature"), std::string::npos) << line;
                EXPECT_EQ(line.find("sessionId"), std::string::npos) << line;
            }
        }
        EXPECT_EQ(refusals, 4);
    }

    // Operations that answer a page: the login keeps the raw refusal, the
    // file list none.
    resources_->responder = [&](const std::string&) {
        return TqScriptedResourceService::Fetch{0, {}, no};
    };
    // Replies of separate requests may come in any order: one at a time.
    std::vector<TqLibraryReply> replies;
    documents().loginLibbaseAuth(org_, keep(replies));
    settle();
    documents().queryWorkDocFileList(org_, std::string(kLibrary) + "/dms/list.do", {},
                                     keep(replies));
    settle();
    resources_->responder = [&](const std::string&) {
        return TqScriptedResourceService::Fetch{0, {}, ok};
    };
    documents().loginLibbaseAuth(org_, keep(replies));
    settle();
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(replies[0].code, 1);
    EXPECT_TRUE(replies[0].data);
    EXPECT_EQ(replies[1].code, 1);
    EXPECT_FALSE(replies[1].data);
    ASSERT_TRUE(replies[2].page);
    EXPECT_EQ(replies[2].page->folderId, "lib:1:0");
    const auto urls = resources_->urls();
    ASSERT_GE(urls.size(), 3u);
    EXPECT_EQ(urls[urls.size() - 3].rfind(std::string(kLibrary) + "/dms/api/tqclient/auth.do?", 0),
              0u);
}

TEST_F(TqDocumentAreaTest, LibraryRequestsGoOnlyToHttpsLinksOfTheLibrarysOrigin) {
    std::vector<TqLibraryReply> replies;
    for (const std::string url :
         {"http://kb.alpha.test:8443/dms/list.do", "https://kb.alpha.test/dms/list.do",
          "https://evil.test:8443/dms/list.do", "https://kb.alpha.test:8443@evil.test/x",
          "/dms/list.do", ""}) {
        documents().queryLibbase(org_, url, {}, keep(replies));
    }
    documents().queryLibbase(org_, "HTTPS://KB.alpha.test:8443/dms/list.do", {}, keep(replies));
    settle();
    ASSERT_EQ(replies.size(), 7u);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(replies[i].code, TqDocumentBus::kUnsupportedUrl) << i;
    }
    EXPECT_EQ(replies[6].code, 0);
    EXPECT_EQ(resources_->urls().size(), 1u);
}

TEST_F(TqDocumentAreaTest, SearchKeywordIsEscapedOnceAndItsUrlLeftAsTheLibraryWroteIt) {
    std::vector<TqLibraryReply> replies;
    const std::string search = std::string(kLibrary) + "/dms/search.do?scope=全部";
    documents().rearchWorkDocument(org_, search, "季度 a&b", 1, keep(replies));
    documents().rearchWorkDocument(org_, search, "季度 a&b", 2, keep(replies));
    documents().queryWorkDocFileList(org_, search, {{"name", "a b"}}, keep(replies));
    settle();
    const auto urls = resources_->urls();
    ASSERT_EQ(urls.size(), 3u);
    EXPECT_NE(urls[0].find("/dms/search.do?scope=全部&"), std::string::npos) << urls[0];
    EXPECT_NE(urls[0].find("searchKey=%E5%AD%A3%E5%BA%A6%20a%26b"), std::string::npos) << urls[0];
    EXPECT_NE(urls[2].find("/dms/search.do?scope=%E5%85%A8%E9%83%A8&"), std::string::npos)
        << urls[2];
    EXPECT_NE(urls[2].find("name=a%20b"), std::string::npos) << urls[2];
    // Pages 1 and 2 differ only in the signature's time and nonce.
    auto first = paramsOf(urls[0]);
    auto second = paramsOf(urls[1]);
    EXPECT_EQ(first.at("searchKey"), "季度 a&b");
    EXPECT_EQ(first.at("record_domain"), kDocumentDomain);
    for (const char* changing : {"timestamp", "nonce", "signature"}) {
        EXPECT_TRUE(first.erase(changing) && second.erase(changing)) << changing;
    }
    EXPECT_EQ(first, second);
}

TEST_F(TqDocumentAreaTest, LibraryUploadFollowsTheLibrarysNextStep) {
    const std::string registerUrl = std::string(kLibrary) + "/dms/upload.do?folderId=4";
    const auto file = writeFile("report.pdf", "%PDF-1.4");
    std::vector<json> answers;
    resources_->responder = [&](const std::string&) {
        json next = answers.empty() ? json{{"response", {{"state", "OK"}}}} : answers.front();
        if (!answers.empty()) {
            answers.erase(answers.begin());
        }
        return TqScriptedResourceService::Fetch{0, std::nullopt, next};
    };
    const auto uploadAndFinish = [&](std::int64_t code) {
        std::vector<TqLibraryReply> replies;
        documents().uploadLocalFileToWorkDocument(org_, localFile(file, "r-lib"), registerUrl,
                                                  "tag1,tag2", keep(replies));
        settle();
        auto upload = resources_->uploads().back();
        auto uploaded = upload.resouceInfo;
        uploaded.fileSize = 0;
        upload.progressBlock(uploaded, 100);
        upload.finishBlock(uploaded, code,
                           code ? std::optional<std::string>("failed") : std::nullopt);
        settle();
        return replies;
    };

    // A redirection holding "backload": its part before "/backload", with
    // nothing but the signature.
    answers = {
        {{"response",
          {{"state", "OK"}, {"redirectionURL", std::string(kLibrary) + "/dms/app/backload/x"}}}},
        {{"response", {{"state", "0"}, {"id", "lib:1:4"}}}}};
    auto replies = uploadAndFinish(0);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].code, 0);
    EXPECT_EQ(replies[0].data->value("id", ""), "lib:1:4");
    auto urls = resources_->urls();
    ASSERT_EQ(urls.size(), 2u);
    auto registration = paramsOf(urls[0]);
    EXPECT_EQ(registration.at("fileName"), "report.pdf");
    EXPECT_EQ(registration.at("resourceId"), "r-lib");
    EXPECT_EQ(registration.at("fileTags"), "tag1,tag2");
    EXPECT_EQ(registration.at("mimeType"), "application/pdf");
    EXPECT_EQ(registration.at("md5"), "914240125319291c7cb7e712e419b254");
    EXPECT_EQ(registration.at("fileSize"), "8");
    EXPECT_EQ(URLHelper::URLDecode(urls[1]).first, std::string(kLibrary) + "/dms/app");
    std::vector<std::string> names;
    for (const auto& [name, value] : paramsOf(urls[1])) {
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"nonce", "record_domain", "sessionId", "signature",
                                               "timestamp"}));
    EXPECT_EQ(progressSeen_, std::vector<std::string>{"alpha.test:r-lib:100"});

    // A redirection to another origin is not followed.
    answers = {
        {{"response", {{"state", "OK"}, {"redirectionURL", "https://evil.test/app/backload/x"}}}}};
    replies = uploadAndFinish(0);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].code, TqDocumentBus::kUnsupportedUrl);
    EXPECT_EQ(resources_->urls().size(), 3u);

    // A page: its first action.
    answers = {
        {{"response",
          {{"state", "OK"},
           {"content",
            {{{"actions", {{{"action", std::string(kLibrary) + "/dms/list.do?folderId=4"}}}}}}}}}}};
    replies = uploadAndFinish(0);
    urls = resources_->urls();
    ASSERT_EQ(urls.size(), 5u);
    EXPECT_EQ(URLHelper::URLDecode(urls[4]).first, std::string(kLibrary) + "/dms/list.do");
    EXPECT_EQ(paramsOf(urls[4]).at("folderId"), "4");

    // A failed upload is cancelled before the caller hears of it.
    replies = uploadAndFinish(-1005);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].code, -1005);
    EXPECT_EQ(resources_->cancelled(), std::vector<std::string>{"r-lib"});
    EXPECT_EQ(resources_->urls().size(), 5u);

    // A resource on the server already: registered at once, no upload, and
    // only a redirection is followed.
    TqModelResourceInfo remote;
    remote.resourceId = "r-remote";
    remote.fileName = "a.txt";
    remote.size = 99;
    remote.fileSize = 0;
    answers = {
        {{"response",
          {{"state", "OK"},
           {"content", {{{"actions", {{{"action", std::string(kLibrary) + "/dms/x"}}}}}}}}}}};
    replies.clear();
    const auto uploadsBefore = resources_->uploads().size();
    documents().uploadLocalFileToWorkDocument(org_, remote, registerUrl, "", keep(replies));
    settle();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].code, 0);
    EXPECT_EQ(resources_->uploads().size(), uploadsBefore);
    EXPECT_EQ(resources_->urls().size(), 6u);
    EXPECT_EQ(paramsOf(resources_->urls().back()).at("fileSize"), "0");
    EXPECT_EQ(progressSeen_.size(), 4u);
}

}  // namespace
