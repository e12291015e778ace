# The sanitizer options of every test in the sanitizer build, and so of every program a test starts.
# - The first memory error, undefined behaviour or leak fails the process.
# - intercept_tls_get_addr=0: the runtime's __tls_get_addr hook (GCC 12, and LLVM before 17) takes
#   a thread's dynamic TLS block that malloc placed 16 bytes past a page boundary, as small blocks
#   often are, for one of glibc 2.19 to 2.24, and reads the allocator's header in front of it as the
#   block's bounds. At exit the leak check scans that wild range and its tracer crashes ("Tracer
#   caught signal 11 ... LeakSanitizer has encountered a fatal error") after a test that passed.
#   Since glibc 2.25 these blocks are ordinary heap blocks, reached through the thread's table of
#   them, so the leak check sees everything they hold without the hook.
set(SORVEL_SANITIZER_ENVIRONMENT
  "ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1:intercept_tls_get_addr=0"
  "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1"
  "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan.supp:print_suppressions=0")
