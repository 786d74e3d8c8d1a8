#pragma once
// How this process's allocator treats image buffers. Safe to call from any thread, any number
// of times; the setting is made once per process.

namespace ambertide {

// Cards and photos pass through buffers of many megabytes on several threads. Left to glibc's
// adaptive threshold, freed buffers stay in per-thread arenas and resident memory ratchets up
// render after render; mapping every buffer of a megabyte or more on its own hands it back to
// the system as soon as it is freed.
void releaseLargeBuffersPromptly();

} // namespace ambertide
