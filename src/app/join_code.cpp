/*
 * Works out where phones can reach this computer and draws that URL as a QR code. lanAddresses
 * gathers the IPv4 addresses and the kernel's route table, and joinAddresses puts them in order
 * with the default route's interfaces first. A caller picks one, joinUrl turns it into a URL, and
 * joinBanner adds the code that terminalQrCode draws from the modules of qrModules.
 */
#include "app/join_code.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdlib>
#include <fstream>
#include <ifaddrs.h>
#include <memory>
#include <net/if.h>
#include <netinet/in.h>
#include <qrencode.h>
#include <sstream>
#include <stdexcept>

namespace ambertide {

namespace {

// In modules, added on each side: a code 21 modules wide is drawn 29 wide.
constexpr int QUIET_ZONE = 4;

} // namespace

std::string joinUrl(const std::string& address, std::uint16_t port) {
    // A colon marks an IPv6 address; without brackets its groups could not be told from the port.
    std::string host = address.find(':') == std::string::npos ? address : "[" + address + "]";
    return "http://" + host + ":" + std::to_string(port) + "/";
}

std::vector<std::string> defaultRouteInterfaces(const std::string& routeTable) {
    // Columns: Iface Destination Gateway Flags RefCnt Use Metric Mask ...; a default route has
    // destination and mask 0 and is up (flag 1).
    std::vector<std::pair<long, std::string>> routes;
    std::istringstream lines(routeTable);
    std::string line;
    // Drops the heading line.
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string name, destination, gateway, flags, references, use, metric, mask;
        if (!(fields >> name >> destination >> gateway >> flags >> references >> use >> metric >>
              mask)) {
            continue;
        }
        // The flags are hexadecimal text: "0003" has bit 1 set, so the route is up.
        const bool up = (std::strtoul(flags.c_str(), nullptr, 16) & 1) != 0;
        if (up && destination == "00000000" && mask == "00000000") {
            routes.emplace_back(std::strtol(metric.c_str(), nullptr, 10), name);
        }
    }
    // Stable, so routes of equal metric keep the table's order. An interface with two default
    // routes is named twice; joinAddresses drops the repeated addresses.
    std::stable_sort(routes.begin(), routes.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> names;
    for (auto& [metric, name] : routes) {
        names.push_back(std::move(name));
    }
    return names;
}

std::vector<std::string> joinAddresses(const std::vector<InterfaceAddress>& interfaces,
                                       const std::vector<std::string>& defaultInterfaces) {
    std::vector<std::string> first;
    std::vector<std::string> others;
    auto add = [](std::vector<std::string>& list, const std::string& address) {
        if (std::find(list.begin(), list.end(), address) == list.end()) {
            list.push_back(address);
        }
    };
    for (const auto& name : defaultInterfaces) {
        for (const auto& entry : interfaces) {
            if (entry.interface == name && entry.up && !entry.loopback) {
                add(first, entry.address);
            }
        }
    }
    for (const auto& entry : interfaces) {
        // An address already listed for a default interface is not repeated, even when another
        // interface has it too.
        if (entry.up && !entry.loopback &&
            std::find(first.begin(), first.end(), entry.address) == first.end()) {
            add(others, entry.address);
        }
    }
    first.insert(first.end(), others.begin(), others.end());
    return first;
}

std::vector<std::string> lanAddresses() {
    std::vector<InterfaceAddress> interfaces;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return {};
    }
    // Frees the list on every way out, exceptions included; made only after success, when there is
    // a list to free.
    std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> owner(list, freeifaddrs);
    for (auto* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // An interface without an address has a null ifa_addr. The family check is also what makes
        // the cast to sockaddr_in valid.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) {
            continue;
        }
        char text[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr) {
            interfaces.push_back({entry->ifa_name, text, (entry->ifa_flags & IFF_UP) != 0,
                                  (entry->ifa_flags & IFF_LOOPBACK) != 0});
        }
    }
    std::ifstream routes("/proc/net/route");
    std::stringstream table;
    // If the file cannot be read, the table stays empty, no interface counts as default, and the
    // addresses keep the system's order.
    table << routes.rdbuf();
    return joinAddresses(interfaces, defaultRouteInterfaces(table.str()));
}

std::vector<std::vector<bool>> qrModules(const std::string& text) {
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), QRcode_free);
    if (!code) {
        throw std::runtime_error("Could not make a QR code of " + text);
    }
    std::vector<std::vector<bool>> rows(code->width, std::vector<bool>(code->width));
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            // Only the lowest bit is the colour; the others tell what part of the code the module
            // belongs to.
            rows[y][x] = (code->data[y * code->width + x] & 1) != 0;
        }
    }
    return rows;
}

std::string terminalQrCode(const std::string& text) {
    auto modules = qrModules(text);
    const int width = static_cast<int>(modules.size());
    const int size = width + 2 * QUIET_ZONE;
    // Inside the quiet zone every module is light; past its edge is the terminal's background.
    auto light = [&](int x, int y) {
        // QR widths are odd, so the last line has no lower row: at size 29 it covers rows 28 and
        // 29, and row 29 must stay blank.
        if (y >= size) {
            return false;
        }
        int mx = x - QUIET_ZONE;
        int my = y - QUIET_ZONE;
        bool inCode = mx >= 0 && my >= 0 && mx < width && my < width;
        return !inCode || !modules[my][mx];
    };
    std::string out;
    for (int y = 0; y < size; y += 2) {
        for (int x = 0; x < size; ++x) {
            bool top = light(x, y);
            bool bottom = light(x, y + 1);
            // One character covers two modules: full block for both light, upper or lower half for
            // one, a space for both dark.
            out += top && bottom ? "\u2588" : top ? "\u2580" : bottom ? "\u2584" : " ";
        }
        out += "\n";
    }
    return out;
}

std::string joinBanner(const std::string& url) {
    // Ends with a line break, as every drawn row does; openShow strips it before logging.
    return "Phones join the show at " + url + "\n" + terminalQrCode(url);
}

} // namespace ambertide
