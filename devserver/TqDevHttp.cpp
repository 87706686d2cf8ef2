/*
 * Reads one HTTP/1 request from a connection, plain or over TLS, hands it to a route and writes
 * the answer, then closes the connection. A session runs as a chain of asynchronous steps on its
 * own queue: handshake if there is TLS, head, body, route, response. Each pending step holds a
 * shared pointer to the session, which keeps it alive between callbacks. A deadline timer runs
 * beside the chain until the whole request has arrived, and `responding_` decides which side may
 * answer: once it is set, late callbacks do nothing.
 */
#include "TqDevHttp.h"

#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <charconv>
#include <sstream>
#include <vector>

namespace asio = boost::asio;

namespace {

// Also the size limit of the read buffer while the head arrives, so body bytes that come in with
// the head count towards it.
constexpr std::size_t kMaxHead = 16 * 1024;
constexpr std::size_t kMaxBody = 1024 * 1024;

// Turns "a%20b+c" into "a b c". A '%' without two hex digits after it stays as it is, so "100%"
// and "%zz" pass unchanged; the digit check also keeps std::stoi from throwing.
std::string decodePercent(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() &&
            std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i] == '+' ? ' ' : text[i];
        }
    }
    return out;
}

// A status missing here still goes out with its own number, only with the text "Error".
const char* reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 206:
            return "Partial Content";
        case 302:
            return "Found";
        case 403:
            return "Forbidden";
        case 416:
            return "Range Not Satisfiable";
        case 400:
            return "Bad Request";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 409:
            return "Conflict";
        case 408:
            return "Request Timeout";
        case 411:
            return "Length Required";
        case 413:
            return "Payload Too Large";
        case 500:
            return "Internal Server Error";
        default:
            return "Error";
    }
}

// The header lines of a request head, names in lower case, in order.
std::vector<std::pair<std::string, std::string>> headerLines(const std::string& head) {
    std::vector<std::pair<std::string, std::string>> out;
    std::istringstream lines(head);
    std::string line;
    std::getline(lines, line);  // the request line
    while (std::getline(lines, line)) {
        const auto colon = line.find(':');
        // Skips lines without a colon, among them the blank line that ends the head.
        if (colon == std::string::npos) {
            continue;
        }
        std::string name = line.substr(0, colon);
        for (auto& c : name) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        // Only the first colon splits, so "Host: a:80" gives "a:80". The trailing '\r' that
        // getline leaves is trimmed through `end`. For "X:\r" `start` is 2, the '\r', and `end` is
        // 1, the colon, so `end < start` marks an empty value.
        const auto start = line.find_first_not_of(" \t", colon + 1);
        const auto end = line.find_last_not_of(" \t\r");
        out.emplace_back(std::move(name), start == std::string::npos || end < start
                                              ? std::string()
                                              : line.substr(start, end - start + 1));
    }
    return out;
}

// The value of the first header named `wanted` (in lower case).
std::optional<std::string> header(const std::string& head, std::string_view wanted) {
    for (auto& [name, value] : headerLines(head)) {
        if (name == wanted) {
            return std::move(value);
        }
    }
    return std::nullopt;
}

// A missing header means no body and gives 0, while nothing means an unusable value. The whole
// text must be digits that fit: "12a", "-1", an empty value and an overflowing number are all
// refused.
std::optional<std::size_t> contentLength(const std::string& head) {
    const auto value = header(head, "content-length");
    if (!value) {
        return 0;
    }
    std::size_t length = 0;
    const auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), length);
    if (ec != std::errc() || end != value->data() + value->size()) {
        return std::nullopt;
    }
    return length;
}

}  // namespace

