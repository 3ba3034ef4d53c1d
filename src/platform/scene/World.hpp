#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "platform/core/Clock.hpp"
#include "platform/core/DevLog.hpp"
#include "platform/core/Random.hpp"
#include "platform/core/Trace.hpp"
#include "platform/io/Assets.hpp"
#include "platform/io/AudioCues.hpp"
#include "platform/io/SettingsStore.hpp"
#include "platform/scene/Behaviour.hpp"
#include "platform/scene/SceneObject.hpp"
#include "platform/scene/Scenes.hpp"
#include "platform/scene/Scheduler.hpp"
#include "platform/scene/Template.hpp"

namespace vezu {

struct WorldConfig {
    double fps = 60.0;
    std::uint32_t seed = 1;
    std::string store_path = ":memory:";
    bool echo_log = true;
};

// An engine facility that takes part in the frame at fixed points (input, physics, animation).
class System {
public:
    virtual ~System() = default;
    virtual void on_input() {}
    // After every behaviour's fixed-step call: the physics step and its trigger events.
    virtual void on_physics_step() {}
    // Animation controllers, clip players, cutscene players.
    virtual void on_animate() {}
    // After every after-frame call: what the frame shows, once everything has moved.
    virtual void on_present() {}
    // Before the objects of the old scene are destroyed on a load.
    virtual void on_scene_unload() {}
};

// The scene, its objects and the frame loop. Each step() runs one frame in a fixed order: input,
// fixed steps (behaviours, then physics), start calls, frame calls, due repeating calls and
// sequences, animation, after-frame calls, presentation, then end of frame (frees, scene load).
class World {
public:
    explicit World(WorldConfig config = {});
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    Clock& clock() { return clock_; }
    Trace& trace() { return trace_; }
    DevLog& log() { return log_; }
    Random& random() { return random_; }
    Scenes& scenes() { return scenes_; }
    AudioCues& audio() { return audio_; }
    SettingsStore& store() { return *store_; }
    Assets& assets() { return assets_; }
    Scheduler& scheduler() { return scheduler_; }
    const Clock& clock() const { return clock_; }
    const Trace& trace() const { return trace_; }
    const DevLog& log() const { return log_; }
    const Scenes& scenes() const { return scenes_; }
    const AudioCues& audio() const { return audio_; }
    const SettingsStore& store() const { return *store_; }
    const Assets& assets() const { return assets_; }
    const Scheduler& scheduler() const { return scheduler_; }
    // Replaces the settings store, for the runner's --store.
    void set_store(std::unique_ptr<SettingsStore> store);

    // Further facilities (content, canvas, input, physics...) live here by type, owned by the
    // world and destroyed after its objects. A facility that is a System also joins the frame.
    template <class T, class... Args>
    T& emplace_service(Args&&... args) {
        auto owned = std::make_shared<T>(std::forward<Args>(args)...);
        T& ref = *owned;
        services_[std::type_index(typeid(T))] = owned;
        service_order_.push_back(owned);
        if constexpr (std::is_base_of_v<System, T>) add_system(ref);
        return ref;
    }
    template <class T>
    T* service() const {
        auto it = services_.find(std::type_index(typeid(T)));
        return it == services_.end() ? nullptr : static_cast<T*>(it->second.get());
    }

    // Objects. A created object is dormant: its components get no calls until it is awakened.
    // Objects created under an awake parent, or added to an awake object, wake at once.
    SceneObject& create_object(std::string name, SceneObject* parent = nullptr);
    void awaken(SceneObject& root);
    SceneObject& spawn_object(std::string name, SceneObject* parent = nullptr);
    SceneObject* instantiate(const Template& tmpl, const glm::vec3& position, const glm::quat& rotation,
                             SceneObject* parent = nullptr);
    // At the end of the frame; the object stays findable until then.
    void destroy(SceneObject& object);
    // At once for lookups, updates and refs; the memory lives to the end of the frame.
    void destroy_now(SceneObject& object);
    // Marks the object's root to survive scene loads.
    void keep_on_load(SceneObject& object);

