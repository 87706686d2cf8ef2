/*
 * Serves the pages of a small demo web application and keeps a record of the requests for them.
 * tqDevWebAppPage claims GET requests whose first path part is "webapp", stores each in
 * state.webAppRequests and then picks the page; tqDevWebAppControl lists or clears that record.
 * Both return nullopt for a path that is not theirs, so a caller can go on to another handler. The
 * HTML pages are put together by webAppHtml, while the download is plain text.
 */
#include "TqDevWebApp.h"

#include <algorithm>
#include <charconv>
#include <chrono>

namespace {

using WebAppJson = nlohmann::ordered_json;

// Ends inside the open title element; webAppHtml adds the title text and closes both title and
// head.
constexpr const char* kWebAppHead = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>";
// The requests kept for the control API.
constexpr std::size_t kWebAppKeptRequests = 500;
// The slow page's wait: by default, and at most.
constexpr int kWebAppSlowSeconds = 5;
// Upper bound for a wait asked for in the query, which keeps a large number from holding a
// connection for long.
constexpr int kWebAppSlowestSeconds = 30;

// The application's page script: its own side of the client's bridge (a
// queue fetched by the client after an iframe signal, replies by callback
// id), then the three questions, each answer shown as it comes.
constexpr const char* kWebAppDemoScript = R"JS(
window.TuqoraJSBridge = (function () {
  var queue = [], callbacks = {}, next = 0;
  function signal() {
    var frame = document.createElement('iframe');
    frame.style.display = 'none';
    frame.src = 'tq://__has_msg__';
    document.documentElement.appendChild(frame);
    setTimeout(function () { frame.remove(); }, 1000);
  }
  return {
    callHandler: function (name, data, callback) {
      var message = {handlerName: name, data: data};
      if (callback) {
        var id = 'cb_' + (++next);
        callbacks[id] = callback;
        message.callbackId = id;
      }
      queue.push(message);
      if (queue.length === 1) { signal(); }
    },
    _fetchQueue: function () { var text = JSON.stringify(queue); queue = []; return text; },
    _dispatchMessageFromNative: function (text) {
      var message = JSON.parse(text);
      var callback = callbacks[message.responseId];
      delete callbacks[message.responseId];
      if (callback) { callback(message.responseData, message.status); }
    },
    _handleMenuFromNative: function () {}
  };
})();

var answers = {};
function show(name, answer) {
  answers[name] = answer;
  var item = document.createElement('li');
  item.id = 'answer-' + name;
  item.textContent = name + '：' + JSON.stringify(answer);
  document.getElementById('answers').appendChild(item);
  document.title = '示例网页应用 ' + JSON.stringify(answers);
}

TuqoraJSBridge.callHandler('config', {
  appId: 'webdemo',
  url: location.origin + location.pathname,
  jsApiList: ['getDeviceInfo', 'checkNFC']
}, function (data, status) {
  show('config', {status: status});
  TuqoraJSBridge.callHandler('getDeviceInfo', {}, function (data, status) {
    show('getDeviceInfo', {status: status, data: data});
  });
});

if (window.tqpc) {
  tqpc.exebusinessaction('DownloadResource', 'HeaderImage', '',
      JSON.stringify({size: 96, resourceList: [{photoResId: 'res-demo-picture-0'}]}), 0,
      function (code, result) {
        show('HeaderImage', result === undefined ? {code: code} : {code: code, result: result});
      });
} else {
  show('HeaderImage', {code: -1, result: 'no tqpc'});
}
)JS";

// Joins the pieces as they are, with no HTML escaping, so title, body and headAttributes must
// already be valid markup.
TqDevHttpResponse webAppHtml(const std::string& title, const std::string& body,
                             const std::string& headAttributes = {}) {
    TqDevHttpResponse page;
    page.contentType = "text/html; charset=utf-8";
    std::string head = kWebAppHead;
    if (!headAttributes.empty()) {
        // Attributes belong inside the head tag, which kWebAppHead has already closed, so the
        // opening is written afresh. The sized page's width and height go in this way.
        head = "<!DOCTYPE html><html><head " + headAttributes + "><meta charset=\"utf-8\"><title>";
    }
    page.raw = head + title + "</title></head><body>" + body + "</body></html>";
    return page;
}

