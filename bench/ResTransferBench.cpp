// 100 MB transfers through the download and upload workers beside the same
// work written with the libraries alone, in the same run, on loopback:
// - the HTTP path of a download (the transfer manager, three ranged
//   requests into one temp file, the MD5 check, the move to the final path)
//   beside three ranged libcurl requests on one multi handle, written with
//   pwrite into a file of full length, then hashed with OpenSSL and renamed;
//   both from one bare OpenSSL range server in the process.
// - the socket path of a download (the description, then parts of 1 MiB
//   asked one after the other on the organisation's short-session TLS
//   connection and appended to the partial file, then the file's MD5 and
//   the move) from the dev server running in the process;
// - an upload (the file's MD5 computed by the caller, the digest lookup,
//   the part list, 100 parts of 1 MiB posted, the join) to the dev server
//   in the process;
// both beside the same part protocol written with OpenSSL and zlib alone:
// the same requests and answers one at a time on one TLS connection, each
// packet's body and attachment gzip-compressed and AES-128-ECB enciphered
// as the wire protocol has them, and a small server that does what a
// resource server must for each (the digest of a part it serves or
// receives, parts written to files, the join read back, hashed and
// checked). A careful caller's shortcuts are the floor's: the download is
// hashed as it arrives instead of read back; the join is streamed.
//
//   MB/s   bytes of the file per second, first request to final file
//
// BM_TransferRatios runs every road in turn, round after round, and prints
// each one's median and ours as a share of its floor's speed (goal: at least
// 0.9 for each).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "BenchHome.h"
#include "BenchSmoke.h"
#include "Platform/TqUserDefaults.h"
#include "TqDevCertificates.h"
#include "TqDevServer.h"
#include "TqProtocol/Account/TqReqAccount.h"
#include "TqProtocol/Base/TqFrameworkTransport.h"
#include "TqProtocol/Base/TqOrgServerInfo.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Base/TqResponseRegistry.h"
#include "TqProtocol/Base/TqServiceManager.h"
#include "TqProtocol/Base/TqServiceManagerDelegate.h"
#include "TqProtocol/Network/TqDNSCache.h"
#include "TqProtocol/Network/TqProtocolFramework.h"
#include "TqProtocol/Network/TqPtclNotifySink.h"
#include "TqProtocol/ProtocolNotify/TqPtclNotifyDispatch.h"
#include "TqProtocol/Resource/TqReqResource.h"
#include "TqProtocol/Resource/TqResNetMgr.h"
#include "TqProtocol/Resource/TqResNetTransferWorkers.h"
#include "TqProtocol/TqServicesRegistration.h"
#include "TqProtocol/Util/EncryptUtils.h"
#include "TqProtocol/Util/QrLog.h"
#include "support/TqNoRouteResourceService.h"

namespace fs = std::filesystem;

namespace {

// A smoke run moves a megabyte.
const std::size_t kFileSize = tqbench::smokeSize<std::size_t>(100u << 20, 1u << 20);
constexpr std::size_t kWriteChunk = 256u << 10;

const tq::Bytes& fileBytes() {
    static const tq::Bytes bytes = [] {
        tq::Bytes out(kFileSize);
        for (std::size_t i = 0; i < out.size(); ++i) {
            out[i] = static_cast<std::uint8_t>(i * 131 + i / 4099);
        }
        return out;
    }();
    return bytes;
}

const std::string& fileMd5() {
    static const std::string md5 = [] {
        static constexpr char kDigits[] = "0123456789abcdef";
        std::string out;
        for (auto b : EncryptUtils::getDataMD5Data(fileBytes())) {
            out += kDigits[b >> 4];
            out += kDigits[b & 15];
        }
        return out;
    }();
    return md5;
}

// A TLS server on a loopback port of its own with the dev certificates: a
// thread per connection, handed to `serve` once its handshake is done.
class TlsListener {
public:
    explicit TlsListener(std::function<void(SSL*)> serve) : serve_(std::move(serve)) {
        std::string error;
        certificates_ = TqDevCertificates::loadOrCreate(tqbench::benchHome() / "certs", error);
        context_ = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate_chain_file(context_, certificates_->serverCertFile().c_str());
        SSL_CTX_use_PrivateKey_file(context_, certificates_->serverKeyFile().c_str(),
                                    SSL_FILETYPE_PEM);
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 64);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        std::thread([this] { acceptLoop(); }).detach();
    }

    std::uint16_t port() const { return port_; }
    std::string caFile() const { return certificates_->caFile().string(); }

private:
    void acceptLoop() {
        for (;;) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                std::thread([this, fd] { connection(fd); }).detach();
            }
        }
    }
    void connection(int fd) {
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        SSL* ssl = SSL_new(context_);
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) == 1) {
            serve_(ssl);
        }
        SSL_free(ssl);
        ::close(fd);
    }

    std::function<void(SSL*)> serve_;
    std::optional<TqDevCertificates> certificates_;
    SSL_CTX* context_ = nullptr;
    int listener_ = -1;
    std::uint16_t port_ = 0;
};

