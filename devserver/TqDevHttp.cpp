#include "TqDevHttp.h"

#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <sstream>

namespace asio = boost::asio;

namespace {

constexpr std::size_t kMaxHead = 16 * 1024;
constexpr std::size_t kMaxBody = 1024 * 1024;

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

const char* reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 409:
            return "Conflict";
        case 413:
            return "Payload Too Large";
        default:
            return "Error";
    }
}

std::optional<std::size_t> contentLength(const std::string& head) {
    std::istringstream lines(head);
    std::string line;
    while (std::getline(lines, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        std::string name = line.substr(0, colon);
        for (auto& c : name) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        if (name == "content-length") {
            try {
                return std::stoul(line.substr(colon + 1));
            } catch (...) {
                return std::nullopt;
            }
        }
    }
    return 0;
}

}  // namespace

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
        while (std::getline(query, pair, '&')) {
            const auto equals = pair.find('=');
            request.query[decodePercent(pair.substr(0, equals))] =
                equals == std::string::npos ? std::string()
                                            : decodePercent(pair.substr(equals + 1));
        }
    }
    request.body = std::move(body);
    return request;
}

TqDevHttpSession::TqDevHttpSession(asio::ip::tcp::socket socket, Route route)
    : socket_(std::move(socket)), route_(std::move(route)) {}

void TqDevHttpSession::start() { readHead(); }

void TqDevHttpSession::readHead() {
    auto buffer = asio::dynamic_buffer(buffer_, kMaxHead);
    asio::async_read_until(
        socket_, buffer, "\r\n\r\n",
        [self = shared_from_this()](const boost::system::error_code& ec, std::size_t headLength) {
            if (ec) {
                if (ec == asio::error::not_found) {
                    self->respond({413, {{"error", "request head too large"}}});
                }
                return;
            }
            self->head_ = self->buffer_.substr(0, headLength);
            self->buffer_.erase(0, headLength);
            const auto length = contentLength(self->head_);
            if (!length || *length > kMaxBody) {
                self->respond({413, {{"error", "bad or too large body"}}});
                return;
            }
            self->readBody(*length);
        });
}

void TqDevHttpSession::readBody(std::size_t length) {
    if (buffer_.size() >= length) {
        auto request = parseHttpRequest(head_, buffer_.substr(0, length));
        if (!request) {
            respond({400, {{"error", "malformed request"}}});
            return;
        }
        route_(std::move(*request), [self = shared_from_this()](TqDevHttpResponse response) {
            asio::post(self->socket_.get_executor(),
                       [self, response = std::move(response)] { self->respond(response); });
        });
        return;
    }
    auto buffer = asio::dynamic_buffer(buffer_, kMaxBody + kMaxHead);
    asio::async_read(
        socket_, buffer, asio::transfer_exactly(length - buffer_.size()),
        [self = shared_from_this(), length](const boost::system::error_code& ec, std::size_t) {
            if (!ec) {
                self->readBody(length);
            }
        });
}

void TqDevHttpSession::respond(const TqDevHttpResponse& response) {
    const std::string body = response.body.dump(2) + "\n";
    out_ = "HTTP/1.1 " + std::to_string(response.status) + " " + reason(response.status) +
           "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    asio::async_write(socket_, asio::buffer(out_),
                      [self = shared_from_this()](const boost::system::error_code&, std::size_t) {
                          boost::system::error_code ignored;
                          self->socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
                          self->socket_.close(ignored);
                      });
}
