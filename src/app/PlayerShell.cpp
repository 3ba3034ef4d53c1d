/*
 * Runs the player's own pages over the game: pause, options and the question before a reset, along
 * with the two buttons that open them. items() lays out the current page anew at each call, and
 * drawing, hit tests, taps and scripted clicks all work from that list, so what is drawn and what
 * can be pressed agree. act() changes the page or the options at once, but what it asks of the
 * game (restart, quit, reset) is only noted in ask_. on_input() carries that request out later, so
 * it has to be called after the presses for them to reach the world.
 */
#include "app/PlayerShell.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>

#include <fmt/format.h>

#include "platform/content/Content.hpp"
#include "platform/content/ContentJson.hpp"
#include "platform/content/FieldEdit.hpp"
#include "platform/content/Schema.hpp"
#include "platform/content/ScriptStep.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Canvas.hpp"
#include "platform/ui/CanvasSystem.hpp"
#include "platform/ui/PanelGroup.hpp"

namespace vezu::app {

namespace {

using schema_detail::describe_json;

// The game's own panel look: dark translucent panels, teal buttons, pale text.
const glm::vec3 kPanel{0.005f, 0.009f, 0.014f};
const glm::vec3 kButton{0.027f, 0.552f, 0.468f};
const glm::vec3 kDanger{0.55f, 0.06f, 0.05f};
constexpr float kButtonHeight = 104.0f;  // canvas units: above the 88 px a thumb needs at 1080p

// Two or three numbers are accepted, but only the first two are used: [10, 20, 5] gives (10, 20,
// 0). file and ptr serve only to name the place in the error.
glm::vec3 read_vec(const Json& j, const std::string& file, const std::string& ptr) {
    if (!j.is_array() || j.size() < 2 || j.size() > 3 ||
        !std::all_of(j.begin(), j.end(), [](const Json& v) { return v.is_number(); }))
        throw ContentError(file, ptr, "expected [x, y] numbers, got " + describe_json(j));
    glm::vec3 v{j[0].get<float>(), j[1].get<float>(), 0.0f};
    // Checked after the narrowing to float: 1e300 is a finite double but does not fit a float.
    if (!std::isfinite(v.x) || !std::isfinite(v.y)) throw ContentError(file, ptr, "expected finite numbers");
    return v;
}

ShellLayout::Control read_control(const Json& j, const std::string& file, const std::string& ptr) {
    if (!j.is_object()) throw ContentError(file, ptr, "expected an object, got " + describe_json(j));
    expect_keys(file, ptr, j, {"shown_with", "anchor_min", "anchor_max", "pivot", "position", "size"},
                "a shell control");
    // A key that is not given leaves its field at the Control's default; only shown_with is
    // required.
    ShellLayout::Control c;
    auto shown = j.find("shown_with");
    if (shown == j.end() || !shown->is_string() || shown->get<std::string>().empty())
        throw ContentError(file, ptr + "/shown_with", "expected the path of the panel it shows with");
    c.shown_with = shown->get<std::string>();
    // The table points straight into c, so the loop below fills the control in place, and an error
    // names the key that failed, such as /pause_button/size.
    const std::pair<const char*, glm::vec3*> vecs[] = {{"anchor_min", &c.anchor_min},
                                                       {"anchor_max", &c.anchor_max},
                                                       {"pivot", &c.pivot},
                                                       {"position", &c.position},
                                                       {"size", &c.size}};
    for (const auto& [key, out] : vecs)
        if (auto it = j.find(key); it != j.end()) *out = read_vec(*it, file, ptr + "/" + key);
    if (c.size.x < 0.0f || c.size.y < 0.0f)
        throw ContentError(file, ptr + "/size", "expected a size of 0 or more");
    return c;
}

}  // namespace

// Every key but the version may be left out, and a missing file gives the default layout. root
// says where to read; display is only the name shown in errors. Anything malformed throws
// ContentError, so a caller never gets a half-read layout.
ShellLayout load_shell_layout(const std::string& root, const std::string& display) {
    const std::filesystem::path file = std::filesystem::path(root) / "shell.json";
    std::error_code ec;
    // The link itself is looked at, so a dangling link does not pass for a missing file; it goes
    // on to the reader below instead of quietly giving the defaults.
    if (std::filesystem::symlink_status(file, ec).type() == std::filesystem::file_type::not_found) return {};
    const Json j = parse_content_json(display, read_file_in_content(root, "shell.json", display));
    if (!j.is_object()) throw ContentError(display, "", "expected an object");
    expect_keys(display, "", j,
                {"version", "pause_scenes", "back_action", "pause_button", "options_button", "rumble"},
                "the shell's layout");
    if (auto v = j.find("version"); v == j.end() || !fits_int(*v) || v->get<int>() != 1)
        throw ContentError(display, "/version", "expected 1");
    ShellLayout layout;
    if (auto scenes = j.find("pause_scenes"); scenes != j.end()) {
        if (!scenes->is_array())
            throw ContentError(display, "/pause_scenes", "expected a list of scene numbers");
        // Walked by index so that an error can point at the entry: a bad third number is reported
        // at /pause_scenes/2.
        for (std::size_t k = 0; k < scenes->size(); ++k) {
            if (!fits_int((*scenes)[k]))
                throw ContentError(display, "/pause_scenes/" + std::to_string(k), "expected a scene number");
            layout.pause_scenes.push_back((*scenes)[k].get<int>());
        }
    }
    if (auto a = j.find("back_action"); a != j.end()) {
        if (!a->is_string()) throw ContentError(display, "/back_action", "expected an action of input.json");
        layout.back_action = a->get<std::string>();
    }
    if (auto c = j.find("pause_button"); c != j.end())
        layout.pause_button = read_control(*c, display, "/pause_button");
    if (auto c = j.find("options_button"); c != j.end())
        layout.options_button = read_control(*c, display, "/options_button");
    if (auto r = j.find("rumble"); r != j.end()) {
        if (!r->is_object())
            throw ContentError(display, "/rumble", "expected {\"cue\": {\"strength\", \"ms\"}}");
        for (auto it = r->begin(); it != r->end(); ++it) {
            const std::string ptr = "/rumble/" + it.key();
            if (!it->is_object())
                throw ContentError(display, ptr, "expected {\"strength\": 0..1, \"ms\": 1..1000}");
            expect_keys(display, ptr, *it, {"strength", "ms"}, "a rumble");
            ShellLayout::Rumble rumble;
            auto s = it->find("strength");
            // The range is written as a negated "inside" test, so a value that compares false with
            // everything, like NaN, would be refused too.
            if (s == it->end() || !s->is_number() || !(s->get<double>() >= 0.0 && s->get<double>() <= 1.0))
                throw ContentError(display, ptr + "/strength", "expected a strength from 0 to 1");
            auto ms = it->find("ms");
            if (ms == it->end() || !fits_int(*ms) || ms->get<int>() < 1 || ms->get<int>() > 1000)
                throw ContentError(display, ptr + "/ms", "expected 1 to 1000 milliseconds");
            rumble.strength = s->get<float>();
            rumble.ms = ms->get<int>();
            // The key is the cue's name. The entry is stored only after both of its numbers have
            // passed.
            layout.rumble[it.key()] = rumble;
        }
    }
    return layout;
}

PlayerShell::PlayerShell(World& world, const ComponentRegistry& registry, ShellLayout layout,
                         std::vector<std::string> back_presses, OptionsFile& options)
    : world_(world),
      registry_(registry),
      layout_(std::move(layout)),
      back_presses_(std::move(back_presses)),
      options_(options) {}

void PlayerShell::set_changed(Changed changed) {
    changed_ = std::move(changed);
    // The listener is told the current options at once, so what it controls starts in step with
    // them and need not be set up separately.
    if (changed_) changed_(options_.options());
}

// Compares scene numbers with the layout's list. An empty list means no scene can be paused.
bool PlayerShell::pausing_scene() const {
    const int scene = world_.scenes().active_index();
    return std::find(layout_.pause_scenes.begin(), layout_.pause_scenes.end(), scene) !=
           layout_.pause_scenes.end();
}

// Finds the game button that a back press should tap. The paths are tried in their listed order,
// and the first one that is active, takes clicks and is hit at its own centre wins. Null means
// that no listed button can be reached, which is what lets takes_back() open the pause page.
SceneObject* PlayerShell::back_button() const {
    CanvasSystem* canvas = world_.service<CanvasSystem>();
    if (canvas == nullptr) return nullptr;
    // Laid out before the rectangles are read and picked below, so that both work on the current
    // layout.
    canvas->layout();
    for (const std::string& path : back_presses_) {
        SceneObject* o = world_.find(path);
        if (o == nullptr || !o->active()) continue;
        const Button* b = o->get<Button>();
        if (b == nullptr || !b->takes_clicks()) continue;
        const auto rect = UiRect::screen_rect_of(*o);
        // Picking at the centre skips a button that lies under something else: the canvas then
        // answers with the object on top.
        if (rect && canvas->pick(rect->center()) == o) return o;
    }
    return nullptr;
}

// An open page of the shell always takes the press. With none open, the shell takes it only in a
// pausing scene where no button of the game's could answer it.
bool PlayerShell::takes_back() const {
    if (page_ != Page::none) return true;
    // An open page of the game's (the menu, the instructions, the win panel) closes first.
    return pausing_scene() && back_button() == nullptr;
}

bool PlayerShell::back() {
    if (!takes_back()) return false;
    // Recorded only once the press is known to be the shell's, and before the page changes.
    record("escape");
    switch (page_) {
        case Page::none:
            page_ = Page::pause;
            break;
        case Page::pause:
            page_ = Page::none;
            break;
        case Page::options:
            // Options can be opened from the pause page or straight from the game, so it closes to
            // the one that act() noted.
            page_ = options_from_;
            break;
        case Page::confirm_reset:
            page_ = Page::options;
            break;
    }
    return true;
}

void PlayerShell::scripted_back() {
    if (back()) return;
    // The game's, as in a window: the first listed button that would take a touch is tapped.
    if (SceneObject* button = back_button())
        if (CanvasSystem* canvas = world_.service<CanvasSystem>()) canvas->click(*button, 1);
}

float PlayerShell::scale() const {
    // The game's canvas is scaled to the screen by its height; the shell keeps to it.
    if (const SceneObject* ui = world_.find("UI"))
        if (const Canvas* c = ui->get<Canvas>(); c && !c->in_world() && c->scale() > 0.0f) return c->scale();
    // Without a usable canvas the height decides against 1080: a screen 2160 high gives 2. Before
    // a screen size is known, the factor is 1.
    return screen_.y > 0.0f ? screen_.y / 1080.0f : 1.0f;
}

// A control follows a panel of the game's: it shows while that panel exists, is active and, if it
// has a PanelGroup, is more than half opaque. During a fade it therefore appears or vanishes as
// the opacity crosses 0.5.
bool PlayerShell::control_shown(const ShellLayout::Control& c) const {
    if (c.shown_with.empty()) return false;
    const SceneObject* panel = world_.find(c.shown_with);
    if (panel == nullptr || !panel->active()) return false;
    const PanelGroup* group = panel->get<PanelGroup>();
    return group == nullptr || group->opacity > 0.5f;
}

// Uses the same anchor rules as the game's own UI, with the whole screen as the parent. No value
// means the control is hidden, so it is neither drawn nor tappable.
std::optional<ScreenRect> PlayerShell::control_rect(const ShellLayout::Control& c) const {
    if (!control_shown(c)) return std::nullopt;
    UiRect r;
    r.anchor_min = c.anchor_min;
    r.anchor_max = c.anchor_max;
    r.pivot = c.pivot;
    r.position = c.position;
    r.size = c.size;
    return r.rect_in({{0.0f, 0.0f}, screen_}, scale());
}

// Looks the key up in the content's strings, with the English text handed over as the fallback,
// and uses the English alone in a world without content. Only the first {} is replaced: "Mute: {}"
// with "on" gives "Mute: on". A text without {} is returned as it is and the value is left out.
std::string PlayerShell::say(std::string_view key, std::string_view english, const std::string& value) const {
    const ContentLibrary* content = world_.service<ContentLibrary>();
    std::string text = content != nullptr ? content->strings().text(key, english) : std::string(english);
    // Filled by hand, not by a format string: a translator's stray brace never throws.
    if (auto at = text.find("{}"); at != std::string::npos) text.replace(at, 2, value);
    return text;
}

// The order of the list matters. A page's background comes first, because boxes() gives the panel
// look to the first item without a label, and tap() acts on the first button that contains the
// point. Items that are not buttons have an empty name.
std::vector<PlayerShell::Item> PlayerShell::items() const {
    std::vector<Item> out;
    const float s = scale();
    const glm::vec2 centre = screen_ * 0.5f;
    // Offsets and sizes are in canvas units from the screen's centre, with y growing upwards. At
    // scale 1 on a 1920 by 1080 screen, offset (0, 140) and size (560, 104) give a rectangle from
    // (680, 628) to (1240, 732).
    auto at = [&](const std::string& name, glm::vec2 offset, glm::vec2 size, const std::string& label,
                  bool button = true, float text = 40.0f) {
        const glm::vec2 c = centre + offset * s;
        out.push_back({name, {c - size * s * 0.5f, c + size * s * 0.5f}, label, button, text});
    };
    const PlayerOptions& o = options_.options();
    auto on_off = [this](bool on) { return on ? say("shell.on", "on") : say("shell.off", "off"); };
    switch (page_) {
        case Page::none:
            // The pause button needs both a pausing scene and its panel; the options button below
            // needs only its panel, so it can show in any scene.
            if (pausing_scene())
                if (auto r = control_rect(layout_.pause_button))
                    out.push_back({"Shell/PauseButton", *r, say("shell.pause_button", "II")});
            if (auto r = control_rect(layout_.options_button))
                out.push_back({"Shell/OptionsButton", *r, say("shell.options", "Options")});
            return out;
        case Page::pause: {
            at("", {0.0f, 0.0f}, {760.0f, 780.0f}, "", false);
            at("", {0.0f, 290.0f}, {700.0f, 100.0f}, say("window.paused", "Paused"), false, 64.0f);
            const char* names[] = {"Shell/Pause/Resume", "Shell/Pause/Restart", "Shell/Pause/Options",
                                   "Shell/Pause/Quit"};
            const std::string labels[] = {
                say("shell.resume", "Resume"), say("shell.restart", "Restart level"),
                say("shell.options", "Options"), say("shell.quit", "Quit to title")};
            // The centres lie at 140, 10, -120 and -250. A step of 130 leaves 26 units between
            // buttons 104 high.
            for (int k = 0; k < 4; ++k)
                at(names[k], {0.0f, 140.0f - 130.0f * static_cast<float>(k)}, {560.0f, kButtonHeight},
                   labels[k]);
            return out;
        }
        case Page::options: {
            // Two volumes with their steps, then the switches two by two, then Back: one screen
            // high at any shape, every control a thumb's size.
            std::vector<std::pair<std::string, std::string>> switches = {
                {"Shell/Options/Mute", say("shell.mute", "Mute: {}", on_off(o.mute))},
                {"Shell/Options/Vibration", say("shell.vibration", "Vibration: {}", on_off(o.vibration))},
                {"Shell/Options/TextSize",
                 say("shell.text_size", "Text size: {}",
                     say(std::string("shell.text_size.") + text_size_name(o.text_size),
                         text_size_name(o.text_size)))},
                {"Shell/Options/Quality",
                 say("shell.quality", "Quality: {}",
                     say(std::string("shell.quality.") + quality_name(o.quality), quality_name(o.quality)))},
            };
            // The switch is left out where fullscreen is not offered, so the list holds five
            // entries or six; the rows below are counted from it.
            if (fullscreen_offered_)
                switches.emplace_back("Shell/Options/Fullscreen",
                                      say("shell.fullscreen", "Fullscreen: {}", on_off(o.fullscreen)));
            switches.emplace_back("Shell/Options/Reset", say("shell.reset", "Reset progress"));
            const float row = 118.0f;
            // Two volume rows, the switches in pairs rounded up, and one row for Back. Five or six
            // switches both take three rows, which makes six in all and a height of 118 * 6 + 150
            // = 858 units.
            const float rows = 2.0f + std::ceil(static_cast<float>(switches.size()) / 2.0f) + 1.0f;
            const float height = row * rows + 150.0f;
            at("", {0.0f, 0.0f}, {1240.0f, height}, "", false);
            // y is a running centre line that steps down one row at a time. At height 858 the
            // title is at 359, the volumes at 221 and 103, the switches at -15, -133 and -251, and
            // Back at -369, inside the panel's lower edge at -429.
            float y = height * 0.5f - 70.0f;
            at("", {0.0f, y}, {900.0f, 90.0f}, say("shell.options", "Options"), false, 60.0f);
            y -= 20.0f;
            struct Volume {
                const char* name;
                const char* key;
                const char* english;
                int value;
            };
            const Volume volumes[] = {
                {"Music", "shell.music_volume", "Music volume: {}%", o.music_volume},
                {"Effects", "shell.effects_volume", "Effects volume: {}%", o.effects_volume}};
            for (const auto& [name, key, english, value] : volumes) {
                y -= row;
                at("", {-190.0f, y}, {560.0f, kButtonHeight}, say(key, english, std::to_string(value)),
                   false);
                at(fmt::format("Shell/Options/{}Down", name), {250.0f, y}, {150.0f, kButtonHeight}, "-");
                at(fmt::format("Shell/Options/{}Up", name), {430.0f, y}, {150.0f, kButtonHeight}, "+");
            }
            for (std::size_t k = 0; k < switches.size(); ++k) {
                // A new row starts at every even index, so the odd entry after it shares its line.
                if (k % 2 == 0) y -= row;
                // An entry left alone in the last row is centred: with five switches that is Reset
                // at index 4. Pairs sit at -295 and 295, which leaves 20 units between buttons 570
                // wide.
                const float x =
                    switches.size() - k == 1 && k % 2 == 0 ? 0.0f : (k % 2 == 0 ? -295.0f : 295.0f);
                at(switches[k].first, {x, y}, {570.0f, kButtonHeight}, switches[k].second);
            }
            y -= row;
            at("Shell/Options/Back", {0.0f, y}, {400.0f, kButtonHeight}, say("shell.back", "Back"));
            return out;
        }
        case Page::confirm_reset:
            at("", {0.0f, 0.0f}, {1100.0f, 560.0f}, "", false);
            at("", {0.0f, 180.0f}, {1000.0f, 90.0f}, say("shell.confirm", "Reset progress?"), false, 60.0f);
            at("", {0.0f, 60.0f}, {1000.0f, 80.0f},
               say("shell.confirm.line1", "Every level but the first locks again and the high score"), false,
               34.0f);
            at("", {0.0f, 10.0f}, {1000.0f, 80.0f},
               say("shell.confirm.line2", "goes back to 0. This cannot be undone."), false, 34.0f);
            at("Shell/Confirm/Reset", {-200.0f, -150.0f}, {340.0f, kButtonHeight},
               say("shell.confirm.reset", "Reset"));
            at("Shell/Confirm/Keep", {200.0f, -150.0f}, {340.0f, kButtonHeight},
               say("shell.confirm.keep", "Keep"));
            return out;
    }
    return out;
}

std::vector<ShellBox> PlayerShell::boxes() const {
    std::vector<ShellBox> out;
    const float s = scale();
    if (page_ != Page::none) out.push_back({{{0.0f, 0.0f}, screen_}, glm::vec3(0.0f), 0.55f, 0.0f, "", 0.0f});
    // Only the first item without a label becomes the panel. Text lines match neither branch below
    // and keep the box's default look, with no button or panel colour behind them.
    bool first_panel = true;
    for (const Item& item : items()) {
        ShellBox b;
        b.rect = item.rect;
        b.text = item.label;
        b.text_size = item.text * s;
        if (item.button) {
            // The one button that erases progress stands out in red.
            b.colour = item.name == "Shell/Confirm/Reset" ? kDanger : kButton;
            b.opacity = 0.92f;
            b.radius = 24.0f * s;
        } else if (first_panel && item.label.empty()) {
            b.colour = kPanel;
            // Above the darkened game a page must read on its own: the game's texts barely show.
            b.opacity = 0.96f;
            b.radius = 32.0f * s;
            first_panel = false;
        }
        out.push_back(std::move(b));
    }
    return out;
}

// An open page claims the whole screen, so a touch beside its buttons does not count as the
// game's. With no page open, only the shell's visible buttons are claimed.
bool PlayerShell::covers(const glm::vec2& at) const {
    if (page_ != Page::none) return true;
    for (const Item& item : items())
        if (item.button && item.rect.contains(at)) return true;
    return false;
}

// True means the touch was the shell's, even when it hit no button of an open page. The press is
// recorded before act() runs, and the loop stops there, since the page may have changed while the
// list still describes the old one.
bool PlayerShell::tap(const glm::vec2& at) {
    if (!covers(at)) return false;
    for (const Item& item : items())
        if (item.button && item.rect.contains(at)) {
            record(item.name);
            act(item.name);
            break;
        }
    return true;
}

// Presses by name instead of by place, through the same record and act steps as tap(). Only a
// button on the current page can be found, so a script has to open the page before pressing
// something on it.
std::string PlayerShell::click(const std::string& element) {
    for (const Item& item : items())
        if (item.button && item.name == element) {
            record(item.name);
            act(item.name);
            return "";
        }
    return "\"" + element + "\" is not shown now";
}

// Edits a copy and hands it to the options file, which compares it with what it holds and saves it
// if it differs. The listener is told afterwards even when the save failed, because the new
// options still hold for this run.
void PlayerShell::change(const std::function<void(PlayerOptions&)>& edit) {
    PlayerOptions o = options_.options();
    edit(o);
    options_.change(o);
    if (changed_) changed_(options_.options());
}

// Takes the name of a button from items(); the names here and there must stay the same, or a
// button would be shown and do nothing. Returns false for an unknown name. There is one slot for a
// request to the game, so a second one made before on_input() replaces the first.
bool PlayerShell::act(const std::string& name) {
    // The clamp matters for values that are not multiples of the step: a file may hold 95, which
    // goes up to 100 and not 105, and 5 goes down to 0.
    auto step = [](int& v, int by) { v = std::clamp(v + by, 0, 100); };
    using TS = PlayerOptions::TextSize;
    using Q = PlayerOptions::Quality;
    if (name == "Shell/PauseButton") {
        page_ = Page::pause;
    } else if (name == "Shell/OptionsButton") {
        // Has to be set whenever the options page is opened, here and from the pause page, because
        // both Back and the back press return to it.
        options_from_ = Page::none;
        page_ = Page::options;
    } else if (name == "Shell/Pause/Resume") {
        page_ = Page::none;
    } else if (name == "Shell/Pause/Restart") {
        page_ = Page::none;
        ask_ = Ask::restart;
    } else if (name == "Shell/Pause/Quit") {
        page_ = Page::none;
        ask_ = Ask::quit;
    } else if (name == "Shell/Pause/Options") {
        options_from_ = Page::pause;
        page_ = Page::options;
    } else if (name == "Shell/Options/MusicDown") {
        change([&](PlayerOptions& o) { step(o.music_volume, -PlayerOptions::kVolumeStep); });
    } else if (name == "Shell/Options/MusicUp") {
        change([&](PlayerOptions& o) { step(o.music_volume, PlayerOptions::kVolumeStep); });
    } else if (name == "Shell/Options/EffectsDown") {
        change([&](PlayerOptions& o) { step(o.effects_volume, -PlayerOptions::kVolumeStep); });
    } else if (name == "Shell/Options/EffectsUp") {
        change([&](PlayerOptions& o) { step(o.effects_volume, PlayerOptions::kVolumeStep); });
    } else if (name == "Shell/Options/Mute") {
        change([](PlayerOptions& o) { o.mute = !o.mute; });
    } else if (name == "Shell/Options/Vibration") {
        change([](PlayerOptions& o) { o.vibration = !o.vibration; });
    } else if (name == "Shell/Options/Fullscreen") {
        change([](PlayerOptions& o) { o.fullscreen = !o.fullscreen; });
    } else if (name == "Shell/Options/TextSize") {
        change([](PlayerOptions& o) {
            // Each press moves one on and wraps round: small, normal, large, small.
            o.text_size = o.text_size == TS::small    ? TS::normal
                          : o.text_size == TS::normal ? TS::large
                                                      : TS::small;
        });
    } else if (name == "Shell/Options/Quality") {
        change([](PlayerOptions& o) { o.quality = o.quality == Q::high ? Q::low : Q::high; });
    } else if (name == "Shell/Options/Reset") {
        page_ = Page::confirm_reset;
    } else if (name == "Shell/Options/Back") {
        page_ = options_from_;
    } else if (name == "Shell/Confirm/Reset") {
        // The progress is still there at this point; the store is changed when on_input() handles
        // the request.
        page_ = Page::options;
        ask_ = Ask::reset;
    } else if (name == "Shell/Confirm/Keep") {
        page_ = Page::options;
    } else {
        return false;
    }
    return true;
}

void PlayerShell::record(const std::string& name) {
    if (recorder_) recorder_(name);
}

// Runs an operation of a component by its names, so this file needs no game class. An unknown
// type, an operation that cannot be invoked or a world without such a component makes the call do
// nothing.
void PlayerShell::call(const std::string& type, const std::string& op, const Json& args) {
    const ComponentType* t = registry_.find(type);
    const OpInfo* info = t ? t->op(op) : nullptr;
    if (info == nullptr || !info->invoke) return;
    std::string why;
    Component* target = find_step_target(world_, registry_, "", type, why);
    if (target == nullptr) return;
    // An exception from the operation stops here, so a failed request does not end the run.
    try {
        info->invoke(*target, args);
    } catch (const std::exception& e) {
        // The page's request is lost, not the run; the game says in its log what went wrong.
        std::fprintf(stderr, "vezu: %s.%s from the pause page failed: %s\n", type.c_str(), op.c_str(),
                     e.what());
    }
}

void PlayerShell::on_input() {
    // The request is taken and cleared before it is carried out, so each one runs once even if
    // handling it leads to a new one.
    const Ask ask = ask_;
    ask_ = Ask::none;
    switch (ask) {
        case Ask::none:
            return;
        case Ask::restart:
            // The level's own reload, as after a death: the scene is built again, and it starts
            // where the restart mode it keeps says. Once per scene: a second ask during the
            // load it made asks for nothing.
            if (pausing_scene() && !left_scene_) world_.scenes().load(world_.scenes().active_index());
            left_scene_ = true;
            return;
        case Ask::quit:
            // As Escape quit a level before there was a pause page.
            if (pausing_scene() && !left_scene_) call("MGR_Game", "btn_LevelLoad", Json::array({0}));
            left_scene_ = true;
            return;
        // The store is changed whichever scene is active; only the refresh of the lock overlays
        // depends on being in scene 0.
        case Ask::reset:
            // The progress the game keeps: the levels opened and the best endless score. The
            // data version, the restart mode, the last level and the instructions stay as they are.
            world_.store().set_int("lck", 0);
            world_.store().set_int("scr", 0);
            // The title's lock overlays show it at once.
            if (world_.scenes().active_index() == 0) call("MGR_UI", "LockCheck", Json::array());
            return;
    }
}

}  // namespace vezu::app
