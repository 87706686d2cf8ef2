// One start-up synchronisation of 张伟's alpha organisation against a running
// dev server, into the store under the given home: the end-to-end tests kill
// it at random points and start it again.
//   tq_sync_probe <home> <alpha plain port> <alpha TLS port>
// Exit 0 when the run ended with 0, 3 when it ended otherwise, 2 on a
// failed login or store. TQ_SERVER_CERT and TQ_CA_FILE come from the caller.
// It tells its progress on standard output, one line just before each
// store: "sync-event login" once logged in, before the store opens, then
// "sync-event messages", "sync-event groups" or "sync-event reads" for
// each batch, so that a killer reading them can land its kill at a chosen
// one however fast the run is.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Business/ClientServerSyncTask.h"
#include "Business/Organization/LocalOrganization.h"
#include "Business/TqCore.h"
#include "Platform/TqNetworkMonitor.h"
#include "Platform/TqUserDefaults.h"
#include "TqDB/TqPlatMgr.h"
#include "TqDB/TqPlatform.h"
#include "TqProtocol/Account/TqReqAccount.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Base/TqServiceManager.h"
#include "support/TqFakeNetworkMonitor.h"
#include "support/TqFakeServiceManagerDelegate.h"
#include "support/TqStandaloneMessageBus.h"
#include "support/TqTestMainLoop.h"

namespace {

// Unbuffered, so that the line is out before the store it announces begins:
// a kill that follows it finds the store under way or still to come.
void announce(const char* event) {
    const std::string line = std::string("sync-event ") + event + "\n";
    for (std::size_t done = 0; done < line.size();) {
        const auto n = ::write(STDOUT_FILENO, line.data() + done, line.size() - done);
        if (n <= 0) {
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

// The task's parts with each store announced first.
ClientServerSyncTask::Parts announced(ClientServerSyncTask::Parts parts,
                                      std::shared_ptr<LocalOrganization> org) {
    auto messages = parts.messageWriter;
    parts.messageWriter.batch =
        [messages](std::vector<TqModelUserMessage> added, std::vector<TqModelUserMessage> changed,
                   std::vector<TqModelUserMessage> removed, const std::string& domain) {
            announce("messages");
            return messages.batch(std::move(added), std::move(changed), std::move(removed), domain);
        };
    parts.messageWriter.reads = [messages](const std::vector<TqModelDialogBeedReadInfo>& positions,
                                           const std::string& domain) {
        announce("reads");
        return messages.reads(positions, domain);
    };
    // The group store the task uses when it is given none.
    parts.groupWriter = [platMgr = parts.platMgr, org](const std::vector<TqModelGroup>& groups,
                                                       const std::vector<std::string>& removed,
                                                       const std::string& domain) {
        announce("groups");
        return ClientServerSyncTask::storeGroups(*platMgr, org, groups, removed, domain);
    };
    return parts;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s home plainPort tlsPort\n", argv[0]);
        return 2;
    }
    const std::string home = argv[1];
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    auto& loop = TqTestMainLoop::shared();
    auto monitor = std::make_shared<TqFakeNetworkMonitor>();
    TqNetworkMonitor::install(monitor);
    auto delegate = std::make_shared<TqFakeServiceManagerDelegate>();
    TqCore::Options options;
    options.delegate = delegate;
    options.dataLocation = home + "/.local/share";
    TqCore core(options);
    TqServiceManager& manager = core.serviceManager();

    const std::string domain = "alpha.tuqora.test";
    auto profile = TqOrganization::organizationWithDomain(domain);
    profile->updateInfo([&](TqOrgServerInfo& info) {
        info.orgId = 1001;
        info.serverIp = "127.0.0.1";
        info.serverPort = static_cast<std::uint16_t>(std::atoi(argv[2]));
        info.serverAttr.encryptType = 3;
        info.serverAttr.enableSSL = 1;
        info.serverAttr.sslIP = "127.0.0.1";
        info.serverAttr.sslPort = static_cast<std::uint16_t>(std::atoi(argv[3]));
        info.serverIdentity = "alpha-01";
    });
    std::atomic<std::int32_t> login{1};
    std::atomic<bool> answered{false};
    manager.getAccountService()->loginWithMobile(
        "13800000001", "demo1234", std::nullopt, std::nullopt, std::nullopt, profile,
        [&](std::shared_ptr<TqRespLoginMobilePassword> answer) {
            login = answer->stateCode;
            answered = true;
        });
    if (!loop.runUntil([&] { return answered.load(); }, std::chrono::seconds(30)) || login != 0) {
        std::fprintf(stderr, "login failed: %d\n", login.load());
        return 2;
    }
    // Before the store is opened: a kill here finds it new or half made.
    announce("login");
    TqPlatMgr& platMgr = core.platMgr();
    platMgr.setLoginMobile("13800000001");
    auto platform = platMgr.createPlatformWithOrg(profile);
    if (!platform) {
        return 2;
    }
    platform->afterPlatformLogin();

    // Messages reach the store through the message bus, as in the client.
    TqStandaloneMessageBus messageBus(manager, platMgr, home);
    auto org = std::make_shared<LocalOrganization>(profile);
    auto task = std::make_shared<ClientServerSyncTask>(announced(messageBus.syncParts(), org));
    std::atomic<bool> ended{false};
    std::atomic<std::int32_t> code{1};
    task->startSync(org, [&](std::int32_t value) {
        code = value;
        ended = true;
    });
    if (!loop.runUntil([&] { return ended.load(); }, std::chrono::seconds(120))) {
        return 3;
    }
    std::_Exit(code == 0 ? 0 : 3);
}
