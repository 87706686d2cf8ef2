#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/TqExport.h"

class TqLoggerHttpClient;
class TqStatFile;

// The uploads of log files, voip logs, crash reports (to the log server) and
// statistics files (to the statistics server). Each run asks its server for
// an access token, posts the material and deletes a local file only when
// the server accepted it; everything else stays for the next run. The
// methods block the queue they are called on while they fetch a token; the
// posts run on the HTTP client's queue, where their answers are handled.
class TQ_EXPORT TqLogReporter {
public:
    // Read afresh for every run.
    struct Settings {
        std::function<std::optional<std::string>()> logReportURL;
        std::function<std::optional<std::string>()> statReportURL;
        std::function<std::optional<std::string>()> nativeId;
    };

    // Upload kinds of the log server.
    static constexpr std::int32_t kTypeLog = 1;
    static constexpr std::int32_t kTypeVoip = 2;
    static constexpr std::int32_t kTypeCrash = 10;

    // `logPath`: the log folder, ending in "/".
    TqLogReporter(std::string logPath, Settings settings, TqLoggerHttpClient& http);

    const std::string& logPath() const { return logPath_; }

    // One token for the list, then one post per file. Nothing without files,
    // without a log server or without a token.
    void uploadFiles(const std::vector<std::string>& paths, std::int32_t type) const;
    // Posts one file as a multipart form; an empty or unreadable file stays.
    void uploadFile(const std::string& path, const std::string& token, std::int32_t type) const;
    // Every closed statistics file, one after the other on the statistics
    // queue, until a token cannot be had.
    void uploadStatAgentEvent(const std::shared_ptr<TqStatFile>& statFile) const;
    // Posts one statistics file's document. Answers false when no token
    // could be had (the remaining files wait for the next run).
    bool uploadStatWithFilePath(TqStatFile& statFile, const std::string& path) const;
    // The token the server at `baseURL` (ending in "/") hands out, or nothing.
    std::optional<std::string> getTokenWithBaseURL(const std::string& baseURL) const;

    // The query string of a file upload, every value percent-escaped.
    std::string uploadQuery(const std::string& token, std::int32_t type) const;
    // The multipart part's file name: the last path component, cut before
    // its first ".txt".
    static std::string partFileName(const std::string& path);
    // Whether a server answer accepts the material: a JSON object whose
    // "errcode" is the number 0, in a successful HTTP answer.
    static bool isAccepted(bool answered, long status, const std::string& body);

private:
    std::string logPath_;
    Settings settings_;
    TqLoggerHttpClient& http_;
};
