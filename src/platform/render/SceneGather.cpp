#include "platform/render/SceneGather.hpp"

#include <algorithm>
#include <cmath>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/matrix.hpp>

#include "platform/camera/Camera.hpp"
#include "platform/look/Light.hpp"
#include "platform/look/Sky.hpp"
#include "platform/scene/World.hpp"
#include "platform/ui/Canvas.hpp"

namespace vezu {

namespace {

// By type name: one string compare per component instead of a cast per wanted type.
template <class T>
const T* as(const Component& c) {
    return c.type_name() == T::kTypeName ? static_cast<const T*>(&c) : nullptr;
}

// Translation, rotation and scale straight into one matrix: a third of the work of multiplying
// the three, for every object of the frame.
glm::mat4 local_matrix(const Place& p) {
    const glm::mat3 r = glm::mat3_cast(p.local_rotation());
    const glm::vec3& s = p.local_scale();
    return {glm::vec4(r[0] * s.x, 0.0f), glm::vec4(r[1] * s.y, 0.0f), glm::vec4(r[2] * s.z, 0.0f),
            glm::vec4(p.local_position(), 1.0f)};
}

// The walk goes from pointer to pointer through objects spread over the heap, which a game frame
// has long pushed out of the caches: asking for what the next steps read before they read it lets
// those misses overlap instead of following one another.
void prefetch(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(p);
#endif
}

ShapeInstance instance_of(const Shape& s, const glm::mat4& world, const glm::vec3& size) {
    ShapeInstance i{};
    std::copy_n(glm::value_ptr(world), 16, i.model);
    i.size[0] = size.x;
    i.size[1] = size.y;
    i.size[2] = size.z;
    i.colour[0] = s.colour.x;
    i.colour[1] = s.colour.y;
    i.colour[2] = s.colour.z;
    i.colour[3] = std::clamp(s.opacity, 0.0f, 1.0f);
    i.emissive = std::max(s.emissive, 0.0f);
    return i;
}

}  // namespace

int SceneGather::shape_count() const {
    int n = 0;
    for (std::size_t m = 0; m < kMeshes; ++m)
        n += static_cast<int>(opaque[m].size() + blended[m].size());
    return n;
}

void SceneGather::gather(const World& world, int width, int height) {
    // Cleared, not rebuilt: the lists keep their memory from frame to frame.
    camera = {};
    const Sky none;
    clear_colour = none.colour;
    ambient = none.ambient;
    fog_colour = none.fog_colour;
    fog_start = none.fog_start;
    fog_end = none.fog_end;
    sky_found_ = false;
    directional_count = 0;
    points.clear();
    for (auto& list : opaque)
        list.clear();
    for (auto& list : blended)
        list.clear();
    for (auto& list : casters)
        list.clear();
    screen_canvases.clear();
    world_canvases.clear();
    if (const SceneObject* main = world.find_with_tag("MainCamera")) {
        const Camera* cam = main->get<Camera>();
        const float fov = cam ? std::clamp(cam->field_of_view, 1.0f, 179.0f) : 60.0f;
        camera.found = true;
        camera.position = main->place().position();
        camera.forward = main->place().forward();
        // Our axes are left-handed (x right, y up, z forward): so are the view and projection.
        camera.view = glm::lookAtLH(camera.position, camera.position + camera.forward, main->place().up());
        const float aspect = height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
        camera.projection = glm::perspectiveLH_NO(glm::radians(fov), aspect, kNear, kFar);
        camera.view_projection = camera.projection * camera.view;
        // The view's six planes (left, right, bottom, top, near, far), inside where positive.
        const glm::mat4 m = glm::transpose(camera.view_projection);
        frustum_ = {m[3] + m[0], m[3] - m[0], m[3] + m[1], m[3] - m[1], m[3] + m[2], m[3] - m[2]};
        for (glm::vec4& plane : frustum_)
            plane /= glm::length(glm::vec3(plane));
        shadow_focus = camera.position + camera.forward * kShadowFocus;
    }

    std::swap(trail_, last_trail_);
    trail_.clear();
    ahead_ = 0;
    while (ahead_ < std::min(kPrefetchAhead, last_trail_.size()))
        prefetch(last_trail_[ahead_++]);
    for (const SceneObject* root : world.roots())
        if (root != nullptr && !root->is_destroyed() && root->active()) visit(*root, glm::mat4(1.0f), false);

    // The lights whose reach comes nearest the camera light what the player sees.
    auto reach = [this](const PointLightData& p) {
        return glm::length(p.position - camera.position) - p.range;
    };
    std::stable_sort(all_points_.begin(), all_points_.end(),
                     [&](const PointLightData& a, const PointLightData& b) { return reach(a) < reach(b); });
    const std::size_t count = std::min<std::size_t>(all_points_.size(), kMaxPointLights);
    points.assign(all_points_.begin(), all_points_.begin() + static_cast<std::ptrdiff_t>(count));
    all_points_.clear();

    for (std::size_t m = 0; m < kMeshes; ++m) {
        // Shadows are soft and small on screen: always the coarse mesh.
        const std::size_t coarse = mesh_index(static_cast<ShapeKind>(m % kShapeKinds), true);
        auto& shapes = opaque_sort_[m];
        // Near to far by key, the shapes themselves stay put: they are large to move.
        order_.clear();
        for (std::size_t i = 0; i < shapes.size(); ++i)
            order_.push_back({shapes[i].distance, static_cast<std::uint32_t>(i)});
        std::sort(order_.begin(), order_.end(), [](const Key& a, const Key& b) {
            return a.distance < b.distance || (a.distance == b.distance && a.index < b.index);
        });
        for (const Key& key : order_) {
            Opaque& o = shapes[key.index];
            if (o.visible) {
                pick_lights(o.centre, o.radius, o.instance);
                opaque[m].push_back(o.instance);
            }
            if (o.casts && directional_count > 0 && casts_into_view(o.centre, o.radius))
                casters[coarse].push_back(o.instance);
        }
        shapes.clear();
        auto& list = blended_sort_[m];
        std::stable_sort(list.begin(), list.end(),
                         [](const Blended& a, const Blended& b) { return a.distance > b.distance; });
        blended[m].reserve(list.size());
        for (Blended& b : list) {
            pick_lights(b.centre, b.radius, b.instance);
            blended[m].push_back(b.instance);
        }
        list.clear();
    }

    std::stable_sort(screen_canvases.begin(), screen_canvases.end(), [](const Canvas* a, const Canvas* b) {
        if (a->sort_order != b->sort_order) return a->sort_order < b->sort_order;
        return a->object().id() < b->object().id();
    });
    std::stable_sort(world_canvases.begin(), world_canvases.end(),
                     [](const WorldCanvas& a, const WorldCanvas& b) { return a.distance > b.distance; });
}

bool SceneGather::seen(const glm::vec3& centre, float radius) const {
    if (!camera.found) return false;
    for (const glm::vec4& plane : frustum_)
        if (glm::dot(glm::vec3(plane), centre) + plane.w < -radius) return false;
    return true;
}

bool SceneGather::casts_into_view(const glm::vec3& centre, float radius) const {
    if (!camera.found) return false;
    // Across the light, within the map's square (its corners included); along it, anything.
    const glm::vec3 d = centre - shadow_focus;
    const glm::vec3 dir = directional_direction[0];
    const glm::vec3 across = d - glm::dot(d, dir) * dir;
    return glm::length(across) <= kShadowRadius * 1.415f + radius;
}

void SceneGather::add_shape(const Shape& s, const glm::mat4& world) {
    // A sphere around the stretched mesh, for culling.
    const glm::vec3 centre{world[3]};
    const glm::vec3 extent{glm::length(glm::vec3(world[0])) * s.size.x,
                           glm::length(glm::vec3(world[1])) * s.size.y,
                           glm::length(glm::vec3(world[2])) * s.size.z};
    const float radius = 0.5f * glm::length(extent);
    const bool visible = seen(centre, radius);
    const float distance = glm::length(centre - camera.position);
    const std::size_t mesh = mesh_index(s.kind, distance - radius > coarse_beyond);
    if (s.opacity < 1.0f) {
        if (visible) blended_sort_[mesh].push_back({distance, centre, radius, instance_of(s, world, s.size)});
        return;
    }
    const bool flat = s.kind == ShapeKind::box || s.kind == ShapeKind::plane;
    const int across = std::clamp(static_cast<int>(std::ceil(extent.x / kTile)), 1, kMaxTilesPerSide);
    const int along = std::clamp(static_cast<int>(std::ceil(extent.z / kTile)), 1, kMaxTilesPerSide);
    if (flat && across * along > 1) {
        // Casters are picked once the walk has found the key light.
        opaque_sort_[mesh].push_back({centre, radius, distance, false, true, instance_of(s, world, s.size)});
        if (visible) add_tiles(s, world, across, along);
        return;
    }
    opaque_sort_[mesh].push_back({centre, radius, distance, visible, true, instance_of(s, world, s.size)});
}

// The shape cut into across x along pieces of its own x-z face, each drawn alone: together they
// cover exactly what the whole shape covers.
void SceneGather::add_tiles(const Shape& s, const glm::mat4& world, int across, int along) {
    const glm::vec3 tile{s.size.x / static_cast<float>(across), s.size.y,
                         s.size.z / static_cast<float>(along)};
    const std::size_t mesh = mesh_index(s.kind, false);
    for (int i = 0; i < across; ++i)
        for (int k = 0; k < along; ++k) {
            const glm::vec3 at{(static_cast<float>(i) + 0.5f) * tile.x - 0.5f * s.size.x, 0.0f,
                               (static_cast<float>(k) + 0.5f) * tile.z - 0.5f * s.size.z};
            glm::mat4 piece = world;
            piece[3] = world * glm::vec4(at, 1.0f);
            const glm::vec3 centre{piece[3]};
            const float radius = 0.5f * glm::length(glm::vec3(glm::length(glm::vec3(world[0])) * tile.x,
                                                              glm::length(glm::vec3(world[1])) * tile.y,
                                                              glm::length(glm::vec3(world[2])) * tile.z));
            if (!seen(centre, radius)) continue;
            opaque_sort_[mesh].push_back({centre, radius, glm::length(centre - camera.position), true, false,
                                          instance_of(s, piece, tile)});
        }
}

// The lights whose reach overlaps the shape's sphere, strongest where they meet it first.
void SceneGather::pick_lights(const glm::vec3& centre, float radius, ShapeInstance& instance) const {
    std::array<float, kLightsPerShape> strength{};
    std::size_t count = 0;
    for (std::size_t p = 0; p < points.size(); ++p) {
        const PointLightData& light = points[p];
        const float gap = std::max(glm::length(light.position - centre) - radius, 0.0f);
        if (gap >= light.range) continue;
        const float fall = 1.0f - gap / light.range;
        const float s = (light.colour.x + light.colour.y + light.colour.z) * fall * fall;
        // Insertion into the few kept, strongest first; equal ones keep the lights' order.
        std::size_t at = count;
        while (at > 0 && strength[at - 1] < s)
            --at;
        if (at >= kLightsPerShape) continue;
        const std::size_t last = std::min(count, kLightsPerShape - 1);
        for (std::size_t j = last; j > at; --j) {
            strength[j] = strength[j - 1];
            instance.lights[j] = instance.lights[j - 1];
        }
        strength[at] = s;
        instance.lights[at] = static_cast<std::uint8_t>(p);
        count = std::min(count + 1, kLightsPerShape);
    }
}

// Notes an address the walk reads, and asks for the one the last walk read a little further on:
// the tree rarely changes between frames, so that is most likely what this walk reads next. The
// noted addresses are only ever prefetched, never read; one gone since costs nothing.
void SceneGather::touch(const void* p) {
    trail_.push_back(p);
    if (ahead_ < last_trail_.size()) prefetch(last_trail_[ahead_++]);
}

void SceneGather::visit(const SceneObject& o, const glm::mat4& parent, bool in_canvas) {
    touch(&o.children());
    touch(&o.place().local_position());
    touch(&o.components());
    touch(o.children().data());
    touch(o.components().data());
    for (const auto& c : o.components())
        touch(c.get());
    // Most objects of a crowd are volumes and markers with nothing to show and no children.
    if (o.children().empty() && std::none_of(o.components().begin(), o.components().end(), [](const auto& c) {
            const std::string_view t = c->type_name();
            return t == Shape::kTypeName || t == Light::kTypeName || t == Sky::kTypeName ||
                   t == Canvas::kTypeName;
        }))
        return;
    const glm::mat4 world = parent * local_matrix(o.place());
    bool canvas_here = false;
    for (const auto& c : o.components()) {
        if (!c->alive() || !c->is_enabled()) continue;
        if (const Shape* s = as<Shape>(*c)) {
            // A flattened object (scale 0 on an axis) has nothing to show and no normal matrix.
            if (!(s->opacity > 0.0f) || std::abs(glm::determinant(glm::mat3(world))) < 1e-12f) continue;
            if (static_cast<std::size_t>(s->kind) >= kShapeKinds) continue;
            add_shape(*s, world);
        } else if (const Light* l = as<Light>(*c)) {
            if (!(l->intensity > 0.0f)) continue;
            const glm::vec3 colour = l->colour * l->intensity;
            if (l->kind == LightKind::directional) {
                if (directional_count >= kMaxDirectionalLights) continue;
                const glm::vec3 forward = glm::mat3(world) * glm::vec3(0.0f, 0.0f, 1.0f);
                if (glm::dot(forward, forward) < 1e-12f) continue;
                directional_direction[directional_count] = glm::normalize(forward);
                directional_colour[directional_count] = colour;
                ++directional_count;
            } else if (l->range > 0.0f) {
                all_points_.push_back({glm::vec3(world[3]), colour, l->range});
            }
        } else if (const Sky* sky = as<Sky>(*c)) {
            // The first one made counts, wherever it sits in the tree.
            if (sky_found_ && o.id() > sky_id_) continue;
            sky_found_ = true;
            sky_id_ = o.id();
            clear_colour = sky->colour;
            ambient = sky->ambient;
            fog_colour = sky->fog_colour;
            fog_start = sky->fog_start;
            fog_end = sky->fog_end;
        } else if (const Canvas* canvas = as<Canvas>(*c)) {
            // A canvas inside another is drawn as part of it.
            if (in_canvas || canvas_here) continue;
            canvas_here = true;
            if (canvas->in_world())
                world_canvases.push_back({canvas, world, glm::length(glm::vec3(world[3]) - camera.position)});
            else
                screen_canvases.push_back(canvas);
        }
    }
    for (const SceneObject* child : o.children())
        if (child != nullptr && !child->is_destroyed() && child->active())
            visit(*child, world, in_canvas || canvas_here);
}

}  // namespace vezu
