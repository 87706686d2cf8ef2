#include "Business/Conversation/TqUnReadCalculator.h"

TqUnReadCalculator& TqUnReadCalculator::share() {
    static auto* calculator = new TqUnReadCalculator();
    return *calculator;
}

void TqUnReadCalculator::updateUnReadNum(std::uint64_t count, const std::string& domain,
                                         std::int32_t tabType) {
    dataSources_[domain][tabType] = static_cast<std::int32_t>(count);
}

void TqUnReadCalculator::removeUnReadNumDomain(const std::string& domain) {
    if (!domain.empty()) {
        dataSources_.erase(domain);
    }
}

std::uint64_t TqUnReadCalculator::calcCountCurrentDomain(const std::string& domain) const {
    const auto found = dataSources_.find(domain);
    if (found == dataSources_.end()) {
        return 0;
    }
    std::int64_t sum = 0;
    for (const auto& [tab, count] : found->second) {
        sum += count;
    }
    return static_cast<std::uint64_t>(sum);
}
