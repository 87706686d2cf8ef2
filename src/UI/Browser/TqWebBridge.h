#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "UI/Browser/TqWebBridgeCore.h"

class TqWebBridge;

// How a navigation was asked for, as the page engine reports it.
enum class TqWebNavigationType { Link, Typed, FormSubmitted, BackForward, Reload, Redirect, Other };

// A page as the bridge front end needs it: the page engine's page class
// (BridgePage) implements it; tests use a fake. Main thread only.
class TqWebBridgePage {
public:
    virtual ~TqWebBridgePage() = default;
    // Runs the script in the main frame's page world; `done` hears the
    // result as text later (nothing for a result that is not text, or when
    // the page went first).
    virtual void runBridgeScript(std::string script, TqWebBridgeCoreDelegate::ScriptDone done) = 0;
    // The bridge the page's events go to; null unbinds it.
    virtual void attachBridge(TqWebBridge* bridge) = 0;
};

// The page host's side of a page (the web view controller): the page's
// navigations and loads passed on. A host overrides what it handles.
class TqWebViewDelegate {
public:
    virtual ~TqWebViewDelegate() = default;
    // The host's navigation check: true to go, false to refuse; nothing
    // when the host has no check (the navigation then goes).
    virtual std::optional<bool> decidePolicyForNavigation(const std::string& /*url*/,
                                                          TqWebNavigationType, bool /*mainFrame*/) {
        return std::nullopt;
    }
    virtual void didStartProvisionalLoad(const std::string& /*url*/) {}
    virtual void didReceiveServerRedirectForProvisionalLoad(const std::string& /*url*/) {}
    virtual void didChangeLocationWithinPage(const std::string& /*url*/) {}
    virtual void didFailProvisionalLoad(const std::string& /*url*/, const std::string& /*error*/) {}
    virtual void didFailLoad(const std::string& /*url*/, const std::string& /*error*/) {}
    virtual void didFinishLoad(const std::string& /*url*/) {}
};

