#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "platform/core/Ref.hpp"
#include "platform/scene/World.hpp"

namespace vezu {

class CharacterMover;
class PhysicsBody;
class SceneObject;
class TriggerVolume;
struct BodyRecord;
struct DebugVolume;
struct VolumeRecord;

// What a line cast met first. The pointers are valid now; keep a Ref to hold on to them.
struct LineHit {
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
    float distance = 0.0f;
    TriggerVolume* volume = nullptr;
    SceneObject* object = nullptr;
};

// The physics world (a Bullet discrete dynamics world) as a world service. Once per fixed step,
// after every behaviour's fixed-step call, it brings volumes and bodies to their objects' places,
// steps the simulation by exactly one fixed step, writes the dynamic bodies' poses back to their
// objects, and sends trigger enter and exit events for the pairs of volumes that began or stopped
// overlapping.
//
// Layers: up to 32, numbered as the objects' layers, with a symmetric touch matrix; volumes on
// layers that do not touch never collide, trigger or block each other. Without a table every
// layer touches every other. A world with content takes the table of its ContentLibrary.
class Physics : public System {
public:
    static constexpr int kMaxLayers = 32;
    static constexpr std::uint32_t kAllLayers = 0xffffffffu;
    static constexpr float kGravity = -9.81f;

    explicit Physics(World& world);
    ~Physics() override;
    Physics(const Physics&) = delete;
    Physics& operator=(const Physics&) = delete;

    // ---- layers ----
    // Names by number ("" for an unused number) and which pairs touch; `touch` unset means all.
    void set_layers(std::vector<std::string> names, const std::function<bool(int, int)>& touch = {});
    void set_layers_touch(int a, int b, bool touch);
    bool layers_touch(int a, int b) const;
    const std::vector<std::string>& layer_names() const { return layer_names_; }
    int layer_index(std::string_view name) const;  // -1 when unknown
    // The layers of these names (unknown names add nothing).
    std::uint32_t layer_mask(std::initializer_list<std::string_view> names) const;
    // Crowd layers (a mask of layer numbers): layers whose volumes come in crowds and never meet
    // each other, such as enemies. Their volumes are tested only against other layers', which
    // keeps a packed crowd cheap. A crowd layer that touches itself or another crowd layer counts
    // as an ordinary one. The content's layer table may name them.
    void set_crowd_layers(std::uint32_t layers);
    std::uint32_t crowd_layers() const { return crowd_layers_; }
    // The crowd layers in effect under the touch table.
    std::uint32_t crowd_groups() const;
    // What line casts meet unless told otherwise: every layer but "Ignore Raycast".
    std::uint32_t default_mask() const;

    // ---- queries ----
    // The first enabled solid volume on the segment from `from` to `to`, on the default layers.
    bool line_cast(const glm::vec3& from, const glm::vec3& to, LineHit* hit = nullptr);
    // The same on the layers of `mask`; trigger volumes only when `hit_triggers` is set. A volume
    // that contains `from` is not met (a cast from inside a body does not see that body).
    bool line_cast(const glm::vec3& from, const glm::vec3& to, LineHit* hit, std::uint32_t mask,
                   bool hit_triggers = false);

    // Queries see volumes where the last physics step (or sync) put them. These bring every
    // volume and kinematic body, or those of one object, to their objects' places now.
    void sync_transforms();
    void sync_transforms(SceneObject& object);

    // ---- frame ----
    void on_physics_step() override;
    double step_duration() const;

    // For tests and tools.
    std::size_t volume_count() const { return volumes_.size(); }
    std::size_t body_count() const { return bodies_.size(); }
    std::size_t touching_pair_count() const { return pairs_.size(); }
    long long step_count() const { return steps_; }
    // Every usable volume where the last step or sync put it, appended to `out` (for drawing).
    void debug_volumes(std::vector<DebugVolume>& out) const;
    // How many times a volume or body has been put at its object's place in Bullet: only those
    // whose place changed are, so that an unmoved one costs nothing.
    long long placement_count() const { return placements_; }
    // Wall time spent inside Bullet's step, for benchmarks; never part of the game's state.
    double bullet_seconds() const { return bullet_seconds_; }

private:
    friend class TriggerVolume;
    friend class PhysicsBody;
    friend class CharacterMover;
    struct Impl;
    // Two volumes in a fixed order (by object id, then by volume serial), for sorted pair lists.
    struct Pair {
        std::uint64_t object_a = 0, object_b = 0, serial_a = 0, serial_b = 0;
        Ref<TriggerVolume> a, b;
        bool operator<(const Pair& o) const;
        bool same(const Pair& o) const;
    };

    // Registration, from the components' enabled and disabled calls.
    void add_volume(TriggerVolume& v);
    void remove_volume(TriggerVolume& v);
    void add_body(PhysicsBody& b);
    void remove_body(PhysicsBody& b);

    // For the character mover: a sweep of an upright capsule against solid volumes on layers of
    // `mask`, skipping `self` and everything below it. Returns the hit fraction (1 when clear).
    struct SweepHit {
        float fraction = 1.0f;
        glm::vec3 normal{0.0f};
        glm::vec3 point{0.0f};
    };
    bool sweep_capsule(float radius, float height, const glm::vec3& from, const glm::vec3& to,
                       const SceneObject& self, std::uint32_t mask, SweepHit& hit);
    // A ray against solid volumes on layers of `mask`, skipping `self` and everything below it.
    bool ray_for_mover(const glm::vec3& from, const glm::vec3& to, const SceneObject& self,
                       std::uint32_t mask, glm::vec3& normal);
    // Pushes an upright capsule out of the solid volumes it sinks into; returns its new centre.
    glm::vec3 depenetrate_capsule(float radius, float height, const glm::vec3& centre,
                                  const SceneObject& self, std::uint32_t mask);
    std::uint32_t touch_row(int layer) const;

    void adopt_content_layers();
    void apply_layers();
    void sync_volume(VolumeRecord& r);
    const SceneObject* cached_owner_of(VolumeRecord& r);
    void sync_body(BodyRecord& b);
    void place_volume(VolumeRecord& r);
    void make_stand_alone(VolumeRecord& r);
    void detach_volume(VolumeRecord& r);
    void attach_volume(VolumeRecord& r);
    void rebuild_body(BodyRecord& b);
    void write_back(BodyRecord& b);
    const SceneObject* owner_of(const SceneObject& o) const;
    int checked_layer(int& reported, const SceneObject& o);
    bool volume_contains(const TriggerVolume& v, const glm::vec3& world_point) const;
    PhysicsBody* body_of(const TriggerVolume& v) const;
    void collect_pairs();
    void deliver_events();
    void note(const std::string& text);

    World& world_;
    std::unique_ptr<Impl> impl_;
    std::vector<std::string> layer_names_;
    std::array<std::uint32_t, kMaxLayers> touch_{};
    bool layers_explicit_ = false;
    std::uint32_t crowd_layers_ = 0;
    std::vector<std::unique_ptr<VolumeRecord>> volumes_;
    std::vector<std::unique_ptr<BodyRecord>> bodies_;
    std::unordered_map<const SceneObject*, BodyRecord*> body_by_object_;
    std::uint64_t bodies_serial_ = 0;  // changes when a body is added or removed
    std::vector<Pair> pairs_;
    std::vector<Pair> current_;
    std::uint64_t next_serial_ = 1;
    long long steps_ = 0;
    long long placements_ = 0;
    double bullet_seconds_ = 0.0;
};

}  // namespace vezu