// Gives nothing unless the request line has a method, a target starting with '/' and a version
// starting with "HTTP/1.", so a full URL as target is refused. The body is taken as it is; its
// length is the caller's concern.
std::optional<TqDevHttpRequest> parseHttpRequest(const std::string& head, std::string body) {
    std::istringstream lines(head);
    std::string requestLine;
    if (!std::getline(lines, requestLine)) {
        return std::nullopt;
    }
    if (!requestLine.empty() && requestLine.back() == '\r') {
        requestLine.pop_back();
    }
    std::istringstream parts(requestLine);
    TqDevHttpRequest request;
    std::string target;
    std::string version;
    if (!(parts >> request.method >> target >> version) || version.rfind("HTTP/1.", 0) != 0 ||
        target.empty() || target[0] != '/') {
        return std::nullopt;
    }
    const auto question = target.find('?');
    request.path = decodePercent(target.substr(0, question));
    if (question != std::string::npos) {
        std::istringstream query(target.substr(question + 1));
        std::string pair;
        // The query is split before it is decoded, so an encoded "%26" stays inside its value.
        // "a=1&a=2" leaves "2" for `a`, and a bare "flag" is stored with an empty value.
        while (std::getline(query, pair, '&')) {
            const auto equals = pair.find('=');
            request.query[decodePercent(pair.substr(0, equals))] =
                equals == std::string::npos ? std::string()
                                            : decodePercent(pair.substr(equals + 1));
        }
    }
    for (auto& [name, value] : headerLines(head)) {
        request.headers.emplace(std::move(name), std::move(value));
    }
    request.body = std::move(body);
    return request;
}

// With TLS the connected socket moves into `tls_` and `socket_` is only an unconnected
// placeholder; without it `tls_` stays null. Later code tells the two cases apart by `tls_` alone.
TqDevHttpSession::TqDevHttpSession(TqIoLoop& loop, asio::ip::tcp::socket socket, Route route,
                                   TqClock::Duration deadline, std::shared_ptr<void> slot,
                                   asio::ssl::context* tls)
    : queue_(std::make_shared<TqStrandQueue>("TqDevHttp", loop)),
      socket_(tls ? asio::ip::tcp::socket(loop.context()) : std::move(socket)),
      route_(std::move(route)),
      deadline_(deadline),
      slot_(std::move(slot)) {
    if (tls) {
        tls_ = std::make_unique<asio::ssl::stream<asio::ip::tcp::socket>>(std::move(socket), *tls);
    }
}

asio::ip::tcp::socket& TqDevHttpSession::lowest() { return tls_ ? tls_->next_layer() : socket_; }

// The same asynchronous call on whichever stream the session speaks.
#define TQ_DEV_ON_STREAM(self, call) ((self)->tls_ ? call(*(self)->tls_) : call((self)->socket_))

// The session must already be owned by a shared_ptr, because the steps take shared_from_this().
// The timer starts before the handshake, so handshake, head and body share one deadline.
void TqDevHttpSession::start() {
    queue_->post([self = shared_from_this()] {
        // A request that trickles in holds its connection no longer than this.
        self->timer_ = TqClock::shared().scheduleAfter(
            self->deadline_, self->queue_, [weak = self->weak_from_this()] {
                // The timer holds only a weak pointer, so waiting for the deadline doesn't keep a
                // finished session alive.
                if (auto self = weak.lock(); self && !self->responding_) {
                    self->respond({408, {{"error", "the request did not arrive in time"}}});
                }
            });
        if (!self->tls_) {
            self->readHead();
            return;
        }
        self->tls_->async_handshake(asio::ssl::stream_base::server,
                                    self->queue_->wrap([self](const boost::system::error_code& ec) {
                                        if (self->responding_) {
                                            return;
                                        }
                                        if (ec) {
                                            self->timer_.cancel();
                                            self->close();
                                            return;
                                        }
                                        self->readHead();
                                    }));
    });
}

// Reads up to the blank line after the headers. If the limit is reached without one, asio reports
// not_found and the client gets 413; any other read error ends the chain without an answer.
void TqDevHttpSession::readHead() {
    auto buffer = asio::dynamic_buffer(buffer_, kMaxHead);
    auto read = [&](auto& stream) {
        return asio::async_read_until(
            stream, buffer, "\r\n\r\n",
            queue_->wrap([self = shared_from_this()](const boost::system::error_code& ec,
                                                     std::size_t headLength) {
                // The deadline may have answered while this read was pending; going on would start
                // a second response.
                if (self->responding_) {
                    return;
                }
                if (ec) {
                    if (ec == asio::error::not_found) {
                        self->respond({413, {{"error", "request head too large"}}});
                    }
                    return;
                }
                self->head_ = self->buffer_.substr(0, headLength);
                // The read can bring in bytes past the blank line. With the head removed, what
                // remains is the start of the body, which readBody() counts.
                self->buffer_.erase(0, headLength);
                if (header(self->head_, "transfer-encoding")) {
                    self->respond(
                        {411, {{"error", "send the body with a Content-Length, not chunked"}}});
                    return;
                }
                const auto length = contentLength(self->head_);
                // Checked on the announced length before more of the body is read: 1048576 bytes
                // pass, 1048577 don't.
                if (!length || *length > kMaxBody) {
                    self->respond({413, {{"error", "bad or too large body"}}});
                    return;
                }
                self->readBody(*length);
            }));
    };
    TQ_DEV_ON_STREAM(this, read);
}

