/*
 * Carries JSON messages between native code and a page's script in both directions. Outgoing
 * messages wait in a startup queue until the page has loaded, then each becomes a script that the
 * delegate runs. Incoming text is a JSON array whose objects are either answers to earlier native
 * calls, matched by callback id, or calls for a registered handler. The delegate is asked once per
 * batch which handler names are refused, and each handler gets a reply function that sends its
 * answer back through the same outgoing path. A generation number cuts off replies that were
 * handed out before a reset.
 */
#include "UI/Browser/TqWebBridgeCore.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <exception>
#include <utility>

#include "Platform/TqExecutor.h"
#include "TqLogger/TqSystemLog.h"
#include "TqProtocol/Util/JsonText.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqQueue.h"

namespace {

using CoreJson = nlohmann::ordered_json;

// Shared by every core in the process. Relaxed access is enough because no other data is published
// through this flag.
std::atomic<bool> g_bridgeLogging{false};

constexpr std::string_view kBridgeScheme = "tq";
constexpr std::string_view kQueueHasMessage = "__has_msg__";
// What a log line quotes of page input.
constexpr std::size_t kQuotedBytes = 256;

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// The scheme of a URL ("" when it has none): letters, digits, "+", "-"
// and "." before the first ":".
std::string_view schemeOf(std::string_view url) {
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0 ||
        !std::isalpha(static_cast<unsigned char>(url[0]))) {
        return {};
    }
    const std::string_view scheme = url.substr(0, colon);
    const bool plain = std::all_of(scheme.begin(), scheme.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '+' || c == '-' || c == '.';
    });
    return plain ? scheme : std::string_view();
}

// The host of a URL with an authority ("scheme://[user@]host[:port]/…").
std::string_view hostOf(std::string_view url) {
    const std::string_view scheme = schemeOf(url);
    std::string_view rest = url.substr(scheme.size() + (scheme.empty() ? 0 : 1));
    if (scheme.empty() || rest.substr(0, 2) != "//") {
        return {};
    }
    rest.remove_prefix(2);
    // The path, query and fragment go first, so an "@" or ":" inside them cannot be taken for part
    // of the authority.
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const auto at = rest.rfind('@'); at != std::string_view::npos) {
        rest.remove_prefix(at + 1);
    }
    return rest.substr(0, rest.find(':'));
}

std::string quotedInput(std::string_view text) {
    // The limit counts bytes: a text of 256 is quoted whole, one of 300 is cut to 256 and gets the
    // ellipsis.
    if (text.size() <= kQuotedBytes) {
        return std::string(text);
    }
    return std::string(text.substr(0, kQuotedBytes)) + "…";
}

void logInvalid(const char* type, std::string_view what) {
    // A string_view need not end in a zero byte, which %s relies on, so the log call gets an owned
    // string.
    const std::string shown = quotedInput(what);
    TQLOG_INFO("TuqoraJSBridge: WARNING: Invalid %s received: %s", type, shown.c_str());
}

void logInvalid(const CoreJson& value) {
    // The replace mode keeps dump() from throwing on text that is not UTF-8, which its default
    // mode would do.
    logInvalid(value.type_name(), value.dump(-1, ' ', false, CoreJson::error_handler_t::replace));
}

}  // namespace

std::shared_ptr<TqWebBridgeCore> TqWebBridgeCore::create() {
    return std::shared_ptr<TqWebBridgeCore>(new TqWebBridgeCore());
}

// An engaged queue, even an empty one, means that messages must wait; a disengaged one means that
// they go out directly. A new core therefore starts by waiting.
TqWebBridgeCore::TqWebBridgeCore() : startupMessageQueue_(std::vector<Outgoing>()) {}

// Returns to the waiting state and forgets the native callbacks without running them; registered
// handlers stay. The ids start over at 1, and the new generation makes replies to calls from
// before the reset drop out.
void TqWebBridgeCore::reset() {
    startupMessageQueue_ = std::vector<Outgoing>();
    responseCallbacks_.clear();
    uniqueId_ = 0;
    ++generation_;
}

// --- Sending ---------------------------------------------------------------

