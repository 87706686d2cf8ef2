/*
 * Keeps settings as text rows under a key, with a group of 64-bit times cached in atomics above
 * those rows. Writes go through the queue's update call and reads through its query call;
 * readValue() and writeValue() work on a connection already in hand, so a queue block or a
 * transaction can use them without entering the queue again. Loading parses rows into the cache.
 * After that a time moves either by setTime(), cache first and then row, or by storeWithTime(),
 * row first and then cache once the transaction has committed.
 */
#include "TqDB/Base/TqDBSettings.h"

#include <cctype>
#include <limits>
#include <stdexcept>

#include "Platform/TqBase64.h"
#include "TqProtocol/Util/JsonText.h"
#include "TqProtocol/Util/QrLog.h"

namespace {

std::size_t skipBlanks(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) {
        ++at;
    }
    return at;
}

// The leading decimal number of a text, saturating at the 64-bit limits.
std::int64_t leadingInteger(std::string_view text) {
    std::size_t at = skipBlanks(text);
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    std::uint64_t magnitude = 0;
    // The negative side reaches one further: 9223372036854775808 is the magnitude of the smallest
    // 64-bit value.
    const std::uint64_t limit =
        negative ? static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1
                 : static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        const auto digit = static_cast<std::uint64_t>(text[at] - '0');
        // Tested before multiplying, so the product cannot wrap. For a positive number and digit
        // 8, (limit - 8) / 10 is 922337203685477579, so a magnitude of 922337203685477580 goes to
        // the limit, and further digits leave it there.
        magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
    }
    // Negating in unsigned arithmetic also covers the smallest value, whose magnitude has no
    // positive signed form.
    return negative ? static_cast<std::int64_t>(0 - magnitude)
                    : static_cast<std::int64_t>(magnitude);
}

}  // namespace

// Matched to TimeIndex by position alone, so both must keep one order. The names are the row keys
// in existing tables: after a rename the old row is not found and the time loads as 0.
const std::array<const char*, TqDBSettings::kTimeCount> TqDBSettings::kTimeKeys = {
    "syncMsgTime",
    "syncContactTime",
    "syncSelfCardTime",
    "syncGroupTime",
    "syncTopDlgTime",
    "syncPermanentDialogIdsTime",
    "syncDialogBeenReadTime",
    "syncOrgConfigTime",
    "syncOrgModifiedStructTime",
    "syncUpdatePackageTime",
    "syncContactInvitationTime",
    "InvitationLastReadedTime",
    "OrgEntityLastQueryTime",
    "syncNoticeTime",
};

TqDBSettings::TqDBSettings(std::shared_ptr<TqDBQueue> dbQueue) : TqDBBase(std::move(dbQueue)) {}

void TqDBSettings::createTable(TqDBConnection& db) {
    // The statement has no IF NOT EXISTS, so the table is looked for first.
    if (!tableIsExist(db, "settings") && !db.executeUpdate(kCreateSql)) {
        TQLOG_ERROR("DBSettings createTable Err %d: %s", db.lastErrorCode(),
                    db.lastErrorMessage().c_str());
    }
}

bool TqDBSettings::setValue(std::string_view value, const std::string& key) {
    bool stored = false;
    // The block writes its result into this frame by reference, so the return value relies on the
    // queue having run it before the call returns.
    dbQueue()->updateDatabase([&](TqDBConnection& db) {
        stored = writeValue(db, key, value);
        if (!stored) {
            TQLOG_ERROR("DBSettings key:%s, v:%.*s, Errcode %d, message:%s", key.c_str(),
                        static_cast<int>(value.size()), value.data(), db.lastErrorCode(),
                        db.lastErrorMessage().c_str());
        }
    });
    return stored;
}

bool TqDBSettings::writeValue(TqDBConnection& db, const std::string& key, std::string_view value) {
    // s_key is the primary key, so REPLACE removes the old row and a second write under a key
    // leaves one row, not two.
    return db.executeUpdate("REPLACE INTO settings (s_key,s_value) VALUES(?,?)", key, value);
}

