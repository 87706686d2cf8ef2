#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "TqProtocol/UserMessage/TqMessageSyncModels.h"
#include "TqProtocol/UserMessage/TqModelUserMessage.h"

class TqPlatMgr;

// The road by which synchronised messages reach an organisation's message
// table: one batch's added, changed and removed messages, and the read
// positions of dialogs. Each call writes in one transaction and announces
// only what committed ("NFCAddMessages", "NFCUpdateMessages",
// "NFCRemoveMessages"; object the domain), so that observers never see a
// message the store lost to a rollback. Synchronous, from any queue; the
// database's write queue orders the writes.
class TqUserMessageStore {
public:
    explicit TqUserMessageStore(TqPlatMgr& platMgr) : platMgr_(platMgr) {}

    // A batch of the synchronisation: the added and the changed messages
    // stored (a known one rewritten in place), the removed ones (named by
    // server id and record domain) deleted, and, when `syncTime` is not 0,
    // the messages' synchronisation time, all in one transaction. False
    // when nothing was stored (no open store, or rolled back).
    bool dealSyncMessages(std::vector<TqModelUserMessage> added,
                          std::vector<TqModelUserMessage> changed,
                          const std::vector<TqModelUserMessage>& removed, const std::string& domain,
                          std::uint64_t syncTime) const;
    // Every message of each dialog up to its read position marked read.
    // False when a position could not be applied.
    bool dealSyncDialogBeenReads(const std::vector<TqModelDialogBeedReadInfo>& positions,
                                 const std::string& domain) const;

private:
    TqPlatMgr& platMgr_;
};
