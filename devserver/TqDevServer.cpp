/*
 * Builds the dev server from its parts, runs it and takes it down in order. start() locks the
 * state folder, opens the stores, binds every port, writes the client's configuration and only
 * then lets the listeners accept. Sockets are accepted on the single loop thread: protocol
 * connections become a TqDevConnection, and HTTP ones go through serveHttp(), whose requests are
 * answered on the state queue. The Impl owns everything, and the areas share its TqDevState.
 * stop() closes the listeners, drains the queue and then drops the loop.
 */
#include "TqDevServer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <cerrno>
#include <cstring>
#include <future>
#include <nlohmann/json.hpp>

#include "Platform/TqExecutor.h"
#include "Platform/TqFileIO.h"
#include "Platform/TqIoLoop.h"
#include "TqDevArticles.h"
#include "TqDevContactStore.h"
#include "TqDevControlApi.h"
#include "TqDevDemoMedia.h"
#include "TqDevDocumentStore.h"
#include "TqDevFavoriteStore.h"
#include "TqDevGroupStore.h"
#include "TqDevLibrary.h"
#include "TqDevListener.h"
#include "TqDevMessageStore.h"
#include "TqDevOrgStore.h"
#include "TqDevResourceStore.h"
#include "TqDevResources.h"
#include "TqDevWorkspace.h"
#include "TqDevWorkspaceStore.h"
#include "TqProtocol/Base/TqPacketCodec.h"
#include "TqProtocol/Util/QrLog.h"

using json = nlohmann::ordered_json;
namespace asio = boost::asio;
namespace fs = std::filesystem;

namespace {

// HTTP requests (control API and resource server) served at once.
constexpr std::size_t kMaxControlSessions = 64;

using Counter = std::shared_ptr<std::atomic<std::size_t>>;

// One of `max` places counted by `counter`, given back when the last copy
// goes; nothing when all are taken.
std::shared_ptr<void> takeSlot(const Counter& counter, std::size_t max) {
    // fetch_add gives the count before the addition: with 64 places the 64th caller sees 63 and
    // gets in, while the 65th sees 64 and takes its addition back. Adding first means two callers
    // cannot both get the last place.
    if (counter->fetch_add(1) >= max) {
        counter->fetch_sub(1);
        return nullptr;
    }
    // The pointer is just a token whose deleter gives the place back. The deleter holds its own
    // share of the counter, which therefore lives as long as the last slot even if the server is
    // gone.
    return std::shared_ptr<void>(counter.get(), [counter](void*) { counter->fetch_sub(1); });
}

// Lingering for zero seconds makes the close send a reset instead of an orderly end, so the client
// sees the refusal at once and no closing state lingers on this side. Errors are ignored, as the
// socket is given up either way.
void resetAtOnce(asio::ip::tcp::socket& socket) {
    boost::system::error_code ignored;
    socket.set_option(asio::socket_base::linger(true, 0), ignored);
    socket.close(ignored);
}

// Holds the lock of the state folder for as long as the descriptor stays
// open; the file names the process that holds it. -1, and why, when another
// process holds it or it cannot be taken.
int lockStateFolder(const fs::path& folder, std::string& error) {
    const fs::path file = folder / "server.lock";
    // Opened without O_TRUNC, because the file may hold the process id of a running server that
    // the message below has to quote. O_CLOEXEC keeps a program started from here from inheriting
    // the descriptor and with it the lock.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot open " + file.string() + ": " + std::strerror(errno);
        return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved now, since the pread and close that follow may change errno.
        const int lockError = errno;
        char text[32] = {};
        // One byte less than the zeroed buffer, so the text stays terminated for strtol. An empty
        // or unreadable file gives 0, and the message then says "another process".
        const auto n = ::pread(fd, text, sizeof text - 1, 0);
        ::close(fd);
        if (lockError != EWOULDBLOCK) {
            error = "cannot lock " + file.string() + ": " + std::strerror(lockError);
            return -1;
        }
        const long holder = n > 0 ? std::strtol(text, nullptr, 10) : 0;
        error =
            "the state folder " + folder.string() + " is in use by " +
            (holder > 0 ? "process " + std::to_string(holder) : std::string("another process")) +
            ", another tuqora-devserver: stop that one, or give this one another --state-dir";
        return -1;
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    // Written only with the lock held, so a second server cannot wipe the holder's id. A failure
    // is just logged: the lock keeps others out, the text merely helps to name the holder.
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) < 0) {
        TQLOG_WARN("cannot write the process id into %s", file.c_str());
    }
    return fd;
}

}  // namespace

