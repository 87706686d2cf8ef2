#pragma once

#include <cstdint>
#include <memory>
#include <string>

// A badge that shows an unread total: told the total it registered for, with
// that registration's notify type, domain and tab, whenever it may have
// changed.
class TqUnReadCalculatorDelegate {
public:
    virtual ~TqUnReadCalculatorDelegate() = default;
    virtual void onUnreadNumChanged(std::uint64_t total, std::int32_t notifyType,
                                    const std::string& domain, std::int32_t tabType) = 0;
};

// The unread counts behind the badges, per organisation domain and tab (1
// chats, 2 new contacts), pushed in by the views that know them, and the
// badges registered to be told a total:
//   notify type 0: with an empty domain the sum over everything (the dock
//                  badge), with a domain the sum over every other domain;
//   notify type 1: the sum over the tabs of the domain;
//   notify type 2: the count of one tab of the domain.
// Badges are held weakly: one that has gone is skipped, and a registration
// is never removed. Every operation works on the main thread and tells the
// badges before it returns there; called from another thread it moves to
// the main queue.
class TqUnReadCalculator {
public:
    static constexpr std::int32_t kNotifyOthers = 0;
    static constexpr std::int32_t kNotifyDomain = 1;
    static constexpr std::int32_t kNotifyTab = 2;

    static TqUnReadCalculator& share();

    TqUnReadCalculator();
    ~TqUnReadCalculator();
    TqUnReadCalculator(const TqUnReadCalculator&) = delete;
    TqUnReadCalculator& operator=(const TqUnReadCalculator&) = delete;

    // The count of one tab of a domain (kept as a 32-bit count); the badges
    // it concerns are told.
    void updateUnReadNum(std::uint64_t count, const std::string& domain, std::int32_t tabType);
    // Drops the domain's counts (its organisation exited) and tells the
    // badges of notify type 0; the domain's own badges keep their last
    // value. An empty domain changes nothing.
    void removeUnReadNumDomain(const std::string& domain);
    // Registers a badge (the same one may be registered any number of
    // times) and tells it its total at once; a registration of another
    // notify type is kept and never told.
    void registerUnReadCalculatorDelegate(std::weak_ptr<TqUnReadCalculatorDelegate> delegate,
                                          std::int32_t notifyType, const std::string& domain,
                                          std::int32_t tabType);

    // The sum over every domain but `domain` (over all with an empty one).
    std::uint64_t calcCountAllExceptDomain(const std::string& domain) const;
    // The sum over the domain's tabs; 0 for a domain without counts.
    std::uint64_t calcCountCurrentDomain(const std::string& domain) const;
    // The count of that tab of that domain; 0 when none was pushed.
    std::uint64_t calcCountTab(std::int32_t tabType, const std::string& domain) const;

private:
    struct State;

    std::shared_ptr<State> state_;
};
