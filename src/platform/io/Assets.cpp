#include "platform/Assets.hpp"

#include "platform/Trace.hpp"

namespace vezu {

void Assets::release_unused() {
    ++releases_;
    trace_.emit("release");
}

}  // namespace vezu
