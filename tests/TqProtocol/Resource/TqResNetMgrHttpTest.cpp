/*
 * Runs the resource manager of one domain against HTTP servers on the loopback address and checks
 * what its fetches answer, on which queue or thread, and what they leave on disk and in the log. A
 * test starts a server, hands the manager a callback of a Fetched and waits on that object, which
 * gathers the answer under its own lock. JSON answers come on the response queue and are waited
 * for by blocking, while file answers come on the main thread, so the waiting test must run the
 * main loop itself. HoldingServer leaves its connections open to make the limit on parallel
 * requests visible.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "Platform/TqPaths.h"
#include "TqProtocol/Resource/TqHttpOperation.h"
#include "TqProtocol/Resource/TqHttpOperationQueue.h"
#include "TqProtocol/Resource/TqResNetMgr.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqQueue.h"
#include "support/TqHttpCapture.h"
#include "support/TqHttpFixture.h"
#include "support/TqTestHome.h"
#include "support/TqTestMainLoop.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// A loopback server that accepts connections and holds each, unanswered,
// until the test answers it: what shows how many requests are in flight.
class HoldingServer {
public:
    // The port stays 0 in the address, so the system picks a free one, and getsockname reads back
    // which it was. The thread starts last, when the listener and the port are ready for use.
    HoldingServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 64);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { acceptLoop(); });
    }
    // The thread is joined before the sockets are closed, so acceptLoop cannot poll a closed
    // listener or add a connection during the clean-up. After the join no lock is needed. Answered
    // connections stand as -1 in the list, and closing that fails without effect.
    ~HoldingServer() {
        stop_ = true;
        thread_.join();
        ::close(listener_);
        for (int fd : accepted_) {
            ::close(fd);
        }
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    // Waits up to ten seconds and returns false if fewer connections came. The list does not
    // shrink when one is answered, so the count is that of connections accepted so far, not of
    // those still open.
    bool waitForAccepted(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10),
                                 [&] { return accepted_.size() >= count; });
    }
    std::size_t accepted() {
        std::lock_guard lock(mutex_);
        return accepted_.size();
    }
    // Answers the index-th connection with a small JSON body and closes it.
    void answer(std::size_t index) {
        // Taking the socket out and leaving -1 keeps the indexes of the others valid and stops the
        // destructor from closing this number again, which the system may have given to another
        // file by then. An index beyond the list throws.
        int fd = -1;
        {
            std::lock_guard lock(mutex_);
            fd = std::exchange(accepted_.at(index), -1);
        }
        const std::string reply =
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
            "Connection: close\r\n\r\n{}";
        ASSERT_EQ(::write(fd, reply.data(), reply.size()), static_cast<ssize_t>(reply.size()));
        ::close(fd);
    }

private:
    void acceptLoop() {
        while (!stop_) {
            // Polls for 20 ms at a time so that the loop sees the stop flag soon. A plain accept
            // would block until the next connection, and the join in the destructor would wait
            // with it.
            pollfd poller{listener_, POLLIN, 0};
            if (::poll(&poller, 1, 20) <= 0) {
                continue;
            }
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd >= 0) {
                std::lock_guard lock(mutex_);
                accepted_.push_back(fd);
                changed_.notify_all();
            }
        }
    }

    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    // Guards accepted_, which the accept thread fills while the test reads it and takes sockets
    // out.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int> accepted_;
};

// What one fetch answered, and where.
struct Fetched {
    // Guards the fields below: the callbacks write them on the manager's threads while the test
    // waits for them.
    std::mutex mutex;
    std::condition_variable done;
    int calls = 0;
    // Starts at 1 so that a callback that never ran cannot be taken for a success, which is 0.
    std::int32_t code = 1;
    std::optional<std::string> desc;
    std::shared_ptr<const json> object;
    std::optional<std::string> path;
    bool onResponseQueue = false;
    bool onMainThread = false;

    // The callback keeps a bare pointer to this object, so a Fetched must live until its fetch has
    // answered.
    TqResNetMgrProtocol::UrlResponse jsonCallback() {
        return [this](std::int32_t c, std::optional<std::string> d, std::shared_ptr<const json> o) {
            std::lock_guard lock(mutex);
            ++calls;
            code = c;
            desc = std::move(d);
            object = std::move(o);
            // The queue can only be asked from inside the callback, so the answer is noted here
            // for the test to check later.
            onResponseQueue = TqQueue::ptclRespQueue()->isCurrent();
            done.notify_all();
        };
    }
    // Does not notify the condition variable, as its waiter is the main loop, which looks at
    // `calls` by itself.
    TqResourceServiceProtocol::FileResponse fileCallback() {
        return [this](std::int32_t c, std::optional<std::string> d, std::optional<std::string> p) {
            std::lock_guard lock(mutex);
            ++calls;
            code = c;
            desc = std::move(d);
            path = std::move(p);
            onMainThread = TqMainThread::isMainThread();
        };
    }
    bool waitForJson() {
        std::unique_lock lock(mutex);
        return done.wait_for(lock, std::chrono::seconds(15), [&] { return calls > 0; });
    }
    // Blocking on the condition variable here would hold up the main thread, where the file
    // callback has to run, and the answer would never come. Running the main loop until the
    // predicate holds lets it through, for 15 seconds at most.
    bool waitOnMainThread() {
        return TqTestMainLoop::shared().runUntil(
            [&] {
                std::lock_guard lock(mutex);
                return calls > 0;
            },
            std::chrono::seconds(15));
    }
};

// Log lines of the test, gathered through the log front's line sink.
std::mutex g_linesMutex;
// Global because the sink is a plain function pointer that carries no object with it. The message
// is copied into the list, since a string view is good only as long as the text behind it.
std::vector<std::string> g_lines;
void gatherLine(int, const char*, int, const char*, std::string_view message) {
    std::lock_guard lock(g_linesMutex);
    g_lines.emplace_back(message);
}

class TqResNetMgrHttpTest : public TqTestHome {
protected:
    void SetUp() override {
        TqTestHome::SetUp();
        {
            // Lines of the test before would count in the checks, so the list is emptied before
            // the sink is set.
            std::lock_guard lock(g_linesMutex);
            g_lines.clear();
        }
        QrLog::setLineSink(&gatherLine);
    }
    void TearDown() override {
        // The manager goes first, while the sink and the home of the test still stand. The CA
        // variable belongs to the whole process and is removed so that the TLS test does not
        // change what later tests trust.
        manager_.reset();
        QrLog::setLineSink(nullptr);
        ::unsetenv("TQ_CA_FILE");
        TqTestHome::TearDown();
    }
    static std::vector<std::string> lines() {
        std::lock_guard lock(g_linesMutex);
        return g_lines;
    }

    // Made without a worker factory: these tests need just the fetches by URL and the operations,
    // not the uploads and downloads that workers carry out.
    std::shared_ptr<TqResNetMgr> manager_ = TqResNetMgr::initWithDomain("alpha.example");
};

TEST_F(TqResNetMgrHttpTest, AJsonFetchAnswersTheObjectOnTheResponseQueue) {
    // Both types are taken as JSON, the first with a parameter behind it, the second although it
    // names another format.
    for (const char* type : {"application/json; charset=utf-8", "text/html"}) {
        SCOPED_TRACE(type);
        TqHttpFixture server([type](const TqHttpFixture::Request&) {
            return TqHttpFixture::Response{200, R"({"list":[1,null,"两"],"gone":null})", type};
        });
        Fetched fetched;
        manager_->responseFromUrl(server.baseUrl() + "/jsv/getTrustJsUrl?a=1",
                                  fetched.jsonCallback());
        ASSERT_TRUE(fetched.waitForJson());
        EXPECT_EQ(fetched.code, 0);
        EXPECT_EQ(fetched.desc, std::nullopt);
        ASSERT_TRUE(fetched.object);
        // Only the null that is the value of a key is dropped. The one inside the array stays, as
        // removing it would shift the elements after it.
        EXPECT_EQ(fetched.object->dump(), R"({"list":[1,null,"两"]})") << "nulls of objects go";
        EXPECT_TRUE(fetched.onResponseQueue);
        EXPECT_EQ(server.requests().at(0).target, "/jsv/getTrustJsUrl?a=1");
    }
}

TEST_F(TqResNetMgrHttpTest, AFailedJsonFetchAnswersItsCodeAndReasonAndLogsNoQuery) {
    struct Case {
        const char* what;
        TqHttpFixture::Response response;
        std::int32_t code;
    };
    // The first two cases carry a valid JSON body, so it is the status or the type alone that
    // makes them fail. A status of 0 tells the fixture to close the connection without an answer.
    const Case cases[] = {
        {"a status outside 2xx", {404, R"({"a":1})"}, TqHttpOperation::kBadServerResponse},
        {"another type", {200, R"({"a":1})", "text/plain"}, TqHttpOperation::kCannotDecodeContent},
        {"no JSON", {200, "<html>", "text/html"}, TqHttpOperation::kCannotDecodeContent},
        {"a connection closed unanswered", {0, ""}, TqHttpOperation::kNetworkConnectionLost},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TqHttpFixture server([&](const TqHttpFixture::Request&) { return c.response; });
        Fetched fetched;
        // The query holds values that must not be found in the log, and the check after the loop
        // searches the gathered lines for them.
        manager_->responseFromUrl(server.baseUrl() + "/list?sessionId=S3CR3T&signature=SIG",
                                  fetched.jsonCallback());
        ASSERT_TRUE(fetched.waitForJson());
        EXPECT_EQ(fetched.code, c.code);
        EXPECT_TRUE(fetched.desc && !fetched.desc->empty());
        EXPECT_EQ(fetched.object, nullptr);
        EXPECT_TRUE(fetched.onResponseQueue);
    }
    Fetched refused;
    // A port where nobody listens gives another code than a server that takes the connection and
    // drops it.
    manager_->responseFromUrl(
        "http://127.0.0.1:" + std::to_string(TqHttpFixture::closedPort()) + "/x",
        refused.jsonCallback());
    ASSERT_TRUE(refused.waitForJson());
    EXPECT_EQ(refused.code, TqHttpOperation::kCannotConnectToHost);

    const auto logged = lines();
    for (const auto& line : logged) {
        EXPECT_EQ(line.find("S3CR3T"), std::string::npos) << line;
        EXPECT_EQ(line.find("SIG"), std::string::npos) << line;
    }
    // Exactly one line fits, as just one of the cases ends with the 404. The line must start with
    // code, reason and address and still name the path, so the log stays useful without the query.
    EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                            [](const std::string& line) {
                                return line.find(
                                           "respFromUrl code:-1011, desc:HTTP status 404, "
                                           "url:http://127.0.0.1:") == 0 &&
                                       line.find("/list") != std::string::npos;
                            }),
              1);
}

TEST_F(TqResNetMgrHttpTest, HttpsChecksTheCertificateAgainstTheDeploymentCa) {
    TqHttpFixture server(
        [](const TqHttpFixture::Request&) {
            return TqHttpFixture::Response{200, R"({"ok":1})"};
        },
        TqHttpFixture::Transport::kTls);
    // The server's certificate comes from the fixture's own CA, which the machine does not know,
    // so the first fetch has to fail.
    Fetched untrusted;
    manager_->responseFromUrl(server.baseUrl() + "/x", untrusted.jsonCallback());
    ASSERT_TRUE(untrusted.waitForJson());
    EXPECT_EQ(untrusted.code, TqHttpOperation::kServerCertificateUntrusted);

    ::setenv("TQ_CA_FILE", server.caFile().c_str(), 1);
    // The same manager succeeds now that the variable names the CA file. The setting is thus
    // looked up for a fetch and not fixed when the manager is made.
    Fetched trusted;
    manager_->responseFromUrl(server.baseUrl() + "/x", trusted.jsonCallback());
    ASSERT_TRUE(trusted.waitForJson());
    EXPECT_EQ(trusted.code, 0);
    EXPECT_EQ(trusted.object->dump(), R"({"ok":1})");
}

TEST_F(TqResNetMgrHttpTest, AtMostFiveOperationsOfADomainRunAtOnce) {
    HoldingServer server;
    // Each Fetched stands on the heap because its callback keeps its address. It also holds a
    // mutex and could not be moved when the vector grows.
    std::vector<std::unique_ptr<Fetched>> fetches;
    for (int i = 0; i < 8; ++i) {
        fetches.push_back(std::make_unique<Fetched>());
        manager_->responseFromUrl(server.url("/" + std::to_string(i)),
                                  fetches.back()->jsonCallback());
    }
    // Eight requests are out, but the server sees five connections. The wait is met by five or
    // more, so the exact count is checked separately.
    ASSERT_TRUE(server.waitForAccepted(5));
    EXPECT_EQ(server.accepted(), 5u) << "three wait for a place";
    server.answer(0);
    ASSERT_TRUE(fetches[0]->waitForJson());
    ASSERT_TRUE(server.waitForAccepted(6)) << "a place came free";
    // Six were accepted in all, one of them answered, so again five are running and two have not
    // reached the server.
    EXPECT_EQ(server.accepted(), 6u);
    // Ending everything answers every fetch, waiting or running, once.
    manager_->cancelAllUploadAndDownload();
    // Covers the five running fetches and the two still waiting. Each must hear of the cancelling
    // once, since a caller left without an answer would wait for good.
    for (std::size_t i = 1; i < fetches.size(); ++i) {
        ASSERT_TRUE(fetches[i]->waitForJson()) << i;
        EXPECT_EQ(fetches[i]->code, TqHttpOperation::kCancelled);
        EXPECT_EQ(fetches[i]->calls, 1);
    }
}

TEST_F(TqResNetMgrHttpTest, AFileFetchReplacesTheTargetOrLandsInTheCacheFolder) {
    const std::string body(300000, 'x');
    TqHttpFixture server([&](const TqHttpFixture::Request&) {
        return TqHttpFixture::Response{200, body, "image/png"};
    });
    const fs::path target = home() / "avatar.png";
    std::ofstream(target) << "old picture";
    Fetched toTarget;
    // The target exists already and must end up with the new 300000 bytes. The query of the
    // address plays no part in the result.
    manager_->getImageFromUrl(server.baseUrl() + "/img/a%20b.png?sessionId=S", target.string(),
                              toTarget.fileCallback());
    ASSERT_TRUE(toTarget.waitOnMainThread());
    EXPECT_EQ(toTarget.code, 0);
    EXPECT_EQ(toTarget.path, target.string());
    EXPECT_TRUE(toTarget.onMainThread);
    EXPECT_EQ(fs::file_size(target), body.size());
    // A file with this extension would be a download that was not cleaned up or moved to its
    // target.
    for (const auto& entry : fs::directory_iterator(home())) {
        EXPECT_NE(entry.path().extension(), ".download") << "no temporary file stays";
    }

    Fetched toCache;
    // With an empty target the name comes from the last piece of the address, with its percent
    // signs decoded: %E5%9B%BE is the UTF-8 form of the character expected below.
    manager_->getImageFromUrl(server.baseUrl() + "/img/%E5%9B%BE.png", "", toCache.fileCallback());
    ASSERT_TRUE(toCache.waitOnMainThread());
    EXPECT_EQ(toCache.code, 0);
    EXPECT_EQ(toCache.path, (TqPaths::appCacheDir() / "图.png").string());
    EXPECT_EQ(fs::file_size(*toCache.path), body.size());
}

TEST_F(TqResNetMgrHttpTest, AFileLargerThanTheCapIsRefusedAndNothingIsWritten) {
    const std::string body(300000, 'x');
    TqHttpFixture server([&](const TqHttpFixture::Request&) {
        return TqHttpFixture::Response{200, body, "image/png"};
    });
    const fs::path target = home() / "big.png";
    Fetched tooLarge;
    // The cap is one byte below the body, 299999 against 300000. The second fetch sets it to the
    // exact size and goes through, so the cap itself is still allowed.
    manager_->getImageFromUrl(server.baseUrl() + "/img/big.png", target.string(),
                              tooLarge.fileCallback(), body.size() - 1);
    ASSERT_TRUE(tooLarge.waitOnMainThread());
    EXPECT_EQ(tooLarge.code, TqHttpOperation::kDataLengthExceedsMaximum);
    EXPECT_EQ(tooLarge.path, std::nullopt);
    for (const auto& entry : fs::directory_iterator(home())) {
        // The home may hold folders, so only regular files count as something written.
        EXPECT_FALSE(entry.is_regular_file()) << entry.path() << ": nothing written";
    }

    Fetched fits;
    manager_->getImageFromUrl(server.baseUrl() + "/img/big.png", target.string(),
                              fits.fileCallback(), body.size());
    ASSERT_TRUE(fits.waitOnMainThread());
    EXPECT_EQ(fits.code, 0);
    EXPECT_EQ(fs::file_size(target), body.size());
}

TEST_F(TqResNetMgrHttpTest, AFailedFileFetchCallsBackWithItsErrorAndLeavesNoFile) {
    TqHttpFixture server([](const TqHttpFixture::Request&) {
        return TqHttpFixture::Response{404, "missing", "text/plain"};
    });
    const fs::path target = home() / "avatar.png";
    std::ofstream(target) << "old picture";
    Fetched fetched;
    manager_->getImageFromUrl(server.baseUrl() + "/img/a.png", target.string(),
                              fetched.fileCallback());
    ASSERT_TRUE(fetched.waitOnMainThread());
    EXPECT_EQ(fetched.code, TqHttpOperation::kBadServerResponse);
    EXPECT_TRUE(fetched.desc);
    EXPECT_EQ(fetched.path, std::nullopt);
    // The picture that was there before goes too: after a failed fetch the caller finds no file at
    // the target, not an old one that could pass for the new.
    EXPECT_FALSE(fs::exists(target));
    std::size_t left = 0;
    for (const auto& entry : fs::directory_iterator(home())) {
        left += entry.is_regular_file() ? 1 : 0;
    }
    EXPECT_EQ(left, 0u) << "no partial file";

    Fetched unwritable;
    // The folder does not exist and is not made. The server would answer 404 here as well, so the
    // code shows that the failure to write is the one reported.
    manager_->getImageFromUrl(server.baseUrl() + "/img/a.png",
                              (home() / "no-folder" / "a.png").string(), unwritable.fileCallback());
    ASSERT_TRUE(unwritable.waitOnMainThread());
    EXPECT_EQ(unwritable.code, TqHttpOperation::kCannotWriteToFile);
}

TEST_F(TqResNetMgrHttpTest, ARangeOperationOfAWorkerRunsOnTheDomainsQueue) {
    TqHttpFixture server([](const TqHttpFixture::Request& request) {
        // The server sends the Range header back as the body, so the body check below proves that
        // the header arrived unchanged. Without one the body would be "none".
        return TqHttpFixture::Response{206, request.header("Range").value_or("none"),
                                       "application/octet-stream"};
    });
    TqHttpCapture capture;
    auto operation = capture.operation({server.baseUrl() + "/res/file/R", {"Range: bytes=100-"}});
    // The operation is built by the caller and just handed over, unlike the fetches above, which
    // the manager makes from an address.
    manager_->addDownloadOperation(operation);
    const auto outcome = capture.wait();
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->succeeded());
    EXPECT_EQ(outcome->status, 206);
    EXPECT_EQ(capture.body(), "bytes=100-");
    EXPECT_TRUE(operation->isFinished());
}

}  // namespace
