#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Business/Conversation/TqUnReadCalculator.h"
#include "support/TqTestMainLoop.h"

namespace {

// Every badge notes into one shared record: "<name>=<total>", in the order
// the calls came.
class TqRecordingBadge final : public TqUnReadCalculatorDelegate {
public:
    TqRecordingBadge(std::string name, std::vector<std::string>& record)
        : name_(std::move(name)), record_(record) {}

    void onUnreadNumChanged(std::uint64_t total, std::int32_t notifyType, const std::string& domain,
                            std::int32_t tabType) override {
        record_.push_back(name_ + "=" + std::to_string(total));
        last = {notifyType, domain, tabType};
    }

    struct Registration {
        std::int32_t notifyType = -1;
        std::string domain;
        std::int32_t tabType = -1;
    } last;

private:
    std::string name_;
    std::vector<std::string>& record_;
};

class TqUnReadCalculatorTest : public ::testing::Test {
protected:
    std::shared_ptr<TqRecordingBadge> badge(const std::string& name, std::int32_t notifyType,
                                            const std::string& domain, std::int32_t tabType) {
        auto made = std::make_shared<TqRecordingBadge>(name, record_);
        calculator_.registerUnReadCalculatorDelegate(made, notifyType, domain, tabType);
        return made;
    }

    // What the badges were told since the last call.
    std::vector<std::string> told() { return std::exchange(record_, {}); }

