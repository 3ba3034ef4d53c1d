#pragma once

#include <memory>

namespace vezu {

// Shared between an object and every Ref to it; cleared when the object is destroyed, so a
// Ref reads empty from that moment on while the memory itself lives to the end of the frame.
struct Lifetime {
    bool alive = true;
};

// Base of everything a Ref can point at: scene objects and their components.
class Lived {
public:
    Lived() : lifetime_(std::make_shared<Lifetime>()) {}
    Lived(const Lived&) = delete;
    Lived& operator=(const Lived&) = delete;
    virtual ~Lived() { lifetime_->alive = false; }

    bool alive() const { return lifetime_->alive; }
    const std::shared_ptr<Lifetime>& lifetime() const { return lifetime_; }

protected:
    void end_lifetime() { lifetime_->alive = false; }

private:
    std::shared_ptr<Lifetime> lifetime_;
};

// A reference to something we do not own. "Unset or destroyed" is one test: `if (!ref)`.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) { reset(target); }
    Ref(T& target) { reset(&target); }
    template <class U>
    Ref(const Ref<U>& other) : target_(other.target_), lifetime_(other.lifetime_) {}

    void reset(T* target = nullptr) {
        target_ = target;
        lifetime_ = target ? target->lifetime() : nullptr;
    }

    T* get() const { return (lifetime_ && lifetime_->alive) ? target_ : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& other) const { return get() == other.get(); }
    bool operator==(const T* other) const { return get() == other; }

private:
    template <class U>
    friend class Ref;
    T* target_ = nullptr;
    std::shared_ptr<Lifetime> lifetime_;
};

}  // namespace vezu
