#pragma once

namespace platform {

// Gives memory the program freed back to the system. The C library's
// allocator on Linux keeps what a burst of work freed (a first snapshot of
// thousands of documents) for later; elsewhere the allocator gives it back
// by itself and this does nothing. The work is done on a pool thread.
void releaseFreedMemory();

} // namespace platform