// Runs once or twice: if the buffer is short, it reads exactly the missing bytes and calls itself
// again. With a length of 1000 and 300 bytes already buffered, it asks for 700. Bytes beyond
// `length` are left out of the request.
void TqDevHttpSession::readBody(std::size_t length) {
    if (buffer_.size() >= length) {
        // The deadline covers only the arrival of the request, so the route may take longer.
        timer_.cancel();
        auto request = parseHttpRequest(head_, buffer_.substr(0, length));
        if (!request) {
            respond({400, {{"error", "malformed request"}}});
            return;
        }
        // Set before the route runs, so a timer callback already on its way can't send a 408 while
        // the route works.
        responding_ = true;
        route_(std::move(*request), [self = shared_from_this()](TqDevHttpResponse response) {
            // The route may answer later and from elsewhere; posting brings the response back to
            // the session's queue, where its state is used.
            self->queue_->post([self, response = std::move(response)]() mutable {
                if (response.delay) {
                    self->respondLater(std::move(response));
                    return;
                }
                self->respond(response);
            });
        });
        return;
    }
    auto buffer = asio::dynamic_buffer(buffer_, kMaxBody + kMaxHead);
    auto read = [&](auto& stream) {
        return asio::async_read(stream, buffer, asio::transfer_exactly(length - buffer_.size()),
                                queue_->wrap([self = shared_from_this(), length](
                                                 const boost::system::error_code& ec, std::size_t) {
                                    if (!ec && !self->responding_) {
                                        self->readBody(length);
                                    }
                                }));
    };
    TQ_DEV_ON_STREAM(this, read);
}

// Sends `raw` with its own content type if present, otherwise the JSON body indented with a final
// newline.
void TqDevHttpSession::respond(const TqDevHttpResponse& response) {
    responding_ = true;
    timer_.cancel();
    const std::string body = response.raw ? *response.raw : response.body.dump(2) + "\n";
    const std::string type =
        response.raw ? response.contentType : std::string("application/json; charset=utf-8");
    // The text is kept in a member because asio::buffer only refers to it, and it must last until
    // the write completes.
    out_ = "HTTP/1.1 " + std::to_string(response.status) + " " + reason(response.status) +
           "\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n";
    for (const auto& [name, value] : response.headers) {
        out_ += name + ": " + value + "\r\n";
    }
    out_ += "\r\n";
    // Content-Length still names the full size. With a body of 100 bytes and `dropAfter` 40, the
    // client is promised 100, gets 40 and then sees the connection close. A `dropAfter` beyond the
    // end sends everything.
    out_ += response.dropAfter ? body.substr(0, *response.dropAfter) : body;
    auto write = [&](auto& stream) {
        return asio::async_write(
            stream, asio::buffer(out_),
            queue_->wrap([self = shared_from_this()](const boost::system::error_code&,
                                                     std::size_t) { self->close(); }));
    };
    TQ_DEV_ON_STREAM(this, write);
}

// The timer is a member so that it outlives this call. The response moves into the callback, and
// if the wait fails the connection closes without an answer.
void TqDevHttpSession::respondLater(TqDevHttpResponse response) {
    const auto delay = *response.delay;
    response.delay.reset();
    delay_ = std::make_unique<asio::steady_timer>(queue_->context(), delay);
    delay_->async_wait(queue_->wrap([self = shared_from_this(), response = std::move(response)](
                                        const boost::system::error_code& ec) {
        if (ec) {
            self->close();
            return;
        }
        self->respond(response);
    }));
}

// Errors are ignored because the peer may already have gone. Dropping `slot_` here gives up the
// session's share of it at once, even if something still holds the session.
void TqDevHttpSession::close() {
    boost::system::error_code ignored;
    lowest().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    lowest().close(ignored);
    slot_.reset();
}
