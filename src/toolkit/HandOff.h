#pragma once
// A hand-off between threads that ThreadSanitizer cannot see by itself. Debian's Qt is not
// instrumented, so the order that QThreadPool::start and a posted event guarantee (everything
// before them happens before everything in the job, or in the event's handler) is told to it here:
// Release just before the start or the post, once what is handed over is built, and Acquire first
// thing on the taking side. A hand-off is a namespace-scope object, so that the taking side finds
// it without reading anything that the giving side wrote. Empty outside the ThreadSanitizer build
// (tools/tsan.sh).
#if defined(SORVEL_TSAN)
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace toolkit {

struct HandOff {
#if defined(SORVEL_TSAN)
    char Address = 0;
    void Release() {
        __tsan_release(&Address);
    }
    void Acquire() {
        __tsan_acquire(&Address);
    }
#else
    void Release() {}
    void Acquire() {}
#endif
};

} // namespace toolkit
