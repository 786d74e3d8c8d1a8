#pragma once
// Buffers of many megabytes that are written once: card images and photo planes. Stateless: any
// thread may call it.

#include <cstddef>

namespace ambertide {

// Uninitialised memory for at least `size` bytes, released with std::free. From 2 MB up it is
// backed by transparent huge pages where the system offers them, so it faults in a few dozen
// times instead of thousands. Throws std::bad_alloc when it cannot be had.
void* largeBytes(std::size_t size);

} // namespace ambertide
