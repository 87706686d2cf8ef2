/*
 * Building the struct wires the whole stack in one go, from the store registry up to the
 * organisations. Each layer takes the ones below it by reference or shared pointer, so the
 * constructor makes them strictly from the bottom up. Since members are destroyed in reverse order
 * of declaration, the upper layers also go first.
 */
#pragma once

#include <memory>
#include <string>

#include "BenchHome.h"
#include "BenchTransport.h"
#include "Business/Organization/TqOrganizationManager.h"
#include "Business/TqGlobalSettingsBus.h"
#include "Platform/TqCredentialStore.h"
#include "Platform/TqUserDefaults.h"
#include "TqDB/TqPlatMgr.h"
#include "TqDB/TqStandardPaths.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Base/TqResponseRegistry.h"
#include "TqProtocol/Base/TqServiceManager.h"
#include "TqProtocol/ProtocolNotify/TqPtclNotifyDispatch.h"
#include "TqProtocol/TqServicesRegistration.h"

namespace tqbench {

// The layers a business bus stands on, in a home of this process: the
// store registry of `mobile`, a transport that answers for `org`, the
// service manager with every service, the settings and the organisations.
struct BusLayers {
    std::unique_ptr<TqPlatMgr> registry;
    std::shared_ptr<BenchTransport> transport;
    // Held by value, so it exists before the constructor's body runs and can be passed to the
    // dispatch there.
    TqResponseRegistry responses;
    std::unique_ptr<TqPtclNotifyDispatch> dispatch;
    std::unique_ptr<TqServiceManager> services;
    std::unique_ptr<TqCredentialFile> credentials;
    std::unique_ptr<TqGlobalSettingsBus> settings;
    std::unique_ptr<TqOrganizationManager> organizations;

    BusLayers(const std::string& mobile, std::shared_ptr<TqOrganization> org) {
        // Comes first: it points HOME and the XDG folders into the temporary folder before the
        // defaults and the writable location are asked for.
        benchHome();
        registry = std::make_unique<TqPlatMgr>(TqUserDefaults::standard(),
                                               TqStandardPaths::writableLocation(0));
        registry->setLoginMobile(mobile);
        transport = std::make_shared<BenchTransport>(std::move(org));
        dispatch = std::make_unique<TqPtclNotifyDispatch>(transport, responses);
        services = std::make_unique<TqServiceManager>(transport, *dispatch);
        // Needs the finished manager, which in turn needs the transport and the dispatch.
        tqRegisterServices(*services);
        credentials = std::make_unique<TqCredentialFile>(benchHome() / "credentials.json");
        // Dereferences the registry and the credentials, so both must be made by now.
        settings = std::make_unique<TqGlobalSettingsBus>(
            TqUserDefaults::standard(), *registry, *credentials, nullptr, benchHome() / "sounds",
            benchHome() / "none.json");
        organizations = std::make_unique<TqOrganizationManager>(*settings, nullptr);
    }
};

}  // namespace tqbench
