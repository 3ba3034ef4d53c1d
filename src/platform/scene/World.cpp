/*
 * Keeps the scene's object tree and drives it frame by frame. Objects are created dormant, woken
 * as a tree, and destroyed in two phases: flags and lists make them vanish for lookups at once,
 * while their memory stays until free_destroyed() runs at the end of the frame. That delay lets
 * the stage lists, the start queue and the tag lists hold raw pointers during a frame. step() runs
 * the stages in a fixed order, and a requested scene load happens last, when no stage is walking
 * those lists.
 */
#include "platform/scene/World.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "platform/core/Assert.hpp"

namespace vezu {

namespace {

// The behaviour a component is, if it is one: its class's stages say so without a cast search.
Behaviour* as_behaviour(Component& c) {
    // The static cast is sound because StagesOf sets kStageBehaviour only for classes derived from
    // Behaviour.
    return (c.stages() & kStageBehaviour) != 0 ? static_cast<Behaviour*>(&c) : nullptr;
}

}  // namespace

// A frame rate of zero or less falls back to 60; a rate of 50 gives the clock a frame length of
// 0.02 seconds.
World::World(WorldConfig config)
    : clock_(1.0 / (config.fps > 0.0 ? config.fps : 60.0)),
      random_(config.seed),
      scenes_(trace_, log_),
      audio_(clock_, trace_, log_),
      store_(SettingsStore::open(config.store_path, log_)),
      assets_(trace_),
      scheduler_(clock_, log_) {
    trace_.set_clock(&clock_);
    log_.set_trace(&trace_);
    log_.set_echo(config.echo_log);
    clock_.set_time_scale_hook([this](double v) { trace_.emit("timescale", {{"value", v}}); });
    trace_store_writes();
}

// Objects are torn down here rather than left to the members' destructors: services_ is declared
// after objects_, so it would be destroyed first, while disabled and destroyed calls could still
// reach a service.
World::~World() {
    // Sequences first: their frames may hold refs into objects.
    destroy_roots_now(false);
    free_destroyed();
}

void World::set_store(std::unique_ptr<SettingsStore> store) {
    // A null store is ignored, so that store() can dereference the pointer without a check. The
    // write hook belongs to the store object, which is why a new store needs it attached again.
    if (!store) return;
    store_ = std::move(store);
    trace_store_writes();
}

void World::trace_store_writes() {
    store_->set_write_hook([this](const std::string& key, const char* kind, double value) {
        TraceFields f{{"key", key}, {"kind", kind}};
        // Values arrive as double whatever their kind; integers are turned back so that the trace
        // records them as whole numbers.
        if (std::string_view(kind) == "int")
            f["value"] = static_cast<long long>(value);
        else
            f["value"] = value;
        trace_.emit("store", std::move(f));
    });
}

// ---- objects --------------------------------------------------------------------------------

SceneObject& World::create_object(std::string name, SceneObject* parent) {
    // An object asked for under a destroyed parent becomes a root instead of joining a tree that
    // is about to be freed.
    if (parent != nullptr && parent->destroyed_) parent = nullptr;
    objects_.push_back(std::make_unique<SceneObject>(*this, next_id_++, std::move(name)));
    SceneObject& o = *objects_.back();
    o.parent_ = parent;
    if (parent != nullptr) {
        parent->children_.push_back(&o);
        o.active_in_hierarchy_ = parent->active_in_hierarchy_;
        o.awake_ = parent->awake_;
    } else {
        roots_.push_back(&o);
    }
    // Ids only grow, so appending keeps the tag list in creation order, which tag_changed() relies
    // on for its binary search.
    by_tag_[o.tag_].push_back(&o);
    return o;
}

// Wakes a dormant tree parents first. Children are pushed in reverse so that the first child is
// popped first: a root with children A and B, where A has a child A1, wakes as root, A, A1, B. An
// object already awake is skipped together with everything below it.
void World::awaken(SceneObject& root) {
    std::vector<SceneObject*> order;
    std::vector<SceneObject*> stack{&root};
    while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        if (o->awake_ || o->destroyed_) continue;
        order.push_back(o);
        for (auto it = o->children_.rbegin(); it != o->children_.rend(); ++it)
            stack.push_back(*it);
    }
    // The whole tree is marked before any call goes out, so an object that a created call makes
    // under any part of it inherits the awake state, and a nested awaken() does not wake the same
    // objects twice.
    for (SceneObject* o : order)
        o->awake_ = true;
    for (SceneObject* o : order)
        wake_object(*o);
}

