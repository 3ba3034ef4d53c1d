/*
 * Routes pointer presses, moves and releases to interface elements, and turns a press and release
 * on one button into a counted click. A press starts from pick(), which walks the canvas trees and
 * keeps the last match; press() stores the result in presses_ by pointer id, and later moves and
 * the release act on that stored target. Queued and scripted touches share this path: on_input()
 * drains queued_ through it, and click() calls press() and release() with its own pointer id.
 * Grids are laid out before a press is tested, because hit testing reads rectangles that a
 * relayout can change. The last click's target, time and count are shared by all pointers.
 */
#include "platform/ui/CanvasSystem.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "platform/camera/CameraViews.hpp"
#include "platform/content/Content.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Canvas.hpp"
#include "platform/ui/GridLayout.hpp"
#include "platform/ui/Joystick.hpp"
#include "platform/ui/PanelGroup.hpp"
#include "platform/ui/Slider.hpp"
#include "platform/ui/UiFit.hpp"
#include "platform/ui/UiRect.hpp"

namespace vezu {

namespace {

// Skips disabled or dead components instead of stopping at them, so an enabled T behind a disabled
// one of the same type is still found.
template <class T>
T* enabled_component(const SceneObject& o) {
    for (const auto& c : o.components())
        if (auto* t = dynamic_cast<T*>(c.get()); t && t->alive() && t->is_enabled()) return t;
    return nullptr;
}

// An element that a touch stops at, whether or not it then reacts.
bool catches_touches(const SceneObject& o) {
    if (enabled_component<Button>(o) || enabled_component<Slider>(o) || enabled_component<Joystick>(o))
        return true;
    for (const auto& c : o.components())
        if (auto* g = dynamic_cast<const PanelGroup*>(c.get());
            g && g->alive() && g->is_enabled() && g->blocks_input)
            return true;
    return false;
}

// Looks only at the groups on this object; callers combine it with the objects above. An object
// without a group gives true, which leaves the inherited state as it was.
bool own_groups_block(const SceneObject& o) {
    for (const auto& c : o.components())
        if (auto* g = dynamic_cast<const PanelGroup*>(c.get());
            g && g->alive() && g->is_enabled() && !g->blocks_input)
            return false;
    return true;
}

// One walker serves all root canvases in turn, so `hit` carries over and a match in a later canvas
// replaces one from an earlier canvas.
struct HitWalk {
    glm::vec2 point;
    SceneObject* hit = nullptr;

