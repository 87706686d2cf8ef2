#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "TqProtocol/Util/QrLog.h"

// The error lines the log front writes while it lives ("<message>" only).
class TqLogCapture {
public:
    TqLogCapture() {
        std::lock_guard lock(mutex());
        lines().clear();
        QrLog::setLineSink([](int level, const char*, int, const char*, std::string_view message) {
            if (level == 1) {
                std::lock_guard inner(mutex());
                lines().emplace_back(message);
            }
        });
    }
    ~TqLogCapture() { QrLog::setLineSink(nullptr); }
    TqLogCapture(const TqLogCapture&) = delete;
    TqLogCapture& operator=(const TqLogCapture&) = delete;

    std::vector<std::string> errors() const {
        std::lock_guard lock(mutex());
        return lines();
    }

private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string>& lines() {
        static std::vector<std::string> all;
        return all;
    }
};
