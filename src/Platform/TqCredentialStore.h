#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Platform/TqExport.h"

// Where the application keeps the secrets it remembers between runs (the
// remembered login credential of each account), away from the settings
// file: short texts under short key names. Every operation is safe from any
// thread; the Secret Service ones wait for D-Bus, so callers keep them off
// the main thread where they can. Neither keys' values nor secrets are ever
// logged.
class TQ_EXPORT TqCredentialStore {
public:
    virtual ~TqCredentialStore();

    // The secret under the key, or nothing.
    virtual std::optional<std::string> lookup(const std::string& key) = 0;
    // False when the secret could not be kept.
    [[nodiscard]] virtual bool store(const std::string& key, const std::string& secret) = 0;
    // False when a secret may still be kept under the key.
    virtual bool remove(const std::string& key) = 0;

    // The process's store: the desktop's Secret Service, and where none
    // answers, the file credentials.json (mode 0600) in the application's
    // configuration folder.
    static TqCredentialStore& standard();
};

// The secrets in the desktop's Secret Service (the login keyring), through
// libsecret, each an item of the schema "com.tuqora.Tuqora.Credential"
// with the key as its one attribute. Without a session bus it answers at
// once as unavailable, and never starts a bus of its own.
class TQ_EXPORT TqSecretServiceStore final : public TqCredentialStore {
public:
    std::optional<std::string> lookup(const std::string& key) override;
    [[nodiscard]] bool store(const std::string& key, const std::string& secret) override;
    bool remove(const std::string& key) override;

    // A session bus is configured (its address in the environment, or the
    // socket in the runtime folder).
    static bool sessionBusConfigured();
};

// The secrets in one JSON file that only the user can read (mode 0600,
// written whole and atomically), for machines without a Secret Service.
class TQ_EXPORT TqCredentialFile final : public TqCredentialStore {
public:
    explicit TqCredentialFile(std::filesystem::path file);

    std::optional<std::string> lookup(const std::string& key) override;
    [[nodiscard]] bool store(const std::string& key, const std::string& secret) override;
    bool remove(const std::string& key) override;

    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
    std::mutex mutex_;
};

// A preferred store with a fallback: a secret goes to the preferred one and
// leaves the fallback; only when the preferred one fails does it go to the
// fallback. A secret found only in the fallback moves to the preferred store
// when that one takes it.
class TQ_EXPORT TqFallbackCredentialStore final : public TqCredentialStore {
public:
    TqFallbackCredentialStore(std::unique_ptr<TqCredentialStore> preferred,
                              std::unique_ptr<TqCredentialStore> fallback);

    std::optional<std::string> lookup(const std::string& key) override;
    [[nodiscard]] bool store(const std::string& key, const std::string& secret) override;
    bool remove(const std::string& key) override;

private:
    std::unique_ptr<TqCredentialStore> preferred_;
    std::unique_ptr<TqCredentialStore> fallback_;
};
