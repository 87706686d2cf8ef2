#include "TqDevServer.h"

#include <atomic>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <future>
#include <nlohmann/json.hpp>

#include "Platform/TqExecutor.h"
#include "Platform/TqFileIO.h"
#include "Platform/TqIoLoop.h"
#include "TqDevControlApi.h"
#include "TqDevListener.h"
#include "TqProtocol/Base/TqPacketCodec.h"
#include "TqProtocol/Util/QrLog.h"

using json = nlohmann::ordered_json;
namespace asio = boost::asio;
namespace fs = std::filesystem;

struct TqDevServer::Impl {
    TqDevOptions options;
    std::optional<TqDevCertificates> certificates;
    std::unique_ptr<TqDevStore> store;
    TqDevState state;
    TqDevFrameLog frameLog;
    TqDevFaultBook faultBook;
    std::shared_ptr<TqSerialQueue> stateQueue;
    std::shared_ptr<TqDevProtocol> protocol;
    std::unique_ptr<TqDevControlApi> controlApi;
    std::unique_ptr<asio::ssl::context> tls;
    std::unique_ptr<TqIoLoop> loop;
    std::vector<std::pair<TqDevListenerInfo, std::shared_ptr<TqDevListener>>> listeners;
    std::shared_ptr<TqDevListener> controlListener;
    std::atomic<std::uint64_t> nextConnectionId{1};
    std::atomic<bool> stopped{false};
    bool started = false;
    json status = json::object();

    bool openListener(TqDevListenerInfo info, std::uint16_t port, std::string& error);
    void accept(const TqDevListenerInfo& info, asio::ip::tcp::socket socket);
    bool openControl(std::uint16_t port, std::string& error);
    void writeClientConfig(std::string& error);
};

TqDevServer::TqDevServer(TqDevOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
}

TqDevServer::~TqDevServer() { stop(); }

bool TqDevServer::start(std::string& error) {
    Impl& d = *impl_;
    std::error_code ec;
    fs::create_directories(d.options.stateDir, ec);
    fs::permissions(d.options.stateDir, fs::perms::owner_all, fs::perm_options::replace, ec);
    d.certificates = TqDevCertificates::loadOrCreate(d.options.stateDir / "certs", error);
    if (!d.certificates) {
        return false;
    }
    d.store = TqDevStore::open(d.options.stateDir / "state.sqlite", d.options.fixtures, error);
    if (!d.store) {
        return false;
    }
    d.tls = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
    boost::system::error_code tlsError;
    d.tls->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                       asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                       asio::ssl::context::no_tlsv1_1);
    d.tls->use_certificate_chain_file(d.certificates->serverCertFile().string(), tlsError);
    if (!tlsError) {
        d.tls->use_private_key_file(d.certificates->serverKeyFile().string(),
                                    asio::ssl::context::pem, tlsError);
    }
    if (tlsError) {
        error = "cannot load the server certificate: " + tlsError.message();
        return false;
    }

    tq::TqFrameLimits limits = tq::TqFrameLimits::current();
    limits.maxFrameSize = static_cast<std::uint32_t>(
        std::min<std::size_t>(d.options.maxFrameSize, limits.maxFrameSize));
    tq::TqFrameLimits::setCurrent(limits);
    d.state.store = d.store.get();
    d.state.certificates = &*d.certificates;
    d.stateQueue = std::make_shared<TqSerialQueue>("TqDevState");
    d.protocol = std::make_shared<TqDevProtocol>(d.state, d.stateQueue);
    d.controlApi = std::make_unique<TqDevControlApi>(d.state, *d.protocol, d.frameLog, d.faultBook,
                                                     [this] { return status(); });
    // One thread: the listeners and connections need no locks among themselves.
    d.loop = std::make_unique<TqIoLoop>("TqDevServer", 1);

    const std::uint16_t base = d.options.portBase;
    auto portAt = [base](int offset) {
        return base == 0 ? std::uint16_t{0} : static_cast<std::uint16_t>(base + offset);
    };
    if (!d.openListener({"dir.plain", true, "", false}, portAt(0), error) ||
        !d.openListener({"dir.tls", true, "", true}, portAt(1), error)) {
        return false;
    }
    int index = 0;
    for (const auto& org : d.store->organisations()) {
        TqDevOrgEndpoint endpoint{org.domain};
        if (!d.openListener({org.domain + ".plain", false, org.domain, false},
                            portAt(10 + 2 * index), error) ||
            !d.openListener({org.domain + ".tls", false, org.domain, true}, portAt(11 + 2 * index),
                            error)) {
            return false;
        }
        endpoint.plainPort = d.listeners[d.listeners.size() - 2].first.port;
        endpoint.tlsPort = d.listeners.back().first.port;
        d.state.endpoints.push_back(endpoint);
        ++index;
    }
    if (!d.openControl(portAt(2), error)) {
        return false;
    }

    json listeners = json::array();
    for (const auto& [info, listener] : d.listeners) {
        listeners.push_back({{"name", info.name},
                             {"role", info.directory ? "directory" : "organisation"},
                             {"domain", info.domain},
                             {"tls", info.tls},
                             {"host", "127.0.0.1"},
                             {"port", info.port}});
    }
    d.status = {{"pid", ::getpid()},
                {"stateDir", d.options.stateDir.string()},
                {"controlUrl", "http://127.0.0.1:" + std::to_string(d.controlListener->port())},
                {"controlPort", d.controlListener->port()},
                {"caFile", d.certificates->caFile().string()},
                {"packetCertificateFile", d.certificates->packetCertificateFile().string()},
                {"clientConfig", (d.options.stateDir / "client.json").string()},
                {"listeners", std::move(listeners)}};
    d.writeClientConfig(error);
    if (!error.empty()) {
        return false;
    }
    for (auto& [info, listener] : d.listeners) {
        listener->start();
    }
    d.controlListener->start();
    d.started = true;
    return true;
}

