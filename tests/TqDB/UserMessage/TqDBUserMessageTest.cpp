/*
 * Drives the message store through its calls and compares the outcome with plain SQL, fixed
 * expectations or a model kept in the test. The helpers work out each dialog's last message a
 * second time from userMessage and its text table, which gives the conversation list an
 * independent reference. Fixed cases come first for schema, known messages, texts, drafts, paging,
 * read marks, removals, upgrades and sync batches. The random tests mix such operations and
 * compare as they go, because a write that misses dialogLastMessage or dialogListMessage shows up
 * in the list and not in the messages themselves.
 */
#include "TqDB/UserMessage/TqDBUserMessage.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <sstream>

#include "TqDB/UserMessage/TqDBUserMessageFixture.h"
#include "TqDB/UserMessage/TqDBUserMessageRows.h"

namespace {

using StoreResult = TqDBUserMessage::StoreResult;

class TqDBUserMessageTest : public TqDBUserMessageFixture {
protected:
    // sqlite_master keeps the text of the create statement as it was given, so a comparison with
    // it also notices a changed space or quote. The result is empty when nothing of that name
    // exists.
    std::optional<std::string> schemaText(const std::string& name) {
        std::optional<std::string> sql;
        queue_->queryInDatabase([&](TqDBConnection& db) {
            sql = db.stringForQuery("select sql from sqlite_master where name=?", name);
        });
        return sql;
    }

    // A draft of the dialog.
    static TqModelUserMessage draftOf(const std::string& dialogId, std::string text,
                                      std::uint64_t sendTime) {
        // A draft has server id 0, since no server has seen it, and is told from other rows by its
        // sending state alone.
        auto draft = message(dialogId, 0, std::move(text), sendTime);
        draft.sendingState = TqDBUserMessage::kDraftState;
        return draft;
    }

    // Each dialog's newest message that is no draft, the first stored on a
    // tie, worked out here from the rows themselves: dialog to row id.
    std::map<std::string, std::uint64_t> newestOfTheRows() {
        struct Newest {
            std::uint64_t id = 0;
            std::int64_t sendTime = 0;
        };
        std::map<std::string, Newest> newest;
        queue_->queryInDatabase([&](TqDBConnection& db) {
            // The tie rule below depends on this order: rows arrive by ascending id, so the first
            // one met at a given time is the first one stored.
            auto rows = db.executeQuery(
                "select id, dialogId, sendTime, sendingState from userMessage order by id");
            while (rows.next()) {
                if (rows.intForColumnIndex(3) == TqDBUserMessage::kDraftState) {
                    continue;
                }
                const Newest row{rows.unsignedLongLongIntForColumnIndex(0),
                                 rows.longLongIntForColumnIndex(2)};
                auto [found, made] = newest.try_emplace(*rows.stringForColumnIndex(1), row);
                // The comparison is strict, so an equal send time does not displace the row
                // already found. With ids 2 and 3 both sent at 30, id 2 stays.
                if (!made && found->second.sendTime < row.sendTime) {
                    found->second = row;
                }
            }
        });
        std::map<std::string, std::uint64_t> ids;
        for (const auto& [dialogId, row] : newest) {
            ids[dialogId] = row.id;
        }
        return ids;
    }

    // Every field of a message the list hands on, in one text: two readings
    // compared whole, and a difference shown by name.
    static std::string shown(const TqModelUserMessage& m) {
        // The text names each field, so a failed comparison of two strings tells which field
        // differs without a comparison for each one.
        std::ostringstream out;
        const auto text = [&](const char* name, const std::optional<std::string>& value) {
            // A missing value prints as nil without quotes and an empty one as two quotes, so a
            // copy that turns null into an empty text is noticed.
            out << name << "=" << (value ? "'" + *value + "'" : std::string("nil")) << " ";
        };
        out << "msgId=" << m.msgId << " serverId=" << m.serverId << " messageType=" << m.messageType
            << " contentType=" << m.contentType << " direction=" << m.direction
            << " category=" << m.category << " refId=" << m.refId << " status=" << m.status
            << " sendingState=" << m.sendingState << " sendTime=" << m.sendTime
            << " beenRead=" << m.beenRead << " priority=" << m.priority
            << " readPermission=" << m.readPermission << " ignoreMute=" << m.ignoreMute
            << " readStatus=" << m.readStatus << " allCount=" << m.allCount
            << " readedCount=" << m.readedCount << " ";
        text("dialogId", m.dialogId);
        text("displayRule", m.displayRule);
        text("sender", m.sender);
        text("message", m.message);
        text("mimeType", m.mimeType);
        text("attachmentResId", m.attachmentResId);
        text("attachmentName", m.attachmentName);
        text("extraContent", m.extraContent());
        text("extraProp", m.extraProp);
        text("recordDomain", m.recordDomain);
        text("clientRecordId", m.clientRecordId);
        text("extraCache", m.extraCache);
        // Of the attachments the number alone goes into the text; their content is covered by
        // extraContent above.
        out << "attachments=" << (m.attachmentFileList() ? m.attachmentFileList()->size() : 0);
        return out.str();
    }

    // The last messages as the statement of the list before any table of
    // ours answered them: each dialog's newest row that is no draft, the
    // first stored on a tie, sought among all rows, its text through the
    // full-text table, and one left sending shown as failed.
    std::map<std::string, std::string> lastMessagesOfTheRows() {
        std::map<std::string, std::string> last;
        queue_->queryInDatabase([&](TqDBConnection& db) {
            // The inner max takes the greatest send time among the rows that are no draft, and
            // min(id) then picks the first stored of those that share it. A dialog with nothing
            // but drafts gives null there, which matches no id, so it has no entry. The left join
            // keeps a message without a text row in the result.
            auto rows = db.executeQuery(
                "select * from userMessage left join FTS_userMessage on messageDocid=docid where "
                "id in (select (select min(m.id) from userMessage m where m.dialogId = "
                "d.dialogId and m.sendingState != -1 and m.sendTime = (select max(x.sendTime) "
                "from userMessage x where x.dialogId = d.dialogId and x.sendingState != -1)) "
                "from (select distinct dialogId from userMessage) d)");
            const TqDBUserMessageRows reader(rows);
            while (rows.next()) {
                auto m = reader.read(rows);
                // getLastMessageDict makes the same change on reading, while the row itself keeps
                // its sending state. Without it here the two maps would differ for every message
                // left sending.
                if (m.sendingState == TqDBUserMessage::kSendingState) {
                    m.sendingState = TqDBUserMessage::kFailedState;
                }
                if (m.dialogId && !m.dialogId->empty()) {
                    last[*m.dialogId] = shown(m);
                }
            }
            // Stepping ends in the same way on an error as at the last row, so without this check
            // a failed statement would look like a store without messages.
            EXPECT_FALSE(db.hadError()) << db.lastErrorMessage();
        });
        return last;
    }

    // The conversation list's last messages, whole.
    std::map<std::string, std::string> listedLastMessagesWhole() {
        std::map<std::string, std::string> last;
        for (const auto& [dialogId, m] : table_->getLastMessageDict()) {
            last[dialogId] = shown(m);
        }
        return last;
    }

    // What the conversation list gets: dialog to row id.
    std::map<std::string, std::uint64_t> listedLastMessages() {
        // The short form for comparison with newestOfTheRows: it shows whether the right row was
        // picked, apart from whether its copied fields are current.
        std::map<std::string, std::uint64_t> ids;
        for (const auto& [dialogId, m] : table_->getLastMessageDict()) {
            ids[dialogId] = m.msgId;
        }
        return ids;
    }

