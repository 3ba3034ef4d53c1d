#include "platform/physics/CrowdBroadphase.hpp"

#include <new>

namespace vezu {

namespace {

constexpr btScalar kCrowdMargin = 0.25f;  // metres

// Each candidate pair goes to the pair cache, whose filter decides as for any other pair. Counted
// as the dbvt counts its own, which sizes its next pass of dropping pairs that parted.
struct PairAdder : btDbvt::ICollide {
    btDbvtBroadphase& main;
    explicit PairAdder(btDbvtBroadphase& m) : main(m) {}
    void Process(const btDbvtNode* a, const btDbvtNode* b) override {
        auto* pa = static_cast<btDbvtProxy*>(a->data);
        auto* pb = static_cast<btDbvtProxy*>(b->data);
        if (pa == pb) return;
        main.m_paircache->addOverlappingPair(pa, pb);
        ++main.m_newpairs;
    }
};

// Hands every leaf it reaches to a box or ray query's callback.
struct LeafVisitor : btDbvt::ICollide {
    btBroadphaseAabbCallback& callback;
    explicit LeafVisitor(btBroadphaseAabbCallback& c) : callback(c) {}
    void Process(const btDbvtNode* leaf) override { callback.process(static_cast<btDbvtProxy*>(leaf->data)); }
};

}  // namespace

CrowdBroadphase::~CrowdBroadphase() {
    // The world removes its objects first; anything left is ours to free.
    struct Collect : btDbvt::ICollide {
        btAlignedObjectArray<btDbvtProxy*> proxies;
        void Process(const btDbvtNode* leaf) override {
            proxies.push_back(static_cast<btDbvtProxy*>(leaf->data));
        }
    } left;
    if (crowd_.m_root != nullptr) btDbvt::enumLeaves(crowd_.m_root, left);
    for (int i = 0; i < left.proxies.size(); ++i) {
        crowd_.remove(left.proxies[i]->leaf);
        left.proxies[i]->~btDbvtProxy();
        btAlignedFree(left.proxies[i]);
    }
}

btBroadphaseProxy* CrowdBroadphase::createProxy(const btVector3& aabbMin, const btVector3& aabbMax,
                                                int shapeType, void* userPtr, int collisionFilterGroup,
                                                int collisionFilterMask, btDispatcher* dispatcher) {
    if ((collisionFilterGroup & crowd_groups_) == 0)
        return main_.createProxy(aabbMin, aabbMax, shapeType, userPtr, collisionFilterGroup,
                                 collisionFilterMask, dispatcher);
    void* memory = btAlignedAlloc(sizeof(btDbvtProxy), 16);
    auto* proxy =
        new (memory) btDbvtProxy(aabbMin, aabbMax, userPtr, collisionFilterGroup, collisionFilterMask);
    // One numbering with the dbvt's proxies: the pair cache keys and orders pairs by it.
    proxy->m_uniqueId = ++main_.m_gid;
    proxy->stage = kCrowdStage;
    proxy->leaf = crowd_.insert(btDbvtVolume::FromMM(aabbMin, aabbMax), proxy);
    crowd_moved_ = true;
    return proxy;
}

void CrowdBroadphase::destroyProxy(btBroadphaseProxy* absproxy, btDispatcher* dispatcher) {
    if (!in_crowd(absproxy)) {
        main_.destroyProxy(absproxy, dispatcher);
        return;
    }
    auto* proxy = static_cast<btDbvtProxy*>(absproxy);
    crowd_.remove(proxy->leaf);
    main_.getOverlappingPairCache()->removeOverlappingPairsContainingProxy(proxy, dispatcher);
    proxy->~btDbvtProxy();
    btAlignedFree(proxy);
    crowd_moved_ = true;
}

void CrowdBroadphase::setAabb(btBroadphaseProxy* absproxy, const btVector3& aabbMin, const btVector3& aabbMax,
                              btDispatcher* dispatcher) {
    if (!in_crowd(absproxy)) {
        main_.setAabb(absproxy, aabbMin, aabbMax, dispatcher);
        return;
    }
    auto* proxy = static_cast<btDbvtProxy*>(absproxy);
    // The leaf keeps a margin and is refitted only once the box leaves it. Wider than the dbvt's
    // own: a walking enemy would leave that every step, and a crowd leaf is only ever tested
    // against the few others, so a fatter box costs little.
    btDbvtVolume box = btDbvtVolume::FromMM(aabbMin, aabbMax);
    if (crowd_.update(proxy->leaf, box, kCrowdMargin)) crowd_moved_ = true;
    proxy->m_aabbMin = aabbMin;
    proxy->m_aabbMax = aabbMax;
}

void CrowdBroadphase::getAabb(btBroadphaseProxy* proxy, btVector3& aabbMin, btVector3& aabbMax) const {
    aabbMin = proxy->m_aabbMin;
    aabbMax = proxy->m_aabbMax;
}

void CrowdBroadphase::rayTest(const btVector3& rayFrom, const btVector3& rayTo,
                              btBroadphaseRayCallback& rayCallback, const btVector3& aabbMin,
                              const btVector3& aabbMax) {
    main_.rayTest(rayFrom, rayTo, rayCallback, aabbMin, aabbMax);
    if (crowd_.m_root == nullptr) return;
    LeafVisitor visitor(rayCallback);
    crowd_.rayTestInternal(crowd_.m_root, rayFrom, rayTo, rayCallback.m_rayDirectionInverse,
                           rayCallback.m_signs, rayCallback.m_lambda_max, aabbMin, aabbMax, ray_stack_,
                           visitor);
}

void CrowdBroadphase::aabbTest(const btVector3& aabbMin, const btVector3& aabbMax,
                               btBroadphaseAabbCallback& callback) {
    main_.aabbTest(aabbMin, aabbMax, callback);
    if (crowd_.m_root == nullptr) return;
    LeafVisitor visitor(callback);
    crowd_.collideTV(crowd_.m_root, btDbvtVolume::FromMM(aabbMin, aabbMax), visitor);
}

void CrowdBroadphase::calculateOverlappingPairs(btDispatcher* dispatcher) {
    // The dbvt's pass also drops pairs whose boxes parted, crowd pairs among them.
    if (crowd_moved_) main_.m_needcleanup = true;
    crowd_moved_ = false;
    main_.calculateOverlappingPairs(dispatcher);
    if (crowd_.m_root == nullptr) return;
    crowd_.optimizeIncremental(1);
    PairAdder adder(main_);
    for (btDbvt& set : main_.m_sets)
        if (set.m_root != nullptr) crowd_.collideTTpersistentStack(set.m_root, crowd_.m_root, adder);
}

void CrowdBroadphase::getBroadphaseAabb(btVector3& aabbMin, btVector3& aabbMax) const {
    main_.getBroadphaseAabb(aabbMin, aabbMax);
    if (crowd_.m_root == nullptr) return;
    aabbMin.setMin(crowd_.m_root->volume.Mins());
    aabbMax.setMax(crowd_.m_root->volume.Maxs());
}

}  // namespace vezu
