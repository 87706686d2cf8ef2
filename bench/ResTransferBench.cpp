// A 100 MB download over HTTPS through the download worker's HTTP path
// (the transfer manager, three ranged requests into one temp file, the MD5
// check, the move to the final path) beside the same work written with the
// libraries alone: three ranged libcurl requests on one multi handle,
// written with pwrite into a file of full length, then hashed with OpenSSL
// and renamed. Both fetch from one bare OpenSSL range server in the process
// on loopback (the dev server's certificates), in the same run.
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

#include <atomic>
#include <charconv>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "BenchHome.h"
#include "TqDevCertificates.h"
#include "TqProtocol/Base/TqOrgServerInfo.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Base/TqServiceManagerDelegate.h"
#include "TqProtocol/Resource/TqResNetMgr.h"
#include "TqProtocol/Resource/TqResNetTransferWorkers.h"
#include "TqProtocol/Util/EncryptUtils.h"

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
class DescribingService final : public TqResourceServiceProtocol {
public:
    bool isResUploading(const std::string&, const std::string&) override { return false; }
    bool isResDownloading(const std::string&, const std::string&) override { return false; }
    void downloadResource(TqResLoadInfo, const std::string&) override {}
    void uploadResource(TqResLoadInfo, const std::string&) override {}
    void pauseUpload(const std::string&, const std::string&) override {}
    void pauseDownload(const std::string&, const std::string&) override {}
    void cancelUpload(const std::string&, const std::string&) override {}
    void cancelDownload(const std::string&, const std::string&) override {}
    void responseFromUrl(const std::string&, const std::string&,
                         TqResNetMgrProtocol::UrlResponse) override {}
    void getImageFromUrl(const std::string&, const std::string&, const std::string&,
                         FileResponse) override {}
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

}  // namespace

BENCHMARK(BM_HttpDownloadCurlFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_HttpDownloadWorker)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
