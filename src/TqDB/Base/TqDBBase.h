#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "TqDB/Base/TqDBQueue.h"

// The base of every table class of the store, and the pattern that all of
// them follow. A table class owns one or more tables of an organisation's
// database and holds the database queue (dbQueue); it keeps no rows in
// memory beyond the caches its class documents.
//
// 1. Schema. The platform creates each table class once per opening, in the
//    order of the table map (TqDBTableMap.cpp), and calls in one exclusive
//    transaction on the write connection, for every class in that order:
//    createTable(db), then, when the stored schema version is not the
//    current one, updateTable(db, oldVersion, newVersion). createTable makes
//    the tables that are missing from the fixed CREATE texts (never altered:
//    the stored `sqlite_master.sql` must equal them); updateTable compares
//    the old version with the class's fixed thresholds. An upgrade statement
//    that may fail on purpose (an ALTER whose column a newer CREATE already
//    has) runs in a savepoint of its own, because any other failed statement
//    rolls the whole opening back.
//
// 2. Statements. Fixed SQL texts with positional arguments ("?"): each text
//    is prepared once per connection and kept (the statement cache is keyed
//    by the text). Outside values never become part of a text; format a
//    text only with a table or column name of our own.
//
// 3. Reads and writes. An operation whose first parameter is a connection
//    runs inside its caller's block on the write queue (a transaction of a
//    business object); every other operation hands its own block to the
//    queue and returns when it has run: reads through queryInDatabase, writes
//    through updateDatabase, batches through inTransactionCatchException.
//    A failed statement is logged with the operation's text and "Err %d: %s"
//    and the operation answers false, nothing or an empty list.
//
// 4. Transactions. Inside inTransactionCatchException, a failed statement
//    or a thrown exception rolls back everything the block wrote and the
//    call answers false; the block may also throw to give up. Called inside
//    another transaction, it is a savepoint: only its own work is undone and
//    the outer transaction goes on.
//
//     class TqDBThing : public TqDBBase {
//     public:
//         static constexpr std::string_view getName() { return "TqDBThing"; }
//         using TqDBBase::TqDBBase;
//         std::string_view tableClassName() const override { return getName(); }
//
//         void createTable(TqDBConnection& db) override {
//             if (!tableIsExist(db, "thing")) {
//                 db.executeUpdate("create table thing (id integer PRIMARY KEY, name text)");
//                 db.executeUpdate("CREATE INDEX if not exists thing_name ON thing('name' ASC)");
//             }
//         }
//         void updateTable(TqDBConnection& db, std::int64_t oldVersion, std::int64_t) override {
//             if (oldVersion <= 2) {
//                 // The column exists when createTable made the table just now.
//                 (void)dbQueue()->inSavePoint([](TqDBConnection& inner, bool&) {
//                     inner.executeUpdate("alter table thing add column size integer default 0");
//                 });
//             }
//         }
//
//         // Its own block on the write queue.
//         bool saveThing(std::int64_t id, const std::string& name) {
//             bool ok = false;
//             dbQueue()->updateDatabase([&](TqDBConnection& db) { ok = saveThing(db, id, name); });
//             return ok;
//         }
//         // Inside the caller's transaction.
//         bool saveThing(TqDBConnection& db, std::int64_t id, const std::string& name) {
//             if (!db.executeUpdate("REPLACE INTO thing (id, name) VALUES(?,?)", id, name)) {
//                 TQLOG_ERROR("saveThing Err %d: %s", db.lastErrorCode(),
//                             db.lastErrorMessage().c_str());
//                 return false;
//             }
//             return true;
//         }
//         // All or nothing.
//         bool saveThings(const std::vector<Thing>& things) {
//             return inTransactionCatchException([&](TqDBConnection& db) {
//                 for (const auto& thing : things) saveThing(db, thing.id, thing.name);
//             });
//         }
//         std::optional<std::string> thingName(std::int64_t id) {
//             std::optional<std::string> name;
//             dbQueue()->queryInDatabase([&](TqDBConnection& db) {
//                 auto rows = db.executeQuery("select name from thing where id=?", id);
//                 if (rows.next()) name = rows.stringForColumn("name");
//             });
//             return name;
//         }
//     };
//
// Then add the class to the table map in its place, and its tables to the
// store's schema test.
class TqDBBase {
public:
    static constexpr std::string_view getName() { return "TqDBBase"; }

    explicit TqDBBase(std::shared_ptr<TqDBQueue> dbQueue);
    virtual ~TqDBBase();
    TqDBBase(const TqDBBase&) = delete;
    TqDBBase& operator=(const TqDBBase&) = delete;

    // The key of the class in the platform's table map: its getName().
    virtual std::string_view tableClassName() const { return getName(); }

    // Schema hooks, called by the platform's opening in its transaction.
    virtual void createTable(TqDBConnection& db);
    virtual void updateTable(TqDBConnection& db, std::int64_t oldVersion, std::int64_t newVersion);

    // Runs the block in an exclusive transaction on the write queue; true
    // when it committed. What the block throws is caught, logged and rolled
    // back, as is the work of a block in which a statement failed.
    bool inTransactionCatchException(const std::function<void(TqDBConnection& db)>& block);

    // True when a table (not a view or an index) of that name exists.
    bool tableIsExist(TqDBConnection& db, std::string_view tableName);

    const std::shared_ptr<TqDBQueue>& dbQueue() const { return dbQueue_; }

private:
    const std::shared_ptr<TqDBQueue> dbQueue_;
};
