/*
 * Holds settings as one JSON object in memory and mirrors it to a file. Getters copy a value out
 * under the mutex and convert it to the type asked for; setters end in setObject, which changes
 * the object, raises the version and sees that a write is queued on the writer thread. That write
 * and synchronize() run the same function, which copies the text under the mutex and goes to the
 * disk with only writeMutex held. Comparing version with writtenVersion tells whether the file is
 * behind.
 */
#include "Platform/TqUserDefaults.h"

#include <charconv>
#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>

#include "Platform/TqBase64.h"
#include "Platform/TqExecutor.h"
#include "Platform/TqFileIO.h"
#include "Platform/TqPaths.h"
#include "Platform/TqPlatformLog.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// JSON text has no binary type: data is written as {"$data": "<base64>"}.
constexpr const char* kDataKey = "$data";

// Rebuilds the value recursively, so binary data is found at any depth of objects and arrays.
json encodeForFile(const json& value) {
    if (value.is_binary()) {
        // The two bytes 01 02 become {"$data": "AQI="}.
        return json{
            {kDataKey, tq::base64Encode(value.get_binary().data(), value.get_binary().size())}};
    }
    if (value.is_object()) {
        json out = json::object();
        for (auto it = value.begin(); it != value.end(); ++it) {
            out[it.key()] = encodeForFile(it.value());
        }
        return out;
    }
    if (value.is_array()) {
        json out = json::array();
        for (const auto& element : value) {
            out.push_back(encodeForFile(element));
        }
        return out;
    }
    return value;
}

json decodeFromFile(const json& value) {
    if (value.is_object()) {
        // Only an object with this single member is taken for data; one with further members, or
        // whose text does not decode, is read as an ordinary object.
        if (value.size() == 1 && value.contains(kDataKey) && value[kDataKey].is_string()) {
            if (auto bytes = tq::base64Decode(value[kDataKey].get<std::string>())) {
                return json::binary(std::move(*bytes));
            }
        }
        json out = json::object();
        for (auto it = value.begin(); it != value.end(); ++it) {
            out[it.key()] = decodeFromFile(it.value());
        }
        return out;
    }
    if (value.is_array()) {
        json out = json::array();
        for (const auto& element : value) {
            out.push_back(decodeFromFile(element));
        }
        return out;
    }
    return value;
}

}  // namespace

struct TqUserDefaults::Impl : std::enable_shared_from_this<Impl> {
    mutable std::mutex mutex;
    fs::path file;
    json values = json::object();
    std::uint64_t version = 0;         // bumped by every change
    std::uint64_t writtenVersion = 0;  // what the file holds
    // True from the moment a write is posted until write() starts copying, so a burst of changes
    // queues one write.
    bool flushQueued = false;

    // Taken before `mutex` wherever both are needed; the opposite order could deadlock.
    std::mutex writeMutex;  // one writer of the file at a time

    // One writer thread for every store of the process; it outlives them all,
    // so a store may end while its write is queued.
    static TqExecutor& writer() {
        static auto* queue = new TqSerialQueue("TqUserDefaults");
        return *queue;
    }

    // Answers what went wrong, for the caller to log once it holds no lock:
    // the log path reads this very store.
    std::string load() {
        const auto text = tq::readSmallFile(file);
        if (!text) {
            return {};  // a first start: no file yet
        }
        // With exceptions off, broken text gives a discarded value, which is no object; valid JSON
        // of another kind, such as a bare array, is set aside in the same way.
        json parsed = json::parse(*text, nullptr, false);
        if (parsed.is_object()) {
            values = decodeFromFile(parsed);
            return {};
        }
        // Keep the damaged file for a look later; start from nothing.
        const fs::path aside = file.string() + ".corrupt-" + std::to_string(std::time(nullptr));
        std::error_code error;
        fs::rename(file, aside, error);
        return "settings file unreadable, set aside as " + aside.string();
    }

    // Call with the mutex held through `lock`. It may come back released, so the caller must not
    // touch the values afterwards.
    void changed(std::unique_lock<std::mutex>& lock) {
        ++version;
        if (flushQueued) {
            return;
        }
        flushQueued = true;
        lock.unlock();
        // The weak pointer lets a store end with its write still queued; its destructor makes a
        // write of its own.
        writer().post([weak = weak_from_this()] {
            if (auto self = weak.lock()) {
                self->write();
            }
        });
    }

    bool write() {
        std::lock_guard writing(writeMutex);
        std::string text;
        std::uint64_t snapshotVersion;
        fs::path target;
        {
            std::lock_guard lock(mutex);
            // Cleared before the values are copied, under the same lock: a change that comes later
            // queues a new write instead of relying on this one.
            flushQueued = false;
            // Also the way out for a queued write that synchronize() has overtaken.
            if (version == writtenVersion) {
                return true;
            }
            // Remembers which state the text shows. If version 5 is copied and a setter makes it 6
            // during the disk write, writtenVersion becomes 5 and the next write still sees a
            // difference. After a failed write it stays as it was, so a later call tries again.
            snapshotVersion = version;
            text = encodeForFile(values).dump(2);
            target = file;
        }
        if (!TqPaths::ensureDirectory(target.parent_path()) ||
            !tq::writeFileAtomically(target, text)) {
            tq::platformLog(tq::kLogError, __FILE__, __LINE__, __func__,
                            "cannot write settings file " + target.string());
            return false;
        }
        std::lock_guard lock(mutex);
        if (file == target) {
            writtenVersion = snapshotVersion;
        }
        return true;
    }
};

