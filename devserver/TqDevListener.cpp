#include "TqDevListener.h"

#include <boost/asio/ip/v6_only.hpp>

#include "TqProtocol/Util/QrLog.h"

namespace asio = boost::asio;

namespace {

std::unique_ptr<asio::ip::tcp::acceptor> bindLoopback(asio::io_context& context,
                                                      const asio::ip::address& address,
                                                      std::uint16_t port,
                                                      boost::system::error_code& ec) {
    auto acceptor = std::make_unique<asio::ip::tcp::acceptor>(context);
    const asio::ip::tcp::endpoint endpoint(address, port);
    acceptor->open(endpoint.protocol(), ec);
    // The ::1 socket takes IPv6 only, and this option has to be set before bind.
    if (!ec && address.is_v6()) {
        acceptor->set_option(asio::ip::v6_only(true), ec);
    }
    if (!ec) {
        acceptor->set_option(asio::socket_base::reuse_address(true), ec);
    }
    if (!ec) {
        acceptor->bind(endpoint, ec);
    }
    if (!ec) {
        acceptor->listen(asio::socket_base::max_listen_connections, ec);
    }
    return ec ? nullptr : std::move(acceptor);
}

}  // namespace

TqDevListener::TqDevListener(OnAccept onAccept) : onAccept_(std::move(onAccept)) {}

TqDevListener::~TqDevListener() { close(); }

std::shared_ptr<TqDevListener> TqDevListener::open(asio::io_context& context, std::uint16_t port,
                                                   OnAccept onAccept, std::string& error) {
    std::shared_ptr<TqDevListener> listener(new TqDevListener(std::move(onAccept)));
    // With a free port picked for 127.0.0.1, ::1 may find it taken: try again
    // with another.
    for (int attempt = 0; attempt < 20; ++attempt) {
        boost::system::error_code ec;
        auto v4 = bindLoopback(context, asio::ip::address_v4::loopback(), port, ec);
        if (!v4) {
            error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + ec.message();
            return nullptr;
        }
        const std::uint16_t bound = v4->local_endpoint().port();
        auto v6 = bindLoopback(context, asio::ip::address_v6::loopback(), bound, ec);
        if (!v6 && ec == asio::error::address_in_use && port == 0) {
            continue;
        }
        if (!v6) {
            TQLOG_WARN("no ::1 on port %u (%s): 127.0.0.1 only", bound, ec.message().c_str());
        }
        listener->port_ = bound;
        listener->acceptors_.push_back(std::move(v4));
        if (v6) {
            listener->acceptors_.push_back(std::move(v6));
        }
        return listener;
    }
    error = "no free port for both 127.0.0.1 and ::1";
    return nullptr;
}

void TqDevListener::start() {
    for (auto& acceptor : acceptors_) {
        acceptNext(*acceptor);
    }
}

void TqDevListener::acceptNext(Tcp::acceptor& acceptor) {
    acceptor.async_accept([weak = weak_from_this(), &acceptor](const boost::system::error_code& ec,
                                                               Tcp::socket socket) {
        // Lock before touching acceptor: the listener owns it, so the captured reference is valid
        // only while the listener lives. close ends a pending accept with operation_aborted.
        auto self = weak.lock();
        if (!self || ec == asio::error::operation_aborted || !acceptor.is_open()) {
            return;
        }
        if (!ec) {
            self->onAccept_(std::move(socket));
        } else {
            TQLOG_WARN("accept failed on port %u: %s", self->port_, ec.message().c_str());
        }
        self->acceptNext(acceptor);
    });
}

void TqDevListener::close() {
    for (auto& acceptor : acceptors_) {
        boost::system::error_code ignored;
        acceptor->close(ignored);
    }
}
