// 100 MB transfers through the download and upload workers beside the same
// work written with the libraries alone, in the same run, on loopback:
// - the HTTP path of a download (the transfer manager, three ranged
//   requests into one temp file, the MD5 check, the move to the final path)
//   beside three ranged libcurl requests on one multi handle, written with
//   pwrite into a file of full length, then hashed with OpenSSL and renamed;
//   both from one bare OpenSSL range server in the process;
// - the socket path of a download (parts of 1 MiB asked one after the other
//   on the organisation's short-session TLS connection, each checked by its
//   digest and appended to the partial file, then the file's MD5 and the
//   move) from the dev server running in the process, beside a bare TLS
//   read of the same bytes from the range server, written to a file in
//   pieces of 1 MiB, hashed and renamed;
// - an upload (the file's MD5 computed by the caller, the digest lookup,
//   the part list, 100 parts of 1 MiB posted, the join) to the dev server in
//   the process, beside a bare TLS write of the same file (read in pieces of
//   1 MiB and hashed) to the range server, which writes it to a file and
//   answers once it has all of it.
// The dev server's own work (packets, digests of parts, its store) counts
// in the workers' figures; the floors' server only copies bytes.
//
//   MB/s   bytes of the file per second, first request to final file
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "BenchHome.h"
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
#include "support/TqResourcePacketService.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kFileSize = 100u << 20;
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

