#include "toolkit/Heap.h"

#include <cstdlib> // tells whether the C library is glibc
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace toolkit {

namespace {

// Below this, allocations come from the heap: cells, texts, the decoders' small tables. Above, each
// is a mapping of its own: a 24 MP file's bytes (4 to 8 MB), the decodes' bitmaps (7 MB at full-HD
// size, 14 to 24 MB for the reduced step before it).
constexpr int MappedFromBytes = 1 << 20;

} // namespace

void returnLargeBuffers() {
#ifdef __GLIBC__
    // glibc serves a request above its mmap threshold with a mapping of its own, unmapped at free.
    // But the threshold moves: the first free of such a mapping raises it to that size (up to
    // 32 MB), and from then on every file's bytes and every decode's bitmaps are carved out of the
    // heap, on the threads of two decode workers, between the small allocations that outlive them.
    // Freed, they stay in the process as free heap: some 80 MB after a few steps and a scroll of
    // the strip. A threshold set once stays where it is set. The per-thread arenas need no limit
    // then: what they keep free measured under 1 MB (bench/README.md).
    mallopt(M_MMAP_THRESHOLD, MappedFromBytes);
#endif
}

} // namespace toolkit
