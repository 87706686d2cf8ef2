#pragma once

// The request packets of the message area. Each body holds the class's own
// fields under their own names (spelled as the server knows them,
// "userDiaglogIdList" among them) and the base fields the socket pool
// fills in; a field left nil is absent, numbers are always written.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TqProtocol/Base/TqRequestPackage.h"
#include "TqProtocol/UserMessage/TqModelUserMessage.h"

// 5101: sends one message.
class TqPtclSendInstantMessage : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclSendInstantMessage, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 5101; }
    TqPtclSendInstantMessage() : TqRequestPackage(protocolType()) {}

    // In the message's own wire form.
    std::optional<TqModelUserMessage> userMessage;
    std::int32_t sendSmsMode = 0;
    // The message's client record id.
    std::optional<std::string> transactionId;
};

// 4102: one batch of the message synchronisation.
class TqPtclSyncUserMessage : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclSyncUserMessage, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 4102; }
    TqPtclSyncUserMessage() : TqRequestPackage(protocolType()) {}

    std::uint64_t lastSynchTime = 0;
    std::int32_t batchSize = 0;
    std::uint64_t synchBeginTime = 0;
    std::uint64_t maxServerRecId = 0;
};

// 5104: a page of a dialog's messages before a server id.
class TqPtclQueryHistoryMsgs : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclQueryHistoryMsgs, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 5104; }
    TqPtclQueryHistoryMsgs() : TqRequestPackage(protocolType()) {}

    std::optional<std::string> dialogId;
    // The paging position: a server id.
    std::uint64_t userMessageId = 0;
    // 0 every message, 1 only attachments of `attachmentType`.
    std::int32_t type = 0;
    std::int32_t count = 0;
    // "doc" or "image".
    std::optional<std::string> attachmentType;

protected:
    explicit TqPtclQueryHistoryMsgs(std::int32_t commandCode) : TqRequestPackage(commandCode) {}
};

// 5105: the same page after a server id.
class TqPtclQueryNewMsgs : public TqPtclQueryHistoryMsgs {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclQueryNewMsgs, TqPtclQueryHistoryMsgs);
    static constexpr std::int32_t protocolType() { return 5105; }
    TqPtclQueryNewMsgs() : TqPtclQueryHistoryMsgs(protocolType()) {}
};

// 5107: how many messages a member wrote in a group (no operation sends it).
class TqPtclCountQunMessageByLoginName : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclCountQunMessageByLoginName, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 5107; }
    TqPtclCountQunMessageByLoginName() : TqRequestPackage(protocolType()) {}

    std::uint32_t type = 0;
    std::optional<std::string> dialogId;
    std::optional<std::string> userUniId;
};

// 5108: a page of a member's messages in a group (no operation sends it).
class TqPtclQueryPreQunMessageByLoginName : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclQueryPreQunMessageByLoginName, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 5108; }
    TqPtclQueryPreQunMessageByLoginName() : TqRequestPackage(protocolType()) {}

    std::uint32_t type = 0;
    std::optional<std::string> dialogId;
    std::optional<std::string> userUniId;
    std::uint64_t userMessageId = 0;
    std::uint32_t count = 0;
};

// 5110: deletes messages of a group.
class TqPtclDeleteQunMessages : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclDeleteQunMessages, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 5110; }
    TqPtclDeleteQunMessages() : TqRequestPackage(protocolType()) {}

    std::optional<std::string> dialogId;
    std::vector<std::uint64_t> userMessageIdList;
    // Always 0 from this client.
    std::int32_t isClear = 0;
};

// 5117: the server's records of some dialogs.
class TqPtclQueryUserDialog : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclQueryUserDialog, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 5117; }
    TqPtclQueryUserDialog() : TqRequestPackage(protocolType()) {}

    std::vector<std::string> userDiaglogIdList;
};

// 4107: the pinned dialogs changed since a time.
class TqPtclSyncTopDialog : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclSyncTopDialog, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 4107; }
    TqPtclSyncTopDialog() : TqRequestPackage(protocolType()) {}

    std::uint64_t lastSynchTime = 0;
};

// 5114: pins a dialog.
class TqPtclAddTopDialog : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclAddTopDialog, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 5114; }
    TqPtclAddTopDialog() : TqRequestPackage(protocolType()) {}

    std::optional<std::string> dialogId;
};

// 5115: unpins a dialog.
class TqPtclDeleteTopDialog : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclDeleteTopDialog, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 5115; }
    TqPtclDeleteTopDialog() : TqRequestPackage(protocolType()) {}

    std::optional<std::string> dialogId;
};

// 5118: the ids of the dialogs the server keeps for the user.
class TqPtclQueryPermanentDialogIds : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclQueryPermanentDialogIds, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 5118; }
    TqPtclQueryPermanentDialogIds() : TqRequestPackage(protocolType()) {}
};

// 5119: how far each dialog has been read.
class TqPtclQueryDialogBeenRead : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclQueryDialogBeenRead, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 5119; }
    TqPtclQueryDialogBeenRead() : TqRequestPackage(protocolType()) {}

    // Never set by this client, so never sent.
    std::optional<std::vector<std::string>> dialogIdList;
};

// 5116: marks a dialog read up to a server id.
class TqPtclMarkDialogBeenRead : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclMarkDialogBeenRead, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 5116; }
    TqPtclMarkDialogBeenRead() : TqRequestPackage(protocolType()) {}

    std::optional<std::string> dialogId;
    std::uint64_t lastReadMessageId = 0;
};

// 5121: revokes a message.
class TqPtclRevokeMessage : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclRevokeMessage, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 5121; }
    TqPtclRevokeMessage() : TqRequestPackage(protocolType()) {}

    // The message's server id.
    std::int64_t messageId = 0;
};

// 5127: the read receipts of messages read here.
class TqPtclModifyMessageBeenRead : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclModifyMessageBeenRead, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 5127; }
    TqPtclModifyMessageBeenRead() : TqRequestPackage(protocolType()) {}

    std::optional<std::string> dialogId;
    std::vector<std::uint64_t> userMessageIdList;
};

// 5128: the read counts of messages.
class TqPtclQueryMessageUnreadCount : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclQueryMessageUnreadCount, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 5128; }
    TqPtclQueryMessageUnreadCount() : TqRequestPackage(protocolType()) {}

    std::vector<std::uint64_t> userMessageIdList;
    std::optional<std::string> dialogId;
};

// 5129: a page of the messages of a merged chat record.
class TqPtclQueryCombinedMessage : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclQueryCombinedMessage, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 5129; }
    TqPtclQueryCombinedMessage() : TqRequestPackage(protocolType()) {}

    std::uint64_t combinedMessageId = 0;
    std::int32_t pageNo = 0;
    std::int32_t pageSize = 0;
};