    std::vector<std::uint64_t> serverIds(const std::vector<TqModelUserMessage>& messages) {
        std::vector<std::uint64_t> ids;
        for (const auto& m : messages) {
            ids.push_back(m.serverId);
        }
        return ids;
    }
};

// The text an earlier release wrote, filled the way it filled it.
std::string fill(std::string text, const std::vector<std::string>& values) {
    // The values fill the places from left to right, so "KEY(%@) REFERENCES %@(docid)" with
    // messageDocid and FTS_userMessage becomes "KEY(messageDocid) REFERENCES
    // FTS_userMessage(docid)". The text must have a place left for each value: with none, find
    // gives npos and replace throws.
    for (const auto& value : values) {
        text.replace(text.find("%@"), 2, value);
    }
    return text;
}

TEST_F(TqDBUserMessageTest, TheTablesKeepTheirCreateTexts) {
    // The runs of spaces belong to the text being compared. Tidying them here would make the test
    // fail against a store that still writes the statement as before.
    const std::string userMessage = fill(
        "CREATE TABLE userMessage (id integer PRIMARY KEY AUTOINCREMENT, serverId integer, "
        "messageType integer, contentType integer, direction integer, category integer, dialogId "
        "text,  displayRule text, sender text,                      mimeType text, "
        "attachmentResId text, attachmentName text, refId integer, status integer, sendingState "
        "integer, sendTime integer, beenRead integer default 0, extraContent text, extraProp "
        "text, recordDomain text, clientRecordId text, priority integer default 0, "
        "readPermission integer default 0, ignoreMute  integer default 0, readStatus integer "
        "default 0, allCount integer default 0, readedCount integer default 0, extraCache text, "
        "messageDocid integer, FOREIGN KEY(%@) REFERENCES %@(docid))",
        {"messageDocid", "FTS_userMessage"});
    const std::pair<std::string, std::string> expected[] = {
        {"userMessage", userMessage},
        {"FTS_userMessage",
         "CREATE VIRTUAL TABLE FTS_userMessage using fts4(message, tokenize=tqtokenizer "
         "TokenizerKey)"},
        {"convGroupFiles",
         "CREATE TABLE convGroupFiles (id integer PRIMARY KEY AUTOINCREMENT, serverId integer, "
         "messageType integer, contentType integer, direction integer, category integer, dialogId "
         "text, sender text, message text, mimeType text, attachmentResId text, attachmentName "
         "text, refId integer, sendingState integer, sendTime integer, extraContent text, "
         "attachmentType text, recordDomain text)"},
        {"message_dialogid_index",
         "CREATE INDEX message_dialogid_index ON userMessage('dialogId' ASC)"},
        {"message_sendTime_index",
         "CREATE INDEX message_sendTime_index ON userMessage('sendTime' DESC)"},
        {"message_serverId_index",
         "CREATE INDEX message_serverId_index ON userMessage('serverId' DESC)"},
        {"message_clientRecordId",
         "CREATE INDEX message_clientRecordId ON userMessage('clientRecordId' DESC)"},
        {"message_sendingState_index",
         "CREATE INDEX message_sendingState_index ON userMessage('sendingState' DESC, 'dialogId' "
         "DESC)"},
        {"message_readed_index",
         "CREATE INDEX message_readed_index ON userMessage('beenRead' DESC, 'dialogId' DESC)"},
        {"message_msgId_index",
         "CREATE INDEX message_msgId_index ON userMessage('messageDocid' DESC, 'dialogId' DESC)"},
        {"convGroupFilesIndex",
         "CREATE INDEX convGroupFilesIndex on convGroupFiles('dialogId' desc)"},
        {"dialogLastMessage",
         "CREATE TABLE dialogLastMessage (dialogId text PRIMARY KEY, msgId integer) without "
         "rowid"},
        {"message_unread_index",
         "CREATE INDEX message_unread_index on userMessage (beenRead, direction, dialogId)"},
        {"dialogListMessage",
         "CREATE TABLE dialogListMessage (dialogId text PRIMARY KEY, id, serverId, messageType, "
         "contentType, direction, category, displayRule, sender, mimeType, attachmentResId, "
         "attachmentName, refId, status, sendingState, sendTime, beenRead, extraContent, "
         "extraProp, recordDomain, clientRecordId, priority, readPermission, ignoreMute, "
         "readStatus, allCount, readedCount, extraCache, messageDocid, message) without rowid"},
    };
    // Looking up each object by name means that an additional table or index goes unnoticed, while
    // a missing one shows as an empty text.
    for (const auto& [name, sql] : expected) {
        EXPECT_EQ(schemaText(name), sql) << name;
    }
    // The side tables are kept by the writes, not by row triggers.
    EXPECT_EQ(count("select count(*) from sqlite_master where type = 'trigger'"), 0);
    ASSERT_TRUE(table_->FTSdb());
    EXPECT_EQ(table_->FTSdb()->getInsertFormatSQL(),
              "insert into FTS_userMessage (message) values(?)");
    EXPECT_EQ(table_->FTSdb()->getUpdateSQL(),
              "update FTS_userMessage set message=? where docid=?");

    // A second opening changes nothing and binds a new full-text object.
    const auto first = table_->FTSdb();
    EXPECT_FALSE(
        queue_->inTransaction([&](TqDBConnection& db, bool&) { table_->createTable(db); }));
    // The new object must differ from the first while that one is still held by the local pointer;
    // otherwise a new allocation could land on the freed address and look equal.
    EXPECT_NE(table_->FTSdb(), first);
    EXPECT_EQ(schemaText("userMessage"), userMessage);
}

// A message counts as known by its server id within its domain, or by its client record id. Each
// case stores one message, presents a second form of it and states whether that must find the
// first row or make another.
TEST_F(TqDBUserMessageTest, AMessageSeenAgainRewritesItsRow) {
    struct Case {
        const char* name;
        TqModelUserMessage first;
        TqModelUserMessage second;
        StoreResult result;
    };
    auto read = message("d", 100, "hi", 10);
    read.beenRead = 1;
    // The message goes out without a server id and comes back with 200, so the shared client
    // record id c2 is the one thing that links the two. The second form is built as incoming,
    // which lets the test see that the row keeps direction 1.
    auto outgoing = message("d", 0, "sent", 20, "c2");
    outgoing.direction = 1;
    auto otherDomain = message("d", 500, "x", 50);
    otherDomain.recordDomain = "other.org";
    auto nowRead = message("d", 600, "x", 60);
    nowRead.beenRead = 1;
    const Case cases[] = {
        {"same server id and domain", read, message("d", 100, "hi again", 10), StoreResult::kKnown},
        {"sent, then answered with the server id", outgoing, message("d", 200, "sent", 20, "c2"),
         StoreResult::kKnown},
        {"without a client record id, then with it", message("d", 300, "t", 30),
         message("d", 300, "t", 30, "c3"), StoreResult::kKnown},
        {"with a client record id, then without", message("d", 400, "t", 40, "c4"),
         message("d", 400, "t", 40), StoreResult::kKnown},
        {"the same server id in another domain", message("d", 500, "x", 50), otherDomain,
         StoreResult::kInserted},
        {"two client record ids, no server id", message("d", 0, "a", 55, "c5"),
         message("d", 0, "a", 55, "c6"), StoreResult::kInserted},
        {"unread, then read", message("d", 600, "x", 60), nowRead, StoreResult::kKnown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto first = stored(c.first);
        // insertMessage writes the row id, the direction and the read flag back into its argument,
        // so it works on a copy and the case keeps the values it was given for the comparisons
        // below.
        auto second = c.second;
        EXPECT_EQ(table_->insertMessage(second), c.result);
        if (c.result == StoreResult::kInserted) {
            EXPECT_NE(second.msgId, first.msgId);
            // A second row has nothing to inherit from the first, so the checks of kept and
            // rewritten fields do not apply to it.
            continue;
        }
        EXPECT_EQ(second.msgId, first.msgId);
        // The row keeps its direction, and a read flag once set.
        EXPECT_EQ(second.direction, first.direction);
        // The greater of the two flags is expected: 1 then 0 stays 1, as in the first case, and 0
        // then 1 becomes 1, as in the last.
        EXPECT_EQ(second.beenRead, std::max(first.beenRead, c.second.beenRead));
        const auto row = table_->getMessageById(static_cast<std::int64_t>(first.msgId));
        ASSERT_TRUE(row);
        EXPECT_EQ(row->serverId, c.second.serverId);
        EXPECT_EQ(row->message, c.second.message);
        EXPECT_EQ(row->direction, first.direction);
        EXPECT_EQ(row->beenRead, second.beenRead);
    }
    // Seven cases store one row each and two of them a second one, which makes 9. As each of these
    // messages has text, the text table must hold 9 rows too.
    EXPECT_EQ(count("select count(*) from userMessage"), 9);
    EXPECT_EQ(orphanTexts(), 0);
    EXPECT_EQ(count("select count(*) from FTS_userMessage"), 9);
}

// The text is kept in FTS_userMessage and the message points at it through messageDocid. The test
// takes one message from no text to a text, to another text and back to none, and follows the
// pointer and the text rows at each stage.
TEST_F(TqDBUserMessageTest, TheTextRowFollowsTheMessagesText) {
    auto m = stored(message("d", 1, "", 10));
    // Reads the pointer afresh at each call, since an update may set it or clear it. The lambda
    // holds m by reference and uses its row id.
    const auto docid = [&] {
        return count("select messageDocid from userMessage where id=" + std::to_string(m.msgId));
    };
    EXPECT_EQ(docid(), 0);
    EXPECT_EQ(count("select count(*) from FTS_userMessage"), 0);

    m.message = "now with text";
    EXPECT_TRUE(table_->updateMessage(m));
    EXPECT_NE(docid(), 0);
    EXPECT_EQ(table_->getMessageById(static_cast<std::int64_t>(m.msgId))->message, "now with text");

    m.message = "changed";
    EXPECT_TRUE(table_->updateMessage(m));
    EXPECT_EQ(table_->getMessageById(static_cast<std::int64_t>(m.msgId))->message, "changed");
    // A match query goes through the full-text index, so this shows that the rewrite reached the
    // index and not just the stored content.
    EXPECT_EQ(count("select count(*) from FTS_userMessage where FTS_userMessage match 'changed'"),
              1);

    m.message = "";
    EXPECT_TRUE(table_->updateMessage(m));
    EXPECT_EQ(docid(), 0);
    EXPECT_EQ(count("select count(*) from FTS_userMessage"), 0);
    // An empty text is not stored as such: with no text row to join, it is read back as a missing
    // value.
    EXPECT_EQ(table_->getMessageById(static_cast<std::int64_t>(m.msgId))->message, std::nullopt);

    // A rewrite that finds no row says so.
    auto missing = m;
    // Id 999 belongs to no row and 0 means that the message was never stored. Both must be
    // reported as a failure, or a caller would take a lost change for a written one.
    missing.msgId = 999;
    EXPECT_FALSE(table_->updateMessage(missing));
    missing.msgId = 0;
    EXPECT_FALSE(table_->updateMessage(missing));
}

TEST_F(TqDBUserMessageTest, AMessageWhoseTextCannotBeWrittenIsNotStored) {
    queue_->updateDatabase([](TqDBConnection& db) {
        // FTS4 keeps the content of the table in FTS_userMessage_content, with the message in
        // column c0message. Refusing the insert there lets the message row itself be acceptable
        // and makes just its text fail, which is the case the test needs.
        ASSERT_TRUE(db.executeUpdate(
            "create trigger refuse before insert on FTS_userMessage_content when new.c0message "
            "= 'refused' begin select raise(abort, 'refused'); end"));
    });
    auto m = message("d", 1, "refused", 10);
    // The message row and its text stand or fall together. After the failure there is no row, and
    // the caller's message still has the id 0 that marks it as not stored.
    EXPECT_EQ(table_->insertMessage(m), StoreResult::kFailed);
    EXPECT_EQ(m.msgId, 0u);
    EXPECT_EQ(count("select count(*) from userMessage"), 0);

    // Known message, new text: the rewrite fails and the row stays as it was.
    auto known = stored(message("d", 2, "", 20));
    // The message was stored with an empty text and so has no text row. Giving it one needs an
    // insert into the text table, which the trigger refuses, and the change to the message row
    // must be undone with it.
    known.message = "refused";
    EXPECT_EQ(table_->insertMessage(known), StoreResult::kFailed);
    EXPECT_EQ(table_->getMessageById(static_cast<std::int64_t>(known.msgId))->message,
              std::nullopt);
    EXPECT_EQ(count("select count(*) from FTS_userMessage"), 0);
}

// Dialog a has sent messages only, b has a sent message and a later draft, and c has just a draft.
// These three are enough to tell apart the answers for pages, last messages and drafts.
TEST_F(TqDBUserMessageTest, DraftsAreNeitherPagesNorLastMessages) {
    stored(message("a", 1, "older", 10));
    stored(message("a", 2, "newest of a", 30));
    stored(message("b", 3, "only of b", 10));
    stored(draftOf("b", "draft of b", 30));
    stored(draftOf("c", "draft of c", 40));

    // b's draft shares a's newest time: b's last message is still its own
    // newest sent one, and c, which has only a draft, has none.
    const auto last = table_->getLastMessageDict();
    ASSERT_EQ(last.size(), 2u);
    EXPECT_EQ(last.at("a").message, "newest of a");
    EXPECT_EQ(last.at("b").message, "only of b");
    EXPECT_EQ(table_->getLastMessageByDialogId("b")->message, "only of b");
    // The lookup of a single dialog must agree with the dictionary above, which has no entry for c
    // at all.
    EXPECT_EQ(table_->getLastMessageByDialogId("c"), std::nullopt);
    EXPECT_EQ(serverIds(table_->getHistoryMsgs("b", 0, 10)), std::vector<std::uint64_t>{3});
    EXPECT_EQ(serverIds(table_->getNewMsgs("b", 0, 10)), std::vector<std::uint64_t>{3});

    auto drafts = table_->getDraftMessageDict();
    ASSERT_EQ(drafts.size(), 2u);
    EXPECT_EQ(drafts.at("b").message, "draft of b");
    EXPECT_EQ(table_->getDraftMessageByDialogId("c")->message, "draft of c");

    // A new draft replaces the old one, text and all; none removes it.
    EXPECT_TRUE(table_->resetDraftMessage(draftOf("b", "second draft", 50), "b"));
    EXPECT_EQ(table_->getDraftMessageByDialogId("b")->message, "second draft");
    // The two rows are the second draft of b and the untouched draft of c. A third would mean that
    // the old draft of b was left in place.
    EXPECT_EQ(count("select count(*) from userMessage where sendingState=-1"), 2);
    EXPECT_TRUE(table_->resetDraftMessage(std::nullopt, "b"));
    EXPECT_EQ(table_->getDraftMessageByDialogId("b"), std::nullopt);
    // Removing the draft of b leaves the one of c, so the removal is confined to the dialog it
    // names.
    EXPECT_EQ(table_->getDraftMessageDict().size(), 1u);
    EXPECT_EQ(orphanTexts(), 0);
}

// Each way a dialog's messages change, from the same start: in dialog a
// messages at 10, 30 (the newest) and 20, in dialog b one at 10. Server ids
// are those of the case (its number times 100 plus the id shown).
TEST_F(TqDBUserMessageTest, TheLastMessageFollowsEveryChangeOfItsDialog) {
    // What a case gets to work on. The four messages are the rows as stored, with their ids, and
    // base is what the case adds to small server ids so that they do not meet those of another
    // case.
    struct Start {
        std::string a, b;
        std::uint64_t base = 0;
        TqModelUserMessage first, newest, middle, other;
    };
    struct Case {
        const char* name;
        std::function<void(Start&)> change;
        std::uint64_t a;  // the server id expected of a's last message (0: none)
        std::uint64_t b;
    };
    // Reads the row anew before the edit, so a case changes the fields it names and writes the
    // others back as they are stored. The update must succeed, or a case that expects no change of
    // the last message would pass without having done anything.
    const auto update = [&](const TqModelUserMessage& m,
                            const std::function<void(TqModelUserMessage&)>& edit) {
        auto row = *table_->getMessageById(static_cast<std::int64_t>(m.msgId));
        edit(row);
        EXPECT_TRUE(table_->updateMessage(row));
    };
    // The numbers after each change are the ids within the case: first is 1 at time 10, newest 2
    // at 30, middle 3 at 20, and the message of the other dialog 9 at 10. Thus "3, 9" means that
    // the middle message has taken over in a, while b is as it was.
    const Case cases[] = {
        {"a later message", [&](Start& s) { stored(message(s.a, s.base + 4, "later", 40)); }, 4, 9},
        {"an earlier message", [&](Start& s) { stored(message(s.a, s.base + 4, "earlier", 5)); }, 2,
         9},
        {"a message sent at the newest's time",
         [&](Start& s) { stored(message(s.a, s.base + 4, "tie", 30)); }, 2, 9},
        {"a draft later than every message",
         [&](Start& s) { EXPECT_TRUE(table_->resetDraftMessage(draftOf(s.a, "draft", 50), s.a)); },
         2, 9},
        {"the newest removed by row id",
         [&](Start& s) {
             // The removals by row id and by server id take a connection, so they are called from
             // within updateDatabase, while the removal of a whole dialog further down is called
             // on the table directly.
             queue_->updateDatabase([&](TqDBConnection& db) {
                 EXPECT_TRUE(
                     table_->removeMessageById(db, static_cast<std::int64_t>(s.newest.msgId)));
             });
         },
         3, 9},
        {"the newest revoked",
         [&](Start& s) {
             queue_->updateDatabase([&](TqDBConnection& db) {
                 EXPECT_TRUE(table_->removeMessageDB(db, s.newest.serverId, kDomain));
             });
         },
         3, 9},
        {"the newest's send time moved back",
         [&](Start& s) { update(s.newest, [](auto& m) { m.sendTime = 5; }); }, 3, 9},
        {"an earlier one's send time moved on",
         [&](Start& s) { update(s.first, [](auto& m) { m.sendTime = 40; }); }, 1, 9},
        {"the newest made a draft",
         [&](Start& s) {
             // Once it is a draft the row no longer counts, although it still has the greatest
             // send time, so the middle message at 20 is the last one.
             update(s.newest, [](auto& m) { m.sendingState = TqDBUserMessage::kDraftState; });
         },
         3, 9},
        {"the newest moved to the other dialog",
         [&](Start& s) { update(s.newest, [&](auto& m) { m.dialogId = s.b; }); }, 3, 2},
        {"an earlier one seen again, sent later",
         [&](Start& s) {
             // The server id is that of the first message, so its row is rewritten and not added.
             // Its time moves from 10 to 45, past the newest at 30, and the rewrite must move the
             // last message although no row was inserted.
             auto again = message(s.a, s.first.serverId, "again", 45);
             EXPECT_EQ(table_->insertMessage(again), StoreResult::kKnown);
         },
         1, 9},
        {"the dialog's messages removed",
         [&](Start& s) { EXPECT_TRUE(table_->removeMessageByDialogId(s.a)); }, 0, 9},
        {"a batch later in both dialogs",
         [&](Start& s) {
             // In b the message at 70 comes before the one at 65. Taking the last row written
             // would give 7; the expected 6 holds only when the send times are compared.
             std::vector<TqModelUserMessage> batch = {message(s.a, s.base + 5, "x", 60),
                                                      message(s.b, s.base + 6, "y", 70),
                                                      message(s.b, s.base + 7, "z", 65)};
             EXPECT_TRUE(table_->insertSyncBatch(batch, *settings_, 1700000000000));
         },
         5, 6},
        {"messages arriving out of order by time",
         [&](Start& s) {
             // The times 45, 60 and 50 arrive in this order, so the last message moves twice and
             // must then stay at 5 when the message at 50 comes in.
             stored(message(s.a, s.base + 4, "sent at 45", 45));
             stored(message(s.a, s.base + 5, "sent at 60", 60));
             stored(message(s.a, s.base + 6, "sent at 50", 50));
         },
         5, 9},
        {"the newest's text rewritten",
         [&](Start& s) { update(s.newest, [](auto& m) { m.message = "edited"; }); }, 2, 9},
        {"the newest's text removed",
         [&](Start& s) { update(s.newest, [](auto& m) { m.message = std::nullopt; }); }, 2, 9},
        {"the newest's text removed, then written again",
         [&](Start& s) {
             // Clearing the text removes the text row and writing it again makes another, so the
             // copy in the list must follow both the text and the messageDocid of the message.
             update(s.newest, [](auto& m) { m.message = std::nullopt; });
             update(s.newest, [](auto& m) { m.message = "back"; });
         },
         2, 9},
        {"an earlier one's text rewritten",
         [&](Start& s) { update(s.middle, [](auto& m) { m.message = "edited"; }); }, 2, 9},
        {"the newest recalled: a notice in its place",
         [&](Start& s) {
             // The row keeps its id and its send time, so which message is last does not change.
             // What must change is the copy of it, in content type, text and extra content
             // together.
             update(s.newest, [](auto& m) {
                 m.contentType = TqModelUserMessage::kContentSystemNotice;
                 m.message = "对方撤回了一条消息";
                 m.setExtraContent(R"({"recall":1})");
             });
         },
         2, 9},
        {"the newest seen again as a file",
         [&](Start& s) {
             // Storing a known message again goes through insertMessage, not updateMessage. The
             // expected id stays 2, and the comparison of whole messages below shows whether the
             // new content type and attachment list reached the copy.
             auto again = message(s.a, s.newest.serverId, "report.pdf", 30);
             again.contentType = TqModelUserMessage::kContentFile;
             again.setExtraContent(R"([{"resId":"r1","name":"report.pdf","size":12}])");
             EXPECT_EQ(table_->insertMessage(again), StoreResult::kKnown);
         },
         2, 9},
        {"the newest left sending",
         [&](Start& s) {
             // The row holds the sending state and the list shows the failed one. The case passes
             // when the copy has followed the row and the change on reading is then made in both
             // results.
             update(s.newest, [](auto& m) { m.sendingState = TqDBUserMessage::kSendingState; });
         },
         2, 9},
        {"read up to the newest",
         [&](Start& s) { EXPECT_TRUE(table_->setTheMsgAndBeforeToReaded(s.newest.serverId, s.a)); },
         2, 9},
        {"the newest's receipts and cache",
         [&](Start& s) {
             // None of these three calls touches the send time, the dialog or the draft state, so
             // the last message remains the same row. Its counts and its cache are part of the
             // copy, which must be refreshed all the same.
             const auto id = static_cast<std::int64_t>(s.newest.msgId);
             EXPECT_TRUE(table_->updateMsgId(id, 5, 3));
             EXPECT_EQ(table_->updateServerId(s.newest.serverId, s.a, 6, 4), id);
             EXPECT_TRUE(table_->updateMsgExtraCache(id, "cached"));
         },
         2, 9},
        {"a batch rolled back",
         [&](Start& s) {
             queue_->updateDatabase([](TqDBConnection& db) {
                 // The trigger refuses the third message of the batch, after the two before it
                 // have been written. Those would have become the last messages of a and b, so the
                 // side tables must go back together with the rows, to 2 and 9.
                 EXPECT_TRUE(
                     db.executeUpdate("create trigger refuse before insert on userMessage when "
                                      "new.clientRecordId = 'bad' begin select raise(abort, "
                                      "'refused'); end"));
             });
             std::vector<TqModelUserMessage> batch = {message(s.a, s.base + 5, "x", 60),
                                                      message(s.b, s.base + 6, "y", 70),
                                                      message(s.b, s.base + 7, "z", 65, "bad")};
             EXPECT_FALSE(table_->insertSyncBatch(batch, *settings_, 1700000000000));
             // The trigger is dropped again so that it does not outlast its case and add to what
             // later cases run under.
             queue_->updateDatabase(
                 [](TqDBConnection& db) { EXPECT_TRUE(db.executeUpdate("drop trigger refuse")); });
         },
         2, 9},
    };
    std::uint64_t number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start s;
        // The third case, for example, gets base 300, dialogs a3 and b3, and server ids 301, 302,
        // 303 and 309. Without separate numbers a store would recognise a message of an earlier
        // case as known and rewrite that row, since the domain is the same for all.
        s.base = ++number * 100;
        s.a = "a" + std::to_string(number);
        s.b = "b" + std::to_string(number);
        s.first = stored(message(s.a, s.base + 1, "first", 10));
        s.newest = stored(message(s.a, s.base + 2, "newest", 30));
        s.middle = stored(message(s.a, s.base + 3, "middle", 20));
        s.other = stored(message(s.b, s.base + 9, "other", 10));
        c.change(s);

        const auto last = table_->getLastMessageDict();
        const auto serverIdOf = [&](const std::string& dialogId) -> std::uint64_t {
            const auto found = last.find(dialogId);
            // The base is taken off again so that the result can be compared with the small ids of
            // the case. A dialog without an entry gives 0, the value a case uses for none.
            return found == last.end() ? 0 : found->second.serverId - s.base;
        };
        EXPECT_EQ(serverIdOf(s.a), c.a);
        EXPECT_EQ(serverIdOf(s.b), c.b);
        // This compares the whole list, the dialogs of earlier cases included, so a change that
        // spills over into a dialog it should not touch is found as well.
        EXPECT_EQ(listedLastMessagesWhole(), lastMessagesOfTheRows());
        // When the dialog was emptied there is no entry, and last.at would throw.
        if (c.a != 0) {
            // With its text, as the list shows it.
            EXPECT_EQ(
                last.at(s.a).message,
                table_->getMessageById(static_cast<std::int64_t>(last.at(s.a).msgId))->message);
        }
    }
    EXPECT_EQ(listedLastMessages(), newestOfTheRows());
}

// Random stores, rewrites, moves, drafts, batches and removals over three
// dialogs with few send times (so that ties are common): after every step
// the list's last messages are the newest of the rows, whole.
TEST_F(TqDBUserMessageTest, RandomChangesKeepEachDialogsLastMessage) {
    // The seed is fixed, and the sequence of mt19937 is laid down by the C++ standard, so a
    // failing step number stands for the same operations at the next run.
    std::mt19937 random(40);
    // Gives 0 to n - 1 for a positive n. The plain remainder is used because the standard
    // distributions may turn the same engine output into different numbers from one library to
    // another.
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const auto dialog = [&] { return "dialog" + std::to_string(pick(3)); };
    const auto time = [&] { return static_cast<std::uint64_t>(1 + pick(8)); };
    // Picks among the ids stored at this moment and reads the row through the store. The ids are
    // collected first, so the lookup runs after the query has ended. The result is empty when
    // there is no message.
    const auto anyRow = [&]() -> std::optional<TqModelUserMessage> {
        std::vector<std::int64_t> ids;
        queue_->queryInDatabase([&](TqDBConnection& db) {
            auto rows = db.executeQuery("select id from userMessage");
            while (rows.next()) {
                ids.push_back(rows.longLongIntForColumnIndex(0));
            }
        });
        if (ids.empty()) {
            return std::nullopt;
        }
        return table_->getMessageById(ids[static_cast<std::size_t>(pick(ids.size()))]);
    };
    std::uint64_t nextServerId = 1;
    for (int step = 0; step < 400; ++step) {
        SCOPED_TRACE(step);
        // Out of 100 draws, 35 store a message, 10 store a batch, 10 show a known message again,
        // 20 rewrite a row, 10 remove by row id, 7 revoke by server id, 4 clear a draft and 4
        // empty a dialog. A draft has no server id, so the two ranges that need one pass it on: 45
        // to 54 to the rewrite, 85 to 91 to the clearing of drafts.
        const int op = pick(100);
        if (op < 35) {
            auto m = message(dialog(), nextServerId++, "text", time());
            if (pick(8) == 0) {
                // About one message in eight is a draft. Its server id is set back to 0 so that
                // the steps that need a server id leave it alone; the number taken from
                // nextServerId is just skipped.
                m.sendingState = TqDBUserMessage::kDraftState;
                m.serverId = 0;
            }
            EXPECT_EQ(table_->insertMessage(m), StoreResult::kInserted);
        } else if (op < 45) {
            std::vector<TqModelUserMessage> batch;
            for (int i = 0; i < 4; ++i) {
                batch.push_back(message(dialog(), nextServerId++, "batch", time()));
            }
            EXPECT_TRUE(table_->insertSyncBatch(batch, *settings_, 1700000000000 + step));
        } else if (auto row = anyRow(); !row) {
            // Nothing is stored yet, or all of it was removed, so the step has no row to work on.
            // In the branches that follow, row is known to hold a message.
            continue;
        } else if (op < 55 && row->serverId != 0) {
            // Seen again, perhaps sent at another time and in another dialog.
            auto again =
                message(pick(2) ? *row->dialogId : dialog(), row->serverId, "again", time());
            // The match is by server id and domain, so the message is known even when it arrives
            // for another dialog. Its row then moves, and the last messages of both dialogs may
            // change.
            EXPECT_EQ(table_->insertMessage(again), StoreResult::kKnown);
        } else if (op < 75) {
            // The draw runs from 0 to 5. The values 0 to 4 have a case of their own, and 5 goes to
            // the default, which turns the row into a draft or back into a normal message.
            switch (pick(6)) {
                case 3:
                    // The fields no trigger of dialogLastMessage watches.
                    row->beenRead = pick(2);
                    row->allCount = pick(5);
                    row->extraCache = "cache " + std::to_string(step);
                    break;
                case 4:
                    row->contentType = pick(2) ? TqModelUserMessage::kContentFile
                                               : TqModelUserMessage::kContentText;
                    row->setExtraContent(R"([{"resId":"r)" + std::to_string(step) + R"("}])");
                    break;
                case 0:
                    row->sendTime = time();
                    break;
                case 1:
                    row->dialogId = dialog();
                    break;
                case 2:
                    row->message =
                        pick(3) ? std::optional<std::string>("changed " + std::to_string(step))
                                : std::nullopt;
                    break;
                default:
                    row->sendingState = pick(2) ? TqDBUserMessage::kDraftState : 0;
            }
            EXPECT_TRUE(table_->updateMessage(*row));
        } else if (op < 85) {
            queue_->updateDatabase([&](TqDBConnection& db) {
                EXPECT_TRUE(table_->removeMessageById(db, static_cast<std::int64_t>(row->msgId)));
            });
        } else if (op < 92 && row->serverId != 0) {
            queue_->updateDatabase([&](TqDBConnection& db) {
                EXPECT_TRUE(table_->removeMessageDB(db, row->serverId, kDomain));
            });
        } else if (op < 96) {
            // With no new draft given, the call just removes what draft the dialog has. It must
            // succeed also when there is none, which is common here.
            EXPECT_TRUE(table_->resetDraftMessage(std::nullopt, *row->dialogId));
        } else {
            EXPECT_TRUE(table_->removeMessageByDialogId(*row->dialogId));
        }
        // An assertion, not an expectation, because once the side tables are wrong each later step
        // would fail too and hide the operation that caused it.
        ASSERT_EQ(listedLastMessages(), newestOfTheRows());
        ASSERT_EQ(listedLastMessagesWhole(), lastMessagesOfTheRows());
        // Each with its current text.
        for (const auto& [dialogId, m] : table_->getLastMessageDict()) {
            EXPECT_EQ(m.message,
                      table_->getMessageById(static_cast<std::int64_t>(m.msgId))->message)
                << dialogId;
        }
    }
}

// A file an earlier release wrote has messages but no dialogLastMessage:
// its next opening makes the table from the messages, and from then on the
// table follows them.
TEST_F(TqDBUserMessageTest, AFileWithoutTheLastMessageTableGetsItAtItsOpening) {
    stored(message("a", 1, "older", 10));
    const auto tieFirst = stored(message("a", 2, "first at 30", 30));
    stored(message("a", 3, "second at 30", 30));
    stored(draftOf("a", "draft", 50));
    stored(draftOf("b", "only a draft", 20));
    const auto c = stored(message("c", 4, "only of c", 5));
    // Without dialogLastMessage the file is like an old one in this respect. The messages, their
    // texts and dialogListMessage stay as they are.
    queue_->updateDatabase(
        [](TqDBConnection& db) { ASSERT_TRUE(db.executeUpdate("drop table dialogLastMessage")); });

    const auto open = [&] {
        EXPECT_FALSE(
            queue_->inTransaction([&](TqDBConnection& db, bool&) { table_->createTable(db); }));
    };
    open();
    // Dialog a gets the first of the two messages sent at 30, not the later draft at 50, and b has
    // no entry because a draft is all it holds. Filling the table from existing rows must follow
    // the same rules as the writes do.
    EXPECT_EQ(listedLastMessages(),
              (std::map<std::string, std::uint64_t>{{"a", tieFirst.msgId}, {"c", c.msgId}}));
    EXPECT_EQ(count("select count(*) from dialogLastMessage"), 2);
    // A second opening fills nothing twice.
    open();
    EXPECT_EQ(count("select count(*) from dialogLastMessage"), 2);

    const auto later = stored(message("c", 5, "later", 60));
    queue_->updateDatabase([&](TqDBConnection& db) {
        EXPECT_TRUE(table_->removeMessageById(db, static_cast<std::int64_t>(tieFirst.msgId)));
    });
    // After the removal of the first message at 30, the second one at 30 takes over, not the older
    // one at 10. This also shows that a table made at an opening is kept up to date by the
    // removals that follow.
    EXPECT_EQ(table_->getLastMessageDict().at("a").serverId, 3u);
    EXPECT_EQ(table_->getLastMessageDict().at("c").msgId, later.msgId);
    EXPECT_EQ(listedLastMessages(), newestOfTheRows());
}

// A file the release before the copies wrote (dialogLastMessage, no
// dialogListMessage) gets them at its next opening, and from then on they
// follow every change.
TEST_F(TqDBUserMessageTest, AFileWithoutTheListCopiesGetsThemAtItsOpening) {
    stored(message("a", 1, "older", 10));
    const auto newest = stored(message("a", 2, "newest", 30));
    stored(draftOf("a", "draft", 50));
    stored(message("b", 3, std::nullopt, 5));
    stored(draftOf("c", "only a draft", 20));
    // The earlier release's rewrite of a text, as its engine writes it.
    queue_->updateDatabase([&](TqDBConnection& db) {
        // The table of copies goes first, so the new text below is written when no copy exists. It
        // can reach the list only if the opening builds the copy from the text table.
        ASSERT_TRUE(db.executeUpdate("drop table dialogListMessage"));
        EXPECT_TRUE(db.executeUpdate(
            "update FTS_userMessage set message = 'edited before the copies' where docid = "
            "(select messageDocid from userMessage where id = ?)",
            newest.msgId));
    });

    const auto open = [&] {
        // The upgrade is called here from version 4 to version 4, so the missing copies must be
        // made even though the version number gives no reason for an upgrade.
        EXPECT_FALSE(queue_->inTransaction([&](TqDBConnection& db, bool&) {
            table_->createTable(db);
            table_->updateTable(db, 4, 4);
        }));
    };
    open();
    // The two rows are those of a and b. Dialog c has a draft and no other message, and b is
    // listed even though its message has no text.
    EXPECT_EQ(count("select count(*) from dialogListMessage"), 2);
    EXPECT_EQ(listedLastMessagesWhole(), lastMessagesOfTheRows());
    EXPECT_EQ(table_->getLastMessageDict().at("a").message, "edited before the copies");
    open();
    EXPECT_EQ(count("select count(*) from dialogListMessage"), 2);

    // From here on the ordinary writes are tried on the copies just made: a new text for the last
    // message of a, a later message in b, and then the removal of the newest in a, which brings
    // back the older one with server id 1.
    auto edited = *table_->getMessageById(static_cast<std::int64_t>(newest.msgId));
    edited.message = "edited after";
    EXPECT_TRUE(table_->updateMessage(edited));
    stored(message("b", 4, "later", 60));
    EXPECT_EQ(listedLastMessagesWhole(), lastMessagesOfTheRows());
    EXPECT_EQ(table_->getLastMessageDict().at("a").message, "edited after");
    queue_->updateDatabase([&](TqDBConnection& db) {
        EXPECT_TRUE(table_->removeMessageById(db, static_cast<std::int64_t>(newest.msgId)));
    });
    EXPECT_EQ(listedLastMessagesWhole(), lastMessagesOfTheRows());
    EXPECT_EQ(table_->getLastMessageDict().at("a").serverId, 1u);
}

// A version 1 file (no read-state columns, none of our tables) opens as
// the platform opens it: the copies come after the upgrade that gives the
// table their columns, in the same transaction.
TEST_F(TqDBUserMessageTest, AVersion1FileGetsTheListCopiesWithItsUpgrade) {
    std::string version1 = TqDBUserMessage::kCreateUserMessageSql;
    const std::string readState =
        "readStatus integer default 0, allCount integer default 0, readedCount integer default "
        "0, ";
    // The columns are cut out of the current create text by this exact wording. If that text is
    // ever changed, find gives npos and the erase below would throw, so the assertion reports the
    // reason first.
    ASSERT_NE(version1.find(readState), std::string::npos);
    version1.erase(version1.find(readState), readState.size());
    queue_->updateDatabase([&](TqDBConnection& db) {
        // SetUp has already made the current tables. These three are dropped to get back to a
        // version 1 file, while the text table stays and takes the text of the first message
        // below.
        for (const char* sql : {"drop table userMessage", "drop table dialogLastMessage",
                                "drop table dialogListMessage"}) {
            ASSERT_TRUE(db.executeUpdate(sql));
        }
        ASSERT_TRUE(db.executeUpdate(version1));
        ASSERT_TRUE(db.executeUpdate("insert into FTS_userMessage (message) values ('hello')"));
        // The id of the text row must be taken before the insert into userMessage, since the next
        // insert on this connection replaces the last row id.
        const auto docid = db.lastInsertRowId();
        ASSERT_TRUE(db.executeUpdate(
            "insert into userMessage (serverId, messageType, direction, dialogId, sendingState, "
            "sendTime, beenRead, recordDomain, messageDocid) values (7, 1, 2, 'd', 0, 10, 0, "
            "'example.org', ?), (8, 1, 2, 'd', 0, 5, 0, 'example.org', 0)",
            docid));
    });
    // The copies contain readStatus, allCount and readedCount, which the old table gains in
    // updateTable. Filling the copies within createTable would name columns that do not exist yet,
    // so they can be made only after that upgrade.
    EXPECT_FALSE(queue_->inTransaction([&](TqDBConnection& db, bool&) {
        table_->createTable(db);
        table_->updateTable(db, 1, 4);
    }));
    const auto last = table_->getLastMessageDict();
    ASSERT_EQ(last.size(), 1u);
    // Server id 7 was sent at 10 and 8 at 5, so 7 is the last message although 8 was stored after
    // it. Its text shows that the messageDocid of the old row was followed.
    EXPECT_EQ(last.at("d").serverId, 7u);
    EXPECT_EQ(last.at("d").message, "hello");
    EXPECT_EQ(listedLastMessagesWhole(), lastMessagesOfTheRows());
    EXPECT_EQ(count("select count(*) from dialogListMessage"), 1);
}

TEST_F(TqDBUserMessageTest, PagesGoBothWaysBySendTime) {
    // In both dialogs the send times run from 1001 to 1010. The messages of quiet have server ids
    // 101 to 110 and no text, which shows that a page also returns messages without a text row.
    for (std::uint64_t i = 1; i <= 10; ++i) {
        stored(message("busy", i, "text " + std::to_string(i), 1000 + i));
        stored(message("quiet", 100 + i, std::nullopt, 1000 + i));
    }
    using Ids = std::vector<std::uint64_t>;
    // A time of 0 starts at the newest message for history and at the oldest for new messages.
    // Another time is itself left out: before 1008 come 7, 6 and 5, and after 1003 come 4, 5 and
    // 6. A page is simply shorter when the messages run out, as before 1002.
    EXPECT_EQ(serverIds(table_->getHistoryMsgs("busy", 0, 3)), (Ids{10, 9, 8}));
    EXPECT_EQ(serverIds(table_->getHistoryMsgs("busy", 1008, 3)), (Ids{7, 6, 5}));
    EXPECT_EQ(serverIds(table_->getHistoryMsgs("busy", 1002, 3)), (Ids{1}));
    EXPECT_EQ(serverIds(table_->getNewMsgs("busy", 0, 3)), (Ids{1, 2, 3}));
    EXPECT_EQ(serverIds(table_->getNewMsgs("busy", 1003, 3)), (Ids{4, 5, 6}));
    EXPECT_TRUE(table_->getNewMsgs("busy", 1010, 3).empty());
    const auto page = table_->getHistoryMsgs("busy", 0, 1);
    ASSERT_EQ(page.size(), 1u);
    EXPECT_EQ(page[0].message, "text 10");
    EXPECT_EQ(page[0].recordDomain, kDomain);
    EXPECT_EQ(table_->getHistoryMsgs("quiet", 0, 1)[0].message, std::nullopt);

    EXPECT_EQ(table_->getMaxMessageServerIdByDialogId("busy"), 10u);
    EXPECT_EQ(table_->getMinMessageServerIdByDialogId("quiet"), 101u);
    // An empty dialog id gives 0, the same value that stands for a message without a server id.
    EXPECT_EQ(table_->getMaxMessageServerIdByDialogId(""), 0u);

    // A conversation's page is read from an index in its order, not sorted.
    std::string plan;
    queue_->queryInDatabase([&](TqDBConnection& db) {
        // The statement is written out here and not taken from the store, so the plan speaks for
        // this text. If the page query of the store changes, this copy has to be changed with it.
        auto rows = db.executeQuery(
            "explain query plan select * from userMessage left join FTS_userMessage on "
            "messageDocid=docid where dialogId = ? and sendingState != ? order by sendTime desc "
            "limit 0,?",
            "busy", -1, 50);
        while (rows.next()) {
            // The fourth column of the plan holds the readable description of a step; the three
            // before it are numbers.
            plan += rows.stringForColumnIndex(3).value_or("") + "\n";
        }
    });
    EXPECT_NE(plan.find("message_dialogId_sendTime_index"), std::string::npos) << plan;
    // SQLite names a temporary B-tree in the plan when it has to sort for the order by. Its
    // absence means that the index already delivers the rows by send time, so a page can stop at
    // its limit without reading the whole dialog.
    EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
}

// The pages and the last-message dictionary show such a message as failed, while the two lookups
// of a single message return the state as stored. A caller that writes a looked-up row back
// therefore does not turn it into a failed one by accident.
TEST_F(TqDBUserMessageTest, AMessageLeftSendingIsShownAsFailed) {
    auto sending = message("d", 0, "unanswered", 10, "c1");
    sending.sendingState = TqDBUserMessage::kSendingState;
    sending = stored(sending);
    const auto id = static_cast<std::int64_t>(sending.msgId);

    EXPECT_EQ(table_->getHistoryMsgs("d", 0, 5)[0].sendingState, TqDBUserMessage::kFailedState);
    EXPECT_EQ(table_->getNewMsgs("d", 0, 5)[0].sendingState, TqDBUserMessage::kFailedState);
    EXPECT_EQ(table_->getLastMessageDict().at("d").sendingState, TqDBUserMessage::kFailedState);
    EXPECT_EQ(table_->getLastMessageByDialogId("d")->sendingState, TqDBUserMessage::kSendingState);
    EXPECT_EQ(table_->getMessageById(id)->sendingState, TqDBUserMessage::kSendingState);
}

TEST_F(TqDBUserMessageTest, UnreadCountsFollowTheReadMarks) {
    // Dialog a has three incoming unread messages, one of them with server id 0, and an outgoing
    // one that does not count. Dialog b has one unread and one already read, so the counts are 3
    // and 1.
    stored(message("a", 1, "x", 10));
    stored(message("a", 0, "no server id yet", 11, "c1"));
    stored(message("a", 3, "x", 12));
    auto own = message("a", 4, "mine", 13);
    own.direction = 1;
    stored(own);
    stored(message("b", 5, "x", 14));
    auto alreadyRead = message("b", 6, "x", 15);
    alreadyRead.beenRead = 1;
    stored(alreadyRead);

    EXPECT_EQ(table_->getUnreadMessageCountByDialogId("a"), 3);
    EXPECT_EQ(table_->getUnreadMessageCountDict(),
              (std::map<std::string, std::int64_t>{{"a", 3}, {"b", 1}}));

    // The mark goes by server id up to and including the one given. Up to 1 it takes in the
    // messages with ids 1 and 0, although the latter was sent afterwards, so of the three just the
    // message with id 3 is left.
    EXPECT_TRUE(table_->setTheMsgAndBeforeToReaded(1, "a"));
    EXPECT_EQ(table_->getUnreadMessageCountByDialogId("a"), 1);
    // Up to the dialog's greatest server id: every message of it, also one
    // without a server id.
    EXPECT_TRUE(
        table_->setTheMsgAndBeforeToReaded(table_->getMaxMessageServerIdByDialogId("a"), "a"));
    // Dialog a has disappeared from the dictionary instead of staying with a 0, and the unread
    // message of b was not touched by the marks set in a.
    EXPECT_EQ(table_->getUnreadMessageCountDict(), (std::map<std::string, std::int64_t>{{"b", 1}}));
    EXPECT_EQ(table_->getUnreadMessageCountByDialogId(""), 0);
}

TEST_F(TqDBUserMessageTest, ReceiptsAndCachesAreWrittenByRowOrServerId) {
    auto m = message("d", 7, "x", 10);
    // One reader is expected and none has read it, so this message waits for its receipts. The
    // message with server id 8 has counts of 0 and does not belong to the pending ones.
    m.allCount = 1;
    m = stored(m);
    stored(message("d", 8, "x", 11));
    const auto id = static_cast<std::int64_t>(m.msgId);

    const auto pending = table_->getNeedModifyBeenRead();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].serverId, 7u);
    // The message has the text "x", but this list hands out its rows without text, so a pending
    // message must not be written back with updateMessage as if it were complete.
    EXPECT_EQ(pending[0].message, std::nullopt);

    EXPECT_TRUE(table_->updateMsgId(id, 5, 2));
    EXPECT_EQ(table_->getMessageById(id)->readedCount, 2);
    // The call returns the id of the row it changed, and 0 when there is none. The server id must
    // belong to the given dialog, and a server id of 0 is refused, since it would fit every
    // message that has not got one yet.
    EXPECT_EQ(table_->updateServerId(7, "d", 6, 6), id);
    EXPECT_EQ(table_->getMessageById(id)->allCount, 6);
    EXPECT_EQ(table_->updateServerId(7, "other", 1, 1), 0);
    EXPECT_EQ(table_->updateServerId(0, "d", 1, 1), 0);
    // Both counts are now 6, so there is nothing left to ask for and the message is no longer
    // pending.
    EXPECT_TRUE(table_->getNeedModifyBeenRead().empty());

    EXPECT_TRUE(table_->updateMsgExtraCache(id, "{\"cached\":1}"));
    EXPECT_EQ(table_->getMessageById(id)->extraCache, "{\"cached\":1}");
    // An empty cache is refused and not written, so this call cannot be used to clear one. A row
    // id of 0 is refused as well.
    EXPECT_FALSE(table_->updateMsgExtraCache(id, ""));
    EXPECT_FALSE(table_->updateMsgExtraCache(0, "x"));
}

