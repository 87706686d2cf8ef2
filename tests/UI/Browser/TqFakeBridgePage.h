#pragma once

#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/TqExecutor.h"
#include "TqProtocol/Util/QrLog.h"
#include "UI/Browser/TqBridgeScripts.h"
#include "UI/Browser/TqWebBridgeCore.h"

// A page as the bridge core sees it: every script it is given noted with
// whether it came on the main thread, the batches it was asked about, and
// the handler names it refuses as the test sets them.
class TqFakeBridgePage final : public TqWebBridgeCoreDelegate {
public:
    struct Script {
        std::string text;
        bool onMain = false;
    };

    TqWebJSRefusals refuse;
    // Decides the refusals instead of `refuse` when set (a permission
    // filter under test).
    std::function<TqWebJSRefusals(const std::vector<TqWebJSMessage>&)> filter;
    // What a script evaluates to.
    std::optional<std::string> result;

    void _evaluateJavascript(std::string script, ScriptDone done) override {
        {
            std::lock_guard lock(mutex_);
            scripts_.push_back({std::move(script), TqMainThread::isMainThread()});
        }
        if (done) {
            done(result);
        }
    }
    TqWebJSRefusals webJSMessageCantFlushed(const std::vector<TqWebJSMessage>& batch) override {
        std::vector<std::string> names;
        for (const auto& message : batch) {
            names.push_back(message.handlerName.value_or("-"));
        }
        batches.push_back(std::move(names));
        return filter ? filter(batch) : refuse;
    }

    std::vector<Script> scripts() const {
        std::lock_guard lock(mutex_);
        return scripts_;
    }
    // The messages sent to the page so far, read back from their commands.
    std::vector<nlohmann::ordered_json> sent() const {
        std::vector<nlohmann::ordered_json> out;
        for (const auto& script : scripts()) {
            if (script.text.rfind(bridge_test::kDispatch, 0) == 0) {
                out.push_back(bridge_test::messageOf(script.text));
            }
        }
        return out;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        scripts_.clear();
    }

    std::vector<std::vector<std::string>> batches;

private:
    mutable std::mutex mutex_;
    std::vector<Script> scripts_;
};

// The log front's lines of every level while it lives.
class TqBridgeLogLines {
public:
    TqBridgeLogLines() {
        std::lock_guard lock(mutex());
        lines().clear();
        QrLog::setLineSink([](int, const char*, int, const char*, std::string_view message) {
            std::lock_guard inner(mutex());
            lines().emplace_back(message);
        });
    }
    ~TqBridgeLogLines() { QrLog::setLineSink(nullptr); }
    TqBridgeLogLines(const TqBridgeLogLines&) = delete;
    TqBridgeLogLines& operator=(const TqBridgeLogLines&) = delete;

    std::vector<std::string> all() const {
        std::lock_guard lock(mutex());
        return lines();
    }
    // How many lines hold `part`.
    int count(std::string_view part) const {
        int n = 0;
        for (const auto& line : all()) {
            n += line.find(part) != std::string::npos ? 1 : 0;
        }
        return n;
    }

private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string>& lines() {
        static std::vector<std::string> kept;
        return kept;
    }
};
