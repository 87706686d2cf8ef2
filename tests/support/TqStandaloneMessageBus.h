#pragma once

#include <filesystem>

#include "Business/ClientServerSyncTask.h"
#include "Business/Organization/TqOrganizationManager.h"
#include "Business/TqGlobalSettingsBus.h"
#include "Business/UserMessage/TqUserMessageBus.h"
#include "Platform/TqCredentialStore.h"
#include "Platform/TqUserDefaults.h"

// The message bus without the business manager, over a service manager and
// a login's store: the settings and organisations it reads, no desktop
// notifications, no neighbours. For code that builds a synchronisation task
// of its own (the end-to-end suites, the probes, the benchmarks) and must
// store its messages as the client does. `folder` keeps the credentials
// file; outlive the bus with the service manager and `platMgr`.
class TqStandaloneMessageBus {
public:
    TqStandaloneMessageBus(TqServiceManager& serviceManager, TqPlatMgr& platMgr,
                           const std::filesystem::path& folder)
        : serviceManager_(serviceManager),
          platMgr_(platMgr),
          credentials_(folder / "credentials.json"),
          settings_(TqUserDefaults::standard(), platMgr, credentials_, nullptr, folder / "sounds",
                    folder / "none.json"),
          organizations_(settings_, nullptr),
          bus_(serviceManager, platMgr, organizations_, settings_, nullptr,
               TqUserMessageBus::Peers{}) {}

    TqUserMessageBus& bus() { return bus_; }
    TqGlobalSettingsBus& settings() { return settings_; }
    TqOrganizationManager& organizations() { return organizations_; }

    // A synchronisation task's parts over the same service manager and
    // store, with this bus as its message writer.
    ClientServerSyncTask::Parts syncParts() {
        ClientServerSyncTask::Parts parts;
        parts.serviceManager = &serviceManager_;
        parts.platMgr = &platMgr_;
        parts.messageWriter = bus_.syncMessageWriter();
        return parts;
    }

private:
    TqServiceManager& serviceManager_;
    TqPlatMgr& platMgr_;
    TqCredentialFile credentials_;
    TqGlobalSettingsBus settings_;
    TqOrganizationManager organizations_;
    TqUserMessageBus bus_;
};
