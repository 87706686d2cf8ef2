#pragma once

#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/TqExport.h"
#include "Platform/TqTypes.h"

// An HTTP request the framework's uploads send: built here, sent by the
// upload code on the HTTP client.
struct TQ_EXPORT TqLoggerRequest {
    std::string url;
    std::string method = "GET";
    std::vector<std::pair<std::string, std::string>> headers;  // in the order added
    tq::Bytes body;
    bool handleCookies = true;  // false: cookies neither sent nor stored

    // The value of the first header of that name (compared without case), or nothing.
    std::optional<std::string> header(const std::string& name) const;
};

// The logging framework's own stateless helpers: bundle and device values,
// folders and files, upload requests and the statistics records. The
// application has helpers of its own and does not call these.
class TQ_EXPORT TqLoggerUtils {
public:
    // Bundle and device values.
    static std::string bundleId();
    static std::string majorVersion();    // the version for people ("4.0.4")
    static std::string shortVersion();    // the build number
    static std::string devicePlatform();  // the machine's hardware class, such as "x86_64"
    // Every byte other than a letter, a digit, "-", "_", "." or "~" as %XX.
    static std::string encodeToPercentEscapeString(const std::string& text);

    // Folders, each ending in "/": the document log root (statistics) and
    // the cache log root (log files, crash reports, voip logs).
    static std::string getLogPath();
    static std::string getCacheLogPath();

    // Files.
    static bool fileExist(const std::string& path);  // something that is not a folder
    static bool dirExist(const std::string& path);
    // True when the folder exists or could be made with its parents.
    static bool createDir(const std::string& path);
    // True when a file exists or an empty one could be made.
    static bool creatFile(const std::string& path);

    // Called with a full path; answers false to end the walk.
    using PathCallback = std::function<bool(const std::string& path)>;
    // Walks the folder and every subfolder (folders and files, in the file
    // system's order) and calls the callback with each entry that passes:
    // with `expectType` 0 those whose path relative to the folder contains
    // `filter`, otherwise those whose relative path does not contain it and
    // does not end in ".DS_Store". An empty filter passes everything.
    static void enumerateDir(const std::string& folder, const std::string& filter, int expectType,
                             const PathCallback& callback);
    static void enumerateDirFilter(const std::string& folder, const std::string& filter,
                                   const PathCallback& callback);
    static void enumerateDirNonFilter(const std::string& folder, const std::string& filter,
                                      const PathCallback& callback);
    static void move(const std::string& source, const std::string& destination);
    // Appends the source's bytes to the existing destination; answers
    // whether every byte was appended.
    static bool append(const std::string& source, const std::string& destination);
    static void removeFile(const std::string& path);
    // Closes the folder's writing files: each "X.tmp" is appended to an
    // existing "X" and deleted, or renamed to "X".
    static void copyWriteFileToReadFile(const std::string& folder);
    // copyWriteFileToReadFile(), then the callback with every entry whose
    // path does not contain "tmp". Nothing without a callback.
    static void processReadAndWriteFileWithDir(const std::string& folder,
                                               const PathCallback& callback);

    // Requests.
    // A POST of the object as compact JSON; nothing without a URL.
    static std::optional<TqLoggerRequest> jsonPostRequestWithURL(
        const std::optional<std::string>& url, const nlohmann::json& parameters);
    // One multipart form part holding the data as a file.
    static tq::Bytes bodyDataWithPostData(const tq::Bytes& data, const std::string& boundary,
                                          const std::string& key, const std::string& filename);
    // A multipart POST of the data; the body is never compressed, whatever
    // `compress` says.
    static TqLoggerRequest formDataPostRequestWithURL(const std::string& url, const tq::Bytes& data,
                                                      const std::string& key,
                                                      const std::string& filename, bool compress);

    // Statistics records: nine decimal digits of the data's length, then
    // the data under RC4 with `key`'s bytes, a fresh key schedule per record.
    static tq::Bytes encryptData(const tq::Bytes& data, const std::string& key);
    // The data of every readable record, in order; stops at the first
    // record whose length is damaged or runs past the end.
    static tq::Bytes decryptData(const tq::Bytes& data, const std::string& key);
};