// Serves byte ranges of fileBytes() over TLS, one request per connection.
class RangeServer {
public:
    std::string url() const { return "https://127.0.0.1:" + std::to_string(listener_.port()); }
    std::string caFile() const { return listener_.caFile(); }

private:
    static void serve(SSL* ssl) {
        std::string head;
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos) {
            const int n = SSL_read(ssl, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            head.append(buffer, static_cast<std::size_t>(n));
        }
        const auto at = head.find("Range: bytes=");
        if (at != std::string::npos) {
            std::uint64_t first = 0;
            std::uint64_t last = kFileSize - 1;
            const char* p = head.data() + at + 13;
            const auto parsed = std::from_chars(p, head.data() + head.size(), first);
            if (*parsed.ptr == '-' && parsed.ptr[1] >= '0' && parsed.ptr[1] <= '9') {
                std::from_chars(parsed.ptr + 1, head.data() + head.size(), last);
            }
            const std::string answer =
                "HTTP/1.1 206 Partial Content\r\nContent-Type: application/octet-stream\r\n"
                "Content-Range: bytes " +
                std::to_string(first) + "-" + std::to_string(last) + "/" +
                std::to_string(kFileSize) +
                "\r\nContent-Length: " + std::to_string(last - first + 1) +
                "\r\nConnection: close\r\n\r\n";
            SSL_write(ssl, answer.data(), static_cast<int>(answer.size()));
            for (std::uint64_t offset = first; offset <= last; offset += kWriteChunk) {
                const auto n = std::min<std::uint64_t>(kWriteChunk, last + 1 - offset);
                if (SSL_write(ssl, fileBytes().data() + offset, static_cast<int>(n)) <= 0) {
                    break;
                }
            }
            SSL_shutdown(ssl);
        }
    }

    TlsListener listener_{&RangeServer::serve};
};

RangeServer& server() {
    static RangeServer instance;
    return instance;
}

// Every folder of a transfer is one folder of the benchmark's home.
class Folders final : public TqServiceManagerDelegate {
public:
    explicit Folders(std::string folder) : folder_(std::move(folder)) {}
    void onSocketStateChange(std::int32_t, const std::optional<std::string>&,
                             const std::string&) override {}
    std::string onGetLoginMobile() override { return {}; }
    std::string onGetVersionMajor() override { return "4.0.4"; }
    std::string onGetVersionMin() override { return "1"; }
    std::int32_t onGetUpdateEdition() override { return 0; }
    std::string onGetDownloadTempPathWithDomain(const std::string&) override { return folder_; }
    std::string onGetDownloadPathWithDomain(const std::string&) override { return folder_; }
    std::string onGetImagePathWithDomain(const std::string&) override { return folder_; }
    std::string onGetVoicePathWithDomain(const std::string&) override { return folder_; }
    std::string onGetEncryptPathWithDomain(const std::string&) override { return folder_; }
    std::string onGetDecryptPathWithDomain(const std::string&) override { return folder_; }
    void onOutputPtclLog(const std::string&) override {}
    bool isLogPtclBody() override { return false; }
    bool isLogLocalFile() override { return false; }

private:
    std::string folder_;
};

// The resource packets the HTTP path asks: only the description, answered at
// once with the file's size, digest and HTTP location.
class DescribingService final : public TqNoRouteResourceService {
public:
    void queryResourceInfo(const std::optional<std::string>& resourceId,
                           const std::optional<std::string>&, const std::string&,
                           TqRespCallback<TqRespQueryResourceInfo> cb) override {
        auto answer = std::make_shared<TqRespQueryResourceInfo>();
        answer->setStateCode(0, std::nullopt);
        answer->resourceInfo.resourceId = resourceId;
        answer->resourceInfo.fileName = resourceId.value_or("") + ".bin";
        answer->resourceInfo.size = kFileSize;
        answer->resourceInfo.md5 = fileMd5();
        answer->resourceInfo.resUrl = "/res/file/" + resourceId.value_or("");
        cb(answer);
    }
};

using Clock = std::chrono::steady_clock;

double millisSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs the transfers of `once` (its time in ms, or nothing when it failed)
// as the benchmark's iterations.
void runTransfers(benchmark::State& state, const std::function<std::optional<double>()>& once) {
    for (auto _ : state) {
        const auto millis = once();
        if (!millis) {
            state.SkipWithError("the transfer failed");
            break;
        }
        state.SetIterationTime(*millis / 1000.0);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}

// One download through the transfer manager's HTTP path, timed from the
// request to its finish block; the file removed afterwards.
class HttpWorkerDownload {
public:
    HttpWorkerDownload() {
        ::signal(SIGPIPE, SIG_IGN);
        fs::create_directories(folder_);
        ::setenv("TQ_CA_FILE", server().caFile().c_str(), 1);
        auto delegate = std::make_shared<Folders>(folder_.string() + "/");
        auto organization = TqOrganization::organizationWithDomain("bench.example");
        organization->updateInfo(
            [](TqOrgServerInfo& info) { info.serverAttr.resDownloadServer = server().url(); });
        TqResNetWorkerEnvironment environment;
        environment.folders = [delegate] { return delegate; };
        environment.organization = [organization](const std::string&) { return organization; };
        manager_ = TqResNetMgr::initWithDomain(
            "bench.example", std::make_shared<TqResNetTransferWorkers>(environment),
            std::make_shared<DescribingService>());
    }

    std::optional<double> once() {
        const std::string id = "file-" + std::to_string(++round_);
        std::promise<std::int64_t> ended;
        TqResLoadInfo request;
        request.resouceInfo.resourceId = id;
        request.resType = TqResLoadInfo::kFile;
        request.finishBlock = [&ended](const TqModelResourceInfo&, std::int64_t code,
                                       const std::optional<std::string>&) {
            ended.set_value(code);
        };
        // The range server's CA for this transfer (read at each start); the
        // socket roads' dev server has its own, put back afterwards.
        const char* before = std::getenv("TQ_CA_FILE");
        const std::string other = before ? before : "";
        ::setenv("TQ_CA_FILE", server().caFile().c_str(), 1);
        const auto start = Clock::now();
        manager_->startDownload(std::move(request));
        const auto code = ended.get_future().get();
        const double millis = millisSince(start);
        if (!other.empty()) {
            ::setenv("TQ_CA_FILE", other.c_str(), 1);
        }
        std::error_code ignored;
        fs::remove(folder_ / (id + ".bin"), ignored);
        return code == 0 ? std::optional(millis) : std::nullopt;
    }

private:
    const fs::path folder_ = tqbench::benchHome() / "worker";
    std::shared_ptr<TqResNetMgr> manager_;
    std::uint64_t round_ = 0;
};

void BM_HttpDownloadWorker(benchmark::State& state) {
    static HttpWorkerDownload download;
    runTransfers(state, [] { return download.once(); });
}

// One range of the floor, written where it belongs as it arrives.
struct FloorRange {
    int fd = -1;
    std::uint64_t offset = 0;
};

size_t writeAt(char* data, size_t size, size_t count, void* context) {
    auto* range = static_cast<FloorRange*>(context);
    const size_t bytes = size * count;
    if (::pwrite(range->fd, data, bytes, static_cast<off_t>(range->offset)) !=
        static_cast<ssize_t>(bytes)) {
        return 0;
    }
    range->offset += bytes;
    return bytes;
}

// The file's MD5 as lower-case hexadecimal, read in pieces of 1 MiB.
std::string floorMd5(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context, EVP_md5(), nullptr);
    static thread_local tq::Bytes chunk(1u << 20);
    ssize_t n = 0;
    while ((n = ::read(fd, chunk.data(), chunk.size())) > 0) {
        EVP_DigestUpdate(context, chunk.data(), static_cast<std::size_t>(n));
    }
    ::close(fd);
    unsigned char digest[16];
    EVP_DigestFinal_ex(context, digest, nullptr);
    EVP_MD_CTX_free(context);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : digest) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

