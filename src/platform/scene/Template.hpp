#pragma once

#include <functional>
#include <memory>
#include <string>

namespace vezu {

class SceneObject;
class World;

// An object tree that can be created any number of times. Its builder makes the tree dormant
// under `parent` (or as a root) and returns its root; the world then places and awakens it.
struct Template {
    std::string name;
    std::function<SceneObject&(World&, SceneObject* parent)> build;
};

using TemplateRef = std::shared_ptr<const Template>;

}  // namespace vezu
