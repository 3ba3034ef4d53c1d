#pragma once

#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "platform/debug/DebugColours.hpp"
#include "platform/physics/PhysicsDebugShapes.hpp"
#include "platform/render/CanvasBatch.hpp"
#include "platform/render/SceneGather.hpp"

namespace vezu {

class Overlay;
class World;

// What is drawn over the game (the inspector's toggles and F1).
struct DebugShown {
    bool overlay = false;   // the editor overlay's spheres and lines
    bool volumes = false;   // the physics volumes
    bool nav_mesh = false;  // the nav mesh
    bool any() const { return overlay || volumes || nav_mesh; }
};

// The one sink of every drawing aid: the editor overlay's spheres and lines, the volumes as wire
// outlines and the nav mesh as a floor. Lines and the mesh's triangles are flat canvas vertices
// in world units, all lines in one list and the triangles in another, so each is one draw; the
// overlay's spheres are shape instances, drawn unlit.
class DebugGeometry {
public:
    // The nav mesh floats this far above the floor it covers, its edges a little higher.
    static constexpr float kNavLift = 0.05f;
    static constexpr float kNavEdgeLift = 0.07f;

    void clear();
    // What the world's overlay, physics and nav mesh hold now; a world without them adds nothing.
    void gather(const World& world, const DebugShown& shown);
    void add_overlay(const Overlay& overlay);
    void add_volume(const DebugVolume& volume);
    void add_nav_mesh(const std::vector<glm::vec3>& triangles, const std::vector<glm::vec3>& edges);

    const std::vector<CanvasVertex>& lines() const { return lines_; }
    const std::vector<CanvasVertex>& fill() const { return fill_; }
    const std::vector<ShapeInstance>& spheres() const { return spheres_; }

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
    std::vector<ShapeInstance> spheres_;
    std::vector<DebugVolume> volumes_;
    std::vector<glm::vec3> nav_triangles_;
    std::vector<glm::vec3> nav_edges_;
};

}  // namespace vezu