// Also runs each time an object is switched on again, so send_created() is reached more than once
// for the same component.
void World::wake_object(SceneObject& o) {
    if (o.destroyed_ || !o.active_in_hierarchy_) return;
    // By index: a created call may add components.
    for (std::size_t i = 0; i < o.components_.size(); ++i) {
        Component& c = *o.components_[i];
        c.send_created();
        if (c.enabled_ && !c.destroyed_ && !o.destroyed_ && o.active_in_hierarchy_) c.send_enabled();
        // The call just made may have destroyed or switched off the object; its remaining
        // components must then get nothing.
        if (o.destroyed_ || !o.active_in_hierarchy_) return;
    }
}

SceneObject& World::spawn_object(std::string name, SceneObject* parent) {
    SceneObject& o = create_object(std::move(name), parent);
    awaken(o);
    return o;
}

SceneObject* World::instantiate(const Template& tmpl, const glm::vec3& position, const glm::quat& rotation,
                                SceneObject* parent) {
    if (!tmpl.build) {
        log_.line(fmt::format("instantiate: template \"{}\" has nothing to build", tmpl.name));
        return nullptr;
    }
    SceneObject& root = tmpl.build(*this, parent);
    // The pose is set and the spawn event written before waking, so created calls already see the
    // final place and whatever they trace follows the spawn line.
    root.place().set_position(position);
    root.place().set_rotation(rotation);
    if (trace_.wants("spawn"))
        trace_.emit("spawn", {{"obj", root.path()},
                              {"id", root.id()},
                              {"template", tmpl.name},
                              {"pos", {position.x, position.y, position.z}}});
    awaken(root);
    return &root;
}

// Only queues the object, once however often it is asked for; stage_end_of_frame() does the work.
void World::destroy(SceneObject& object) {
    if (object.destroyed_) return;
    if (std::find(pending_destroy_.begin(), pending_destroy_.end(), &object) == pending_destroy_.end())
        pending_destroy_.push_back(&object);
}

void World::destroy_now(SceneObject& object) {
    if (object.destroyed_) return;
    destroy_subtree(object);
    // Only the top of the subtree is unlinked from a living list; the links below it die with the
    // objects.
    if (object.parent_ != nullptr)
        std::erase(object.parent_->children_, &object);
    else
        std::erase(roots_, &object);
}

// Every root at once (but those kept across loads when asked): the list of roots is mended once at
// the end instead of once per root, which made tearing down a large scene quadratic.
void World::destroy_roots_now(bool keep_survivors) {
    // Walks a copy, because disabled and destroyed calls may add or remove roots during the loop.
    for (SceneObject* r : std::vector<SceneObject*>(roots_))
        if (!r->destroyed_ && !(keep_survivors && r->survives_loads_)) destroy_subtree(*r);
    std::erase_if(roots_, [](const SceneObject* o) { return o->destroyed_; });
}

