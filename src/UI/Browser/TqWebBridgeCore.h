#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "UI/Browser/TqWebJSMessage.h"

// The handler names whose messages a batch may not run.
using TqWebJSRefusals = std::set<std::string>;

// What the bridge core needs of its page: running a script and deciding
// which messages of a batch to refuse. The front end that binds the core to
// a page implements it.
class TqWebBridgeCoreDelegate {
public:
    // The result of a script as text (nothing when it gave none or the page
    // is gone), on the main thread, once.
    using ScriptDone = std::function<void(std::optional<std::string> result)>;

    virtual ~TqWebBridgeCoreDelegate() = default;

    // Runs the script in the page's main frame. The page runs scripts
    // asynchronously: `done`, when given, hears the result later.
    virtual void _evaluateJavascript(std::string script, ScriptDone done) = 0;
    // The handler names among `batch` (in the page's order) whose messages
    // are refused; empty refuses nothing.
    virtual TqWebJSRefusals webJSMessageCantFlushed(const std::vector<TqWebJSMessage>& batch) = 0;
};

// The core of a page's message bridge, without a page engine: the page's
// script object "TuqoraJSBridge" queues messages and signals with the URL
// tq://__has_msg__; the front end then fetches the queue
// ("TuqoraJSBridge._fetchQueue();") and hands the text to
// flushMessageQueue, which runs one registered native handler per message,
// refusing what the delegate names. Messages to the page (calls of page
// handlers, replies, menu events) wait in the start-up queue until the
// first finished load, then go out at once as escaped script commands.
//
// Threads: main thread only, except the replies that handlers receive,
// which may be called on any thread: a reply made elsewhere is handed to
// the main thread in the order made, and its thread never waits for the
// page. A reply made for a page that `reset` has left behind is dropped.
// Made by create() and held in a shared pointer, so that late replies find
// it gone.
class TqWebBridgeCore : public std::enable_shared_from_this<TqWebBridgeCore> {
public:
    using Json = nlohmann::ordered_json;
    // A reply: data (a JSON value, or none) and a status code
    // (TqWebJSMessage::setStatusCode).
    using Reply = std::function<void(std::optional<Json> data, std::uint64_t code)>;
    // A native handler: the message's data and its reply, which does
    // nothing when the page wants none.
    using Handler = std::function<void(const std::optional<Json>& data, Reply reply)>;
    // What waits in the start-up queue.
    using Outgoing = std::variant<TqWebJSMessage, TqWebJSMenuMessage>;

    // The largest fetched text the core reads: a batch is page input.
    static constexpr std::size_t kMaxFetchedBytes = 4u << 20;
    static constexpr const char* kPermissionDenied =
        "Permission deny!, Please add your domain to white list or invoking tq.config before this.";

    static std::shared_ptr<TqWebBridgeCore> create();
    TqWebBridgeCore(const TqWebBridgeCore&) = delete;
    TqWebBridgeCore& operator=(const TqWebBridgeCore&) = delete;

    // Not owned; the front end that owns the core clears it before it goes.
    void setDelegate(TqWebBridgeCoreDelegate* delegate) { delegate_ = delegate; }
    TqWebBridgeCoreDelegate* delegate() const { return delegate_; }

    // A new empty start-up queue and callback map, ids from 1 again; the
    // handlers stay. Replies still to come for the page before are dropped.
    void reset();

    // Sends a call of a page handler (`handlerName`; none: the page's
    // default) with `data`; a `responseCallback` gets the page's reply under
    // a new callback id ("objc_cb_1", "objc_cb_2", …).
    void sendData(std::optional<Json> data, Reply responseCallback,
                  std::optional<std::string> handlerName);
    void sendMenuMessage(TqWebJSMenuMessage message);

    // Runs a fetched batch: replies to what the client sent, then one
    // handler per message in the page's order; an unregistered handler name
    // is answered {} with "fail" and ends the batch (the dropped messages
    // that wait for a reply get the same answer, and do not run); a refused
    // one gets the permission text with "fail". Nothing or an empty text,
    // text over kMaxFetchedBytes or nested deeper than the JSON reader
    // allows, and anything but an array are logged and run nothing.
    void flushMessageQueue(const std::optional<std::string>& messageQueueString);

    // The start-up queue sent in order and removed for good (the first
    // finished load; later ones find none).
    void processStartupMessageQueue();
    // Evaluates an empty script, then does the same.
    void injectJavascriptFile();

    // The URL's scheme, lower-cased, is "tq".
    static bool isSchemeMatch(std::string_view url);
    // The scheme matches and the host, lower-cased, is "__has_msg__".
    static bool isQueueMessageURL(std::string_view url);
    static bool isBridgeURL(std::string_view url);
    // The scheme matches (the host is not looked at).
    static bool isBridgeLoadedURL(std::string_view url);
    static void logUnkownMessage(std::string_view url);
    static std::string webViewJavascriptCheckCommand();
    static std::string webViewJavascriptFetchQueyCommand();

    void disableJavscriptAlertBoxSafetyTimeout();
    // The answer of a refused message: the permission text with "fail".
    static void filterReceiver(const std::optional<Json>& data, const Reply& reply);

    // One switch for the process: messages sent carry "logging" 1.
    static void enableLogging();
    static bool isLoggingEnabled();
    static void setLogMaxLength(std::int32_t length);

    // The page runs the script (through the delegate).
    void _evaluateJavascript(std::string script, TqWebBridgeCoreDelegate::ScriptDone done = {});
    // Into the start-up queue while it exists, else to the page at once.
    void _queueMessage(Outgoing message);

    std::map<std::string, Handler>& messageHandlers() { return messageHandlers_; }
    // The handler of messages without a handler name; none by default.
    void setMessageHandler(Handler handler) { messageHandler_ = std::move(handler); }
    const std::optional<std::vector<Outgoing>>& startupMessageQueue() const {
        return startupMessageQueue_;
    }
    const std::map<std::string, Reply>& responseCallbacks() const { return responseCallbacks_; }

private:
    TqWebBridgeCore();

    // The reply of a message: none without a callback id (a reply that
    // does nothing), else one that queues a reply message for this page.
    Reply replyFor(const std::optional<std::string>& callbackId);
    void _dispatchMessage(Outgoing message);
    void sendStartupQueue();

    TqWebBridgeCoreDelegate* delegate_ = nullptr;
    std::optional<std::vector<Outgoing>> startupMessageQueue_;
    std::map<std::string, Reply> responseCallbacks_;
    std::map<std::string, Handler> messageHandlers_;
    Handler messageHandler_;
    std::int64_t uniqueId_ = 0;
    // The page the replies belong to: `reset` starts another.
    std::uint64_t generation_ = 0;
};
