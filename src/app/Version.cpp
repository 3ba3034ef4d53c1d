/*
 * Joins two build-time constants into one line of text.
 */
#include "app/Version.hpp"

namespace vezu::app {

std::string version_text() {
    std::string text = std::string("vezu ") + kVersion;
    // With an empty commit, the parentheses go too.
    if (*kCommit != '\0') text += std::string(" (commit ") + kCommit + ")";
    return text;
}

}  // namespace vezu::app
