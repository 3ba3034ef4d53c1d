#pragma once

#include <string>

namespace vezu::app {

// The project's version, and the commit it was built from ("" outside a git checkout; "-modified"
// follows it when the tree had changes). Both are written at build time.
extern const char* const kVersion;
extern const char* const kCommit;

// "vezu 0.1.0 (commit 0123456789ab)", as --version prints it.
std::string version_text();

}  // namespace vezu::app
