/*
 * Runs a browse script inside private namespaces and checks, from its text output alone, that the
 * API is announced with its name, type, port and two TXT entries. Where namespaces are missing, or
 * the script exits with 77, the test skips.
 */
#include "private_namespace.hpp"

#include <gtest/gtest.h>

namespace ambertide {
namespace {

using testing::CommandRun;

TEST(LanDnsSd, AdvertisesTheApiWithItsTxtRecordOnAPrivateNetwork) {
    if (!testing::namespacesAvailable()) {
        GTEST_SKIP() << "network namespaces are not available here";
    }
    const CommandRun browse =
        testing::runCommand("DNS_SD_TYPE=_ambertide._tcp " + testing::UNSHARE +
                            "bash " DNS_SD_SCRIPT " " LAN_PROBE " daemon");
    if (browse.status == 77) {
        GTEST_SKIP() << "no private D-Bus system bus or avahi-daemon: " << browse.output;
    }
    ASSERT_EQ(browse.status, 0) << browse.output;
    // The last "port " wins, and stoi stops at the first non-digit, so "port 8080\n" gives "8080",
    // sought between semicolons below.
    const std::size_t portAt = browse.output.rfind("port ");
    ASSERT_NE(portAt, std::string::npos) << browse.output;
    const std::string port = std::to_string(std::stoi(browse.output.substr(portAt + 5)));
    EXPECT_NE(browse.output.find(";Ambertide;_ambertide._tcp;local;"), std::string::npos)
        << browse.output;
    EXPECT_NE(browse.output.find(";" + port + ";"), std::string::npos) << browse.output;
    EXPECT_NE(browse.output.find("\"pinRequired=1\""), std::string::npos) << browse.output;
    EXPECT_NE(browse.output.find("\"api=1\""), std::string::npos) << browse.output;
}

} // namespace
} // namespace ambertide