TqUserDefaults& TqUserDefaults::standard() {
    // Never destroyed: the logger and other late users may still read it
    // during exit. Whatever changed is written when the process exits.
    static TqUserDefaults* store = [] {
        // What the store reports while it starts waits until it exists.
        tq::PlatformLogHold hold;
        auto* created = new TqUserDefaults(TqPaths::appConfigDir() / "settings.json");
        std::atexit([] { TqUserDefaults::standard().synchronize(); });
        return created;
    }();
    // Must stay outside the initialiser: a sink that reads this store calls standard() again,
    // which would wait on the unfinished creation.
    tq::releaseHeldPlatformLog();
    return *store;
}

TqUserDefaults::TqUserDefaults(fs::path file) : impl_(std::make_shared<Impl>()) {
    impl_->file = std::move(file);
    if (const std::string problem = impl_->load(); !problem.empty()) {
        TQ_PLATFORM_LOG(tq::kLogError, problem);
    }
}

TqUserDefaults::~TqUserDefaults() { synchronize(); }

const fs::path& TqUserDefaults::file() const { return impl_->file; }

void TqUserDefaults::reopen(fs::path file) {
    // Pending changes go to the old file before its values are dropped.
    synchronize();
    std::string problem;
    {
        // Waits for a write under way, so the file is not switched in the middle of one.
        std::lock_guard writing(impl_->writeMutex);
        std::lock_guard lock(impl_->mutex);
        impl_->file = std::move(file);
        impl_->values = json::object();
        // Equal versions mark the loaded values as already written; a write still queued from
        // before then finds nothing to do.
        impl_->version = impl_->writtenVersion = 0;
        problem = impl_->load();
    }
    if (!problem.empty()) {
        TQ_PLATFORM_LOG(tq::kLogError, problem);
    }
}

bool TqUserDefaults::synchronize() { return impl_->write(); }

bool TqUserDefaults::hasKey(const std::string& key) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->values.contains(key);
}

json TqUserDefaults::objectForKey(const std::string& key) const {
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->values.find(key);
    // A missing key gives null, which the typed getters turn into their empty or zero answer.
    return it == impl_->values.end() ? json() : *it;
}

std::optional<std::string> TqUserDefaults::stringForKey(const std::string& key) const {
    const json value = objectForKey(key);
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (value.is_number()) {
        // The number 5 gives "5"; booleans, arrays and objects give no string.
        return value.dump();
    }
    return std::nullopt;
}

std::int64_t TqUserDefaults::integerForKey(const std::string& key) const {
    const json value = objectForKey(key);
    if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        // Drops the fraction, so 2.9 gives 2 and -2.9 gives -2.
        return static_cast<std::int64_t>(value.get<double>());
    }
    if (value.is_boolean()) {
        return value.get<bool>() ? 1 : 0;
    }
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        std::int64_t out = 0;
        // Reads the leading digits: "42px" gives 42. Text that starts with anything else but a
        // minus sign and digits, or a number too large for 64 bits, leaves 0.
        std::from_chars(text.data(), text.data() + text.size(), out);
        return out;
    }
    return 0;
}

double TqUserDefaults::doubleForKey(const std::string& key) const {
    const json value = objectForKey(key);
    if (value.is_number()) {
        return value.get<double>();
    }
    if (value.is_boolean()) {
        return value.get<bool>() ? 1.0 : 0.0;
    }
    if (value.is_string()) {
        // Unlike from_chars, strtod skips leading spaces and takes its decimal point from the C
        // locale; text without a number gives 0.0.
        return std::strtod(value.get_ref<const std::string&>().c_str(), nullptr);
    }
    return 0.0;
}

bool TqUserDefaults::boolForKey(const std::string& key) const {
    const json value = objectForKey(key);
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    if (value.is_number()) {
        return value.get<double>() != 0.0;
    }
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        // The match is exact, so "TRUE" and "2" are false, although the number 2 is true.
        return text == "YES" || text == "yes" || text == "true" || text == "1";
    }
    return false;
}

std::optional<tq::Bytes> TqUserDefaults::dataForKey(const std::string& key) const {
    const json value = objectForKey(key);
    if (value.is_binary()) {
        const auto& binary = value.get_binary();
        return tq::Bytes(binary.begin(), binary.end());
    }
    return std::nullopt;
}

void TqUserDefaults::setObject(const std::string& key, json value) {
    std::unique_lock lock(impl_->mutex);
    // Null means removal, which is how removeObjectForKey works. Removing an absent key changes
    // nothing and queues no write, while storing a value equal to the old one still counts as a
    // change.
    if (value.is_null()) {
        if (impl_->values.erase(key) == 0) {
            return;
        }
    } else {
        impl_->values[key] = std::move(value);
    }
    impl_->changed(lock);
}

void TqUserDefaults::setString(const std::string& key, const std::string& value) {
    setObject(key, value);
}

void TqUserDefaults::setInteger(const std::string& key, std::int64_t value) {
    setObject(key, value);
}

void TqUserDefaults::setDouble(const std::string& key, double value) { setObject(key, value); }

void TqUserDefaults::setBool(const std::string& key, bool value) { setObject(key, value); }

void TqUserDefaults::setData(const std::string& key, const tq::Bytes& value) {
    // Stored as JSON's binary kind, the only one dataForKey answers; a plain string there gives
    // nothing.
    setObject(key, json::binary(value));
}

void TqUserDefaults::removeObjectForKey(const std::string& key) { setObject(key, json()); }
