#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "game/DAT_Enums.hpp"
#include "platform/content/EnumNames.hpp"
#include "platform/content/SchemaFwd.hpp"
#include "platform/scene/Behaviour.hpp"
#include "platform/scene/SceneObject.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Text.hpp"
#include "ui/GUI_HealthBar.hpp"

namespace vezu {

class GUI_HealthBar;
class PanelGroup;

// The user-interface manager of a scene: panels, buttons, the difficulty choice, the lock
// overlays of the level buttons, and the score display.
class MGR_UI : public Behaviour {
    VEZU_COMPONENT(MGR_UI)
public:
    enum class cliplength { n = 0, s = 1, l = 2 };
    enum class iconcharacter { Vezu = 0, Judy = 1, Lenny = 2, Boss = 3 };

    static Ref<MGR_UI> i;

    std::vector<Ref<SceneObject>> pnl_groups;
    std::vector<Ref<SceneObject>> lck_groups;
    std::vector<Ref<SceneObject>> icn_groups;
    std::vector<Ref<GUI_HealthBar>> hea_groups;
    std::vector<Ref<Button>> all_buttons;
    Ref<SceneObject> pnl_instructions;
    Ref<SceneObject> pnl_scores;
    Ref<Text> txt_currentscore;
    Ref<Text> txt_highscore;
    // The button that opens the game's web page: switched off while the content sets no address
    // (settings.json "website").
    Ref<SceneObject> btn_website;

    static void describe(Schema<MGR_UI>& s);

    void PanelOn(DAT_Enums::panelstate panel);
    void PanelOff(DAT_Enums::panelstate panel, cliplength time);
    void PanelOffAll();
    void ButtonsOff();
    void ButtonsOn();
    void btn_PnlcOpen(int index);
    void btn_PnlClose(int index);
    void btn_Difficulty(int index);
    void btn_GotIt();
    void btn_HellYeah();
    void btn_Website();
    void btn_AttackLight();
    void btn_AttackHeavy();
    void btn_Sidestep_Left();
    void btn_Sidestep_Right();
    void btn_Sidetep();
    void LockCheck();
    // Brings in a boss's portrait and prepares its bar with the boss's health.
    void IconOn(iconcharacter who);
    // Fades out the boss portraits (Judy, Lenny, Boss) that are showing.
    void IconOff();
    void UpdateHealthbar(iconcharacter who, int damage, int health);

    int TallyScore(int points);
    void ResetScores();

    int current_score() const { return currentscore; }
    int high_score() const { return highscore; }

protected:
    void on_created() override;
    void on_enabled() override;
    void on_disabled() override;
    void on_start() override;

private:
    Sequence TimeStart();
    Sequence ie_HellYeah();
    Sequence ScoreSound();
    void OnSceneLoaded(int scene);
    // The content's web address; empty when it sets none.
    const std::string& website() const;
    std::string score_separator() const;

    // The panel at `index`, or nullptr after a log line naming the list and the index.
    SceneObject* panel_at(int index, const char* operation);
    PanelGroup* group_of(SceneObject& panel, const char* operation);
    GUI_HealthBar* bar_at(iconcharacter who, const char* operation);
    void play_clip(SceneObject& panel, const char* clip, const char* operation);
    void stop_fade(SceneObject& panel);
    bool hide_at_once(int index, const char* operation);
    bool show_at_once(int index, const char* operation);
    bool close_panel(int index, const char* operation);
    void set_buttons(bool on);

    bool bool_alert = false;
    bool bool_first = false;
    int currentscore = 0;
    int highscore = 0;
};

// The score format "0,0": at least two digits, the separator (in English a comma) between groups
// of three (5 -> 05, 1234 -> 1,234).
std::string format_score(int value, std::string_view separator = ",");

}  // namespace vezu

VEZU_ENUM(vezu::MGR_UI::cliplength, {"n", 0}, {"s", 1}, {"l", 2});
VEZU_ENUM(vezu::MGR_UI::iconcharacter, {"Vezu", 0}, {"Judy", 1}, {"Lenny", 2}, {"Boss", 3});
