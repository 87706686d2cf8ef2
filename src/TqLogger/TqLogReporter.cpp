/*
 * Fetches an access token with a blocking request, then hands each file's post to the HTTP client,
 * whose completion decides whether the local file goes. Log files of one run share a token, while
 * each statistics file asks for its own. On both paths a stamp taken before the read travels with
 * the completion, so deletion needs an accepting answer and an unchanged file. Addresses are asked
 * for through the settings' functions at each use. The HTTP client is held by reference and must
 * outlive the reporter and its copies.
 */
#include "TqLogger/TqLogReporter.h"

#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>

#include "Platform/TqFileIO.h"
#include "TqLogger/TqLoggerDevice.h"
#include "TqLogger/TqLoggerHttpClient.h"
#include "TqLogger/TqLoggerUtils.h"
#include "TqLogger/TqStatFile.h"

namespace {

// Log day files are uploaded whole.
constexpr std::size_t kMaxUploadSize = 256u << 20;

// Lets a path be appended directly: "a/b" becomes "a/b/", "a/b/" stays as it is, and an empty base
// becomes "/".
std::string withSlash(std::string base) {
    if (base.empty() || base.back() != '/') {
        base += '/';
    }
    return base;
}

// What identifies the content that was posted: the file may grow while the
// post is under way (the log writer appends to today's file, the statistics
// collection to an existing closed file).
struct FileStamp {
    // Stays -1 when the file cannot be examined, a size no real file has, so such a stamp never
    // equals that of an existing file.
    off_t size = -1;
    timespec modified{};

    static FileStamp of(const std::string& path) {
        FileStamp stamp;
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0) {
            stamp.size = info.st_size;
            stamp.modified = info.st_mtim;
        }
        return stamp;
    }
    bool operator==(const FileStamp& other) const {
        // Nanoseconds count too: a rewrite to the same length within the same second still shows
        // as a change if the file system records times that finely.
        return size == other.size && modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec;
    }
};

// Deletes the file the server accepted, unless it changed after it was read:
// a file that grew is posted again whole by the next run rather than losing
// what was added.
void removeAccepted(const std::string& path, const FileStamp& posted) {
    if (FileStamp::of(path) == posted) {
        TqLoggerUtils::removeFile(path);
    }
}

}  // namespace

TqLogReporter::TqLogReporter(std::string logPath, Settings settings, TqLoggerHttpClient& http)
    : logPath_(std::move(logPath)), settings_(std::move(settings)), http_(http) {}

bool TqLogReporter::isAccepted(bool answered, long status, const std::string& body) {
    // The completions pass a failed transfer in here as well, so the HTTP result is settled before
    // the body is looked at.
    if (!answered || status < 200 || status > 299) {
        return false;
    }
    // With exceptions turned off, malformed or empty text yields a discarded value, which is not
    // an object and so counts as a refusal.
    const auto answer = nlohmann::json::parse(body, nullptr, false);
    if (!answer.is_object()) {
        return false;
    }
    const auto code = answer.find("errcode");
    // The type check comes first so that only a number can match: {"errcode":0} accepts, while
    // {"errcode":"0"}, {"errcode":7} and {} leave the file in place.
    return code != answer.end() && code->is_number() && *code == 0;
}

std::optional<std::string> TqLogReporter::getTokenWithBaseURL(const std::string& baseURL) const {
    TqLoggerRequest request;
    request.url = baseURL + "GetUploadDataStateServlet";
    request.method = "GET";
    // Runs the request on the calling thread; the caller waits here until the answer or the
    // failure is in.
    const TqLoggerResponse response = http_.send(request);
    if (!response.answered || response.status < 200 || response.status > 299) {
        return std::nullopt;
    }
    const auto answer = nlohmann::json::parse(response.body, nullptr, false);
    if (!answer.is_object()) {
        return std::nullopt;
    }
    const auto token = answer.find("access_token");
    if (token == answer.end() || !token->is_string()) {
        return std::nullopt;
    }
    return token->get<std::string>();
}

