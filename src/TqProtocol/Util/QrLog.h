#pragma once

#include <string_view>

// The one logging entry point of the application. Types: 0 or 3
// information, 1 error, 2 warning, -1 protocol body. Use the macros below;
// they pass the source position.
class QrLog {
public:
    static void file(const char* file, int type, const char* function, int lineNumber,
                     const char* format, ...) __attribute__((format(printf, 5, 6)));

    // A protocol body (type -1): logged only while body tracing is on, with
    // the body kept literally.
    static void body(const char* file, const char* function, int lineNumber, std::string_view body);

    // Lines go to the system log instead of the log files.
    static bool isLogLocaleFile();
};

#define TQLOG_INFO(...) ::QrLog::file(__FILE__, 3, __func__, __LINE__, __VA_ARGS__)
#define TQLOG_WARN(...) ::QrLog::file(__FILE__, 2, __func__, __LINE__, __VA_ARGS__)
#define TQLOG_ERROR(...) ::QrLog::file(__FILE__, 1, __func__, __LINE__, __VA_ARGS__)
#define TQLOG_BODY(body) ::QrLog::body(__FILE__, __func__, __LINE__, (body))