// A TLS server context with a certificate chain and its key; nothing (and
// why) when they cannot be loaded.
static std::unique_ptr<asio::ssl::context> serverTls(const fs::path& chain, const fs::path& key,
                                                     std::string& error) {
    // With the options below, TLS 1.2 is the oldest version accepted.
    auto tls = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
    boost::system::error_code tlsError;
    tls->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                     asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                     asio::ssl::context::no_tlsv1_1);
    tls->use_certificate_chain_file(chain.string(), tlsError);
    // The key is tried only when the chain was loaded, so that a first error is not overwritten by
    // the second call.
    if (!tlsError) {
        tls->use_private_key_file(key.string(), asio::ssl::context::pem, tlsError);
    }
    if (tlsError) {
        error = "cannot load the certificate " + chain.string() + ": " + tlsError.message();
        return nullptr;
    }
    return tls;
}

// Members are destroyed in reverse order of declaration, so `store` stands above the stores and
// areas opened on it; the resource store, for one, keeps a reference to it. The same goes for
// `state`, which protocol and control API refer to.
struct TqDevServer::Impl {
    TqDevOptions options;
    std::optional<TqDevCertificates> certificates;
    std::unique_ptr<TqDevStore> store;
    std::unique_ptr<TqDevGroupStore> groupStore;
    std::unique_ptr<TqDevMessageStore> messageStore;
    std::unique_ptr<TqDevContactStore> contactStore;
    std::unique_ptr<TqDevDocumentStore> documentStore;
    std::unique_ptr<TqDevFavoriteStore> favoriteStore;
    std::unique_ptr<TqDevResourceStore> resourceStore;
    std::unique_ptr<TqDevWorkspaceStore> workspaceStore;
    std::unique_ptr<TqDevOrgStore> orgStore;
    std::unique_ptr<TqDevLibrary> library;
    std::unique_ptr<TqDevArticles> articles;
    // Holds plain pointers to the stores above and owns none of them. After start() has filled it,
    // the areas use it on the state queue.
    TqDevState state;
    std::unique_ptr<TqDevFrameLog> frameLog;
    TqDevFaultBook faultBook;
    std::shared_ptr<TqSerialQueue> stateQueue;
    std::shared_ptr<TqDevProtocol> protocol;
    std::unique_ptr<TqDevControlApi> controlApi;
    std::unique_ptr<asio::ssl::context> tls;
    // The resource server's identity when a script asks for another host's.
    std::unique_ptr<asio::ssl::context> otherHostTls;
    std::unique_ptr<TqIoLoop> loop;
    // Filled by openListener() before any listener starts and not changed again until stop() has
    // dropped the loop, so the loop's thread reads it without a lock.
    std::vector<std::pair<TqDevListenerInfo, std::shared_ptr<TqDevListener>>> listeners;
    std::shared_ptr<TqDevListener> controlListener;
    std::shared_ptr<TqDevListener> resourceListener;
    std::shared_ptr<TqDevListener> openApiListener;
    std::atomic<std::uint64_t> nextConnectionId{1};
    std::atomic<bool> stopped{false};
    bool started = false;
    json status = json::object();
    int lockFd = -1;
    Counter openConnections = std::make_shared<std::atomic<std::size_t>>(0);
    Counter openControlSessions = std::make_shared<std::atomic<std::size_t>>(0);
    // Loop thread only: connections refused while at the limit.
    std::uint64_t refusedAtLimit = 0;
    bool atLimit = false;