void TqWebBridgeCore::sendData(std::optional<Json> data, Reply responseCallback,
                               std::optional<std::string> handlerName) {
    TqWebJSMessage message;
    message.data = std::move(data);
    // An id is made only when an answer is wanted; the first is "objc_cb_1". The page returns it
    // as the responseId, by which flushMessageQueue finds the callback stored here.
    if (responseCallback) {
        std::string callbackId = "objc_cb_" + std::to_string(++uniqueId_);
        responseCallbacks_[callbackId] = std::move(responseCallback);
        message.callbackId = std::move(callbackId);
    }
    message.handlerName = std::move(handlerName);
    _queueMessage(std::move(message));
}

void TqWebBridgeCore::sendMenuMessage(TqWebJSMenuMessage message) {
    _queueMessage(std::move(message));
}

void TqWebBridgeCore::disableJavscriptAlertBoxSafetyTimeout() {
    sendData(std::nullopt, nullptr, "_disableJavascriptAlertBoxSafetyTimeout");
}

void TqWebBridgeCore::_queueMessage(Outgoing message) {
    // Tests whether the queue exists, not whether it has entries; this is the one gate between
    // waiting and sending for calls, menu messages and replies alike.
    if (startupMessageQueue_) {
        startupMessageQueue_->push_back(std::move(message));
    } else {
        _dispatchMessage(std::move(message));
    }
}

void TqWebBridgeCore::_dispatchMessage(Outgoing message) {
    const bool logging = g_bridgeLogging.load(std::memory_order_relaxed);
    std::optional<std::string> command;
    if (auto* call = std::get_if<TqWebJSMessage>(&message)) {
        call->logging = logging;
        // Copied beforehand, so that the fallback below does not depend on what
        // takeJavascriptCommand leaves in the message.
        const std::optional<std::string> responseId = call->responseId;
        command = call->takeJavascriptCommand();
        if (!command && responseId) {
            // The page still hears that its call ended.
            TQLOG_ERROR("TuqoraJSBridge: the reply to %s cannot be written as JSON; sent as fail",
                        responseId->c_str());
            TqWebJSMessage failed;
            failed.logging = logging;
            failed.responseId = responseId;
            // The substitute carries just the id and the fail code, leaving out the data that
            // could not be written.
            failed.setStatusCode(TqWebJSMessage::kFail);
            command = failed.takeJavascriptCommand();
        }
    } else {
        auto& menu = std::get<TqWebJSMenuMessage>(message);
        menu.logging = logging;
        command = menu.javascriptCommand();
    }
    if (!command) {
        TQLOG_ERROR("TuqoraJSBridge: a message that cannot be written as JSON is not sent");
        return;
    }
    _evaluateJavascript(std::move(*command));
}

void TqWebBridgeCore::_evaluateJavascript(std::string script,
                                          TqWebBridgeCoreDelegate::ScriptDone done) {
    if (delegate_) {
        delegate_->_evaluateJavascript(std::move(script), std::move(done));
    } else if (done) {
        // Without a delegate the script is dropped, but a caller waiting for a result still gets
        // its call, with nothing in it.
        done(std::nullopt);
    }
}

// Works once per waiting period: later calls, such as those from further page loads, find no queue
// and return until reset() creates one again.
void TqWebBridgeCore::sendStartupQueue() {
    if (!startupMessageQueue_) {
        return;
    }
    // Detached first: what the sends queue meanwhile goes out at once.
    std::vector<Outgoing> waiting = std::move(*startupMessageQueue_);
    startupMessageQueue_.reset();
    for (auto& message : waiting) {
        _dispatchMessage(std::move(message));
    }
}

void TqWebBridgeCore::processStartupMessageQueue() { sendStartupQueue(); }

void TqWebBridgeCore::injectJavascriptFile() {
    _evaluateJavascript("");
    sendStartupQueue();
}

