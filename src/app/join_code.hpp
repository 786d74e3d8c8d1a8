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

// The first IPv4 address of an interface that is up and not loopback; none without a network.
std::optional<std::string> lanAddress();

// The QR code of the text, row by row, true for a dark module; no quiet zone.
std::vector<std::vector<bool>> qrModules(const std::string& text);

// The QR code in lines of half blocks for a light-on-dark terminal, with a four-module quiet
// zone: light modules are drawn, dark ones left blank, two module rows per line.
std::string terminalQrCode(const std::string& text);

// What the headless show prints at start-up: the join URL, then its QR code.
std::string joinBanner(const std::string& url);

} // namespace ambertide
