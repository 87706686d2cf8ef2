#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// The local times one synchronisation run of an organisation starts from,
// each in milliseconds since 1970 (0: never synchronised). The business
// layer fills a new one from the organisation's stored times before each
// run; the step fields say where the first message and group batches begin.
struct LocalSyncTime {
    std::uint64_t contact = 0;
    std::uint64_t selfCard = 0;
    std::uint64_t qun = 0;
    std::uint64_t qunStepBeginTime = 0;
    std::uint64_t qunStepMaxId = 0;
    std::uint64_t systemMessage = 0;
    std::uint64_t topDialog = 0;
    std::uint64_t permDialog = 0;
    std::uint64_t beenReadDialog = 0;
    std::uint64_t orgConfig = 0;
    std::uint64_t locationShare = 0;
    std::uint64_t audioConference = 0;
    std::uint64_t audioConferencePhoneNumber = 0;
    std::uint64_t subscribeSpokeSpersonsRelation = 0;
    std::uint64_t contactInvitation = 0;
    std::uint64_t thirdPartyNotification = 0;
    std::uint64_t updatePackage = 0;
    std::uint64_t orgDonationSetting = 0;
    std::uint64_t sipConfig = 0;
    std::uint64_t virtualOrganization = 0;
    std::uint64_t notice = 0;
    std::uint64_t conference = 0;
    std::uint64_t muteDialog = 0;
    // Time of the last message synchronisation: where the message batches
    // start.
    std::uint64_t message = 0;
    std::uint64_t msgStepBeginTime = 0;
    std::uint64_t msgStepMaxId = 0;
    // Server time of the last structure query; 0 fetches the whole
    // organisation instead of its changes.
    std::uint64_t orgModifiedStructTime = 0;
    std::uint64_t jsVarifyInfo = 0;
};

// One synchronisation item: its name, shared with the server, and the time
// of LocalSyncTime it carries.
struct TqSyncItem {
    std::string_view name;
    std::uint64_t LocalSyncTime::*time;
};

// The 22 items, in the order the sync-state request lists them.
extern const std::array<TqSyncItem, 22> kTqSyncItems;
