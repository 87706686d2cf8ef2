/*
 * Keeps short secrets under text keys in the desktop's Secret Service or in a JSON file, and joins
 * the two so that callers see one store. A lookup asks the Secret Service first and then the file,
 * and a secret found only in the file is moved over when the service accepts it. Failures come
 * back as an empty result or false, with libsecret errors and file problems logged on the way. The
 * file store holds no entries in memory: each operation reads the file again under its mutex.
 */
#include "Platform/TqCredentialStore.h"

#include <libsecret/secret.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>
#include <system_error>

#include "Platform/TqFileIO.h"
#include "Platform/TqPaths.h"
#include "Platform/TqPlatformLog.h"

namespace fs = std::filesystem;

namespace {

// The key is the only attribute; libsecret adds the schema name itself, so
// only this application's items match.
const SecretSchema kSchema = {
    "com.tuqora.Tuqora.Credential",
    SECRET_SCHEMA_NONE,
    {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr};

// A credentials file is a handful of short entries.
constexpr std::size_t kMaxFileSize = 1 << 20;

// Takes ownership of `error` and frees it, so callers must not touch it afterwards. Null is
// accepted and logs the operation alone.
void logSecretError(const char* operation, GError* error) {
    std::string line = std::string("secret service ") + operation + " failed";
    if (error != nullptr) {
        line += ": ";
        line += error->message;
        g_error_free(error);
    }
    TQ_PLATFORM_LOG(tq::kLogWarning, line);
}

}  // namespace

TqCredentialStore::~TqCredentialStore() = default;

TqCredentialStore& TqCredentialStore::standard() {
    // Never destroyed: secrets may be asked for until the process ends.
    static auto* store = new TqFallbackCredentialStore(
        std::make_unique<TqSecretServiceStore>(),
        std::make_unique<TqCredentialFile>(TqPaths::appConfigDir() / "credentials.json"));
    return *store;
}

// --- Secret Service ----------------------------------------------------------

bool TqSecretServiceStore::sessionBusConfigured() {
    // A variable that is set but empty counts as unset, and the check goes on to the runtime
    // folder.
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) {
        return true;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // The overload taking an error code makes a missing or unreadable path answer false instead of
    // throwing.
    std::error_code error;
    return runtime != nullptr && *runtime != '\0' &&
           fs::is_socket(fs::path(runtime) / "bus", error);
}

std::optional<std::string> TqSecretServiceStore::lookup(const std::string& key) {
    if (!sessionBusConfigured()) {
        return std::nullopt;
    }
    GError* error = nullptr;
    gchar* secret =
        secret_password_lookup_sync(&kSchema, nullptr, &error, "key", key.c_str(), nullptr);
    // A key with no item gives a null secret and no error, so a plain miss is not logged; the
    // caller gets nothing in both cases.
    if (error != nullptr) {
        logSecretError("lookup", error);
    }
    if (secret == nullptr) {
        return std::nullopt;
    }
    // Copied first, because libsecret's buffer is wiped and released by the next call.
    std::string value(secret);
    secret_password_free(secret);
    return value;
}

bool TqSecretServiceStore::store(const std::string& key, const std::string& secret) {
    if (!sessionBusConfigured()) {
        return false;
    }
    GError* error = nullptr;
    const gboolean stored =
        secret_password_store_sync(&kSchema, SECRET_COLLECTION_DEFAULT, "Tuqora login",
                                   secret.c_str(), nullptr, &error, "key", key.c_str(), nullptr);
    if (!stored || error != nullptr) {
        logSecretError("store", error);
        return false;
    }
    return true;
}

bool TqSecretServiceStore::remove(const std::string& key) {
    if (!sessionBusConfigured()) {
        return false;
    }
    GError* error = nullptr;
    // The result is ignored on purpose: it is also false when no item matched. Only `error` tells
    // a real failure, so removing an unknown key succeeds.
    secret_password_clear_sync(&kSchema, nullptr, &error, "key", key.c_str(), nullptr);
    if (error != nullptr) {
        logSecretError("removal", error);
        return false;
    }
    return true;
}

// --- File --------------------------------------------------------------------

namespace {

// The entries of the file: an object of texts; anything else reads as none.
nlohmann::json readEntries(const fs::path& file) {
    auto text = tq::readSmallFile(file, kMaxFileSize);
    if (!text) {
        return nlohmann::json::object();
    }
    // With exceptions turned off, malformed text yields a discarded value, which fails the object
    // check below just as an array or a number would.
    auto entries = nlohmann::json::parse(*text, nullptr, false);
    if (!entries.is_object()) {
        TQ_PLATFORM_LOG(tq::kLogError, "credentials file unreadable: " + file.string());
        return nlohmann::json::object();
    }
    return entries;
}

bool writeEntries(const fs::path& file, const nlohmann::json& entries) {
    if (!TqPaths::ensureDirectory(file.parent_path()) ||
        !tq::writeFileAtomically(file, entries.dump(), 0600)) {
        TQ_PLATFORM_LOG(tq::kLogError, "credentials file not written: " + file.string());
        return false;
    }
    return true;
}

}  // namespace

TqCredentialFile::TqCredentialFile(fs::path file) : file_(std::move(file)) {}

std::optional<std::string> TqCredentialFile::lookup(const std::string& key) {
    std::lock_guard lock(mutex_);
    const auto entries = readEntries(file_);
    const auto found = entries.find(key);
    // A value that is not a string counts as absent, since get<std::string>() would throw on it.
    if (found == entries.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

bool TqCredentialFile::store(const std::string& key, const std::string& secret) {
    // Held across both the read and the write; otherwise two concurrent calls could start from the
    // same entries and the later write would drop the other's change.
    std::lock_guard lock(mutex_);
    auto entries = readEntries(file_);
    entries[key] = secret;
    return writeEntries(file_, entries);
}

bool TqCredentialFile::remove(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto entries = readEntries(file_);
    // Nothing was kept under the key, so the file is left untouched and the removal counts as
    // done.
    if (entries.erase(key) == 0) {
        return true;
    }
    return writeEntries(file_, entries);
}

// --- Preferred store with fallback -------------------------------------------

TqFallbackCredentialStore::TqFallbackCredentialStore(std::unique_ptr<TqCredentialStore> preferred,
                                                     std::unique_ptr<TqCredentialStore> fallback)
    : preferred_(std::move(preferred)), fallback_(std::move(fallback)) {}

std::optional<std::string> TqFallbackCredentialStore::lookup(const std::string& key) {
    if (auto secret = preferred_->lookup(key)) {
        return secret;
    }
    auto secret = fallback_->lookup(key);
    // Kept in the file while no Secret Service ran: it moves over now.
    if (secret && preferred_->store(key, *secret)) {
        // Runs only after the preferred store has accepted the secret, so a failed move leaves the
        // file's copy in place.
        fallback_->remove(key);
    }
    return secret;
}

bool TqFallbackCredentialStore::store(const std::string& key, const std::string& secret) {
    if (preferred_->store(key, secret)) {
        // An older copy must not stay behind in the file.
        fallback_->remove(key);
        return true;
    }
    return fallback_->store(key, secret);
}

bool TqFallbackCredentialStore::remove(const std::string& key) {
    // Both removals run before the results are combined; joining the calls directly with && would
    // skip the fallback whenever the preferred store fails. Without a session bus, for instance,
    // the file entry is still erased, yet the answer is false.
    const bool fromPreferred = preferred_->remove(key);
    const bool fromFallback = fallback_->remove(key);
    return fromPreferred && fromFallback;
}
