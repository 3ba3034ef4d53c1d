/*
 * Counts each release request and traces it; nothing is freed.
 */
#include "platform/io/Assets.hpp"

#include "platform/core/Trace.hpp"

namespace vezu {

void Assets::release_unused() {
    ++releases_;
    trace_.emit("release");
}

}  // namespace vezu