TEST_F(TqDBUserMessageTest, RemovingMessagesTakesTheirTextAlong) {
    // Five messages are stored, and four of them have text. The numbers of text rows below follow
    // from that: 4 at the start, 2 once both messages of a are gone, and 0 after the removal of
    // dialog b.
    const auto a = stored(message("a", 1, "first", 10));
    stored(message("a", 2, "second", 11));
    stored(message("b", 3, "third", 12));
    stored(message("b", 4, "fourth", 13));
    stored(message("b", 5, std::nullopt, 14));

    queue_->updateDatabase([&](TqDBConnection& db) {
        EXPECT_TRUE(table_->removeMessageById(db, static_cast<std::int64_t>(a.msgId)));
        // The removal hands back what it removed, with the dialog among it, because a caller that
        // knows just the server id and the domain could not tell which conversation has changed.
        const auto removed = table_->removeMessageDB(db, 2, kDomain);
        ASSERT_TRUE(removed);
        EXPECT_EQ(removed->dialogId, "a");
        EXPECT_EQ(removed->serverId, 2u);
        EXPECT_EQ(removed->messageType, 1);
        EXPECT_EQ(removed->recordDomain, kDomain);
        EXPECT_NE(removed->msgId, 0u);
        // The three refusals are a message already removed, a server id that exists in another
        // domain than the one asked for, and a server id of 0, which names no particular message.
        EXPECT_FALSE(table_->removeMessageDB(db, 2, kDomain));
        EXPECT_FALSE(table_->removeMessageDB(db, 3, "other.org"));
        EXPECT_FALSE(table_->removeMessageDB(db, 0, kDomain));
    });
    EXPECT_EQ(count("select count(*) from FTS_userMessage"), 2);

    EXPECT_TRUE(table_->removeMessageByDialogId("b"));
    EXPECT_EQ(count("select count(*) from userMessage"), 0);
    EXPECT_EQ(count("select count(*) from FTS_userMessage"), 0);
    // An empty dialog id reports failure, unlike a removal that found its dialog, so a caller with
    // a missing id is told.
    EXPECT_FALSE(table_->removeMessageByDialogId(""));
}

