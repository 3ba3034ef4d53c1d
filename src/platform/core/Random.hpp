#pragma once

#include <cstdint>
#include <random>

#include <glm/vec3.hpp>

namespace vezu {

// The run's seeded random source. Draws are our own arithmetic on the raw engine output, so a
// seed gives the same draws with every standard library.
class Random {
public:
    explicit Random(std::uint32_t seed = 1) : engine_(seed) {}
    void seed(std::uint32_t seed) { engine_.seed(seed); }

    // Uniform integer in [min, max): the upper end is excluded. An empty range gives min.
    int range(int min, int max);
    // Uniform number in [min, max].
    float range(float min, float max);
    // Uniform number in [0, 1].
    float value();
    // Uniform point inside the unit sphere.
    glm::vec3 inside_unit_sphere();

private:
    std::mt19937 engine_;
};

}  // namespace vezu
