#pragma once
// How phones join the show: the join URL of this computer on the venue network and its QR code,
// as modules and drawn for a terminal. Plain functions without shared state: safe from any thread.
// The PINs are never part of either.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ambertide {

// "http://" + address + ":" + port + "/"; an IPv6 address goes in brackets.
std::string joinUrl(const std::string& address, std::uint16_t port);

// An IPv4 address of one of this computer's network interfaces.
struct InterfaceAddress {
    std::string interface;
    std::string address;
    bool up = false;
    bool loopback = false;

    bool operator==(const InterfaceAddress&) const = default;
};

// The interfaces of the default routes in /proc/net/route's text, lowest metric first.
std::vector<std::string> defaultRouteInterfaces(const std::string& routeTable);

// The addresses phones may join at: those of interfaces that are up and not loopback, the
// default route's first (the venue network, rather than a cable to the Arena computer), else in
// the order the system lists them. Without a network, none.
std::vector<std::string> joinAddresses(const std::vector<InterfaceAddress>& interfaces,
                                       const std::vector<std::string>& defaultInterfaces);

// joinAddresses of this computer now.
std::vector<std::string> lanAddresses();

// The QR code of the text, row by row, true for a dark module; no quiet zone.
std::vector<std::vector<bool>> qrModules(const std::string& text);

// The QR code in lines of half blocks for a light-on-dark terminal, with a four-module quiet
// zone: light modules are drawn, dark ones left blank, two module rows per line.
std::string terminalQrCode(const std::string& text);

// What the headless show prints at start-up: the join URL, then its QR code.
std::string joinBanner(const std::string& url);

} // namespace ambertide
