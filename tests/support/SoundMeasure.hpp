#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

// Measures taken from samples, so that tests check what is heard rather than restate the code.
namespace vezu::test {

// Root mean square of `count` samples from `first`, every `stride`-th (2 for one channel of stereo).
inline double rms(const std::vector<float>& s, std::size_t first, std::size_t count, std::size_t stride = 1) {
    double sum = 0.0;
    std::size_t n = 0;
    for (std::size_t i = first; i < first + count * stride && i < s.size(); i += stride, ++n)
        sum += static_cast<double>(s[i]) * s[i];
    return n == 0 ? 0.0 : std::sqrt(sum / static_cast<double>(n));
}

// Pitch in Hz from the sign changes between `from` and `to` seconds: every wave the synthesizer
// makes crosses zero twice a cycle.
inline double pitch(const std::vector<float>& s, double from, double to, int rate = 48000) {
    const std::size_t a = static_cast<std::size_t>(from * rate);
    const std::size_t b = std::min(s.size(), static_cast<std::size_t>(to * rate));
    int crossings = 0;
    for (std::size_t i = a + 1; i < b; ++i)
        if ((s[i - 1] < 0.0f) != (s[i] < 0.0f)) ++crossings;
    return crossings / 2.0 / (to - from);
}

inline float peak(const std::vector<float>& s) {
    float p = 0.0f;
    for (float v : s)
        p = std::max(p, std::abs(v));
    return p;
}

}  // namespace vezu::test
