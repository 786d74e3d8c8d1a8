// Durability of atomic writes, seen from the system calls: this test binary stands in for the C
// library's sync and rename calls, records them, then makes the real call.
#include "render/atomic_write.hpp"
#include "test_support.hpp"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Guards calls. It is not recursive, so a thread must not hold it while making a call that gets
// recorded.
std::mutex callsLock;
std::vector<std::string> calls;

// Asks the kernel which path the descriptor has now, so a file synced before its rename is
// recorded under its temporary name. A failed lookup gives "?".
std::string pathOf(int fd) {
    char path[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), path, sizeof path - 1);
    return length < 0 ? "?" : std::string(path, static_cast<std::size_t>(length));
}

void record(std::string call) {
    std::lock_guard hold(callsLock);
    calls.push_back(std::move(call));
}

template <typename Function> Function real(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int fdatasync(int fd) {
    record("fdatasync " + pathOf(fd));
    return real<int (*)(int)>("fdatasync")(fd);
}

extern "C" int fsync(int fd) {
    record("fsync " + pathOf(fd));
    return real<int (*)(int)>("fsync")(fd);
}

extern "C" int rename(const char* from, const char* to) {
    record(std::string("rename ") + from + " " + to);
    return real<int (*)(const char*, const char*)>("rename")(from, to);
}

namespace ambertide {
namespace {

TEST(DurableWrite, DataIsSyncedBeforeTheRenameAndTheDirectoryAfterIt) {
    const testing::TempDir dir;
    // Links under /proc show resolved paths, so the directory is made canonical before names are
    // compared.
    const auto target = std::filesystem::canonical(dir.path()) / "card.png";
    {
        std::lock_guard hold(callsLock);
        calls.clear();
    }
    writeAtomic(target, "card bytes");
    std::lock_guard hold(callsLock);
    ASSERT_EQ(calls.size(), 3U) << ::testing::PrintToString(calls);
    // The temporary name is not known beforehand: it is taken from the first call, and the rename
    // must then use the same one as its source.
    const std::string temporary = calls[0].substr(std::string("fdatasync ").size());
    EXPECT_TRUE(temporary.starts_with(target.string() + ".")) << calls[0];
    EXPECT_EQ(calls[1], "rename " + temporary + " " + target.string());
    EXPECT_EQ(calls[2], "fsync " + target.parent_path().string());
}

} // namespace
} // namespace ambertide