// Lookups skip destroyed objects at once; the tag lists drop them when memory is freed at the end
// of the frame, one pass for all of them.
void World::destroy_subtree(SceneObject& object) {
    // Traced before anything is flagged or called, while the tree is still whole and the path can
    // be read.
    if (trace_.wants("destroy")) trace_.emit("destroy", {{"obj", object.path()}, {"id", object.id()}});
    std::vector<SceneObject*> subtree;
    std::vector<SceneObject*> stack{&object};
    while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        if (o->destroyed_) continue;
        subtree.push_back(o);
        for (auto it = o->children_.rbegin(); it != o->children_.rend(); ++it)
            stack.push_back(*it);
    }
    // Gone for lookups first, so that disabled and destroyed calls see the world without it.
    for (SceneObject* o : subtree)
        o->destroyed_ = true;
    // Every component of the subtree is disabled before the first one gets its destroyed call, and
    // its sequences and calls are stopped in between, so none of them outlives that first pass
    // unless started again.
    for (SceneObject* o : subtree) {
        for (std::size_t i = 0; i < o->components_.size(); ++i) {
            Component& c = *o->components_[i];
            c.send_disabled();
            if (Behaviour* b = as_behaviour(c)) {
                scheduler_.stop_all(*b);
                scheduler_.cancel_calls(*b);
            }
        }
    }
    for (SceneObject* o : subtree) {
        for (std::size_t i = 0; i < o->components_.size(); ++i)
            o->components_[i]->send_destroyed();
        o->active_in_hierarchy_ = false;
        o->end_lifetime();
    }
    // What a disabled or destroyed call started on its way out goes too: nothing may call into the
    // memory freed at the end of the frame.
    for (SceneObject* o : subtree)
        for (const auto& c : o->components_)
            if (Behaviour* b = as_behaviour(*c)) {
                scheduler_.stop_all(*b);
                scheduler_.cancel_calls(*b);
            }
    // Without this flag free_destroyed() returns early and the memory stays.
    any_freed_ = true;
}

void World::keep_on_load(SceneObject& object) {
    // The mark goes on the root because a scene load looks at roots only when it decides what to
    // keep.
    object.root().survives_loads_ = true;
}

SceneObject* World::find_with_tag(std::string_view tag) const {
    auto it = by_tag_.find(std::string(tag));
    if (it == by_tag_.end()) return nullptr;
    // The list is in creation order, so the oldest active object with the tag wins.
    for (SceneObject* o : it->second)
        if (o->active_in_hierarchy_ && !o->destroyed_) return o;
    return nullptr;
}

std::vector<SceneObject*> World::find_all_with_tag(std::string_view tag) const {
    std::vector<SceneObject*> out;
    auto it = by_tag_.find(std::string(tag));
    if (it == by_tag_.end()) return out;
    for (SceneObject* o : it->second)
        if (o->active_in_hierarchy_ && !o->destroyed_) out.push_back(o);
    return out;
}

SceneObject* World::find(std::string_view path) const {
    // For "UI/Panels/Title" the head is "UI" and find_child() gets "Panels/Title". Without a slash
    // the head is the whole path. Roots may share a name, so a root lacking the rest of the path
    // does not end the search.
    std::size_t slash = path.find('/');
    std::string_view head = path.substr(0, slash);
    for (SceneObject* r : roots_) {
        if (r->destroyed_ || r->name() != head) continue;
        if (slash == std::string_view::npos) return r;
        if (SceneObject* found = r->find_child(path.substr(slash + 1))) return found;
    }
    return nullptr;
}

void World::register_component(Component& c) {
    Behaviour* b = as_behaviour(c);
    if (b == nullptr) return;
    const unsigned stages = c.stages();
    if (stages & kStageFrame) frame_behaviours_.push_back(b);
    if (stages & kStageFixedStep) fixed_step_behaviours_.push_back(b);
    if (stages & kStageAfterFrame) after_frame_behaviours_.push_back(b);
}

void World::enqueue_start(Behaviour& b) {
    // The two flags keep a behaviour in the queue at most once and stop it from starting a second
    // time.
    if (b.start_pending_ || b.started_) return;
    b.start_pending_ = true;
    start_queue_.push_back(&b);
}

// Handles this one object and does not visit its children.
void World::activity_changed(SceneObject& o, bool now_active) {
    if (now_active) {
        wake_object(o);
        return;
    }
    for (std::size_t i = 0; i < o.components_.size(); ++i) {
        Component& c = *o.components_[i];
        c.send_disabled();
        // Switching an object off ends its sequences; disabling a behaviour alone does not.
        if (Behaviour* b = as_behaviour(c)) scheduler_.stop_all(*b);
    }
}

