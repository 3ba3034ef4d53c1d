#pragma once

#include <type_traits>

namespace vezu {

class Behaviour;

// The frame stages a component's class takes part in, found once from what the class overrides,
// so that the world keeps one list per stage and a frame walks only the behaviours that have
// something to do there.
enum Stage : unsigned {
    kStageBehaviour = 1u << 0,  // a Behaviour at all
    kStageFrame = 1u << 1,
    kStageFixedStep = 1u << 2,
    kStageAfterFrame = 1u << 3,
    kStageWouldMove = 1u << 4,  // hears where root motion would move its body
};

namespace stages_detail {
// The class that declares the member function: Behaviour itself while a class does not override it.
template <class C>
C declaring_class(void (C::*)());
}  // namespace stages_detail

// A friend of every component class (VEZU_COMPONENT), so that it sees protected overrides.
template <class T>
struct StagesOf {
    static constexpr unsigned value = [] {
        using stages_detail::declaring_class;
        unsigned s = 0;
        if constexpr (std::is_base_of_v<Behaviour, T>) {
            s |= kStageBehaviour;
            if (!std::is_same_v<decltype(declaring_class(&T::on_frame)), Behaviour>) s |= kStageFrame;
            if (!std::is_same_v<decltype(declaring_class(&T::on_fixed_step)), Behaviour>)
                s |= kStageFixedStep;
            if (!std::is_same_v<decltype(declaring_class(&T::on_after_frame)), Behaviour>)
                s |= kStageAfterFrame;
            if (!std::is_same_v<decltype(declaring_class(&T::on_would_move)), Behaviour>)
                s |= kStageWouldMove;
        }
        return s;
    }();
};

}  // namespace vezu
