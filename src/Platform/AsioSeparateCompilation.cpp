// Boost.Asio is compiled once for the whole process, here, and exported from
// this library (BOOST_ASIO_SEPARATE_COMPILATION with BOOST_ASIO_DYN_LINK).
// The library builds with hidden visibility; Asio's own definitions must be
// visible to every user of sockets, timers and TLS streams.
#pragma GCC visibility push(default)
#include <boost/asio/impl/src.hpp>
#include <boost/asio/ssl/impl/src.hpp>
#pragma GCC visibility pop
