#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "platform/look/Shape.hpp"

namespace vezu {

// box, sphere, capsule, cylinder, cone, plane: one mesh and one draw per pass each.
inline constexpr std::size_t kShapeKinds = 6;
// Round kinds also have a coarse mesh, for shapes far from the camera and for the shadow map:
// meshes 0..5 are the kinds, 6..11 their coarse versions (box and plane have none).
inline constexpr std::size_t kMeshes = 2 * kShapeKinds;
inline constexpr bool has_coarse_mesh(ShapeKind kind) {
    return kind != ShapeKind::box && kind != ShapeKind::plane;
}
inline constexpr std::size_t mesh_index(ShapeKind kind, bool coarse) {
    return static_cast<std::size_t>(kind) + (coarse && has_coarse_mesh(kind) ? kShapeKinds : 0);
}

class Canvas;
class SceneObject;
class World;

// How many point lights light one shape: the few that reach it, strongest first.
inline constexpr std::size_t kLightsPerShape = 4;
inline constexpr std::uint8_t kNoLight = 255;

// One shape as the instanced draw reads it: 24 floats and four light indices, the layout of the
// instance buffer.
struct ShapeInstance {
    float model[16];  // the object's world matrix, column by column
    float size[3];
    float colour[4];  // linear RGB and opacity
    float emissive;
    // Indices into SceneGather::points of the lights that reach the shape, strongest first, the
    // rest kNoLight: each pixel loops over its shape's few lights, not the scene's.
    std::uint8_t lights[kLightsPerShape] = {kNoLight, kNoLight, kNoLight, kNoLight};
};

struct PointLightData {
    glm::vec3 position{0.0f};
    glm::vec3 colour{0.0f};  // times intensity
    float range = 0.0f;
};

struct CameraData {
    bool found = false;
    glm::vec3 position{0.0f};
    glm::vec3 forward{0.0f, 0.0f, 1.0f};
    glm::mat4 view{1.0f};
    glm::mat4 projection{1.0f};
    glm::mat4 view_projection{1.0f};
};

struct WorldCanvas {
    const Canvas* canvas = nullptr;
    glm::mat4 world{1.0f};
    float distance = 0.0f;  // from the camera, for drawing far to near
};

// Everything the 3D view needs from the world after a frame, read in one walk over the active
// objects: the main camera, the sky, the lights, the shapes grouped by mesh kind (opaque ones,
// and translucent ones far to near), and the canvases (on the screen by sort order, in the world
// far to near). Reads only; the renderer turns it into draws.
class SceneGather {
public:
    static constexpr int kMaxPointLights = 8;
    static constexpr int kMaxDirectionalLights = 2;
    static constexpr float kNear = 0.1f;
    static constexpr float kFar = 400.0f;
    // The shadow map covers this far around the point kShadowFocus ahead of the camera.
    static constexpr float kShadowRadius = 22.0f;
    static constexpr float kShadowFocus = 10.0f;
    // Beyond this from the camera a round shape is a few dozen pixels at most: the coarse mesh.
    static constexpr float kCoarseBeyond = 18.0f;
    // In a view drawn at half size the coarse mesh's facets do not show from much nearer.
    static constexpr float kCoarseBeyondHalfSize = 6.0f;
    // A box or plane wider than this is drawn as tiles of about this size, so that each tile
    // gets the lights that reach it and the view culls the tiles it does not see. The shadow map
    // still gets it whole.
    static constexpr float kTile = 8.0f;
    static constexpr int kMaxTilesPerSide = 16;

    void gather(const World& world, int width, int height);

    // Where the coarse meshes start (kCoarseBeyond unless the renderer says otherwise).
    float coarse_beyond = kCoarseBeyond;

    CameraData camera;
    // The sky; without one in the scene a dark neutral sky.
    glm::vec3 clear_colour{0.05f, 0.05f, 0.08f};
    glm::vec3 ambient{0.25f};
    glm::vec3 fog_colour{0.05f, 0.05f, 0.08f};
    float fog_start = 0.0f;
    float fog_end = 0.0f;
    // Directional lights: the direction the light travels and its colour times intensity. The
    // first casts the shadow map.
    int directional_count = 0;
    std::array<glm::vec3, kMaxDirectionalLights> directional_direction{};
    std::array<glm::vec3, kMaxDirectionalLights> directional_colour{};
    // The point lights that reach nearest the camera, at most kMaxPointLights.
    std::vector<PointLightData> points;
    // The shapes seen, by mesh (see mesh_index); opaque ones near to far, so that the depth test
    // spares the pixels of what is behind them.
    std::array<std::vector<ShapeInstance>, kMeshes> opaque;
    std::array<std::vector<ShapeInstance>, kMeshes> blended;
    // By mesh (see mesh_index). Opaque shapes that may cast a shadow into the view: inside the shadow map's
    // reach, whether or not the camera sees them.
    std::array<std::vector<ShapeInstance>, kMeshes> casters;
    glm::vec3 shadow_focus{0.0f};
    std::vector<const Canvas*> screen_canvases;
    std::vector<WorldCanvas> world_canvases;

    int shape_count() const;

private:
    void visit(const SceneObject& o, const glm::mat4& parent, bool in_canvas);
    void add_shape(const Shape& s, const glm::mat4& world);
    void add_tiles(const Shape& s, const glm::mat4& world, int across, int along);
    bool seen(const glm::vec3& centre, float radius) const;
    bool casts_into_view(const glm::vec3& centre, float radius) const;
    void pick_lights(const glm::vec3& centre, float radius, ShapeInstance& instance) const;

    std::array<glm::vec4, 6> frustum_{};

    struct Blended {
        float distance;
        glm::vec3 centre;
        float radius;
        ShapeInstance instance;
    };
    std::array<std::vector<Blended>, kMeshes> blended_sort_;
    struct Opaque {
        glm::vec3 centre;
        float radius;
        float distance;
        bool visible;
        bool casts;  // a tile is drawn only; its whole shape casts the shadow
        ShapeInstance instance;
    };
    std::array<std::vector<Opaque>, kMeshes> opaque_sort_;
    struct Key {
        float distance;
        std::uint32_t index;
    };
    std::vector<Key> order_;
    // What this walk and the last one read, in order (see touch).
    void touch(const void* p);
    static constexpr std::size_t kPrefetchAhead = 64;
    std::vector<const void*> trail_, last_trail_;
    std::size_t ahead_ = 0;
    std::vector<PointLightData> all_points_;
    std::uint64_t sky_id_ = 0;
    bool sky_found_ = false;
};

}  // namespace vezu