void World::tag_changed(SceneObject& o, const std::string& old_tag) {
    // From the back: an object is most often tagged just after it is made, at the end of its list.
    auto& old_list = by_tag_[old_tag];
    // A reverse iterator's base() lies one element further on, so stepping once before converting
    // gives the element that was found.
    if (auto it = std::find(old_list.rbegin(), old_list.rend(), &o); it != old_list.rend())
        old_list.erase(std::next(it).base());
    auto& list = by_tag_[o.tag_];
    // Kept in creation order, so "the first with a tag" does not depend on when it was tagged.
    auto at = std::lower_bound(list.begin(), list.end(), &o,
                               [](const SceneObject* a, const SceneObject* b) { return a->id() < b->id(); });
    list.insert(at, &o);
}

// ---- frames ---------------------------------------------------------------------------------

void World::remove_system(System& system) {
    std::erase(systems_, &system);
}

bool World::start_scene(int index) {
    const Scenes::Entry* e = scenes_.find(index);
    if (e == nullptr) return false;
    build_scene(*e);
    return true;
}

bool World::start_scene(const std::string& name) {
    const Scenes::Entry* e = scenes_.find(name);
    if (e == nullptr) return false;
    build_scene(*e);
    return true;
}

void World::step() {
    // The first frame runs at the clock's starting time; later frames advance the clock before
    // anything else sees it.
    if (!first_frame_) clock_.advance_frame();
    first_frame_ = false;

    for (System* s : systems_)
        s->on_input();
    stage_fixed_steps();
    stage_start();
    stage_frame();
    scheduler_.run_due_calls();
    scheduler_.resume_due();
    for (System* s : systems_)
        s->on_animate();
    stage_after_frame();
    for (System* s : systems_)
        s->on_present();
    // The frame's merged lines go out before the end of frame's destroys and loads, as written.
    trace_.end_frame();
    stage_end_of_frame();
}

void World::run_frames(long long count) {
    for (long long i = 0; i < count; ++i)
        step();
}

void World::run_until(double seconds) {
    // Asks whether the next frame would still lie within the limit: at time 0.75 with a delta of
    // 0.25 and a limit of 1, one more frame runs. The epsilon keeps rounding from losing that last
    // frame.
    while (first_frame_ || clock_.time() + clock_.delta_time() <= seconds + Clock::kEpsilon)
        step();
}

// Checked right before each call, so a behaviour that an earlier one in the same stage disabled or
// destroyed is skipped.
bool World::runs_now(const Behaviour& b) {
    VEZU_ASSERT(!b.object_->destroyed_ || b.destroyed_,
                "a component on a destroyed object is destroyed with it");
    return b.started_ && b.enabled_ && !b.destroyed_ && b.object_->active_in_hierarchy_;
}

template <void (Behaviour::*call)()>
void World::run_stage(const std::vector<Behaviour*>& list) {
    // Up to the count at the start: behaviours added meanwhile wait for their start call anyway.
    const std::size_t n = list.size();
    // The index survives a reallocation when a call attaches new behaviours, and the list cannot
    // shrink here because entries are removed only in free_destroyed().
    for (std::size_t i = 0; i < n; ++i) {
        Behaviour* b = list[i];
        if (runs_now(*b)) (b->*call)();
    }
}

void World::stage_fixed_steps() {
    for (int steps = 0; clock_.fixed_step_due(); ++steps) {
        // Reached only when a further step is due after the cap was used up; the backlog is
        // dropped so that a slow stretch cannot pile up ever more steps.
        if (steps == Clock::kMaxFixedStepsPerFrame) {
            const long long dropped = clock_.drop_due_fixed_steps();
            if (!fixed_steps_dropped_)
                log_.line(
                    fmt::format("frame {}: ran the most fixed steps a frame may ({}) and dropped {} more; "
                                "game time outruns the fixed steps (logged once)",
                                clock_.frame(), Clock::kMaxFixedStepsPerFrame, dropped));
            fixed_steps_dropped_ = true;
            break;
        }
        run_stage<&Behaviour::on_fixed_step>(fixed_step_behaviours_);
        for (System* s : systems_)
            s->on_physics_step();
        clock_.advance_fixed_step();
    }
}