// The floor of the HTTP path: three ranged libcurl requests on one multi
// handle, written with pwrite into a file of full length, then hashed with
// OpenSSL and renamed.
class HttpFloorDownload {
public:
    HttpFloorDownload() {
        ::signal(SIGPIPE, SIG_IGN);
        fs::create_directories(folder_);
        multi_ = curl_multi_init();
        for (auto*& easy : easies_) {
            easy = curl_easy_init();
        }
    }
    ~HttpFloorDownload() {
        for (CURL* easy : easies_) {
            curl_easy_cleanup(easy);
        }
        curl_multi_cleanup(multi_);
    }
    HttpFloorDownload(const HttpFloorDownload&) = delete;
    HttpFloorDownload& operator=(const HttpFloorDownload&) = delete;

    std::optional<double> once() {
        const std::uint64_t rangeSize = (kFileSize + 2) / 3;
        const auto start = Clock::now();
        const fs::path temp = folder_ / "file.tmp";
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (::ftruncate(fd, static_cast<off_t>(kFileSize)) != 0) {
            return std::nullopt;
        }
        FloorRange ranges[3];
        for (int i = 0; i < 3; ++i) {
            ranges[i] = {fd, rangeSize * static_cast<std::uint64_t>(i)};
            const std::string range =
                std::to_string(ranges[i].offset) + "-" +
                (i == 2 ? std::string() : std::to_string(ranges[i].offset + rangeSize - 1));
            CURL* easy = easies_[i];
            curl_easy_setopt(easy, CURLOPT_URL, (server().url() + "/res/file/x").c_str());
            curl_easy_setopt(easy, CURLOPT_RANGE, range.c_str());
            curl_easy_setopt(easy, CURLOPT_CAINFO, server().caFile().c_str());
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &writeAt);
            curl_easy_setopt(easy, CURLOPT_WRITEDATA, &ranges[i]);
            curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
            curl_multi_add_handle(multi_, easy);
        }
        int running = 3;
        while (running > 0) {
            curl_multi_perform(multi_, &running);
            if (running > 0) {
                curl_multi_poll(multi_, nullptr, 0, 100, nullptr);
            }
        }
        for (CURL* easy : easies_) {
            curl_multi_remove_handle(multi_, easy);
        }
        ::close(fd);
        if (floorMd5(temp) != fileMd5()) {
            return std::nullopt;
        }
        fs::rename(temp, folder_ / "file.bin");
        const double millis = millisSince(start);
        fs::remove(folder_ / "file.bin");
        return millis;
    }

private:
    const fs::path folder_ = tqbench::benchHome() / "floor";
    CURLM* multi_ = nullptr;
    CURL* easies_[3] = {};
};

void BM_HttpDownloadCurlFloor(benchmark::State& state) {
    static HttpFloorDownload download;
    runTransfers(state, [] { return download.once(); });
}

// --- The socket path and the upload, against the dev server in the process ---

constexpr const char* kDomain = "alpha.tuqora.test";

class NotifySink final : public TqPtclNotifySink {
public:
    void dispatchPtclNotify(const std::shared_ptr<TqResponsePackage>& package,
                            const std::string& domain) override {
        dispatch->dispatchPtclNotify(package, domain);
    }
    std::shared_ptr<TqPtclNotifyDispatch> dispatch;
};