    void visit(SceneObject& o, ScreenRect rect, float scale, bool blocks, bool is_root) {
        // Returning here drops the whole subtree, so children of a switched-off object are never
        // tested.
        if (o.is_destroyed() || !o.active()) return;
        // A nested canvas starts afresh from the screen's rectangle and its own scale, whatever
        // its parent's are. The root skips this because pick() has already passed its values in.
        if (const Canvas* c = o.get<Canvas>(); c && !is_root) {
            if (!c->is_enabled()) return;
            rect = c->screen_rect();
            scale = c->scale();
        } else if (!is_root) {
            // An object without a UiRect hands its parent's rectangle on to its children. The
            // growth factor is multiplied in afterwards, so it reaches the children: with scale
            // 0.5 and growth 1.2, rect_in() gets 0.5 here and 0.6 one level down.
            if (const UiRect* r = o.get<UiRect>()) rect = r->rect_in(rect, scale);
            scale *= UiFit::grow_of(o);
        }
        // Once false this stays false for the whole subtree; a blocking group further down cannot
        // turn it back on.
        blocks = blocks && own_groups_block(o);
        // Later in the walk lies above, so the last element found wins.
        if (blocks && rect.contains(point) && catches_touches(o)) hit = &o;
        // Children are visited even when the point misses this rectangle, so a child that sticks
        // out of its parent can still be touched.
        for (SceneObject* child : o.children())
            visit(*child, rect, scale, blocks, false);
    }
};

std::string quoted(const SceneObject& o) {
    return "\"" + o.path() + "\"";
}

}  // namespace

void CanvasSystem::add_canvas(Canvas& c) {
    // Removes a previous entry for the same canvas along with the dead ones, so a canvas is listed
    // once however often it is added.
    std::erase_if(canvases_, [&](const Ref<Canvas>& r) { return !r || r.get() == &c; });
    canvases_.emplace_back(c);
}

void CanvasSystem::remove_canvas(Canvas& c) {
    std::erase_if(canvases_, [&](const Ref<Canvas>& r) { return !r || r.get() == &c; });
}

void CanvasSystem::add_grid(GridLayout& g) {
    std::erase_if(grids_, [&](const Ref<GridLayout>& r) { return !r || r.get() == &g; });
    grids_.emplace_back(g);
}

void CanvasSystem::remove_grid(GridLayout& g) {
    std::erase_if(grids_, [&](const Ref<GridLayout>& r) { return !r || r.get() == &g; });
}

void CanvasSystem::layout() {
    std::erase_if(grids_, [](const Ref<GridLayout>& r) { return !r; });
    // Walks a copy: a grid's object may be switched on or off meanwhile by what reacts to it.
    const std::vector<Ref<GridLayout>> grids = grids_;
    // Each reference is resolved just before use, as an earlier relayout may have led to a later
    // grid being destroyed.
    for (const auto& g : grids)
        if (GridLayout* l = g.get(); l && l->is_active_and_enabled()) l->relayout();
}

const std::string& CanvasSystem::cover_text() const {
    static const std::string none;
    const glm::ivec2 screen = CameraViews::screen_size_of(world_);
    // A square screen does not count as tall: 1080x1920 shows the notice, 1000x1000 does not.
    if (screen.y <= screen.x) return none;
    const ContentLibrary* content = world_.service<ContentLibrary>();
    return content != nullptr ? content->turn_notice() : none;
}

SceneObject* CanvasSystem::pick(const glm::vec2& position) const {
    if (!cover_text().empty()) return nullptr;
    std::vector<Canvas*> roots;
    for (const auto& r : canvases_) {
        Canvas* c = r.get();
        if (c == nullptr || !c->is_active_and_enabled()) continue;
        // A canvas in the world is seen, not touched.
        if (c->in_world()) continue;
        // A canvas inside another one is walked as part of it.
        const SceneObject* parent = c->object().parent();
        // The search starts at the parent because starting at the canvas's own object would find
        // the canvas itself.
        if (parent != nullptr && Canvas::of(*parent) != nullptr) continue;
        roots.push_back(c);
    }
    // Ascending order, since the walk keeps its last match: of sort orders 0 and 5, the canvas
    // with 5 is walked last and wins.
    std::stable_sort(roots.begin(), roots.end(), [](const Canvas* a, const Canvas* b) {
        if (a->sort_order != b->sort_order) return a->sort_order < b->sort_order;
        return a->object().id() < b->object().id();
    });
    HitWalk walk{position};
    // The walk begins at the canvas's object and would miss groups on the objects above it, so
    // their combined blocking flag is passed in as the starting value.
    for (Canvas* c : roots)
        // Nothing is touched off the screen, whatever lies there.
        if (c->screen_rect().contains(position))
            walk.visit(c->object(), c->screen_rect(), c->scale(),
                       PanelGroup::effective_blocks_input(c->object()), true);
    return walk.hit;
}

bool CanvasSystem::held(const SceneObject& element) const {
    for (const auto& [pointer, p] : presses_)
        if (p.taken && p.target.get() == &element) return true;
    return false;
}

SceneObject* CanvasSystem::press(const glm::vec2& position, int pointer) {
    layout();
    // A pointer pressed again without a release first lets go of what it held, without a click.
    if (auto it = presses_.find(pointer); it != presses_.end()) {
        // A stick keeps its axes deflected until release() is called, so erasing the entry alone
        // would leave them at their last values.
        if (SceneObject* o = it->second.target.get(); o && it->second.kind == Kind::joystick)
            if (Joystick* j = o->get<Joystick>()) j->release();
        presses_.erase(it);
    }
    SceneObject* hit = pick(position);
    Press p;
    p.target.reset(hit);
    bool same_button = false;
    // The order of these tests decides who gets the press when one object carries several of these
    // components: Button, then Slider, then Joystick.
    if (hit == nullptr) {
        p.kind = Kind::none;
    } else if (Button* b = enabled_component<Button>(*hit)) {
        p.kind = Kind::button;
        p.taken = b->takes_clicks();
        // Only a press that the last clicked button takes keeps the running count alive.
        same_button = p.taken && last_click_.get() == hit;
    } else if (Slider* s = enabled_component<Slider>(*hit)) {
        p.kind = Kind::slider;
        p.taken = s->takes_input();
        if (p.taken) s->drag_to(position);
    } else if (Joystick* j = enabled_component<Joystick>(*hit)) {
        p.kind = Kind::joystick;
        p.taken = j->takes_input();
        if (p.taken) j->press(position);
    } else {
        // What is left is a blocking group: nothing reacts, but the touch counts as taken, so it
        // goes no further.
        p.kind = Kind::surface;
        p.taken = true;
    }
    // A press on anything else starts the count again.
    if (!same_button) last_click_.reset();
    // Stored even when nothing was hit or the element refused. A finger that went down on empty
    // space therefore does not start to move a slider it later slides across.
    presses_[pointer] = p;
    return hit;
}

void CanvasSystem::pointer_move(const glm::vec2& position, int pointer) {
    auto it = presses_.find(pointer);
    if (it == presses_.end() || !it->second.taken) return;
    SceneObject* o = it->second.target.get();
    if (o == nullptr) return;
    // The target stays the one pressed, so a slider or stick keeps following a finger that has
    // left its rectangle.
    if (it->second.kind == Kind::slider) {
        if (Slider* s = o->get<Slider>(); s && s->takes_input()) s->drag_to(position);
    } else if (it->second.kind == Kind::joystick) {
        if (Joystick* j = o->get<Joystick>()) {
            // A stick that stops accepting input during a drag is let go. Its drag() then ignores
            // further moves, so it needs a new press even if it is made interactable again.
            if (j->takes_input())
                j->drag(position);
            else
                j->release();
        }
    }
}

bool CanvasSystem::release(const glm::vec2& position, int pointer) {
    auto it = presses_.find(pointer);
    if (it == presses_.end()) return false;
    // Copied and erased before anything is delivered, so click handlers see the button as no
    // longer held and can start a new press without disturbing this one.
    const Press p = it->second;
    presses_.erase(it);
    SceneObject* o = p.target.get();
    if (o == nullptr) return false;
    switch (p.kind) {
        case Kind::button: {
            // The button is checked again, as it may have been disabled or made non-interactable
            // since the press.
            Button* b = enabled_component<Button>(*o);
            if (!p.taken || b == nullptr || !b->takes_clicks()) return false;
            // Released away from the button (or something now lies above it): no click.
            if (pick(position) != o) return false;
            const double now = world_.clock().real_time();
            // Each gap is measured from the click before, not from the first: clicks at 0.0, 0.2
            // and 0.4 s count 1, 2, 3, and one at 0.8 s starts again at 1. The epsilon keeps a gap
            // of 0.3 that rounds slightly low from joining.
            const bool joined =
                last_click_.get() == o && now - last_click_time_ < kClickWindow - Clock::kEpsilon;
            last_count_ = joined ? last_count_ + 1 : 1;
            last_click_.reset(o);
            last_click_time_ = now;
            // Comes after the count is stored, because handlers run inside this call and may
            // destroy the button or cause another click.
            b->deliver_click(last_count_);
            return true;
        }
        case Kind::slider:
            if (Slider* s = o->get<Slider>(); p.taken && s && s->takes_input()) s->drag_to(position);
            return p.taken;
        case Kind::joystick:
            if (Joystick* j = o->get<Joystick>()) j->release();
            return p.taken;
        case Kind::surface:
            return true;
        case Kind::none:
            return false;
    }
    return false;
}

bool CanvasSystem::click(SceneObject& element, int count) {
    // Built up front, since the element may be gone by the time the result is logged.
    const std::string who = "click on " + quoted(element);
    if (element.is_destroyed()) {
        world_.log().line(who + ": the element is destroyed");
        return false;
    }
    if (count < 1) {
        world_.log().line(fmt::format("{}: a count of {} presses nothing", who, count));
        return false;
    }
    Ref<SceneObject> self(element);
    bool received = true;
    std::string why;
    // A press that fails does not end the loop; the remaining presses still happen and the first
    // reason is the one logged. Only a destroyed element or a missing rectangle stops it early.
    for (int k = 0; k < count; ++k) {
        if (!self) {
            received = false;
            if (why.empty()) why = "the element was destroyed by an earlier click";
            break;
        }
        // The centre is read next, and a grid may just have moved the element.
        layout();
        const auto rect = UiRect::screen_rect_of(element);
        if (!rect) {
            received = false;
            if (why.empty()) why = "the element is on no canvas";
            break;
        }
        const glm::vec2 at = rect->center();
        SceneObject* hit = press(at, kScriptPointer);
        std::string reason;
        // press() has always stored an entry by now, so the lookup finds it. The reason is worked
        // out before release() can change what caused it.
        if (hit != &element || !presses_[kScriptPointer].taken) reason = explain(element, hit);
        const bool took = release(at, kScriptPointer);
        if (!took && reason.empty()) reason = "the touch was lost before its release";
        if (!reason.empty()) {
            received = false;
            if (why.empty())
                why = count > 1 ? fmt::format("press {} of {}: {}", k + 1, count, reason) : reason;
        }
    }
    if (!received) world_.log().line(who + ": " + why);
    return received;
}

// Returns the first cause that applies, from the whole screen down to the element. A null `hit`
// means that nothing caught the touch.
std::string CanvasSystem::explain(const SceneObject& element, const SceneObject* hit) const {
    if (!cover_text().empty()) return "the turn notice covers the screen taller than wide";
    if (!element.active()) {
        std::string off =
            element.active_self() ? "it is switched off (an object above it is off)" : "it is switched off";
        return hit ? off + "; " + quoted(*hit) + " caught the touch" : off;
    }
    // The element was reached but refused the press. Its own switches are named first, and a group
    // above it only when they are all on.
    if (hit == &element) {
        const PanelGroup* group = PanelGroup::non_interactable_above(element);
        const std::string under =
            group ? "the group on " + quoted(group->object()) + " is not interactable" : "";
        if (const Button* b = element.get<Button>()) {
            if (!b->is_enabled()) return "its Button is disabled";
            if (!b->interactable) return "its click handling is off";
        } else if (const Slider* s = element.get<Slider>(); s && !s->interactable) {
            return "the slider is not interactable";
        } else if (const Joystick* j = element.get<Joystick>(); j && !j->interactable) {
            return "the joystick is not interactable";
        }
        if (!under.empty()) return under;
        return "it did not take the touch";
    }
    // Why the element itself was not reached.
    const Canvas* canvas = Canvas::of(element);
    const std::string reason = [&]() -> std::string {
        // Climbs from the element itself, so the group named is the nearest one that lets touches
        // through.
        for (const SceneObject* at = &element; at != nullptr; at = at->parent())
            if (!own_groups_block(*at))
                return "the group on " + quoted(*at) +
                       " does not block input, so nothing under it catches touches";
        if (canvas != nullptr && !canvas->is_enabled()) return "its canvas is disabled";
        if (canvas != nullptr)
            if (const auto rect = UiRect::screen_rect_of(element);
                rect && !canvas->screen_rect().contains(rect->center()))
                return fmt::format("its centre ({}, {}) lies off the screen", rect->center().x,
                                   rect->center().y);
        if (!catches_touches(element))
            return "it catches no touches (no enabled Button, Slider, Joystick or blocking group)";
        // Empty means that nothing is wrong with the element itself, which leaves whatever caught
        // the touch to be named.
        return {};
    }();
    if (hit != nullptr)
        return reason.empty() ? quoted(*hit) + " lies above it and caught the touch"
                              : reason + "; " + quoted(*hit) + " caught the touch";
    return reason.empty() ? "nothing under its centre catches touches" : reason;
}

void CanvasSystem::on_input() {
    // release() does not lay grids out itself, so a batch that begins with an up event depends on
    // this pass.
    layout();
    std::vector<PointerEvent> events;
    // Events queued while these are handled land in the emptied queue and wait for the next input
    // stage, and the loop's own list stays unchanged.
    events.swap(queued_);
    for (const PointerEvent& e : events) {
        switch (e.kind) {
            case PointerEvent::Kind::down:
                press(e.position, e.pointer);
                break;
            case PointerEvent::Kind::move:
                pointer_move(e.position, e.pointer);
                break;
            case PointerEvent::Kind::up:
                release(e.position, e.pointer);
                break;
        }
    }
}

// A finger still down across the unload finds no entry afterwards, so its moves and release do
// nothing. The canvas and grid lists stay, as dead entries are skipped when they are read.
void CanvasSystem::on_scene_unload() {
    presses_.clear();
    queued_.clear();
    last_click_.reset();
}

}  // namespace vezu
