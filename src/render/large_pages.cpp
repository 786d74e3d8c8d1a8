/*
 * Allocates small sizes plainly and large ones aligned to huge pages.
 */
#include "render/large_pages.hpp"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <sys/mman.h>

namespace ambertide {

void* largeBytes(std::size_t size) {
    constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;
    void* memory = nullptr;
    if (size < HUGE_PAGE) {
        // malloc(0) may return null, which would look like a failure below.
        memory = std::malloc(std::max<std::size_t>(size, 1));
    } else {
        // aligned_alloc wants a multiple of the alignment: 5 MB becomes 6 MB.
        const std::size_t whole = (size + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
        memory = std::aligned_alloc(HUGE_PAGE, whole);
        if (memory != nullptr) {
            ::madvise(memory, whole,
                      MADV_HUGEPAGE); // only advice: without huge pages nothing changes
        }
    }
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    return memory;
}

} // namespace ambertide
