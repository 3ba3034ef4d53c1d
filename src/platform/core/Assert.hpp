#pragma once

// VEZU_ASSERT(cond, message) checks the engine's own invariants: a slot's owner, a crowd index, the
// order of a behaviour's calls. A failure is a bug of the engine, never of content or input (those
// get their clear errors and log lines): it prints file:line, the condition and the message on
// standard error and aborts. On in every build but Release (CMake defines VEZU_ASSERTS), where the
// condition is not even evaluated; code that must not go on past a broken invariant still guards
// the step after the check, so a Release build skips it instead of running into the fault.

namespace vezu {

[[noreturn]] void assert_failed(const char* file, int line, const char* condition, const char* message);

// Whether the engine library was built with its checks on (a test of a check skips without).
bool asserts_enabled();

}  // namespace vezu

#if defined(VEZU_ASSERTS) && VEZU_ASSERTS
#define VEZU_ASSERT(cond, message) \
    ((cond) ? static_cast<void>(0) : ::vezu::assert_failed(__FILE__, __LINE__, #cond, message))
#else
#define VEZU_ASSERT(cond, message) static_cast<void>(sizeof(!(cond)))
#endif