    ~Impl() {
        // The folder's lock goes with the descriptor. It is therefore held beyond stop(), until
        // the server object itself is destroyed.
        if (lockFd >= 0) {
            ::close(lockFd);
        }
    }

    bool openListener(TqDevListenerInfo info, std::uint16_t port, std::string& error);
    void accept(const TqDevListenerInfo& info, asio::ip::tcp::socket socket);
    bool openControl(std::uint16_t port, std::string& error);
    // The organisations' HTTPS servers: resource downloads and the open API.
    bool openWebServers(std::uint16_t resourcePort, std::uint16_t openApiPort, std::string& error);
    // `scripted` lets the resource area's fault script pick the certificate
    // of each connection.
    std::shared_ptr<TqDevListener> openWebServer(
        const char* name, std::uint16_t port,
        std::function<TqDevHttpResponse(const TqDevHttpRequest&)> handle, std::string& error,
        bool scripted = false);
    // One HTTP session whose requests `handle` answers on the state queue.
    void serveHttp(asio::ip::tcp::socket socket, asio::ssl::context* tlsContext,
                   std::function<TqDevHttpResponse(const TqDevHttpRequest&)> handle);
    void writeClientConfig(std::string& error);
};

TqDevServer::TqDevServer(TqDevOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
}

TqDevServer::~TqDevServer() { stop(); }