TEST_F(TqDBUserMessageTest, AVersion1TableGainsTheReadStateColumns) {
    queue_->updateDatabase([](TqDBConnection& db) {
        ASSERT_TRUE(db.executeUpdate("drop table userMessage"));
        // A reduced table is enough here: it has what the page query filters and sorts by, and it
        // lacks the three columns that the upgrade must add.
        ASSERT_TRUE(db.executeUpdate(
            "create table userMessage (id integer PRIMARY KEY AUTOINCREMENT, serverId integer, "
            "dialogId text, sendingState integer, sendTime integer, beenRead integer default 0, "
            "messageDocid integer)"));
        ASSERT_TRUE(db.executeUpdate(
            "insert into userMessage (serverId, dialogId, sendingState, sendTime, messageDocid) "
            "values (9, 'd', 0, 10, 0)"));
    });
    // createTable is left out on purpose of this call, so the columns checked below can come only
    // from updateTable.
    EXPECT_FALSE(
        queue_->inTransaction([&](TqDBConnection& db, bool&) { table_->updateTable(db, 1, 4); }));
    const auto row = table_->getHistoryMsgs("d", 0, 1);
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0].serverId, 9u);
    // The row was there before the columns. It is counted only if all three read 0 for it, since a
    // null would not equal 0.
    EXPECT_EQ(count("select count(*) from userMessage where readStatus=0 and allCount=0 and "
                    "readedCount=0"),
              1);
}

