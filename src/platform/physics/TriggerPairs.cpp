// Trigger pairs and their events.
//
// Requires: Bullet has just stepped, so the dispatcher's manifolds hold this step's contacts; the
// pair list of the last step is sorted.
// Assumes: a handler may add components or volumes, switch things off, or destroy either object;
// every volume is held through a Ref, which reads empty once it is gone; components of an object
// are only ever appended, so an object's cached behaviour list stays in component order.
// Algorithm: collect the pairs of volumes that share volume (a negative contact distance) where at
// least one is a trigger, one entry per pair of volumes in a fixed order (object id, then volume
// serial); merge it with the last step's sorted list to find the pairs that ended and began; put
// the new list in place before any handler runs; then send every exit (to a's behaviours, then
// b's), and every enter whose volumes are both still in physics, in pair order. A pair dropped
// because a handler switched a volume off is taken out of the list, so it may enter later.

#include <algorithm>
#include <tuple>
#include <utility>

#include "platform/physics/Physics.hpp"
#include "platform/physics/PhysicsInternals.hpp"
#include "platform/physics/TriggerVolume.hpp"
#include "platform/scene/Behaviour.hpp"

namespace vezu {

bool Physics::Pair::operator<(const Pair& o) const {
    return std::tie(object_a, object_b, serial_a, serial_b) <
           std::tie(o.object_a, o.object_b, o.serial_a, o.serial_b);
}

bool Physics::Pair::same(const Pair& o) const {
    return serial_a == o.serial_a && serial_b == o.serial_b;
}

void Physics::collect_pairs() {
    current_.clear();
    btDispatcher& d = impl_->dispatcher;
    const int n = d.getNumManifolds();
    for (int i = 0; i < n; ++i) {
        const btPersistentManifold* m = d.getManifoldByIndexInternal(i);
        const int count = m->getNumContacts();
        if (count == 0) continue;
        const ColliderTag* ta = tag_of(m->getBody0());
        const ColliderTag* tb = tag_of(m->getBody1());
        // Two solids send nothing.
        if (ta == nullptr || tb == nullptr || ((ta->flags | tb->flags) & kFlagTrigger) == 0) continue;
        const btManifoldPoint* touching = nullptr;
        for (int k = 0; k < count && touching == nullptr; ++k)
            // Sharing volume, not merely faces: a zone laid on a floor does not touch it.
            if (m->getContactPoint(k).getDistance() < 0.0f) touching = &m->getContactPoint(k);
        if (touching == nullptr) continue;
        VolumeRecord* va = part_of(*ta, touching->m_index0);
        VolumeRecord* vb = part_of(*tb, touching->m_index1);
        if (va == nullptr || vb == nullptr || va == vb) continue;
        Pair p;
        TriggerVolume* a = va->volume;
        TriggerVolume* b = vb->volume;
        auto key = [](const TriggerVolume* v) { return std::make_pair(v->object().id(), v->serial_); };
        if (key(b) < key(a)) std::swap(a, b);
        p.object_a = a->object().id();
        p.object_b = b->object().id();
        p.serial_a = a->serial_;
        p.serial_b = b->serial_;
        p.a.reset(a);
        p.b.reset(b);
        current_.push_back(std::move(p));
    }
    std::sort(current_.begin(), current_.end());
    current_.erase(
        std::unique(current_.begin(), current_.end(), [](const Pair& x, const Pair& y) { return x.same(y); }),
        current_.end());
}

namespace {

void notify(const Ref<TriggerVolume>& self, const Ref<TriggerVolume>& other, bool enter) {
    TriggerVolume* s = self.get();
    if (s == nullptr) return;
    SceneObject& o = s->object();
    // By index, checking both volumes before each call: a handler may add components, switch
    // things off or destroy either object.
    for (std::size_t i = 0; i < o.behaviours().size(); ++i) {
        if (!self || !other) return;
        Behaviour* b = o.behaviours()[i];
        if (!b->alive() || !b->is_active_and_enabled()) continue;
        if (enter)
            b->on_trigger_enter(*other);
        else
            b->on_trigger_exit(*other);
    }
    if (enter && self && other) s->entered.emit(*other.get());
}

}  // namespace

void Physics::deliver_events() {
    // Compare with the last step's pairs: both lists are sorted.
    std::vector<Pair> exits;
    std::vector<std::size_t> enters;
    std::size_t i = 0, j = 0;
    while (i < pairs_.size() || j < current_.size()) {
        if (j == current_.size() || (i < pairs_.size() && pairs_[i] < current_[j])) {
            exits.push_back(std::move(pairs_[i++]));
        } else if (i == pairs_.size() || current_[j] < pairs_[i]) {
            enters.push_back(j++);
        } else {
            ++i;
            ++j;
        }
    }
    // The new list is in place before any handler runs; handlers see a settled physics world.
    pairs_.swap(current_);
    current_.clear();

    // Destroyed volumes leave without a word: there is nothing left to hand over.
    for (const Pair& p : exits) {
        if (!p.a || !p.b) continue;
        notify(p.a, p.b, false);
        notify(p.b, p.a, false);
    }
    std::vector<std::size_t> dropped;
    for (std::size_t k : enters) {
        // Copies: a handler may add volumes, which never touches this list, but keep it plain.
        const Ref<TriggerVolume> a = pairs_[k].a;
        const Ref<TriggerVolume> b = pairs_[k].b;
        // A volume switched off or destroyed by an earlier handler of this step does not enter:
        // a weapon that struck once is off before it meets the next target.
        if (!a || !b || !a->is_in_physics() || !b->is_in_physics()) {
            dropped.push_back(k);
            continue;
        }
        notify(a, b, true);
        notify(b, a, true);
    }
    for (auto it = dropped.rbegin(); it != dropped.rend(); ++it)
        pairs_.erase(pairs_.begin() + static_cast<std::ptrdiff_t>(*it));
}

}  // namespace vezu
