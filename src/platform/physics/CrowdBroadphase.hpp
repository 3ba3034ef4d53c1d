#pragma once

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>

namespace vezu {

// Bullet's dbvt broadphase, with volumes on crowd layers kept in a tree of their own. Crowd
// layers touch neither themselves nor each other (the enemies' bodies and hit volumes), so their
// tree is never tested against itself, only against the dbvt's volumes: a packed crowd of a
// thousand enemies costs no more than its few meetings with the heroine and the level. Pairs, the
// pair cache and its filter are the dbvt's; only where the candidates come from differs.
class CrowdBroadphase : public btBroadphaseInterface {
public:
    CrowdBroadphase() = default;
    ~CrowdBroadphase() override;
    CrowdBroadphase(const CrowdBroadphase&) = delete;
    CrowdBroadphase& operator=(const CrowdBroadphase&) = delete;

    btDbvtBroadphase& main() { return main_; }
    // Collision groups (1 << layer) whose proxies go to the crowd tree from now on. Proxies made
    // before stay where they are: change it only with every proxy removed, or re-add them.
    void set_crowd_groups(int groups) { crowd_groups_ = groups; }
    int crowd_groups() const { return crowd_groups_; }

    btBroadphaseProxy* createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType,
                                   void* userPtr, int collisionFilterGroup, int collisionFilterMask,
                                   btDispatcher* dispatcher) override;
    void destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override;
    void setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
                 btDispatcher* dispatcher) override;
    void getAabb(btBroadphaseProxy* proxy, btVector3& aabbMin, btVector3& aabbMax) const override;
    void rayTest(const btVector3& rayFrom, const btVector3& rayTo, btBroadphaseRayCallback& rayCallback,
                 const btVector3& aabbMin = btVector3(0, 0, 0),
                 const btVector3& aabbMax = btVector3(0, 0, 0)) override;
    void aabbTest(const btVector3& aabbMin, const btVector3& aabbMax,
                  btBroadphaseAabbCallback& callback) override;
    void calculateOverlappingPairs(btDispatcher* dispatcher) override;
    btOverlappingPairCache* getOverlappingPairCache() override { return main_.getOverlappingPairCache(); }
    const btOverlappingPairCache* getOverlappingPairCache() const override {
        return main_.getOverlappingPairCache();
    }
    void getBroadphaseAabb(btVector3& aabbMin, btVector3& aabbMax) const override;
    void resetPool(btDispatcher* dispatcher) override { main_.resetPool(dispatcher); }
    void printStats() override {}

private:
    // Marks a proxy of the crowd tree; the dbvt's own proxies carry its stage numbers (0 to 2).
    static constexpr int kCrowdStage = -1;
    static bool in_crowd(const btBroadphaseProxy* proxy) {
        return static_cast<const btDbvtProxy*>(proxy)->stage == kCrowdStage;
    }

    btDbvtBroadphase main_;
    btDbvt crowd_;
    int crowd_groups_ = 0;
    bool crowd_moved_ = false;
    btAlignedObjectArray<const btDbvtNode*> ray_stack_;
};

}  // namespace vezu
