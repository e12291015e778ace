// Linked into every target of a sanitizer build, never into the program that users get.
//
// LeakSanitizer looks for leaks when the process ends. By then Qt has unloaded its plugins and
// libout123 its sound output modules; what those libraries still held is reported with stack frames
// that name no module, so neither a fix nor a suppression can reach it. Here every library loaded at
// run time stays loaded until the process ends, as if dlclose had nothing left to unload: its
// allocations stay attributed to it, and reachable from its own globals.
extern "C" __attribute__((visibility("default"))) int dlclose(void*) {
    return 0;
}
