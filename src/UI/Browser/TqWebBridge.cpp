/*
 * Ties one page to one message core and passes traffic both ways. Outgoing sends go to the core,
 * which returns each finished script through _evaluateJavascript to be run in the page. Incoming
 * calls arrive as a refused navigation that triggers a fetch of the page's queue, and the fetched
 * text goes back to the core. Business calls of the page object bypass the core and answer through
 * their own script. A document counter and weak pointers decide whether a late answer may still
 * reach the page.
 */
#include "UI/Browser/TqWebBridge.h"

#include <utility>

#include "TqProtocol/Util/QrLog.h"

TqWebBridge::TqWebBridge() = default;

// The core can outlive this object, because a running queue fetch holds it, so its pointer back
// must be cleared. The page is unbound for the same reason, unless pageGone() has already cleared
// page_.
TqWebBridge::~TqWebBridge() {
    if (base_) {
        base_->setDelegate(nullptr);
    }
    if (page_ != nullptr) {
        page_->attachBridge(nullptr);
    }
}

void TqWebBridge::logBadWebView() {
    TQLOG_ERROR("TqWebBridge: Unknown web view type; no bridge made");
}

// Must run before handlers are registered or anything is sent, since those calls use base_ without
// a check; bindWith keeps that order.
void TqWebBridge::_platformSpecificSetup(TqWebBridgePage* page) {
    page_ = page;
    page_->attachBridge(this);
    base_ = TqWebBridgeCore::create();
    base_->setDelegate(this);
}

// Clearing page_ keeps the destructor and later scripts off the page, and the new document number
// makes business answers still pending drop out.
void TqWebBridge::pageGone() {
    page_ = nullptr;
    ++document_;
}

// --- Sending ---------------------------------------------------------------

void TqWebBridge::send(std::optional<Json> data, Reply responseCallback) {
    base_->sendData(std::move(data), std::move(responseCallback), std::nullopt);
}

void TqWebBridge::callHandler(std::string handlerName, std::optional<Json> data,
                              Reply responseCallback) {
    base_->sendData(std::move(data), std::move(responseCallback), std::move(handlerName));
}

void TqWebBridge::sendMenuMessage(TqWebJSMenuMessage message) {
    base_->sendMenuMessage(std::move(message));
}

void TqWebBridge::registerHandler(const std::string& handlerName, Handler handler) {
    // Registering a name again replaces its earlier handler.
    base_->messageHandlers()[handlerName] = std::move(handler);
}

void TqWebBridge::removeHandler(const std::string& handlerName) {
    base_->messageHandlers().erase(handlerName);
}

void TqWebBridge::disableJavscriptAlertBoxSafetyTimeout() {
    base_->disableJavscriptAlertBoxSafetyTimeout();
}

void TqWebBridge::_evaluateJavascript(std::string script, ScriptDone done) {
    if (page_ == nullptr) {
        // Without a page the waiting caller is answered at once with nothing, inside this call, so
        // a queue fetch still ends.
        if (done) {
            done(std::nullopt);
        }
        return;
    }
    if (!done) {
        page_->runBridgeScript(std::move(script), {});
        return;
    }
    // The page answers later: an answer after the bridge went is dropped.
    page_->runBridgeScript(std::move(script), [weak = weak_from_this(), done = std::move(done)](
                                                  std::optional<std::string> result) {
        // Held while the answer runs: a handler may let the page host
        // release the bridge.
        if (const auto self = weak.lock()) {
            done(std::move(result));
        }
    });
}

TqWebJSRefusals TqWebBridge::webJSMessageCantFlushed(const std::vector<TqWebJSMessage>& batch) {
    return tqJSMessageCantFlushed(batch);
}

TqWebJSRefusals TqWebBridge::tqJSMessageCantFlushed(const std::vector<TqWebJSMessage>&) {
    return {};
}

void TqWebBridge::bussinessBridge(const std::string&, const std::string&, const std::string&,
                                  const std::string&, std::int32_t, PcCallback) {}

// --- The page's navigations and loads ---------------------------------------

