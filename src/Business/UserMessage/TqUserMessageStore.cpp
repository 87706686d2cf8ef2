/*
 * Writes one synchronised batch, or a list of read positions, into the message table of a domain's
 * open store. A batch runs inside the settings table's storeWithTime, so its messages and their
 * synchronisation time stand or fall together; the lambda throws when a write fails, which turns
 * the call into a false return. The notifications come last, grouped by dialog and posted to the
 * main thread in the order added, changed, removed.
 */
#include "Business/UserMessage/TqUserMessageStore.h"

#include <map>
#include <stdexcept>
#include <utility>

#include "Business/TqBuzNotificationNames.h"
#include "TqDB/Base/TqDBConnection.h"
#include "TqDB/Base/TqDBSettings.h"
#include "TqDB/TqPlatMgr.h"
#include "TqDB/TqPlatform.h"
#include "TqDB/UserMessage/TqDBUserMessage.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqNotification.h"

namespace {

using ByDialog = std::map<std::string, std::vector<TqModelUserMessage>>;

// Keeps the batch's order within each dialog. Messages without a dialog id are gathered under the
// empty key rather than dropped.
ByDialog byDialog(std::vector<TqModelUserMessage> messages) {
    ByDialog grouped;
    for (auto& message : messages) {
        auto& list = grouped[message.dialogId.value_or("")];
        list.push_back(std::move(message));
    }
    return grouped;
}

}  // namespace

bool TqUserMessageStore::dealSyncMessages(std::vector<TqModelUserMessage> added,
                                          std::vector<TqModelUserMessage> changed,
                                          const std::vector<TqModelUserMessage>& removed,
                                          const std::string& domain, std::uint64_t syncTime) const {
    // Held until the call returns: the table pointers below are raw and are only good while the
    // platform lives.
    auto platform = platMgr_.platformWithDomain(domain);
    auto* table = platform ? platform->dbWithClass<TqDBUserMessage>() : nullptr;
    auto* settings = platform ? platform->dbWithClass<TqDBSettings>() : nullptr;
    if (!table || !settings) {
        TQLOG_ERROR("dealSyncMessages without an open store:%s", domain.c_str());
        return false;
    }
    // The rows as the table held them. The request names messages by server id and record domain,
    // while the removal notice is grouped by the dialog id found in the row.
    std::vector<TqModelUserMessage> gone;
    const bool committed =
        settings->storeWithTime(TqDBSettings::kUserMsg, syncTime, [&](TqDBConnection& db) {
            // Should the lambda run again, rows collected by an earlier run are not announced
            // twice.
            gone.clear();
            for (auto* list : {&added, &changed}) {
                for (auto& message : *list) {
                    // Only kFailed aborts the batch; other results count as stored. Added messages
                    // go in first, so a changed entry for the same message finds its row already
                    // there.
                    if (table->insertMessageDB(db, message) ==
                        TqDBUserMessage::StoreResult::kFailed) {
                        throw std::runtime_error("a synchronised message was not stored");
                    }
                }
            }
            for (const auto& message : removed) {
                const std::string recordDomain = message.recordDomain.value_or("");
                // No row and no database error means the message was not in the table. That is
                // accepted without a notice, and its media entry is still removed below.
                if (auto row = table->removeMessageDB(db, message.serverId, recordDomain)) {
                    gone.push_back(std::move(*row));
                } else if (db.hadError()) {
                    throw std::runtime_error("a removed message stays");
                }
                // The table's own write runs inline on this transaction.
                if (message.serverId != 0 &&
                    !table->removeMediabyServerId(message.serverId, recordDomain)) {
                    throw std::runtime_error("a removed message's media entry stays");
                }
            }
        });
    // The lists are moved from only after this point, so the logged counts are those of the whole
    // batch.
    if (!committed) {
        TQLOG_ERROR("dealSyncMessages rolled back, domain:%s, add:%zu, change:%zu, remove:%zu",
                    domain.c_str(), added.size(), changed.size(), removed.size());
        return false;
    }
    if (!added.empty()) {
        TqNotification::postOnMainThread(
            kNFCAddMessages, domain,
            {{"messages", byDialog(std::move(added))}, {"mute", std::int32_t{0}}});
    }
    if (!changed.empty()) {
        TqNotification::postOnMainThread(kNFCUpdateMessages, domain,
                                         {{"messages", byDialog(std::move(changed))}});
    }
    // When none of the removed messages had a row, nothing is posted.
    if (!gone.empty()) {
        TqNotification::postOnMainThread(kNFCRemoveMessages, domain,
                                         {{"messages", byDialog(std::move(gone))}});
    }
    return true;
}

bool TqUserMessageStore::dealSyncDialogBeenReads(
    const std::vector<TqModelDialogBeedReadInfo>& positions, const std::string& domain) const {
    // Nothing to apply counts as success, even for a domain without an open store.
    if (positions.empty()) {
        return true;
    }
    auto platform = platMgr_.platformWithDomain(domain);
    auto* table = platform ? platform->dbWithClass<TqDBUserMessage>() : nullptr;
    if (!table) {
        TQLOG_ERROR("dealSyncDialogBeenReads without an open store:%s", domain.c_str());
        return false;
    }
    // All positions or none: a half-applied list would be taken as done.
    return table->inTransactionCatchException([&](TqDBConnection&) {
        for (const auto& position : positions) {
            // A position that names no dialog is passed over, so it does not hold back the others.
            if (!position.dialogId || position.dialogId->empty()) {
                continue;
            }
            if (!table->setTheMsgAndBeforeToReaded(position.lastReadMessageId,
                                                   *position.dialogId)) {
                // If the third of three positions fails, the first two are undone with it.
                throw std::runtime_error("a read position was not applied");
            }
        }
    });
}
