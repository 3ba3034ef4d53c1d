#pragma once

#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "platform/physics/PhysicsDebugShapes.hpp"
#include "platform/render/CanvasBatch.hpp"

namespace vezu {

class World;

// The inspector's drawings of what the game itself never shows, in display colours: solids that
// stand still pale grey, bodies (what moves: characters, pushed crates) magenta, triggers lime;
// the nav mesh a translucent blue floor with brighter edges. None of them is in the game's
// palette, so a drawn volume is never mistaken for a character or an effect.
namespace debug_colour {
inline constexpr glm::vec4 solid{0.84f, 0.87f, 0.91f, 0.85f};
inline constexpr glm::vec4 body{1.0f, 0.24f, 0.85f, 1.0f};
inline constexpr glm::vec4 trigger{0.83f, 1.0f, 0.16f, 1.0f};
inline constexpr glm::vec4 nav_fill{0.18f, 0.61f, 1.0f, 0.2f};
inline constexpr glm::vec4 nav_edge{0.49f, 0.77f, 1.0f, 0.85f};
}  // namespace debug_colour

// Volumes as wire outlines and the nav mesh as a floor, built as flat canvas vertices in world
// units: all lines in one list, the mesh's triangles in another, so each is one draw.
class DebugGeometry {
public:
    // The nav mesh floats this far above the floor it covers, its edges a little higher.
    static constexpr float kNavLift = 0.05f;
    static constexpr float kNavEdgeLift = 0.07f;

    void clear();
    // What the world's physics and nav mesh hold now; a world without either adds nothing.
    void gather(const World& world, bool volumes, bool nav_mesh);
    void add_volume(const DebugVolume& volume);
    void add_nav_mesh(const std::vector<glm::vec3>& triangles, const std::vector<glm::vec3>& edges);

    const std::vector<CanvasVertex>& lines() const { return lines_; }
    const std::vector<CanvasVertex>& fill() const { return fill_; }

private:
    void line(const glm::vec3& a, const glm::vec3& b, const glm::vec4& colour);
    void box(const DebugVolume& v, const glm::vec4& colour);
    // An arc around `centre` in the plane of `u` and `w` (radius included in their lengths).
    void arc(const glm::vec3& centre, const glm::vec3& u, const glm::vec3& w, float from, float to,
             const glm::vec4& colour);
    void sphere(const DebugVolume& v, const glm::vec4& colour);
    void capsule(const DebugVolume& v, const glm::vec4& colour);

    std::vector<CanvasVertex> lines_;
    std::vector<CanvasVertex> fill_;
    std::vector<DebugVolume> volumes_;
    std::vector<glm::vec3> nav_triangles_;
    std::vector<glm::vec3> nav_edges_;
};

}  // namespace vezu
