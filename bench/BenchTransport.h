/*
 * Replaces the service transport with one that does no network work: lookups answer the
 * organisation given at construction, and sending a package costs only the building of its body.
 */
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>

#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Base/TqRequestPackage.h"
#include "TqProtocol/Base/TqServiceTransport.h"

// A hub with one route and a pool that only builds the acknowledgement's body.
class BenchTransport final : public TqServiceTransport {
public:
    explicit BenchTransport(std::shared_ptr<TqOrganization> org) : org_(std::move(org)) {}
    bool addRoute(std::shared_ptr<TqOrganization>) override { return true; }
    // The domain is ignored, and adding or removing organisations never changes this answer.
    std::shared_ptr<TqOrganization> findOrganization(const std::string&) override { return org_; }
    void removeOrganization(const std::string&) override {}
    bool sendPackage(std::shared_ptr<TqRequestPackage> package,
                     const std::shared_ptr<TqOrganization>&, TqResponseBlock) override {
        // DoNotOptimize keeps the compiler from discarding the otherwise unused body; the response
        // block is never called, so nothing may wait for it.
        benchmark::DoNotOptimize(package->genBody());
        return true;
    }
    bool sendShortSessionPackage(std::shared_ptr<TqRequestPackage>,
                                 const std::shared_ptr<TqOrganization>&, TqResponseBlock) override {
        return true;
    }
    void closeSessionSocket(const std::string&) override {}
    std::function<void()> detachSessionSocket(const std::string&) override {
        // A callable that does nothing, since invoking an empty std::function would throw.
        return [] {};
    }
    void setSessionSocketUserExitState(bool, const std::string&) override {}

private:
    std::shared_ptr<TqOrganization> org_;
};
