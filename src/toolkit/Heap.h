#pragma once
// How the C library's heap serves the decodes: set once, before the first worker thread starts.

namespace toolkit {

// Large buffers (a file's bytes, a decode's bitmaps) go back to the system when they are freed
// instead of staying in the heap as free memory that the process keeps. Does nothing where the C
// library has no such setting.
void returnLargeBuffers();

} // namespace toolkit
