#pragma once

#include <array>
#include <atomic>
#include <concepts>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "TqDB/Base/TqDBBase.h"

// The organisation's key-value settings (table `settings`), above all the
// server times up to which each kind of data has been synchronised, so that
// the next start-up synchronisation asks only for what is newer. The 14
// times are cached: 0 until loadPrivateSettings() (the last step of the
// platform's opening), then they follow their setters. A setter ignores 0
// and the cached value, else caches the time and writes it; write it inside
// the transaction that stores the data it stands for.
class TqDBSettings final : public TqDBBase {
public:
    static constexpr std::string_view getName() { return "TqDBSettings"; }
    static constexpr const char* kCreateSql =
        "CREATE TABLE settings(s_key text PRIMARY KEY,s_value text)";

    explicit TqDBSettings(std::shared_ptr<TqDBQueue> dbQueue);
    std::string_view tableClassName() const override { return getName(); }

    void createTable(TqDBConnection& db) override;

    // Stores the value's text under the key: text as it is, a number as its
    // decimal text, an archive (tq::encodeWithCoder) as base64 of its JSON.
    bool setValue(std::string_view value, const std::string& key);
    template <std::integral T>
    bool setValue(T value, const std::string& key) {
        return setValue(std::string_view(std::to_string(value)), key);
    }
    bool setArchivedValue(const nlohmann::ordered_json& archive, const std::string& key);

    // Nothing (and an error line) for a key never written.
    std::optional<std::string> getValue(const std::string& key);
    std::optional<std::string> getStringValue(const std::string& key) { return getValue(key); }
    // Yes for a text that, after blanks, a sign and zeros, begins with Y, T
    // (either case) or a digit 1 to 9.
    bool getBoolValue(const std::string& key);
    // The leading decimal number; 0 when absent.
    std::int64_t getIntegerValue(const std::string& key);
    std::int64_t getLongValue(const std::string& key);

    void loadPrivateSettings();
    // Clears the cache only, so that the next synchronisation asks from 0
    // and the next setter writes again.
    void setAllValueZero();

    // Bit 1: a messages time was stored; bit 2: a groups time. Never cleared.
    std::uint64_t syncState() const { return syncState_.load(); }

    std::uint64_t syncUserMsgTime() const { return time(kUserMsg); }
    void setSyncUserMsgTime(std::uint64_t t) { setTime(kUserMsg, t); }
    std::uint64_t syncContactTime() const { return time(kContact); }
    void setSyncContactTime(std::uint64_t t) { setTime(kContact, t); }
    std::uint64_t syncSelfCardTime() const { return time(kSelfCard); }
    void setSyncSelfCardTime(std::uint64_t t) { setTime(kSelfCard, t); }
    std::uint64_t syncGroupTime() const { return time(kGroup); }
    void setSyncGroupTime(std::uint64_t t) { setTime(kGroup, t); }
    std::uint64_t syncTopDialogTime() const { return time(kTopDialog); }
    void setSyncTopDialogTime(std::uint64_t t) { setTime(kTopDialog, t); }
    std::uint64_t syncPermanentDialogIdsTime() const { return time(kPermanentDialogIds); }
    void setSyncPermanentDialogIdsTime(std::uint64_t t) { setTime(kPermanentDialogIds, t); }
    std::uint64_t syncDialogBeenReadTime() const { return time(kDialogBeenRead); }
    void setSyncDialogBeenReadTime(std::uint64_t t) { setTime(kDialogBeenRead, t); }
    std::uint64_t syncOrgConfigTime() const { return time(kOrgConfig); }
    void setSyncOrgConfigTime(std::uint64_t t) { setTime(kOrgConfig, t); }
    std::uint64_t syncOrgModifiedStructTime() const { return time(kOrgModifiedStruct); }
    void setSyncOrgModifiedStructTime(std::uint64_t t) { setTime(kOrgModifiedStruct, t); }
    std::uint64_t syncUpdatePackageTime() const { return time(kUpdatePackage); }
    void setSyncUpdatePackageTime(std::uint64_t t) { setTime(kUpdatePackage, t); }
    std::uint64_t syncContactInvitationTime() const { return time(kContactInvitation); }
    void setSyncContactInvitationTime(std::uint64_t t) { setTime(kContactInvitation, t); }
    std::uint64_t invitationLastReadedTime() const { return time(kInvitationLastReaded); }
    void setInvitationLastReadedTime(std::uint64_t t) { setTime(kInvitationLastReaded, t); }
    std::uint64_t orgEntityLastQueryTime() const { return time(kOrgEntityLastQuery); }
    void setOrgEntityLastQueryTime(std::uint64_t t) { setTime(kOrgEntityLastQuery, t); }
    std::uint64_t syncNoticeTime() const { return time(kNotice); }
    void setSyncNoticeTime(std::uint64_t t) { setTime(kNotice, t); }

    // The cached times in table order, with their keys in the table.
    enum TimeIndex : std::size_t {
        kUserMsg,
        kContact,
        kSelfCard,
        kGroup,
        kTopDialog,
        kPermanentDialogIds,
        kDialogBeenRead,
        kOrgConfig,
        kOrgModifiedStruct,
        kUpdatePackage,
        kContactInvitation,
        kInvitationLastReaded,
        kOrgEntityLastQuery,
        kNotice,
        kTimeCount
    };
    static const std::array<const char*, kTimeCount> kTimeKeys;

    // Synchronised data and its new time in one transaction: `store` writes
    // the data on the write connection (a failed statement, or a throw,
    // rolls everything back), the time's row is written beside it, and the
    // cached time moves only once both committed, so that data that was not
    // stored is asked for again. A time of 0 or the cached one stores the
    // data alone. Call it outside a transaction: inside one it is a
    // savepoint, and the outer transaction decides. True when committed.
    bool storeWithTime(TimeIndex index, std::uint64_t value, const TqDBBlock& store);

private:
    // The row's value on the caller's connection.
    static std::optional<std::string> readValue(TqDBConnection& db, const std::string& key);
    static bool writeValue(TqDBConnection& db, const std::string& key, std::string_view value);
    void markStored(TimeIndex index);
    std::uint64_t time(TimeIndex index) const { return times_[index].load(); }
    void setTime(TimeIndex index, std::uint64_t value);

    // The synchronisation task and the directory business objects set them
    // from their own queues.
    std::array<std::atomic<std::uint64_t>, kTimeCount> times_{};
    std::atomic<std::uint64_t> syncState_{0};
};
