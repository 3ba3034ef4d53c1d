#pragma once

// The glm <-> Bullet conversions of the physics folder, and the finite checks that guard them.

#include <cmath>

#include <LinearMath/btQuaternion.h>
#include <LinearMath/btVector3.h>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

namespace vezu {

inline btVector3 to_bt(const glm::vec3& v) {
    return {v.x, v.y, v.z};
}
inline glm::vec3 to_glm(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
inline btQuaternion to_bt(const glm::quat& q) {
    return {q.x, q.y, q.z, q.w};
}
inline glm::quat to_glm(const btQuaternion& q) {
    return {q.w(), q.x(), q.y(), q.z()};
}

inline bool finite(const glm::vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
inline bool finite(const glm::quat& q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

}  // namespace vezu
