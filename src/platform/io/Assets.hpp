#pragma once

namespace vezu {

class Trace;

// Release of loaded assets that nothing uses any more. Headless there is nothing to free; the
// call is counted and traced so that the game's timing of it can be checked.
class Assets {
public:
    explicit Assets(Trace& trace) : trace_(trace) {}
    void release_unused();
    int release_count() const { return releases_; }

private:
    Trace& trace_;
    int releases_ = 0;
};

}  // namespace vezu
