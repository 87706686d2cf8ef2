#pragma once

#include <future>
#include <memory>

namespace boost::asio::ssl {
class context;
}  // namespace boost::asio::ssl

// The TLS trust of the connections, made on a thread of its own: OpenSSL's
// first start and the parse of the system's roots take long enough to hold
// up the first window. A connection waits for it with get() on its own
// queue; an empty one means the process's (TqTlsClientContext::shared).
using TqTlsContextFuture = std::shared_future<std::shared_ptr<boost::asio::ssl::context>>;
