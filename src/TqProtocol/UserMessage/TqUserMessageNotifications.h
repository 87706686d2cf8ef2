#pragma once

// The server notifications of the message area and the two
// acknowledgements of their own (5201 and 5202 tell the server which
// messages arrived; the others are acknowledged with the base fields only).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TqProtocol/Base/TqPtclNotifyDataBase.h"
#include "TqProtocol/Base/TqRespNotifyPackage.h"
#include "TqProtocol/UserMessage/TqMessageContentModels.h"
#include "TqProtocol/UserMessage/TqModelUserMessage.h"

// 5201: one new message.
class TqPtclNotifyInstantMessage : public TqPtclNotifyDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclNotifyInstantMessage, TqPtclNotifyDataBase);
    static constexpr std::uint32_t kNotifyType = 5201;

    std::optional<TqModelUserMessage> userMessage;
    // Non-zero when the dialog is muted for the user.
    std::int32_t mute = 0;
};

// 5202: several new messages.
class TqPtclNotifyInstantMessages : public TqPtclNotifyDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclNotifyInstantMessages, TqPtclNotifyDataBase);
    static constexpr std::uint32_t kNotifyType = 5202;

    std::vector<TqModelUserMessage> userMessages;
};

// 5206: a dialog was read up to a message, on another of the user's devices.
class TqPtclNotifyDialogBeenRead : public TqPtclNotifyDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclNotifyDialogBeenRead, TqPtclNotifyDataBase);
    static constexpr std::uint32_t kNotifyType = 5206;

    std::optional<std::string> dialogId;
    std::int64_t lastReadMessageId = 0;
};

// 5207: a message was revoked.
class TqPtclNotifyRevokeMessage : public TqPtclNotifyDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclNotifyRevokeMessage, TqPtclNotifyDataBase);
    static constexpr std::uint32_t kNotifyType = 5207;

    // The revoked message's server id.
    std::uint64_t messageId = 0;
    std::optional<std::string> recordDomain;
};

// 5208: the read counts of messages changed.
class TqPtclNotifyMessageUnreadCount : public TqPtclNotifyDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclNotifyMessageUnreadCount, TqPtclNotifyDataBase);
    static constexpr std::uint32_t kNotifyType = 5208;

    std::vector<TqModelMessageReadNotifyItem> messageReadItemList;
};

// The acknowledgement of 5201: the message's server id (0 without one).
class TqRespNotifyInstantMessage : public TqRespNotifyPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespNotifyInstantMessage, TqRespNotifyPackage);
    static constexpr std::int32_t protocolType() { return 5201; }
    TqRespNotifyInstantMessage() : TqRespNotifyPackage(protocolType()) {}

    std::uint64_t userMessageId = 0;

    void initWithNotifyProtocol(const TqPtclNotifyDataBase& notify, std::uint32_t code) override;
};

// The acknowledgement of 5202: the server ids in the order received.
class TqRespNotifyInstantMessages : public TqRespNotifyPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespNotifyInstantMessages, TqRespNotifyPackage);
    static constexpr std::int32_t protocolType() { return 5202; }
    TqRespNotifyInstantMessages() : TqRespNotifyPackage(protocolType()) {}

    std::vector<std::uint64_t> userMessageIdList;

    void initWithNotifyProtocol(const TqPtclNotifyDataBase& notify, std::uint32_t code) override;
};
