/*
 * A blocking client built on an io_context that runs only while a read is waiting. Bytes from the
 * socket gather in inbox_, nextFrame cuts and decodes one frame at a time from there, and request
 * matches the answer by sequence number while server requests met on the way go to notifications_
 * for notification and nextNotification. The calls go in order: connect, handshake, which sets
 * key_, then requests such as passwordLogin. Raw reads with readSome or waitForClose bypass
 * inbox_, so what they take is lost to the frame side.
 */
#include "TqDevClient.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/write.hpp>

#include "Platform/TqBase64.h"
#include "Platform/TqClock.h"
#include "TqDevCrypto.h"
#include "TqProtocol/Util/EncryptUtils.h"

namespace asio = boost::asio;
using json = nlohmann::ordered_json;

TqDevClient::TqDevClient() = default;

TqDevClient::~TqDevClient() { close(); }

// Fills either tcp_ or tls_, and the other methods pick the transport by which one is set, tls_
// first. On failure neither is newly set and error_ names the step that failed.
bool TqDevClient::connect(std::uint16_t port, bool tls, const std::filesystem::path& caFile,
                          const std::string& host) {
    boost::system::error_code ec;
    asio::ip::tcp::socket socket(io_);
    socket.connect({asio::ip::address_v4::loopback(), port}, ec);
    if (ec) {
        error_ = "connect: " + ec.message();
        return false;
    }
    // Sends small frames at once instead of letting TCP hold them back to be joined. A failure
    // here is ignored, as ec is not looked at before its next use.
    socket.set_option(asio::ip::tcp::no_delay(true), ec);
    if (!tls) {
        tcp_ = std::make_unique<asio::ip::tcp::socket>(std::move(socket));
        return true;
    }
    // Set on the context before the stream is made, because a new TLS stream copies the context's
    // verify mode at its creation.
    tlsContext_.set_verify_mode(asio::ssl::verify_peer);
    tlsContext_.load_verify_file(caFile.string(), ec);
    if (ec) {
        error_ = "CA file: " + ec.message();
        return false;
    }
    tls_ =
        std::make_unique<asio::ssl::stream<asio::ip::tcp::socket>>(std::move(socket), tlsContext_);
    // Must precede the handshake, where it runs. Chain verification alone would accept a
    // certificate of the same CA for another host; this also checks the name.
    tls_->set_verify_callback(asio::ssl::host_name_verification(host));
    tls_->handshake(asio::ssl::stream_base::client, ec);
    if (ec) {
        error_ = "TLS handshake: " + ec.message();
        tls_.reset();
        return false;
    }
    return true;
}

// Drops the sockets only. inbox_, key_, seq_ and notifications_ keep their values, so frames
// already buffered can still be read afterwards. Calling it twice does nothing more.
void TqDevClient::close() {
    boost::system::error_code ignored;
    if (tls_) {
        tls_->lowest_layer().close(ignored);
        tls_.reset();
    }
    if (tcp_) {
        tcp_->close(ignored);
        tcp_.reset();
    }
}

bool TqDevClient::sendBytes(const tq::Bytes& bytes) {
    boost::system::error_code ec;
    if (tls_) {
        asio::write(*tls_, asio::buffer(bytes), ec);
    } else if (tcp_) {
        asio::write(*tcp_, asio::buffer(bytes), ec);
    } else {
        return false;
    }
    return !ec;
}

// Turns one asynchronous read into a blocking call with a time limit, by running io_ for at most
// `timeout`. Without a connection it answers empty bytes, the same as a closed one.
std::optional<tq::Bytes> TqDevClient::readSome(Millis timeout) {
    std::array<std::uint8_t, 65536> buffer{};
    bool done = false;
    boost::system::error_code result;
    std::size_t count = 0;
    // Captures locals by reference, so the method must not return while the read is still pending.
    auto handler = [&](const boost::system::error_code& ec, std::size_t n) {
        done = true;
        result = ec;
        count = n;
    };
    if (tls_) {
        tls_->async_read_some(asio::buffer(buffer), handler);
    } else if (tcp_) {
        tcp_->async_read_some(asio::buffer(buffer), handler);
    } else {
        return tq::Bytes();
    }
    // A context that ran out of work stays stopped, and run_for would then return at once; restart
    // clears that from the previous read.
    io_.restart();
    io_.run_for(timeout);
    if (!done) {
        boost::system::error_code ignored;
        (tls_ ? tls_->lowest_layer() : *tcp_).cancel(ignored);
        // After the cancel, io_ must run until the handler has been called, or it would later
        // write to a stack frame that is gone.
        io_.restart();
        io_.run();
        // A read that finished just before the cancel took effect has its own result, so its bytes
        // are passed on instead of being lost.
        if (!done || result == asio::error::operation_aborted) {
            return std::nullopt;
        }
    }
    // Any read error, a reset as well as an orderly end, is reported as closed.
    if (result) {
        return tq::Bytes();
    }
    return tq::Bytes(buffer.begin(), buffer.begin() + static_cast<long>(count));
}

