/*
 * Reduces debug shapes to world-space line pairs, nav mesh triangles and sphere instances. gather
 * starts from empty lists, asks the world for the services whose toggles are on, and passes what
 * they report to the add methods. These only append, and volume outlines and nav mesh edges all
 * end in line. The lists hold until the next clear or gather, so they must be read before then.
 */
#include "platform/render/DebugGeometry.hpp"

#include <algorithm>
#include <cmath>

#include <glm/ext/matrix_transform.hpp>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/debug/Overlay.hpp"
#include "platform/nav/NavMesh.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/scene/World.hpp"

namespace vezu {

namespace {

// Enough for a round outline at the sizes of characters and trigger zones.
constexpr int kCircleSegments = 32;

// Kind 2 marks a vertex as flat; texture position, box and radius have no use there and stay zero.
CanvasVertex flat(const glm::vec3& p, const glm::vec4& c) {
    return {
        {p.x, p.y, p.z}, {0.0f, 0.0f}, {c.x, c.y, c.z, c.w}, {0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 2.0f}};
}

// The solid case leaves the switch for the shared return at the end, so a value outside the listed
// kinds also gets a colour.
const glm::vec4& colour_of(DebugVolume::Kind kind) {
    switch (kind) {
        case DebugVolume::Kind::body:
            return debug_colour::body;
        case DebugVolume::Kind::trigger:
            return debug_colour::trigger;
        case DebugVolume::Kind::solid:
            break;
    }
    return debug_colour::solid;
}

}  // namespace

// Empties only the three output lists; the scratch lists are emptied in gather just before each is
// filled.
void DebugGeometry::clear() {
    lines_.clear();
    fill_.clear();
    spheres_.clear();
}

void DebugGeometry::gather(const World& world, const DebugShown& shown) {
    clear();
    // The pointer is null both when the toggle is off and when the world has no such service, so
    // one test covers both.
    if (const Overlay* overlay = shown.overlay ? world.service<Overlay>() : nullptr) add_overlay(*overlay);
    const bool volumes = shown.volumes, nav_mesh = shown.nav_mesh;
    if (const Physics* physics = volumes ? world.service<Physics>() : nullptr) {
        volumes_.clear();
        physics->debug_volumes(volumes_);
        for (const DebugVolume& v : volumes_)
            add_volume(v);
    }
    if (const NavMesh* nav = nav_mesh ? world.service<NavMesh>() : nullptr) {
        nav_triangles_.clear();
        nav_edges_.clear();
        nav->debug_geometry(nav_triangles_, nav_edges_);
        add_nav_mesh(nav_triangles_, nav_edges_);
    }
}

void DebugGeometry::add_overlay(const Overlay& overlay) {
    for (const Overlay::Shape& s : overlay.shapes()) {
        if (s.kind == Overlay::Shape::Kind::line) {
            line(s.a, s.b, s.color);
            continue;
        }
        // Everything that is not a line is taken as a sphere here, and one without a positive
        // radius is skipped.
        if (s.radius <= 0.0f) continue;
        ShapeInstance i{};
        const glm::mat4 m = glm::translate(glm::mat4(1.0f), s.a);
        std::copy_n(glm::value_ptr(m), 16, i.model);
        // The matrix only moves the sphere; its size is carried here as a diameter, so a radius of
        // 0.5 gives 1 on each axis.
        i.size[0] = i.size[1] = i.size[2] = 2.0f * s.radius;
        i.colour[0] = s.color.x;
        i.colour[1] = s.color.y;
        i.colour[2] = s.color.z;
        i.colour[3] = s.color.w;
        spheres_.push_back(i);
    }
}

void DebugGeometry::add_volume(const DebugVolume& v) {
    const glm::vec4& colour = colour_of(v.kind);
    // The meaning of v.dims depends on the shape: half extents for a box, the radius in x for a
    // sphere, and for a capsule the radius in x and the length of the straight part in y.
    switch (v.shape) {
        case VolumeShape::box:
            box(v, colour);
            return;
        case VolumeShape::sphere:
            sphere(v, colour);
            return;
        case VolumeShape::capsule:
            capsule(v, colour);
            return;
    }
}

void DebugGeometry::add_nav_mesh(const std::vector<glm::vec3>& triangles,
                                 const std::vector<glm::vec3>& edges) {
    // Lifted so that the mesh does not lie at the same depth as the floor, and the edges 0.02
    // above the fill for the same reason.
    const glm::vec3 lift{0.0f, kNavLift, 0.0f};
    for (const glm::vec3& p : triangles)
        fill_.push_back(flat(p + lift, debug_colour::nav_fill));
    const glm::vec3 edge_lift{0.0f, kNavEdgeLift, 0.0f};
    // Points are read in pairs, and a last one without a partner is dropped: five points give two
    // edges.
    for (std::size_t i = 0; i + 1 < edges.size(); i += 2)
        line(edges[i] + edge_lift, edges[i + 1] + edge_lift, debug_colour::nav_edge);
}

// Each segment brings both its ends, so separate outlines can share one list without being joined.
void DebugGeometry::line(const glm::vec3& a, const glm::vec3& b, const glm::vec4& colour) {
    lines_.push_back(flat(a, colour));
    lines_.push_back(flat(b, colour));
}

void DebugGeometry::box(const DebugVolume& v, const glm::vec4& colour) {
    // Corner i has the sign of half extent k negative when bit k of i is clear.
    glm::vec3 corners[8];
    for (int i = 0; i < 8; ++i) {
        const glm::vec3 local{(i & 1) ? v.dims.x : -v.dims.x, (i & 2) ? v.dims.y : -v.dims.y,
                              (i & 4) ? v.dims.z : -v.dims.z};
        corners[i] = v.position + v.rotation * local;
    }
    // Joins corners that differ in one bit, starting from the one where it is clear, so each of
    // the 12 edges comes once: corner 0 goes to 1, 2 and 4, corner 7 starts none.
    for (int i = 0; i < 8; ++i)
        for (int bit : {1, 2, 4})
            if ((i & bit) == 0) line(corners[i], corners[i | bit], colour);
}

void DebugGeometry::arc(const glm::vec3& centre, const glm::vec3& u, const glm::vec3& w, float from, float to,
                        const glm::vec4& colour) {
    // Segments in proportion to the angle: 32 for a full circle, 16 for a half. The minimum of one
    // keeps a very short arc visible and the division below valid.
    const int segments = std::max(1, static_cast<int>(kCircleSegments * (to - from) / glm::two_pi<float>()));
    // Angle 0 lies at centre + u and a quarter turn at centre + w, so the order of u and w decides
    // which way the arc bends.
    glm::vec3 previous = centre + u * std::cos(from) + w * std::sin(from);
    for (int s = 1; s <= segments; ++s) {
        const float a = from + (to - from) * static_cast<float>(s) / static_cast<float>(segments);
        const glm::vec3 next = centre + u * std::cos(a) + w * std::sin(a);
        line(previous, next, colour);
        previous = next;
    }
}

void DebugGeometry::sphere(const DebugVolume& v, const glm::vec4& colour) {
    // Three great circles, one around each of the volume's axes.
    const float r = v.dims.x;
    // The axes carry the radius in their length, as arc expects, and turn with the volume, so the
    // outline also shows its rotation.
    const glm::vec3 x = v.rotation * glm::vec3(r, 0, 0), y = v.rotation * glm::vec3(0, r, 0),
                    z = v.rotation * glm::vec3(0, 0, r);
    arc(v.position, x, y, 0.0f, glm::two_pi<float>(), colour);
    arc(v.position, y, z, 0.0f, glm::two_pi<float>(), colour);
    arc(v.position, z, x, 0.0f, glm::two_pi<float>(), colour);
}

void DebugGeometry::capsule(const DebugVolume& v, const glm::vec4& colour) {
    // Rings where the straight part meets the caps, four lines along it, and each cap's two arcs.
    const float r = v.dims.x;
    const glm::vec3 x = v.rotation * glm::vec3(r, 0, 0), y = v.rotation * glm::vec3(0, r, 0),
                    z = v.rotation * glm::vec3(0, 0, r);
    // dims.y leaves out the caps: with dims.y = 1 and a radius of 0.5 the ring centres are 1 apart
    // and the whole outline is 2 long.
    const glm::vec3 half = v.rotation * glm::vec3(0, v.dims.y * 0.5f, 0);
    const glm::vec3 top = v.position + half, bottom = v.position - half;
    const float pi = glm::pi<float>();
    arc(top, x, z, 0.0f, glm::two_pi<float>(), colour);
    arc(bottom, x, z, 0.0f, glm::two_pi<float>(), colour);
    for (const glm::vec3& side : {x, -x, z, -z})
        line(bottom + side, top + side, colour);
    // From 0 to pi the sine is positive and the arc bends along +y, over the top; from pi to 2 pi
    // it is negative, which closes the bottom cap.
    arc(top, x, y, 0.0f, pi, colour);
    arc(top, z, y, 0.0f, pi, colour);
    arc(bottom, x, y, pi, 2.0f * pi, colour);
    arc(bottom, z, y, pi, 2.0f * pi, colour);
}

}  // namespace vezu