// Builds the function a handler answers with. It may be kept and called later from another thread,
// so it holds the core weakly and copies the id and the current generation.
TqWebBridgeCore::Reply TqWebBridgeCore::replyFor(const std::optional<std::string>& callbackId) {
    if (!callbackId) {
        // A page that gave no callback id wants no answer; the empty function lets handlers reply
        // without checking for that.
        return [](std::optional<Json>, std::uint64_t) {};
    }
    return [weak = weak_from_this(), generation = generation_, id = *callbackId](
               std::optional<Json> data, std::uint64_t code) {
        TqWebJSMessage reply;
        reply.responseId = id;
        reply.responseData = std::move(data);
        reply.setStatusCode(code);
        // Inline on the main thread; from any other, posted in order, and
        // the replying thread goes on at once.
        TqQueue::dispatchOnMainQueue([weak, generation, reply = std::move(reply)]() mutable {
            auto self = weak.lock();
            // Checked when the posted work runs, not when the handler replied, so a reset that
            // happens between the two still stops the answer. The generation is also read on the
            // main thread this way.
            if (!self || self->generation_ != generation) {
                return;
            }
            // Uses the normal queue, so a reply given before the page is ready waits with the
            // other messages.
            self->_queueMessage(std::move(reply));
        });
    };
}

// --- Receiving ---------------------------------------------------------------

void TqWebBridgeCore::flushMessageQueue(const std::optional<std::string>& messageQueueString) {
    if (!messageQueueString || messageQueueString->empty()) {
        TQLOG_INFO(
            "TuqoraJSBridge: WARNING: nothing came back when the message queue was fetched from "
            "the page view; the page has no bridge script (as right after a new page loaded)");
        return;
    }
    // Comes before parsing, so oversized text costs no parse and is logged only as a shortened
    // quote.
    if (messageQueueString->size() > kMaxFetchedBytes) {
        logInvalid("text", *messageQueueString);
        return;
    }
    std::optional<Json> parsed = tq::JSONValue(*messageQueueString);
    if (!parsed) {
        logInvalid("text", *messageQueueString);
        return;
    }
    if (!parsed->is_array()) {
        logInvalid(*parsed);
        return;
    }
    // The handlers may let the front end go; the core stays for the batch.
    const auto keep = shared_from_this();

    auto& elements = parsed->get_ref<Json::array_t&>();
    std::vector<TqWebJSMessage> messages;
    messages.reserve(elements.size());
    // Keeps the two lists in step. For [object, 5, object], messages holds two entries and the
    // flags are true, false, true, so the second object is messages[1] although it stands at index
    // 2.
    std::vector<bool> isMessage(elements.size(), false);
    for (std::size_t at = 0; at < elements.size(); ++at) {
        if (elements[at].is_object()) {
            isMessage[at] = true;
            // The element is moved from here and must not be read again; those that are not
            // objects stay intact for the log line in the second pass.
            messages.push_back(TqWebJSMessage::fromJson(std::move(elements[at])));
        }
    }
    // Asked once, with the whole batch and before any handler runs, so what a handler changes does
    // not alter the verdict for later messages of the same batch.
    const TqWebJSRefusals refusals =
        delegate_ ? delegate_->webJSMessageCantFlushed(messages) : TqWebJSRefusals();

    std::size_t next = 0;
    for (std::size_t at = 0; at < elements.size(); ++at) {
        if (!isMessage[at]) {
            logInvalid(elements[at]);
            continue;
        }
        // After this, next points at the message that follows the current one, which is where the
        // loop for a missing handler picks up.
        TqWebJSMessage& message = messages[next++];
        if (message.responseId) {
            const auto found = responseCallbacks_.find(*message.responseId);
            if (found == responseCallbacks_.end()) {
                TQLOG_INFO("TuqoraJSBridge: WARNING: no call waits for the reply %s",
                           quotedInput(*message.responseId).c_str());
                continue;
            }
            // Taken out and erased before it runs, because the callback may send again or reset
            // the core and so change the map. It also means that a second answer with the same id
            // finds nothing and is only logged.
            const Reply callback = std::move(found->second);
            responseCallbacks_.erase(found);
            callback(std::move(message.responseData), message.statusCode());
            continue;
        }
        const Reply reply = replyFor(message.callbackId);
        Handler handler;
        if (message.handlerName) {
            const auto found = messageHandlers_.find(*message.handlerName);
            // An unknown name ends the whole batch. If A is registered, B is not and C is a call
            // with a callback id, then A runs and both B and C are answered with the fail code.
            if (found == messageHandlers_.end()) {
                TQLOG_INFO("WebJSMessage Warning: No handler for %s",
                           quotedInput(*message.handlerName).c_str());
                reply(Json::object(), TqWebJSMessage::kFail);
                // The rest of the batch does not run; no call of it waits
                // for ever.
                for (std::size_t later = next; later < messages.size(); ++later) {
                    if (!messages[later].responseId && messages[later].callbackId) {
                        replyFor(messages[later].callbackId)(Json::object(), TqWebJSMessage::kFail);
                    }
                }
                return;
            }
            // A copy, so the handler stays alive while it runs even if it removes or replaces its
            // own registration.
            handler = found->second;
        } else if (messageHandler_) {
            handler = messageHandler_;
        } else {
            TQLOG_INFO("WebJSMessage Warning: No handler for a message without a name");
            reply(Json::object(), TqWebJSMessage::kFail);
            // Unlike an unknown name, a nameless message without a default handler fails alone and
            // the batch goes on.
            continue;
        }
        // An exception ends only this message: it is logged and the loop takes the next one,
        // instead of unwinding into the page's script result.
        try {
            // Refusal goes by handler name, so every call of that name in the batch is refused
            // whatever its data. The lookup came first: a refused name that is not registered is
            // answered as missing, not as denied.
            if (message.handlerName && refusals.count(*message.handlerName) != 0) {
                filterReceiver(message.data, reply);
            } else {
                handler(message.data, reply);
            }
        } catch (const std::exception& e) {
            tqSystemLog(
                "TuqoraJSBridge: WARNING: a native handler threw. Message: " +
                quotedInput(message.toJson().dump(-1, ' ', false, Json::error_handler_t::replace)) +
                " Exception: " + e.what());
        } catch (...) {
            tqSystemLog(
                "TuqoraJSBridge: WARNING: a native handler threw. Message: " +
                quotedInput(message.toJson().dump(-1, ' ', false, Json::error_handler_t::replace)) +
                " Exception: unknown");
        }
    }
}

