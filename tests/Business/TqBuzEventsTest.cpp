/*
 * Checks that the business layer's events travel through TqNotification with their values intact.
 * rows() pairs a sample of each event with a function that reduces it to comparable values, and a
 * compile-time check holds those rows against TqBuzEventTypes, so a listed event without a row
 * stops the build. expectDelivered() posts each sample from a second thread and compares what
 * three observers saw: one of the posted domain, one of another domain and one of any domain. The
 * observers run on the main loop, which the test itself drives, so the results they collect need
 * no lock. A further test looks at the event names.
 */
#include "Business/TqBuzEvents.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <tuple>
#include <type_traits>

#include "TqProtocol/Account/TqAccountNotifications.h"
#include "TqProtocol/Account/TqAccountResponses.h"
#include "TqProtocol/Util/TqNotification.h"
#include "support/TqTestMainLoop.h"

namespace {

// One case: an event with values set apart from their defaults, and what of
// it an observer must see (shared objects by identity, the rest by value).
template <class Event, class Values>
struct Row {
    using Type = Event;
    Event sample;
    // A function rather than stored data: it is applied to the sample and to the received event
    // alike, so both are reduced the same way and the event types need no comparison of their own.
    Values values;
};
// Deduces both template arguments; the lambdas in rows() have types that could not be written out
// there.
template <class Event, class Values>
Row<Event, Values> row(Event sample, Values values) {
    return {std::move(sample), std::move(values)};
}

// A missing dialogId becomes an empty string, so a lost id shows up as a difference in the list.
std::vector<std::string> ids(const std::vector<TqModelConversation>& conversations) {
    std::vector<std::string> out;
    for (const auto& c : conversations) {
        out.push_back(c.dialogId.value_or(""));
    }
    return out;
}

TqModelConversation eventConversation(const std::string& dialogId) {
    TqModelConversation c;
    c.dialogId = dialogId;
    return c;
}
// Each message carries dialogId "d1", even the one filed under "d2" in messages(); serverIds()
// reads the map's key and not this field.
TqModelUserMessage eventMessage(std::uint64_t serverId) {
    TqModelUserMessage m;
    m.serverId = serverId;
    m.dialogId = "d1";
    return m;
}
// For the sample this gives {"d1": [11, 12], "d2": [13]}. The order within a dialog is kept, so a
// reordering would be noticed; a dialog with an empty list leaves no entry, as the key is made in
// the inner loop.
std::map<std::string, std::vector<std::uint64_t>> serverIds(const TqMessagesByDialog& messages) {
    std::map<std::string, std::vector<std::uint64_t>> out;
    for (const auto& [dialogId, list] : messages) {
        for (const auto& m : list) {
            out[dialogId].push_back(m.serverId);
        }
    }
    return out;
}
TqMessagesByDialog messages() {
    return {{"d1", {eventMessage(11), eventMessage(12)}}, {"d2", {eventMessage(13)}}};
}

// A tuple, because every row has a type of its own. The deduced return type is what the
// static_assert below inspects, so the body has to stand before it.
auto rows() {
    TqModelGroup group;
    group.dialogId = "Qun-5@a.example";
    group.name = "研发部";
    TqModelGroupMember member;
    member.userUniId = "u2";
    member.forbidSmsDown = 1;
    TqModelContact contact;
    contact.contactId = 77;
    TqModelContactInvitation invitation;
    invitation.invitationId = 88;
    TqModelOrgCard card;
    card.sign = "新签名";

    // Rows that compare get() depend on the sample and the received event stemming from one call:
    // a second call of rows() makes new notification objects with other addresses. The sample
    // keeps its object alive while the addresses are compared.
    return std::make_tuple(
        row(TqSocketStateEvent{3, "refused"},
            [](const TqSocketStateEvent& e) { return std::tuple(e.stateCode, e.stateDesc); }),
        row(TqQRCodeStatusEvent{std::make_shared<TqPtclNotifyQRCodeStatusChanged>()},
            [](const TqQRCodeStatusEvent& e) { return e.notification.get(); }),
        row(TqLoginWithQRCodeEvent{std::make_shared<TqPtclNotifyClientLoginWithQRCode>()},
            [](const TqLoginWithQRCodeEvent& e) { return e.notification.get(); }),
        row(TqForceLogoutEvent{std::make_shared<TqPtclNotifyForceLogout>(), "b.example"},
            [](const TqForceLogoutEvent& e) { return std::tuple(e.notification.get(), e.domain); }),
        row(TqCrossServerEvent{std::make_shared<TqPtclNotifyCrossServerOrgModified>()},
            [](const TqCrossServerEvent& e) { return e.notification.get(); }),
        row(TqUpdatePackageEvent{std::make_shared<TqRespQueryUpdatePackage>()},
            [](const TqUpdatePackageEvent& e) { return e.update.get(); }),
        row(TqUpdateConversationEvent{{eventConversation("d1"), eventConversation("d2")},
                                      TqConversationUpdate::historyPage},
            [](const TqUpdateConversationEvent& e) {
                return std::tuple(ids(e.conversations), e.update);
            }),
        row(TqRemoveConversationEvent{{"d1", "d2"}},
            [](const TqRemoveConversationEvent& e) { return e.conversations; }),
        row(TqAddMessagesEvent{messages(), 1, {{"d1", {11, 2}}}},
            [](const TqAddMessagesEvent& e) {
                return std::tuple(serverIds(e.messages), e.mute, e.atReplys);
            }),
        row(TqUpdateMessagesEvent{messages(), 1},
            [](const TqUpdateMessagesEvent& e) {
                return std::tuple(serverIds(e.messages), e.mute);
            }),
        row(TqRemoveMessagesEvent{messages()},
            [](const TqRemoveMessagesEvent& e) { return serverIds(e.messages); }),
        row(TqUpdateMessageUnreadEvent{messages()},
            [](const TqUpdateMessageUnreadEvent& e) { return serverIds(e.messages); }),
        row(TqResourceStateEvent{"res-1", 42.5},
            [](const TqResourceStateEvent& e) { return std::tuple(e.resId, e.progress); }),
        row(TqUpdateGroupEvent{"Qun-5@a.example", group, kGroupSettingType},
            [](const TqUpdateGroupEvent& e) {
                return std::tuple(e.dialogId, e.group.name, e.type);
            }),
        row(TqModifyGroupMembersEvent{"Qun-5@a.example", {member}},
            [](const TqModifyGroupMembersEvent& e) {
                std::vector<std::tuple<std::optional<std::string>, std::int32_t>> members;
                for (const auto& m : e.members) {
                    members.emplace_back(m.userUniId, m.forbidSmsDown);
                }
                return std::tuple(e.dialogId, members);
            }),
        row(TqContactListEvent{{contact}},
            [](const TqContactListEvent& e) {
                std::vector<std::uint64_t> found;
                for (const auto& c : e.contactList) {
                    found.push_back(c.contactId);
                }
                return found;
            }),
        row(TqContactInvitationListEvent{{invitation}, 1},
            [](const TqContactInvitationListEvent& e) {
                std::vector<std::uint64_t> found;
                for (const auto& i : e.contactInvitationList) {
                    found.push_back(i.invitationId);
                }
                return std::tuple(found, e.unReadCount);
            }),
        row(TqQueryOrgCardEvent{card}, [](const TqQueryOrgCardEvent& e) { return e.card.sign; }),
        row(TqGetWorkBenchListEvent{}, [](const TqGetWorkBenchListEvent&) { return 0; }));
}

// Every event type of the business layer has its row.
template <class Event, class Tuple>
struct HasRow;
// Takes the tuple apart into its rows; one row whose Type is exactly Event is enough, and an empty
// tuple gives false.
template <class Event, class... Rows>
struct HasRow<Event, std::tuple<Rows...>>
    : std::bool_constant<(std::is_same_v<Event, typename Rows::Type> || ...)> {};
template <class Tuple, class List>
struct CoversAll;
// Asks for a row for each listed event, but not the reverse: a second row for the same event, or a
// row for an event outside the list, would pass.
template <class Tuple, class... Events>
struct CoversAll<Tuple, TqEventList<Events...>>
    : std::bool_constant<(HasRow<Events, Tuple>::value && ...)> {};
// decltype looks only at the type of rows(), so nothing is built or run here.
static_assert(CoversAll<decltype(rows()), TqBuzEventTypes>::value,
              "an event of TqBuzEventTypes has no row in this test");

// The parameter is unnamed because it serves only to deduce Events; the names come out in the
// order of the list.
template <class... Events>
std::vector<std::string> names(TqEventList<Events...>) {
    return {Events::kName...};
}

// A post made off the main thread reaches the observers of its domain and
// of every domain on the main thread, with the values posted and its
// domain, and no observer of another domain.
template <class Event, class Values>
void expectDelivered(const Row<Event, Values>& c) {
    SCOPED_TRACE(Event::kName);
    using Seen = decltype(c.values(c.sample));
    std::vector<Seen> ours;
    std::vector<std::pair<std::string, Seen>> anyDomain;
    int others = 0;
    // The callbacks write to the locals above by reference. The handles are declared after those
    // locals and are therefore destroyed before them; keep that order.
    auto a = TqNotification::observe<Event>(
        [&](const Event& event) {
            EXPECT_TRUE(TqMainThread::isMainThread());
            ours.push_back(c.values(event));
        },
        std::string("a.example"));
    auto b =
        TqNotification::observe<Event>([&](const Event&) { ++others; }, std::string("b.example"));
    auto any = TqNotification::observe<Event>([&](const Event& event, const std::string& domain) {
        anyDomain.emplace_back(domain, c.values(event));
    });

    // join() shows only that post() has returned. The observers may still have to run on the main
    // loop, hence the wait that follows.
    std::thread([&] { TqNotification::post("a.example", c.sample); }).join();
    // Waits for the any-domain observer, then drains the loop, so that a second delivery or one to
    // "b.example" still queued is counted before the checks.
    ASSERT_TRUE(TqTestMainLoop::shared().runUntil([&] { return !anyDomain.empty(); }));
    TqTestMainLoop::shared().drain();

    const Seen expected = c.values(c.sample);
    // Fatal on any count but one, since the next line reads ours[0].
    ASSERT_EQ(ours.size(), 1u);
    EXPECT_TRUE(ours[0] == expected);
    ASSERT_EQ(anyDomain.size(), 1u);
    EXPECT_EQ(anyDomain[0].first, "a.example");
    EXPECT_TRUE(anyDomain[0].second == expected);
    EXPECT_EQ(others, 0);
}

TEST(TqBuzEventsTest, EachEventReachesItsObserversWithItsValuesAndDomain) {
    // The comma fold runs the cases one after another in tuple order. A failed ASSERT leaves only
    // its own expectDelivered() call, so the remaining events are still checked.
    std::apply([](const auto&... cases) { (expectDelivered(cases), ...); }, rows());
}

TEST(TqBuzEventsTest, EachEventHasANameOfItsOwn) {
    const auto all = names(TqBuzEventTypes{});
    // The set drops duplicates: were two names equal, it would be smaller than the list.
    EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), all.size());
    for (const auto& name : all) {
        // With start position 0, rfind can match only at the very beginning, so "NFC" further
        // inside a name is allowed.
        EXPECT_EQ(name.rfind("NFC", 0), 0u) << name;
    }
}

}  // namespace
