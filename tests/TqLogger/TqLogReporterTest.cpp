/*
 * Sends crash, log, call and statistics files through a TqLogReporter to a local HTTP server, then
 * checks the requests it received and which files are gone. An upload first asks for a token with
 * a GET, then posts a file, and deletes it when the answer is JSON with the number 0 as errcode.
 * Base addresses and the native id reach the reporter as callbacks that read the fixture's
 * members, so a test can change them between runs. The posts finish on a background queue, so
 * tests that upload wait for the executor to become idle before they look at requests or files.
 */
#include "TqLogger/TqLogReporter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "Platform/TqClock.h"
#include "Platform/TqExecutor.h"
#include "Platform/TqUserDefaults.h"
#include "TqLogger/TqLoggerDevice.h"
#include "TqLogger/TqLoggerHttpClient.h"
#include "TqLogger/TqLoggerUtils.h"
#include "TqLogger/TqStatFile.h"
#include "TqLogger/TqVoipReporter.h"
#include "support/TqHttpFixture.h"
#include "support/TqTestHome.h"

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

namespace {

using Response = TqHttpFixture::Response;
using Request = TqHttpFixture::Request;

// A server that hands out the token "t" and answers every upload with
// `uploadAnswer`.
TqHttpFixture::Responder server(Response uploadAnswer,
                                Response tokenAnswer = {200, R"({"access_token":"t"})"}) {
    // Both answers are copied into the closure, since the fixture calls it long after server() has
    // returned.
    return [uploadAnswer, tokenAnswer](const Request& request) {
        // The name has 25 characters. The length is tested first because size() - 25 would wrap
        // around on a shorter path and make compare() throw. Matching the end of the path serves
        // the "/log" and "/stat" bases alike.
        const bool token =
            request.path.size() >= 25 &&
            request.path.compare(request.path.size() - 25, 25, "GetUploadDataStateServlet") == 0;
        return token ? tokenAnswer : uploadAnswer;
    };
}

// Holds everything a running post may use: the server, the HTTP client and the values behind the
// callbacks. They outlive each reporter, which the tests create as a temporary.
class TqLogReporterTest : public TqTestHome {
protected:
    void SetUp() override {
        TqTestHome::SetUp();
        // Accepts every upload unless a test sets another responder.
        fixture_ = std::make_unique<TqHttpFixture>(server({200, R"({"errcode":0})"}));
        logURL_ = fixture_->baseUrl() + "/log";
        statURL_ = fixture_->baseUrl() + "/stat";
    }
    void TearDown() override {
        // Posts still under way need the server, so they must finish before it is destroyed and
        // before the home folder is taken down.
        settle();
        fixture_.reset();
        TqTestHome::TearDown();
    }

    // Used as a temporary, the reporter may be gone while its posts still run. The callbacks
    // capture the test object instead, which lives until TearDown() has waited for the queue.
    TqLogReporter reporter() {
        return TqLogReporter(
            (home() / "Log/").string(),
            {[this] { return logURL_; }, [this] { return statURL_; }, [this] { return nativeId_; }},
            http_);
    }

    std::string writeFile(const std::string& name, const std::string& content) {
        const fs::path path = home() / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }

    // The posts finish on the HTTP client's queue.
    static void settle() { EXPECT_TRUE(TqExecutor::waitForIdle(10s)); }

