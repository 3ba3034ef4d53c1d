// Mesa's software GL driver (and the LLVM it compiles shaders with) keeps allocations past the
// context's end: a sanitizer build of the tests must not fail on memory that is not ours. Only
// those two libraries are named; what our own code allocates and loses still fails.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:swrast_dri.so\nleak:libLLVM\n";
}
