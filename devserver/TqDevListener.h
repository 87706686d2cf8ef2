#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Accepts on one port of the loopback interfaces only: 127.0.0.1 and, where
// the host has it, ::1 on the same port. Port 0 picks a free one.
class TqDevListener : public std::enable_shared_from_this<TqDevListener> {
public:
    using Tcp = boost::asio::ip::tcp;
    using OnAccept = std::function<void(Tcp::socket)>;

    static std::shared_ptr<TqDevListener> open(boost::asio::io_context& context, std::uint16_t port,
                                               OnAccept onAccept, std::string& error);
    ~TqDevListener();

    std::uint16_t port() const { return port_; }
    void start();
    void close();

private:
    explicit TqDevListener(OnAccept onAccept);
    void acceptNext(Tcp::acceptor& acceptor);

    OnAccept onAccept_;
    std::vector<std::unique_ptr<Tcp::acceptor>> acceptors_;
    std::uint16_t port_ = 0;
};
