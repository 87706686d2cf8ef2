#include "TqProtocol/Util/QrLog.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "Platform/TqPlatformLog.h"

// Until the output logger exists, lines go through the platform's sink.
void QrLog::file(const char* file, int type, const char* function, int lineNumber,
                 const char* format, ...) {
    const int level = type == 0 ? 3 : type;
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    tq::platformLog(level, file, lineNumber, function, buffer);
}

void QrLog::body(const char*, const char*, int, std::string_view) {}

bool QrLog::isLogLocaleFile() { return false; }
