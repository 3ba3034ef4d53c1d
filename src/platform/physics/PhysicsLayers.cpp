/*
 * Holds the rules for which layers may collide and pushes every change of them through the physics
 * world. The table comes either from game code or from the content library, and once code has set
 * any of it the content is no longer consulted. Each row of the matrix is a bit mask, and edits
 * write both rows of a pair so the two directions agree. Changes end in apply_layers, which makes
 * existing volumes and bodies join again.
 */
#include <algorithm>

#include <fmt/format.h>

#include "platform/content/Content.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/physics/PhysicsInternals.hpp"

// The layer table: names, the symmetric touch matrix, crowd layers, and applying a new table to
// every volume and body.

namespace vezu {

namespace {
// default_mask finds this layer by its exact name, so a table without the name gives casts every
// layer.
constexpr const char* kIgnoreRaycast = "Ignore Raycast";
}  // namespace

// ---- layers --------------------------------------------------------------------------------

void Physics::set_layers(std::vector<std::string> names, const std::function<bool(int, int)>& touch) {
    layers_explicit_ = true;
    if (names.size() > static_cast<std::size_t>(kMaxLayers)) {
        note(fmt::format("{} layers given, only the first {} are used", names.size(), kMaxLayers));
        names.resize(kMaxLayers);
    }
    layer_names_ = std::move(names);
    // With no names given, all kMaxLayers rows are filled, so layers can be used by number alone.
    // With names, rows past the last one stay 0.
    const int n = layer_names_.empty() ? kMaxLayers : static_cast<int>(layer_names_.size());
    touch_.fill(0);
    // A pair needs a yes in both directions, which keeps the matrix symmetric even if the function
    // is not: touch(1, 2) true and touch(2, 1) false leaves both bits off. An empty function lets
    // all n layers touch.
    for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b)
            if (!touch || (touch(a, b) && touch(b, a))) touch_[a] |= 1u << b;
    apply_layers();
}

void Physics::set_layers_touch(int a, int b, bool touch) {
    if (a < 0 || b < 0 || a >= kMaxLayers || b >= kMaxLayers) {
        note(fmt::format("set_layers_touch({}, {}): layers are numbered 0 to {}", a, b, kMaxLayers - 1));
        return;
    }
    layers_explicit_ = true;
    if (touch) {
        touch_[a] |= 1u << b;
        touch_[b] |= 1u << a;
    } else {
        touch_[a] &= ~(1u << b);
        touch_[b] &= ~(1u << a);
    }
    apply_layers();
}

bool Physics::layers_touch(int a, int b) const {
    if (a < 0 || b < 0 || a >= kMaxLayers || b >= kMaxLayers) return false;
    return (touch_[a] >> b) & 1u;
}

std::uint32_t Physics::touch_row(int layer) const {
    return layer < 0 || layer >= kMaxLayers ? 0u : touch_[layer];
}

// Gives the lowest index when a name occurs twice, and -1 for an empty or unknown name.
int Physics::layer_index(std::string_view name) const {
    if (name.empty()) return -1;
    for (std::size_t i = 0; i < layer_names_.size(); ++i)
        if (layer_names_[i] == name) return static_cast<int>(i);
    return -1;
}

// Unknown names add no bit, so a list of nothing but unknown names gives 0. Names at indices 0 and
// 3 give 1 | 8 = 9.
std::uint32_t Physics::layer_mask(std::initializer_list<std::string_view> names) const {
    std::uint32_t mask = 0;
    for (std::string_view n : names)
        if (int i = layer_index(n); i >= 0) mask |= 1u << i;
    return mask;
}

// If the ignored layer has index 2, bit 2 alone is cleared and the mask is 0xFFFFFFFB.
std::uint32_t Physics::default_mask() const {
    const int ignore = layer_index(kIgnoreRaycast);
    return ignore < 0 ? kAllLayers : ~(1u << ignore);
}

void Physics::adopt_content_layers() {
    if (layers_explicit_) return;
    const ContentLibrary* content = world_.service<ContentLibrary>();
    if (content == nullptr) return;
    const auto& names = content->layer_names();
    const int n = std::min(static_cast<int>(names.size()), kMaxLayers);
    std::array<std::uint32_t, kMaxLayers> touch{};
    for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b)
            if (content->layers_touch(a, b)) touch[a] |= 1u << b;
    if (n == 0) touch.fill(kAllLayers);
    std::vector<std::string> kept(names.begin(), names.begin() + n);
    std::uint32_t crowd = 0;
    for (const std::string& name : content->crowd_layers())
        for (int l = 0; l < n; ++l)
            if (kept[static_cast<std::size_t>(l)] == name) crowd |= 1u << l;
    // Applying a table rebuilds everything, so an unchanged one stops here.
    if (kept == layer_names_ && touch == touch_ && crowd == crowd_layers_) return;
    layer_names_ = std::move(kept);
    touch_ = touch;
    crowd_layers_ = crowd;
    apply_layers();
}

void Physics::set_crowd_layers(std::uint32_t layers) {
    layers_explicit_ = true;
    crowd_layers_ = layers;
    apply_layers();
}

std::uint32_t Physics::crowd_groups() const {
    // A crowd layer that touches itself or an earlier crowd layer is left out: its volumes must
    // still be tested against each other.
    std::uint32_t kept = 0;
    // Lower layers win. If crowd layers 3 and 5 touch each other but not themselves, 3 is kept
    // (bit 8), then row 5 meets that bit and 5 is left out.
    for (int l = 0; l < kMaxLayers; ++l) {
        const std::uint32_t bit = 1u << l;
        if ((crowd_layers_ & bit) == 0 || (touch_[static_cast<std::size_t>(l)] & (kept | bit)) != 0) continue;
        kept |= bit;
    }
    return kept;
}

void Physics::apply_layers() {
    // Bullet filters a pair once, when it forms: everything joins again under the new table (and
    // goes to the crowd tree or not by it).
    impl_->broadphase.set_crowd_groups(static_cast<int>(crowd_groups()));
    // Everything is marked before anything is rebuilt, and the crowd groups are already set by
    // then. Bodies come last, and one whose flag was cleared meanwhile is not rebuilt again.
    for (auto& r : volumes_)
        r->built = false;
    for (auto& b : bodies_)
        b->dirty = true;
    for (std::size_t i = 0; i < volumes_.size(); ++i)
        sync_volume(*volumes_[i]);
    for (std::size_t i = 0; i < bodies_.size(); ++i)
        if (bodies_[i]->dirty) rebuild_body(*bodies_[i]);
}

// `reported` holds the layer seen at the last call, so an object left on a bad layer is noted
// once, and again only after its layer changes.
int Physics::checked_layer(int& reported, const SceneObject& o) {
    const int layer = o.layer();
    if (layer < 0 || layer >= kMaxLayers) {
        if (reported != layer)
            note(fmt::format("\"{}\" is on layer {}; layers are numbered 0 to {}, so it counts as layer 0",
                             o.path(), layer, kMaxLayers - 1));
        reported = layer;
        return 0;
    }
    if (!layer_names_.empty() && static_cast<std::size_t>(layer) >= layer_names_.size() && reported != layer)
        note(fmt::format("\"{}\" is on layer {}, which the layer table does not have: it touches nothing",
                         o.path(), layer));
    reported = layer;
    return layer;
}

}  // namespace vezu