// The dev server, and a client logged in to its encrypted organisation over
// TLS with the service layer as the composition root sets it up; transfers
// of that organisation use the socket only (no download server).
class SocketClient {
public:
    SocketClient() : folders_(std::make_shared<Folders>(folder().string() + "/")) {
        QrLog::setLineSink([](int, const char*, int, const char*, std::string_view) {});
        TqDevOptions options;
        options.stateDir = tqbench::benchHome() / "devserver";
        options.fixtures = TQ_DEVSERVER_FIXTURES;
        server_ = std::make_unique<TqDevServer>(options);
        std::string error;
        if (!server_->start(error)) {
            std::fprintf(stderr, "the dev server does not start: %s\n", error.c_str());
            std::abort();
        }
        const auto status = server_->status();
        ::setenv("TQ_SERVER_CERT", status["packetCertificateFile"].get<std::string>().c_str(), 1);
        ::setenv("TQ_CA_FILE", status["caFile"].get<std::string>().c_str(), 1);
        sink_ = std::make_shared<NotifySink>();
        SocketConnection::Environment environment;
        environment.dnsCache = std::make_shared<TqDNSCache>(TqUserDefaults::standard());
        environment.notifySink = [weak = std::weak_ptr<NotifySink>(sink_)] {
            return std::static_pointer_cast<TqPtclNotifySink>(weak.lock());
        };
        framework_ = std::make_unique<TqProtocolFramework>(std::move(environment));
        transport_ = std::make_shared<TqFrameworkTransport>(*framework_);
        dispatch_ = std::make_shared<TqPtclNotifyDispatch>(transport_, registry_);
        dispatch_->registeNotifyProtocol();
        sink_->dispatch = dispatch_;
        manager_ = std::make_unique<TqServiceManager>(transport_, *dispatch_);
        manager_->setDelegate(folders_);
        tqRegisterServices(*manager_);

        auto port = [&](const std::string& name) {
            for (const auto& listener : status["listeners"]) {
                if (listener["name"] == name) {
                    return listener["port"].get<std::uint16_t>();
                }
            }
            return std::uint16_t{0};
        };
        auto org = TqOrganization::organizationWithDomain(kDomain);
        org->updateInfo([&](TqOrgServerInfo& info) {
            info.orgId = 1001;
            info.serverIdentity = "alpha-01";
            info.serverIp = "127.0.0.1";
            info.serverPort = port(std::string(kDomain) + ".plain");
            info.serverAttr.encryptType = 3;
            info.serverAttr.enableSSL = 1;
            info.serverAttr.sslIP = "127.0.0.1";
            info.serverAttr.sslPort = port(std::string(kDomain) + ".tls");
        });
        std::promise<std::int32_t> login;
        manager_->getAccountService()->loginWithMobile(
            "13800000001", "demo1234", std::nullopt, std::nullopt, std::nullopt, org,
            [&login](std::shared_ptr<TqRespLoginMobilePassword> answer) {
                login.set_value(answer->stateCode);
            });
        if (login.get_future().get() != 0) {
            std::fprintf(stderr, "the login to the dev server failed\n");
            std::abort();
        }
        // The socket path alone: no download server, whatever the login said.
        org->updateInfo([](TqOrgServerInfo& info) { info.serverAttr.resDownloadServer.reset(); });
        service_ = manager_->findService<TqReqResource>();
    }

    static fs::path folder() { return tqbench::benchHome() / "socket"; }

    // Runs one transfer to its end; its code.
    std::int64_t run(TqResLoadInfo request, bool upload) {
        std::promise<std::int64_t> ended;
        request.finishBlock = [&ended](const TqModelResourceInfo&, std::int64_t code,
                                       const std::optional<std::string>&) {
            ended.set_value(code);
        };
        upload ? service_->uploadResource(std::move(request), kDomain)
               : service_->downloadResource(std::move(request), kDomain);
        return ended.get_future().get();
    }

private:
    std::shared_ptr<Folders> folders_;
    std::unique_ptr<TqDevServer> server_;
    TqResponseRegistry registry_;
    std::shared_ptr<NotifySink> sink_;
    std::unique_ptr<TqProtocolFramework> framework_;
    std::shared_ptr<TqFrameworkTransport> transport_;
    std::shared_ptr<TqPtclNotifyDispatch> dispatch_;
    std::unique_ptr<TqServiceManager> manager_;
    std::shared_ptr<TqReqResource> service_;
};

SocketClient& socketClient() {
    fs::create_directories(SocketClient::folder());
    static SocketClient* client = new SocketClient;  // lives as long as its threads
    return *client;
}

// The rounds of every upload benchmark in one count: the server keeps what
// was uploaded and answers a file it already holds by its digest, so a
// second benchmark counting from 1 again would send nothing.
std::uint64_t nextUploadRound() {
    static std::uint64_t round = 0;
    return ++round;
}

// The upload's source: the benchmark's bytes with a round number in front,
// so that each round's content is new to the server (no copy by digest).
fs::path uploadSource(std::uint64_t round) {
    const fs::path path = tqbench::benchHome() / "upload-source.bin";
    static bool written = false;
    if (!written) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(fileBytes().data()),
                   static_cast<std::streamsize>(fileBytes().size()));
        written = true;
    }
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.write(reinterpret_cast<const char*>(&round), sizeof round);
    return path;
}

// Uploads the source as `id` through the upload worker: the caller's MD5 of
// the file first, as a sender does.
std::int64_t uploadThroughWorker(const fs::path& source, const std::string& id) {
    auto described = TqModelResourceInfo::generateResInfo(source.string());
    if (!described) {
        return -1;
    }
    described->resourceId = id;
    described->md5 = EncryptUtils::fileMD5(source, 1 << 20).value_or("");
    described->provider = "tq-pc";
    TqResLoadInfo request;
    request.resouceInfo = *described;
    request.resType = TqResLoadInfo::kFile;
    return socketClient().run(std::move(request), true);
}

std::optional<double> socketUploadOnce() {
    const std::uint64_t round = nextUploadRound();
    const fs::path source = uploadSource(round);
    const auto start = Clock::now();
    if (uploadThroughWorker(source, "upload-" + std::to_string(round)) != 0) {
        return std::nullopt;
    }
    return millisSince(start);
}

void BM_SocketUploadWorker(benchmark::State& state) {
    ::signal(SIGPIPE, SIG_IGN);
    (void)socketClient();
    runTransfers(state, socketUploadOnce);
}

// The resource the socket path downloads: uploaded once, outside the timing.
const std::string& socketResource() {
    static const std::string id = [] {
        const std::string made = "socket-download";
        if (uploadThroughWorker(uploadSource(1u << 30), made) != 0) {
            std::fprintf(stderr, "the download's resource cannot be uploaded\n");
            std::abort();
        }
        return made;
    }();
    return id;
}

