#include "platform/core/Assert.hpp"

#include <cstdio>
#include <cstdlib>

namespace vezu {

void assert_failed(const char* file, int line, const char* condition, const char* message) {
    std::fprintf(stderr, "%s:%d: engine invariant broken: %s (%s)\n", file, line, message, condition);
    // Files written in blocks (the trace) keep what led here.
    std::fflush(nullptr);
    std::abort();
}

bool asserts_enabled() {
#if defined(VEZU_ASSERTS) && VEZU_ASSERTS
    return true;
#else
    return false;
#endif
}

}  // namespace vezu
