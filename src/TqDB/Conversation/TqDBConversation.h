#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "TqDB/Base/TqDBBase.h"
#include "TqDB/Conversation/TqModelConversation.h"

class TqDBResultSet;

// Rows of `conversation` read into models. The columns are looked up by
// name once per result set, from a given column on: a joined row whose
// other tables share names (a message's dialogId and displayRule) reads the
// conversation's from its own part.
class TqDBConversationRows {
public:
    explicit TqDBConversationRows(const TqDBResultSet& rows, int firstColumn = 0);

    TqModelConversation read(const TqDBResultSet& rows) const;

private:
    enum Column {
        kDialogId,
        kDisplayRule,
        kDialogType,
        kTopFlag,
        kTopTime,
        kName,
        kPhotoResId,
        kRemarkName,
        kDialogGroupIdList,
        kMuteFlag,
        kDialogEnded,
        kColumnCount
    };
    std::array<int, kColumnCount> index_{};
};

// The conversations of an organisation: the table `conversation`, one row
// per dialog with the attributes the server gives it (type, pin, names,
// mute). Rows are made when a message arrives for an unknown dialog (a
// placeholder of type -2, or type 0 for a group), when a group becomes
// known, when the server reports a dialog and when it lists a permanent
// dialog id; groups and dialogs update them. The last message, draft and
// unread count are not kept here (see TqModelConversation).
//
// The operations whose first parameter is a connection run in the caller's
// transaction on the write queue; the others run a block of their own:
// lists on the read connection, writes on the write connection.
class TqDBConversation final : public TqDBBase {
public:
    static constexpr std::string_view getName() { return "TqDBConversation"; }
    static constexpr const char* kTableName = "conversation";

    static constexpr const char* kCreateSql =
        "create table conversation (dialogId text PRIMARY KEY, displayRule text, dialogType "
        "integer, topFlag integer default 0, topTime integer default 0, name text, photoResId "
        "text, remarkName text, dialogGroupIdList blob, muteFlag integer default 0, dialogEnded "
        "integer default 0)";
    static constexpr const char* kCreateIndexSql =
        "CREATE INDEX if not exists  conversation_dialogid_index ON conversation('dialogId' ASC)";

    explicit TqDBConversation(std::shared_ptr<TqDBQueue> dbQueue);
    std::string_view tableClassName() const override { return getName(); }

    // The table and its index, when the table is missing. The table is the
    // same in every schema version: no upgrade.
    void createTable(TqDBConnection& db) override;

    // A model from the row's columns by name.
    static TqModelConversation getConversationWithResultSet(const TqDBResultSet& rows);

    // Every row, in the order the engine gives them.
    std::vector<TqModelConversation> getAllConversationList();
    // Public accounts (types 3 and 4).
    std::vector<TqModelConversation> getAllSpokespersonList();
    // Single persons (type 2).
    std::vector<TqModelConversation> getAllSinglePersonList();
    // The single persons whose name `take` accepts, in the same order, at
    // most `limit` of them: the others are read no further than their name
    // (a search's pass over every stored chat). `take` runs on the read
    // queue while the caller waits.
    std::vector<TqModelConversation> getSinglePersonListWhere(
        const std::function<bool(const std::optional<std::string>& name)>& take, std::size_t limit);

    // The conversation of the message's dialog: its row as stored, or a new
    // row (type 0 for a group message, whose group should have made it
    // first, else -2) whose model holds the id and type only.
    TqModelConversation addConversationUserMessage(TqDBConnection& db,
                                                   const TqModelUserMessage& message);
    // The conversation of a group: its row with the group's type
    // (`getDialogType`), name and picture written over them (the other
    // columns stay), or a new row with them. The model holds the stored row
    // with the group's four fields, or those alone when the row is new.
    TqModelConversation addConversationGroup(TqDBConnection& db, const TqModelGroup& group);
    // The same from the group's id, type, name and picture.
    TqModelConversation addConversationGroup(TqDBConnection& db, std::string_view dialogId,
                                             std::int32_t dialogType,
                                             const std::optional<std::string>& name,
                                             const std::optional<std::string>& photoResId);
    // True when the dialog's row existed and was rewritten with the dialog's
    // fields; false for a dialog without a row (nothing is inserted) and for
    // a failed statement.
    bool updateConversationUserDialog(TqDBConnection& db, const TqModelUserDialog& dialog);
    // The dialog's row rewritten, or inserted when there is none; false when
    // a statement failed.
    bool addConversationUserDialog(TqDBConnection& db, const TqModelUserDialog& dialog);
    // The update above, on the write queue.
    bool updateConversationUserDialog(const TqModelUserDialog& dialog);
    // The update above for each dialog, in one transaction (nothing for an
    // empty list); false when it was rolled back.
    bool updateConversationUserDialogs(const std::vector<TqModelUserDialog>& dialogs);
    // The conversation of a permanent dialog id: its row as stored, or a new
    // placeholder row (type -2).
    TqModelConversation addConversationDialogId(TqDBConnection& db, std::string_view dialogId);
    bool removeConversationDialogId(TqDBConnection& db, std::string_view dialogId);
    // The row's top flag on the write queue (the pin time stays); a dialog
    // without a row changes nothing.
    bool updateDialog(std::string_view dialogId, std::int32_t topFlag);

private:
    std::vector<TqModelConversation> readConversations(std::string_view sql,
                                                       std::span<const TqDBValue> arguments);
    // The row of the dialog as a model, if there is one.
    std::optional<TqModelConversation> storedConversation(TqDBConnection& db,
                                                          std::string_view dialogId);
    // A row holding only the id, the type and top flag 0.
    void insertPlaceholder(TqDBConnection& db, std::string_view dialogId, std::int32_t type);
};