bool TqDBSettings::setArchivedValue(const nlohmann::ordered_json& archive, const std::string& key) {
    const auto data = tq::toJSONData(archive);
    if (!data) {
        TQLOG_ERROR("DBSettings key:%s, the archive cannot be written", key.c_str());
        return false;
    }
    // The encoded temporary lives until the end of the full expression, so the view over it stays
    // valid throughout the call.
    return setValue(std::string_view(tq::base64Encode(*data)), key);
}

std::optional<std::string> TqDBSettings::getValue(const std::string& key) {
    std::optional<std::string> value;
    dbQueue()->queryInDatabase([&](TqDBConnection& db) { value = readValue(db, key); });
    return value;
}

std::optional<std::string> TqDBSettings::readValue(TqDBConnection& db, const std::string& key) {
    std::optional<std::string> value;
    auto rows = db.executeQuery("select * from settings where s_key=? ", key);
    if (rows.next()) {
        // A row whose s_value is NULL also gives nothing, but without the log line.
        value = rows.stringForColumn("s_value");
    } else {
        TQLOG_ERROR("has no value for key:%s", key.c_str());
    }
    return value;
}

bool TqDBSettings::getBoolValue(const std::string& key) {
    const auto value = getValue(key);
    if (!value) {
        return false;
    }
    const std::string_view text = *value;
    std::size_t at = skipBlanks(text);
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        ++at;
    }
    while (at < text.size() && text[at] == '0') {
        ++at;
    }
    // "  +007" arrives here at the 7 and means yes; "000" is used up and means no; "0.5" stops at
    // the point and means no.
    if (at == text.size()) {
        return false;
    }
    const char first = text[at];
    return first == 'Y' || first == 'y' || first == 'T' || first == 't' ||
           (first >= '1' && first <= '9');
}

std::int64_t TqDBSettings::getIntegerValue(const std::string& key) { return getLongValue(key); }

std::int64_t TqDBSettings::getLongValue(const std::string& key) {
    const auto value = getValue(key);
    return value ? leadingInteger(*value) : 0;
}

void TqDBSettings::loadPrivateSettings() {
    // One visit to the read queue for all of them.
    dbQueue()->queryInDatabase([&](TqDBConnection& db) {
        for (std::size_t i = 0; i < kTimeCount; ++i) {
            // Uses the connection of this visit, where getValue() would enter the queue again from
            // inside it.
            const auto value = readValue(db, kTimeKeys[i]);
            times_[i] = value ? static_cast<std::uint64_t>(leadingInteger(*value)) : 0;
        }
    });
}

void TqDBSettings::setAllValueZero() {
    // The rows stay as they are, so loadPrivateSettings() would bring the stored times back.
    for (auto& time : times_) {
        time = 0;
    }
}

void TqDBSettings::setTime(TimeIndex index, std::uint64_t value) {
    // exchange() caches and compares in one atomic step, so when two threads set the same new
    // time, just one goes on to write the row.
    if (value == 0 || times_[index].exchange(value) == value) {
        return;
    }
    markStored(index);
    // The cache keeps the time even when the write fails: the table catches
    // up with the next different time.
    setValue(value, kTimeKeys[index]);
}

void TqDBSettings::markStored(TimeIndex index) {
    if (index == kUserMsg) {
        syncState_ |= 1;
    } else if (index == kGroup) {
        syncState_ |= 2;
    }
}

bool TqDBSettings::storeWithTime(TimeIndex index, std::uint64_t value, const TqDBBlock& store) {
    const bool moves = value != 0 && times_[index].load() != value;
    const bool committed = inTransactionCatchException([&](TqDBConnection& db) {
        store(db);
        if (moves && !writeValue(db, kTimeKeys[index], std::to_string(value))) {
            // The throw carries the failed write out of the block, so that what store() wrote is
            // rolled back with it.
            throw std::runtime_error(std::string("DBSettings key:") + kTimeKeys[index] +
                                     " was not written");
        }
    });
    if (committed && moves) {
        // With 100 cached and 200 passed, a failed transaction leaves 100 here and the same data
        // is asked for again.
        times_[index] = value;
        markStored(index);
    }
    return committed;
}