    TqScopedVirtualClock clock_;
    TqLoggerHttpClient http_{"test-http"};
    std::unique_ptr<TqHttpFixture> fixture_;
    // An empty value stands for "no server configured"; tests reset it to see that nothing is
    // sent.
    std::optional<std::string> logURL_;
    std::optional<std::string> statURL_;
    // The blank, the slash and the non-ASCII letter each have to be escaped in a query, which the
    // first upload test checks.
    std::optional<std::string> nativeId_ = "native 1/é";
};

TEST_F(TqLogReporterTest, AFileUploadAsksForATokenThenPostsTheFileAsOneFormPart) {
    const std::string crash = writeFile("Crash/736214400", "crash report text\n");
    reporter().uploadFiles({crash}, TqLogReporter::kTypeCrash);
    settle();

    const auto requests = fixture_->requests();
    // Stops the test here if the post is missing, as requests[1] is used below.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/log/GetUploadDataStateServlet");

    const Request& post = requests[1];
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.path, "/log/upload");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"BundleId", TqLoggerUtils::bundleId()},
        {"appVersion", TqLoggerUtils::majorVersion()},
        {"appVersionCode", TqLoggerUtils::shortVersion()},
        {"osVersion", tqOsVersion()},
        {"platformModel", TqLoggerUtils::devicePlatform()},
        {"clientNativeId", "native 1/é"},
        {"osName", "Mac"},
        {"access_token", "t"},
        {"type", "10"},
        {"platformVendor", TqLoggerUtils::devicePlatform()},
    };
    auto query = post.query();
    auto sorted = expected;
    // Both lists are sorted because the order of the parameters is left open; a missing, extra or
    // repeated one still fails.
    std::sort(query.begin(), query.end());
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(query, sorted);
    // Values travel escaped: no raw space, slash or non-ASCII byte in the query.
    EXPECT_NE(post.rawQuery.find("clientNativeId=native%201%2F%C3%A9"), std::string::npos);

    EXPECT_EQ(post.header("Content-Type"), "multipart/form-data; boundary=0xKhTmLbOuNdArY");
    EXPECT_EQ(post.header("Content-Disposition"), R"(name = "file"; filename = "736214400")");
    // Compared byte for byte. The file's own "\n" is followed by a separate "\r\n" that belongs to
    // the closing boundary, and the parsed part below must not contain it.
    EXPECT_EQ(post.body,
              "--0xKhTmLbOuNdArY\r\n"
              "Content-Disposition: form-data; name=\"file\"; filename=\"736214400\"\r\n"
              "Content-Type: txt\r\n\r\n"
              "crash report text\n"
              "\r\n--0xKhTmLbOuNdArY--\r\n");
    const auto parts = post.parts();
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].data, "crash report text\n");
    // The default responder answered with errcode 0, so the file has done its duty and is removed.
    EXPECT_FALSE(fs::exists(crash));
}

TEST_F(TqLogReporterTest, OnlyTheNumberZeroAsErrcodeDeletesTheFile) {
    struct Case {
        const char* name;
        Response answer;
        bool deleted;
    };
    // The HTTP status counts as well as the body: errcode 0 with status 500 keeps the file. Status
    // 0 makes the server give no answer.
    const Case cases[] = {
        {"accepted", {200, R"({"errcode":0})"}, true},
        {"accepted with more members", {200, R"({"errcode":0,"msg":"ok"})"}, true},
        {"errcode as text", {200, R"({"errcode":"0"})"}, false},
        {"refused", {200, R"({"errcode":1})"}, false},
        {"no errcode", {200, R"({})"}, false},
        {"not JSON", {200, "<html>ok</html>"}, false},
        {"array", {200, R"([0])"}, false},
        {"HTTP error", {500, R"({"errcode":0})"}, false},
        {"no answer", {0, ""}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixture_->setResponder(server(c.answer));
        // Written anew for each case, because an accepted upload has deleted it.
        const std::string file = writeFile("Log/log_20240501.xlog", "block");
        reporter().uploadFiles({file}, TqLogReporter::kTypeLog);
        settle();
        EXPECT_EQ(!fs::exists(file), c.deleted);
    }
}

TEST_F(TqLogReporterTest, WithoutATokenNothingIsPosted) {
    struct Case {
        const char* name;
        Response tokenAnswer;
    };
    const Case cases[] = {
        {"not JSON", {200, "token"}},
        {"no access_token", {200, R"({"token":"t"})"}},
        {"access_token not text", {200, R"({"access_token":5})"}},
        {"HTTP error", {503, R"({"access_token":"t"})"}},
        {"no answer", {0, ""}},
    };
    // One file serves all cases, since none of them may delete it.
    const std::string file = writeFile("Crash/1", "report");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without clearing, the requests of earlier cases would add to the count below.
        fixture_->clearRequests();
        fixture_->setResponder(server({200, R"({"errcode":0})"}, c.tokenAnswer));
        reporter().uploadFiles({file}, TqLogReporter::kTypeCrash);
        settle();
        // The single request is the one for the token: no post follows it, and a failed request is
        // not repeated.
        EXPECT_EQ(fixture_->requests().size(), 1u);
        EXPECT_TRUE(fs::exists(file));
    }
    // A refused connection: the same.
    logURL_ = "http://127.0.0.1:" + std::to_string(TqHttpFixture::closedPort());
    reporter().uploadFiles({file}, TqLogReporter::kTypeCrash);
    settle();
    EXPECT_TRUE(fs::exists(file));
}

