/*
 * Gathers the game's component classes in one place, so that names in the content can be matched
 * to C++ types. A world is prepared in one call, which passes the registry through the platform's
 * own registration, installs services on the world and then adds the game's classes one by one. A
 * second, separate call looks at the world's scene list and fills in a start scene where there is
 * none.
 */
#include "game/GameRegistry.hpp"

#include "camera/CAM_SmoothFollow.hpp"
#include "camera/CTL_CameraFollow.hpp"
#include "camera/TOL_VirtualDirections.hpp"
#include "enemy/ITM_Projectile.hpp"
#include "enemy/ITM_Ranged.hpp"
#include "enemy/MGR_Enemy.hpp"
#include "enemy/MGR_EnemyHit.hpp"
#include "enemy/TOL_EnemyGui.hpp"
#include "enemy/TOL_ExtraDrop.hpp"
#include "enemy/TOL_SightCast.hpp"
#include "enemy/TOL_WanderRoot.hpp"
#include "game/MGR_Game.hpp"
#include "game/MGR_Scene.hpp"
#include "game/TOL_DontDestroyOnLoad.hpp"
#include "level/ITM_Strobe.hpp"
#include "level/MGR_Level.hpp"
#include "level/MGR_Set.hpp"
#include "level/MGR_UI_Level.hpp"
#include "level/SpawnGroup.hpp"
#include "level/TOL_SpawnSector.hpp"
#include "platform/PlatformComponents.hpp"
#include "platform/content/Schema.hpp"
#include "platform/scene/World.hpp"
#include "player/CTL_Controller.hpp"
#include "player/ITM_FootStrike.hpp"
#include "player/ITM_Melee.hpp"
#include "player/MGR_Character.hpp"
#include "player/MGR_Vezu_d.hpp"
#include "player/TOL_ActiveCheck.hpp"
#include "player/TOL_FaceLock.hpp"
#include "player/TOL_HealthStrike.hpp"
#include "tools/Rotator.hpp"
#include "tools/TOL_EditShow.hpp"
#include "tools/TOL_OffTimer.hpp"
#include "ui/GUI_ButtonClickCounter.hpp"
#include "ui/GUI_Fade.hpp"
#include "ui/GUI_FlexibleGrid.hpp"
#include "ui/GUI_HealthBar.hpp"
#include "ui/GUI_LookAt.hpp"
#include "ui/MGR_UI.hpp"

namespace vezu {

void register_game(World& world, ComponentRegistry& registry) {
    // The platform calls act on two different objects: this one fills the registry, the next
    // prepares the world itself. A new game component needs both its header included above and an
    // add line below.
    register_platform_components(registry);
    install_platform_services(world);
    registry.add<MGR_Game>();
    registry.add<TOL_DontDestroyOnLoad>();
    registry.add<MGR_Scene>();
    registry.add<MGR_UI>();
    registry.add<MGR_Level>();
    registry.add<MGR_Set>();
    registry.add<MGR_UI_Level>();
    registry.add<ITM_Strobe>();
    registry.add<SpawnGroup>();
    registry.add<TOL_SpawnSector>();
    registry.add<MGR_Enemy>();
    registry.add<MGR_EnemyHit>();
    registry.add<TOL_SightCast>();
    registry.add<TOL_WanderRoot>();
    registry.add<TOL_ExtraDrop>();
    registry.add<TOL_EnemyGui>();
    registry.add<ITM_Ranged>();
    registry.add<ITM_Projectile>();
    registry.add<MGR_Character>();
    registry.add<CTL_Controller>();
    registry.add<ITM_Melee>();
    registry.add<TOL_ActiveCheck>();
    registry.add<TOL_FaceLock>();
    registry.add<ITM_FootStrike>();
    registry.add<TOL_HealthStrike>();
    registry.add<MGR_Vezu_d>();
    registry.add<Rotator>();
    registry.add<TOL_OffTimer>();
    registry.add<TOL_EditShow>();
    registry.add<GUI_Fade>();
    registry.add<GUI_HealthBar>();
    registry.add<GUI_FlexibleGrid>();
    registry.add<GUI_LookAt>();
    registry.add<GUI_ButtonClickCounter>();
    registry.add<CAM_SmoothFollow>();
    registry.add<CTL_CameraFollow>();
    registry.add<TOL_VirtualDirections>();
}

void add_placeholder_scenes(World& world) {
    // Either match is enough to leave the list alone: a scene 0 under another name, or a "title"
    // under another number such as 3, keeps the placeholder out, so neither the number nor the
    // name is taken twice. The test sees just the scenes added so far, so the content's own scenes
    // have to be in place before this call. The builder is an empty function, so the scene starts
    // with no objects.
    if (!world.scenes().has(0) && !world.scenes().has(std::string("title")))
        world.scenes().add(0, "title", [](World&) {});
}

}  // namespace vezu