std::optional<double> socketDownloadOnce() {
    const std::string& id = socketResource();
    static const std::string expected =
        EncryptUtils::fileMD5(uploadSource(1u << 30), 1 << 20).value_or("-");
    const fs::path target = SocketClient::folder() / "downloaded.bin";
    TqResLoadInfo request;
    request.resouceInfo.resourceId = id;
    request.resouceInfo.localPath = target.string();
    request.resType = TqResLoadInfo::kFile;
    const auto start = Clock::now();
    if (socketClient().run(std::move(request), false) != 0) {
        return std::nullopt;
    }
    const double millis = millisSince(start);
    const bool same = EncryptUtils::fileMD5(target, 1 << 20).value_or("") == expected;
    std::error_code ignored;
    fs::remove(target, ignored);
    fs::remove(SocketClient::folder() / id, ignored);
    return same ? std::optional(millis) : std::nullopt;
}

void BM_SocketDownloadWorker(benchmark::State& state) {
    ::signal(SIGPIPE, SIG_IGN);
    runTransfers(state, socketDownloadOnce);
}

// --- The floors of the socket path: the same part protocol, libraries alone ---
//
// A packet as the wire protocol frames it: a 32-byte header (of which the
// floor uses the length and the gzip flag), then the JSON body and the
// attachment, each length-prefixed, gzip-compressed when the two hold at
// least 257 bytes, then AES-128-ECB enciphered under the session key; over a
// TLS connection that stays open from one transfer to the next, one request
// and its answer at a time.

constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kZipThreshold = 257;
constexpr std::size_t kPartSize = 1u << 20;
constexpr unsigned char kSessionKey[16] = {7, 1, 8, 2, 8, 1, 8, 2, 8, 4, 5, 9, 0, 4, 5, 2};

void putLength(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 24);
    at[1] = static_cast<std::uint8_t>(value >> 16);
    at[2] = static_cast<std::uint8_t>(value >> 8);
    at[3] = static_cast<std::uint8_t>(value);
}

std::uint32_t getLength(const std::uint8_t* at) {
    return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 |
           at[3];
}

std::string hex(const unsigned char* digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 16; ++i) {
        out += kDigits[digest[i] >> 4];
        out += kDigits[digest[i] & 15];
    }
    return out;
}

std::string md5Hex(const std::uint8_t* data, std::size_t size) {
    unsigned char digest[16];
    unsigned int length = 0;
    EVP_Digest(data, size, digest, &length, EVP_md5(), nullptr);
    return hex(digest);
}

