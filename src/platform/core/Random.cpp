/*
 * Turns raw 32-bit engine draws into ranged integers, floats and points, redrawing where a value
 * would spoil uniformity.
 */
#include "platform/core/Random.hpp"

#include <glm/geometric.hpp>

namespace vezu {

int Random::range(int min, int max) {
    if (max <= min) return min;
    auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(max) - min);
    // Rejection keeps every value equally likely.
    std::uint64_t limit = (std::uint64_t{1} << 32) - ((std::uint64_t{1} << 32) % span);
    // With span 6 the limit is 4294967292, so the top four raw values are drawn again.
    std::uint64_t draw;
    do {
        draw = engine_();
    } while (draw >= limit);
    return static_cast<int>(static_cast<std::int64_t>(min) + static_cast<std::int64_t>(draw % span));
}

float Random::value() {
    return static_cast<float>(static_cast<double>(engine_()) / 4294967295.0);
}

float Random::range(float min, float max) {
    return min + (max - min) * value();
}

glm::vec3 Random::inside_unit_sphere() {
    for (;;) {
        // Braces evaluate left to right, so x, y and z take their draws in a fixed order.
        glm::vec3 p{range(-1.0f, 1.0f), range(-1.0f, 1.0f), range(-1.0f, 1.0f)};
        if (glm::dot(p, p) <= 1.0f) return p;
    }
}

}  // namespace vezu
