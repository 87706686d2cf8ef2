// The download worker's HTTP path against a loopback HTTPS server: the
// ranges, resume from the status file, and the faults of a server that
// ignores ranges, drops, refuses or shows another host's certificate.
#include <algorithm>
#include <charconv>
#include <set>

#include "TqProtocol/Base/TqOrgServerInfo.h"
#include "TqProtocol/Resource/TqNetFileWorkerStatus.h"
#include "TqProtocol/Resource/TqResNetWorkerFixture.h"
#include "support/TqHttpFixture.h"

namespace {

namespace fs = std::filesystem;
using Response = TqHttpFixture::Response;

// The first and last byte a Range value asks for within `size`.
std::pair<std::uint64_t, std::uint64_t> askedRange(const std::string& value, std::uint64_t size) {
    std::uint64_t first = 0;
    // An open range such as bytes=699052- keeps this default, the last byte of the file. The size
    // must not be 0, or the subtraction would wrap around.
    std::uint64_t last = size - 1;
    const auto dash = value.find('-');
    // The 6 skips the characters of "bytes=", so the first number is read from there up to the
    // dash.
    std::from_chars(value.data() + 6, value.data() + dash, first);
    if (dash + 1 < value.size()) {
        std::from_chars(value.data() + dash + 1, value.data() + value.size(), last);
    }
    return {first, last};
}

// A well-behaved range answer from `bytes`.
Response rangeAnswer(const tq::Bytes& bytes, const TqHttpFixture::Request& request) {
    const auto value = request.header("Range");
    if (!value) {
        return Response{200, std::string(bytes.begin(), bytes.end()), "application/octet-stream"};
    }
    const auto [first, last] = askedRange(*value, bytes.size());
    // Both ends of a range are inclusive while the end iterator is not, hence the + 1: bytes 0 to
    // 349525 give a body of 349526 bytes.
    Response answer{206,
                    std::string(bytes.begin() + static_cast<long>(first),
                                bytes.begin() + static_cast<long>(last) + 1),
                    "application/octet-stream"};
    answer.headers.emplace_back("Content-Range", "bytes " + std::to_string(first) + "-" +
                                                     std::to_string(last) + "/" +
                                                     std::to_string(bytes.size()));
    return answer;
}

// Adds an HTTPS source to the worker fixture. A resource lies both in the fake store and on the
// server, so a test can tell from the recorded requests and the 8104 calls which way the bytes
// came.
class TqResNetDownloadWorkerHttpTest : public TqResNetWorkerTest {
protected:
    void TearDown() override {
        ::unsetenv("TQ_CA_FILE");
        // The variable belongs to the whole process, so it is cleared here and does not reach the
        // tests that follow.
        TqResNetWorkerTest::TearDown();
    }

