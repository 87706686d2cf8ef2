#pragma once

#include <optional>
#include <string>
#include <vector>

#include "UI/Browser/TqBridgeScripts.h"
#include "UI/Browser/TqWebBridge.h"

// A page of ours as the bridge front end sees it: the scripts it is given,
// in order, and what the page's queue holds when it is fetched (handed out
// once, as the page's script empties its queue).
class TqFakeWebPage final : public TqWebBridgePage {
public:
    std::vector<std::string> scripts;
    std::optional<std::string> queue;
    TqWebBridge* bridge = nullptr;

    void runBridgeScript(std::string script, TqWebBridgeCoreDelegate::ScriptDone done) override {
        const bool fetch = script == TqWebBridgeCore::webViewJavascriptFetchQueyCommand();
        scripts.push_back(std::move(script));
        if (done) {
            std::optional<std::string> answer;
            if (fetch) {
                answer = std::move(queue);
                queue.reset();
            }
            done(std::move(answer));
        }
    }
    void attachBridge(TqWebBridge* attached) override { bridge = attached; }

    // The bridge messages sent to the page so far.
    std::vector<nlohmann::ordered_json> sent() const {
        std::vector<nlohmann::ordered_json> out;
        for (const auto& script : scripts) {
            if (script.rfind(bridge_test::kDispatch, 0) == 0) {
                out.push_back(bridge_test::messageOf(script));
            }
        }
        return out;
    }
    // The scripts that answered a business call.
    std::vector<std::string> answers() const {
        std::vector<std::string> out;
        for (const auto& script : scripts) {
            if (script.rfind("__tqpcAnswer(", 0) == 0) {
                out.push_back(script);
            }
        }
        return out;
    }
};

// Something that is not a page of ours.
class TqNotAWebPage {
public:
    virtual ~TqNotAWebPage() = default;
};
