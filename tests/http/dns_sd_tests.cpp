/*
 * Runs the probe through a shell script inside fresh namespaces and judges the result by exit
 * status and by text searched for in the combined output. The script's mode argument decides
 * whether a DNS-SD daemon is there to see the advertisement. Both tests ask for namespace support
 * first and skip without it.
 */
#include "private_namespace.hpp"

#include <gtest/gtest.h>
#include <string>

namespace {

using ambertide::testing::CommandRun;
using ambertide::testing::namespacesAvailable;
using ambertide::testing::runCommand;
using ambertide::testing::UNSHARE;

// DNS_SD_SCRIPT and DNS_SD_PROBE must be string literals: they join the neighbouring literals
// before + runs.
CommandRun inPrivateNamespace(const std::string& mode) {
    return runCommand(UNSHARE + "bash " DNS_SD_SCRIPT " " DNS_SD_PROBE " " + mode);
}

TEST(DnsSdTest, AdvertisedServiceAndTXTRecordAreVisibleOnAPrivateNetwork) {
    if (!namespacesAvailable()) {
        GTEST_SKIP() << "network namespaces are not available here";
    }
    const CommandRun browse = inPrivateNamespace("daemon");
    // Status 77 means the environment lacks a daemon and skips; another nonzero status fails
    // below.
    if (browse.status == 77) {
        GTEST_SKIP() << "no private D-Bus system bus or avahi-daemon: " << browse.output;
    }
    ASSERT_EQ(browse.status, 0) << browse.output;
    const std::size_t portAt = browse.output.rfind("port ");
    ASSERT_NE(portAt, std::string::npos) << browse.output;
    // stoi stops at the first non-digit, so "port 40123\n..." becomes ";40123;". The semicolons
    // keep 4012 from matching inside 40123.
    const std::string portField =
        std::string(";").append(std::to_string(std::stoi(browse.output.substr(portAt + 5)))) + ";";
    EXPECT_NE(browse.output.find(";Ambertide\\032Test;_ambertide-test._tcp;local;"),
              std::string::npos)
        << browse.output;
    EXPECT_NE(browse.output.find(portField), std::string::npos) << browse.output;
    EXPECT_NE(browse.output.find("\"pinRequired=1\""), std::string::npos) << browse.output;
    EXPECT_NE(browse.output.find("\"api=1\""), std::string::npos) << browse.output;
    EXPECT_NE(browse.output.find("log lines: 0"), std::string::npos) << browse.output;
}

TEST(DnsSdTest, WithoutADaemonTheServerServesAndLogsOneLine) {
    if (!namespacesAvailable()) {
        GTEST_SKIP() << "network namespaces are not available here";
    }
    const CommandRun served = inPrivateNamespace("nodaemon");
    ASSERT_EQ(served.status, 0) << served.output;
    EXPECT_NE(served.output.find("HTTP/1.1 200 OK"), std::string::npos) << served.output;
    EXPECT_NE(served.output.find("served"), std::string::npos) << served.output;
    EXPECT_NE(served.output.find("log: [LAN] DNS-SD advertisement unavailable"), std::string::npos)
        << served.output;
    EXPECT_NE(served.output.find("log lines: 1"), std::string::npos) << served.output;
}

} // namespace