    // A resource of the fake store that the server also serves over HTTP.
    void serve(TqHttpFixture& server, const std::string& id, const tq::Bytes& bytes) {
        putPlain(id, bytes, id + ".bin", "application/octet-stream");
        // The resource has only a path; the host comes from the organisation's download server set
        // next. That is why serve has to run before the download starts.
        service_->edit(id, [&](TqModelResourceInfo& info) { info.resUrl = "/res/file/" + id; });
        org_->updateInfo(
            [&](TqOrgServerInfo& info) { info.serverAttr.resDownloadServer = server.baseUrl(); });
        ::setenv("TQ_CA_FILE", server.caFile().c_str(), 1);
    }
    // A multiset, because the ranges may reach the server in any order and a repeated request has
    // to count twice. A request without a Range header shows up as "none".
    static std::multiset<std::string> ranges(const TqHttpFixture& server) {
        std::multiset<std::string> out;
        for (const auto& request : server.requests()) {
            out.insert(request.header("Range").value_or("none"));
        }
        return out;
    }
};

TEST_F(TqResNetDownloadWorkerHttpTest, ThreeRangesFillOneTempFileThatBecomesTheFile) {
    // One byte above 1 MiB, the smallest size that is split into three ranges.
    const tq::Bytes bytes = pattern(1048577);
    TqHttpFixture server([&](const auto& request) { return rangeAnswer(bytes, request); },
                         TqHttpFixture::Transport::kTls);
    serve(server, "h1", bytes);
    const auto end = download("h1");
    EXPECT_EQ(end.code, 0) << end.desc.value_or("");
    EXPECT_EQ(ranges(server), (std::multiset<std::string>{"bytes=0-349525", "bytes=349526-699051",
                                                          "bytes=699052-"}));
    for (const auto& request : server.requests()) {
        EXPECT_EQ(request.path, "/res/file/h1");
    }
    EXPECT_EQ(readFile(folder("download") / "h1.bin"), bytes);
    // 8104 is the packet that fetches a part over the socket, so an empty list means HTTP
    // delivered everything.
    EXPECT_TRUE(service_->callsOf("8104").empty());
    EXPECT_FALSE(fs::exists(folder("temp") / "h1.tmp"));
    EXPECT_FALSE(fs::exists(folder("temp") / "h1.sts"));
    EXPECT_TRUE(std::is_sorted(end.progress.begin(), end.progress.end()));
    EXPECT_EQ(end.progress.back(), 100.0);
}

TEST_F(TqResNetDownloadWorkerHttpTest, ASavedStateResumesEachUnfinishedRangeFromWhatItHolds) {
    const tq::Bytes bytes = pattern(1048577, 4);
    TqHttpFixture server([&](const auto& request) { return rangeAnswer(bytes, request); },
                         TqHttpFixture::Transport::kTls);
    serve(server, "h2", bytes);
    // The first range arrived, 100,000 bytes of the second; the rest is zero.
    tq::Bytes temp(bytes.size(), 0);
    // The temp file has its full size from the start, and the copied bytes match the status file
    // below: 349526 of the first range and 100000 of the second.
    std::copy(bytes.begin(), bytes.begin() + 349526 + 100000, temp.begin());
    writeFile(folder("temp") / "h2.tmp", temp);
    ASSERT_TRUE(TqNetFileWorkerStatus::writeStatusFile(
        folder("temp") / "h2.sts",
        {{0, 349525, 349526}, {349526, 699051, 100000}, {699052, 0, 0}}));
    const auto end = download("h2");
    EXPECT_EQ(end.code, 0) << end.desc.value_or("");
    // The first range already holds its 349526 bytes and is not requested again; the second goes
    // on at 349526 + 100000 = 449526.
    EXPECT_EQ(ranges(server), (std::multiset<std::string>{"bytes=449526-699051", "bytes=699052-"}));
    EXPECT_EQ(readFile(folder("download") / "h2.bin"), bytes);
    // Progress starts from what the file held, and never goes back.
    ASSERT_FALSE(end.progress.empty());
    // That is 449526 of 1048577 bytes, about 42.87 percent, with 0.01 allowed for rounding.
    EXPECT_GE(end.progress.front(), (349526.0 + 100000.0) / 1048577.0 * 100.0 - 0.01);
    EXPECT_TRUE(std::is_sorted(end.progress.begin(), end.progress.end()));
}

TEST_F(TqResNetDownloadWorkerHttpTest, AServerFaultFailsItsRangeAndTheFourthAttemptUsesTheSocket) {
    const tq::Bytes bytes = pattern(1500000, 6);
    struct Case {
        const char* name;
        TqHttpFixture::Transport transport;
        std::function<Response(const TqHttpFixture::Request&)> answer;
    };
    const Case cases[] = {
        {"whole body instead of the range", TqHttpFixture::Transport::kTls,
         [&](const auto&) {
             return Response{200, std::string(bytes.begin(), bytes.end()),
                             "application/octet-stream"};
         }},
        {"another range than asked", TqHttpFixture::Transport::kTls,
         [&](const auto& request) {
             auto answer = rangeAnswer(bytes, request);
             // Status and body stay those of a proper answer; only the header names other bytes,
             // so the worker has to compare it with what it asked for.
             answer.headers = {{"Content-Range", "bytes 0-9/1500000"}};
             return answer;
         }},
        {"not found", TqHttpFixture::Transport::kTls,
         [&](const auto&) {
             return Response{404, "no such resource", "text/plain"};
         }},
        {"server error", TqHttpFixture::Transport::kTls,
         [&](const auto&) {
             return Response{500, "{}", "text/html"};
         }},
        {"certificate of another host", TqHttpFixture::Transport::kTlsOtherHost,
         [&](const auto& request) { return rangeAnswer(bytes, request); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TqHttpFixture server(c.answer, c.transport);
        // The position in the table gives f0 to f4, so no case meets the store entries or files of
        // another.
        const std::string id = "f" + std::to_string(&c - cases);
        serve(server, id, bytes);
        const fs::path target = folder("download") / (id + ".bin");
        const auto end = download(id, TqResLoadInfo::kFile, target.string());
        EXPECT_EQ(end.code, 0);
        EXPECT_EQ(readFile(target), bytes);
        // Three attempts of three ranges (none for a refused handshake), then
        // the socket from the start: nothing the faulty answers wrote counts.
        if (c.transport == TqHttpFixture::Transport::kTls) {
            // Three attempts of three ranges make 9 requests. The case with the foreign
            // certificate is left out because its handshake fails before a request is sent.
            EXPECT_EQ(server.requests().size(), 9u);
        }
        // The socket fetches parts of up to 1048576 bytes, so 1500000 bytes take two calls, and
        // the first begins at 0 in spite of the earlier attempts.
        EXPECT_EQ(service_->callsOf("8104 " + id + " 0+1048576").size(), 1u);
        EXPECT_EQ(service_->callsOf("8104 " + id).size(), 2u);
        // Nothing of any attempt stays behind once the file is complete.
        for (const char* suffix : {".tmp", ".sts", ".lcl"}) {
            EXPECT_FALSE(fs::exists(folder("temp") / (id + suffix))) << suffix;
        }
    }
}

TEST_F(TqResNetDownloadWorkerHttpTest, ADroppedRangeResumesFromItsLastWrittenByte) {
    const tq::Bytes bytes = pattern(1500000, 7);
    // Atomic, since the ranges can be answered at the same time on different threads.
    std::atomic<int> answered{0};
    TqHttpFixture server(
        [&](const TqHttpFixture::Request& request) {
            auto answer = rangeAnswer(bytes, request);
            if (++answered <= 3) {
                answer.dropAfter = 1000;  // the first attempt breaks off in every range
            }
            return answer;
        },
        TqHttpFixture::Transport::kTls);
    serve(server, "d1", bytes);
    const auto end = download("d1");
    EXPECT_EQ(end.code, 0) << end.desc.value_or("");
    EXPECT_EQ(readFile(folder("download") / "d1.bin"), bytes);
    // The second attempt moves each start on by the 1000 bytes that arrived, for example from
    // 500000 to 501000, and leaves the ends alone.
    EXPECT_EQ(ranges(server), (std::multiset<std::string>{
                                  "bytes=0-499999", "bytes=500000-999999", "bytes=1000000-",
                                  "bytes=1000-499999", "bytes=501000-999999", "bytes=1001000-"}));
    EXPECT_TRUE(service_->callsOf("8104").empty());
    EXPECT_TRUE(std::is_sorted(end.progress.begin(), end.progress.end()));
}

TEST_F(TqResNetDownloadWorkerHttpTest, AnEmptyResourceIsFinishedWithoutAnyRequest) {
    // A request would be answered with an error, so success together with an empty request list
    // shows that the server was not needed.
    TqHttpFixture server(
        [](const auto&) {
            return Response{500, "", "text/plain"};
        },
        TqHttpFixture::Transport::kTls);
    serve(server, "empty", {});
    const auto end = download("empty");
    EXPECT_EQ(end.code, 0) << end.desc.value_or("");
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(service_->callsOf("8104").empty());
    // The file has to exist even though no byte was ever written to it.
    EXPECT_TRUE(fs::exists(folder("download") / "empty.bin"));
    EXPECT_EQ(fs::file_size(folder("download") / "empty.bin"), 0u);
}

}  // namespace
