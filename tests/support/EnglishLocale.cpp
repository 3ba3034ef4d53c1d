#include <cstdlib>

// The game the tests run (in this process or as build/vezu) reads its texts in the system's
// language when no --lang is given; the tests expect English, whatever the machine's locale.
namespace {
const bool english = [] { return ::setenv("LC_ALL", "C.UTF-8", 1) == 0; }();
}  // namespace
