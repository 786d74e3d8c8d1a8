/*
 * Fixes glibc's mmap threshold at 1 MiB, which also switches off its adaptive growth.
 */
#include "render/memory_policy.hpp"

#include <malloc.h>
#include <mutex>

namespace ambertide {

void releaseLargeBuffersPromptly() {
    static std::once_flag once;
    std::call_once(once, [] { ::mallopt(M_MMAP_THRESHOLD, 1 << 20); });
}

} // namespace ambertide
