#include "TqLogger/TqLoggerDevice.h"

#include <sys/utsname.h>

#include <cstdio>

std::string tqOsVersion() {
    utsname names{};
    int major = 0;
    int minor = 0;
    int patch = 0;
    if (::uname(&names) == 0) {
        // "6.1.0-18-amd64": the numbers that are there, 0 for the others.
        std::sscanf(names.release, "%d.%d.%d", &major, &minor, &patch);
    }
    char text[48];
    std::snprintf(text, sizeof(text), "%02d.%02d.%02d", major, minor, patch);
    return text;
}