void World::stage_start() {
    // By index: a start call may enable others, which start in this same stage.
    for (std::size_t i = 0; i < start_queue_.size(); ++i) {
        Behaviour* b = start_queue_[i];
        // Cleared before the checks, so a behaviour passed over while inactive can be queued again
        // when it is enabled later.
        b->start_pending_ = false;
        if (b->started_ || b->destroyed_ || !b->is_active_and_enabled()) continue;
        VEZU_ASSERT(b->created_ && b->live_enabled_,
                    "a behaviour starts after its created and enabled calls");
        b->started_ = true;
        b->on_start();
    }
    start_queue_.clear();
}

void World::stage_frame() {
    run_stage<&Behaviour::on_frame>(frame_behaviours_);
}

void World::stage_after_frame() {
    run_stage<&Behaviour::on_after_frame>(after_frame_behaviours_);
}

void World::stage_end_of_frame() {
    // Destroying can ask for more destruction (a destroyed call that destroys another object).
    while (!pending_destroy_.empty()) {
        // The queue is swapped out because destroyed calls may add to it; their requests are
        // handled in the next round. An object queued along with its parent may already be gone by
        // its turn, but its memory is still there to check, as freeing waits until after the loop.
        std::vector<SceneObject*> batch;
        batch.swap(pending_destroy_);
        for (SceneObject* o : batch)
            if (!o->destroyed_) destroy_now(*o);
    }
    free_destroyed();
    // The gate is asked only when a load is pending. If it refuses, the request stays and is asked
    // about again at the end of the next frame.
    if (scenes_.pending_ && (!scene_load_gate_ || scene_load_gate_())) run_scene_load();
}

void World::free_destroyed() {
    if (!any_freed_) return;
    any_freed_ = false;
    // The filters read the flag through the raw pointers, so every list must be cleared before
    // objects_ releases the memory.
    const auto destroyed = [](const Behaviour* b) { return b->destroyed_; };
    std::erase_if(frame_behaviours_, destroyed);
    std::erase_if(fixed_step_behaviours_, destroyed);
    std::erase_if(after_frame_behaviours_, destroyed);
    std::erase_if(start_queue_, [](const Behaviour* b) { return b->destroyed_; });
    for (auto& [tag, list] : by_tag_)
        std::erase_if(list, [](const SceneObject* o) { return o->destroyed_; });
    std::erase_if(objects_, [](const std::unique_ptr<SceneObject>& o) { return o->destroyed_; });
}

void World::run_scene_load() {
    const Scenes::Entry* entry = *scenes_.pending_;
    // Reset before anything else runs, so that a load requested while this one is under way is
    // kept for the end of a later frame.
    scenes_.pending_.reset();
    for (System* s : systems_)
        s->on_scene_unload();
    destroy_roots_now(true);
    // The queue may point at objects that are freed on the next line.
    pending_destroy_.clear();
    free_destroyed();
    build_scene(*entry);
}

void World::build_scene(const Scenes::Entry& entry) {
    scenes_.active_index_ = entry.index;
    scenes_.active_name_ = entry.name;
    // New roots are appended, so those from this position on belong to the scene: with 2 kept
    // roots and 3 built ones, positions 2 to 4 are woken.
    const std::size_t first_new = roots_.size();
    scenes_.building.emit(entry.index);
    try {
        entry.build(*this);
    } catch (const std::exception& e) {
        // A failed build is logged and the load goes on: the objects made before the exception are
        // still woken and the loaded signal still goes out.
        log_.warning(fmt::format("scene {} \"{}\" failed to build: {}", entry.index, entry.name, e.what()));
    }
    // A copy, since waking can change roots_. The min keeps the start within range if the build
    // removed roots.
    std::vector<SceneObject*> fresh(
        roots_.begin() + static_cast<std::ptrdiff_t>(std::min(first_new, roots_.size())), roots_.end());
    trace_.emit("scene", {{"index", entry.index}, {"name", entry.name}});
    for (SceneObject* r : fresh)
        if (!r->destroyed_) awaken(*r);
    scenes_.loaded.emit(entry.index);
}

}  // namespace vezu
