// Sanitizer defaults for the programs that host a Java VM, so that running
// them by hand behaves as under ctest: the VM handles SIGSEGV itself
// (safepoints, null checks) and its arenas are not leaks. ASAN_OPTIONS in
// the environment still wins.
extern "C" __attribute__((used)) const char* __asan_default_options() {
    return "handle_segv=0:allow_user_segv_handler=1:detect_leaks=0:use_sigaltstack=0";
}