TEST_F(TqDBUserMessageTest, ASyncBatchAndItsTimeAreStoredTogether) {
    // One message of the batch is already stored, so the batch holds both kinds. The results below
    // come in the order of the batch, not grouped by kind.
    stored(message("d", 2, "already here", 20));
    std::vector<TqModelUserMessage> batch = {message("d", 1, "one", 10), message("d", 2, "two", 20),
                                             message("e", 3, std::nullopt, 30)};
    const auto results = table_->insertSyncBatch(batch, *settings_, 1700000000300);
    ASSERT_TRUE(results);
    EXPECT_EQ(*results, (std::vector<StoreResult>{StoreResult::kInserted, StoreResult::kKnown,
                                                  StoreResult::kInserted}));
    // The ids are filled in for known messages too, so a caller can work with the whole batch
    // without looking at the results first.
    for (const auto& m : batch) {
        EXPECT_NE(m.msgId, 0u);
    }
    EXPECT_EQ(settings_->syncUserMsgTime(), 1700000000300u);
    // Of the sync state the test looks at the lowest bit alone, which the stored time must have
    // set. The other bits are left out of the comparison.
    EXPECT_EQ(settings_->syncState() & 1, 1u);
    EXPECT_EQ(settings_->getValue("syncMsgTime"), "1700000000300");
    EXPECT_EQ(count("select count(*) from userMessage"), 3);
}

