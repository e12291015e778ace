#pragma once
// How the heap serves the decodes. The program links jemalloc (src/CMakeLists.txt), configured by
// HeapSettings from its first allocation on, before main: a buffer freed by a decode or a file read
// is handed to the next one without new page faults, and what no allocation has taken again within
// a second is given back to the system. Builds without it (the sanitizers bring their own malloc)
// keep the C library's heap, set up by setUpHeap.
#include <cstdint>

namespace engine {

// The jemalloc settings the program starts with (its malloc_conf):
//   oversize_threshold:0     no arena of its own for blocks of 8 MB and more (that arena gives
//                            every block back at once, so a decode's reduced step, 13 to 24 MB,
//                            would fault in afresh each time). The main thread's arena still does
//                            so, whatever the settings: the decodes run on the workers, each of
//                            which has an arena of its own;
//   lg_extent_max_active_fit:1
//                            a request takes a freed block at most twice its size: by default up
//                            to 64 times, and a decode's smaller buffers then split the blocks a
//                            progressive JPEG's coefficients (48 MB each at 24 MP) are made again
//                            in, which faulted a third of them in afresh and kept the pieces;
//   dirty_decay_ms:1000      freed pages stay for reuse about a second, then go back;
//   muzzy_decay_ms:0         and go back at once for good (MADV_DONTNEED), so that the resident
//                            size is what the process holds;
//   background_thread:true   a thread of jemalloc's gives them back on time, even when the
//                            threads that freed them are idle.
inline constexpr const char* HeapSettings =
    "oversize_threshold:0,lg_extent_max_active_fit:1,dirty_decay_ms:1000,muzzy_decay_ms:0,"
    "background_thread:true";

// True when jemalloc serves malloc in this process.
bool heapIsJemalloc();

// Sets the C library's heap up where jemalloc does not serve malloc: large buffers go back to the
// system when they are freed. The decode queue calls it as it is made, before it starts a worker;
// a second call changes nothing.
void setUpHeap();

// What the heap holds, in bytes: handed out and not yet freed, and kept by the heap beyond that
// (freed pages waiting for reuse, its own bookkeeping).
struct HeapUse {
    int64_t Used = 0;
    int64_t Kept = 0;
};
HeapUse heapUse();

} // namespace engine