// Returns false with the reason in `error` at the first step that fails. `started` is set at the
// very end, so stop() does nothing after a failed start and what was opened goes with the Impl.
bool TqDevServer::start(std::string& error) {
    Impl& d = *impl_;
    std::error_code ec;
    // Neither error code is looked at: if the folder could not be made, opening the lock file in
    // it fails next and gives the reason. The permissions keep keys and stored data to the owner.
    fs::create_directories(d.options.stateDir, ec);
    fs::permissions(d.options.stateDir, fs::perms::owner_all, fs::perm_options::replace, ec);
    // Comes before anything in the folder is read or created, so two servers cannot make
    // certificates or seed the same database at once.
    d.lockFd = lockStateFolder(d.options.stateDir, error);
    if (d.lockFd < 0) {
        return false;
    }
    d.certificates = TqDevCertificates::loadOrCreate(d.options.stateDir / "certs", error);
    if (!d.certificates) {
        return false;
    }
    d.store = TqDevStore::open(d.options.stateDir / "state.sqlite", d.options.fixtures, error);
    if (!d.store) {
        return false;
    }
    // The message area reads the groups' members.
    d.groupStore = TqDevGroupStore::open(*d.store, d.options.fixtures, error);
    if (!d.groupStore) {
        return false;
    }
    d.messageStore = TqDevMessageStore::open(*d.store, d.options.fixtures, error);
    if (!d.messageStore) {
        return false;
    }
    d.contactStore = TqDevContactStore::open(*d.store, d.options.fixtures, error);
    if (!d.contactStore) {
        return false;
    }
    d.documentStore = TqDevDocumentStore::open(*d.store, d.options.fixtures, error);
    if (!d.documentStore) {
        return false;
    }
    // Needs the message store already open, so it cannot move above it.
    d.favoriteStore =
        TqDevFavoriteStore::open(*d.store, *d.messageStore, d.options.fixtures, error);
    if (!d.favoriteStore) {
        return false;
    }
    d.resourceStore = TqDevResourceStore::open(*d.store, d.options.stateDir / "resources",
                                               d.options.fixtures, error);
    if (!d.resourceStore) {
        return false;
    }
    d.workspaceStore = TqDevWorkspaceStore::open(*d.store, d.options.fixtures, error);
    if (!d.workspaceStore) {
        return false;
    }
    d.orgStore = TqDevOrgStore::open(*d.store, d.options.fixtures, error);
    if (!d.orgStore) {
        return false;
    }
    d.library = TqDevLibrary::open(*d.store, d.options.fixtures, error);
    if (!d.library) {
        return false;
    }
    d.articles = TqDevArticles::open(d.options.fixtures, error);
    if (!d.articles) {
        return false;
    }
    // Every file the demo's messages, documents and library name is held.
    if (!tqdev::storeDemoMedia(*d.store, *d.resourceStore, error)) {
        return false;
    }
    d.tls = serverTls(d.certificates->serverCertFile(), d.certificates->serverKeyFile(), error);
    // Skipped when the first context failed, which lets the single check below cover both and
    // leaves the first reason in `error`.
    d.otherHostTls = d.tls ? serverTls(d.certificates->otherHostCertFile(),
                                       d.certificates->otherHostKeyFile(), error)
                           : nullptr;
    if (!d.otherHostTls) {
        return false;
    }

    tq::TqFrameLimits limits = tq::TqFrameLimits::current();
    // The option can lower the current frame limit but not raise it above what it was.
    limits.maxFrameSize = static_cast<std::uint32_t>(
        std::min<std::size_t>(d.options.maxFrameSize, limits.maxFrameSize));
    tq::TqFrameLimits::setCurrent(limits);
    // The pointers are set before the protocol and the control API are built on this state. A
    // store left out here would stay unset for the areas; TqDevResources, for one, answers its
    // requests with a failure then.
    d.state.store = d.store.get();
    d.state.messages = d.messageStore.get();
    d.state.contacts = d.contactStore.get();
    d.state.documents = d.documentStore.get();
    d.state.favorites = d.favoriteStore.get();
    d.state.resources = d.resourceStore.get();
    d.state.groups = d.groupStore.get();
    d.state.workspace = d.workspaceStore.get();
    d.state.orgs = d.orgStore.get();
    d.state.library = d.library.get();
    d.state.articles = d.articles.get();
    d.state.certificates = &*d.certificates;
    d.stateQueue = std::make_shared<TqSerialQueue>("TqDevState");
    d.protocol = std::make_shared<TqDevProtocol>(d.state, d.stateQueue);
    d.frameLog =
        std::make_unique<TqDevFrameLog>(TqDevFrameLog::kDefaultCapacity, d.options.frameLogBytes);
    // The callback refers to this TqDevServer and not to the Impl, so the object must stay where
    // it is for as long as the control API lives.
    d.controlApi = std::make_unique<TqDevControlApi>(d.state, *d.protocol, *d.frameLog, d.faultBook,
                                                     [this] { return status(); });
    // One thread: the listeners and connections need no locks among themselves.
    d.loop = std::make_unique<TqIoLoop>("TqDevServer", 1);

    const std::uint16_t base = d.options.portBase;
    // A base of 0 asks the system for a free port each time. With a base of 7000 the directory
    // gets 7000 and 7001, control 7002, resources 7003 and the open API 7004; the first
    // organisation gets 7010 and 7011, the second 7012 and 7013.
    auto portAt = [base](int offset) {
        return base == 0 ? std::uint16_t{0} : static_cast<std::uint16_t>(base + offset);
    };
    if (!d.openListener({"dir.plain", true, "", false, 0, true}, portAt(0), error) ||
        !d.openListener({"dir.tls", true, "", true, 0, true}, portAt(1), error)) {
        return false;
    }
    int index = 0;
    for (const auto& org : d.store->organisations()) {
        TqDevOrgEndpoint endpoint{org.domain};
        const bool keyHandshake = org.encryptType > 0;
        if (!d.openListener({org.domain + ".plain", false, org.domain, false, 0, keyHandshake},
                            portAt(10 + 2 * index), error) ||
            !d.openListener({org.domain + ".tls", false, org.domain, true, 0, keyHandshake},
                            portAt(11 + 2 * index), error)) {
            return false;
        }
        // The two listeners just added are the last in the list, plain before TLS. Their real
        // ports are read back, as with a base of 0 they are known only after opening.
        endpoint.plainPort = d.listeners[d.listeners.size() - 2].first.port;
        endpoint.tlsPort = d.listeners.back().first.port;
        d.state.endpoints.push_back(endpoint);
        ++index;
    }
    if (!d.openControl(portAt(2), error) || !d.openWebServers(portAt(3), portAt(4), error)) {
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
    // Built after every port is bound and before anything is accepted. It does not change later,
    // so status() needs no lock.
    d.status = {
        {"pid", ::getpid()},
        {"stateDir", d.options.stateDir.string()},
        {"controlUrl", "http://127.0.0.1:" + std::to_string(d.controlListener->port())},
        {"controlPort", d.controlListener->port()},
        {"resourceServerUrl", "https://127.0.0.1:" + std::to_string(d.resourceListener->port())},
        {"openApiServerUrl", "https://127.0.0.1:" + std::to_string(d.openApiListener->port())},
        {"caFile", d.certificates->caFile().string()},
        {"packetCertificateFile", d.certificates->packetCertificateFile().string()},
        {"clientConfig", (d.options.stateDir / "client.json").string()},
        {"listeners", std::move(listeners)}};
    // Reads the control URL out of `status`, so it has to follow the assignment above. It reports
    // failure through `error` alone, which must therefore have been empty when start() was called.
    d.writeClientConfig(error);
    if (!error.empty()) {
        return false;
    }
    // Started last: the accept handlers use the full listener list, the protocol and the ports in
    // the state, all of which are in place by now.
    for (auto& [info, listener] : d.listeners) {
        listener->start();
    }
    d.controlListener->start();
    d.resourceListener->start();
    d.openApiListener->start();
    d.started = true;
    return true;
}

// Binds the port and records the listener with the port it really got. Accepting begins later,
// when start() calls the listener's start().
bool TqDevServer::Impl::openListener(TqDevListenerInfo info, std::uint16_t port,
                                     std::string& error) {
    auto listener = TqDevListener::open(
        loop->context(), port,
        [this, name = info.name](asio::ip::tcp::socket socket) {
            // The handler was made before the port was known, so it carries the name and looks up
            // the finished entry for each socket. Names must be unique, as the first match is
            // taken; a socket without a match is dropped.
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

// Runs on the loop's thread, which is why the two limit counters need no lock. The place is taken
// first, so a connection turned away at the limit uses up no scripted fault.
void TqDevServer::Impl::accept(const TqDevListenerInfo& info, asio::ip::tcp::socket socket) {
    auto slot = takeSlot(openConnections, options.maxConnections);
    if (!slot) {
        ++refusedAtLimit;
        // Logged once per spell at the limit. The next connection that finds a place ends the
        // spell and reports how many were refused in between.
        if (!atLimit) {
            atLimit = true;
            TQLOG_WARN(
                "%zu connections are open, the most allowed (--max-connections): "
                "refusing new ones",
                options.maxConnections);
        }
        resetAtOnce(socket);
        return;
    }
    if (atLimit) {
        atLimit = false;
        TQLOG_INFO("accepting connections again; %llu refused at the limit",
                   static_cast<unsigned long long>(std::exchange(refusedAtLimit, 0)));
    }
    TqDevFaults faults = faultBook.take(info.name);
    if (faults.refuse) {
        TQLOG_INFO("connection on %s refused as scripted", info.name.c_str());
        // The slot goes out of scope here, so a connection refused by script does not count as
        // open.
        resetAtOnce(socket);
        return;
    }
    TqDevConnectionLimits limits;
    limits.maxFrameSize = options.maxFrameSize;
    limits.maxLoginFrameSize = options.maxLoginFrameSize;
    limits.handshakeTimeout = options.handshakeTimeout;
    limits.idleTimeout = options.idleTimeout;
    // The slot moves into the connection and ties the place to its lifetime. A null TLS context
    // makes a plain connection.
    auto connection = std::make_shared<TqDevConnection>(
        nextConnectionId++, info, std::move(socket), info.tls ? tls.get() : nullptr, *loop,
        *protocol, *frameLog, std::move(faults), limits, std::move(slot));
    // The protocol is told before the connection starts reading, so it knows the connection when
    // the first frame comes in.
    protocol->onAccepted(connection);
    connection->start();
}

bool TqDevServer::Impl::openControl(std::uint16_t port, std::string& error) {
    controlListener = TqDevListener::open(
        loop->context(), port,
        [this](asio::ip::tcp::socket socket) {
            // No TLS context: the control API speaks plain HTTP. The handler runs on the state
            // queue, where the stores may be used.
            serveHttp(std::move(socket), nullptr, [this](const TqDevHttpRequest& request) {
                return controlApi->handle(request);
            });
        },
        error);
    if (!controlListener) {
        error = "control API: " + error;
        return false;
    }
    state.controlPort = controlListener->port();
    return true;
}

// Opens both servers and publishes their ports in the state. Both handlers run on the state queue
// through serveHttp(); the resource server's port also serves the library and the articles, each
// asked in turn whether the path is its own.
bool TqDevServer::Impl::openWebServers(std::uint16_t resourcePort, std::uint16_t openApiPort,
                                       std::string& error) {
    resourceListener = openWebServer(
        "resource server", resourcePort,
        [this](const TqDevHttpRequest& request) {
            // The work-document library answers beside the resources.
            if (TqDevLibrary::serves(request.path)) {
                return state.library->web(state, request);
            }
            if (TqDevArticles::serves(request.path)) {
                // The ports are read from the state at request time: when this handler is made,
                // the resource server's own port is not yet known.
                return state.articles->web(
                    request, "https://127.0.0.1:" + std::to_string(state.resourceServerPort),
                    "http://127.0.0.1:" + std::to_string(state.controlPort));
            }
            return protocol->resources().web(request);
        },
        error, true);
    openApiListener = openWebServer(
        "open-API server", openApiPort,
        [this](const TqDevHttpRequest& request) { return protocol->workspace().web(request); },
        error);
    if (!resourceListener || !openApiListener) {
        return false;
    }
    state.resourceServerPort = resourceListener->port();
    state.openApiServerPort = openApiListener->port();
    return true;
}

std::shared_ptr<TqDevListener> TqDevServer::Impl::openWebServer(
    const char* name, std::uint16_t port,
    std::function<TqDevHttpResponse(const TqDevHttpRequest&)> handle, std::string& error,
    bool scripted) {
    auto listener = TqDevListener::open(
        loop->context(), port,
        [this, handle = std::move(handle), scripted](asio::ip::tcp::socket socket) {
            // `scripted` is tested first, so that open-API connections do not use up a certificate
            // change meant for the resource server. The choice falls before any request is read
            // and so applies to whatever path the connection asks for.
            const bool otherHost = scripted && protocol->resources().takeOtherHostConnection();
            serveHttp(std::move(socket), otherHost ? otherHostTls.get() : tls.get(), handle);
        },
        error);
    if (!listener) {
        error = std::string(name) + ": " + error;
    }
    return listener;
}

// Wraps an accepted socket in an HTTP session with a bridge between threads: the session lives on
// the loop, while `handle` runs on the state queue and passes its response back through `reply`.
// Plain when `tlsContext` is null; otherwise the context must outlive the session.
void TqDevServer::Impl::serveHttp(
    asio::ip::tcp::socket socket, asio::ssl::context* tlsContext,
    std::function<TqDevHttpResponse(const TqDevHttpRequest&)> handle) {
    // One pool of places for the control API, the resource server and the open API together, apart
    // from the protocol connections' limit.
    auto slot = takeSlot(openControlSessions, kMaxControlSessions);
    if (!slot) {
        TQLOG_WARN(
            "%zu HTTP requests (control API and resource server) are under way, the most served "
            "at once: one refused",
            kMaxControlSessions);
        resetAtOnce(socket);
        return;
    }
    auto route = [this, handle = std::move(handle)](TqDevHttpRequest request,
                                                    TqDevHttpSession::Reply reply) {
        stateQueue->post([this, handle, request = std::move(request), reply = std::move(reply)] {
            // Requests still queued when stop() begins are dropped without an answer; their
            // connections end with the loop.
            if (stopped) {
                return;
            }
            // Every request is answered, whatever a route trips over.
            TqDevHttpResponse response;
            try {
                response = handle(request);
            } catch (const std::exception& e) {
                TQLOG_ERROR("HTTP %s %s failed: %s", request.method.c_str(), request.path.c_str(),
                            e.what());
                response = {500, {{"error", std::string("the request failed: ") + e.what()}}};
            }
            reply(std::move(response));
        });
    };
    auto session =
        std::make_shared<TqDevHttpSession>(*loop, std::move(socket), std::move(route),
                                           options.handshakeTimeout, std::move(slot), tlsContext);
    session->start();
}

// Gives a client all it needs to reach this server: directory ports, certificates and the control
// URL. The listeners are found by the names start() gave them, so renaming one there leaves its
// port 0 here.
void TqDevServer::Impl::writeClientConfig(std::string& error) {
    std::uint16_t dirPlain = 0;
    std::uint16_t dirTls = 0;
    for (const auto& [info, listener] : listeners) {
        if (info.name == "dir.plain") dirPlain = info.port;
        if (info.name == "dir.tls") dirTls = info.port;
    }
    const json config = {
        {"TqDirSocketIp", "127.0.0.1"},
        {"TqDirSocketPort", dirPlain},
        {"TqDirBackupIpPorts", ""},
        {"TqDirSslPort", dirTls},
        {"TqCaFile", certificates->caFile().string()},
        {"TqPacketCertificate", certificates->packetCertificateBase64()},
        {"TqPacketCertificateFile", certificates->packetCertificateFile().string()},
        {"TqDevServerControl", status["controlUrl"]}};
    // Replaced in one step, so a client reading the file meanwhile sees the old or the new text,
    // not half of one.
    if (!tq::writeFileAtomically(options.stateDir / "client.json", config.dump(2) + "\n", 0644)) {
        error = "cannot write " + (options.stateDir / "client.json").string();
    }
}

// Blocks until the loop's thread and the state queue have each done their share, so it must not be
// called from either of them: it would wait for itself.
void TqDevServer::stop() {
    Impl& d = *impl_;
    // The exchange lets one call through; a later one, such as the destructor's after an explicit
    // stop, returns at once. It also sets the flag that makes queued HTTP requests give up.
    if (!d.started || d.stopped.exchange(true)) {
        return;
    }
    // Close the listeners and connections on the loop's thread, then let the
    // state queue finish what it holds while the loop still takes writes.
    std::promise<void> closed;
    // Listeners are touched on the loop's thread alone and have no locks. The promise may be
    // captured by reference because this function waits for it before leaving.
    asio::post(d.loop->context(), [&d, &closed] {
        for (auto& [info, listener] : d.listeners) {
            listener->close();
        }
        d.controlListener->close();
        d.resourceListener->close();
        d.openApiListener->close();
        closed.set_value();
    });
    closed.get_future().wait();
    std::promise<void> drained;
    d.stateQueue->post([&d, &drained] {
        for (auto& [id, peer] : d.state.peers) {
            // The state holds weak references: a connection that has already gone is passed over.
            if (auto connection = peer.connection.lock()) {
                connection->close("server stopping");
            }
        }
        drained.set_value();
    });
    drained.get_future().wait();
    std::promise<void> settled;
    // An empty task as a marker: work that reached the queue ahead of it, for instance while
    // connections were closing, gets its turn before the loop goes.
    d.stateQueue->post([&settled] { settled.set_value(); });
    settled.get_future().wait();
    // The loop goes first, because its handlers use the listeners, the protocol and the queue
    // reset after it.
    d.loop.reset();
    d.listeners.clear();
    d.controlListener.reset();
    d.resourceListener.reset();
    d.openApiListener.reset();
    d.controlApi.reset();
    d.protocol.reset();
    d.stateQueue.reset();
    TQLOG_INFO("dev server stopped");
}

// A copy of what start() recorded; an empty object until then.
json TqDevServer::status() const { return impl_->status; }
