#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TqDB/Base/TqDBBase.h"
#include "TqProtocol/Org/TqOrgRecordModels.h"

// The user's pay accounts of an organisation (table payAccount), so that
// they can be shown from the store; the server is asked only while the
// stored list is empty. Accounts stored one at a time are not the user's
// own (isMyAccount stays NULL) unless the user's list names them. The
// balance and record domain are not stored.
class TqDBPayAccount final : public TqDBBase {
public:
    static constexpr std::string_view getName() { return "TqDBPayAccount"; }
    static constexpr const char* kCreateSql =
        "create table IF NOT EXISTS payAccount (payAccount text PRIMARY KEY, payAccountName text, "
        "type integer, isMyAccount integer)";

    explicit TqDBPayAccount(std::shared_ptr<TqDBQueue> dbQueue);
    std::string_view tableClassName() const override { return getName(); }

    void createTable(TqDBConnection& db) override;

    // The user's own accounts, in the engine's order.
    std::vector<TqModelPayAccount> getMyPayAccountList();
    // Replaces the user's accounts with the list, all or nothing: on a
    // failure the former accounts stay and the answer is false. A repeated
    // account keeps its last occurrence.
    bool updateMyPayAccountList(const std::vector<TqModelPayAccount>& accounts);
    std::optional<TqModelPayAccount> getPayAccountByValue(const std::string& payAccount);
    // Updates a stored account's name and type (keeping whose it is), or
    // stores a new one that is not among the user's own.
    bool updatePayAccount(const TqModelPayAccount& account);
    bool removePayAccountByValue(const std::string& payAccount);
};
