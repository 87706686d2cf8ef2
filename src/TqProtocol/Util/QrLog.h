#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "Platform/TqExport.h"
#include "Platform/TqPlatformLog.h"

// The two switches the log front reads on every call, answered by the
// service manager's delegate (which can derive from this): protocol bodies
// are logged, and lines go to the system log instead of the log files. Both
// read off while none is set.
class TqLogSwitches {
public:
    virtual ~TqLogSwitches() = default;
    virtual bool isLogPtclBody() = 0;
    virtual bool isLogLocalFile() = 0;
};

// The one logging entry point of the application. Types: 0 or 3
// information, 1 error, 2 warning, -1 protocol body; any other value is
// handed on as the level. Lines go to the output logger under the module
// "TqLog" (which filters by level and module), or to the system log while
// the local switch is on. Any thread; never fails its caller. Use the
// macros below; they pass the source position.
class TQ_PROGRAM_EXPORT QrLog {
public:
    static void file(const char* file, int type, const char* function, int lineNumber,
                     const char* format, ...) __attribute__((format(printf, 5, 6)));

    // A protocol body (type -1): logged only while body tracing is on, as
    // " body: " and the body kept literally, its secrets redacted.
    static void body(const char* file, const char* function, int lineNumber, std::string_view body);

    // Lines go to the system log instead of the log files.
    static bool isLogLocaleFile();

    // The switches in use, held weakly; asked again at every call.
    static void setSwitches(std::weak_ptr<TqLogSwitches> switches);

    // Where every line goes instead of the output logger and the system log,
    // formatted, with its type as the level (bodies as information); null
    // restores the usual way. For programs that must not write the
    // application's log files: the development server and the fuzz targets.
    static void setLineSink(tq::PlatformLogSink sink);

    // The body with the values of secret keys (passwords and password
    // forms, session keys and ids, tokens, check and SMS codes, signatures,
    // and the text of chat messages) replaced by "***": JSON members and
    // name=value pairs alike.
    static std::string redactBody(std::string_view body);

    static constexpr const char* kModule = "TqLog";
};

#define TQLOG_INFO(...) ::QrLog::file(__FILE__, 3, __func__, __LINE__, __VA_ARGS__)
#define TQLOG_WARN(...) ::QrLog::file(__FILE__, 2, __func__, __LINE__, __VA_ARGS__)
#define TQLOG_ERROR(...) ::QrLog::file(__FILE__, 1, __func__, __LINE__, __VA_ARGS__)
#define TQLOG_BODY(text) ::QrLog::body(__FILE__, __func__, __LINE__, (text))
