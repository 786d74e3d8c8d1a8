// Text of a connection's remote host, as requests carry it. Pure functions.
#pragma once

#ifndef ASIO_STANDALONE
#define ASIO_STANDALONE
#endif
#include <asio/ip/address.hpp>
#include <asio/ip/tcp.hpp>
#include <string>

namespace ambertide {

// IPv4 dotted quad or IPv6 text without the port (IPv4 peers of a dual-stack socket in IPv4 form);
// "unknown" when the socket has no remote endpoint.
std::string describeEndpoint(const asio::ip::tcp::socket& connection);
std::string describeAddress(const asio::ip::address& address);

} // namespace ambertide