// The script comes last because it adds to the list "answers", which must exist when the first
// answer is shown; without "tqpc" that happens while the script is still running. The explicit
// std::string starts the joining, since two character pointers cannot be added.
TqDevHttpResponse webAppDemo() {
    return webAppHtml(
        "示例网页应用",
        std::string("<h1>示例网页应用</h1><p>组织自己的网页应用，由开发服务器提供。</p>"
                    "<p>客户端的回答：</p><ul id=\"answers\"></ul><ul>"
                    "<li><a id=\"sized\" href=\"/webapp/sized\">定宽高的页面</a></li>"
                    "<li><a id=\"alert\" href=\"/webapp/alert\">弹出提示的页面</a></li>"
                    "<li><a id=\"window\" href=\"/webapp/window\">打开新窗口的页面</a></li>"
                    "<li><a id=\"slow\" href=\"/webapp/slow\">很慢的页面</a></li>"
                    "<li><a id=\"authorize\" href=\"/webapp/authorize\">到外部网站授权</a></li>"
                    "<li><a id=\"escaped\" href=\"/webapp/files/..%2F..%2Fx.txt\">下载 "
                    "..%2F..%2Fx.txt</a></li>"
                    "<li><a id=\"chinese\" href=\"/webapp/files/%E6%8A%A5%E5%91%8A.txt\">下载 "
                    "报告.txt</a></li>"
                    "<li><a id=\"missing\" href=\"/webapp/missing\">不存在的页面</a></li></ul>"
                    "<script>") +
            kWebAppDemoScript + "</script>");
}

// The slow page's wait in seconds: the query's "seconds" within its bounds.
int webAppSlowSeconds(const TqDevHttpRequest& request) {
    const auto asked = request.query.find("seconds");
    if (asked == request.query.end()) {
        return kWebAppSlowSeconds;
    }
    int seconds = 0;
    const std::string& text = asked->second;
    // The number must take up the whole text: "12" gives 12, while "12s", an empty value and a
    // number too large for int fall back to 5.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (ec != std::errc() || end != text.data() + text.size()) {
        return kWebAppSlowSeconds;
    }
    // Numbers outside the bounds are moved to the nearest one, not refused: 0 and -4 give 1, 99
    // gives 30.
    return std::clamp(seconds, 1, kWebAppSlowestSeconds);
}

// Adds one entry to the record that GET /webapp-requests shows. Keeping the host tells a request
// that followed the authorize redirect to "localhost" from one that used another name of the
// server.
void keepWebAppRequest(TqDevState& state, const TqDevHttpRequest& request) {
    WebAppJson query = WebAppJson::object();
    for (const auto& [name, value] : request.query) {
        query[name] = value;
    }
    const auto host = request.headers.find("host");
    state.webAppRequests.push_back(
        {{"path", request.path},
         {"query", std::move(query)},
         {"host", host != request.headers.end() ? host->second : std::string()}});
    // With 500 entries held, the next one pushes out the oldest.
    while (state.webAppRequests.size() > kWebAppKeptRequests) {
        state.webAppRequests.pop_front();
    }
}

}  // namespace

