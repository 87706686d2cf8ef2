/*
 * Serves HTTP on a loopback socket from one background thread. The constructor prepares the
 * certificate if TLS is wanted, listens and then starts Impl::run, which accepts a connection,
 * hands it to serve and closes it. serve reads one request through Connection, records it, asks
 * the responder and writes the answer. The test's thread and the server's thread share the
 * responder, the recorded requests and the stop state under Impl::mutex. The destructor stops the
 * thread before it closes the descriptors that the thread polls.
 */
#include "support/TqHttpFixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>

namespace {

// Compared with what was gathered before the newest read, so the buffer may pass it by up to one
// read of 16384 bytes.
constexpr std::size_t kMaxHeader = 64 * 1024;
// 64 MiB, held against the announced Content-Length before the body is read; a body of exactly
// this size is still taken.
constexpr std::size_t kMaxBody = 64u << 20;
// How long one connection may stay silent. The connections are served one
// at a time, in the order they were accepted, and a client under load can
// take seconds before it speaks on a connection it opened (its one transfer
// thread sets up its other connections first, each loading the system's
// roots): a shorter wait would drop a connection that is merely slow, and
// its request would never be seen. As long as the client's own idle limit.
constexpr timeval kSilentConnection{60, 0};

std::string lower(std::string_view text) {
    std::string result(text);
    // The lambda takes unsigned char because std::tolower is undefined for negative char values
    // other than EOF.
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

// Returns a view into the caller's text, so that text must outlive the result. A carriage return
// is stripped at the end only.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// "%2F" becomes "/", while an escape that is not two hex digits ("%zz") or is cut off by the end
// ("%4") stays as written. A "+" is kept as a plus, not turned into a space.
std::string percentDecode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const std::string hex(text.substr(i + 1, 2));
            char* end = nullptr;
            const long value = std::strtol(hex.c_str(), &end, 16);
            if (hex.size() == 2 && end == hex.c_str() + 2) {
                out += static_cast<char>(value);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// A value of a header parameter list: name="value" or name=value.
std::string headerParameter(std::string_view header, std::string_view name) {
    // The name is matched with its "=" at the start of an item, so in form-data; name="a";
    // filename="b" a search for "name" finds a and does not stop at filename. Only the parameter's
    // name ignores case; the value is returned as written, and a missing one gives an empty
    // string.
    const std::string wanted = lower(name) + "=";
    std::size_t at = 0;
    while (at < header.size()) {
        auto end = header.find(';', at);
        std::string_view item = trim(
            header.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        at = end == std::string_view::npos ? header.size() : end + 1;
        if (lower(item.substr(0, wanted.size())) == wanted) {
            std::string_view value = item.substr(wanted.size());
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
                value = value.substr(1, value.size() - 2);
            }
            return std::string(value);
        }
    }
    return {};
}

const char* reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 206:
            return "Partial Content";
        case 400:
            return "Bad Request";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

// One accepted connection, plain or wrapped in TLS; the socket stays its
// owner's, who closes it.
class Connection {
public:
    // The timeouts are set before the handshake because SSL_accept reads from the same socket and
    // would otherwise wait without limit for a silent client.
    Connection(int fd, SSL_CTX* tls) : fd_(fd) {
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &kSilentConnection, sizeof(kSilentConnection));
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &kSilentConnection, sizeof(kSilentConnection));
        if (tls) {
            ssl_ = SSL_new(tls);
            SSL_set_fd(ssl_, fd_);
            ok_ = SSL_accept(ssl_) == 1;
        }
    }
    ~Connection() {
        if (ssl_) {
            // SSL_shutdown may only follow a completed handshake. It is called once, which sends
            // the closing alert without waiting for the client's. This needs the socket still
            // open, so the owner closes it after this object is gone.
            if (ok_) {
                SSL_shutdown(ssl_);
            }
            SSL_free(ssl_);
        }
    }

    bool ok() const { return ok_; }

    // End of stream, error and timeout all come back as -1, so callers only tell data from no more
    // data. An interrupted recv is simply repeated.
    long read(char* buffer, std::size_t size) {
        if (ssl_) {
            const int n = SSL_read(ssl_, buffer, static_cast<int>(size));
            return n > 0 ? n : -1;
        }
        for (;;) {
            const ssize_t n = ::recv(fd_, buffer, size, 0);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            return n > 0 ? n : -1;
        }
    }

    // One call may send only part of the data, so the loop drops what went out and goes on with
    // the rest. False means that the client may have received a part.
    bool write(std::string_view data) {
        while (!data.empty()) {
            long n = 0;
            if (ssl_) {
                n = SSL_write(ssl_, data.data(), static_cast<int>(data.size()));
            } else {
                // The flag spares plain connections a SIGPIPE when the client has gone. SSL_write
                // offers no such flag, which is why the fixture's constructor ignores the signal
                // for the whole process.
                n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
                if (n < 0 && errno == EINTR) {
                    continue;
                }
            }
            if (n <= 0) {
                return false;
            }
            data.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

private:
    int fd_;
    SSL* ssl_ = nullptr;
    bool ok_ = true;
};

// Owns the server's TLS context and the temporary PEM file that clients load as their trusted
// root. Both go with this object, so it must outlive the thread that serves with it.
struct TlsIdentity {
    SSL_CTX* context = nullptr;
    std::string caFile;

    ~TlsIdentity() {
        SSL_CTX_free(context);
        if (!caFile.empty()) {
            std::remove(caFile.c_str());
        }
    }

    bool addExtension(X509* cert, int nid, const char* value) {
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        // Issuer and subject are the same certificate, as it signs itself. The "hash" value of the
        // key identifier is computed from the subject's public key, so the key must be set before
        // this is called.
        X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        if (!extension) {
            return false;
        }
        const bool ok = X509_add_ext(cert, extension, -1) == 1;
        // X509_add_ext stores a copy, so this one is freed whether or not adding it worked.
        X509_EXTENSION_free(extension);
        return ok;
    }

    // Makes a key and a certificate, loads both into the context and writes the certificate alone
    // to the file. Each stage runs only if the ones before it succeeded, and the two frees at the
    // end are reached in every case; the context holds its own references to key and certificate.
    bool create(const char* commonName, const char* altNames) {
        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* cert = X509_new();
        bool ok = key && cert;
        if (ok) {
            // The field counts from zero, so 2 means X.509 version 3, the one that allows
            // extensions.
            X509_set_version(cert, 2);
            ASN1_INTEGER_set(X509_get_serialNumber(cert),
                             static_cast<long>(std::random_device{}() & 0x7fffffff));
            // Valid from an hour ago, so a clock slightly behind still accepts it, until seven
            // days from now.
            X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
            X509_gmtime_adj(X509_getm_notAfter(cert), 7 * 86400);
            X509_set_pubkey(cert, key);
            X509_NAME* name = X509_get_subject_name(cert);
            X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                       reinterpret_cast<const unsigned char*>(commonName), -1, -1,
                                       0);
            // Using the subject as issuer makes the certificate self-signed; with CA:TRUE below,
            // the same certificate can be the client's trust root.
            X509_set_issuer_name(cert, name);
            // The signature covers everything set before it, so X509_sign has to come last. It
            // returns the signature's size, hence the test for more than zero.
            ok = addExtension(cert, NID_subject_alt_name, altNames) &&
                 addExtension(cert, NID_basic_constraints, "critical,CA:TRUE") &&
                 addExtension(cert, NID_key_usage, "critical,digitalSignature,keyCertSign") &&
                 addExtension(cert, NID_subject_key_identifier, "hash") &&
                 X509_sign(cert, key, EVP_sha256()) > 0;
        }
        if (ok) {
            context = SSL_CTX_new(TLS_server_method());
            ok = context && SSL_CTX_use_certificate(context, cert) == 1 &&
                 SSL_CTX_use_PrivateKey(context, key) == 1;
        }
        if (ok) {
            std::string pattern =
                (std::filesystem::temp_directory_path() / "tq-http-ca-XXXXXX").string();
            // Replaces the X's in pattern with the name it really created, which is why caFile is
            // taken from pattern afterwards.
            const int fd = ::mkstemp(pattern.data());
            FILE* file = fd >= 0 ? ::fdopen(fd, "w") : nullptr;
            ok = file && PEM_write_X509(file, cert) == 1;
            if (file) {
                std::fclose(file);
            }
            caFile = pattern;
        }
        X509_free(cert);
        EVP_PKEY_free(key);
        return ok;
    }
};

}  // namespace

std::optional<std::string> TqHttpFixture::Request::header(std::string_view name) const {
    const std::string wanted = lower(name);
    for (const auto& [key, value] : headers) {
        if (lower(key) == wanted) {
            return value;
        }
    }
    return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> TqHttpFixture::Request::query() const {
    std::vector<std::pair<std::string, std::string>> result;
    std::size_t at = 0;
    while (at < rawQuery.size()) {
        auto end = rawQuery.find('&', at);
        // Split at "&" and "=" before decoding, so that an encoded separator stays part of its
        // name or value: "a%3Db=c&&d" gives ("a=b", "c") and ("d", ""), the empty item between the
        // two "&" being skipped.
        const std::string item =
            rawQuery.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? rawQuery.size() : end + 1;
        if (item.empty()) {
            continue;
        }
        const auto equals = item.find('=');
        result.emplace_back(
            percentDecode(item.substr(0, equals)),
            equals == std::string::npos ? "" : percentDecode(item.substr(equals + 1)));
    }
    return result;
}

std::vector<TqHttpFixture::Part> TqHttpFixture::Request::parts() const {
    std::vector<Part> result;
    const auto type = header("Content-Type");
    if (!type || lower(*type).rfind("multipart/form-data", 0) != 0) {
        return result;
    }
    // Taken from the header as sent, not from the lowered copy used for the type, because a
    // boundary is case-sensitive.
    const std::string boundary = headerParameter(*type, "boundary");
    if (boundary.empty()) {
        return result;
    }
    const std::string delimiter = "--" + boundary;
    // Anything before the first delimiter is skipped. Each turn of the loop starts at a delimiter
    // and either ends the walk or adds one part; a malformed part ends it too, and the parts found
    // so far are returned.
    auto at = body.find(delimiter);
    while (at != std::string::npos) {
        at += delimiter.size();
        if (body.compare(at, 2, "--") == 0) {
            break;  // the closing delimiter
        }
        if (body.compare(at, 2, "\r\n") != 0) {
            break;
        }
        at += 2;
        const auto headersEnd = body.find("\r\n\r\n", at);
        const auto next = body.find("\r\n" + delimiter, at);
        // A blank line found only after the next delimiter belongs to a later part, and without a
        // next delimiter the end of this part's data is unknown.
        if (headersEnd == std::string::npos || next == std::string::npos || headersEnd > next) {
            break;
        }
        Part part;
        std::size_t line = at;
        while (line < headersEnd) {
            auto end = body.find("\r\n", line);
            end = std::min(end, headersEnd);
            const std::string text = body.substr(line, end - line);
            line = end + 2;
            const auto colon = text.find(':');
            if (colon != std::string::npos) {
                part.headers[lower(trim(std::string_view(text).substr(0, colon)))] =
                    std::string(trim(std::string_view(text).substr(colon + 1)));
            }
        }
        // A part without this header gets an empty entry here, and so an empty name and filename.
        const std::string disposition = part.headers["content-disposition"];
        part.name = headerParameter(disposition, "name");
        part.filename = headerParameter(disposition, "filename");
        // The 4 is the blank line's "\r\n\r\n". The line break before the next delimiter belongs
        // to the delimiter and is left out of the data: with headers ending at 50 and the break at
        // 60, the data is the 6 bytes from 54.
        part.data = body.substr(headersEnd + 4, next - headersEnd - 4);
        result.push_back(std::move(part));
        // Steps over the line break, so the search finds the very delimiter that ended this part.
        at = next + 2;
        at = body.find(delimiter, at);
    }
    return result;
}

// The mutex guards responder, requests, serving and stopping. The other fields are set before the
// thread starts and are left alone until it has been joined, so they are read without it.
struct TqHttpFixture::Impl {
    Transport transport = Transport::kPlain;
    int listenFd = -1;
    // A pipe whose only use is to end the endless poll in run: the destructor writes a byte to it.
    int wake[2] = {-1, -1};
    std::uint16_t port = 0;
    std::unique_ptr<TlsIdentity> tls;
    std::thread thread;

    mutable std::mutex mutex;
    mutable std::condition_variable arrived;
    Responder responder;
    std::vector<Request> requests;
    // The connection being served, which the destructor shuts down so that
    // it does not wait for a silent client; then no other is served.
    int serving = -1;
    bool stopping = false;

    void run() {
        for (;;) {
            pollfd fds[2] = {{listenFd, POLLIN, 0}, {wake[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return;
            }
            // Looked at before the listening socket, so a stop wins over connections still queued.
            // The byte is left in the pipe, so a stop that comes while a request is served is
            // still seen at the next poll.
            if (fds[1].revents) {
                return;
            }
            const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                continue;
            }
            bool take = false;
            {
                std::lock_guard lock(mutex);
                // Checking stopping and publishing the descriptor under one lock leaves the
                // destructor two cases: it finds the descriptor in serving and shuts it down, or
                // it came first and the connection is closed unserved.
                take = !stopping;
                serving = take ? fd : -1;
            }
            if (take) {
                serve(fd);
            }
            {
                std::lock_guard lock(mutex);
                // Must be cleared before the close below; otherwise the destructor could shut down
                // a descriptor number that has since been given to something else.
                serving = -1;
            }
            ::close(fd);
        }
    }

    // Reads, records and answers one request. A return before the recording, for a failed
    // handshake, a malformed request line or a client that stops early, leaves no trace in
    // requests and sends no error answer.
    void serve(int fd) {
        Connection connection(fd, tls ? tls->context : nullptr);
        if (!connection.ok()) {
            return;
        }
        std::string data;
        char buffer[16384];
        std::size_t headerEnd = std::string::npos;
        // Reads until the blank line that ends the head. The last read may already hold the start
        // of the body, which is kept in data.
        while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
            const long n = connection.read(buffer, sizeof(buffer));
            if (n <= 0 || data.size() > kMaxHeader) {
                return;
            }
            data.append(buffer, static_cast<std::size_t>(n));
        }
        Request request;
        std::string_view head(data.data(), headerEnd);
        const auto firstEnd = head.find("\r\n");
        const std::string_view first = head.substr(0, firstEnd);
        const auto space1 = first.find(' ');
        const auto space2 = first.find(' ', space1 + 1);
        if (space1 == std::string_view::npos || space2 == std::string_view::npos) {
            return;
        }
        request.method = std::string(first.substr(0, space1));
        // For "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, so the target is the 6 characters
        // "/a?b=1", the path "/a" and the raw query "b=1".
        request.target = std::string(first.substr(space1 + 1, space2 - space1 - 1));
        const auto question = request.target.find('?');
        request.path = request.target.substr(0, question);
        request.rawQuery = question == std::string::npos ? "" : request.target.substr(question + 1);
        std::size_t at = firstEnd == std::string_view::npos ? head.size() : firstEnd + 2;
        while (at < head.size()) {
            auto end = head.find("\r\n", at);
            const std::string_view line =
                head.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
            at = end == std::string_view::npos ? head.size() : end + 2;
            const auto colon = line.find(':');
            if (colon != std::string_view::npos) {
                request.headers.emplace_back(std::string(trim(line.substr(0, colon))),
                                             std::string(trim(line.substr(colon + 1))));
            }
        }
        std::size_t length = 0;
        if (const auto value = request.header("Content-Length")) {
            // A request without Content-Length counts as having no body; a chunked body is not
            // decoded.
            length = std::strtoull(value->c_str(), nullptr, 10);
        }
        if (length > kMaxBody) {
            return;
        }
        if (const auto expect = request.header("Expect");
            expect && lower(*expect) == "100-continue") {
            // Such a client holds its body back until it gets this interim answer, so it must go
            // out before the body is read.
            connection.write("HTTP/1.1 100 Continue\r\n\r\n");
        }
        request.body = data.substr(headerEnd + 4);
        while (request.body.size() < length) {
            const long n = connection.read(buffer, sizeof(buffer));
            if (n <= 0) {
                return;
            }
            request.body.append(buffer, static_cast<std::size_t>(n));
        }
        // Cuts off whatever was sent beyond the announced length; a second request on the
        // connection is not served.
        request.body.resize(length);

        Responder answer;
        {
            std::lock_guard lock(mutex);
            requests.push_back(request);
            // Copied under the lock but called after it is released, so a responder may itself
            // call requests() or setResponder() without a deadlock, and a slow one does not block
            // the test's thread.
            answer = responder;
        }
        // The request is recorded before it is answered: a client that has its answer can rely on
        // finding the request in requests(), while waitForRequests may return before the answer is
        // sent.
        arrived.notify_all();
        const Response response = answer ? answer(request) : Response{200, R"({"errcode":0})"};
        if (response.status == 0) {
            return;
        }
        char status[128];
        std::snprintf(status, sizeof(status), "HTTP/1.1 %d %s\r\n", response.status,
                      reason(response.status));
        std::string headText = std::string(status) + "Content-Type: " + response.contentType +
                               "\r\nContent-Length: " + std::to_string(response.body.size()) +
                               "\r\nConnection: close\r\n";
        for (const auto& [name, value] : response.headers) {
            headText += name + ": " + value + "\r\n";
        }
        // With a body of 10 bytes and dropAfter 4, the head announces 10, 4 follow and the
        // connection closes; 0 sends the head alone. A value of 10 or more changes nothing.
        if (response.dropAfter && *response.dropAfter < response.body.size()) {
            connection.write(headText + "\r\n" + response.body.substr(0, *response.dropAfter));
            return;
        }
        connection.write(headText + "\r\n" + response.body);
    }
};

TqHttpFixture::TqHttpFixture(Responder responder, Transport transport)
    : impl_(std::make_unique<Impl>()) {
    impl_->transport = transport;
    impl_->responder = std::move(responder);
    // A client that hangs up on an answer it refuses must not end the test.
    ::signal(SIGPIPE, SIG_IGN);
    if (transport != Transport::kPlain) {
        impl_->tls = std::make_unique<TlsIdentity>();
        const bool otherHost = transport == Transport::kTlsOtherHost;
        if (!impl_->tls->create(otherHost ? "other.example" : "127.0.0.1",
                                otherHost ? "DNS:other.example" : "IP:127.0.0.1,DNS:localhost")) {
            std::fprintf(stderr, "TqHttpFixture: no TLS identity\n");
            std::abort();
        }
    }
    impl_->listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Zero-initialised, so the port is 0 and bind picks a free one, which getsockname then writes
    // back into address.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    if (impl_->listenFd < 0 ||
        ::bind(impl_->listenFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(impl_->listenFd, 16) != 0 ||
        ::getsockname(impl_->listenFd, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
        ::pipe2(impl_->wake, O_CLOEXEC) != 0) {
        std::fprintf(stderr, "TqHttpFixture: cannot listen on loopback\n");
        std::abort();
    }
    impl_->port = ntohs(address.sin_port);
    // Started last, when everything run reads is in place. The socket already listens, so a client
    // may connect as soon as the constructor returns. The raw pointer holds because the destructor
    // joins the thread before impl_ is released.
    impl_->thread = std::thread([impl = impl_.get()] { impl->run(); });
}

// First stops the connection being served, then wakes the poll, then joins, and only then closes
// the descriptors. A responder that is still running is waited for, so it must not block for good.
// The TLS context and its file go last, along with impl_.
TqHttpFixture::~TqHttpFixture() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
        if (impl_->serving >= 0) {
            ::shutdown(impl_->serving, SHUT_RDWR);
        }
    }
    (void)!::write(impl_->wake[1], "x", 1);
    impl_->thread.join();
    ::close(impl_->listenFd);
    ::close(impl_->wake[0]);
    ::close(impl_->wake[1]);
}

std::uint16_t TqHttpFixture::port() const { return impl_->port; }

std::string TqHttpFixture::baseUrl() const {
    return std::string(impl_->transport != Transport::kPlain ? "https" : "http") +
           "://127.0.0.1:" + std::to_string(impl_->port);
}

// The file is deleted with the fixture, so a client must load it before then.
std::string TqHttpFixture::caFile() const { return impl_->tls ? impl_->tls->caFile : ""; }

// Applies to requests recorded from now on; an answer already being made keeps the responder it
// copied.
void TqHttpFixture::setResponder(Responder responder) {
    std::lock_guard lock(impl_->mutex);
    impl_->responder = std::move(responder);
}

std::vector<TqHttpFixture::Request> TqHttpFixture::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

// Also restarts the count that waitForRequests looks at.
void TqHttpFixture::clearRequests() {
    std::lock_guard lock(impl_->mutex);
    impl_->requests.clear();
}

// True at once if enough requests are already recorded, false if the timeout passes first. The
// count covers all requests since the last clearRequests, not just those arriving during the wait.
bool TqHttpFixture::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->arrived.wait_for(lock, timeout, [&] { return impl_->requests.size() >= count; });
}

// Binds to port 0 to be given a free port, never listens on it and gives it back, so that a
// connection to it is refused.
std::uint16_t TqHttpFixture::closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}
