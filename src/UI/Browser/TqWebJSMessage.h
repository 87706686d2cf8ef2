#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

// What the client sends to a web page's script object ("TuqoraJSBridge"):
// a JSON text escaped into the single-quoted argument of a script command.
// Plain values, no page engine; any thread.
class TqWebJSMessageBase {
public:
    virtual ~TqWebJSMessageBase() = default;

    // Set by the bridge core from the process's switch just before sending.
    bool logging = false;

    // The escaped JSON text of the message; nothing when it cannot be
    // written (a text that is not UTF-8).
    virtual std::optional<std::string> getmessageJSON() const;
    // The script that hands the message to the page; nothing here.
    virtual std::optional<std::string> javascriptCommand() const;

    // The JSON text made safe inside a single-quoted script string: backslash,
    // double quote, apostrophe, line feed, carriage return and form feed each
    // written with a backslash (in that order, which one pass does alike).
    static std::string escapeJSON(std::string_view json);
    // `prefix`, the escaped JSON, then `suffix`, in one buffer.
    static std::string escapedCommand(std::string_view prefix, std::string_view json,
                                      std::string_view suffix);
};

// One bridge message, either way: a call of a native or page handler
// (`handlerName`, with `callbackId` when the sender wants a reply) or a
// reply (`responseId`, `responseData`, `status`). `data` and `responseData`
// hold any JSON value.
class TqWebJSMessage : public TqWebJSMessageBase {
public:
    std::optional<std::string> handlerName;
    std::optional<std::string> callbackId;
    std::optional<nlohmann::ordered_json> data;
    std::optional<std::string> responseId;
    std::optional<nlohmann::ordered_json> responseData;
    std::optional<std::string> status;

    // The status as a number. Codes 0 to 4 also set `status` ("success",
    // "fail", "cancel", "trigger", "complete"); any other leaves it. Never
    // written to JSON.
    std::uint64_t statusCode() const { return statusCode_; }
    void setStatusCode(std::uint64_t code);

    static constexpr std::uint64_t kSuccess = 0;
    static constexpr std::uint64_t kFail = 1;

    // The message a page sent, from one element of a fetched batch: each
    // key that names a field sets it when its value fits (texts for the
    // texts, any value for the data, a whole number for "statusCode");
    // other keys are ignored.
    static TqWebJSMessage fromJson(nlohmann::ordered_json object);
    // The keys that are set and "logging" as 1 or 0.
    nlohmann::ordered_json toJson() const;

    std::optional<std::string> getmessageJSON() const override;
    // "TuqoraJSBridge._dispatchMessageFromNative('<escaped JSON>');"
    std::optional<std::string> javascriptCommand() const override;
    // The same, the payloads moved out instead of copied (a message about
    // to be sent).
    std::optional<std::string> takeJavascriptCommand();

private:
    std::uint64_t statusCode_ = 0;
};

// A menu event for page script: exactly {"menuItem", "status"}, a key left
// out when its value is absent, no "logging".
class TqWebJSMenuMessage : public TqWebJSMessageBase {
public:
    std::optional<std::string> menuItem;
    std::optional<std::string> status;

    nlohmann::ordered_json toJson() const;
    std::optional<std::string> getmessageJSON() const override;
    // "TuqoraJSBridge._handleMenuFromNative('<escaped JSON>');"
    std::optional<std::string> javascriptCommand() const override;
};

// One business call a page makes through its window object "tqpc": handed
// to native code only, never sent to a page.
class TqPcJSMessage : public TqWebJSMessageBase {
public:
    std::string catalog;
    std::string action;
    std::string noticeId;
    // JSON text.
    std::string parm;
    std::int32_t tag = 0;
};