// Stands in for the handler of a refused call: the handler does not run, and the page gets the
// denial text with the fail code.
void TqWebBridgeCore::filterReceiver(const std::optional<Json>&, const Reply& reply) {
    if (reply) {
        reply(Json(kPermissionDenied), TqWebJSMessage::kFail);
    }
}

// --- URLs and scripts -------------------------------------------------------

bool TqWebBridgeCore::isSchemeMatch(std::string_view url) {
    return lowered(schemeOf(url)) == kBridgeScheme;
}

bool TqWebBridgeCore::isQueueMessageURL(std::string_view url) {
    return isSchemeMatch(url) && lowered(hostOf(url)) == kQueueHasMessage;
}

bool TqWebBridgeCore::isBridgeURL(std::string_view url) {
    return isSchemeMatch(url) && isQueueMessageURL(url);
}

bool TqWebBridgeCore::isBridgeLoadedURL(std::string_view url) { return isSchemeMatch(url); }

void TqWebBridgeCore::logUnkownMessage(std::string_view url) {
    const std::string shown = quotedInput(url);
    TQLOG_INFO("TuqoraJSBridge: WARNING: Received unknown bridge command %s", shown.c_str());
}

std::string TqWebBridgeCore::webViewJavascriptCheckCommand() {
    return "typeof TuqoraJSBridge == 'object';";
}

std::string TqWebBridgeCore::webViewJavascriptFetchQueyCommand() {
    // The text this yields is what flushMessageQueue takes: a JSON array of message objects, or
    // nothing when the page lacks the bridge object.
    return "TuqoraJSBridge._fetchQueue();";
}

// --- Logging ----------------------------------------------------------------

void TqWebBridgeCore::enableLogging() { g_bridgeLogging.store(true, std::memory_order_relaxed); }

bool TqWebBridgeCore::isLoggingEnabled() { return g_bridgeLogging.load(std::memory_order_relaxed); }

void TqWebBridgeCore::setLogMaxLength(std::int32_t) {}