TEST_F(TqLogReporterTest, ABaseEndingInASlashGivesTwoSlashesAndNoNativeIdAnEmptyValue) {
    logURL_ = fixture_->baseUrl() + "/log/";
    nativeId_.reset();
    const std::string file = writeFile("Voip/call.txt", "voip");
    reporter().uploadFiles({file}, TqLogReporter::kTypeVoip);
    settle();
    const auto requests = fixture_->requests();
    ASSERT_EQ(requests.size(), 2u);
    // With the base "/log/" the token address gets a single slash, while the upload path keeps
    // both. The two addresses are joined in different ways, and the test pins each.
    EXPECT_EQ(requests[0].target, "/log/GetUploadDataStateServlet");
    EXPECT_EQ(requests[1].path, "/log//upload");
    ASSERT_EQ(requests[1].parts().size(), 1u);
    EXPECT_EQ(requests[1].parts()[0].filename, "call");
    // The parameter stays in the query without a value; the "&" shows that nothing stands between
    // it and the next one.
    EXPECT_NE(requests[1].rawQuery.find("clientNativeId=&"), std::string::npos);
}

TEST_F(TqLogReporterTest, EmptyOrMissingFilesAndAMissingBaseSendNothing) {
    const std::string empty = writeFile("Crash/2", "");
    reporter().uploadFiles({}, TqLogReporter::kTypeCrash);
    // An empty and a missing file in one run: neither gets a post, and the empty one is not
    // deleted either.
    reporter().uploadFiles({empty, (home() / "Crash/missing").string()}, TqLogReporter::kTypeCrash);
    settle();
    EXPECT_EQ(fixture_->requests().size(), 1u);  // the token only
    EXPECT_TRUE(fs::exists(empty));

    fixture_->clearRequests();
    // This time the file could be sent, so the lack of any request, even for a token, is due to
    // the missing base alone.
    logURL_.reset();
    reporter().uploadFiles({writeFile("Crash/3", "x")}, TqLogReporter::kTypeCrash);
    settle();
    EXPECT_TRUE(fixture_->requests().empty());
}

TEST_F(TqLogReporterTest, AFileThatGrewDuringItsPostIsKeptForTheNextRun) {
    const std::string file = writeFile("Log/log_20240501.xlog", "first block");
    fixture_->setResponder([file](const Request& request) -> Response {
        if (request.path.find("GetUploadDataStateServlet") != std::string::npos) {
            return {200, R"({"access_token":"t"})"};
        }
        // Appends before answering, so the file is sure to have grown by the time the client sees
        // the acceptance. Deleting it then would lose the second block, which was not in the post.
        std::ofstream(file, std::ios::app) << "second block";
        return {200, R"({"errcode":0})"};
    });
    reporter().uploadFiles({file}, TqLogReporter::kTypeLog);
    settle();
    ASSERT_TRUE(fs::exists(file));
    // 11 + 12 = 23 bytes: the file is kept whole, including the part already posted.
    EXPECT_EQ(fs::file_size(file), std::string("first blocksecond block").size());
}

