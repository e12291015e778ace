#include "toolkit/Library.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace toolkit {

LibraryHandle loadLibrary(const char* path) {
#ifdef _WIN32
    return reinterpret_cast<LibraryHandle>(::LoadLibraryA(path));
#else
    // Local binding keeps the exports of one library from standing in for another's.
    return ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
#endif
}

void* findFunction(LibraryHandle library, const char* name) {
    if (!library) return nullptr;
#ifdef _WIN32
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
#else
    return ::dlsym(library, name);
#endif
}

} // namespace toolkit
