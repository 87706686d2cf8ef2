#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "Platform/TqExport.h"
#include "Platform/TqTypes.h"

// The settings store: named values (strings, numbers, booleans, data,
// arrays, dictionaries) kept in one JSON file, safe to use from any thread.
// Changes are visible at once and written behind, atomically, on a queue of
// the store's own; synchronize() writes them before it returns.
class TQ_EXPORT TqUserDefaults {
public:
    // The process's store: $XDG_CONFIG_HOME/Tuqora/settings.json.
    static TqUserDefaults& standard();

    explicit TqUserDefaults(std::filesystem::path file);
    ~TqUserDefaults();
    TqUserDefaults(const TqUserDefaults&) = delete;
    TqUserDefaults& operator=(const TqUserDefaults&) = delete;

    bool hasKey(const std::string& key) const;
    // Null when absent. Data values come back as JSON binary values.
    nlohmann::json objectForKey(const std::string& key) const;
    // A string, or a number written as text.
    std::optional<std::string> stringForKey(const std::string& key) const;
    // A number, a boolean or a numeric string; 0 otherwise.
    std::int64_t integerForKey(const std::string& key) const;
    double doubleForKey(const std::string& key) const;
    // true, a non-zero number, or "YES"/"true"/"1"; false otherwise.
    bool boolForKey(const std::string& key) const;
    std::optional<tq::Bytes> dataForKey(const std::string& key) const;

    // A null value removes the key.
    void setObject(const std::string& key, nlohmann::json value);
    void setString(const std::string& key, const std::string& value);
    void setInteger(const std::string& key, std::int64_t value);
    void setDouble(const std::string& key, double value);
    void setBool(const std::string& key, bool value);
    void setData(const std::string& key, const tq::Bytes& value);
    void removeObjectForKey(const std::string& key);

    // Writes what changed; answers false when the file could not be written.
    bool synchronize();

    const std::filesystem::path& file() const;

    // Drops the values in memory and loads `file` instead: for tests that
    // give each case a fresh settings folder.
    void reopen(std::filesystem::path file);

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};
