/*
 * Checks that a data directory has one holder at a time, even within a single process, and what a
 * refused caller learns. acquire returns either a lock, which holds until it is destroyed, or a
 * Busy with the holder's process id; a path it cannot use throws instead.
 */
#include "app/instance_lock.hpp"
#include "test_support.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace ambertide {
namespace {

TEST(InstanceLock, SecondAcquireIsBusyUntilTheFirstIsReleased) {
    testing::TempDir dir;
    auto first = InstanceLock::acquire(dir.path());
    ASSERT_TRUE(std::holds_alternative<InstanceLock>(first));
    std::string recorded;
    std::ifstream(dir.path() / InstanceLock::FILE_NAME) >> recorded;
    EXPECT_EQ(recorded, std::to_string(::getpid()));

    auto second = InstanceLock::acquire(dir.path());
    ASSERT_TRUE(std::holds_alternative<InstanceLock::Busy>(second));
    EXPECT_EQ(std::get<InstanceLock::Busy>(second).holderPid, ::getpid());

    // A moved lock is still held; only its destruction releases it.
    auto moved = std::move(std::get<InstanceLock>(first));
    EXPECT_TRUE(std::holds_alternative<InstanceLock::Busy>(InstanceLock::acquire(dir.path())));
    // Assigning Busy destroys the moved-from lock inside first. The next acquire must still be
    // refused, so an emptied lock may not release what it has handed on.
    first = InstanceLock::Busy{};
    EXPECT_TRUE(std::holds_alternative<InstanceLock::Busy>(InstanceLock::acquire(dir.path())));
    { InstanceLock released = std::move(moved); }
    EXPECT_TRUE(std::holds_alternative<InstanceLock>(InstanceLock::acquire(dir.path())));
}

TEST(InstanceLock, BusyMessageNamesTheHolderWhenKnown) {
    EXPECT_EQ(InstanceLock::busyMessage("/srv/show", {42}),
              "Another Ambertide (process 42) is already running the show in /srv/show. Stop "
              "it first, or give this one its own --data-dir.");
    EXPECT_EQ(InstanceLock::busyMessage("/srv/show", {}),
              "Another Ambertide is already running the show in /srv/show. Stop it first, or "
              "give this one its own --data-dir.");
}

TEST(InstanceLock, UnopenableLockFileFails) {
    testing::TempDir dir;
    // The directory "missing" does not exist and acquire does not create it, so no lock file can
    // be opened there.
    EXPECT_THROW(InstanceLock::acquire(dir.path() / "missing"), std::system_error);
}

} // namespace
} // namespace ambertide
