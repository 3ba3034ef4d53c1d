#pragma once

namespace vezu {

class ComponentRegistry;
class World;

// Registers every engine component type that content may name (canvas elements, clip players...).
void register_platform_components(ComponentRegistry& registry);

// Creates the engine facilities a game world needs (canvas, input, clips...) as world services.
void install_platform_services(World& world);

}  // namespace vezu