bool TqWebBridge::decidePolicyForNavigation(const std::string& url, TqWebNavigationType type,
                                            bool mainFrame) {
    if (TqWebBridgeCore::isBridgeURL(url)) {
        // The core is kept for the fetch: the page host may let the bridge
        // go meanwhile.
        _evaluateJavascript(
            TqWebBridgeCore::webViewJavascriptFetchQueyCommand(),
            [core = base_](std::optional<std::string> queue) { core->flushMessageQueue(queue); });
        return false;
    }
    if (webViewDelegate_ != nullptr) {
        // An engaged optional holding false is a decision to refuse; only an empty one falls
        // through to the default of letting the navigation go.
        if (const auto decided =
                webViewDelegate_->decidePolicyForNavigation(url, type, mainFrame)) {
            return *decided;
        }
    }
    return true;
}

void TqWebBridge::didStartProvisionalLoad(const std::string& url) {
    // A new document: the answers still owed to the one before are dropped.
    ++document_;
    if (webViewDelegate_ != nullptr) {
        webViewDelegate_->didStartProvisionalLoad(url);
    }
}

void TqWebBridge::didReceiveServerRedirectForProvisionalLoad(const std::string& url) {
    if (webViewDelegate_ != nullptr) {
        webViewDelegate_->didReceiveServerRedirectForProvisionalLoad(url);
    }
}

// The document stays the same here, so document_ is left alone and pending business answers remain
// valid.
void TqWebBridge::didChangeLocationWithinPage(const std::string& url) {
    if (webViewDelegate_ != nullptr) {
        webViewDelegate_->didChangeLocationWithinPage(url);
    }
}

void TqWebBridge::didFailProvisionalLoad(const std::string& url, const std::string& error) {
    TQLOG_INFO("webview didFailProvisionalLoadWithError error:%s", error.c_str());
    if (webViewDelegate_ != nullptr) {
        webViewDelegate_->didFailProvisionalLoad(url, error);
    }
}

void TqWebBridge::didFailLoad(const std::string& url, const std::string& error, bool cancelled) {
    TQLOG_INFO("webView didFailLoadWithError error:%s", error.c_str());
    if (!cancelled && webViewDelegate_ != nullptr) {
        webViewDelegate_->didFailLoad(url, error);
    }
}

void TqWebBridge::didFinishLoad(const std::string& url) {
    // Messages held since before the load go out first, so what the host sends from its own
    // didFinishLoad follows them.
    base_->processStartupMessageQueue();
    if (webViewDelegate_ != nullptr) {
        webViewDelegate_->didFinishLoad(url);
    }
}

// --- The page object "tqpc" --------------------------------------------------

std::string TqWebBridge::pageCallbackScript(std::int64_t number, std::int32_t code,
                                            const std::optional<std::string>& result) {
    // Number 7 with code 0 and result "ok" gives __tqpcAnswer(7,0,"ok"); and without a result
    // __tqpcAnswer(7,0); so an empty string still counts as an argument.
    std::string script = "__tqpcAnswer(" + std::to_string(number) + "," + std::to_string(code);
    if (result) {
        // A JSON string is a script string literal; text that is not UTF-8
        // is replaced, not refused.
        script += "," + Json(*result).dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    script += ");";
    return script;
}

void TqWebBridge::pageBusinessCall(const std::string& catalog, const std::string& action,
                                   const std::string& noticeId, const std::string& parm,
                                   std::int32_t tag, std::int64_t callbackNumber) {
    PcCallback callback;
    // For zero or a negative number the callback stays empty, so an override of bussinessBridge
    // has to test it before calling.
    if (callbackNumber > 0) {
        callback = [weak = weak_from_this(), document = document_, callbackNumber](
                       std::int32_t code, std::optional<std::string> result) {
            const auto self = weak.lock();
            // The document number was copied when the call came in. A call made in document 3 and
            // answered after a new load has raised the counter to 4 is dropped, because the
            // callback numbers belong to the page that issued them.
            if (!self || self->document_ != document || self->page_ == nullptr) {
                return;
            }
            self->page_->runBridgeScript(pageCallbackScript(callbackNumber, code, result), {});
        };
    }
    bussinessBridge(catalog, action, noticeId, parm, tag, std::move(callback));
}