TEST_F(TqLogReporterTest, PartFileNamesStopBeforeTxt) {
    // The name is cut at the first ".txt", so "a.txt.b.txt" becomes "a"; names without it stay
    // whole. None of these paths exist, as the name comes from the string alone.
    const std::pair<const char*, const char*> cases[] = {
        {"/c/Crash/736214400", "736214400"},
        {"/c/Log/log_20240501.xlog", "log_20240501.xlog"},
        {"/c/Voip/call.txt", "call"},
        {"/c/Voip/a.txt.b.txt", "a"},
    };
    for (const auto& [path, name] : cases) {
        EXPECT_EQ(TqLogReporter::partFileName(path), name);
    }
}

TEST_F(TqLogReporterTest, VoipLogsAreTheNonEmptyTxtFiles) {
    writeFile("Voip/empty.txt", "");
    writeFile("Voip/other.log", "x");
    // The folder holds two files, but one is empty and the other has a different extension.
    EXPECT_TRUE(TqVoipReporter::loadVoipLogs((home() / "Voip").string()).empty());
    // Subfolders are searched too, and the result carries the full path.
    const std::string call = writeFile("Voip/sub/call.txt", "x");
    EXPECT_EQ(TqVoipReporter::loadVoipLogs((home() / "Voip").string()),
              std::vector<std::string>{call});
    // A folder that does not exist gives an empty list and no exception.
    EXPECT_TRUE(TqVoipReporter::loadVoipLogs((home() / "none").string()).empty());
}

// Adds a statistics file to the upload fixture. The same id "native-1" goes into the key and the
// device data, and it comes back as clientNativeId in the posted document.
class TqStatUploadTest : public TqLogReporterTest {
protected:
    void SetUp() override {
        TqLogReporterTest::SetUp();
        auto key = TqStatFile::deriveKey("native-1", TqUserDefaults::standard());
        statFile_ = std::make_shared<TqStatFile>(
            key, (home() / "StatData").string(),
            [] {
                return TqStatFile::Device{"native-1", "601441"};
            },
            nullptr);
    }

    // One day file of 20 events, closed by the next collection.
    void record(const std::string& day) {
        // Key and value carry the index, so a single event can be recognised in the posted
        // document.
        for (int n = 0; n < 20; ++n) {
            statFile_->appendStatAgentEvent({"k" + std::to_string(n), 1, n, "u@corp", {}});
        }
        // The file has to be complete on disk before it is renamed.
        settle();
        // Puts the events under a day of the test's choice, so two calls leave two separate files.
        // The ".tmp" marks a file not yet closed; the tests later look for it as day + ".txt".
        fs::rename(statFile_->logFileName(), home() / "StatData" / (day + ".txt.tmp"));
    }

    std::shared_ptr<TqStatFile> statFile_;
};

TEST_F(TqStatUploadTest, TheDocumentIsPostedWithTheEscapedTokenAndDeletedWhenAccepted) {
    // "+" and "/" have a meaning of their own in a URL, so this token shows whether it is escaped:
    // "a+b/c" must arrive as "a%2Bb%2Fc".
    fixture_->setResponder(server({200, R"({"errcode":0})"}, {200, R"({"access_token":"a+b/c"})"}));
    record("2024-05-01");
    const fs::path closed = home() / "StatData" / "2024-05-01.txt";
    std::optional<json> document;

    reporter().uploadStatAgentEvent(statFile_);
    settle();
    const auto requests = fixture_->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/stat/GetUploadDataStateServlet");
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].target, "/stat/GetUploadDataServlet?access_token=a%2Bb%2Fc");
    EXPECT_EQ(requests[1].header("Content-Type"), "application/json");
    const json body = json::parse(requests[1].body);
    ASSERT_EQ(body["behaviorInfo"].size(), 1u);
    EXPECT_EQ(body["behaviorInfo"][0]["clientNativeId"], "native-1");
    EXPECT_EQ(body["behaviorInfo"][0]["data"].size(), 20u);
    // Event 3 was recorded with key "k3" and value 3. The domain is the part of the user id after
    // the "@", so "u@corp" gives "corp".
    EXPECT_EQ(body["behaviorInfo"][0]["data"][3], (json{{"type", 1},
                                                        {"key", "k3"},
                                                        {"value", 3},
                                                        {"domain", "corp"},
                                                        {"userUniId", "u@corp"}}));
    EXPECT_FALSE(fs::exists(closed));
}

