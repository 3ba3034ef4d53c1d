#include "platform/scene/Scheduler.hpp"

#include <algorithm>
#include <iterator>

#include <fmt/format.h>

#include "platform/core/Assert.hpp"
#include "platform/core/Clock.hpp"
#include "platform/core/DevLog.hpp"
#include "platform/scene/Behaviour.hpp"
#include "platform/scene/SceneObject.hpp"

namespace vezu {

Scheduler::~Scheduler() {
    for (auto& s : slots_)
        if (s.handle) s.handle.destroy();
}

void Scheduler::start(Behaviour& owner, Sequence sequence) {
    Sequence::Handle h = sequence.release();
    if (!h) return;
    if (!owner.alive() || !owner.object().active()) {
        log_.line(fmt::format("start_sequence: {} on \"{}\" is not active; the sequence does not run",
                              owner.type_name(), owner.object().path()));
        h.destroy();
        return;
    }
    std::uint32_t index;
    if (!free_slots_.empty()) {
        index = free_slots_.back();
        free_slots_.pop_back();
    } else {
        index = static_cast<std::uint32_t>(slots_.size());
        slots_.emplace_back();
    }
    SequenceSlot& slot = slots_[index];
    slot.handle = h;
    slot.owner = &owner;
    slot.running = false;
    slot.cancelled = false;
    owner.sequence_slots_.push_back(index);
    run_slot(index);
}

void Scheduler::run_slot(std::uint32_t index) {
    // The slot vector may grow while the coroutine runs (it can start others): index, not reference.
    slots_[index].running = true;
    Sequence::Handle h = slots_[index].handle;
    h.promise().wait_kind = WaitKind::none;
    h.resume();
    after_resume(index);
}

void Scheduler::after_resume(std::uint32_t index) {
    SequenceSlot& slot = slots_[index];
    slot.running = false;
    auto& promise = slot.handle.promise();
    if (promise.error) {
        std::string what = "unknown error";
        try {
            std::rethrow_exception(promise.error);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        log_.line(fmt::format("sequence of {} on \"{}\" stopped: {}", slot.owner->type_name(),
                              slot.owner->object().path(), what));
    }
    if (slot.cancelled || slot.handle.done() || promise.error) {
        free_slot(index);
        return;
    }
    slot.suspended_frame = clock_.frame();
    // Each entry is built where it is stored: a copy of a half-filled one stalled every resume.
    const std::uint64_t order = ++order_;
    const double seconds = std::max(0.0, promise.wait_seconds);
    switch (promise.wait_kind) {
        case WaitKind::game_time:
            // Due already: the next frame resumes it, as it does a next_frame wait, without a queue.
            if (seconds <= Clock::kEpsilon)
                next_frame_.push_back(Due{0.0, order, index, slot.generation, slot.suspended_frame});
            else
                game_queue_.push(
                    {clock_.time() + seconds, order, index, slot.generation, slot.suspended_frame});
            break;
        case WaitKind::real_time:
            if (seconds <= Clock::kEpsilon)
                next_frame_.push_back(Due{0.0, order, index, slot.generation, slot.suspended_frame});
            else
                real_queue_.push(
                    {clock_.real_time() + seconds, order, index, slot.generation, slot.suspended_frame});
            break;
        case WaitKind::next_frame:
        case WaitKind::none:
            next_frame_.push_back(Due{0.0, order, index, slot.generation, slot.suspended_frame});
            break;
    }
}

void Scheduler::free_slot(std::uint32_t index) {
    SequenceSlot& slot = slots_[index];
    if (slot.owner != nullptr) std::erase(slot.owner->sequence_slots_, index);
    Sequence::Handle h = slot.handle;
    slot.handle = {};
    slot.owner = nullptr;
    slot.cancelled = false;
    ++slot.generation;
    free_slots_.push_back(index);
    // Destroyed last: the coroutine's locals may run code of their own as they go.
    if (h) h.destroy();
}

void Scheduler::stop_all(Behaviour& owner) {
    std::vector<std::uint32_t> ids = owner.sequence_slots_;
    for (std::uint32_t index : ids) {
        SequenceSlot& slot = slots_[index];
        VEZU_ASSERT(slot.owner == &owner, "a behaviour lists only sequence slots it owns");
        if (slot.owner != &owner) continue;
        // A running coroutine cannot be destroyed under its own feet: it ends at its next wait.
        if (slot.running)
            slot.cancelled = true;
        else
            free_slot(index);
    }
}

void Scheduler::TimerQueue::push(const Due& d) {
    // The lane whose last wait ends latest but no later than this one keeps the lanes tight.
    Lane* best = nullptr;
    Lane* spare = nullptr;
    for (Lane& lane : lanes) {
        if (lane.empty()) {
            if (spare == nullptr) spare = &lane;
            continue;
        }
        const Due& last = lane.items.back();
        if (last.at <= d.at && last.order < d.order && (best == nullptr || last.at > best->items.back().at))
            best = &lane;
    }
    if (best == nullptr) best = spare;
    if (best == nullptr && lanes.size() < kMaxLanes) best = &lanes.emplace_back();
    if (best == nullptr) {
        heap.push(d);
        return;
    }
    best->items.push_back(d);
}

// Whether a due entry still names its sequence and that sequence began its wait before this frame;
// one begun in this very frame waits for the next.
bool Scheduler::resumes_now(const Due& d) {
    const SequenceSlot& slot = slots_[d.slot];
    if (slot.generation != d.generation || !slot.handle) return false;
    if (slot.suspended_frame >= clock_.frame()) {
        later_scratch_.push_back(d);
        return false;
    }
    return true;
}

void Scheduler::take_due(TimerQueue& queue, double now) {
    later_scratch_.clear();
    const double until = now + Clock::kEpsilon;
    for (TimerQueue::Lane& lane : queue.lanes) {
        while (!lane.empty() && lane.items[lane.head].at <= until) {
            const Due& d = lane.items[lane.head++];
            if (resumes_now(d)) timer_scratch_.push_back(d);
        }
        if (lane.empty()) {
            lane.items.clear();
            lane.head = 0;
        } else if (lane.head >= 64 && lane.head * 2 >= lane.items.size()) {
            // The taken front goes once it is half the lane: a lane holds about its waits, no more.
            lane.items.erase(lane.items.begin(), lane.items.begin() + static_cast<std::ptrdiff_t>(lane.head));
            lane.head = 0;
        }
        end_run();
    }
    const std::size_t heap_from = timer_scratch_.size();
    while (!queue.heap.empty() && queue.heap.top().at <= until) {
        const Due d = queue.heap.top();
        queue.heap.pop();
        if (resumes_now(d)) timer_scratch_.push_back(d);
    }
    std::sort(timer_scratch_.begin() + static_cast<std::ptrdiff_t>(heap_from), timer_scratch_.end(),
              [](const Due& a, const Due& b) { return a.order < b.order; });
    end_run();
    for (const Due& d : later_scratch_)
        queue.push(d);
    later_scratch_.clear();
}

void Scheduler::end_run() {
    if (timer_runs_.empty() ? !timer_scratch_.empty() : timer_runs_.back() != timer_scratch_.size())
        timer_runs_.push_back(timer_scratch_.size());
}

void Scheduler::take_next_frame(std::vector<Due>& out) {
    // Appended as sequences went to sleep, so the list is in sleep order already; the waits begun
    // in this frame (before this stage) stay for the next one, ahead of what resumes now.
    ready_scratch_.swap(next_frame_);
    next_frame_.clear();
    const long long frame = clock_.frame();
    for (const Due& d : ready_scratch_) {
        // Stale entries (their sequence ended) are dropped when their turn comes.
        if (d.frame < frame)
            out.push_back(d);
        else
            next_frame_.push_back(d);
    }
    ready_scratch_.clear();
}

void Scheduler::resume_due() {
    due_scratch_.clear();
    timer_scratch_.clear();
    timer_runs_.clear();
    take_next_frame(due_scratch_);
    take_due(game_queue_, clock_.time());
    take_due(real_queue_, clock_.real_time());
    // In the order the sequences went to sleep, so that runs repeat exactly.
    if (!timer_scratch_.empty()) merge_in_sleep_order();
    if (due_scratch_.empty()) return;
    // Swapped out: a sequence that starts another while it runs must not reach the list walked here.
    std::vector<Due> due;
    due.swap(due_scratch_);
    for (const Due& d : due) {
        const SequenceSlot& slot = slots_[d.slot];
        // An earlier sequence of this frame may have stopped this one.
        if (slot.generation != d.generation || !slot.handle) continue;
        run_slot(d.slot);
    }
    due.clear();
    if (due_scratch_.empty()) due_scratch_.swap(due);
}

void Scheduler::merge_in_sleep_order() {
    const auto by_order = [](const Due& a, const Due& b) { return a.order < b.order; };
    std::size_t from = 0;
    for (std::size_t end : timer_runs_) {
        const auto first = timer_scratch_.begin() + static_cast<std::ptrdiff_t>(from);
        const auto last = timer_scratch_.begin() + static_cast<std::ptrdiff_t>(end);
        ready_scratch_.clear();
        std::merge(due_scratch_.begin(), due_scratch_.end(), first, last, std::back_inserter(ready_scratch_),
                   by_order);
        due_scratch_.swap(ready_scratch_);
        from = end;
    }
    ready_scratch_.clear();
}

void Scheduler::add_call(Behaviour& owner, CallKey key, std::function<void()> fn, double delay,
                         double period) {
    std::uint32_t index;
    if (!free_calls_.empty()) {
        index = free_calls_.back();
        free_calls_.pop_back();
    } else {
        index = static_cast<std::uint32_t>(calls_.size());
        calls_.emplace_back();
    }
    CallSlot& call = calls_[index];
    call.owner = &owner;
    call.key = key;
    call.fn = std::move(fn);
    call.next = clock_.time() + std::max(0.0, delay);
    call.period = period;
    call.live = true;
    call.calling = false;
    owner.call_slots_.push_back(index);
    call_queue_.push({call.next, ++order_, index, call.generation});
}

void Scheduler::free_call(std::uint32_t index) {
    CallSlot& call = calls_[index];
    if (!call.live && call.owner == nullptr) return;
    if (call.calling) {
        // Cancelled from inside its own call: freed once the call returns.
        call.live = false;
        return;
    }
    if (call.owner != nullptr) std::erase(call.owner->call_slots_, index);
    call.owner = nullptr;
    call.fn = nullptr;
    call.live = false;
    ++call.generation;
    free_calls_.push_back(index);
}

void Scheduler::cancel_calls(Behaviour& owner) {
    std::vector<std::uint32_t> ids = owner.call_slots_;
    for (std::uint32_t index : ids) {
        VEZU_ASSERT(calls_[index].owner == &owner, "a behaviour lists only call slots it owns");
        if (calls_[index].owner == &owner) free_call(index);
    }
}

void Scheduler::cancel_call(Behaviour& owner, const CallKey& key) {
    std::vector<std::uint32_t> ids = owner.call_slots_;
    for (std::uint32_t index : ids) {
        VEZU_ASSERT(calls_[index].owner == &owner, "a behaviour lists only call slots it owns");
        if (calls_[index].owner == &owner && calls_[index].key == key) free_call(index);
    }
}

bool Scheduler::has_call(const Behaviour& owner, const CallKey& key) const {
    for (std::uint32_t index : owner.call_slots_)
        if (calls_[index].live && calls_[index].key == key) return true;
    return false;
}

void Scheduler::run_due_calls() {
    const double now = clock_.time();
    call_scratch_.clear();
    while (!call_queue_.empty() && call_queue_.top().at <= now + Clock::kEpsilon) {
        Due d = call_queue_.top();
        call_queue_.pop();
        if (calls_[d.slot].generation == d.generation && calls_[d.slot].live) call_scratch_.push_back(d);
    }
    std::vector<Due> due;
    due.swap(call_scratch_);
    for (const Due& d : due) {
        if (calls_[d.slot].generation != d.generation || !calls_[d.slot].live) continue;
        Behaviour* owner = calls_[d.slot].owner;
        VEZU_ASSERT(owner != nullptr && owner->alive(), "a live call belongs to a live behaviour");
        // Skipped, not cancelled, while the owner's object is switched off.
        if (owner->object().active()) {
            calls_[d.slot].calling = true;
            calls_[d.slot].fn();
            calls_[d.slot].calling = false;
        }
        CallSlot& call = calls_[d.slot];
        if (!call.live || call.period <= 0.0) {
            call.live = false;
            free_call(d.slot);
            continue;
        }
        // One call per frame at most: a period shorter than a frame does not burst.
        call.next = d.at + call.period;
        if (call.next <= now + Clock::kEpsilon) call.next = now + call.period;
        call_queue_.push({call.next, ++order_, d.slot, call.generation});
    }
    due.clear();
    if (call_scratch_.empty()) call_scratch_.swap(due);
}

}  // namespace vezu
