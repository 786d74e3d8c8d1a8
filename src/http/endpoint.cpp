/*
 * Turns a socket's peer address into text, unwrapping IPv4-mapped IPv6 first.
 */
#include "http/endpoint.hpp"

namespace ambertide {

std::string describeAddress(const asio::ip::address& address) {
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).to_string();
    }
    return address.to_string();
}

std::string describeEndpoint(const asio::ip::tcp::socket& connection) {
    asio::error_code error;
    // This overload reports a peer that has already gone through the error code instead of
    // throwing.
    const auto endpoint = connection.remote_endpoint(error);
    if (error) {
        return "unknown";
    }
    return describeAddress(endpoint.address());
}

} // namespace ambertide
