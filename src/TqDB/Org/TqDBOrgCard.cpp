// The card tables of TqDBOrg: one card per user (card), and the business
// card each user was shown, as the JSON text of the whole detail (biz_card).
#include <nlohmann/json.hpp>

#include "TqDB/Org/TqDBOrg.h"
#include "TqProtocol/Util/JsonText.h"
#include "TqProtocol/Util/ObjectFastJson.h"
#include "TqProtocol/Util/QrLog.h"

namespace {

// The row is keyed by cardId, an INTEGER PRIMARY KEY, which in SQLite is the rowid itself. The
// user id is a plain column here and becomes unique only through the index below. readCard looks
// these columns up by name, so a rename here has to be repeated there and in the statements below,
// including the spelling firstSynchTime and synchTime.
constexpr const char* kCreateCard =
    "CREATE TABLE card (cardId INTEGER PRIMARY KEY,userId integer, userUniId TEXT, orgId "
    "INTEGER, name text,mobile TEXT, photoResId TEXT,sign text,registered integer,status "
    "INTEGER,firstSynchTime INTEGER,synchTime INTEGER,remark text,summaryJson "
    "text,careerListJson text,educationListJson text, recordDomain text, sex integer)";
// This index holds the table to one row per user: without it, a REPLACE with a new cardId would
// leave the user's former card beside the new one. SQLite counts NULLs as distinct, so rows
// without a user id do not collide.
constexpr const char* kCreateCardIndex =
    "CREATE UNIQUE INDEX if not exists  card_index ON card('userUniId' ASC)";
// With the user id as primary key, a REPLACE overwrites the user's former text.
constexpr const char* kCreateBizCard =
    "create table biz_card (userUniId text PRIMARY KEY, bizcard text)";

// Only the user's id reaches the log, never the card itself.
void logFailure(TqDBConnection& db, const char* operation, const std::optional<std::string>& user) {
    // The error code and message belong to the connection's latest statement, so this has to run
    // before anything else is executed on db. An absent user id is logged as nil.
    TQLOG_ERROR("%s userUniId:%s, Err %d: %s", operation, user.value_or("nil").c_str(),
                db.lastErrorCode(), db.lastErrorMessage().c_str());
}

// Reads by column name, so the order of the columns in the select does not matter. The row must
// already stand on a result, that is, next() has returned true.
TqModelOrgCard readCard(const TqDBResultSet& row) {
    TqModelOrgCard card;
    card.cardId = row.longLongIntForColumn("cardId");
    card.userId = row.longLongIntForColumn("userId");
    card.userUniId = row.stringForColumn("userUniId");
    card.orgId = row.longLongIntForColumn("orgId");
    card.name = row.stringForColumn("name");
    card.mobile = row.stringForColumn("mobile");
    card.photoResId = row.stringForColumn("photoResId");
    card.sign = row.stringForColumn("sign");
    card.registered = row.intForColumn("registered");
    card.status = row.intForColumn("status");
    card.firstSyncTime = row.longLongIntForColumn("firstSynchTime");
    card.syncTime = row.longLongIntForColumn("synchTime");
    card.remark = row.stringForColumn("remark");
    // A NULL text leaves the part absent; a text goes through the card's setter.
    if (auto text = row.stringForColumn("summaryJson")) {
        card.setSummaryJson(text);
    }
    if (auto text = row.stringForColumn("careerListJson")) {
        card.setCareerListJson(text);
    }
    if (auto text = row.stringForColumn("educationListJson")) {
        card.setEducationListJson(text);
    }
    card.recordDomain = row.stringForColumn("recordDomain");
    card.sex = row.intForColumn("sex");
    return card;
}

}  // namespace

// The card table has to come before its index. Neither table statement says "if not exists", so
// this is meant for a store that does not have them yet.
void TqDBOrg::createCardTables(TqDBConnection& db) {
    for (const char* sql : {kCreateCard, kCreateCardIndex, kCreateBizCard}) {
        db.executeUpdate(sql);
    }
}

// The block fills a local captured by reference, which works because the queue runs it before
// returning. The unique index allows one row per user, so a single next() is enough.
std::optional<TqModelOrgCard> TqDBOrg::findOrgCard(const std::string& userUniId) {
    std::optional<TqModelOrgCard> card;
    dbQueue()->queryInDatabase([&](TqDBConnection& db) {
        auto rows = db.executeQuery("select * from card where userUniId = ?", userUniId);
        if (rows.next()) {
            card = readCard(rows);
        }
    });
    return card;
}

