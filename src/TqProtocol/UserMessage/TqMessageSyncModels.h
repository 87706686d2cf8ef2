#pragma once

// The records the server sends to bring messages and conversations up to
// date: changes of messages and of pinned dialogs, read positions, and the
// server's record of a dialog. The client only reads them (their packed
// forms exist for tests and tools).

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "TqProtocol/UserMessage/TqModelUserMessage.h"
#include "TqProtocol/Util/TqJsonModel.h"

// How far a dialog has been read, on any of the user's devices.
struct TqModelDialogBeedReadInfo {
    TQ_JSON_MODEL(TqModelDialogBeedReadInfo);

    std::optional<std::string> dialogId;
    // Server id of the last message read.
    std::uint64_t lastReadMessageId = 0;
};

// One change of a message in the message synchronisation.
struct TqModelSyncUserMsgCmd {
    TQ_JSON_MODEL(TqModelSyncUserMsgCmd);

    enum Action : std::uint32_t { kAdded = 0, kRemoved = 1, kChanged = 2 };

    std::uint32_t action = kAdded;
    std::uint64_t clientRecId = 0;
    // The message concerned; for a removal the one to remove.
    std::uint64_t serverRecId = 0;
    // "userMessage" on the wire; read into the message that is always here,
    // also when the key is absent.
    TqModelUserMessage userMsg;
    std::optional<std::string> recordDomain;

    // Packed as the record domain: the message's.
    const std::optional<std::string>& messageRecordDomain() const { return userMsg.recordDomain; }

    void parseJsonData(const nlohmann::ordered_json& json);
};

// The server's record of one dialog, from which a conversation is made.
struct TqModelUserDialog {
    TQ_JSON_MODEL(TqModelUserDialog);

    // The record id ("id"), as received.
    std::optional<std::int64_t> modelId;
    std::optional<std::string> dialogId;
    // 0 and 1 group dialogs, 2 single dialogs.
    std::int32_t dialogType = 0;
    // Non-zero: pinned.
    std::int64_t topFlag = 0;
    std::uint64_t topTime = 0;
    std::optional<std::string> recordDomain;
    std::optional<std::string> name;
    std::optional<std::string> photoResId;
    std::optional<std::string> remarkName;
    // Carried.
    std::optional<std::vector<std::int64_t>> dialogGroupIdList;
    std::optional<std::string> displayRule;
    std::int64_t dialogEnded = 0;
    // 2: new messages are not announced.
    std::int32_t muteFlag = 0;

    // An absent or empty "dialogGroupIdList" keeps the list held.
    void parseJsonData(const nlohmann::ordered_json& json);
};

// One change of a pinned dialog; every change is applied alike.
struct TqModelSyncTopDialogCmd {
    TQ_JSON_MODEL(TqModelSyncTopDialogCmd);

    std::int32_t action = 0;
    std::int64_t serverRecId = 0;
    // Never nil once parsed.
    std::optional<TqModelUserDialog> userDialog;

    void parseJsonData(const nlohmann::ordered_json& json);
};