TEST_F(TqDBUserMessageTest, ABatchWithAFailingRowStoresNothingAndKeepsTheTime) {
    // The time is set to a known value beforehand, so that the checks below can tell a time that
    // was kept from one that was never set.
    settings_->setSyncUserMsgTime(1700000000000);
    queue_->updateDatabase([](TqDBConnection& db) {
        ASSERT_TRUE(db.executeUpdate(
            "create trigger refuse before insert on userMessage when new.clientRecordId = 'bad' "
            "begin select raise(abort, 'refused'); end"));
    });
    std::vector<TqModelUserMessage> batch;
    for (std::uint64_t i = 1; i <= 20; ++i) {
        // The fifteenth message has the client record id that the trigger refuses. Fourteen
        // messages are written before it, which the batch has to take back.
        batch.push_back(message("d", i, "text " + std::to_string(i), i,
                                i == 15 ? std::optional<std::string>("bad") : std::nullopt));
    }
    // A message with a send time of 0 stands at the end, so that the comparison with given also
    // covers a message whose time was not set by its sender.
    batch.push_back(message("d", 99, "", 0));
    const auto given = batch;
    EXPECT_FALSE(table_->insertSyncBatch(batch, *settings_, 1700000000999));

    EXPECT_EQ(count("select count(*) from userMessage"), 0);
    EXPECT_EQ(count("select count(*) from FTS_userMessage"), 0);
    // The time in memory and the value in the settings table are checked separately. If either had
    // moved on to the time of the batch, the messages that were not stored would not be asked for
    // again.
    EXPECT_EQ(settings_->syncUserMsgTime(), 1700000000000u);
    EXPECT_EQ(settings_->getValue("syncMsgTime"), "1700000000000");
    // The caller keeps the batch and may try it again, so a failed call must leave no row ids of
    // undone inserts in it and no changed send times.
    for (std::size_t i = 0; i < batch.size(); ++i) {
        EXPECT_EQ(batch[i].msgId, 0u);
        EXPECT_EQ(batch[i].sendTime, given[i].sendTime);
    }

    // The same batch without its bad row is stored whole, time and all.
    batch.erase(batch.begin() + 14);
    ASSERT_TRUE(table_->insertSyncBatch(batch, *settings_, 1700000000999));
    // The batch had 21 messages: 20 from the loop and the one at the end. Index 14, the message
    // with id 15, was erased, which leaves 20 to store.
    EXPECT_EQ(count("select count(*) from userMessage"), 20);
    EXPECT_EQ(settings_->syncUserMsgTime(), 1700000000999u);
}