    // Lookups see only active objects that are not destroyed.
    SceneObject* find_with_tag(std::string_view tag) const;
    // Changes whenever an object moves to another parent, so that facilities may keep what they
    // worked out from the tree until then.
    std::uint64_t hierarchy_serial() const { return hierarchy_serial_; }
    std::vector<SceneObject*> find_all_with_tag(std::string_view tag) const;
    // An object by path from a root, "UI/Panels/Title"; inactive objects too.
    SceneObject* find(std::string_view path) const;
    const std::vector<SceneObject*>& roots() const { return roots_; }
    std::size_t object_count() const { return objects_.size(); }
    // First component of this type on an active object, in creation order.
    template <class T>
    T* find_component() const {
        for (const auto& o : objects_)
            if (!o->destroyed_ && o->active())
                if (T* t = o->get<T>()) return t;
        return nullptr;
    }
    template <class F>
    void for_each_object(F&& fn) const {
        for (const auto& o : objects_)
            if (!o->destroyed_) fn(*o);
    }

    // Frames.
    void add_system(System& system) { systems_.push_back(&system); }
    void remove_system(System& system);
    // Builds the first scene of the run at frame 0 (its loaded notification included).
    bool start_scene(int index);
    bool start_scene(const std::string& name);
    void step();
    void run_frames(long long count);
    // Runs frames until game time reaches `seconds`.
    void run_until(double seconds);
    // Asked at the end of a frame before the scene load it asked for is built; false leaves the load
    // undone, for a run that ends with this frame and would only throw the new scene away.
    void set_scene_load_gate(std::function<bool()> gate) { scene_load_gate_ = std::move(gate); }

private:
    friend class SceneObject;
    friend class Component;
    friend class Behaviour;

    // Every settings write becomes a `store` trace event.
    void trace_store_writes();
    void register_component(Component& c);
    void wake_object(SceneObject& o);
    void activity_changed(SceneObject& o, bool now_active);
    void tag_changed(SceneObject& o, const std::string& old_tag);
    void enqueue_start(Behaviour& b);

    void destroy_roots_now(bool keep_survivors);
    void destroy_subtree(SceneObject& object);
    void stage_fixed_steps();
    void stage_start();
    void stage_frame();
    void stage_after_frame();
    // Calls `call` on every behaviour of a stage's list that runs now: started, enabled, not
    // destroyed, on an active object.
    template <void (Behaviour::*call)()>
    void run_stage(const std::vector<Behaviour*>& list);
    static bool runs_now(const Behaviour& b);
    void stage_end_of_frame();
    void free_destroyed();
    void run_scene_load();
    void build_scene(const Scenes::Entry& entry);

    Clock clock_;
    Trace trace_;
    DevLog log_;
    Random random_;
    Scenes scenes_;
    AudioCues audio_;
    std::unique_ptr<SettingsStore> store_;
    Assets assets_;
    Scheduler scheduler_;

    std::vector<std::unique_ptr<SceneObject>> objects_;
    bool fixed_steps_dropped_ = false;  // logged once a run
    std::vector<SceneObject*> roots_;
    std::unordered_map<std::string, std::vector<SceneObject*>> by_tag_;
    // Per stage, the behaviours whose class overrides that stage's call, in the order they were
    // attached.
    std::vector<Behaviour*> frame_behaviours_;
    std::vector<Behaviour*> fixed_step_behaviours_;
    std::vector<Behaviour*> after_frame_behaviours_;
    std::vector<Behaviour*> start_queue_;
    std::vector<SceneObject*> pending_destroy_;
    std::function<bool()> scene_load_gate_;
    bool any_freed_ = false;
    std::uint64_t hierarchy_serial_ = 0;
    std::vector<System*> systems_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> services_;
    std::vector<std::shared_ptr<void>> service_order_;
    std::uint64_t next_id_ = 1;
    bool first_frame_ = true;
};

// Trace helpers shared by the engine's facilities.
std::string object_path(const SceneObject* o);

}  // namespace vezu
