/*
 * Drives a socket proxy through lists of dial addresses and checks when each address is started,
 * which socket is kept and what the delegate hears. The virtual clock starts the attempts, but
 * real loopback connections decide how they end, so a clock step is followed by a wait. Proxy
 * state is read on the proxy's own queue; the recorder locks itself and can be read from the test
 * thread.
 */
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <chrono>
#include <thread>

#include "TqProtocol/Network/TqSocketProxy.h"
#include "e2e/TqNetworkE2eFixture.h"

namespace {

using namespace std::chrono_literals;
namespace asio = boost::asio;
using Tcp = asio::ip::tcp;

// A loopback port nothing listens on: connecting is refused at once.
std::uint16_t closedPort() {
    // Port 0 lets the system pick a free port. The acceptor is destroyed on return, after the
    // number has been read, and leaves the port without a listener.
    asio::io_context io;
    Tcp::acceptor acceptor(io, Tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    return acceptor.local_endpoint().port();
}

// Accepts one connection and never answers, not even TLS; tells when the
// client has closed it.
class BlackHole {
public:
    BlackHole() : acceptor_(io_, Tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
        // Started in the constructor body, when all members exist: the thread uses accepted_ and
        // closed_, which are declared after thread_ and would not be built yet if it began in the
        // initialiser list.
        thread_ = std::thread([this] {
            Tcp::socket peer = acceptor_.accept();
            accepted_ = true;
            std::array<char, 4096> buffer{};
            boost::system::error_code error;
            // What the client sends is read and dropped. The loop ends when a read reports an
            // error, which is how the end of the connection shows.
            while (!error) {
                peer.read_some(asio::buffer(buffer), error);
            }
            closed_ = true;
        });
    }
    ~BlackHole() {
        boost::system::error_code ignored;
        acceptor_.close(ignored);
        thread_.join();
    }
    std::uint16_t port() const { return acceptor_.local_endpoint().port(); }
    bool accepted() const { return accepted_; }
    bool closed() const { return closed_; }

private:
    asio::io_context io_;
    Tcp::acceptor acceptor_;
    std::thread thread_;
    std::atomic<bool> accepted_{false};
    std::atomic<bool> closed_{false};
};

class TqSocketProxyTest : public TqNetworkE2eTest {
protected:
    std::shared_ptr<TqSocketProxy> openProxy(std::vector<TqDialAddress> addresses, bool ssl) {
        auto proxy = std::make_shared<TqSocketProxy>();
        proxy->setDelegate(recorder_);
        proxy->setMaintainerQueue(queue_);
        proxy->setEncryptType(0);
        proxy->setSsl(ssl);
        KwSocket::Tools tools;
        tools.dnsCache = dnsCache_;
        proxy->setSocketTools(std::move(tools));
        // onQueue() waits for the task, so the lambda can take `addresses` by reference and move
        // from it.
        onQueue(queue_, [&] { proxy->openConnectionAddresses(std::move(addresses)); });
        return proxy;
    }

    // Reads the proxy's schedule on its queue.
    std::size_t retryIndex(const std::shared_ptr<TqSocketProxy>& proxy) {
        std::size_t index = 0;
        onQueue(queue_, [&] { index = proxy->retryIndex(); });
        return index;
    }
    // Counts the sockets still trying. An address leaves the array when its attempts have failed
    // or when its socket is adopted.
    std::size_t running(const std::shared_ptr<TqSocketProxy>& proxy) {
        std::size_t count = 0;
        onQueue(queue_, [&] { count = proxy->retrySocketArray().size(); });
        return count;
    }
    std::size_t failures() const {
        std::size_t count = 0;
        for (auto state : recorder_->stateCodes()) {
            count += state == KwSocket::kStateFailed ? 1 : 0;
        }
        return count;
    }

    std::shared_ptr<TqStrandQueue> queue_ = newQueue();
    std::shared_ptr<TqRecordingSocketDelegate> recorder_ =
        std::make_shared<TqRecordingSocketDelegate>(kBeta);
};

TEST_F(TqSocketProxyTest, RefusingAddressesStartFiveSecondsApartAndFailOnceAfterTheLast) {
    std::vector<TqDialAddress> addresses;
    for (int i = 0; i < 3; ++i) {
        addresses.push_back({{"127.0.0.1", closedPort()}, "127.0.0.1"});
    }
    auto proxy = openProxy(addresses, false);
    EXPECT_EQ(retryIndex(proxy), 1u);
    for (int address = 0; address < 3; ++address) {
        SCOPED_TRACE(address);
        // The address's second attempt a second later, then its failure.
        clock_->advance(1s);
        // The refusal is real I/O, so it is awaited before the clock moves on.
        ASSERT_TRUE(waitFor([&] { return running(proxy) == 0; }));
        if (address < 2) {
            EXPECT_EQ(failures(), 0u) << "later addresses may still connect";
            // 1 s + 3.9 s is 4.9 s after this address began, so the index has not moved; the next
            // 100 ms reach 5 s and start the next address. For address 0 the index goes from 1 to
            // 2.
            clock_->advance(3900ms);
            EXPECT_EQ(retryIndex(proxy), static_cast<std::size_t>(address + 1));
            clock_->advance(100ms);
            EXPECT_EQ(retryIndex(proxy), static_cast<std::size_t>(address + 2));
        }
    }
    ASSERT_TRUE(waitFor([&] { return failures() == 1; }));
    // One 1 for each address, although each is tried twice, and a single 3 at the end.
    EXPECT_EQ(recorder_->stateCodes(), (std::vector<std::int32_t>{1, 1, 1, 3}));
    EXPECT_EQ(recorder_->states().back().desc, "网络异常");
    clock_->advance(30s);
    EXPECT_EQ(failures(), 1u);
}

TEST_F(TqSocketProxyTest, FirstSocketToConnectIsAdoptedAndTheOtherClosed) {
    BlackHole hole;
    // With TLS on, the hole's bare TCP accept does not count as connected, so the first address
    // stays pending while the second is started 5 s later.
    auto proxy = openProxy({{{"127.0.0.1", hole.port()}, "127.0.0.1"},
                            {{"127.0.0.1", port(std::string(kBeta) + ".tls")}, "127.0.0.1"}},
                           true);
    ASSERT_TRUE(waitFor([&] { return hole.accepted(); }));
    clock_->advance(5s);
    ASSERT_TRUE(waitFor([&] { return recorder_->stateCodes().back() == 2; }));
    std::shared_ptr<KwSocket> adopted;
    onQueue(queue_, [&] { adopted = proxy->realSocket(); });
    ASSERT_NE(adopted, nullptr);
    EXPECT_EQ(adopted->port(), port(std::string(kBeta) + ".tls"));
    EXPECT_EQ(recorder_->states().back().socket, adopted.get());
    EXPECT_EQ(running(proxy), 0u);
    EXPECT_TRUE(waitFor([&] { return hole.closed(); })) << "the slower socket is closed";
    // Closing the slower socket adds no report of its own.
    EXPECT_EQ(recorder_->stateCodes(), (std::vector<std::int32_t>{1, 1, 2}));

    // Packages go to the adopted socket.
    TqAnswers answers;
    onQueue(queue_, [&] { proxy->sendPackage(request(), answers.block()); });
    ASSERT_TRUE(waitFor([&] { return answers.size() == 1; }));
    // This code comes from the server, so the package did travel; a proxy without a socket answers
    // -12, as the next test shows.
    EXPECT_EQ(answers.all()[0].code, 101);
}

TEST_F(TqSocketProxyTest, EmptyAddressListFailsAtOnceAndAProxyWithoutSocketAnswers) {
    auto proxy = openProxy({}, false);
    // The clock is not moved here: with nothing to dial, the failure must not wait for the
    // schedule.
    ASSERT_TRUE(waitFor([&] { return failures() == 1; }));
    EXPECT_EQ(recorder_->states().back().desc, "网络异常");
    TqAnswers answers;
    onQueue(queue_, [&] { proxy->sendPackage(request(), answers.block()); });
    ASSERT_TRUE(waitFor([&] { return answers.size() == 1; }));
    EXPECT_EQ(answers.all()[0].code, -12);
}

}  // namespace