// Random stores, rewrites and removals of forty messages, each seen with or
// without its client record id, against a plain map: every message has one
// row, every row its text, and no text row is left behind.
TEST_F(TqDBUserMessageTest, RandomOperationsKeepRowsAndTextsInStep) {
    // What the test expects of one message: the row it was given when first stored, and its text,
    // where a missing value stands for no text row.
    struct Expected {
        std::uint64_t msgId = 0;
        std::optional<std::string> text;
    };
    const std::optional<std::string> texts[] = {std::nullopt, "", "hello", "你好世界",
                                                "alpha beta gamma"};
    const int kMessages = 40;
    // The dialog follows from the number of the message alone: 4 and 7 both belong to dialog1. A
    // message therefore never changes its dialog here, and the removal of a dialog can be repeated
    // in the map by the same rule.
    const auto dialogOf = [](int i) { return "dialog" + std::to_string(i % 3); };
    std::map<int, Expected> model;
    std::mt19937 random(19);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };

    for (int step = 0; step < 300; ++step) {
        SCOPED_TRACE(step);
        const int i = pick(kMessages);
        const int op = pick(100);
        if (op < 60) {
            // Odd messages carry a client record id, not every time seen.
            const bool withClientId = i % 2 == 1 && pick(2) == 0;
            auto m = message(
                dialogOf(i), static_cast<std::uint64_t>(1000 + i), texts[pick(5)],
                static_cast<std::uint64_t>(step + 1),
                withClientId ? std::optional<std::string>("c" + std::to_string(i)) : std::nullopt);
            const auto result = table_->insertMessage(m);
            if (model.count(i)) {
                // The server id alone must lead to the row, as the client record id is given only
                // some of the time. The id must be the one noted at the first store, even after
                // several rewrites.
                EXPECT_EQ(result, StoreResult::kKnown);
                EXPECT_EQ(m.msgId, model[i].msgId);
            } else {
                EXPECT_EQ(result, StoreResult::kInserted);
            }
            // A null and an empty text both end up without a text row, so the map notes both as a
            // missing value. After a removal the message gets a new row, and its id is noted here
            // again.
            model[i] = {m.msgId, m.message && !m.message->empty() ? m.message : std::nullopt};
        } else if (op < 77 && model.count(i)) {
            // The map says that the row exists, so the result is used without a check. The message
            // is read back whole, which leaves the fields other than the text as they are.
            auto m = *table_->getMessageById(static_cast<std::int64_t>(model[i].msgId));
            m.message = texts[pick(5)];
            EXPECT_TRUE(table_->updateMessage(m));
            model[i].text = m.message && !m.message->empty() ? m.message : std::nullopt;
        } else if (op < 87 && model.count(i)) {
            queue_->updateDatabase([&](TqDBConnection& db) {
                EXPECT_TRUE(
                    table_->removeMessageById(db, static_cast<std::int64_t>(model[i].msgId)));
            });
            model.erase(i);
        } else if (op < 97 && model.count(i)) {
            queue_->updateDatabase([&](TqDBConnection& db) {
                EXPECT_TRUE(
                    table_->removeMessageDB(db, static_cast<std::uint64_t>(1000 + i), kDomain));
            });
            model.erase(i);
        } else if (op >= 97) {
            // The range is tested again in the condition above because the branches before it also
            // fail when the message is not stored. With a plain else, a drawn 65 for an absent
            // message would empty its dialog.
            EXPECT_TRUE(table_->removeMessageByDialogId(dialogOf(i)));
            std::erase_if(model,
                          [&](const auto& entry) { return dialogOf(entry.first) == dialogOf(i); });
        }

        // Counts the messages that should have a text. Together with the check for orphans, equal
        // numbers mean that each text row belongs to a message and none is left over from a
        // rewrite or a removal.
        std::int64_t withText = 0;
        for (const auto& [index, expected] : model) {
            const auto row = table_->getMessageById(static_cast<std::int64_t>(expected.msgId));
            ASSERT_TRUE(row) << index;
            EXPECT_EQ(row->message, expected.text) << index;
            withText += expected.text ? 1 : 0;
        }
        ASSERT_EQ(count("select count(*) from userMessage"),
                  static_cast<std::int64_t>(model.size()));
        ASSERT_EQ(count("select count(*) from FTS_userMessage"), withText);
        ASSERT_EQ(orphanTexts(), 0);
    }
}

// A file whose side tables row triggers kept (the releases before) keeps
// its rows at its next opening and loses the triggers, which would
// otherwise go on writing beside the store's own refresh: here stand-ins
// under the same names that would empty the copies at every write.
TEST_F(TqDBUserMessageTest, AnOpeningDropsTheRowTriggersAndKeepsTheRows) {
    stored(message("a", 1, "older", 10));
    const auto newest = stored(message("a", 2, "newest", 30));
    stored(message("b", 3, "only of b", 5));
    queue_->updateDatabase([](TqDBConnection& db) {
        for (const char* name : {"dialogLastMessage_insert", "dialogLastMessage_delete",
                                 "dialogLastMessage_update", "dialogListMessage_rewrite"}) {
            // The event is taken from the end of the name. Names ending in neither _insert nor
            // _delete, here dialogLastMessage_update and dialogListMessage_rewrite, become update
            // triggers.
            const std::string event = std::string(name).ends_with("_insert")   ? "insert"
                                      : std::string(name).ends_with("_delete") ? "delete"
                                                                               : "update";
            ASSERT_TRUE(db.executeUpdate(std::string("create trigger ") + name + " after " + event +
                                         " on userMessage begin delete from dialogListMessage; "
                                         "delete from dialogLastMessage; end"));
        }
        for (const char* name :
             {"dialogListMessage_add", "dialogListMessage_move", "dialogListMessage_remove"}) {
            ASSERT_TRUE(db.executeUpdate(std::string("create trigger ") + name +
                                         " after insert on dialogLastMessage begin delete from "
                                         "dialogListMessage; end"));
        }
    });
    // Taken after the triggers were made but before any write could fire them, so this is the list
    // as the store left it. The size is checked because two empty lists would be equal as well.
    const auto before = listedLastMessagesWhole();
    ASSERT_EQ(before.size(), 2u);

    EXPECT_FALSE(queue_->inTransaction([&](TqDBConnection& db, bool&) {
        table_->createTable(db);
        table_->updateTable(db, 4, 4);
    }));
    // The opening is the one step between making the triggers and this count, so their absence is
    // its doing. The rows must have survived it, since the triggers would have emptied both side
    // tables on a write.
    EXPECT_EQ(count("select count(*) from sqlite_master where type = 'trigger'"), 0);
    EXPECT_EQ(listedLastMessagesWhole(), before);
    EXPECT_EQ(count("select count(*) from userMessage"), 3);

    // An insert and a rewrite follow, the two events for which triggers stood on userMessage. Had
    // one remained, it would have cleared the side tables and the list would no longer equal the
    // recomputation.
    stored(message("b", 4, "later", 60));
    auto edited = *table_->getMessageById(static_cast<std::int64_t>(newest.msgId));
    edited.message = "edited";
    EXPECT_TRUE(table_->updateMessage(edited));
    EXPECT_EQ(listedLastMessagesWhole(), lastMessagesOfTheRows());
    EXPECT_EQ(table_->getLastMessageDict().at("a").message, "edited");
}

