#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <queue>
#include <typeindex>
#include <vector>

#include "platform/core/Sequence.hpp"

namespace vezu {

class Behaviour;
class Clock;
class DevLog;

// Identifies a repeating or delayed call by the member function it calls.
struct CallKey {
    std::type_index type{typeid(void)};
    std::array<unsigned char, 16> bytes{};

    template <class T>
    static CallKey of(void (T::*fn)()) {
        static_assert(sizeof(fn) <= 16, "member function pointer too large for a call key");
        CallKey key;
        key.type = std::type_index(typeid(T));
        std::memcpy(key.bytes.data(), &fn, sizeof(fn));
        return key;
    }
    bool operator==(const CallKey&) const = default;
};

// Runs the timed sequences and the repeating and delayed calls of every behaviour. Waiting
// sequences and calls sit in time-ordered queues, so a frame pays only for what is due.
class Scheduler {
public:
    Scheduler(const Clock& clock, DevLog& log) : clock_(clock), log_(log) {}
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Sequences.
    void start(Behaviour& owner, Sequence sequence);
    void stop_all(Behaviour& owner);
    void resume_due();
    std::size_t running_count() const { return slots_.size() - free_slots_.size(); }

    // Repeating and delayed calls. A period of 0 or less makes a delayed (one-off) call.
    void add_call(Behaviour& owner, CallKey key, std::function<void()> fn, double delay, double period);
    void cancel_calls(Behaviour& owner);
    void cancel_call(Behaviour& owner, const CallKey& key);
    bool has_call(const Behaviour& owner, const CallKey& key) const;
    void run_due_calls();

private:
    struct SequenceSlot {
        Sequence::Handle handle;
        Behaviour* owner = nullptr;
        std::uint32_t generation = 0;
        bool running = false;
        bool cancelled = false;
        long long suspended_frame = 0;
        std::uint64_t order = 0;
    };
    struct Due {
        double at;
        std::uint64_t order;
        std::uint32_t slot;
        std::uint32_t generation;
        long long frame = 0;  // when a sequence began the wait
        bool operator>(const Due& o) const { return at != o.at ? at > o.at : order > o.order; }
    };
    using DueQueue = std::priority_queue<Due, std::vector<Due>, std::greater<Due>>;
    // Sequences waiting on a clock. Most wait the same few lengths again and again, so a new wait
    // mostly ends no earlier than the last wait of some lane: each lane is then sorted by end time
    // and by sleep order at once, and a frame takes its due waits off the lanes' fronts in sleep
    // order. A wait that fits no lane goes to the heap.
    struct TimerQueue {
        static constexpr std::size_t kMaxLanes = 16;
        struct Lane {
            std::vector<Due> items;
            std::size_t head = 0;
            bool empty() const { return head == items.size(); }
        };
        std::vector<Lane> lanes;
        DueQueue heap;
        void push(const Due& d);
    };

    struct CallSlot {
        Behaviour* owner = nullptr;
        CallKey key;
        std::function<void()> fn;
        double next = 0.0;
        double period = 0.0;
        std::uint32_t generation = 0;
        bool live = false;
        bool calling = false;
    };

    void run_slot(std::uint32_t index);
    void after_resume(std::uint32_t index);
    void free_slot(std::uint32_t index);
    bool resumes_now(const Due& d);
    void take_due(TimerQueue& queue, double now);
    void end_run();
    void take_next_frame(std::vector<Due>& out);
    void merge_in_sleep_order();
    void free_call(std::uint32_t index);

    const Clock& clock_;
    DevLog& log_;
    std::vector<SequenceSlot> slots_;
    std::vector<std::uint32_t> free_slots_;
    TimerQueue game_queue_;
    TimerQueue real_queue_;
    // Waits that end on the next frame: next_frame() and waits already due when they begin.
    std::vector<Due> next_frame_;
    // Kept between frames so that a frame allocates nothing.
    std::vector<Due> due_scratch_;
    // Due timers, as runs each in sleep order; where each run ends.
    std::vector<Due> timer_scratch_;
    std::vector<std::size_t> timer_runs_;
    std::vector<Due> ready_scratch_;
    std::vector<Due> later_scratch_;
    std::uint64_t order_ = 0;

    std::vector<CallSlot> calls_;
    std::vector<std::uint32_t> free_calls_;
    DueQueue call_queue_;
    std::vector<Due> call_scratch_;
};

}  // namespace vezu
