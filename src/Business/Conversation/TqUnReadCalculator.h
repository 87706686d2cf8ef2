#pragma once

#include <cstdint>
#include <map>
#include <string>

// The unread counts behind the badges, per organisation domain and tab (1
// chats, 2 new contacts), pushed in by the views that know them. The
// listeners that are told the totals come with the unread area. Main thread
// only.
class TqUnReadCalculator {
public:
    static TqUnReadCalculator& share();

    TqUnReadCalculator() = default;
    TqUnReadCalculator(const TqUnReadCalculator&) = delete;
    TqUnReadCalculator& operator=(const TqUnReadCalculator&) = delete;

    // The count of one tab of a domain (kept as a 32-bit count).
    void updateUnReadNum(std::uint64_t count, const std::string& domain, std::int32_t tabType);
    // Drops the domain's counts (its organisation exited); an empty domain
    // changes nothing.
    void removeUnReadNumDomain(const std::string& domain);

    // The sum over the domain's tabs; 0 for a domain without counts.
    std::uint64_t calcCountCurrentDomain(const std::string& domain) const;

private:
    std::map<std::string, std::map<std::int32_t, std::int32_t>> dataSources_;
};
