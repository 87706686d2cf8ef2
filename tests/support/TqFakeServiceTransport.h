#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Base/TqRequestPackage.h"
#include "TqProtocol/Base/TqResponsePackage.h"
#include "TqProtocol/Base/TqServiceTransport.h"

// The organisation hub and the socket pool as the services see them: the
// routes in a list, every package recorded (with the base fields filled in
// as the pool fills them) and answered by a scripted responder or by the
// test, and every hub and pool operation noted in order ("addRoute:d",
// "remove:d", "send:3103", "exit:d", "close:d").
class TqFakeServiceTransport final : public TqServiceTransport {
public:
    using json = nlohmann::ordered_json;

    struct Sent {
        std::shared_ptr<TqRequestPackage> package;
        std::string domain;
        bool shortSession = false;
        TqResponseBlock block;
        json body;
    };

    // Answers a package with a body at once (on the protocol-response
    // queue), or leaves it waiting when it answers nothing.
    std::function<std::optional<json>(const TqRequestPackage&)> responder;

    bool addRoute(std::shared_ptr<TqOrganization> organization) override {
        std::lock_guard lock(mutex_);
        const std::string domain = organization->domain();
        events_.push_back("addRoute:" + domain);
        for (auto& route : routes_) {
            if (route->domain() == domain) {
                route = std::move(organization);
                return true;
            }
        }
        routes_.push_back(std::move(organization));
        return true;
    }
    std::shared_ptr<TqOrganization> findOrganization(const std::string& domain) override {
        std::lock_guard lock(mutex_);
        if (domain.empty()) {
            return nullptr;
        }
        for (const auto& route : routes_) {
            if (route->domain() == domain) {
                return route;
            }
        }
        return nullptr;
    }
    void removeOrganization(const std::string& domain) override {
        std::lock_guard lock(mutex_);
        events_.push_back("remove:" + domain);
        for (auto it = routes_.begin(); it != routes_.end(); ++it) {
            if ((*it)->domain() == domain) {
                routes_.erase(it);
                return;
            }
        }
    }
    bool sendPackage(std::shared_ptr<TqRequestPackage> package,
                     const std::shared_ptr<TqOrganization>& organization,
                     TqResponseBlock block) override {
        return record(std::move(package), organization, std::move(block), false);
    }
    bool sendShortSessionPackage(std::shared_ptr<TqRequestPackage> package,
                                 const std::shared_ptr<TqOrganization>& organization,
                                 TqResponseBlock block) override {
        return record(std::move(package), organization, std::move(block), true);
    }
    void closeSessionSocket(const std::string& domain) override {
        std::lock_guard lock(mutex_);
        events_.push_back("close:" + domain);
    }
    std::function<void()> detachSessionSocket(const std::string& domain) override {
        {
            std::lock_guard lock(mutex_);
            events_.push_back("detach:" + domain);
        }
        return [this, domain] { closeSessionSocket(domain); };
    }
    void setSessionSocketUserExitState(bool userExit, const std::string& domain) override {
        std::lock_guard lock(mutex_);
        events_.push_back((userExit ? "exit:" : "return:") + domain);
    }

    // Adds the route of a logged-in organisation: its domain, organisation
    // id and session.
    std::shared_ptr<TqOrganization> addSessionRoute(const std::string& domain, std::int64_t orgId,
                                                    TqOrgSession session) {
        auto org = TqOrganization::organizationWithDomain(domain);
        org->updateInfo([orgId](TqOrgServerInfo& info) { info.orgId = orgId; });
        org->setSession(std::move(session));
        addRoute(org);
        return org;
    }

    // Notes an event of a neighbour (a transfer manager) in the same order.
    void note(std::string event) {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }

    // Answers the index-th package sent with a body; false when it was
    // answered already.
    bool answer(std::size_t index, json body) {
        TqResponseBlock block;
        {
            std::lock_guard lock(mutex_);
            block = sent_.at(index).block;
        }
        return block.answer(frame(std::move(body)));
    }
    static std::shared_ptr<TqResponsePackage> frame(json body) {
        auto frame = std::make_shared<TqResponsePackage>();
        frame->packageHeader.msgAction = 2;
        frame->setBody(std::move(body));
        return frame;
    }

    // Lets every package still waiting go unanswered (at the end of a
    // test, so that no answer runs while the process exits).
    void releaseAll() {
        std::lock_guard lock(mutex_);
        for (auto& sent : sent_) {
            sent.block.release();
        }
    }

    std::vector<Sent> sent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }
    std::vector<std::string> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    std::size_t routeCount() const {
        std::lock_guard lock(mutex_);
        return routes_.size();
    }

private:
    bool record(std::shared_ptr<TqRequestPackage> package,
                const std::shared_ptr<TqOrganization>& organization, TqResponseBlock block,
                bool shortSession) {
        package->sessionId = organization->sessionId();
        if (!package->recordDomain) {
            package->recordDomain = organization->domain();
        }
        package->orgId = static_cast<std::uint64_t>(organization->orgId());
        json body = package->genBody();
        std::optional<json> reply;
        if (responder) {
            reply = responder(*package);
        }
        {
            std::lock_guard lock(mutex_);
            events_.push_back("send:" + std::to_string(package->getPtclModelType()));
            sent_.push_back({package, organization->domain(), shortSession, block, body});
        }
        if (reply) {
            block.answer(frame(std::move(*reply)));
        }
        return true;
    }

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<TqOrganization>> routes_;
    std::vector<Sent> sent_;
    std::vector<std::string> events_;
};
