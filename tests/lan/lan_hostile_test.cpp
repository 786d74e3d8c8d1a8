// The LAN API on a Wi-Fi nobody controls: PIN guesses spread over many addresses, pages of
// other sites reaching the server by name, and logins sent as something other than JSON.
#include "lan/request_checks.hpp"
#include "lan_test_support.hpp"

namespace ambertide {
namespace {

using testing::Answer;
using testing::LanServerTest;
using testing::LoopbackClient;
using testing::STAFF_PIN;
using testing::VJ_PIN;

const std::string RIGHT = std::string(R"({"pin":")") + STAFF_PIN + "\"}";
const std::string WRONG = R"({"pin":"1111"})";

class HostileNetworkTest : public LanServerTest {
protected:
    // One login from the loopback address 127.0.<n / 250>.<n % 250 + 1>.
    Answer loginFrom(int n, const std::string& body, const std::string& path = "/api/v1/auth") {
        const std::string source =
            "127.0." + std::to_string(n / 250) + "." + std::to_string(n % 250 + 1);
        LoopbackClient client(port, false, source.c_str());
        client.send(testing::requestBytes("POST", path, "", body));
        return testing::readAnswer(client);
    }
    // Wrong PINs from `count` addresses, one each, starting at address `first`.
    void guessFrom(int first, int count) {
        for (int n = first; n < first + count; ++n) {
            ASSERT_EQ(loginFrom(n, WRONG).status, 401) << n;
        }
    }
};

// Thirty wrong PINs a minute from anywhere pause every login; each pause that soon follows
// another is twice as long, so ten thousand guesses take days instead of seconds.
TEST_F(HostileNetworkTest, WrongPinsFromManyAddressesPauseEveryLoginForLongerEachTime) {
    guessFrom(0, 29);
    EXPECT_EQ(loginFrom(500, RIGHT).status, 200) << "29 wrong PINs leave logins open";
    guessFrom(29, 1);
    struct Case {
        double after; // seconds since the pause began
        std::string wait;
    };
    double pausedAt = clock.load();
    for (const Case& c : {Case{0, "60"}, Case{59.5, "1"}}) {
        clock = pausedAt + c.after;
        const Answer answer = loginFrom(600, RIGHT);
        EXPECT_EQ(answer.status, 429) << c.after;
        EXPECT_EQ(answer.error(), "Too many wrong PINs. Try again in " + c.wait + " s.");
        EXPECT_EQ(answer.header("retry-after"), c.wait);
    }
    // The VJ's login keeps its own count.
    EXPECT_EQ(
        loginFrom(601, std::string(R"({"pin":")") + VJ_PIN + "\"}", "/api/v1/operator/auth").status,
        200);

    // Guessing on after each pause meets a pause twice as long, up to an hour.
    const std::vector<std::string> pauses = {"120", "240", "480", "960", "1920", "3600", "3600"};
    double pause = 60;
    for (std::size_t round = 0; round < pauses.size(); ++round) {
        clock = pausedAt + pause;
        EXPECT_EQ(loginFrom(700, RIGHT).status, 200) << round;
        guessFrom(1000 + static_cast<int>(round) * 30, 30);
        pausedAt = clock.load();
        const Answer answer = loginFrom(700, RIGHT);
        EXPECT_EQ(answer.status, 429) << round;
        EXPECT_EQ(answer.header("retry-after"), pauses[round]) << round;
        pause = std::stod(pauses[round]);
    }
    // A quiet hour after the last pause starts over at a minute, which a clock set back an hour
    // does not stretch.
    clock = pausedAt + pause + 3600;
    guessFrom(2000, 30);
    EXPECT_EQ(loginFrom(700, RIGHT).header("retry-after"), "60");
    clock = clock.load() - 3600;
    EXPECT_EQ(loginFrom(700, RIGHT).header("retry-after"), "60");
    clock = clock.load() + 60;
    EXPECT_EQ(loginFrom(700, RIGHT).status, 200);
}

TEST_F(HostileNetworkTest, WrongPinsSpreadOverMoreThanAMinuteDoNotAddUp) {
    for (int n = 0; n < 90; ++n) {
        clock = clock.load() + 2.5; // 24 a minute
        ASSERT_EQ(loginFrom(n, WRONG).status, 401) << n;
    }
    EXPECT_EQ(loginFrom(100, RIGHT).status, 200);
}

// A page of another site whose name was made to point at this computer sends its own name as
// the Host: it is refused before its route runs, and a body is refused at the head.
TEST_F(HostileNetworkTest, RefusesRequestsForAnotherHost) {
    const std::string token = login();
    struct Case {
        std::string host;
        bool accepted;
    };
    const Case cases[] = {
        {"localhost", true},
        {"LOCALHOST:8080", true},
        {"localhost.", true},
        {"127.0.0.1", true},
        {"192.168.1.20:8080", true},
        {"10.0.0.7", true},
        {"[::1]", true},
        {"[fe80::1%25eth0]:8080", true},
        {"[2001:db8::7]:80", true},
        {"evil.example", false},
        {"evil.example:8080", false},
        {"localhost.evil.example", false},
        {"127.0.0.1.evil.example", false},
        {"192.168.1.20:80x", false},
        {"[::1", false},
        {"[not-an-address]", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        const std::string host = "Host: " + c.host + "\r\n";
        for (const auto& [target, status] : {std::pair{"/", 200}, std::pair{"/nowhere", 404}}) {
            std::string bytes = testing::requestBytes("GET", target, token);
            bytes.replace(bytes.find("Host: localhost\r\n"), 17, host);
            const Answer answer = exchange(bytes);
            if (c.accepted) {
                EXPECT_EQ(answer.status, status) << target;
                continue;
            }
            EXPECT_EQ(answer.status, 421) << target;
            EXPECT_EQ(answer.error(), MISDIRECTED_MESSAGE);
        }
    }
    // A login with its body, from another host: answered at the head, before the body comes.
    LoopbackClient client(port);
    client.send("POST /api/v1/auth HTTP/1.1\r\nHost: evil.example\r\nContent-Type: "
                "application/json\r\nContent-Length: " +
                std::to_string(RIGHT.size()) + "\r\n\r\n");
    const Answer answer = testing::readAnswer(client);
    EXPECT_EQ(answer.status, 421);
}

TEST(HostNames, AcceptTheComputersOwnNames) {
    const HostNames names("Show-Laptop.example.org");
    struct Case {
        std::optional<std::string> host;
        bool accepted;
    };
    const Case cases[] = {
        {std::nullopt, true},
        {"show-laptop", true},
        {"SHOW-LAPTOP.local:8080", true},
        {"show-laptop.local.", true},
        {"show-laptop.example.org", true},
        {"show-laptop-2.local", true},
        {"show-laptop-12.local:41238", true},
        {"show-laptop-.local", false},
        {"show-laptop-x.local", false},
        {"show-laptop-2", false},
        {"other-2.local", false},
        {"show-laptop.example", false},
        {"other-laptop.local", false},
        {"laptop.local", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(names.accepts(c.host), c.accepted) << c.host.value_or("(none)");
    }
}

// A cross-site page can post a form or text, never application/json without asking first: a
// login that is not JSON is refused and counts as no attempt, so no page can lock a phone out.
TEST_F(HostileNetworkTest, LoginsTakeOnlyJSON) {
    struct Case {
        std::string contentType; // empty: none
        int status;
    };
    const Case cases[] = {
        {"", 415},
        {"text/plain", 415},
        {"application/x-www-form-urlencoded", 415},
        {"multipart/form-data; boundary=x", 415},
        {"application/jsonx", 415},
        {"application/json", 401},
        {"Application/JSON; charset=utf-8", 401},
    };
    for (const std::string path : {"/api/v1/auth", "/api/v1/operator/auth"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(path + " " + c.contentType);
            const std::string header =
                c.contentType.empty() ? "X-None: 1\r\n" : "Content-Type: " + c.contentType + "\r\n";
            std::string bytes = testing::requestBytes("POST", path, "", WRONG, header);
            if (c.contentType.empty()) {
                bytes.erase(bytes.find("Content-Type: application/json\r\n"), 32);
            }
            const Answer answer = exchange(bytes);
            EXPECT_EQ(answer.status, c.status);
            if (c.status == 415) {
                EXPECT_EQ(answer.error(), JSON_BODY_MESSAGE);
            }
        }
        // The refusals counted for nothing: three more wrong PINs make the five that lock the
        // address out.
        for (int attempt = 0; attempt < 3; ++attempt) {
            EXPECT_EQ(call("POST", path, "", WRONG).status, 401) << attempt;
        }
        EXPECT_EQ(call("POST", path, "", WRONG).status, 429);
    }
}

} // namespace
} // namespace ambertide