std::string TqLogReporter::uploadQuery(const std::string& token, std::int32_t type) const {
    // The settings' functions may be unset, and calling an empty std::function throws, hence the
    // test before the call.
    const auto nativeId = settings_.nativeId ? settings_.nativeId() : std::nullopt;
    const std::string model = TqLoggerUtils::devicePlatform();
    const std::pair<const char*, std::string> parameters[] = {
        {"BundleId", TqLoggerUtils::bundleId()},
        {"appVersion", TqLoggerUtils::majorVersion()},
        {"appVersionCode", TqLoggerUtils::shortVersion()},
        {"osVersion", tqOsVersion()},
        {"platformModel", model},
        {"clientNativeId", nativeId.value_or("")},
        {"osName", "Mac"},
        {"access_token", token},
        {"type", std::to_string(type)},
        {"platformVendor", model},
    };
    // Builds "BundleId=...&appVersion=..." in the order of the table. Only values are escaped, so
    // the names in the table must be plain query text.
    std::string query;
    for (const auto& [name, value] : parameters) {
        if (!query.empty()) {
            query += '&';
        }
        query += name;
        query += '=';
        query += TqLoggerUtils::encodeToPercentEscapeString(value);
    }
    return query;
}

std::string TqLogReporter::partFileName(const std::string& path) {
    std::string name = std::filesystem::path(path).filename().string();
    // Cuts at the first match, not only at the end: "a.txt.1" gives "a", while "a_20240102.xlog"
    // has no match and is kept whole.
    if (const auto txt = name.find(".txt"); txt != std::string::npos) {
        name.resize(txt);
    }
    return name;
}

void TqLogReporter::uploadFiles(const std::vector<std::string>& paths, std::int32_t type) const {
    if (paths.empty()) {
        return;
    }
    const auto base = settings_.logReportURL ? settings_.logReportURL() : std::nullopt;
    if (!base) {
        return;
    }
    // Fetched once before the loop, so a failure here leaves every file of the list untouched.
    const auto token = getTokenWithBaseURL(withSlash(*base));
    if (!token) {
        return;
    }
    for (const auto& path : paths) {
        uploadFile(path, *token, type);
    }
}

void TqLogReporter::uploadFile(const std::string& path, const std::string& token,
                               std::int32_t type) const {
    const auto base = settings_.logReportURL ? settings_.logReportURL() : std::nullopt;
    if (!base) {
        return;
    }
    // Must come before the read. Whatever is appended between the two then makes the stamp differ
    // at deletion time; a stamp taken after the read could match a file whose last bytes were
    // never posted.
    const FileStamp stamp = FileStamp::of(path);
    const auto content = tq::readSmallFile(path, kMaxUploadSize);
    if (!content || content->empty()) {
        return;
    }
    const std::string url = *base + "/upload?" + uploadQuery(token, type);
    TqLoggerRequest request = TqLoggerUtils::formDataPostRequestWithURL(
        url, tq::Bytes(content->begin(), content->end()), "file", partFileName(path), false);
    // Returns without waiting for the post. The completion captures the path and stamp by value
    // and uses no member of the reporter, so it does not depend on this object still being there.
    http_.start(std::move(request), [path, stamp](const TqLoggerResponse& response) {
        if (isAccepted(response.answered, response.status, response.body)) {
            removeAccepted(path, stamp);
        }
    });
}

// The lambda also holds the shared pointer, which keeps the statistics file object alive until the
// walk has finished.
void TqLogReporter::uploadStatAgentEvent(const std::shared_ptr<TqStatFile>& statFile) const {
    if (!statFile) {
        return;
    }
    // The walk runs later on the statistics queue: it keeps its own copy.
    statFile->collectFiles([reporter = *this, statFile](const std::string& path) {
        return reporter.uploadStatWithFilePath(*statFile, path);
    });
}

// The result steers the walk rather than telling of success: true means go on to the next file,
// even when this one was skipped or its post may yet fail.
bool TqLogReporter::uploadStatWithFilePath(TqStatFile& statFile, const std::string& path) const {
    const FileStamp stamp = FileStamp::of(path);
    const auto document = statFile.readFile(path);
    if (!document) {
        return true;  // stays, and is read again by the next run
    }
    const auto base = settings_.statReportURL ? settings_.statReportURL() : std::nullopt;
    if (!base) {
        // Without an address or a token the remaining files would fail the same way, so the walk
        // ends here.
        return false;
    }
    const std::string statBase = withSlash(*base);
    const auto token = getTokenWithBaseURL(statBase);
    if (!token) {
        return false;
    }
    auto request = TqLoggerUtils::jsonPostRequestWithURL(
        statBase + "GetUploadDataServlet?access_token=" +
            TqLoggerUtils::encodeToPercentEscapeString(*token),
        *document);
    if (!request) {
        // Only this document could not be made into a request; the file stays and the walk goes
        // on.
        return true;
    }
    http_.start(std::move(*request), [path, stamp](const TqLoggerResponse& response) {
        if (isAccepted(response.answered, response.status, response.body)) {
            removeAccepted(path, stamp);
        }
    });
    return true;
}
