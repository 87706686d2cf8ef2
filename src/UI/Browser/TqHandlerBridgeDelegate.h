#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "UI/Browser/TqWebJSMessage.h"

// The receiver of the business calls a page makes through its window
// object "tqpc" (the window of the application's own pages, the web person
// card). Main thread only.
class TqHandlerBridgeDelegate {
public:
    // The page's callback: a code and a result (none ends the arguments the
    // page's function receives after the code).
    using JsCallback = std::function<void(std::int32_t code, std::optional<std::string> result)>;

    virtual ~TqHandlerBridgeDelegate() = default;

    // Decides the call and whether and when `callback` (empty when the page
    // gave none) runs.
    virtual void handleJsAction(const TqPcJSMessage& message, JsCallback callback) = 0;
};
