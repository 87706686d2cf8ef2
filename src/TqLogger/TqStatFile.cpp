/*
 * Buffers statistics events in memory, writes them as encrypted records to day files and turns
 * closed files into upload documents. appendStatAgentEvent fills the buffer, and flush serializes
 * it under the mutex and posts the write to the statistics queue. collectFiles and readFile run on
 * that queue too, so reading does not overlap with those writes. Queue tasks hold the shared Files
 * object and never the TqStatFile itself.
 */
#include "TqLogger/TqStatFile.h"

#include <ctime>
#include <future>
#include <nlohmann/json.hpp>

#include "Platform/TqClock.h"
#include "Platform/TqExecutor.h"
#include "Platform/TqFileIO.h"
#include "Platform/TqPlatformLog.h"
#include "Platform/TqUserDefaults.h"
#include "TqLogger/DataTqLogger.h"
#include "TqLogger/StringTqLogger.h"
#include "TqLogger/TqLoggerDevice.h"
#include "TqLogger/TqLoggerMgr.h"
#include "TqLogger/TqLoggerUtils.h"

namespace {

// A day file is read whole for its upload.
constexpr std::size_t kMaxReadSize = 256u << 20;

bool isUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        std::uint32_t point = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            point = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            point = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            point = c & 0x07;
        } else {
            return false;
        }
        // The last byte needed is text[i + extra]: a two-byte character at 0 needs a size of at
        // least 2.
        if (i + extra >= text.size()) {
            return false;
        }
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            point = (point << 6) | (next & 0x3F);
        }
        static constexpr std::uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
        // Refuses overlong forms, surrogates and points past the Unicode range: C0 80 decodes to
        // 0, below the 0x80 that two bytes must reach.
        if (point < kSmallest[extra] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

// Today's date as the day files are named: local "yyyy-MM-dd".
std::string today() {
    const std::time_t now = std::chrono::system_clock::to_time_t(TqClock::shared().wallNow());
    std::tm parts{};
    ::localtime_r(&now, &parts);
    char text[16];
    std::strftime(text, sizeof(text), "%Y-%m-%d", &parts);
    return text;
}

// Each event as its JSON object followed by a line feed and a zero byte.
tq::Bytes recordData(const std::vector<TqModelStatDataEvent>& events) {
    tq::Bytes data;
    for (const auto& event : events) {
        const nlohmann::json object = {{"type", event.type},
                                       {"key", event.key},
                                       {"value", event.value},
                                       {"domain", event.domain()},
                                       {"userUniId", event.userUniId}};
        // Bytes that are not UTF-8 are replaced instead of throwing. Line feeds inside strings are
        // escaped, so the one added below reliably separates events.
        const std::string text =
            object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        data.insert(data.end(), text.begin(), text.end());
        data.push_back('\n');
        data.push_back('\0');
    }
    return data;
}

}  // namespace

struct TqStatFile::Files {
    std::optional<std::string> key;
    std::string folder;  // ends in "/"
    DeviceSource device;
    SizeAlarm sizeAlarm;

    std::string logPath() const {
        TqLoggerUtils::createDir(folder);
        return folder;
    }

    std::string logFileName() const {
        // The date is taken when the write runs, so events buffered before midnight can land in
        // the next day's file.
        const std::string path = logPath() + today() + ".txt.tmp";
        TqLoggerUtils::creatFile(path);
        return path;
    }

    // Needs a key, as it is dereferenced unchecked; flush posts nothing without one.
    void writeRecord(const tq::Bytes& data) const {
        const std::string path = logFileName();
        const tq::Bytes record = TqLoggerUtils::encryptData(data, *key);
        TqFileAppend file(path, true);
        if (!file.isOpen()) {
            TQ_PLATFORM_LOG(tq::kLogWarning, "statistics file cannot be opened");
            return;
        }
        // A record cut short would hide every record after it from the reader.
        if (!file.write(
                std::string_view(reinterpret_cast<const char*>(record.data()), record.size()))) {
            TQ_PLATFORM_LOG(tq::kLogWarning, "statistics record not written");
            return;
        }
        // Strictly above the threshold, and again for each later record in the same file.
        if (file.sizeBefore() + record.size() >
                static_cast<std::uint64_t>(TqUploadLogFileMaxSize) &&
            sizeAlarm) {
            sizeAlarm();
        }
    }

