/*
 * Tests how a socket cuts the incoming byte stream into frames and matches them to waiting
 * requests, over a real loopback connection. The test thread plays the server: it reads each
 * request's header, builds responses from it and chooses where the bytes are split. Work on the
 * socket is posted to its own queue, and the results come back through callbacks into vectors
 * guarded by mutexes, which the tests poll while running the main loop. A request has to be sent
 * first, because a response borrows its sequence number.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "Platform/TqClock.h"
#include "Platform/TqIoLoop.h"
#include "TqProtocol/Base/TqByteOrder.h"
#include "TqProtocol/Base/TqPackageHeader.h"
#include "TqProtocol/Base/TqPacketCodec.h"
#include "TqProtocol/Base/TqRequestPackage.h"
#include "TqProtocol/Base/TqResponsePackage.h"
#include "TqProtocol/Base/TqStateCodes.h"
#include "TqProtocol/Network/KwSocket.h"
#include "TqProtocol/Network/TqSocketDelegate.h"
#include "support/TqTestHome.h"
#include "support/TqTestMainLoop.h"

using namespace std::chrono_literals;
namespace asio = boost::asio;
using Tcp = asio::ip::tcp;

namespace {

// A server on loopback that the test drives byte by byte: it reads the
// client's frames and writes exactly the bytes the test gives it.
class ByteServer {
public:
    // Port 0 lets the system pick a free port, which port() then reports. The acceptor listens
    // from construction on, so a client may connect before accept() is called.
    ByteServer() : acceptor_(io_, Tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {}

    std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

    void accept() { peer_.emplace(acceptor_.accept()); }

    // The next frame the client wrote (heartbeats skipped).
    TqPackageHeader readFrame() {
        // A frame is a 4-byte big-endian length and then that many bytes; the length does not
        // count itself. A length of 30 thus makes a frame of 34 bytes. Length 0 is a heartbeat and
        // sends the loop on to the next frame.
        for (;;) {
            std::array<std::uint8_t, 4> size{};
            asio::read(*peer_, asio::buffer(size));
            const std::uint32_t length = tq::getBigEndian32(size.data());
            tq::Bytes frame(4 + length);
            // The size field is put back in front because decode() is given the frame with it.
            std::copy(size.begin(), size.end(), frame.begin());
            asio::read(*peer_, asio::buffer(frame.data() + 4, length));
            if (length != 0) {
                return TqPackageHeader::decode(frame.data(), frame.size());
            }
        }
    }

    // Returns once all bytes are handed to the system. TCP keeps no write boundaries, which is why
    // tests that need separate reads pause between writes.
    void write(const tq::Bytes& bytes) { asio::write(*peer_, asio::buffer(bytes)); }

    // A response frame for `request` with the given body.
    static tq::Bytes response(const TqPackageHeader& request, const std::string& body,
                              std::uint8_t action = TqPackageHeader::kActionResponse) {
        TqPackageHeader header;
        header.kwTag = TqPackageHeader::kTag;
        header.ptclVersion = 2;
        header.msgAction = action;
        // The sequence number and the command are copied from the request, so the socket can find
        // the request that the response belongs to.
        header.seq = request.seq;
        header.bodyFormat = 1;
        header.bodyVersion = 2;
        header.ptclModelType = request.ptclModelType;
        return tq::encodeFrame(header, body, {}, {}).value();
    }

private:
    // Declared before the acceptor and the peer, which use it and must be destroyed first.
    asio::io_context io_;
    Tcp::acceptor acceptor_;
    std::optional<Tcp::socket> peer_;
};

// Keeps only the state reports. Data passed to the delegate is ignored, since the tests collect
// answers through the block given with each request.
class Recorder final : public TqSocketDelegate {
public:
    void onNotifySocketState(std::int32_t state, const std::optional<std::string>& desc,
                             const std::shared_ptr<KwSocket>&) override {
        std::lock_guard lock(mutex);
        states.emplace_back(state, desc);
    }
    void onNotifyData(const std::shared_ptr<TqResponsePackage>&,
                      const std::shared_ptr<KwSocket>&) override {}
    void getSessionId(std::optional<std::string>&, tq::Bytes&) override {}
    std::int64_t getOrgId() override { return 7; }
    std::string recordDomain() override { return "reader.test"; }

    std::mutex mutex;
    std::vector<std::pair<std::int32_t, std::optional<std::string>>> states;
};

class KwSocketReaderTest : public TqTestHome {
protected:
    void SetUp() override {
        TqTestHome::SetUp();
        socket = KwSocket::initSocketWithDelegate(recorder, 0, true, false);
        // The queue is set before the connection is opened, and opening is itself posted to that
        // queue, like the later sends.
        socket->setMaintainerQueue(queue);
        queue->post([this, port = server.port()] { socket->openConnection("127.0.0.1", port); });
        // Blocks the test thread until the client arrives, so the opening must have been posted
        // before.
        server.accept();
        ASSERT_TRUE(waitFor([&] { return socket->state() == KwSocket::kStateConnected; }));
    }

    static bool waitFor(const std::function<bool()>& done) {
        return TqTestMainLoop::shared().runUntil(done, 20s);
    }

    // Sends a request with `tag` and answers the server's view of it.
    TqPackageHeader send(int tag, std::uint32_t command = 7101) {
        queue->post([this, tag, command] {
            socket->sendPackage(std::make_shared<TqRequestPackage>(command),
                                TqResponseBlock([this, tag](std::shared_ptr<TqResponsePackage> f) {
                                    std::lock_guard lock(mutex);
                                    answers.emplace_back(tag, f->stateCode());
                                }));
        });
        return server.readFrame();
    }

    std::vector<std::pair<int, std::int32_t>> answered() {
        std::lock_guard lock(mutex);
        return answers;
    }

    // Declared first, so it is in place before the server, the queue and the socket are made, and
    // outlasts them.
    TqScopedVirtualClock clock;
    ByteServer server;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::shared_ptr<TqStrandQueue> queue =
        std::make_shared<TqStrandQueue>("TqQSocketCnnt", TqIoLoop::network());
    std::shared_ptr<KwSocket> socket;
    std::mutex mutex;
    std::vector<std::pair<int, std::int32_t>> answers;
};

// The left side is taken by value and returned, so a chain of additions keeps appending to one
// buffer.
tq::Bytes operator+(tq::Bytes a, const tq::Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(KwSocketReaderTest, ManyFramesInOneReadAreDispatchedInOrder) {
    const auto first = send(1);
    const auto second = send(2);
    EXPECT_EQ(first.seq, 1);
    EXPECT_EQ(second.seq, 2);
    // Zero frames (the heartbeat form) before, between and after.
    const tq::Bytes zero(4, 0);
    // The second request is answered first. The results must follow the order in the stream, 22
    // before 11, with each matched to its request by sequence number.
    server.write(zero + ByteServer::response(second, R"({"stateCode":22})") + zero +
                 ByteServer::response(first, R"({"stateCode":11})") + zero);
    ASSERT_TRUE(waitFor([&] { return answered().size() == 2; }));
    EXPECT_EQ(answered(), (std::vector<std::pair<int, std::int32_t>>{{2, 22}, {1, 11}}));
}

TEST_F(KwSocketReaderTest, FrameSplitOverThreeReadsWithItsSizeFieldSplit) {
    const auto request = send(1);
    const auto frame = ByteServer::response(request, R"({"stateCode":5,"stateDesc":"ok"})");
    // The pieces are 2 bytes, 18 bytes and the rest: the first holds half of the size field, so
    // not even the length is known yet.
    server.write(tq::Bytes(frame.begin(), frame.begin() + 2));
    std::this_thread::sleep_for(20ms);  // separate reads, not a time rule
    server.write(tq::Bytes(frame.begin() + 2, frame.begin() + 20));
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(answered().empty());
    server.write(tq::Bytes(frame.begin() + 20, frame.end()));
    ASSERT_TRUE(waitFor([&] { return answered().size() == 1; }));
    EXPECT_EQ(answered()[0].second, 5);
}

// Small frames are decoded on the read completion, large ones on the read
// queue; frames cut across reads of both kinds still come out whole, each
// answered once.
TEST_F(KwSocketReaderTest, LargeAndSmallFramesKeepTheirFramingAcrossReads) {
    const auto small = send(1);
    const auto large = send(2);
    const auto last = send(3);
    // The fixed seed gives the same letters on every run.
    std::mt19937 random(5);
    std::string letters(20000, ' ');
    for (char& c : letters) {
        c = static_cast<char>('a' + random() % 26);  // gzip cannot make it small
    }
    const auto first = ByteServer::response(small, R"({"stateCode":11})");
    const auto big = ByteServer::response(large, R"({"stateCode":22,"pad":")" + letters + "\"}");
    // Guards the premise of the test: if encoding brought the frame below the limit, the path for
    // large frames would go untested.
    ASSERT_GT(big.size(), KwSocket::kInlineDecodeLimit);
    const auto bytes = first + big + ByteServer::response(last, R"({"stateCode":33})");
    // The first piece is the small frame and 100 bytes of the big one, the second ends 50 bytes
    // before the end of the big one, and the third holds those 50 bytes and the last frame.
    const std::size_t cuts[] = {first.size() + 100, first.size() + big.size() - 50, bytes.size()};
    std::size_t from = 0;
    for (const std::size_t to : cuts) {
        server.write(tq::Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                               bytes.begin() + static_cast<std::ptrdiff_t>(to)));
        std::this_thread::sleep_for(20ms);  // separate reads, not a time rule
        from = to;
    }
    ASSERT_TRUE(waitFor([&] { return answered().size() == 3; }));
    auto got = answered();
    // The two kinds of decoding may finish in another order than the stream, so only the set of
    // answers is compared.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::pair<int, std::int32_t>>{{1, 11}, {2, 22}, {3, 33}}));
    EXPECT_EQ(socket->state(), KwSocket::kStateConnected);
}

TEST_F(KwSocketReaderTest, StrayFramesAreDroppedAndTheNextFrameStillDispatched) {
    const auto request = send(1);
    auto badTag = ByteServer::response(request, R"({"stateCode":1})");
    // Byte 4 is the first after the size field. The length stays right, so the reader can skip
    // exactly this frame and find the next.
    badTag[4] = 'X';
    TqPackageHeader unknown = request;
    unknown.seq = 999;  // no request has this number
    // An action of 7 with the sequence number of the waiting request: the frame must be dropped
    // without using the request up, so that the last frame can still answer it.
    auto strangeAction = ByteServer::response(request, R"({"stateCode":2})", 7);
    server.write(badTag + ByteServer::response(unknown, R"({"stateCode":3})") + strangeAction +
                 ByteServer::response(request, R"({"stateCode":4})"));
    ASSERT_TRUE(waitFor([&] { return answered().size() == 1; }));
    EXPECT_EQ(answered()[0].second, 4);
    EXPECT_EQ(socket->state(), KwSocket::kStateConnected);
}

TEST_F(KwSocketReaderTest, OversizedFrameFailsTheSocketAndAnswersPendingRequests) {
    // Left unanswered on purpose, so that there is a waiting request for the failure to complete.
    send(1);
    tq::Bytes huge(4);
    // Announces almost 4 GiB, and only the size field is sent. The socket must fail on the
    // announced length alone, without waiting for a body.
    tq::putBigEndian32(huge.data(), 0xfffffff0u);
    server.write(huge);
    // The delegate hears of the state after it changed: its report is awaited.
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(recorder->mutex);
        return !recorder->states.empty() && recorder->states.back().first == KwSocket::kStateFailed;
    }));
    ASSERT_TRUE(waitFor([&] { return answered().size() == 1; }));
    EXPECT_EQ(answered()[0].second, tq::kStateTimeout);
    // Taken only after the waits, because the first condition locks the same mutex on this thread
    // and would deadlock.
    std::lock_guard lock(recorder->mutex);
    EXPECT_EQ(recorder->states.back(),
              std::make_pair(KwSocket::kStateFailed, std::optional<std::string>("网络异常")));
}

}  // namespace
