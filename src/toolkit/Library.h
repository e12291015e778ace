#pragma once
// Libraries loaded at run time from a byte path, and their functions found by name.
// A loaded library is never unloaded: its threads may outlive every caller.

// The calling convention of a run-time library's exports: the standard one of 32-bit Windows
// libraries there, the platform's only one elsewhere.
#if defined(_WIN32) && !defined(_WIN64)
#define SORVEL_STDCALL __stdcall
#else
#define SORVEL_STDCALL
#endif

namespace toolkit {

using LibraryHandle = void*;

// Loads the library at `path` (a bare file name goes to the platform's library search).
// Returns null when it cannot be loaded.
LibraryHandle loadLibrary(const char* path);

// The export called `name`, or null when the library has none.
void* findFunction(LibraryHandle library, const char* name);

// The export called `name` as a function of type F (a pointer to a function), or null.
template <class F> F findFunction(LibraryHandle library, const char* name) {
    return reinterpret_cast<F>(findFunction(library, name));
}

} // namespace toolkit
