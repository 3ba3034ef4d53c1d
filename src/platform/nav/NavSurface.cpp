/*
 * Turns a designer's surface into input for the nav mesh build. Loading checks the data's shape,
 * and append_to checks it again at build time, because the fields are public and may have changed
 * since. Triangles, if there are any, replace the box and go out in world space; the box goes out
 * in its own axes together with the object's matrix.
 */
#include "platform/nav/NavSurface.hpp"

#include <cmath>

#include <fmt/format.h>
#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>

#include "platform/content/Schema.hpp"
#include "platform/nav/NavMeshBuilder.hpp"
#include "platform/scene/SceneObject.hpp"

namespace vezu {

namespace {

bool finite(const glm::vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

glm::vec3 to_world(const glm::mat4& m, const glm::vec3& p) {
    return glm::vec3(m * glm::vec4(p, 1.0f));
}

}  // namespace

void NavSurface::describe(Schema<NavSurface>& s) {
    s.field("size", &NavSurface::size)
        .field("center", &NavSurface::center)
        .field("triangles", &NavSurface::triangles)
        .field("area", &NavSurface::area)
        .range(0, 31)
        .field("walkable", &NavSurface::walkable);
}

void NavSurface::after_load(LoadContext& ctx, const std::string& pointer) {
    if (triangles.size() % 3 != 0)
        schema_detail::fail(
            ctx, pointer + "/triangles",
            fmt::format("expected three points per triangle, got {} points", triangles.size()));
    // Zero is allowed. A NaN passes these comparisons and is caught by append_to.
    if (size.x < 0.0f || size.y < 0.0f || size.z < 0.0f)
        schema_detail::fail(ctx, pointer + "/size", "expected no negative extent");
}

bool NavSurface::append_to(NavGeometry& geometry, std::string& problem) const {
    if (area < 0 || area > 31) {
        problem = fmt::format("area {} is outside 0..31", area);
        return false;
    }
    // The area range is checked above even for an obstacle, which then drops its number for -1.
    const int tri_area = walkable ? area : NavGeometry::kNotWalkable;
    const glm::mat4 m = object().place().world_matrix();

    if (!triangles.empty()) {
        if (triangles.size() % 3 != 0) {
            problem = fmt::format("{} triangle points are not a whole number of triangles", triangles.size());
            return false;
        }
        // All points are transformed and checked before any triangle is added, so a bad fifth
        // point cannot leave the first triangle behind in `geometry`.
        std::vector<glm::vec3> world(triangles.size());
        for (std::size_t i = 0; i < triangles.size(); ++i) {
            world[i] = to_world(m, triangles[i]);
            if (!finite(world[i])) {
                problem = fmt::format("triangle point {} is not finite", i);
                return false;
            }
        }
        for (std::size_t i = 0; i < world.size(); i += 3) {
            const glm::vec3 &a = world[i], &b = world[i + 1], &c = world[i + 2];
            // The normal's y tells the winding: (0,0,0), (1,0,0), (0,0,1) gives (0,-1,0), so b and
            // c are swapped to make it face up.
            const glm::vec3 n = glm::cross(b - a, c - a);
            if (glm::dot(n, n) <= 0.0f) continue;  // degenerate
            // Either winding counts: a designer's ground should not vanish for its point order.
            if (n.y >= 0.0f)
                geometry.add_triangle(a, b, c, tri_area);
            else
                geometry.add_triangle(a, c, b, tri_area);
        }
        return true;
    }

    if (!finite(size) || !finite(center) || size.x < 0.0f || size.y < 0.0f || size.z < 0.0f) {
        problem = "the box's size or centre is not finite and non-negative";
        return false;
    }
    // The box is handed over untransformed, so the matrix itself is checked: three axes, then the
    // translation.
    for (int i = 0; i < 4; ++i)
        if (!finite(glm::vec3(m[i]))) {
            problem = "the object's place is not finite";
            return false;
        }
    // A column of near zero length flattens the box along that axis and leaves the matrix without
    // a usable inverse.
    for (int i = 0; i < 3; ++i)
        if (glm::length(glm::vec3(m[i])) < 1e-6f) {
            problem = "the object's scale is zero";
            return false;
        }
    NavBox box;
    box.place = m;
    box.center = center;
    box.half = size * 0.5f;
    box.area = tri_area;
    geometry.add_box(box);
    return true;
}

}  // namespace vezu
