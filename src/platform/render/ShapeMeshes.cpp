#include "platform/render/ShapeMeshes.hpp"

#include <cmath>

#include <glm/geometric.hpp>
#include <glm/vec3.hpp>

namespace vezu {

namespace {

constexpr float kPi = 3.14159265358979f;
// Enough for smooth silhouettes at phone sizes without costing llvmpipe much.
constexpr int kSegments = 16;
constexpr int kRings = 8;
constexpr int kCoarseSegments = 8;
constexpr int kCoarseRings = 4;

std::uint32_t add(MeshData& m, const glm::vec3& p, const glm::vec3& n, float cap = 0.0f) {
    m.vertices.push_back({{p.x, p.y, p.z}, {n.x, n.y, n.z}, cap});
    return static_cast<std::uint32_t>(m.vertices.size() - 1);
}

// Two triangles a-b-c, a-c-d: counter-clockwise when a, b, c, d run counter-clockwise.
void quad(MeshData& m, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    m.indices.insert(m.indices.end(), {a, b, c, a, c, d});
}

// A flat disc at height y, radius 0.5, facing up (ny +1) or down (ny -1).
void disc(MeshData& m, float y, float ny, int segments) {
    const std::uint32_t centre = add(m, {0.0f, y, 0.0f}, {0.0f, ny, 0.0f});
    for (int i = 0; i <= segments; ++i) {
        const float a = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(segments);
        const std::uint32_t v = add(m, {0.5f * std::cos(a), y, 0.5f * std::sin(a)}, {0.0f, ny, 0.0f});
        if (i == 0) continue;
        // Angle grows from +x toward +z, which is clockwise seen from above.
        if (ny > 0.0f)
            m.indices.insert(m.indices.end(), {centre, v, v - 1});
        else
            m.indices.insert(m.indices.end(), {centre, v - 1, v});
    }
}

}  // namespace

MeshData ShapeMeshes::build(ShapeKind kind, bool coarse) {
    const int segments = coarse ? kCoarseSegments : kSegments;
    const int rings = coarse ? kCoarseRings : kRings;
    switch (kind) {
        case ShapeKind::box:
            return box();
        case ShapeKind::sphere:
            return sphere(false, segments, rings);
        case ShapeKind::capsule:
            return sphere(true, segments, rings);
        case ShapeKind::cylinder:
            return cylinder(segments);
        case ShapeKind::cone:
            return cone(segments);
        case ShapeKind::plane:
            return plane();
    }
    return box();
}

MeshData ShapeMeshes::box() {
    MeshData m;
    // Each face: its normal and two axes along it whose cross product is the normal.
    const glm::vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const glm::vec3& n : normals) {
        const glm::vec3 u = std::abs(n.y) > 0.5f ? glm::vec3(1, 0, 0) * n.y : glm::vec3(-n.z, 0, n.x);
        const glm::vec3 v = glm::cross(n, u);
        const glm::vec3 c = n * 0.5f;
        const std::uint32_t a = add(m, c - 0.5f * u - 0.5f * v, n);
        const std::uint32_t b = add(m, c + 0.5f * u - 0.5f * v, n);
        const std::uint32_t d = add(m, c + 0.5f * u + 0.5f * v, n);
        const std::uint32_t e = add(m, c - 0.5f * u + 0.5f * v, n);
        quad(m, a, b, d, e);
    }
    return m;
}

MeshData ShapeMeshes::sphere(bool split, int segments, int rings_count) {
    MeshData m;
    // Rings from the top pole down; a split sphere repeats its equator ring, once per half.
    std::vector<std::pair<float, float>> rings;  // (polar angle, cap)
    for (int r = 0; r <= rings_count; ++r) {
        const float polar = kPi * static_cast<float>(r) / static_cast<float>(rings_count);
        if (!split) {
            rings.emplace_back(polar, 0.0f);
        } else if (2 * r < rings_count) {
            rings.emplace_back(polar, 1.0f);
        } else if (2 * r == rings_count) {
            rings.emplace_back(polar, 1.0f);
            rings.emplace_back(polar, -1.0f);
        } else {
            rings.emplace_back(polar, -1.0f);
        }
    }
    const int columns = segments + 1;
    for (const auto& [polar, cap] : rings)
        for (int s = 0; s <= segments; ++s) {
            const float a = 2.0f * kPi * static_cast<float>(s) / static_cast<float>(segments);
            const glm::vec3 n{std::sin(polar) * std::cos(a), std::cos(polar), std::sin(polar) * std::sin(a)};
            add(m, n * 0.5f, n, cap);
        }
    for (std::size_t r = 0; r + 1 < rings.size(); ++r) {
        // The two copies of the equator are the capsule's straight side, also drawn as a band.
        for (int s = 0; s < segments; ++s) {
            const auto top = static_cast<std::uint32_t>(r * columns + s);
            const auto bottom = static_cast<std::uint32_t>((r + 1) * columns + s);
            quad(m, top, top + 1, bottom + 1, bottom);
        }
    }
    return m;
}

MeshData ShapeMeshes::cylinder(int segments) {
    MeshData m;
    for (int i = 0; i <= segments; ++i) {
        const float a = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(segments);
        const glm::vec3 n{std::cos(a), 0.0f, std::sin(a)};
        add(m, n * 0.5f + glm::vec3(0, 0.5f, 0), n);
        add(m, n * 0.5f - glm::vec3(0, 0.5f, 0), n);
    }
    for (int i = 0; i < segments; ++i) {
        const auto t = static_cast<std::uint32_t>(2 * i);
        quad(m, t, t + 2, t + 3, t + 1);
    }
    disc(m, 0.5f, 1.0f, segments);
    disc(m, -0.5f, -1.0f, segments);
    return m;
}

MeshData ShapeMeshes::cone(int segments) {
    MeshData m;
    // Normals lean up by the slope (radius 0.5 over height 1).
    const float lean = 0.5f;
    for (int i = 0; i < segments; ++i) {
        const float a0 = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(segments);
        const float a1 = 2.0f * kPi * static_cast<float>(i + 1) / static_cast<float>(segments);
        const float am = 0.5f * (a0 + a1);
        auto side_normal = [&](float a) { return glm::normalize(glm::vec3(std::cos(a), lean, std::sin(a))); };
        const std::uint32_t tip = add(m, {0.0f, 0.5f, 0.0f}, side_normal(am));
        const std::uint32_t b0 = add(m, {0.5f * std::cos(a0), -0.5f, 0.5f * std::sin(a0)}, side_normal(a0));
        const std::uint32_t b1 = add(m, {0.5f * std::cos(a1), -0.5f, 0.5f * std::sin(a1)}, side_normal(a1));
        m.indices.insert(m.indices.end(), {tip, b1, b0});
    }
    disc(m, -0.5f, -1.0f, segments);
    return m;
}

MeshData ShapeMeshes::plane() {
    MeshData m;
    const glm::vec3 n{0, 1, 0};
    const std::uint32_t a = add(m, {-0.5f, 0, -0.5f}, n);
    const std::uint32_t b = add(m, {0.5f, 0, -0.5f}, n);
    const std::uint32_t c = add(m, {0.5f, 0, 0.5f}, n);
    const std::uint32_t d = add(m, {-0.5f, 0, 0.5f}, n);
    // Counter-clockwise seen from above (+y): -x-z, -x+z, +x+z, +x-z.
    quad(m, a, d, c, b);
    return m;
}

}  // namespace vezu