    std::optional<nlohmann::json> readFile(const std::string& path) const {
        const auto content = tq::readSmallFile(path, kMaxReadSize);
        if (!content || content->empty() || !key) {
            return std::nullopt;
        }
        const tq::Bytes bytes(content->begin(), content->end());
        const tq::Bytes plain = TqLoggerUtils::decryptData(bytes, *key);
        // Content without a decodable record is taken as plain text: a file starting with "{"
        // fails the digit check and is parsed as it stands.
        const std::string_view text =
            plain.empty()
                ? std::string_view(*content)
                : std::string_view(reinterpret_cast<const char*>(plain.data()), plain.size());
        if (!isUtf8(text)) {
            return std::nullopt;
        }
        nlohmann::json events = nlohmann::json::array();
        std::size_t at = 0;
        // The zero byte after each line feed starts the next piece: "A\n\0B\n\0" splits into "A",
        // "\0B" and "\0", and removing it leaves A, B and an empty piece. A last piece without a
        // line feed is read too, after which at passes the size and the loop ends.
        while (at <= text.size()) {
            auto end = text.find('\n', at);
            if (end == std::string_view::npos) {
                end = text.size();
            }
            std::string piece(text.substr(at, end - at));
            at = end + 1;
            std::erase(piece, '\0');
            // Pieces that log_json gives no value for are skipped, so one bad line does not cost
            // the file.
            if (auto event = tq::log_json(piece)) {
                events.push_back(std::move(*event));
            }
        }
        const Device values = device ? device() : Device{};
        nlohmann::json info = {
            {"clientNativeId", values.clientNativeId},
            {"osName", "Mac"},
            {"osVersion", tqOsVersion()},
            {"appVersion", TqLoggerUtils::majorVersion()},
            {"appVersionCode", values.appVersionCode},
            {"platformVendor", "Apple"},
            {"platformModel", TqLoggerUtils::devicePlatform()},
            {"data", std::move(events)},
        };
        return nlohmann::json{{"behaviorInfo", nlohmann::json::array({std::move(info)})}};
    }
};

// cryptoKey_ copies the key before files_ moves it away; this holds because the class declares
// them in that order. A folder "a/b" becomes "a/b/", while an empty one stays empty.
TqStatFile::TqStatFile(std::optional<std::string> cryptoKey, std::string folder,
                       DeviceSource device, SizeAlarm sizeAlarm)
    : cryptoKey_(cryptoKey),
      files_(std::make_shared<Files>(Files{
          std::move(cryptoKey), folder.empty() || folder.back() == '/' ? folder : folder + "/",
          std::move(device), std::move(sizeAlarm)})),
      statQueue_(std::make_shared<TqSerialQueue>("com.tuqora.logger.queue")) {
    statArray_.reserve(kBufferedEvents);
}

TqStatFile::~TqStatFile() = default;

std::optional<std::string> TqStatFile::deriveKey(const std::string& nativeId,
                                                 TqUserDefaults& defaults) {
    if (nativeId.empty()) {
        return std::nullopt;
    }
    // The first 16 characters of the digest text serve as the key for both encryptions below.
    const std::string nativeIdKey = tq::log_ase256(nativeId).substr(0, 16);
    auto stored = defaults.stringForKey(kStoreKey);
    // Created once and then reused; replacing the stored value would change the key and leave
    // older files undecodable.
    if (!stored || stored->empty()) {
        const std::string random = tq::log_random(32);
        const auto sealed =
            tq::log_aes256Encrypt(tq::Bytes(random.begin(), random.end()), nativeIdKey);
        if (!sealed) {
            return std::nullopt;
        }
        stored = tq::log_base64Encoding(*sealed);
        defaults.setString(kStoreKey, *stored);
        defaults.synchronize();
    }
    // The stored value is encrypted once more, not decrypted, so new and existing installations
    // take the same step from here.
    const auto key = tq::log_aes256Encrypt(tq::dataWithBase64EncodingString(*stored), nativeIdKey);
    if (!key) {
        return std::nullopt;
    }
    return std::string(key->begin(), key->end());
}

void TqStatFile::appendStatAgentEvent(const TqModelStatDataEvent& event) {
    if (!cryptoKey_) {
        return;
    }
    bool full = false;
    {
        std::lock_guard lock(mutex_);
        statArray_.push_back(event);
        full = statArray_.size() >= kBufferedEvents;
    }
    // Called after the lock is released, since flush takes the same non-recursive mutex. If two
    // threads get here, the second may find the buffer empty, and flush returns.
    if (full) {
        flush();
    }
}

tq::Bytes TqStatFile::jsonData() const {
    std::lock_guard lock(mutex_);
    return recordData(statArray_);
}

void TqStatFile::flush() {
    tq::Bytes data;
    {
        // Serializing and clearing under one lock keeps an event added meanwhile from being
        // cleared unwritten or written twice.
        std::lock_guard lock(mutex_);
        data = recordData(statArray_);
        if (data.empty()) {
            return;
        }
        statArray_.clear();
    }
    if (!cryptoKey_) {
        return;
    }
    statQueue_->post([files = files_, data = std::move(data)] { files->writeRecord(data); });
}

void TqStatFile::collectFiles(FileCallback callback) {
    statQueue_->post([files = files_, callback = std::move(callback)] {
        TqLoggerUtils::processReadAndWriteFileWithDir(files->logPath(), callback);
    });
}

std::optional<nlohmann::json> TqStatFile::readFile(const std::string& path) {
    // Waiting on the queue from one of its own tasks would block for ever, as the posted read
    // could not start.
    if (statQueue_->isCurrent()) {
        return files_->readFile(path);
    }
    // A promise can only be moved; sharing it makes the task copyable.
    auto promise = std::make_shared<std::promise<std::optional<nlohmann::json>>>();
    auto result = promise->get_future();
    statQueue_->post(
        [files = files_, path, promise] { promise->set_value(files->readFile(path)); });
    return result.get();
}

std::string TqStatFile::logFileName() { return files_->logFileName(); }

std::string TqStatFile::getLogPath() { return files_->logPath(); }
