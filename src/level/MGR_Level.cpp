#include "level/MGR_Level.hpp"

#include "platform/World.hpp"
#include "player/MGR_Character.hpp"

namespace vezu {

Ref<MGR_Level> MGR_Level::i;

void MGR_Level::describe(Schema<MGR_Level>& s) {
    s.field("level", &MGR_Level::level)
        .field("caras", &MGR_Level::caras)
        .field("endless", &MGR_Level::endless)
        .op("StartWaves", &MGR_Level::StartWaves);
}

void MGR_Level::on_created() {
    if (!i) i = this;
}

void MGR_Level::StartWaves() { log().line("MGR_Level.StartWaves"); }

}  // namespace vezu