// Every column is rewritten, so the card passed has to be complete: what updateSummary or
// updateSign stored earlier survives only if the card carries it. One REPLACE can remove two rows,
// one by cardId and one by user. With (7, a) and (9, b) stored, writing (7, b) deletes both and
// leaves one.
void TqDBOrg::addOrgCard(const TqModelOrgCard& c) {
    const auto summary = c.summaryJson();
    const auto careers = c.careerListJson();
    const auto educations = c.educationListJson();
    dbQueue()->updateDatabase([&](TqDBConnection& db) {
        if (!db.executeUpdate(
                "REPLACE INTO card (cardId, userId,userUniId ,orgId,name, mobile ,photoResId,sign "
                ",registered ,status ,firstSynchTime ,synchTime ,remark, summaryJson "
                ",careerListJson ,educationListJson ,recordDomain,sex) values "
                "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                c.cardId, c.userId, c.userUniId, c.orgId, c.name, c.mobile, c.photoResId, c.sign,
                c.registered, c.status, c.firstSyncTime, c.syncTime, c.remark, summary, careers,
                educations, c.recordDomain, c.sex)) {
            logFailure(db, "addOrgCard", c.userUniId);
        }
    });
}

// Touches only summaryJson. An UPDATE that matches no row is not an error in SQL, so a user
// without a card leaves nothing in the log.
void TqDBOrg::updateSummary(const TqModelOrgCard& card) {
    const auto summary = card.summaryJson();
    dbQueue()->updateDatabase([&](TqDBConnection& db) {
        if (!db.executeUpdate("update card set summaryJson=? where userUniId = ?", summary,
                              card.userUniId)) {
            logFailure(db, "updateSummary", card.userUniId);
        }
    });
}

// Both columns are set in one statement, so they change together. The card must therefore carry
// both lists even when only one of them is new.
void TqDBOrg::updateCareerAndEducation(const TqModelOrgCard& card) {
    const auto careers = card.careerListJson();
    const auto educations = card.educationListJson();
    dbQueue()->updateDatabase([&](TqDBConnection& db) {
        if (!db.executeUpdate(
                "update card set careerListJson=?,educationListJson=? where userUniId = ?", careers,
                educations, card.userUniId)) {
            logFailure(db, "updateCareerAndEducation", card.userUniId);
        }
    });
}

// Both parameters are strings, so swapped arguments would still compile: the new value comes
// first, then the user it belongs to.
void TqDBOrg::updateSign(const std::string& sign, const std::string& userUniId) {
    dbQueue()->updateDatabase([&](TqDBConnection& db) {
        if (!db.executeUpdate("update card set sign=? where  userUniId = ?", sign, userUniId)) {
            logFailure(db, "updateSign", userUniId);
        }
    });
}

void TqDBOrg::updateCardPhoto(const std::string& photoResId, const std::string& userUniId) {
    dbQueue()->updateDatabase([&](TqDBConnection& db) {
        if (!db.executeUpdate("update card set photoResId=? where userUniId = ?", photoResId,
                              userUniId)) {
            logFailure(db, "updateCardPhoto", userUniId);
        }
    });
}

// Nothing means that the user has no row. A row whose text is NULL, does not parse or is not a
// JSON object still gives a detail, holding just the user id.
std::optional<TqModelBizcardDetail> TqDBOrg::findBizcardDetail(const std::string& userUniId) {
    std::optional<TqModelBizcardDetail> detail;
    dbQueue()->queryInDatabase([&](TqDBConnection& db) {
        auto rows = db.executeQuery("select * from biz_card where userUniId = ?", userUniId);
        if (!rows.next()) {
            return;
        }
        detail.emplace();
        // Set before the JSON is parsed, so the column's id stands when the text brings none and
        // gives way when it does.
        detail->userUniId = rows.stringForColumn("userUniId");
        if (const auto text = rows.stringForColumn("bizcard")) {
            // Parsing can succeed on something other than an object: the text [1] is valid JSON
            // but is passed over here, as parseJsonData is given objects only.
            if (const auto json = tq::JSONValue(*text); json && json->is_object()) {
                detail->parseJsonData(*json);
            }
        }
    });
    return detail;
}

// The detail is turned into text before the block is queued, so the write queue only runs the
// statement. The user id is also stored as the key column, which is what findBizcardDetail
// searches by.
void TqDBOrg::addBizcardDetail(const TqModelBizcardDetail& detail) {
    const auto text = tq::JSONRepresentation(tq::toJson(detail));
    dbQueue()->updateDatabase([&](TqDBConnection& db) {
        if (!db.executeUpdate("REPLACE INTO biz_card (userUniId, bizcard) values (?,?)",
                              detail.userUniId, text)) {
            logFailure(db, "addBizcardDetail", detail.userUniId);
        }
    });
}
