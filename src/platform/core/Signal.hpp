#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace vezu {

// A notification with subscribers keyed by owner. Emitting walks a snapshot, so a subscriber
// may subscribe or unsubscribe anyone while it runs; one unsubscribed mid-emit is not called.
template <class... Args>
class Signal {
public:
    void subscribe(const void* owner, std::function<void(Args...)> fn) {
        slots_.push_back({owner, std::move(fn), ++next_id_, true});
    }
    void unsubscribe(const void* owner) {
        for (auto& s : slots_)
            if (s.owner == owner) s.live = false;
        std::erase_if(slots_, [&](const Slot& s) { return s.owner == owner; });
    }
    bool subscribed(const void* owner) const {
        for (const auto& s : slots_)
            if (s.owner == owner) return true;
        return false;
    }
    std::size_t size() const { return slots_.size(); }

    void emit(Args... args) {
        std::vector<std::uint64_t> ids;
        ids.reserve(slots_.size());
        for (const auto& s : slots_)
            ids.push_back(s.id);
        for (auto id : ids) {
            // Looked up again each time: an earlier subscriber may have removed this one.
            for (auto& s : slots_) {
                if (s.id != id) continue;
                auto fn = s.fn;
                fn(args...);
                break;
            }
        }
    }

private:
    struct Slot {
        const void* owner;
        std::function<void(Args...)> fn;
        std::uint64_t id;
        bool live;
    };
    std::vector<Slot> slots_;
    std::uint64_t next_id_ = 0;
};

}  // namespace vezu
