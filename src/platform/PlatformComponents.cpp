#include "platform/PlatformComponents.hpp"

#include "platform/Schema.hpp"
#include "platform/World.hpp"

namespace vezu {

// Each facility adds its line here.
void register_platform_components(ComponentRegistry& registry) { (void)registry; }

void install_platform_services(World& world) { (void)world; }

}  // namespace vezu
