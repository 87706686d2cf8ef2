#include "TqDevWebApp.h"

namespace {

constexpr const char* kWebAppHead = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>";

TqDevHttpResponse webAppHtml(const std::string& title, const std::string& body,
                             const std::string& headAttributes = {}) {
    TqDevHttpResponse page;
    page.contentType = "text/html; charset=utf-8";
    std::string head = kWebAppHead;
    if (!headAttributes.empty()) {
        head = "<!DOCTYPE html><html><head " + headAttributes + "><meta charset=\"utf-8\"><title>";
    }
    page.raw = head + title + "</title></head><body>" + body + "</body></html>";
    return page;
}

}  // namespace

std::optional<TqDevHttpResponse> tqDevWebAppPage(const TqDevHttpRequest& request,
                                                 const std::vector<std::string>& parts) {
    if (parts.empty() || parts[0] != "webapp" || request.method != "GET") {
        return std::nullopt;
    }
    const std::string page = parts.size() >= 2 ? parts[1] : std::string();
    if (parts.size() == 2 && page == "demo") {
        return webAppHtml(
            "示例网页应用",
            "<h1>示例网页应用</h1><p>组织自己的网页应用，由开发服务器提供。</p><ul>"
            "<li><a id=\"sized\" href=\"/webapp/sized\">定宽高的页面</a></li>"
            "<li><a id=\"alert\" href=\"/webapp/alert\">弹出提示的页面</a></li>"
            "<li><a id=\"window\" href=\"/webapp/window\">打开新窗口的页面</a></li>"
            "<li><a id=\"escaped\" href=\"/webapp/files/..%2F..%2Fx.txt\">下载 ..%2F..%2Fx.txt</a>"
            "</li><li><a id=\"chinese\" href=\"/webapp/files/%E6%8A%A5%E5%91%8A.txt\">下载 "
            "报告.txt</a>"
            "</li><li><a id=\"missing\" href=\"/webapp/missing\">不存在的页面</a></li></ul>");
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
