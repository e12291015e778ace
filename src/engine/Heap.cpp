#include "engine/Heap.h"

#include "Tunables.h"

#include <cstdlib> // tells whether the C library is glibc
#include <dlfcn.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

// Read by jemalloc when it starts, in the program that links it; an unused name elsewhere. Decode
// buffers are 4 to 24 MB and a decode makes several: with each one fresh memory from the system,
// every 4 KB page of it faults in, about half of a fitted decode's time here (bench/README.md).
extern "C" {
const char* malloc_conf = engine::HeapSettings;
}

namespace engine {

namespace {

using MallCtl = int (*)(const char*, void*, size_t*, void*, size_t);

MallCtl mallctlOf() {
    static const MallCtl f = reinterpret_cast<MallCtl>(dlsym(RTLD_DEFAULT, "mallctl"));
    return f;
}

int64_t jemallocStat(MallCtl mallctl, const char* name) {
    size_t value = 0, size = sizeof value;
    return mallctl(name, &value, &size, nullptr, 0) == 0 ? int64_t(value) : 0;
}

} // namespace

bool heapIsJemalloc() {
    return mallctlOf() != nullptr;
}

void setUpHeap() {
    if (heapIsJemalloc()) return; // set up by HeapSettings before anything was allocated
#ifdef __GLIBC__
    // glibc serves a request above its mmap threshold with a mapping of its own, unmapped at free.
    // But the threshold moves: the first free of such a mapping raises it to that size (up to
    // 32 MB), and from then on every file's bytes and every decode's bitmaps are carved out of the
    // heap, on the threads of two decode workers, between the small allocations that outlive them.
    // Freed, they stay in the process as free heap: some 80 MB after a few steps and a scroll of
    // the strip. A threshold set once stays where it is set; each large buffer then costs its page
    // faults, which is why the program links jemalloc.
    mallopt(M_MMAP_THRESHOLD, MappedFromBytes);
#endif
}

HeapUse heapUse() {
    HeapUse use;
    if (const MallCtl mallctl = mallctlOf()) {
        uint64_t epoch = 1;
        size_t size = sizeof epoch;
        mallctl("epoch", &epoch, &size, &epoch, size); // the statistics are refreshed by a new epoch
        use.Used = jemallocStat(mallctl, "stats.allocated");
        use.Kept = jemallocStat(mallctl, "stats.resident") - use.Used;
        return use;
    }
#ifdef __GLIBC__
    const struct mallinfo2 m = mallinfo2();
    use.Used = int64_t(m.uordblks + m.hblkhd);
    use.Kept = int64_t(m.fordblks);
#endif
    return use;
}

} // namespace engine