// Every write path, in random transactions of a few operations each (some
// rolled back whole, some with a savepoint rolled back inside), over four
// dialogs with few send times so that ties are common: after each
// transaction both side tables equal, row for row and value for value, what
// a recomputation from the messages and their texts gives; a read of the
// list inside a transaction sees what the transaction wrote so far.
TEST_F(TqDBUserMessageTest, RandomTransactionsKeepTheSideTablesEqualToARecomputation) {
    // The columns of a copy, in its order; the text last.
    const std::string columns =
        "id, serverId, messageType, contentType, direction, category, displayRule, sender, "
        "mimeType, attachmentResId, attachmentName, refId, status, sendingState, sendTime, "
        "beenRead, extraContent, extraProp, recordDomain, clientRecordId, priority, "
        "readPermission, ignoreMute, readStatus, allCount, readedCount, extraCache, messageDocid";
    // Every row of a query, each value with its storage class.
    const auto dump = [](TqDBConnection& db, const std::string& sql) {
        // Gives one line of text for each row, so that two tables can be compared as lists of
        // strings. A null becomes NULL without quotes and a text stands in quotes, which keeps a
        // null apart from an empty text. The order of the lines is that of the query.
        std::vector<std::string> out;
        auto rows = db.executeQuery(sql);
        while (rows.next()) {
            std::string line;
            for (int c = 0; c < rows.columnCount(); ++c) {
                const auto value = rows.stringForColumnIndex(c);
                line += value ? "'" + *value + "' " : std::string("NULL ");
            }
            out.push_back(std::move(line));
        }
        EXPECT_FALSE(db.hadError()) << db.lastErrorMessage();
        return out;
    };
    // What the side tables hold, and what they should hold: each dialog's
    // newest row that is no draft, the first stored on a tie, found here by
    // walking all rows in id order.
    const auto sideTables = [&](TqDBConnection& db) {
        // Both queries are ordered by dialog id, as the recomputation walks a std::map with the
        // same keys, so the two lists line up row for row.
        return std::pair{
            dump(db, "select dialogId, msgId from dialogLastMessage order by dialogId"),
            dump(db, "select dialogId, " + columns +
                         ", message from dialogListMessage order by dialogId")};
    };
    const auto recomputed = [&](TqDBConnection& db) {
        std::map<std::string, std::pair<std::int64_t, std::int64_t>> newest;  // id, sendTime
        {
            // The query lives in a block of its own and has ended before the lookups for each
            // dialog begin on the same connection.
            auto rows = db.executeQuery(
                "select id, dialogId, sendTime, sendingState from userMessage order by id");
            while (rows.next()) {
                const auto dialogId = rows.stringForColumnIndex(1);
                if (!dialogId || rows.intForColumnIndex(3) == TqDBUserMessage::kDraftState) {
                    continue;
                }
                const std::pair row{rows.longLongIntForColumnIndex(0),
                                    rows.longLongIntForColumnIndex(2)};
                auto [found, made] = newest.try_emplace(*dialogId, row);
                if (!made && found->second.second < row.second) {
                    found->second = row;
                }
            }
        }
        std::pair<std::vector<std::string>, std::vector<std::string>> expected;
        for (const auto& [dialogId, row] : newest) {
            const std::string id = std::to_string(row.first);
            // This must have the form that dump gives a row of two columns, down to the space at
            // the end. Dialog1 with row 12, for example, is 'dialog1' '12' followed by a space.
            expected.first.push_back("'" + dialogId + "' '" + id + "' ");
            // The text is read from the content table of the full-text index and not through the
            // index, so the reference does not depend on the join that the store uses. The left
            // join gives NULL for a message without text.
            const auto copy = dump(db, "select dialogId, " + columns +
                                           ", c0message from userMessage left join "
                                           "FTS_userMessage_content on docid = messageDocid "
                                           "where id = " +
                                           id);
            expected.second.insert(expected.second.end(), copy.begin(), copy.end());
        }
        return expected;
    };

    std::mt19937 random(85);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const auto dialog = [&] { return "dialog" + std::to_string(pick(4)); };
    const auto time = [&] { return static_cast<std::uint64_t>(1 + pick(6)); };
    std::uint64_t nextServerId = 1;

    // One random operation inside the running transaction.
    const auto operate = [&](TqDBConnection& db, int step) {
        // Holds the chosen message, or nothing when the query found none. The vector is not
        // changed after the choice, so the pointer taken into it below remains good until the end
        // of the operation.
        std::vector<TqModelUserMessage> rows;
        {
            // Half the time a dialog's last message as the commit before
            // left it (still there), whose changes show.
            auto ids = db.executeQuery(pick(2) ? "select u.id from dialogLastMessage l join "
                                                 "userMessage u on u.id = l.msgId"
                                               : "select id from userMessage");
            std::vector<std::int64_t> found;
            while (ids.next()) {
                found.push_back(ids.longLongIntForColumnIndex(0));
            }
            // The query is closed before the operation writes to the tables it reads from.
            ids.close();
            if (!found.empty()) {
                // The store is asked through its ordinary call in the middle of the transaction,
                // so the row comes back as the operations before this one left it.
                auto chosen =
                    table_->getMessageById(found[static_cast<std::size_t>(pick(found.size()))]);
                EXPECT_TRUE(chosen);
                if (chosen) {
                    rows.push_back(std::move(*chosen));
                }
            }
        }
        // Without a row to work on, the operation falls back to storing a message, so the cases
        // from 2 on can use the pointer without a check.
        const int op = rows.empty() ? 0 : pick(16);
        auto* row = rows.empty() ? nullptr : &rows.front();
        switch (op) {
            case 0:
            case 1: {
                // One message in four comes with an empty text and so without a text row, which
                // makes copies without text part of the comparison.
                auto m = message(dialog(), nextServerId++, pick(4) ? "text" : "", time());
                if (pick(6) == 0) {
                    m.sendingState = TqDBUserMessage::kDraftState;
                    m.serverId = 0;
                }
                EXPECT_EQ(table_->insertMessageDB(db, m), StoreResult::kInserted);
                break;
            }
            case 2: {
                // A draft has no server id to be recognised by, so there is nothing to show again
                // and the operation does nothing.
                if (row->serverId == 0) {
                    break;
                }
                // Seen again: perhaps at another time, in another dialog.
                auto again = message(pick(2) ? *row->dialogId : dialog(), row->serverId,
                                     "again " + std::to_string(step), time());
                EXPECT_EQ(table_->insertMessageDB(db, again), StoreResult::kKnown);
                break;
            }
            case 3:
                row->sendTime = time();
                EXPECT_TRUE(table_->updateMessageDB(db, *row));
                break;
            case 4:
                row->dialogId = dialog();
                EXPECT_TRUE(table_->updateMessageDB(db, *row));
                break;
            case 5:
                // Each of the three states has a chance of one in three: first a draft with 1 of
                // 3, then half of the remaining two thirds left sending, and the rest back to 0.
                row->sendingState = pick(3) == 0   ? TqDBUserMessage::kDraftState
                                    : pick(2) == 0 ? TqDBUserMessage::kSendingState
                                                   : 0;
                EXPECT_TRUE(table_->updateMessageDB(db, *row));
                break;
            case 6:
                // The server's id of a message sent, and its text.
                row->serverId = row->serverId != 0 ? row->serverId : nextServerId++;
                row->message = pick(3) ? std::optional<std::string>("edit " + std::to_string(step))
                                       : std::nullopt;
                EXPECT_TRUE(table_->updateMessageDB(db, *row));
                break;
            case 7:
                // Recalled: a notice in its place.
                row->contentType = TqModelUserMessage::kContentSystemNotice;
                row->message = "对方撤回了一条消息";
                row->setExtraContent(R"({"recall":1})");
                EXPECT_TRUE(table_->updateMessageDB(db, *row));
                break;
            case 8:
                EXPECT_TRUE(table_->removeMessageById(db, static_cast<std::int64_t>(row->msgId)));
                break;
            case 9:
                if (row->serverId != 0) {
                    EXPECT_TRUE(table_->removeMessageDB(db, row->serverId, kDomain));
                }
                break;
            case 10:
                // This call and the ones for drafts, read marks and receipts take no connection.
                // They run here inside the open transaction and have to join it, so that a
                // rollback takes their changes back too.
                EXPECT_TRUE(table_->removeMessageByDialogId(*row->dialogId));
                break;
            case 11:
                EXPECT_TRUE(table_->resetDraftMessage(
                    pick(2) ? std::optional(draftOf(*row->dialogId, "draft", time()))
                            : std::nullopt,
                    *row->dialogId));
                break;
            case 12:
                // The server id may be 0 when the row is a draft or was never answered. The call
                // must still succeed, however few messages it marks.
                EXPECT_TRUE(table_->setTheMsgAndBeforeToReaded(row->serverId, *row->dialogId));
                break;
            case 13:
                EXPECT_TRUE(table_->updateMsgId(static_cast<std::int64_t>(row->msgId), 1 + pick(5),
                                                pick(5)));
                break;
            case 14:
                if (row->serverId != 0) {
                    EXPECT_NE(table_->updateServerId(row->serverId, *row->dialogId, 1 + pick(5), 1),
                              0);
                }
                break;
            default:
                // The text is never empty, since an empty cache would be refused and the
                // expectation would fail.
                EXPECT_TRUE(table_->updateMsgExtraCache(static_cast<std::int64_t>(row->msgId),
                                                        "cache " + std::to_string(step)));
        }
    };

    for (int transaction = 0; transaction < 300; ++transaction) {
        SCOPED_TRACE(transaction);
        // Of the ten values, 0 gives up the whole transaction, 1 gives up an inner part of it, and
        // the other eight commit all that was done.
        const int fate = pick(10);  // 0: rolled back whole, 1: a savepoint rolled back
        (void)table_->inTransactionCatchException([&](TqDBConnection& db) {
            // Often one operation alone: a write that forgot its dialog
            // is not hidden by another of the same dialog.
            const int operations = pick(2) ? 1 : 1 + pick(6);
            for (int i = 0; i < operations; ++i) {
                // The step number goes into the texts that are written. With up to six operations
                // numbered 0 to 5, and 8 and 9 kept for the savepoint, it is different for each
                // operation of the test.
                operate(db, transaction * 10 + i);
            }
            if (fate == 1) {
                (void)table_->inTransactionCatchException([&](TqDBConnection& inner) {
                    operate(inner, transaction * 10 + 8);
                    operate(inner, transaction * 10 + 9);
                    // The inner call catches this, undoes the two operations before it and lets
                    // the outer transaction go on. The side tables must then still reflect the
                    // outer operations and nothing of the inner ones, even where both changed the
                    // same dialog.
                    throw std::runtime_error("the savepoint is given up");
                });
            }
            if (pick(5) == 0) {
                // A read of the list inside the write.
                std::map<std::string, std::uint64_t> listed;
                // The list is read before the commit. It must already show the rows written so
                // far, so a refresh of the side tables that is put off until the commit has to be
                // made up for by this read.
                for (const auto& [dialogId, m] : table_->getLastMessageDict()) {
                    listed[dialogId] = m.msgId;
                }
                std::map<std::string, std::uint64_t> expected;
                for (const auto& line : recomputed(db).first) {
                    const auto split = line.find("' '");
                    // Takes the dialog and the row id apart again. For 'dialog1' '12' and its
                    // closing space the line has 15 characters and split is 8, so the dialog is 7
                    // characters from position 1 and the id 15 - 8 - 5 = 2 characters from
                    // position 11.
                    expected[line.substr(1, split - 1)] =
                        std::stoull(line.substr(split + 3, line.size() - split - 5));
                }
                EXPECT_EQ(listed, expected);
            }
            if (fate == 0) {
                // Thrown after the operations and the read, so the rollback has something to undo,
                // and also after a read that may have brought the side tables up to date.
                throw std::runtime_error("the transaction is given up");
            }
        });
        // The comparison runs after the transaction has ended, on what was committed or rolled
        // back, and it covers all four dialogs, whichever of them the operations touched.
        queue_->updateDatabase([&](TqDBConnection& db) {
            const auto kept = sideTables(db);
            const auto expected = recomputed(db);
            ASSERT_EQ(kept.first, expected.first);
            ASSERT_EQ(kept.second, expected.second);
        });
        // A failed assertion inside the lambda leaves the lambda alone. Without this check the
        // loop would go on and report the same difference for each later transaction.
        if (HasFatalFailure()) {
            return;
        }
    }
    // Had the side tables ended up empty along with the messages, the comparisons would prove
    // little. This makes sure that there was something to compare at the end.
    EXPECT_GT(count("select count(*) from dialogListMessage"), 0);
}

}  // namespace
