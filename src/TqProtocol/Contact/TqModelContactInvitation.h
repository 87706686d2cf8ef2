#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "TqProtocol/Util/TqJsonModel.h"

// One contact invitation, sent or received: what the invitation answers
// carry, what the invitation table keeps and what the invitation list
// shows. Its id travels as "id" both ways. A value.
class TqModelContactInvitation {
public:
    TQ_JSON_MODEL(TqModelContactInvitation);

    // Statuses with a meaning here: pending, and accepted (also set locally
    // when the user accepts). The list leaves out status 1.
    static constexpr std::int32_t kStatusPending = 0;
    static constexpr std::int32_t kStatusHidden = 1;
    static constexpr std::int32_t kStatusAccepted = 2;
    // The user sent it (the list shows the invitee); any other direction:
    // the user received it (the list shows the inviter).
    static constexpr std::int32_t kDirectionSent = 1;

    // The invitation's id ("id" on the wire).
    std::uint64_t invitationId = 0;
    std::uint64_t userId = 0;
    std::int32_t direction = 0;
    std::optional<std::string> inviterMobile;
    std::optional<std::string> inviterName;
    std::optional<std::string> inviterUserUniId;
    std::optional<std::string> inviterPhotoResId;
    std::optional<std::string> inviterInfo;
    std::optional<std::string> inviteeMobile;
    std::optional<std::string> inviteeName;
    std::optional<std::string> inviteeUserUniId;
    std::optional<std::string> inviteePhotoResId;
    std::int32_t inviteeRegistered = 0;
    std::int32_t status = kStatusPending;
    std::uint64_t createTime = 0;
    // The newest one is what the user marks as read.
    std::uint64_t modifyTime = 0;
    std::uint64_t acceptTime = 0;
    // The last change the other side made.
    std::uint64_t modTimeByOpp = 0;
    std::optional<std::string> conversation;
    // The invitation's messages as each side sees them.
    std::optional<std::vector<std::string>> conversationForInviter;
    std::optional<std::vector<std::string>> conversationForInvitee;
    // Client-side only, neither on the wire nor stored: 1 for a pending
    // invitation the other side changed after the user last read the list.
    std::int32_t unBeenRead = 0;

    bool isSent() const { return direction == kDirectionSent; }

    // The reflected fields, then the id from "id" only (0 without it).
    void parseJsonData(const nlohmann::ordered_json& json);
};
