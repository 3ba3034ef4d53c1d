#pragma once

namespace vezu {

class NavCrowd;

// Sizes a world's crowd from its content. While content is checked, every scene is built into a
// scratch world of its own and the templates one after another into one more; a census counts
// each scene or template apart (the nav agents report to it after loading) and reserves room in
// the playing world's crowd for as many agents as the largest holds and for the widest of them.
// So the crowd that plays a scene never has to grow (which would drop every agent's path).
class NavCensus {
public:
    // The most agents one scene or template may hold: DetourCrowd keeps a slot for each.
    static constexpr int kMaxAgents = 1024;

    explicit NavCensus(NavCrowd& crowd) : crowd_(crowd) {}

    // False, and nothing reserved, past kMaxAgents.
    bool count(float radius);
    int agents() const { return agents_; }
    // The next template counts from none; what was reserved stays.
    void start_over() { agents_ = 0; }

private:
    NavCrowd& crowd_;
    int agents_ = 0;
};

}  // namespace vezu