    std::vector<std::string> record_;
    TqUnReadCalculator calculator_;
};

// The worked example: A (chats 3, invitations 1), B (chats 2), and one badge
// of every kind the program registers.
TEST_F(TqUnReadCalculatorTest, WorkedExampleDeliversTheTotalsOfTheRulesInRegistrationOrder) {
    calculator_.updateUnReadNum(3, "a.example", 1);
    calculator_.updateUnReadNum(1, "a.example", 2);
    calculator_.updateUnReadNum(2, "b.example", 1);

    auto dock = badge("dock", 0, "", 0);
    auto othersOfA = badge("othersOfA", 0, "a.example", 0);
    auto tabOfA = badge("tabOfA", 1, "a.example", 0);
    auto rowOfB = badge("rowOfB", 1, "b.example", 0);
    auto chatsOfA = badge("chatsOfA", 2, "a.example", 1);
    auto invitationsOfA = badge("invitationsOfA", 2, "a.example", 2);
    auto chatsOfB = badge("chatsOfB", 2, "b.example", 1);
    auto othersOfB = badge("othersOfB", 0, "b.example", 0);
    auto newcomer = badge("newcomer", 1, "c.example", 0);
    auto never = badge("never", 3, "a.example", 1);
    EXPECT_EQ(told(), (std::vector<std::string>{"dock=6", "othersOfA=2", "tabOfA=4", "rowOfB=2",
                                                "chatsOfA=3", "invitationsOfA=1", "chatsOfB=2",
                                                "othersOfB=4", "newcomer=0"}));
    EXPECT_EQ(chatsOfA->last.notifyType, 2);
    EXPECT_EQ(chatsOfA->last.domain, "a.example");
    EXPECT_EQ(chatsOfA->last.tabType, 1);

    // A push for A's chats: A's domain and chats badges and every type-0
    // badge, nothing of B's types 1 and 2, nothing for A's invitations.
    calculator_.updateUnReadNum(5, std::string("a.") + "example", 1);
    EXPECT_EQ(told(), (std::vector<std::string>{"dock=8", "othersOfA=2", "tabOfA=6", "chatsOfA=5",
                                                "othersOfB=6"}));

    // A second push for the same tab replaces the count.
    calculator_.updateUnReadNum(0, "a.example", 1);
    EXPECT_EQ(told(), (std::vector<std::string>{"dock=3", "othersOfA=2", "tabOfA=1", "chatsOfA=0",
                                                "othersOfB=1"}));
    EXPECT_EQ(calculator_.calcCountCurrentDomain("a.example"), 1u);

    // The first push of a new domain creates it.
    calculator_.updateUnReadNum(7, "c.example", 2);
    EXPECT_EQ(told(),
              (std::vector<std::string>{"dock=10", "othersOfA=9", "othersOfB=8", "newcomer=7"}));

    // Removing B: only type-0 badges hear; B's own keep their last value.
    calculator_.removeUnReadNumDomain("b.example");
    EXPECT_EQ(told(), (std::vector<std::string>{"dock=8", "othersOfA=7", "othersOfB=8"}));
    EXPECT_EQ(calculator_.calcCountCurrentDomain("b.example"), 0u);
    EXPECT_EQ(calculator_.calcCountAllExceptDomain(""), 8u);

    // A push after the removal no longer counts B.
    calculator_.updateUnReadNum(4, "a.example", 2);
    EXPECT_EQ(told(), (std::vector<std::string>{"dock=11", "othersOfA=7", "tabOfA=4",
                                                "invitationsOfA=4", "othersOfB=11"}));

    // An empty domain is not removed.
    calculator_.removeUnReadNumDomain("");
    EXPECT_TRUE(told().empty());
}

TEST_F(TqUnReadCalculatorTest, BadgesAreHeldWeaklyAndEveryRegistrationIsTold) {
    auto dock = badge("dock", 0, "", 0);
    auto gone = badge("gone", 0, "", 0);
    badge("dock", 1, "a.example", 0);  // a second registration; its badge goes at once
    calculator_.registerUnReadCalculatorDelegate(dock, 0, "", 0);
    EXPECT_EQ(told(), (std::vector<std::string>{"dock=0", "gone=0", "dock=0", "dock=0"}));

    std::weak_ptr<TqRecordingBadge> watch = gone;
    gone.reset();
    EXPECT_TRUE(watch.expired()) << "the calculator does not keep a badge alive";

    calculator_.updateUnReadNum(2, "a.example", 1);
    EXPECT_EQ(told(), (std::vector<std::string>{"dock=2", "dock=2"}));
}

TEST_F(TqUnReadCalculatorTest, ABadgeRegisteringWhileToldIsToldOnceByItsRegistration) {
    class Registering final : public TqUnReadCalculatorDelegate {
    public:
        Registering(TqUnReadCalculator& calculator,
                    std::shared_ptr<TqUnReadCalculatorDelegate> next)
            : calculator_(calculator), next_(std::move(next)) {}
        void onUnreadNumChanged(std::uint64_t, std::int32_t, const std::string&,
                                std::int32_t) override {
            if (next_) {
                calculator_.registerUnReadCalculatorDelegate(std::exchange(next_, nullptr), 0, "",
                                                             0);
            }
        }

    private:
        TqUnReadCalculator& calculator_;
        std::shared_ptr<TqUnReadCalculatorDelegate> next_;
    };
    auto late = std::make_shared<TqRecordingBadge>("late", record_);
    auto first = std::make_shared<Registering>(calculator_, late);
    calculator_.updateUnReadNum(1, "a.example", 1);
    calculator_.registerUnReadCalculatorDelegate(first, 1, "b.example", 0);  // told 0: registers
    EXPECT_EQ(told(), std::vector<std::string>{"late=1"});

    calculator_.updateUnReadNum(2, "a.example", 1);
    EXPECT_EQ(told(), std::vector<std::string>{"late=2"});
}

TEST_F(TqUnReadCalculatorTest, CallsFromAnotherThreadAreCarriedOutOnTheMainQueue) {
    auto dock = badge("dock", 0, "", 0);
    told();
    std::thread other([&] { calculator_.updateUnReadNum(4, "a.example", 1); });
    other.join();
    EXPECT_TRUE(told().empty()) << "nothing happens off the main thread";

    TqTestMainLoop::shared().drain();

    EXPECT_EQ(told(), std::vector<std::string>{"dock=4"});
}

}  // namespace
