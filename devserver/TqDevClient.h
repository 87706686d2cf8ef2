#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <chrono>
#include <deque>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "TqDevFrame.h"

// A blocking client of the dev server, for end-to-end tests and for trying a
// login (`tuqora-devserver try-login`): speaks the frame format over plain
// TCP or verified TLS, runs the key handshake, and keeps the server
// notifications that arrive while it waits for an answer. Its raw side
// sends and reads bytes as they are, for the fault and bad-input tests.
class TqDevClient {
public:
    using json = nlohmann::ordered_json;
    using Millis = std::chrono::milliseconds;

    TqDevClient();
    ~TqDevClient();

    // Connects to 127.0.0.1:`port`. Over TLS the server's chain must verify
    // against `caFile` and its certificate must name `host`.
    bool connect(std::uint16_t port, bool tls, const std::filesystem::path& caFile = {},
                 const std::string& host = "127.0.0.1");
    const std::string& error() const { return error_; }
    void close();

    // The packet-key handshake: a new seed sealed with the packet certificate.
    // Answers the server's state code (-1 when no answer came).
    int handshake(const std::string& packetCertificateBase64);
    // Sends a request and waits for the answer with its sequence number.
    std::optional<TqDevFrame> request(std::uint32_t command, json body,
                                      Millis timeout = std::chrono::seconds(10));
    // The next notification with this command code (one already received first).
    std::optional<TqDevFrame> notification(std::uint32_t command,
                                           Millis timeout = std::chrono::seconds(10));
    // The next notification, whatever its code (one already received first).
    std::optional<TqDevFrame> nextNotification(Millis timeout);
    // Acknowledges a notification: action 2, its code, a new sequence number.
    void acknowledge(const TqDevFrame& notification, json fields = json::object());
    // The encryption type of what this client sends after its handshake.
    void setEncrypt(std::uint8_t type) { encrypt_ = type; }

    // Raw side.
    bool sendBytes(const tq::Bytes& bytes);
    // What arrives within the time-out: nothing on time-out, empty bytes
    // when the server closed the connection.
    std::optional<tq::Bytes> readSome(Millis timeout);
    // Reads until the server closes; false when it stays open past the time-out.
    bool waitForClose(Millis timeout, tq::Bytes* received = nullptr);

    // Server random (7101), then the password login (3106) with the form
    // the client derives from it; answers the login answer's body (null when
    // no answer came, the refusal's body when the random was refused).
    json passwordLogin(const std::string& domain, const std::string& mobile,
                       const std::string& password, const std::string& serverIdentity);

    // The client information record every account request carries.
    static json clientInfo();
    // `fields` with the members every account request carries.
    static json requestBody(const std::string& domain, json fields);
    // The password login body as the client builds it, salted with the
    // server random `svalue` (unsalted when empty).
    static json passwordLoginBody(const std::string& domain, const std::string& mobile,
                                  const std::string& password, const std::string& svalue,
                                  const std::string& serverIdentity);
    static std::string nativeId() { return "e2e-native-id-0001"; }
    // `text` sealed for the server with the packet certificate, as base64.
    static std::string seal(const std::string& packetCertificateBase64, const std::string& text);

    // The next frame that arrives, whatever it is (heartbeats skipped).
    std::optional<TqDevFrame> nextFrame(Millis timeout);

private:
    // Reads one frame before `deadline` and keeps it when the server sent a
    // request; false when none came in time.
    bool queueNextFrame(std::chrono::steady_clock::time_point deadline);

    boost::asio::io_context io_;
    boost::asio::ssl::context tlsContext_{boost::asio::ssl::context::tls_client};
    std::unique_ptr<boost::asio::ip::tcp::socket> tcp_;
    std::unique_ptr<boost::asio::ssl::stream<boost::asio::ip::tcp::socket>> tls_;
    std::string error_;
    tq::Bytes inbox_;
    std::deque<TqDevFrame> notifications_;
    std::optional<tqdev::Key16> key_;
    std::uint8_t encrypt_ = 0;
    std::uint16_t seq_ = 0;
};