// Serves byte ranges of fileBytes() over TLS, one request per connection,
// a thread per connection.
class RangeServer {
public:
    RangeServer() {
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

    std::string url() const { return "https://127.0.0.1:" + std::to_string(port_); }
    std::string caFile() const { return certificates_->caFile().string(); }

private:
    void acceptLoop() {
        for (;;) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                std::thread([this, fd] { serve(fd); }).detach();
            }
        }
    }
    void serve(int fd) {
        SSL* ssl = SSL_new(context_);
        SSL_set_fd(ssl, fd);
        std::string head;
        char buffer[4096];
        if (SSL_accept(ssl) == 1) {
            while (head.find("\r\n\r\n") == std::string::npos) {
                const int n = SSL_read(ssl, buffer, sizeof buffer);
                if (n <= 0) {
                    break;
                }
                head.append(buffer, static_cast<std::size_t>(n));
            }
        }
        if (head.rfind("PUT ", 0) == 0) {
            receive(ssl, head);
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
        SSL_free(ssl);
        ::close(fd);
    }

    // The floor of an upload: the body of "PUT /<name>" with its
    // Content-Length, written to <bench home>/received/<name> in pieces of
    // 1 MiB; 201 once all of it is in the file.
    static void receive(SSL* ssl, const std::string& head) {
        const auto bodyAt = head.find("\r\n\r\n") + 4;
        const auto nameEnd = head.find(' ', 5);
        const auto lengthAt = head.find("Content-Length: ");
        if (bodyAt < 4 || nameEnd == std::string::npos || lengthAt == std::string::npos) {
            return;
        }
        std::uint64_t length = 0;
        std::from_chars(head.data() + lengthAt + 16, head.data() + head.size(), length);
        const fs::path folder = tqbench::benchHome() / "received";
        fs::create_directories(folder);
        const int fd = ::open((folder / head.substr(5, nameEnd - 5)).c_str(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        static thread_local tq::Bytes piece(1u << 20);
        std::size_t filled = head.size() - bodyAt;
        std::memcpy(piece.data(), head.data() + bodyAt, filled);
        std::uint64_t received = filled;
        bool ok = fd >= 0;
        while (ok && received < length) {
            const int n = SSL_read(ssl, piece.data() + filled,
                                   static_cast<int>(std::min<std::uint64_t>(piece.size() - filled,
                                                                            length - received)));
            if (n <= 0) {
                ok = false;
                break;
            }
            filled += static_cast<std::size_t>(n);
            received += static_cast<std::uint64_t>(n);
            if (filled == piece.size() || received == length) {
                ok = ::write(fd, piece.data(), filled) == static_cast<ssize_t>(filled);
                filled = 0;
            }
        }
        if (fd >= 0) {
            ::close(fd);
        }
        const std::string answer = ok ? "HTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n"
                                      : "HTTP/1.1 500 Failed\r\nContent-Length: 0\r\n\r\n";
        SSL_write(ssl, answer.data(), static_cast<int>(answer.size()));
    }

    std::optional<TqDevCertificates> certificates_;
    SSL_CTX* context_ = nullptr;
    int listener_ = -1;
    std::uint16_t port_ = 0;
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
class DescribingService final : public TqResourcePacketService {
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
    template <class Response>
    static void refuse(TqRespCallback<Response> cb) {
        auto answer = std::make_shared<Response>();
        answer->setStateCode(-13, std::string("no route"));
        cb(answer);
    }
    void getPartResource(const std::string&, std::uint64_t, std::uint64_t, const std::string&,
                         TqRespCallback<TqRespGetPartResource> cb) override {
        refuse(std::move(cb));
    }
    void saveAsResourceFromResourceId(const std::string&, const std::string&,
                                      const std::optional<std::string>&,
                                      const std::optional<std::string>&, const std::string&,
                                      TqRespCallback<TqRespSaveAsResource> cb) override {
        refuse(std::move(cb));
    }
    void postResourceData(tq::Bytes, const TqModelResourceInfo&, const std::string&,
                          TqRespCallback<TqRespPostResource> cb) override {
        refuse(std::move(cb));
    }
    void queryPartsResourceInfo(const std::string&, const std::string&,
                                TqRespCallback<TqRespQueryPartsResourceInfo> cb) override {
        refuse(std::move(cb));
    }
    void completePartResource(const TqModelResourceInfo&, std::vector<std::string>,
                              const std::string&,
                              TqRespCallback<TqRespCompletePartResource> cb) override {
        refuse(std::move(cb));
    }
    void queryResouceKey(const std::string&, const std::string&,
                         TqRespCallback<TqRespQueryResourceKey> cb) override {
        refuse(std::move(cb));
    }
};

void BM_HttpDownloadWorker(benchmark::State& state) {
    ::signal(SIGPIPE, SIG_IGN);
    const fs::path folder = tqbench::benchHome() / "worker";
    fs::create_directories(folder);
    ::setenv("TQ_CA_FILE", server().caFile().c_str(), 1);
    auto delegate = std::make_shared<Folders>(folder.string() + "/");
    auto organization = TqOrganization::organizationWithDomain("bench.example");
    organization->updateInfo(
        [](TqOrgServerInfo& info) { info.serverAttr.resDownloadServer = server().url(); });
    TqResNetWorkerEnvironment environment;
    environment.folders = [delegate] { return delegate; };
    environment.organization = [organization](const std::string&) { return organization; };
    auto manager = TqResNetMgr::initWithDomain(
        "bench.example", std::make_shared<TqResNetTransferWorkers>(environment),
        std::make_shared<DescribingService>());
    std::uint64_t round = 0;
    for (auto _ : state) {
        const std::string id = "file-" + std::to_string(++round);
        std::mutex mutex;
        std::condition_variable done;
        std::optional<std::int64_t> code;
        TqResLoadInfo request;
        request.resouceInfo.resourceId = id;
        request.resType = TqResLoadInfo::kFile;
        request.finishBlock = [&](const TqModelResourceInfo&, std::int64_t c,
                                  const std::optional<std::string>&) {
            std::lock_guard lock(mutex);
            code = c;
            done.notify_all();
        };
        manager->startDownload(std::move(request));
        std::unique_lock lock(mutex);
        done.wait(lock, [&] { return code.has_value(); });
        if (*code != 0) {
            state.SkipWithError("the download failed");
            break;
        }
        state.PauseTiming();
        fs::remove(folder / (id + ".bin"));
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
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

void BM_HttpDownloadCurlFloor(benchmark::State& state) {
    ::signal(SIGPIPE, SIG_IGN);
    const fs::path folder = tqbench::benchHome() / "floor";
    fs::create_directories(folder);
    CURLM* multi = curl_multi_init();
    CURL* easies[3] = {curl_easy_init(), curl_easy_init(), curl_easy_init()};
    const std::uint64_t rangeSize = (kFileSize + 2) / 3;
    for (auto _ : state) {
        const fs::path temp = folder / "file.tmp";
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (::ftruncate(fd, static_cast<off_t>(kFileSize)) != 0) {
            state.SkipWithError("no temp file");
            break;
        }
        FloorRange ranges[3];
        for (int i = 0; i < 3; ++i) {
            ranges[i] = {fd, rangeSize * static_cast<std::uint64_t>(i)};
            const std::string range =
                std::to_string(ranges[i].offset) + "-" +
                (i == 2 ? std::string() : std::to_string(ranges[i].offset + rangeSize - 1));
            CURL* easy = easies[i];
            curl_easy_setopt(easy, CURLOPT_URL, (server().url() + "/res/file/x").c_str());
            curl_easy_setopt(easy, CURLOPT_RANGE, range.c_str());
            curl_easy_setopt(easy, CURLOPT_CAINFO, server().caFile().c_str());
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &writeAt);
            curl_easy_setopt(easy, CURLOPT_WRITEDATA, &ranges[i]);
            curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
            curl_multi_add_handle(multi, easy);
        }
        int running = 3;
        while (running > 0) {
            curl_multi_perform(multi, &running);
            if (running > 0) {
                curl_multi_poll(multi, nullptr, 0, 100, nullptr);
            }
        }
        for (CURL* easy : easies) {
            curl_multi_remove_handle(multi, easy);
        }
        ::close(fd);
        if (floorMd5(temp) != fileMd5()) {
            state.SkipWithError("the floor's file differs");
            break;
        }
        fs::rename(temp, folder / "file.bin");
        state.PauseTiming();
        fs::remove(folder / "file.bin");
        state.ResumeTiming();
    }
    for (CURL* easy : easies) {
        curl_easy_cleanup(easy);
    }
    curl_multi_cleanup(multi);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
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
        TqServiceManagerDelegateHolder::set(folders_);
        sink_ = std::make_shared<NotifySink>();
        framework_ = std::make_unique<TqProtocolFramework>(SocketConnection::Environment{
            std::make_shared<TqDNSCache>(TqUserDefaults::standard()),
            [weak = std::weak_ptr<NotifySink>(sink_)] {
                return std::static_pointer_cast<TqPtclNotifySink>(weak.lock());
            }});
        transport_ = std::make_shared<TqFrameworkTransport>(*framework_);
        dispatch_ = std::make_shared<TqPtclNotifyDispatch>(transport_, registry_);
        dispatch_->registeNotifyProtocol();
        sink_->dispatch = dispatch_;
        manager_ = std::make_unique<TqServiceManager>(transport_, *dispatch_);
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

void BM_SocketUploadWorker(benchmark::State& state) {
    ::signal(SIGPIPE, SIG_IGN);
    auto& client = socketClient();
    (void)client;
    std::uint64_t round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path source = uploadSource(++round);
        state.ResumeTiming();
        if (uploadThroughWorker(source, "upload-" + std::to_string(round)) != 0) {
            state.SkipWithError("the upload failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}

// A verified TLS connection to the range server, from a context the caller keeps.
SSL* connectFloor(SSL_CTX* context, int& fd) {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto url = server().url();
    address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(url.substr(url.rfind(':') + 1))));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        return nullptr;
    }
    SSL* ssl = SSL_new(context);
    SSL_set_fd(ssl, fd);
    SSL_set1_host(ssl, "127.0.0.1");
    if (SSL_connect(ssl) != 1) {
        SSL_free(ssl);
        return nullptr;
    }
    return ssl;
}

SSL_CTX* floorClientContext() {
    static SSL_CTX* context = [] {
        SSL_CTX* made = SSL_CTX_new(TLS_client_method());
        SSL_CTX_load_verify_locations(made, server().caFile().c_str(), nullptr);
        SSL_CTX_set_verify(made, SSL_VERIFY_PEER, nullptr);
        return made;
    }();
    return context;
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

void BM_SocketUploadTlsFloor(benchmark::State& state) {
    ::signal(SIGPIPE, SIG_IGN);
    const fs::path source = uploadSource(0);
    static tq::Bytes piece(1u << 20);
    for (auto _ : state) {
        int fd = -1;
        SSL* ssl = connectFloor(floorClientContext(), fd);
        const int file = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
        if (ssl == nullptr || file < 0) {
            state.SkipWithError("no connection or no source");
            break;
        }
        const std::string head =
            "PUT /upload.bin HTTP/1.1\r\nContent-Length: " + std::to_string(kFileSize) + "\r\n\r\n";
        SSL_write(ssl, head.data(), static_cast<int>(head.size()));
        EVP_MD_CTX* md5 = EVP_MD_CTX_new();
        EVP_DigestInit_ex(md5, EVP_md5(), nullptr);
        ssize_t n = 0;
        bool sent = true;
        while (sent && (n = ::read(file, piece.data(), piece.size())) > 0) {
            EVP_DigestUpdate(md5, piece.data(), static_cast<std::size_t>(n));
            sent = SSL_write(ssl, piece.data(), static_cast<int>(n)) == n;
        }
        unsigned char digest[16];
        EVP_DigestFinal_ex(md5, digest, nullptr);
        EVP_MD_CTX_free(md5);
        char answer[256];
        const int got = SSL_read(ssl, answer, sizeof answer);
        ::close(file);
        SSL_free(ssl);
        ::close(fd);
        benchmark::DoNotOptimize(digest);
        if (!sent || got < 12 || std::string_view(answer + 9, 3) != "201") {
            state.SkipWithError("the floor's upload failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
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

void BM_SocketDownloadWorker(benchmark::State& state) {
    ::signal(SIGPIPE, SIG_IGN);
    const std::string& id = socketResource();
    const std::string expected =
        EncryptUtils::fileMD5(uploadSource(1u << 30), 1 << 20).value_or("-");
    const fs::path target = SocketClient::folder() / "downloaded.bin";
    for (auto _ : state) {
        TqResLoadInfo request;
        request.resouceInfo.resourceId = id;
        request.resouceInfo.localPath = target.string();
        request.resType = TqResLoadInfo::kFile;
        if (socketClient().run(std::move(request), false) != 0) {
            state.SkipWithError("the download failed");
            break;
        }
        state.PauseTiming();
        const bool same = EncryptUtils::fileMD5(target, 1 << 20).value_or("") == expected;
        std::error_code ignored;
        fs::remove(target, ignored);
        fs::remove(SocketClient::folder() / id, ignored);
        state.ResumeTiming();
        if (!same) {
            state.SkipWithError("the downloaded file differs");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}

void BM_SocketDownloadTlsFloor(benchmark::State& state) {
    ::signal(SIGPIPE, SIG_IGN);
    const fs::path folder = tqbench::benchHome() / "floor";
    fs::create_directories(folder);
    static tq::Bytes piece(1u << 20);
    for (auto _ : state) {
        int fd = -1;
        SSL* ssl = connectFloor(floorClientContext(), fd);
        const fs::path temp = folder / "socket.tmp";
        const int file = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (ssl == nullptr || file < 0) {
            state.SkipWithError("no connection or no file");
            break;
        }
        const std::string head = "GET /res/file/x HTTP/1.1\r\nRange: bytes=0-\r\n\r\n";
        SSL_write(ssl, head.data(), static_cast<int>(head.size()));
        // The answer's head, then the bytes in pieces of 1 MiB.
        std::string answer;
        std::size_t filled = 0;
        while (answer.find("\r\n\r\n") == std::string::npos) {
            char buffer[4096];
            const int n = SSL_read(ssl, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            answer.append(buffer, static_cast<std::size_t>(n));
        }
        const auto bodyAt = answer.find("\r\n\r\n");
        if (bodyAt != std::string::npos) {
            filled = answer.size() - bodyAt - 4;
            std::memcpy(piece.data(), answer.data() + bodyAt + 4, filled);
        }
        EVP_MD_CTX* md5 = EVP_MD_CTX_new();
        EVP_DigestInit_ex(md5, EVP_md5(), nullptr);
        std::uint64_t received = filled;
        bool ok = bodyAt != std::string::npos;
        while (ok && (received < kFileSize || filled > 0)) {
            if (received < kFileSize && filled < piece.size()) {
                const int n =
                    SSL_read(ssl, piece.data() + filled, static_cast<int>(piece.size() - filled));
                if (n <= 0) {
                    ok = false;
                    break;
                }
                filled += static_cast<std::size_t>(n);
                received += static_cast<std::uint64_t>(n);
            }
            if (filled == piece.size() || received == kFileSize) {
                EVP_DigestUpdate(md5, piece.data(), filled);
                ok = ::write(file, piece.data(), filled) == static_cast<ssize_t>(filled);
                filled = 0;
            }
        }
        unsigned char digest[16];
        EVP_DigestFinal_ex(md5, digest, nullptr);
        EVP_MD_CTX_free(md5);
        ::close(file);
        SSL_free(ssl);
        ::close(fd);
        if (!ok || hex(digest) != fileMd5()) {
            state.SkipWithError("the floor's download failed");
            break;
        }
        fs::rename(temp, folder / "socket.bin");
        state.PauseTiming();
        fs::remove(folder / "socket.bin");
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}

}  // namespace

BENCHMARK(BM_HttpDownloadCurlFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_HttpDownloadWorker)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_SocketDownloadTlsFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_SocketDownloadWorker)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
// Each round stores 100 MB more on the dev server: a fixed, small number of rounds.
BENCHMARK(BM_SocketUploadTlsFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(BM_SocketUploadWorker)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
