// The LAN's sessions in the store: kept by role across a reopening, removed by PIN and by time.
#include "store/sqlite_store.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

namespace ambertide {
namespace {

TEST(SessionTokens, AreKeptByRoleAndRemovedByPinAndByTime) {
    testing::TempDir dir;
    const std::string path = dir.file("ambertide.db");
    // The two numbers are the start and the end of a session. A lifetime given when pruning can
    // end it earlier: 500 plus 100 is 600, before the stored 900.
    const std::vector<SessionToken> saved = {
        {"h-old", "staff", "pin-a", 100, 700},   // over at 700
        {"h-short", "staff", "pin-a", 500, 900}, // over at 900, or at 600 with 100 s sessions
        {"h-other-pin", "staff", "pin-b", 500, 900},
        {"h-vj", "vj", "pin-b", 100, 700},
    };
    {
        // The inner scope destroys the first store, so the lists below come from the file and not
        // from memory.
        SQLiteStore store(path);
        for (const SessionToken& session : saved) {
            store.saveSessionToken(session);
        }
    }
    SQLiteStore store(path);
    EXPECT_EQ(store.listSessionTokens("staff"),
              (std::vector<SessionToken>{saved[0], saved[1], saved[2]}));
    EXPECT_EQ(store.listSessionTokens("vj"), (std::vector<SessionToken>{saved[3]}));

    // The PIN passed in is the one to keep: h-other-pin goes and the two pin-a sessions stay.
    store.revokeSessionTokens("staff", "pin-a");
    EXPECT_EQ(store.listSessionTokens("staff"), (std::vector<SessionToken>{saved[0], saved[1]}));
    EXPECT_EQ(store.listSessionTokens("vj").size(), 1u) << "another role is left alone";

    struct Case {
        double now;
        double lifetime;
        std::size_t left;
    };
    // The cases share one store and build on each other. At 699 both are left, at 700 h-old ends,
    // at 599 h-short still has a second, and at 600 it goes: the end itself counts as over.
    for (const Case& c :
         {Case{699, 1000, 2}, Case{700, 1000, 1}, Case{599, 100, 1}, Case{600, 100, 0}}) {
        store.pruneSessionTokens("staff", "pin-a", c.now, c.lifetime);
        EXPECT_EQ(store.listSessionTokens("staff").size(), c.left) << c.now << " " << c.lifetime;
    }
    EXPECT_EQ(store.listSessionTokens("vj").size(), 1u);
}

} // namespace
} // namespace ambertide