// The deadline covers the whole wait, so a server that keeps sending cannot extend it. Each round
// passes on only the time left.
bool TqDevClient::waitForClose(Millis timeout, tq::Bytes* received) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<Millis>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        auto bytes = readSome(left);
        if (!bytes) {
            return false;
        }
        if (bytes->empty()) {
            return true;
        }
        if (received) {
            received->insert(received->end(), bytes->begin(), bytes->end());
        }
    }
}

// Looks in inbox_ before reading, so a frame already complete there is returned even when
// `timeout` is zero or negative. An incomplete frame stays in inbox_ for the next call.
std::optional<TqDevFrame> TqDevClient::nextFrame(Millis timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (inbox_.size() >= 4) {
            // The length prefix does not count its own 4 bytes. With a prefix of 20 and 30 bytes
            // buffered, size is 24: those 24 are cut off and 6 remain as the start of the next
            // frame. A prefix of 0 gives size 4, a bare heartbeat.
            const std::size_t size = readFrameSize(inbox_.data()) + std::size_t{4};
            if (inbox_.size() >= size) {
                tq::Bytes frame(inbox_.begin(), inbox_.begin() + static_cast<long>(size));
                inbox_.erase(inbox_.begin(), inbox_.begin() + static_cast<long>(size));
                if (size == 4) {
                    continue;  // a heartbeat
                }
                auto decoded = decodeFrame(frame.data(), frame.size(), key_);
                // The frame has already left inbox_, so after this error the next call goes on
                // with the frame behind it.
                if (decoded.issue != TqDevDecodeIssue::none) {
                    error_ = std::string("undecodable frame: ") + toString(decoded.issue);
                    return std::nullopt;
                }
                return decoded.frame;
            }
        }
        const auto left =
            std::chrono::duration_cast<Millis>(deadline - std::chrono::steady_clock::now());
        auto bytes = left.count() > 0 ? readSome(left) : std::nullopt;
        if (!bytes || bytes->empty()) {
            error_ = bytes ? "closed by the server" : "no frame in time";
            return std::nullopt;
        }
        inbox_.insert(inbox_.end(), bytes->begin(), bytes->end());
    }
}

// One deadline spans all frames read while waiting. Answers with another sequence number, such as
// a late one to a request that timed out, are dropped.
std::optional<TqDevFrame> TqDevClient::request(std::uint32_t command, json body, Millis timeout) {
    TqDevFrame frame;
    frame.msgAction = TqDevFrame::kActionRequest;
    // Numbers run from 1 to 65535 and then start at 1 again, so 0 is not used. acknowledge draws
    // from the same counter.
    seq_ = static_cast<std::uint16_t>(seq_ == 0xffff ? 1 : seq_ + 1);
    frame.seq = seq_;
    frame.ptclModelType = command;
    // The handshake request goes out with type 0 whatever setEncrypt chose, since key_ is only set
    // from its answer.
    frame.ptclEncrypt = command == 7108 ? 0 : encrypt_;
    frame.time = static_cast<std::uint64_t>(TqClock::shared().wallMillis());
    frame.body = std::move(body);
    auto bytes = encodeFrame(frame, key_);
    if (!bytes || !sendBytes(*bytes)) {
        error_ = "cannot send";
        return std::nullopt;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        auto answer = nextFrame(
            std::chrono::duration_cast<Millis>(deadline - std::chrono::steady_clock::now()));
        if (!answer) {
            return std::nullopt;
        }
        if (answer->msgAction == TqDevFrame::kActionRequest) {
            notifications_.push_back(std::move(*answer));
        } else if (answer->seq == frame.seq) {
            return answer;
        }
    }
}

// True means that a frame was read, not that one was queued: an answer arriving here is discarded,
// and the callers simply look at the queue again.
bool TqDevClient::queueNextFrame(std::chrono::steady_clock::time_point deadline) {
    auto frame =
        nextFrame(std::chrono::duration_cast<Millis>(deadline - std::chrono::steady_clock::now()));
    if (!frame) {
        return false;
    }
    if (frame->msgAction == TqDevFrame::kActionRequest) {
        notifications_.push_back(std::move(*frame));
    }
    return true;
}

// Rescans the queue after each frame read. Notifications with other codes stay queued in their
// order of arrival.
std::optional<TqDevFrame> TqDevClient::notification(std::uint32_t command, Millis timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        for (auto it = notifications_.begin(); it != notifications_.end(); ++it) {
            if (it->ptclModelType == command) {
                // Moved out before the erase, which destroys the element and invalidates the
                // iterator.
                TqDevFrame found = std::move(*it);
                notifications_.erase(it);
                return found;
            }
        }
        if (!queueNextFrame(deadline)) {
            return std::nullopt;
        }
    }
}

std::optional<TqDevFrame> TqDevClient::nextNotification(Millis timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (notifications_.empty()) {
        if (!queueNextFrame(deadline)) {
            return std::nullopt;
        }
    }
    TqDevFrame found = std::move(notifications_.front());
    notifications_.pop_front();
    return found;
}

