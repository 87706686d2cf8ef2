// A client that downloads one resource of the dev server's demo
// organisation into <root>/received.bin, for the end-to-end test that kills
// a download mid-transfer and resumes it:
//   tq_transfer_kill_probe <root> <resourceId> <kill at %> <plain port> <tls port> <http server>
// <root> holds the six transfer folders and the probe's home. With a kill
// percentage above 0 it kills itself with SIGKILL from the first progress
// report at or past it (a process killed while its files are half written);
// with 0 it runs the download to its end. <http server> is the resource
// download server's URL, or "-" for none (the socket path alone). The dev
// server's packet certificate and CA come from TQ_SERVER_CERT and
// TQ_CA_FILE. Exit status: 0 downloaded, 1 the download failed, 3 no login,
// 4 no end, 5 finished without reaching the kill percentage.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Platform/TqNetworkMonitor.h"
#include "Platform/TqUserDefaults.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Network/TqDNSCache.h"
#include "TqProtocol/Resource/TqReqResource.h"
#include "TqProtocol/Util/QrLog.h"
#include "e2e/TqE2eServiceClient.h"
#include "support/TqFakeNetworkMonitor.h"
#include "support/TqSixFolderDelegate.h"
#include "support/TqTestMainLoop.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kDomain = "alpha.tuqora.test";

// Ends the process at once, as the kill it stands beside does: the
// transfer's threads may still run, and nothing of them is torn down.
[[noreturn]] void quit(int status) {
    std::fflush(stdout);
    std::_Exit(status);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr,
                     "usage: %s <root> <resourceId> <kill at %%> <plain port> <tls port> "
                     "<http server or ->\n",
                     argv[0]);
        return 2;
    }
    const fs::path root = argv[1];
    const std::string resourceId = argv[2];
    const double killAt = std::atof(argv[3]);
    const auto plainPort = static_cast<std::uint16_t>(std::atoi(argv[4]));
    const auto tlsPort = static_cast<std::uint16_t>(std::atoi(argv[5]));
    const std::string httpServer = argv[6];

    // A home of its own, the same for both runs: nothing lands in the real one.
    const fs::path home = root / "home";
    fs::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
    ::signal(SIGPIPE, SIG_IGN);
    QrLog::setLineSink([](int, const char*, int, const char*, std::string_view) {});
    TqTestMainLoop::shared();
    TqNetworkMonitor::install(std::make_shared<TqFakeNetworkMonitor>());
    // The manager keeps its delegate weakly.
    const auto folders = std::make_shared<TqSixFolderDelegate>(root);

    auto org = TqOrganization::organizationWithDomain(kDomain);
    org->updateInfo([&](TqOrgServerInfo& info) {
        info.orgId = 1001;
        info.serverIdentity = "alpha-01";
        info.serverIp = "127.0.0.1";
        info.serverPort = plainPort;
        info.serverAttr.encryptType = 3;
        info.serverAttr.enableSSL = 1;
        info.serverAttr.sslIP = "127.0.0.1";
        info.serverAttr.sslPort = tlsPort;
        info.serverAttr.resDownloadServer = httpServer;
    });
    TqE2eServiceClient client(std::make_shared<TqDNSCache>(TqUserDefaults::standard()));
    client.setDelegate(folders);
    if (client.login("13800000001", org) != 0) {
        quit(3);
    }
    org->updateInfo([&](TqOrgServerInfo& info) {
        if (httpServer == "-") {
            info.serverAttr.resDownloadServer.reset();
        }
    });
    auto service = client.manager().findService<TqReqResource>();

    std::atomic<bool> ended{false};
    std::atomic<std::int64_t> code{1};
    TqResLoadInfo request;
    request.resouceInfo.resourceId = resourceId;
    request.resouceInfo.localPath = (root / "received.bin").string();
    request.resType = TqResLoadInfo::kFile;
    request.progressBlock = [&](const TqModelResourceInfo&, double percent) {
        if (killAt > 0 && percent >= killAt && percent < 100) {
            ::kill(::getpid(), SIGKILL);
        }
    };
    request.finishBlock = [&](const TqModelResourceInfo&, std::int64_t c,
                              const std::optional<std::string>& desc) {
        std::printf("finished %lld %s\n", static_cast<long long>(c), desc.value_or("").c_str());
        code = c;
        ended = true;
    };
    service->downloadResource(std::move(request), kDomain);
    if (!TqTestMainLoop::shared().runUntil([&] { return ended.load(); },
                                           std::chrono::seconds(60))) {
        quit(4);
    }
    if (killAt > 0) {
        quit(5);
    }
    quit(code == 0 ? 0 : 1);
}
