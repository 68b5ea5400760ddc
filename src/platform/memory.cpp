#include "platform/memory.h"

#if defined(__GLIBC__)
#include <QThreadPool>
#include <atomic>
#include <malloc.h>
#endif

namespace platform {

void releaseFreedMemory() {
#if defined(__GLIBC__)
    // The walk of every arena takes tens of milliseconds on a large heap: not
    // on the caller's thread, which is the window's, and one at a time.
    static std::atomic_bool running = false;
    if (running.exchange(true)) return;
    QThreadPool::globalInstance()->start([] {
        malloc_trim(0);
        running = false;
    });
#endif
}

} // namespace platform
