/*
 * Works on the payAccount rows in blocks handed to the database queue: lookups through
 * queryInDatabase, single writes through updateDatabase, the replacement of the user's list
 * through one transaction. Each block captures the method's locals by reference and leaves its
 * result there for the method to return. isMyAccount = 1 sets the user's own accounts apart: the
 * list methods filter on it, while those for a single account go by the payAccount key alone.
 */
#include "TqDB/Org/TqDBPayAccount.h"

#include <cstdint>
#include <stdexcept>

#include "TqProtocol/Util/QrLog.h"

namespace {

TqModelPayAccount readAccount(const TqDBResultSet& row) {
    TqModelPayAccount account;
    account.payAccount = row.stringForColumn("payAccount");
    account.payAccountName = row.stringForColumn("payAccountName");
    // Written as an unsigned 32-bit value, read back as a signed one.
    account.type = row.intForColumn("type");
    return account;
}

void logFailure(TqDBConnection& db, const char* operation) {
    TQLOG_ERROR("%s Err %d: %s", operation, db.lastErrorCode(), db.lastErrorMessage().c_str());
}

}  // namespace

TqDBPayAccount::TqDBPayAccount(std::shared_ptr<TqDBQueue> dbQueue) : TqDBBase(std::move(dbQueue)) {}

void TqDBPayAccount::createTable(TqDBConnection& db) {
    if (!tableIsExist(db, "payAccount") && !db.executeUpdate(kCreateSql)) {
        logFailure(db, "TqDBPayAccount createTable");
    }
}

std::vector<TqModelPayAccount> TqDBPayAccount::getMyPayAccountList() {
    std::vector<TqModelPayAccount> accounts;
    dbQueue()->queryInDatabase([&](TqDBConnection& db) {
        auto rows = db.executeQuery("SELECT ALL * FROM payAccount WHERE isMyAccount = 1");
        while (rows.next()) {
            accounts.push_back(readAccount(rows));
        }
    });
    return accounts;
}

bool TqDBPayAccount::updateMyPayAccountList(const std::vector<TqModelPayAccount>& accounts) {
    // One transaction: a failure part-way leaves the former list whole
    // rather than a list with some accounts gone.
    return inTransactionCatchException([&](TqDBConnection& db) {
        // Only rows marked 1 go: an account dropped from the user's list vanishes altogether,
        // while one stored singly stays. An empty list just clears the user's own.
        if (!db.executeUpdate("DELETE FROM payAccount WHERE isMyAccount = 1")) {
            logFailure(db, "updateMyPayAccountList");
            // Throwing is how the block makes the transaction fail; a plain return would count as
            // success.
            throw std::runtime_error("the former accounts were not removed");
        }
        for (const auto& account : accounts) {
            // The key may already be held by a singly stored account or an earlier entry of this
            // list, where a plain INSERT would break on the primary key.
            if (!db.executeUpdate("REPLACE INTO payAccount(payAccount, payAccountName, type, "
                                  "isMyAccount) values (?,?,?,?)",
                                  account.payAccount, account.payAccountName,
                                  static_cast<std::uint32_t>(account.type), 1)) {
                logFailure(db, "updateMyPayAccountList");
                throw std::runtime_error("an account was not stored");
            }
        }
    });
}

std::optional<TqModelPayAccount> TqDBPayAccount::getPayAccountByValue(
    const std::string& payAccount) {
    std::optional<TqModelPayAccount> account;
    dbQueue()->queryInDatabase([&](TqDBConnection& db) {
        auto rows =
            db.executeQuery("SELECT ALL * FROM payAccount WHERE payAccount = ?", payAccount);
        if (rows.next()) {
            account = readAccount(rows);
        }
    });
    return account;
}

bool TqDBPayAccount::updatePayAccount(const TqModelPayAccount& account) {
    bool ok = false;
    dbQueue()->updateDatabase([&](TqDBConnection& db) {
        // A type of -1 goes into the column as 4294967295.
        const auto type = static_cast<std::uint32_t>(account.type);
        const bool exists =
            db.executeQuery("SELECT null From payAccount where payAccount = ?", account.payAccount)
                .next();
        // REPLACE on a stored account would write a fresh row with isMyAccount NULL and drop it
        // from the user's list, so an existing row is updated in place.
        ok = exists ? db.executeUpdate(
                          "UPDATE payAccount SET payAccountName = ?, type = ? WHERE payAccount = ?",
                          account.payAccountName, type, account.payAccount)
                    : db.executeUpdate(
                          "REPLACE INTO payAccount(payAccount, payAccountName, type) values(?,?,?)",
                          account.payAccount, account.payAccountName, type);
        if (!ok) {
            logFailure(db, "updatePayAccount");
        }
    });
    return ok;
}

bool TqDBPayAccount::removePayAccountByValue(const std::string& payAccount) {
    bool ok = false;
    dbQueue()->updateDatabase([&](TqDBConnection& db) {
        // An unknown account is no failure: the statement succeeds without removing a row.
        ok = db.executeUpdate("DELETE FROM payAccount WHERE payAccount = ?", payAccount);
        if (!ok) {
            logFailure(db, "removePayAccountByValue");
        }
    });
    return ok;
}