std::optional<TqDevHttpResponse> tqDevWebAppPage(TqDevState& state, const TqDevHttpRequest& request,
                                                 const std::vector<std::string>& parts) {
    // nullopt says that the request is not for these pages, because of its method as well as its
    // path. From here on there is always a response, at worst the 404 at the end.
    if (parts.empty() || parts[0] != "webapp" || request.method != "GET") {
        return std::nullopt;
    }
    // Recorded before the page is chosen, so requests for unknown pages show up too.
    keepWebAppRequest(state, request);
    // The page tests below also want exactly two parts, which makes /webapp/demo/x a 404 and not
    // the demo page.
    const std::string page = parts.size() >= 2 ? parts[1] : std::string();
    if (parts.size() == 2 && page == "demo") {
        return webAppDemo();
    }
    if (parts.size() == 2 && page == "sized") {
        return webAppHtml("定宽高的页面", "<p>这个页面的 head 带有宽和高。</p>",
                          "width=\"480\" height=\"360\"");
    }
    if (parts.size() == 2 && page == "alert") {
        return webAppHtml("弹出提示的页面",
                          "<p>这个页面弹出一个提示。</p><script>alert('来自示例网页应用的提示');"
                          "</script>");
    }
    if (parts.size() == 2 && page == "window") {
        return webAppHtml("打开新窗口的页面",
                          "<p><a id=\"open\" href=\"/webapp/sized\" target=\"_blank\">在新窗口打开"
                          "</a></p><script>window.open('/webapp/sized');</script>");
    }
    if (parts.size() == 2 && page == "slow") {
        // The wait is worked out once, after clamping, so the number in the page's text and the
        // response's delay agree.
        const int seconds = webAppSlowSeconds(request);
        auto slow = webAppHtml("很慢的页面",
                               "<p>这个页面过了 " + std::to_string(seconds) + " 秒才到。</p>");
        slow.delay = std::chrono::seconds(seconds);
        return slow;
    }
    if (parts.size() == 2 && page == "authorize") {
        // Another site to the client: the same server under another name.
        TqDevHttpResponse moved = webAppHtml("授权", "<p>正在转到授权页面。</p>");
        // Turns an ordinary page into a redirect; its body stays for a client that does not
        // follow. Following it leads to the "landing" page below, which adds a second entry to the
        // record.
        moved.status = 302;
        moved.headers.emplace_back("Location",
                                   "http://localhost:" + std::to_string(state.controlPort) +
                                       "/webapp/landing?tq-oauth=true&state=demo");
        return moved;
    }
    // Can also be opened directly: the query is recorded but not checked.
    if (parts.size() == 2 && page == "landing") {
        return webAppHtml("外部授权页面",
                          "<h1>外部授权页面</h1><p>另一个网站的页面：它收到的地址不带签名。</p>");
    }
    // Each path below files gets the same text, whatever its name, and a name that arrives split
    // into several parts works as well. Plain /webapp/files has two parts and is a 404.
    if (parts.size() >= 3 && page == "files") {
        // Offered for download without a name: the client names the file
        // after the link's last component (an escaped slash included).
        TqDevHttpResponse file;
        file.contentType = "text/plain; charset=utf-8";
        file.raw = "开发服务器的示例文件。\n";
        file.headers.emplace_back("Content-Disposition", "attachment");
        return file;
    }
    return tqDevHttpError(404, "no such page of the demo web application");
}

std::optional<TqDevHttpResponse> tqDevWebAppControl(TqDevState& state,
                                                    const TqDevHttpRequest& request,
                                                    const std::vector<std::string>& parts) {
    if (parts.size() != 1 || parts[0] != "webapp-requests") {
        return std::nullopt;
    }
    if (request.method == "GET") {
        // The entries are copied, so reading leaves the record as it was until DELETE clears it.
        WebAppJson list = WebAppJson::array();
        for (const auto& kept : state.webAppRequests) {
            list.push_back(kept);
        }
        return TqDevHttpResponse{200, {{"requests", std::move(list)}}};
    }
    if (request.method == "DELETE") {
        state.webAppRequests.clear();
        return TqDevHttpResponse{200, WebAppJson::object()};
    }
    // The path belongs to this handler, so another method gets a 405 and not nullopt.
    return tqDevHttpError(405, "GET or DELETE");
}