// Seals and opens packets; its zlib streams, cipher context and buffers are
// kept from one packet to the next, as a careful caller keeps them.
class FloorCodec {
public:
    FloorCodec() {
        deflateInit2(&deflater_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
        inflateInit2(&inflater_, 47);
    }
    ~FloorCodec() {
        deflateEnd(&deflater_);
        inflateEnd(&inflater_);
        EVP_CIPHER_CTX_free(cipher_);
    }
    FloorCodec(const FloorCodec&) = delete;
    FloorCodec& operator=(const FloorCodec&) = delete;

    // The whole packet of a body and an attachment.
    const tq::Bytes& seal(const std::string& body, const std::uint8_t* attachment,
                          std::size_t size) {
        const bool zip = body.size() + size >= kZipThreshold;
        frame_.resize(kHeaderSize);
        std::fill(frame_.begin(), frame_.end(), 0);
        frame_[4] = zip ? 1 : 0;
        sealPart(reinterpret_cast<const std::uint8_t*>(body.data()), body.size(), zip);
        if (size != 0) {
            sealPart(attachment, size, zip);
        }
        putLength(frame_.data(), static_cast<std::uint32_t>(frame_.size() - 4));
        return frame_;
    }

    // Reads one packet from the connection into the body and the attachment.
    bool receive(SSL* ssl, nlohmann::json& body, tq::Bytes& attachment) {
        frame_.resize(kHeaderSize);
        if (!readExactly(ssl, frame_.data(), kHeaderSize)) {
            return false;
        }
        const std::size_t total = getLength(frame_.data()) + 4;
        if (total < kHeaderSize + 4 || total > (8u << 20)) {
            return false;
        }
        frame_.resize(total);
        if (!readExactly(ssl, frame_.data() + kHeaderSize, total - kHeaderSize)) {
            return false;
        }
        const bool zip = frame_[4] != 0;
        std::size_t at = kHeaderSize;
        std::string text;
        if (!openPart(at, zip, text)) {
            return false;
        }
        body = nlohmann::json::parse(text, nullptr, false);
        attachment.clear();
        return (at == frame_.size() || openPart(at, zip, attachment)) && body.is_object();
    }

    static bool send(SSL* ssl, const tq::Bytes& frame) {
        return SSL_write(ssl, frame.data(), static_cast<int>(frame.size())) ==
               static_cast<int>(frame.size());
    }

private:
    static bool readExactly(SSL* ssl, std::uint8_t* out, std::size_t size) {
        while (size > 0) {
            const int n =
                SSL_read(ssl, out, static_cast<int>(std::min<std::size_t>(size, 1 << 30)));
            if (n <= 0) {
                return false;
            }
            out += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

    void sealPart(const std::uint8_t* data, std::size_t size, bool zip) {
        if (zip) {
            deflateReset(&deflater_);
            zipped_.resize(deflateBound(&deflater_, static_cast<uLong>(size)));
            deflater_.next_in = const_cast<std::uint8_t*>(data);
            deflater_.avail_in = static_cast<uInt>(size);
            deflater_.next_out = zipped_.data();
            deflater_.avail_out = static_cast<uInt>(zipped_.size());
            deflate(&deflater_, Z_FINISH);
            data = zipped_.data();
            size = deflater_.total_out;
        }
        const std::size_t at = frame_.size();
        frame_.resize(at + 4 + size + 16);
        int written = 0;
        int last = 0;
        EVP_EncryptInit_ex(cipher_, EVP_aes_128_ecb(), nullptr, kSessionKey, nullptr);
        EVP_EncryptUpdate(cipher_, frame_.data() + at + 4, &written, data, static_cast<int>(size));
        EVP_EncryptFinal_ex(cipher_, frame_.data() + at + 4 + written, &last);
        frame_.resize(at + 4 + static_cast<std::size_t>(written + last));
        putLength(frame_.data() + at, static_cast<std::uint32_t>(written + last));
    }

    template <class Out>
    bool openPart(std::size_t& at, bool zip, Out& out) {
        if (frame_.size() - at < 4) {
            return false;
        }
        const std::size_t size = getLength(frame_.data() + at);
        at += 4;
        if (size > frame_.size() - at) {
            return false;
        }
        tq::Bytes& plain = zip ? zipped_ : deciphered_;
        plain.resize(size + 16);
        int written = 0;
        int last = 0;
        EVP_DecryptInit_ex(cipher_, EVP_aes_128_ecb(), nullptr, kSessionKey, nullptr);
        const bool deciphered =
            EVP_DecryptUpdate(cipher_, plain.data(), &written, frame_.data() + at,
                              static_cast<int>(size)) == 1 &&
            EVP_DecryptFinal_ex(cipher_, plain.data() + written, &last) == 1;
        at += size;
        if (!deciphered) {
            return false;
        }
        const std::size_t plainSize = static_cast<std::size_t>(written + last);
        if (!zip) {
            out.assign(plain.begin(), plain.begin() + static_cast<long>(plainSize));
            return true;
        }
        // The gzip trailer gives the length, bounded by a packet's.
        if (plainSize < 18) {
            return false;
        }
        const std::uint8_t* trailer = plain.data() + plainSize - 4;
        const std::size_t unzipped = std::size_t{trailer[0]} | std::size_t{trailer[1]} << 8 |
                                     std::size_t{trailer[2]} << 16 | std::size_t{trailer[3]} << 24;
        if (unzipped > (8u << 20)) {
            return false;
        }
        out.resize(unzipped);
        inflateReset(&inflater_);
        inflater_.next_in = plain.data();
        inflater_.avail_in = static_cast<uInt>(plainSize);
        inflater_.next_out = reinterpret_cast<std::uint8_t*>(out.data());
        inflater_.avail_out = static_cast<uInt>(out.size());
        return inflate(&inflater_, Z_FINISH) == Z_STREAM_END && inflater_.avail_out == 0;
    }

    z_stream deflater_{};
    z_stream inflater_{};
    EVP_CIPHER_CTX* cipher_ = EVP_CIPHER_CTX_new();
    tq::Bytes frame_;
    tq::Bytes zipped_;
    tq::Bytes deciphered_;
};

// The server of the floors: a store of files in a folder; for each packet
// the work a resource server does for it. "describe" (size and digest of a
// file), "query" (by digest: none here), "parts" (none stored), "get" (a
// range read from the file, with its digest), "post" (a part: its digest,
// written to its own file), "join" (the parts read in order into the whole
// file, hashed on the way and checked against the digest given).
class PartServer {
public:
    PartServer() { fs::create_directories(folder()); }

    static fs::path folder() { return tqbench::benchHome() / "part-store"; }
    std::uint16_t port() const { return listener_.port(); }
    std::string caFile() const { return listener_.caFile(); }

private:
    static void serve(SSL* ssl) {
        FloorCodec codec;
        nlohmann::json body;
        tq::Bytes attachment;
        tq::Bytes answer;
        while (codec.receive(ssl, body, attachment)) {
            const nlohmann::json reply = handle(body, attachment, answer);
            if (!FloorCodec::send(ssl, codec.seal(reply.dump(), answer.data(), answer.size()))) {
                break;
            }
        }
    }

    static nlohmann::json handle(const nlohmann::json& body, const tq::Bytes& attachment,
                                 tq::Bytes& answer) {
        answer.clear();
        const std::string op = body.value("op", "");
        const fs::path file = folder() / body.value("resourceId", "-");
        if (op == "describe") {
            // A stored file's digest is worked out once, as a store keeps it.
            static std::mutex mutex;
            static std::map<fs::path, std::string> digests;
            std::lock_guard lock(mutex);
            auto& md5 = digests[file];
            if (md5.empty()) {
                md5 = fileMd5Of(file);
            }
            return {{"stateCode", 0}, {"size", fs::file_size(file)}, {"md5", md5}};
        }
        if (op == "get") {
            answer.resize(body.value("length", std::size_t{0}));
            const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
            const ssize_t n = ::pread(fd, answer.data(), answer.size(), body.value("position", 0));
            ::close(fd);
            answer.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
            return {{"stateCode", n > 0 ? 0 : 805}, {"md5", md5Hex(answer.data(), answer.size())}};
        }
        if (op == "post") {
            const std::string md5 = md5Hex(attachment.data(), attachment.size());
            const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            const bool ok = fd >= 0 &&
                            ::write(fd, attachment.data(), attachment.size()) ==
                                static_cast<ssize_t>(attachment.size()) &&
                            ::fsync(fd) == 0;
            ::close(fd);
            return {{"stateCode", ok ? 0 : 500},
                    {"resourceInfo", {{"resourceId", body["resourceId"]}, {"md5", md5}}}};
        }
        if (op == "join") {
            return join(file, body.value("parts", 0), body.value("md5", ""));
        }
        if (op == "parts") {
            return {{"stateCode", 0}, {"resourceInfoList", nlohmann::json::array()}};
        }
        return {{"stateCode", 800}};
    }

    static std::string fileMd5Of(const fs::path& path) {
        EVP_MD_CTX* md5 = EVP_MD_CTX_new();
        EVP_DigestInit_ex(md5, EVP_md5(), nullptr);
        static thread_local tq::Bytes piece(kPartSize);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ssize_t n = 0;
        while ((n = ::read(fd, piece.data(), piece.size())) > 0) {
            EVP_DigestUpdate(md5, piece.data(), static_cast<std::size_t>(n));
        }
        ::close(fd);
        unsigned char digest[16];
        EVP_DigestFinal_ex(md5, digest, nullptr);
        EVP_MD_CTX_free(md5);
        return hex(digest);
    }

    static nlohmann::json join(const fs::path& whole, int parts, const std::string& md5) {
        const int out = ::open(whole.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        EVP_DigestInit_ex(context, EVP_md5(), nullptr);
        static thread_local tq::Bytes piece(kPartSize);
        bool ok = out >= 0;
        for (int n = 0; ok && n < parts; ++n) {
            const fs::path part = whole.string() + "@" + std::to_string(n);
            const int in = ::open(part.c_str(), O_RDONLY | O_CLOEXEC);
            ssize_t got = 0;
            while (ok && (got = ::read(in, piece.data(), piece.size())) > 0) {
                EVP_DigestUpdate(context, piece.data(), static_cast<std::size_t>(got));
                ok = ::write(out, piece.data(), static_cast<std::size_t>(got)) == got;
            }
            ok = ok && in >= 0 && got == 0;
            ::close(in);
        }
        unsigned char digest[16];
        EVP_DigestFinal_ex(context, digest, nullptr);
        EVP_MD_CTX_free(context);
        ok = ok && ::fsync(out) == 0 && hex(digest) == md5;
        ::close(out);
        return {{"stateCode", ok ? 0 : 802}, {"resourceInfo", {{"md5", hex(digest)}}}};
    }

    TlsListener listener_{&PartServer::serve};
};

PartServer& partServer() {
    static PartServer* instance = new PartServer;  // lives as long as its threads
    return *instance;
}

// The floors' client: one verified TLS connection to the part server, kept
// from one transfer to the next, and its codec.
class FloorClient {
public:
    FloorClient() {
        context_ = SSL_CTX_new(TLS_client_method());
        SSL_CTX_load_verify_locations(context_, partServer().caFile().c_str(), nullptr);
        SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, nullptr);
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(partServer().port());
        const int on = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            return;
        }
        ssl_ = SSL_new(context_);
        SSL_set_fd(ssl_, fd_);
        SSL_set1_host(ssl_, "127.0.0.1");
        if (SSL_connect(ssl_) != 1) {
            SSL_free(ssl_);
            ssl_ = nullptr;
        }
    }
    ~FloorClient() {
        SSL_free(ssl_);
        ::close(fd_);
        SSL_CTX_free(context_);
    }
    FloorClient(const FloorClient&) = delete;
    FloorClient& operator=(const FloorClient&) = delete;

    bool connected() const { return ssl_ != nullptr; }

    // One request and its answer; the answer's state code (-1: no answer).
    int ask(const nlohmann::json& body, const std::uint8_t* data = nullptr, std::size_t size = 0) {
        if (!FloorCodec::send(ssl_, codec_.seal(body.dump(), data, size)) ||
            !codec_.receive(ssl_, answer, attachment)) {
            return -1;
        }
        return answer.value("stateCode", -1);
    }

    nlohmann::json answer;
    tq::Bytes attachment;

private:
    SSL_CTX* context_ = nullptr;
    int fd_ = -1;
    SSL* ssl_ = nullptr;
    FloorCodec codec_;
};

// The floor of a download: the description, then parts of 1 MiB one after
// the other, each appended to the file as it arrives and hashed on the way;
// the digest checked and the file renamed.
// The floor of a download: the description, then parts of 1 MiB one after
// the other, each appended to the file as it arrives and hashed on the way;
// the digest checked and the file renamed.
FloorClient& floorClient() {
    static FloorClient* client = [] {
        ::signal(SIGPIPE, SIG_IGN);
        partServer();
        std::ofstream(PartServer::folder() / "socket-download", std::ios::binary)
            .write(reinterpret_cast<const char*>(fileBytes().data()),
                   static_cast<std::streamsize>(fileBytes().size()));
        return new FloorClient;  // lives as long as the server's threads
    }();
    return *client;
}

std::optional<double> socketDownloadFloorOnce() {
    FloorClient& client = floorClient();
    const fs::path folder = tqbench::benchHome() / "floor";
    fs::create_directories(folder);
    if (!client.connected()) {
        return std::nullopt;
    }
    const auto start = Clock::now();
    const fs::path temp = folder / "socket.lcl";
    const int file = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file < 0 || client.ask({{"op", "describe"}, {"resourceId", "socket-download"}}) != 0) {
        return std::nullopt;
    }
    const std::uint64_t size = client.answer.value("size", std::uint64_t{0});
    const std::string expected = client.answer.value("md5", "");
    EVP_MD_CTX* md5 = EVP_MD_CTX_new();
    EVP_DigestInit_ex(md5, EVP_md5(), nullptr);
    bool ok = true;
    for (std::uint64_t at = 0; ok && at < size;) {
        const std::uint64_t length = std::min<std::uint64_t>(kPartSize, size - at);
        ok = client.ask({{"op", "get"},
                         {"resourceId", "socket-download"},
                         {"position", at},
                         {"length", length}}) == 0 &&
             !client.attachment.empty() && client.attachment.size() <= length;
        if (ok) {
            EVP_DigestUpdate(md5, client.attachment.data(), client.attachment.size());
            ok = ::write(file, client.attachment.data(), client.attachment.size()) ==
                 static_cast<ssize_t>(client.attachment.size());
            at += client.attachment.size();
        }
    }
    unsigned char digest[16];
    EVP_DigestFinal_ex(md5, digest, nullptr);
    EVP_MD_CTX_free(md5);
    ::close(file);
    if (!ok || hex(digest) != expected) {
        return std::nullopt;
    }
    fs::rename(temp, folder / "socket.bin");
    const double millis = millisSince(start);
    fs::remove(folder / "socket.bin");
    return millis;
}

void BM_SocketDownloadTlsFloor(benchmark::State& state) {
    runTransfers(state, socketDownloadFloorOnce);
}

// The floor of an upload: the caller's digest of the file, the lookup by
// digest and the part list, the parts of 1 MiB read and posted one after the
// other, then the join.
// The floor of an upload: the caller's digest of the file, the lookup by
// digest and the part list, the parts of 1 MiB read and posted one after the
// other, then the join.
std::optional<double> socketUploadFloorOnce() {
    FloorClient& client = floorClient();
    if (!client.connected()) {
        return std::nullopt;
    }
    static tq::Bytes piece(kPartSize);
    const std::uint64_t round = nextUploadRound();
    const fs::path source = uploadSource(round);
    const std::string id = "upload-" + std::to_string(round);
    const auto start = Clock::now();
    const int file = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    EVP_MD_CTX* md5 = EVP_MD_CTX_new();
    EVP_DigestInit_ex(md5, EVP_md5(), nullptr);
    ssize_t n = 0;
    while ((n = ::read(file, piece.data(), piece.size())) > 0) {
        EVP_DigestUpdate(md5, piece.data(), static_cast<std::size_t>(n));
    }
    unsigned char digest[16];
    EVP_DigestFinal_ex(md5, digest, nullptr);
    EVP_MD_CTX_free(md5);
    const std::string fileMd5 = hex(digest);
    bool ok = file >= 0 && client.ask({{"op", "query"}, {"md5", fileMd5}}) == 800 &&
              client.ask({{"op", "parts"}, {"resourceId", id}}) == 0;
    const std::uint64_t size = fs::file_size(source);
    int parts = 0;
    for (std::uint64_t at = 0; ok && at < size; at += kPartSize, ++parts) {
        const std::size_t length = std::min<std::uint64_t>(kPartSize, size - at);
        ok = ::pread(file, piece.data(), length, static_cast<off_t>(at)) ==
                 static_cast<ssize_t>(length) &&
             client.ask({{"op", "post"},
                         {"resourceId", id + "@" + std::to_string(parts)},
                         {"fileSize", size}},
                        piece.data(), length) == 0;
    }
    ::close(file);
    if (!ok ||
        client.ask({{"op", "join"}, {"resourceId", id}, {"parts", parts}, {"md5", fileMd5}}) != 0) {
        return std::nullopt;
    }
    const double millis = millisSince(start);
    for (const auto& entry : fs::directory_iterator(PartServer::folder())) {
        if (entry.path().filename().string().rfind(id, 0) == 0) {
            fs::remove(entry.path());
        }
    }
    return millis;
}

void BM_SocketUploadTlsFloor(benchmark::State& state) {
    runTransfers(state, socketUploadFloorOnce);
}

// state.range(0) rounds after one round that warms every road up (files,
// digests, servers, connections), each round one transfer of every road,
// each floor beside its own road, the one or the other first in turn, so
// that a busy machine weighs on floors and ours alike; counters: each road's
// median (ms) and ours as a share of its floor's speed (median over median).
void BM_TransferRatios(benchmark::State& state) {
    static HttpFloorDownload httpFloor;
    static HttpWorkerDownload httpWorker;
    struct Road {
        const char* name;
        std::function<std::optional<double>()> once;
        std::vector<double> millis;
    };
    Road roads[] = {{"http_floor", [] { return httpFloor.once(); }, {}},
                    {"http_ours", [] { return httpWorker.once(); }, {}},
                    {"socket_down_floor", socketDownloadFloorOnce, {}},
                    {"socket_down_ours", socketDownloadOnce, {}},
                    {"upload_floor", socketUploadFloorOnce, {}},
                    {"upload_ours", socketUploadOnce, {}}};
    const auto rounds = state.range(0);
    for (auto _ : state) {
        for (std::int64_t round = 0; round <= rounds; ++round) {
            for (std::size_t pair = 0; pair < std::size(roads); pair += 2) {
                const std::size_t first = pair + static_cast<std::size_t>(round % 2);
                for (const std::size_t i : {first, pair + 1 - (first - pair)}) {
                    const auto millis = roads[i].once();
                    if (!millis) {
                        static std::string failed;
                        failed = std::string(roads[i].name) + " failed";
                        state.SkipWithError(failed.c_str());
                        return;
                    }
                    if (round > 0) {
                        roads[i].millis.push_back(*millis);
                    }
                }
            }
        }
    }
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        const std::size_t n = values.size();
        return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    };
    for (std::size_t i = 0; i < std::size(roads); i += 2) {
        const double floor = median(roads[i].millis);
        const double ours = median(roads[i + 1].millis);
        state.counters[std::string(roads[i].name) + "_ms"] = floor;
        state.counters[std::string(roads[i + 1].name) + "_ms"] = ours;
        const std::string name = roads[i + 1].name;
        state.counters[name.substr(0, name.size() - 5) + "_ratio"] = floor / ours;
    }
}
}  // namespace

BENCHMARK(BM_HttpDownloadCurlFloor)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(tqbench::smokeSize(3.0, 0.01));
BENCHMARK(BM_HttpDownloadWorker)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(tqbench::smokeSize(3.0, 0.01));
BENCHMARK(BM_SocketDownloadTlsFloor)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(tqbench::smokeSize(3.0, 0.01));
BENCHMARK(BM_SocketDownloadWorker)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(tqbench::smokeSize(3.0, 0.01));
// Each round stores 100 MB more on the dev server: a fixed, small number of rounds.
BENCHMARK(BM_SocketUploadTlsFloor)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);
BENCHMARK(BM_SocketUploadWorker)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);
BENCHMARK(BM_TransferRatios)->Unit(benchmark::kMillisecond)->Arg(1)->Arg(8)->Iterations(1);
