#include "Business/Conversation/TqUnReadCalculator.h"

#include <map>
#include <vector>

#include "TqProtocol/Util/TqQueue.h"

namespace {

struct TqUnReadDelegateData {
    std::weak_ptr<TqUnReadCalculatorDelegate> delegate;
    std::int32_t notifyType = 0;
    std::string domain;
    std::int32_t tabType = 0;
};

struct TqUnReadTagData {
    std::int32_t tabType = 0;
    std::int32_t unreadCount = 0;
};

std::uint64_t total(std::int64_t sum) { return static_cast<std::uint64_t>(sum); }

}  // namespace

// Touched on the main thread only; operations called elsewhere reach it
// through the main queue, holding it, not the calculator.
struct TqUnReadCalculator::State {
    std::vector<TqUnReadDelegateData> totalDelegates;
    std::map<std::string, std::vector<TqUnReadTagData>> dataSources;

    std::int64_t sumExcept(const std::string& domain) const {
        std::int64_t sum = 0;
        for (const auto& [key, tabs] : dataSources) {
            if (!domain.empty() && key == domain) {
                continue;
            }
            for (const auto& tab : tabs) {
                sum += tab.unreadCount;
            }
        }
        return sum;
    }

    std::int64_t sumDomain(const std::string& domain) const {
        const auto found = dataSources.find(domain);
        if (found == dataSources.end()) {
            return 0;
        }
        std::int64_t sum = 0;
        for (const auto& tab : found->second) {
            sum += tab.unreadCount;
        }
        return sum;
    }

    std::int64_t countTab(std::int32_t tabType, const std::string& domain) const {
        const auto found = dataSources.find(domain);
        if (found == dataSources.end()) {
            return 0;
        }
        for (const auto& tab : found->second) {
            if (tab.tabType == tabType) {
                return tab.unreadCount;
            }
        }
        return 0;
    }

    void update(std::uint64_t count, const std::string& domain, std::int32_t tabType) {
        const auto unreadCount = static_cast<std::int32_t>(count);
        auto& tabs = dataSources[domain];
        if (tabs.empty()) {
            tabs.reserve(2);
        }
        std::int64_t domainNum = 0;
        bool found = false;
        for (auto& tab : tabs) {
            if (tab.tabType == tabType) {
                tab.unreadCount = unreadCount;
                found = true;
            }
            domainNum += tab.unreadCount;
        }
        if (!found) {
            tabs.push_back({tabType, unreadCount});
            domainNum += unreadCount;
        }
        const std::int64_t exceptNum = sumExcept(domain);
        deliver(domain, tabType, unreadCount, domainNum, exceptNum, domainNum + exceptNum);
    }

    void remove(const std::string& domain) {
        if (domain.empty()) {
            return;
        }
        dataSources.erase(domain);
        deliver("", 0, 0, 0, 0, sumExcept(""));
    }

    // Tells each registration the total it asked for, in registration
    // order. A badge may register another while it is told: that one is
    // told by its registration, not here.
    void deliver(const std::string& domain, std::int32_t tabType, std::int64_t tabNum,
                 std::int64_t domainNum, std::int64_t exceptNum, std::int64_t allNum) {
        const std::size_t registered = totalDelegates.size();
        for (std::size_t i = 0; i < registered; ++i) {
            const TqUnReadDelegateData data = totalDelegates[i];
            std::int64_t value = 0;
            switch (data.notifyType) {
                case kNotifyTab:
                    if (data.domain != domain || data.tabType != tabType) {
                        continue;
                    }
                    value = tabNum;
                    break;
                case kNotifyDomain:
                    if (data.domain != domain) {
                        continue;
                    }
                    value = domainNum;
                    break;
                case kNotifyOthers:
                    if (data.domain.empty()) {
                        value = allNum;
                    } else if (data.domain == domain) {
                        value = exceptNum;
                    } else {
                        value = sumExcept(data.domain);
                    }
                    break;
                default:
                    continue;
            }
            if (auto delegate = data.delegate.lock()) {
                delegate->onUnreadNumChanged(total(value), data.notifyType, data.domain,
                                             data.tabType);
            }
        }
    }

    void registerDelegate(std::weak_ptr<TqUnReadCalculatorDelegate> delegate,
                          std::int32_t notifyType, const std::string& domain,
                          std::int32_t tabType) {
        totalDelegates.push_back({delegate, notifyType, domain, tabType});
        std::int64_t value = 0;
        switch (notifyType) {
            case kNotifyTab:
                value = countTab(tabType, domain);
                break;
            case kNotifyDomain:
                value = sumDomain(domain);
                break;
            case kNotifyOthers:
                value = sumExcept(domain);
                break;
            default:
                return;
        }
        if (auto listener = delegate.lock()) {
            listener->onUnreadNumChanged(total(value), notifyType, domain, tabType);
        }
    }
};

TqUnReadCalculator& TqUnReadCalculator::share() {
    static auto* calculator = new TqUnReadCalculator();
    return *calculator;
}

TqUnReadCalculator::TqUnReadCalculator() : state_(std::make_shared<State>()) {}

TqUnReadCalculator::~TqUnReadCalculator() = default;

void TqUnReadCalculator::updateUnReadNum(std::uint64_t count, const std::string& domain,
                                         std::int32_t tabType) {
    TqQueue::dispatchOnMainQueue(
        [state = state_, count, domain, tabType] { state->update(count, domain, tabType); });
}

void TqUnReadCalculator::removeUnReadNumDomain(const std::string& domain) {
    TqQueue::dispatchOnMainQueue([state = state_, domain] { state->remove(domain); });
}

void TqUnReadCalculator::registerUnReadCalculatorDelegate(
    std::weak_ptr<TqUnReadCalculatorDelegate> delegate, std::int32_t notifyType,
    const std::string& domain, std::int32_t tabType) {
    TqQueue::dispatchOnMainQueue(
        [state = state_, delegate = std::move(delegate), notifyType, domain, tabType]() mutable {
            state->registerDelegate(std::move(delegate), notifyType, domain, tabType);
        });
}

std::uint64_t TqUnReadCalculator::calcCountAllExceptDomain(const std::string& domain) const {
    return total(state_->sumExcept(domain));
}

std::uint64_t TqUnReadCalculator::calcCountCurrentDomain(const std::string& domain) const {
    return total(state_->sumDomain(domain));
}

std::uint64_t TqUnReadCalculator::calcCountTab(std::int32_t tabType,
                                               const std::string& domain) const {
    return total(state_->countTab(tabType, domain));
}
