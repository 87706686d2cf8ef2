/*
 * Declares one plain data holder per answer of the message area. Nearly all derive directly from
 * TqRespDataBase and add only public members, which start empty or at 0. TqRespSyncUserMessage
 * goes through TqRespSyncUserMessageBase instead and overrides its command count and the body
 * parser. The macro in each class has its counterpart in a TQ_JSON_FIELDS line of the .cpp, which
 * names the members again, so adding, renaming or removing a member means changing both places.
 */
#pragma once

// The typed answers of the message area. Each is filled from the answer's
// body by field name; arrays name their element class by their member
// type. Answers to 5110, 5116, 5121 and 5127 are plain TqRespDataBase.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "TqProtocol/Base/TqRespDataBase.h"
#include "TqProtocol/Base/TqUserMsgServiceProtocol.h"
#include "TqProtocol/UserMessage/TqMessageContentModels.h"
#include "TqProtocol/UserMessage/TqMessageSyncModels.h"
#include "TqProtocol/UserMessage/TqModelUserMessage.h"

// 5101.
class TqRespSendInstantMessage : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespSendInstantMessage, TqRespDataBase);

    // The server's time of the message.
    std::uint64_t serverTime = 0;
    // Its server id.
    std::uint64_t userMessageId = 0;
    // The message as the server stored it.
    std::optional<TqModelUserMessage> userMessage;
};

// 4102: one batch of the message synchronisation.
class TqRespSyncUserMessage : public TqRespSyncUserMessageBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespSyncUserMessage, TqRespSyncUserMessageBase);

    // Only this list feeds synchUserMessageCmdCount; a batch that brings nothing but entries in
    // dialogBeenReadList counts as 0 commands.
    std::vector<TqModelSyncUserMsgCmd> synchUserMessageCmds;
    std::vector<TqModelDialogBeedReadInfo> dialogBeenReadList;

    // Taken from the vector at each call, so it is 0 before parseBody has filled the list and
    // needs no counter kept in step.
    std::size_t synchUserMessageCmdCount() const override { return synchUserMessageCmds.size(); }
    void parseBody(const nlohmann::ordered_json* body) override;
};

// 5104 and 5105.
class TqRespQueryHistoryMsgs : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespQueryHistoryMsgs, TqRespDataBase);

    std::vector<TqModelUserMessage> userMessages;
};

// 5107.
class TqRespCountQunMessageByLoginName : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespCountQunMessageByLoginName, TqRespDataBase);

    // Also 0 before a body is parsed, so the value alone does not tell "no messages" from "not
    // filled yet".
    std::uint32_t count = 0;
};

// 5108.
class TqRespQueryPreQunMessageByLoginName : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespQueryPreQunMessageByLoginName, TqRespDataBase);

    std::vector<TqModelUserMessage> userMessages;
};

// 5117.
class TqRespQueryUserDialog : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespQueryUserDialog, TqRespDataBase);

    std::vector<TqModelUserDialog> userDialogList;
};

// 4107.
class TqRespSyncTopDialog : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespSyncTopDialog, TqRespDataBase);

    // The same name and type as in the answers to 5118 and 5119, each holding its own copy.
    std::uint64_t serverSynchTime = 0;
    std::vector<TqModelSyncTopDialogCmd> synchTopDialogCmds;
};

// 5114.
class TqRespAddTopDialog : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespAddTopDialog, TqRespDataBase);

    // Stays empty until a dialog is filled in, so test it before use.
    std::optional<TqModelUserDialog> userDialog;
};

// 5115.
class TqRespDeleteTopDialog : public TqRespDataBase {
public:
    // Adds no member of its own; its TQ_JSON_FIELDS line names the class alone.
    TQ_JSON_DYNAMIC_MODEL(TqRespDeleteTopDialog, TqRespDataBase);
};

// 5118.
class TqRespQueryPermanentDialogIds : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespQueryPermanentDialogIds, TqRespDataBase);

    // Bare ids, unlike TqRespQueryUserDialog, which carries whole dialog models.
    std::vector<std::string> dialogIdList;
    std::uint64_t serverSynchTime = 0;
};

// 5119.
class TqRespQueryDialogBeenRead : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespQueryDialogBeenRead, TqRespDataBase);

    std::vector<TqModelDialogBeedReadInfo> dialogBeenReadList;
    std::uint64_t serverSynchTime = 0;
};

// 5128.
class TqRespQueryMessageUnreadCount : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespQueryMessageUnreadCount, TqRespDataBase);

    std::vector<TqModelMessageUnread> dataItemList;
};

// 5129.
class TqRespQueryCombinedMessage : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespQueryCombinedMessage, TqRespDataBase);

    std::vector<TqModelUserMessage> userMessages;
    // Author's user id to a description of the author, as sent.
    std::map<std::string, std::string> userInfos;
};