void TqDevClient::acknowledge(const TqDevFrame& notification, json fields) {
    TqDevFrame frame;
    frame.msgAction = TqDevFrame::kActionResponse;
    seq_ = static_cast<std::uint16_t>(seq_ == 0xffff ? 1 : seq_ + 1);
    frame.seq = seq_;
    frame.ptclModelType = notification.ptclModelType;
    frame.ptclEncrypt = encrypt_;
    json body = {{"stateCode", 0}};
    // Copied over the default, so a `stateCode` in `fields` replaces the 0 and lets a caller
    // refuse a notification.
    for (auto& [key, value] : fields.items()) {
        body[key] = value;
    }
    frame.body = std::move(body);
    if (auto bytes = encodeFrame(frame, key_)) {
        sendBytes(*bytes);
    }
}

int TqDevClient::handshake(const std::string& packetCertificateBase64) {
    const std::string seed = tqdev::randomHex(18);  // stands in for a 36-character UUID
    auto answer = request(7108, {{"clientInfo", clientInfo()},
                                 {"initSeq", seal(packetCertificateBase64, seed)},
                                 {"recordDomain", "TqDomainMobile"},
                                 {"orgId", 0}});
    if (!answer || !answer->body) {
        return -1;
    }
    const int code = answer->body->value("stateCode", -1);
    // The key comes from the same seed the server was sent sealed, and is taken over only on
    // success. The answer itself was therefore decoded with the previous key_, none on a first
    // handshake.
    if (code == 0) {
        key_ = tqdev::packetKeyFor(seed);
    }
    return code;
}

json TqDevClient::clientInfo() {
    return {{"clientNativeId", nativeId()},
            {"clientType", 3},
            {"osName", "Mac OS"},
            {"osVersion", "12"},
            {"platformVendor", "Apple"},
            {"platformModel", "Mac OS"},
            {"screenWidth", 2880},
            {"screenHeight", 1800},
            {"versionMajor", "4.0.4"},
            {"versionMin", "601441"},
            {"compressType", 3},
            {"locale", "zh_CN"},
            {"edition", 0}};
}

std::string TqDevClient::seal(const std::string& packetCertificateBase64, const std::string& text) {
    // The client's own RSA path: the certificate's public key, PKCS#1 v1.5 blocks.
    const auto der = EncryptUtils::base64DecodeString(packetCertificateBase64);
    // Each step runs only if the one before succeeded; any failure ends in an empty string.
    const auto key = der ? EncryptUtils::getPublicKeyWithData(*der) : std::nullopt;
    const auto sealed = key ? EncryptUtils::encryptStringRSA(text, *key) : std::nullopt;
    return sealed ? EncryptUtils::base64EncodeData(*sealed) : std::string();
}

// The members set here replace those of the same name in `fields`.
json TqDevClient::requestBody(const std::string& domain, json fields) {
    fields["clientInfo"] = clientInfo();
    fields["recordDomain"] = domain;
    fields["orgId"] = 0;
    fields["intervals"] = json::array({45});
    return fields;
}

json TqDevClient::passwordLoginBody(const std::string& domain, const std::string& mobile,
                                    const std::string& password, const std::string& svalue,
                                    const std::string& serverIdentity) {
    const auto hash = tqdev::passwordHash(password);
    // Without a salt the form is the bare password hash in base64. The chosen form goes into the
    // body and also feeds authToken and sessionKey, so the three must come from the same value.
    const std::string form =
        svalue.empty() ? tq::base64Encode(hash) : tqdev::saltedPasswordForm(svalue, hash);
    // The token is computed over this random and timestamp, and both are sent beside it; drawing
    // either a second time would make them disagree.
    const std::string random = tqdev::randomHex(18);
    const auto timestamp = static_cast<std::uint64_t>(TqClock::shared().wallMillis());
    return requestBody(
        domain, {{"loginName", mobile},
                 {"random", random},
                 {"allowPush", 1},
                 {"timestamp", timestamp},
                 {"authToken", tqdev::authToken(random, timestamp, form)},
                 {"isSecLogin", svalue.empty() ? 0 : 1},
                 {"serverIdentity", serverIdentity},
                 {"pwdMD5WithSValue", form},
                 {"sessionKey", tq::base64Encode(tqdev::sessionKeyFor(
                                    tq::base64Decode(form).value_or(tq::Bytes()), random))}});
}

json TqDevClient::passwordLogin(const std::string& domain, const std::string& mobile,
                                const std::string& password, const std::string& serverIdentity) {
    auto random = request(7101, requestBody(domain, {{"loginName", mobile}}));
    // A body without `stateCode` counts as refused: the lookup yields null, which is not equal to
    // 0.
    if (!random || !random->body || (*random->body)["stateCode"] != 0) {
        return random && random->body ? *random->body : json();
    }
    // A missing or non-string `svalue` becomes an empty string, which selects the unsalted form.
    const json svalue = random->body->value("svalue", json(""));
    auto answer = request(
        3106, passwordLoginBody(domain, mobile, password,
                                svalue.is_string() ? svalue.get<std::string>() : std::string(),
                                serverIdentity));
    return answer && answer->body ? *answer->body : json();
}
