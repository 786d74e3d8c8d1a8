#include "app/join_code.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ambertide {
namespace {

TEST(JoinCode, JoinUrlNamesThisComputerAndThePort) {
    struct Case {
        std::string address;
        std::uint16_t port;
        std::string url;
    };
    const Case CASES[] = {
        {"192.168.1.20", 41238, "http://192.168.1.20:41238/"},
        {"10.0.0.5", 80, "http://10.0.0.5:80/"},
        {"fe80::1", 41238, "http://[fe80::1]:41238/"},
    };
    for (const auto& c : CASES) {
        EXPECT_EQ(joinUrl(c.address, c.port), c.url);
    }
}

TEST(JoinCode, TheDefaultRoutesInterfaceComesFirst) {
    // A cable to the Arena computer listed first, the venue network on the default route.
    const std::vector<InterfaceAddress> interfaces = {
        {"lo", "127.0.0.1", true, true},          {"enp1s0", "10.10.0.2", true, false},
        {"wlp2s0", "192.168.50.10", true, false}, {"docker0", "172.17.0.1", false, false},
        {"wlp2s0", "192.168.50.11", true, false},
    };
    const std::string routes =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
        "enp1s0\t00000A0A\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
        "wlp2s0\t00000000\t0132A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
        "enp1s0\t00000000\t01000A0A\t0002\t0\t0\t100\t00000000\t0\t0\t0\n"
        "wlp2s0\t0032A8C0\t00000000\t0001\t0\t0\t600\t00FFFFFF\t0\t0\t0\n";
    // The cable's default route is down (no flag 1): only the venue's counts.
    EXPECT_EQ(defaultRouteInterfaces(routes), std::vector<std::string>{"wlp2s0"});
    struct Case {
        std::vector<std::string> defaults;
        std::vector<std::string> addresses;
    };
    const Case cases[] = {
        {{"wlp2s0"}, {"192.168.50.10", "192.168.50.11", "10.10.0.2"}},
        // Without a default route, the system's order.
        {{}, {"10.10.0.2", "192.168.50.10", "192.168.50.11"}},
        // A default route over an interface without an address changes nothing.
        {{"ppp0"}, {"10.10.0.2", "192.168.50.10", "192.168.50.11"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(joinAddresses(interfaces, c.defaults), c.addresses);
    }
    EXPECT_TRUE(joinAddresses({{"lo", "127.0.0.1", true, true}}, {"lo"}).empty());
    // Of two default routes, the lower metric first.
    EXPECT_EQ(
        defaultRouteInterfaces("Iface\tDestination\tGateway\tFlags\tRefCnt\tUse\tMetric\tMask\n"
                               "b\t00000000\t01000A0A\t0003\t0\t0\t200\t00000000\n"
                               "a\t00000000\t0132A8C0\t0003\t0\t0\t50\t00000000\n"),
        (std::vector<std::string>{"a", "b"}));
}

// Each finder pattern: a dark 7 x 7 ring around a light ring around a dark 3 x 3 square.
void expectFinder(const std::vector<std::vector<bool>>& m, int left, int top) {
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 7; ++x) {
            bool ring = x == 0 || y == 0 || x == 6 || y == 6;
            bool centre = x >= 2 && x <= 4 && y >= 2 && y <= 4;
            EXPECT_EQ(m[top + y][left + x], ring || centre) << left + x << "," << top + y;
        }
    }
}

TEST(JoinCode, ModulesFormASquareCodeWithItsFinderPatterns) {
    auto modules = qrModules(joinUrl("192.168.100.200", 41238));
    const int width = static_cast<int>(modules.size());
    ASSERT_GE(width, 21);
    EXPECT_EQ((width - 21) % 4, 0);
    for (const auto& row : modules) {
        ASSERT_EQ(static_cast<int>(row.size()), width);
    }
    expectFinder(modules, 0, 0);
    expectFinder(modules, width - 7, 0);
    expectFinder(modules, 0, width - 7);
}

// Reading the half blocks back gives the code's modules, light where they are light, inside a
// light quiet zone of four modules.
TEST(JoinCode, TerminalDrawingShowsEveryModule) {
    const std::string url = joinUrl("172.16.0.9", 41238);
    auto modules = qrModules(url);
    const int size = static_cast<int>(modules.size()) + 8;
    std::vector<std::vector<bool>> light;
    std::string drawn = terminalQrCode(url);
    std::size_t at = 0;
    while (at < drawn.size()) {
        std::vector<bool> top, bottom;
        while (drawn[at] != '\n') {
            std::string cell = drawn[at] == ' ' ? " " : drawn.substr(at, 3);
            at += cell.size();
            top.push_back(cell == "\u2588" || cell == "\u2580");
            bottom.push_back(cell == "\u2588" || cell == "\u2584");
        }
        ++at;
        light.push_back(top);
        light.push_back(bottom);
    }
    ASSERT_EQ(static_cast<int>(light.size()), size + 1); // the last line's lower half is blank
    for (bool cell : light.back()) {
        EXPECT_FALSE(cell);
    }
    for (int y = 0; y < size; ++y) {
        ASSERT_EQ(static_cast<int>(light[y].size()), size) << y;
        for (int x = 0; x < size; ++x) {
            int mx = x - 4;
            int my = y - 4;
            bool inCode = mx >= 0 && my >= 0 && mx < size - 8 && my < size - 8;
            EXPECT_EQ(light[y][x], !inCode || !modules[my][mx]) << x << "," << y;
        }
    }
}

TEST(JoinCode, BannerNamesTheUrlAboveItsCode) {
    const std::string url = joinUrl("192.168.1.20", 41238);
    EXPECT_EQ(joinBanner(url), "Phones join the show at " + url + "\n" + terminalQrCode(url));
}

} // namespace
} // namespace ambertide