// The front end of a page's message bridge: binds one core
// (TqWebBridgeCore) to one page of ours. The page signals by navigating to
// tq://__has_msg__ (its location, a link or an iframe); the bridge fetches
// the page's queue once per such navigation, hands it to the core and
// refuses the navigation, so the page never changes. Other navigations and
// the load events go to the page host. The page's window object "tqpc"
// (its two methods) arrives as pageBusinessCall and pageCloseWindow.
//
// Made by the class's bridge functions and held in a shared pointer by the
// page host; main thread only. Script results and page answers that come
// after the bridge went are dropped.
class TqWebBridge : public TqWebBridgeCoreDelegate,
                    public std::enable_shared_from_this<TqWebBridge> {
public:
    using Json = TqWebBridgeCore::Json;
    using Reply = TqWebBridgeCore::Reply;
    using Handler = TqWebBridgeCore::Handler;
    // The page's callback of a business call: a code and a result; no
    // result calls the page's function with the code alone.
    using PcCallback = std::function<void(std::int32_t code, std::optional<std::string> result)>;

    // A bridge for a page of ours (a TqWebBridgePage); for anything else
    // nothing, logged.
    template <class View>
    static std::shared_ptr<TqWebBridge> bridge(View* view) {
        return bindNew<TqWebBridge>(dynamic_cast<TqWebBridgePage*>(view));
    }
    template <class View>
    static std::shared_ptr<TqWebBridge> bridgeForWebView(View* view) {
        return bridge(view);
    }
    template <class View>
    static std::shared_ptr<TqWebBridge> bridgeForWebView(View* view, TqWebViewDelegate* delegate) {
        auto made = bridge(view);
        if (made) {
            made->setWebViewDelegate(delegate);
        }
        return made;
    }
    static void enableLogging() { TqWebBridgeCore::enableLogging(); }
    static void setLogMaxLength(std::int32_t length) { TqWebBridgeCore::setLogMaxLength(length); }

    ~TqWebBridge() override;
    TqWebBridge(const TqWebBridge&) = delete;
    TqWebBridge& operator=(const TqWebBridge&) = delete;

    // The page host, not owned; cleared by the host before it goes.
    void setWebViewDelegate(TqWebViewDelegate* delegate) { webViewDelegate_ = delegate; }
    TqWebViewDelegate* webViewDelegate() const { return webViewDelegate_; }
    TqWebBridgePage* webView() const { return page_; }
    TqWebBridgeCore& base() { return *base_; }

    void send(std::optional<Json> data) { send(std::move(data), nullptr); }
    void send(std::optional<Json> data, Reply responseCallback);
    void callHandler(std::string handlerName) {
        callHandler(std::move(handlerName), std::nullopt, nullptr);
    }
    void callHandler(std::string handlerName, std::optional<Json> data) {
        callHandler(std::move(handlerName), std::move(data), nullptr);
    }
    void callHandler(std::string handlerName, std::optional<Json> data, Reply responseCallback);
    void sendMenuMessage(TqWebJSMenuMessage message);
    void registerHandler(const std::string& handlerName, Handler handler);
    void removeHandler(const std::string& handlerName);
    void disableJavscriptAlertBoxSafetyTimeout();

    // TqWebBridgeCoreDelegate: the page runs the script (its answer later).
    void _evaluateJavascript(std::string script, ScriptDone done) override;
    TqWebJSRefusals webJSMessageCantFlushed(const std::vector<TqWebJSMessage>& batch) override;
    // Here nothing is refused; the client's bridge filters.
    virtual TqWebJSRefusals tqJSMessageCantFlushed(const std::vector<TqWebJSMessage>& batch);

    // The hooks the client's bridge fills; here they do nothing.
    virtual void registerNativeActions() {}
    virtual void bussinessBridge(const std::string& catalog, const std::string& action,
                                 const std::string& noticeId, const std::string& parm,
                                 std::int32_t tag, PcCallback callback);
    virtual void NoticeCloseWebWindow() {}

    // --- What the page reports (BridgePage, or a test's page) -------------
    // The navigation check: true lets the navigation go.
    bool decidePolicyForNavigation(const std::string& url, TqWebNavigationType type,
                                   bool mainFrame);
    void didStartProvisionalLoad(const std::string& url);
    void didReceiveServerRedirectForProvisionalLoad(const std::string& url);
    void didChangeLocationWithinPage(const std::string& url);
    void didFailProvisionalLoad(const std::string& url, const std::string& error);
    // `cancelled`: the load was stopped (by the user, a newer navigation or
    // a refusal), which is logged and not passed on.
    void didFailLoad(const std::string& url, const std::string& error, bool cancelled);
    void didFinishLoad(const std::string& url);
    // "tqpc.exebusinessaction": `callbackNumber` is the page's number of its
    // callback function (0: none).
    void pageBusinessCall(const std::string& catalog, const std::string& action,
                          const std::string& noticeId, const std::string& parm, std::int32_t tag,
                          std::int64_t callbackNumber);
    // "tqpc.closewnd".
    void pageCloseWindow() { NoticeCloseWebWindow(); }
    // The page went: nothing reaches it any more.
    void pageGone();

    // The script that hands a business call's answer to the page's kept
    // callback `number`.
    static std::string pageCallbackScript(std::int64_t number, std::int32_t code,
                                          const std::optional<std::string>& result);

protected:
    TqWebBridge();
    // Binds a new bridge of class `Bridge` (made by `make`) to the page, then
    // registers its native actions.
    template <class Bridge, class Make>
    static std::shared_ptr<Bridge> bindWith(TqWebBridgePage* page, Make make) {
        if (page == nullptr) {
            logBadWebView();
            return nullptr;
        }
        std::shared_ptr<Bridge> made = make();
        made->_platformSpecificSetup(page);
        made->registerNativeActions();
        return made;
    }
    template <class Bridge>
    static std::shared_ptr<Bridge> bindNew(TqWebBridgePage* page) {
        return bindWith<Bridge>(page, [] { return std::shared_ptr<Bridge>(new Bridge()); });
    }
    static void logBadWebView();

private:
    void _platformSpecificSetup(TqWebBridgePage* page);

    TqWebBridgePage* page_ = nullptr;
    TqWebViewDelegate* webViewDelegate_ = nullptr;
    std::shared_ptr<TqWebBridgeCore> base_;
    // The document the page's answers belong to: a new load starts another.
    std::uint64_t document_ = 0;
};
