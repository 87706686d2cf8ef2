#pragma once

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "Platform/TqExport.h"
#include "TqLogger/TqDayFileWriter.h"

class TqLoggerConfiguration;

// The single writer of log lines: drops lines above the configured level or
// of a switched-off module, and writes the rest to the day files (or, in
// console mode, to the system console). Also the forced flush and upload,
// and the walk over log files that the log upload uses. Any thread.
class TQ_EXPORT TqOutputLogger {
public:
    // The one output logger, writing below the cache log root; created on
    // first call from any thread, closed at process exit.
    static TqOutputLogger& sharedInstance();

    // `uploadAll` starts the uploads (the forced upload calls it).
    TqOutputLogger(TqLoggerConfiguration& config, TqDayFileWriter::Options files,
                   std::function<void()> uploadAll);
    ~TqOutputLogger();
    TqOutputLogger(const TqOutputLogger&) = delete;
    TqOutputLogger& operator=(const TqOutputLogger&) = delete;

    // One line, if it passes the filter: level 1 error, 2 warning, 3
    // information (0, negative values and values above 3 are written as errors).
    void module(const char* module, std::int32_t level, const char* fileName, const char* funcName,
                std::int32_t line, const char* format, va_list args)
        __attribute__((format(printf, 7, 0)));
    void module(const char* module, std::int32_t level, const char* fileName, const char* funcName,
                std::int32_t line, const char* format, ...) __attribute__((format(printf, 7, 8)));

    // Hands a finished message to the day files with the writer's level.
    void appendOutputMessage(std::string_view message, const char* module, std::int32_t kitLevel,
                             const char* fileName, const char* funcName, std::int32_t line);

    // Has the buffer written to the day file; returns at once.
    void flush();
    // flush(), then every upload, whatever the network.
    void forceUpload();
    // On the file queue: calls `callback` with the full path of every entry
    // below `folder` whose relative path contains "xlog", until it answers false.
    void uploadFile(const std::string& folder, std::function<bool(const std::string&)> callback);

    // "Error", "Warn", "Info" for 1, 2, 3; "" otherwise.
    static std::string levelString(std::int32_t level);
    // The local time now, "yyyy-MM-dd HH:mm:ss.SSS".
    std::string currentTime() const;

    TqDayFileWriter& writer();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