bool TqDevServer::Impl::openListener(TqDevListenerInfo info, std::uint16_t port,
                                     std::string& error) {
    auto listener = TqDevListener::open(
        loop->context(), port,
        [this, name = info.name](asio::ip::tcp::socket socket) {
            for (const auto& [candidate, unused] : listeners) {
                if (candidate.name == name) {
                    accept(candidate, std::move(socket));
                    return;
                }
            }
        },
        error);
    if (!listener) {
        error = info.name + ": " + error;
        return false;
    }
    info.port = listener->port();
    listeners.emplace_back(std::move(info), std::move(listener));
    return true;
}

void TqDevServer::Impl::accept(const TqDevListenerInfo& info, asio::ip::tcp::socket socket) {
    TqDevFaults faults = faultBook.take(info.name);
    if (faults.refuse) {
        TQLOG_INFO("connection on %s refused as scripted", info.name.c_str());
        boost::system::error_code ignored;
        socket.set_option(asio::socket_base::linger(true, 0), ignored);
        socket.close(ignored);
        return;
    }
    auto connection = std::make_shared<TqDevConnection>(
        nextConnectionId++, info, std::move(socket), info.tls ? tls.get() : nullptr, *loop,
        *protocol, frameLog, std::move(faults), options.maxFrameSize);
    protocol->onAccepted(connection);
    connection->start();
}

bool TqDevServer::Impl::openControl(std::uint16_t port, std::string& error) {
    controlListener = TqDevListener::open(
        loop->context(), port,
        [this](asio::ip::tcp::socket socket) {
            auto session = std::make_shared<TqDevHttpSession>(
                std::move(socket), [this](TqDevHttpRequest request, TqDevHttpSession::Reply reply) {
                    stateQueue->post(
                        [this, request = std::move(request), reply = std::move(reply)] {
                            if (!stopped) {
                                reply(controlApi->handle(request));
                            }
                        });
                });
            session->start();
        },
        error);
    if (!controlListener) {
        error = "control API: " + error;
    }
    return controlListener != nullptr;
}

void TqDevServer::Impl::writeClientConfig(std::string& error) {
    std::uint16_t dirPlain = 0;
    std::uint16_t dirTls = 0;
    for (const auto& [info, listener] : listeners) {
        if (info.name == "dir.plain") dirPlain = info.port;
        if (info.name == "dir.tls") dirTls = info.port;
    }
    const json config = {{"TqDirSocketIp", "127.0.0.1"},
                         {"TqDirSocketPort", dirPlain},
                         {"TqDirBackupIpPorts", ""},
                         {"TqDirSslPort", dirTls},
                         {"TqCaFile", certificates->caFile().string()},
                         {"TqPacketCertificate", certificates->packetCertificateBase64()},
                         {"TqServerCertFile", certificates->packetCertificateFile().string()},
                         {"TqDevServerControl", status["controlUrl"]}};
    if (!tq::writeFileAtomically(options.stateDir / "client.json", config.dump(2) + "\n", 0644)) {
        error = "cannot write " + (options.stateDir / "client.json").string();
    }
}

void TqDevServer::stop() {
    Impl& d = *impl_;
    if (!d.started || d.stopped.exchange(true)) {
        return;
    }
    // Close the listeners and connections on the loop's thread, then let the
    // state queue finish what it holds while the loop still takes writes.
    std::promise<void> closed;
    asio::post(d.loop->context(), [&d, &closed] {
        for (auto& [info, listener] : d.listeners) {
            listener->close();
        }
        d.controlListener->close();
        closed.set_value();
    });
    closed.get_future().wait();
    std::promise<void> drained;
    d.stateQueue->post([&d, &drained] {
        for (auto& [id, peer] : d.state.peers) {
            if (auto connection = peer.connection.lock()) {
                connection->close("server stopping");
            }
        }
        drained.set_value();
    });
    drained.get_future().wait();
    std::promise<void> settled;
    d.stateQueue->post([&settled] { settled.set_value(); });
    settled.get_future().wait();
    d.loop.reset();
    d.listeners.clear();
    d.controlListener.reset();
    d.controlApi.reset();
    d.protocol.reset();
    d.stateQueue.reset();
    TQLOG_INFO("dev server stopped");
}

json TqDevServer::status() const { return impl_->status; }
