#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class TqDevStore;
struct TqDevStatement;

// One stored chat message. `body` is its wire form as the sender gave it,
// with the server's id, time, sender and record domain filled in; what
// depends on who reads it (direction, dialog id, read marks) is added by
// TqDevMessageView.
struct TqDevMessage {
    std::int64_t serverId = 0;
    std::int64_t orgId = 0;
    // A single dialog: its two users (low id first); a group: its id.
    std::int64_t peerLow = 0;
    std::int64_t peerHigh = 0;
    std::int64_t qunId = 0;
    std::int64_t senderId = 0;  // 0: the server
    std::int64_t sendTime = 0;
    // Server time of the last change (creation, revoke, deletion): the
    // order of the message synchronisation.
    std::int64_t changed = 0;
    bool removed = false;
    std::int32_t contentType = 0;
    std::string mimeType;
    nlohmann::ordered_json body;
};

// A dialog as the server keys it.
struct TqDevDialogKey {
    std::int64_t orgId = 0;
    std::int64_t peerLow = 0;
    std::int64_t peerHigh = 0;
    std::int64_t qunId = 0;
    bool isGroup() const { return qunId != 0; }
    bool operator==(const TqDevDialogKey&) const = default;
};

// A group of the message area: its name and members.
struct TqDevChatGroup {
    std::int64_t orgId = 0;
    std::int64_t qunId = 0;
    std::string name;
    std::vector<std::int64_t> members;
};

// The message area's lasting state, in tables of its own beside the
// server's store: messages, read positions, read receipts, pinned dialogs
// and merged chat records; groups and their current members it reads from
// the group area's tables (TqDevGroupStore, opened first). Seeded once from
// the fixtures' "chat" section with generated messages. State queue only.
class TqDevMessageStore {
public:
    // Creates the tables when they are missing and, then, seeds them.
    static std::unique_ptr<TqDevMessageStore> open(TqDevStore& store,
                                                   const std::filesystem::path& fixtures,
                                                   std::string& error);
    ~TqDevMessageStore();

    TqDevStore& store() const { return store_; }

    std::optional<TqDevChatGroup> group(std::int64_t orgId, std::int64_t qunId);
    std::vector<TqDevChatGroup> groupsOf(std::int64_t orgId, std::int64_t userId);
    // The users of a dialog: its two peers or the group's members.
    std::vector<std::int64_t> membersOf(const TqDevDialogKey& dialog);

    // Stores a new message (its server id and times are given back in it).
    bool add(TqDevMessage& message);
    std::optional<TqDevMessage> message(std::int64_t serverId);
    // The message the user sent earlier under this client record id.
    std::optional<TqDevMessage> byClientRecord(std::int64_t orgId, std::int64_t senderId,
                                               const std::string& clientRecordId);
    bool markRemoved(std::int64_t serverId, std::int64_t changed);

    // The user's messages changed after (time, id), in that order, at most
    // `limit`; `withRemoved` also gives the ones since removed.
    std::vector<TqDevMessage> changedSince(std::int64_t orgId, std::int64_t userId,
                                           std::int64_t time, std::int64_t afterId,
                                           std::int64_t limit, bool withRemoved);
    // A dialog's messages before (or after) a server id, oldest first; a
    // kind of "image" or "doc" keeps only those attachments.
    std::vector<TqDevMessage> page(const TqDevDialogKey& dialog, std::int64_t serverId, bool before,
                                   std::int64_t limit, const std::string& kind);

    std::int64_t readPosition(std::int64_t orgId, std::int64_t userId,
                              const TqDevDialogKey& dialog);
    // Moves it forward only; answers the position held afterwards.
    std::int64_t setReadPosition(std::int64_t orgId, std::int64_t userId,
                                 const TqDevDialogKey& dialog, std::int64_t serverId,
                                 std::int64_t changed);
    struct ReadPosition {
        TqDevDialogKey dialog;
        std::int64_t lastRead = 0;
    };
    std::vector<ReadPosition> readPositions(std::int64_t orgId, std::int64_t userId);

    // The read receipt of one reader; false when it was there already.
    bool addReceipt(std::int64_t serverId, std::int64_t userId);
    std::int64_t receiptCount(std::int64_t serverId);
    // The receipt counts of the messages from `first` to `last` that have
    // any, in one read.
    std::map<std::int64_t, std::int64_t> receiptCounts(std::int64_t first, std::int64_t last);

    struct TopDialog {
        std::int64_t rowId = 0;
        std::string dialogId;  // as the user sees it
        bool pinned = false;
        std::int64_t topTime = 0;
        std::int64_t changed = 0;
    };
    void setTop(std::int64_t orgId, std::int64_t userId, const std::string& dialogId, bool pinned,
                std::int64_t now);
    std::optional<TopDialog> top(std::int64_t orgId, std::int64_t userId,
                                 const std::string& dialogId);
    std::vector<TopDialog> topChangedSince(std::int64_t orgId, std::int64_t userId,
                                           std::int64_t time);

    // A merged chat record: the dialog that holds it and its messages in
    // order (position from 0).
    std::optional<TqDevDialogKey> combinedDialog(std::int64_t combinedId);
    // Stores a record's messages in order under its id, and its title; the
    // dialog is the one that holds the record.
    bool addCombined(std::int64_t combinedId, const TqDevDialogKey& dialog,
                     const std::vector<TqDevMessage>& items, const std::string& title);
    // The title a record was made with ("" when it has none).
    std::string combinedTitle(std::int64_t combinedId);
    // An id no record has yet.
    std::int64_t nextCombinedId();
    std::vector<TqDevMessage> combinedPage(std::int64_t combinedId, std::int64_t offset,
                                           std::int64_t limit);

    // Who has read a group message, and when: a read position at or after
    // it (when it moved there), or a read receipt (the message's time).
    std::vector<std::pair<std::int64_t, std::int64_t>> readersOf(const TqDevMessage& message);

    // Every stored message of one organisation's dialog, for the control API.
    std::vector<TqDevMessage> dialogMessages(const TqDevDialogKey& dialog);

private:
    explicit TqDevMessageStore(TqDevStore& store);
    bool seed(const nlohmann::ordered_json& chat, std::string& error);
    // The merged records' titles alone, for a state seeded before they were kept.
    bool seedTitles(const nlohmann::ordered_json& chat, std::string& error);
    bool setCombinedTitle(std::int64_t combinedId, const std::string& title);

    TqDevStore& store_;
    std::unique_ptr<TqDevStatement> insert_;
    std::int64_t nextServerId_ = 1;
};
