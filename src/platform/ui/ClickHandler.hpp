#pragma once

namespace vezu {

// Implemented by a component that sits next to a Button and wants its clicks (a click counter, a
// sound): every enabled one on the button's object gets each click the button takes, with the
// number of clicks in quick succession that it completes (1, 2, ...).
class ClickHandler {
public:
    virtual ~ClickHandler() = default;
    virtual void on_click(int count) = 0;
};

}  // namespace vezu
