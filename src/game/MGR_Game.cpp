/*
 * Steers the run from scene to scene. A scene load reaches OnSceneLoaded, which resets time scale,
 * buttons and scores and, through SceneCheck, starts the sequence for the title (scene 0) or for a
 * level. The next load is asked for by btn_LevelLoad, which first waits 3 seconds behind the fade,
 * or by Level_Next, which does not wait.
 */
#include "game/MGR_Game.hpp"

#include "platform/anim/ClipPlayer.hpp"
#include "platform/content/Schema.hpp"
#include "platform/scene/World.hpp"
#include "ui/MGR_UI.hpp"

namespace vezu {

Ref<MGR_Game> MGR_Game::i;

void MGR_Game::describe(Schema<MGR_Game>& s) {
    s.field("sceneIs", &MGR_Game::sceneIs)
        .op("btn_LevelLoad", &MGR_Game::btn_LevelLoad)
        .op("Level_Next", &MGR_Game::Level_Next)
        .op("Footsteps", &MGR_Game::Footsteps);
}

void MGR_Game::on_created() {
    if (!i) {
        world().keep_on_load(object());
        i = this;
    } else {
        // A later scene's copy goes at once, before it could subscribe to scene loads.
        world().destroy_now(object());
    }
    if (!store().has("ver")) {
        ver = 1.0f;
        store().set_float("ver", 1.0f);
    } else {
        ver = store().get_float("ver", 1.0f);
    }
}

void MGR_Game::on_enabled() {
    scenes().loaded.subscribe(this, [this](int scene) { OnSceneLoaded(scene); });
}

void MGR_Game::on_disabled() {
    scenes().loaded.unsubscribe(this);
}

void MGR_Game::OnSceneLoaded(int) {
    clock().set_time_scale(1.0);
    if (MGR_UI::i) {
        MGR_UI::i->ButtonsOn();
        MGR_UI::i->ResetScores();
    } else {
        log().line("MGR_Game.OnSceneLoaded: the scene has no MGR_UI; buttons and scores left alone");
    }
    SceneCheck();
}

void MGR_Game::SceneCheck() {
    // Comes first so that a Level_Close or Level_Load still waiting cannot close panels or load
    // again in the new scene.
    stop_all_sequences();
    sceneIs = scenes().active_index();
    if (sceneIs != 0) {
        start_sequence(Level_Adventure());
    } else {
        // A level started from the title finds rpl at 0, which lets MGR_Level play its intro.
        store().set_int("rpl", 0);
        start_sequence(Level_Opening());
    }
}

Sequence MGR_Game::Level_Opening() {
    using P = DAT_Enums::panelstate;
    MGR_UI* ui = MGR_UI::i.get();
    if (ui) ui->PanelOffAll();
    if (!audio().is_playing("aud_soundtrack")) audio().play("aud_soundtrack");
    SceneObject* camera = world().find_with_tag("MainCamera");
    if (ClipPlayer* player = camera ? camera->get<ClipPlayer>() : nullptr)
        player->play("ani_camera_zoom");
    else
        log().line("MGR_Game.Level_Opening: no main camera with a clip player for \"ani_camera_zoom\"");
    if (ui) ui->PanelOff(P::Fade, MGR_UI::cliplength::l);
    co_await wait(3.0);
    // Looked up anew, because the MGR_UI held before the wait may be gone 3 seconds later.
    if (MGR_UI::i) MGR_UI::i->PanelOn(P::Title);
}

Sequence MGR_Game::Level_Adventure() {
    if (MGR_UI::i) MGR_UI::i->PanelOff(DAT_Enums::panelstate::Fade, MGR_UI::cliplength::s);
    co_await wait(1.5);
}

Sequence MGR_Game::Level_Close() {
    using P = DAT_Enums::panelstate;
    if (MGR_UI::i) MGR_UI::i->PanelOn(P::Fade);
    if (sceneIs == 0) audio().stop("aud_soundtrack", 1.0);
    co_await wait(3.0);
    for (P p : {P::Title, P::Game, P::Controls, P::Menu, P::TheFilm})
        if (MGR_UI::i) MGR_UI::i->PanelOff(p, MGR_UI::cliplength::n);
}

Sequence MGR_Game::Level_Load(int index) {
    if (MGR_UI::i) MGR_UI::i->ButtonsOff();
    audio().play("sys_button_a");
    if (MGR_UI::i) MGR_UI::i->btn_PnlClose(index);
    // The wait below matches Level_Close's own 3 seconds, which gives the fade its time before the
    // load.
    start_sequence(Level_Close());
    co_await wait(3.0);
    scenes().load(index);
}

void MGR_Game::btn_LevelLoad(int index) {
    start_sequence(Level_Load(index));
}

void MGR_Game::Level_Next() {
    sceneIs += 1;
    // Stored before the wrap below: leaving scene 3 stores 4 and loads scene 0, while leaving
    // scene 1 stores 2 and loads scene 2.
    store().set_int("lck", sceneIs);
    // Its first step shows the fade panel; the load below ends it before its wait is over.
    start_sequence(Level_Close());
    if (sceneIs > 3) sceneIs = 0;
    scenes().load(sceneIs);
}

void MGR_Game::Footsteps() {
    audio().play("sfx_footstep_med");
}

}  // namespace vezu
