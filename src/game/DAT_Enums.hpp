#pragma once

#include "platform/content/EnumNames.hpp"

namespace vezu {

// The game's shared enumerations; a value's number is what content and the runner pass.
struct DAT_Enums {
    // The value is the scene number; scene 0 is the title scene.
    enum class gamestate { Opening = 0, Level1 = 1, Level2 = 2, Level3 = 3, Level4 = 4 };
    enum class levelstate { SceneStart = 0, LevelGame = 1, SceneEnd = 2, BossFight = 3, LevelEnd = 4 };
    // Indexes MGR_UI's pnl_groups; 5 has no panel of its own.
    enum class panelstate {
        Title = 0,
        Game = 1,
        Controls = 2,
        Menu = 3,
        TheFilm = 4,
        Fade = 6,
        Died = 7,
        Win = 8,
        Difficulty = 9
    };
    enum class difficulty { normal = 0, easier = 1, casual = 2 };
};

}  // namespace vezu

VEZU_ENUM(vezu::DAT_Enums::gamestate, {"Opening", 0}, {"Level1", 1}, {"Level2", 2}, {"Level3", 3},
          {"Level4", 4});
VEZU_ENUM(vezu::DAT_Enums::levelstate, {"SceneStart", 0}, {"LevelGame", 1}, {"SceneEnd", 2}, {"BossFight", 3},
          {"LevelEnd", 4});
VEZU_ENUM(vezu::DAT_Enums::panelstate, {"Title", 0}, {"Game", 1}, {"Controls", 2}, {"Menu", 3},
          {"TheFilm", 4}, {"Fade", 6}, {"Died", 7}, {"Win", 8}, {"Difficulty", 9});
VEZU_ENUM(vezu::DAT_Enums::difficulty, {"normal", 0}, {"easier", 1}, {"casual", 2});