TEST_F(TqStatUploadTest, ARefusedDocumentStaysAndNoTokenStopsTheRun) {
    // The text "0" is no acceptance here either, so both files must survive the run.
    fixture_->setResponder(server({200, R"({"errcode":"0"})"}));
    record("2024-05-01");
    record("2024-05-02");
    reporter().uploadStatAgentEvent(statFile_);
    settle();
    EXPECT_EQ(fixture_->requests().size(), 4u);  // a token and a post per file
    EXPECT_TRUE(fs::exists(home() / "StatData" / "2024-05-01.txt"));
    EXPECT_TRUE(fs::exists(home() / "StatData" / "2024-05-02.txt"));

    fixture_->clearRequests();
    // Now uploads would be accepted, but there is no token. Two files are waiting, so a run that
    // went on after the first failure would make a second request.
    fixture_->setResponder(server({200, R"({"errcode":0})"}, {200, "not json"}));
    reporter().uploadStatAgentEvent(statFile_);
    settle();
    EXPECT_EQ(fixture_->requests().size(), 1u);  // the first token request ends the run
}

class TqHttpsUploadTest : public TqTestHome {
protected:
    // The environment belongs to the whole process; left set, the variable would change what later
    // tests trust.
    void TearDown() override {
        ::unsetenv(TqLoggerHttpClient::kCaFileVariable);
        TqTestHome::TearDown();
    }
};

TEST_F(TqHttpsUploadTest, HttpsUploadsTrustOnlyKnownCertificates) {
    TqScopedVirtualClock clock;
    TqHttpFixture fixture(server({200, R"({"errcode":0})"}), TqHttpFixture::Transport::kTls);
    TqLoggerHttpClient http("test-https");
    const std::string base = fixture.baseUrl() + "/log";
    // The base is copied into its callback. Address and id for the rest stay empty, as a crash
    // upload needs no statistics server.
    TqLogReporter reporter(
        (home() / "Log/").string(),
        {[base] { return base; }, [] { return std::nullopt; }, [] { return std::nullopt; }}, http);
    const fs::path file = home() / "Crash" / "1";
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "report";

    // The fixture's certificate is signed by nobody the system knows.
    reporter.uploadFiles({file.string()}, TqLogReporter::kTypeCrash);
    EXPECT_TRUE(TqExecutor::waitForIdle(10s));
    // The connection is given up during the TLS handshake, so not even the token request reaches
    // the server.
    EXPECT_TRUE(fixture.requests().empty());
    EXPECT_TRUE(fs::exists(file));

    ::setenv(TqLoggerHttpClient::kCaFileVariable, fixture.caFile().c_str(), 1);
    // The same client is used again, so the variable must take effect without building a new one.
    reporter.uploadFiles({file.string()}, TqLogReporter::kTypeCrash);
    EXPECT_TRUE(TqExecutor::waitForIdle(10s));
    // The token request and the post; the file is deleted just as over plain HTTP.
    EXPECT_EQ(fixture.requests().size(), 2u);
    EXPECT_FALSE(fs::exists(file));
}

}  // namespace
