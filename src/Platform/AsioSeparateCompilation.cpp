// Boost.Asio is compiled once for the whole process, here, and exported from
// this library (BOOST_ASIO_SEPARATE_COMPILATION with BOOST_ASIO_DYN_LINK).
#include <boost/asio/impl/src.hpp>
#include <boost/asio/ssl/impl/src.hpp>
