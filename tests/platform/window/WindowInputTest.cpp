/*
 * Feeds hand-made SDL events, and those of virtual controllers, to WindowInput and checks what
 * reaches the buttons, the axes and the key state. Events sent between frames take effect only
 * when the world steps, so a test sends, calls frame(), then looks. The fixture puts a stick and a
 * button on one panel and a second button on a page that starts closed. A JSON map ties keys and
 * controller buttons to them, and the last tests check how a bad map is refused.
 */
#include "platform/window/WindowInput.hpp"

#include <gtest/gtest.h>

#include "app/Probe.hpp"
#include "platform/content/Schema.hpp"
#include "platform/ui/Joystick.hpp"
#include "support/UiScene.hpp"

namespace vezu {
namespace {

using test::Chief;

// A 1920x1080 canvas on a 1280x720 window (pixels as the window's own coordinates): SDL events
// made by hand, as the window would deliver them between frames.
struct WindowInputScene : test::UiScene {
    ComponentRegistry registry;
    WindowInput* window_input = nullptr;
    // The first pair is the window in its own coordinates, the second the same window in pixels.
    // They differ on a high-density screen.
    WindowSize size{{1280, 720}, {1280, 720}};
    // A click appends its click count, not a plain 1: two taps in quick succession leave {1, 2}.
    std::vector<int> light, close;
    SceneObject& game;
    SceneObject& page;

    // The base is built first, so its canvas exists when the panels are made. The two vectors are
    // declared before the panels and are ready when the body hands them to the buttons.
    WindowInputScene() : test::UiScene(1280, 720), game(panel("Game", ui)), page(panel("Page", ui)) {
        registry.add<Chief>();
        button("btn_Light", game, {1700, 200}, light);
        button("btn_Close", page, {960, 900}, close);
        element("Stick", game, {300, 300}, {300, 300}).add<Joystick>();
        // A page over the whole screen: up only where a test opens it.
        page.set_active(false);
    }

    // The map is checked against the registry while it is parsed, so Chief has to be registered
    // before this. A test that wants the page open from the first frame opens it before calling
    // start().
    void start(const std::string& map_json = kMap) {
        InputMap map = parse_input_map(Json::parse(map_json), "input.json", registry);
        window_input = &world.emplace_service<WindowInput>(world, registry, std::move(map));
        world.step();
    }

    // `light` can be reached from a key and from the controller. `back` presses the page's button
    // if it can, and otherwise makes the call with 7.
    static inline const char* kMap = R"({
        "actions": {"light": {"press": ["UI/Game/btn_Light"]},
                    "back": {"press": ["UI/Page/btn_Close"],
                             "otherwise": {"call": "Chief.Order", "arg": 7, "scenes": [-1, 1]}}},
        "keys": {"j": "light", "escape": "back"},
        "controller": {"a": "light"}})";

    // Window coordinates of a canvas point (canvas units from the bottom left).
    static SDL_Event mouse(Uint32 type, glm::vec2 canvas, Uint32 which = 0) {
        SDL_Event e{};
        e.type = type;
        // A canvas unit is two thirds of a window unit here, and the window counts y from its top.
        // {1700, 200} becomes x = 1133 and y = 720 - 133.3, cut to 586.
        const glm::vec2 px = canvas * (720.0f / 1080.0f);
        // SDL_Event is a union, so the fields must be written through the member that belongs to
        // the event's type.
        if (type == SDL_MOUSEMOTION) {
            e.motion.which = which;
            e.motion.x = static_cast<int>(px.x);
            e.motion.y = static_cast<int>(720.0f - px.y);
        } else {
            e.button.which = which;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = static_cast<int>(px.x);
            e.button.y = static_cast<int>(720.0f - px.y);
        }
        return e;
    }
    // SDL gives finger positions as fractions of the window, from its top left: {1700, 200}
    // becomes about 0.885 and 0.815.
    static SDL_Event finger(Uint32 type, SDL_FingerID id, glm::vec2 canvas, SDL_TouchID touch = 1) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = touch;
        e.tfinger.fingerId = id;
        e.tfinger.x = canvas.x / 1920.0f;
        e.tfinger.y = 1.0f - canvas.y / 1080.0f;
        return e;
    }
    static SDL_Event key(Uint32 type, SDL_Keycode sym, Uint8 repeat = 0) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = sym;
        e.key.repeat = repeat;
        return e;
    }
    // The size goes along with every event, so a test that resizes the window must change `size`
    // as well as call set_size().
    void send(const SDL_Event& e) { window_input->handle(e, size); }
    void frame() { world.step(); }
    float axis(const char* name) const { return input.axis(name); }
    const Input& input_of() const { return input; }
};

// SDL marks mouse events it makes from touches with SDL_TOUCH_MOUSEID, and touches it makes from
// the mouse with SDL_MOUSE_TOUCHID. Of the three presses and three releases only the first of each
// is the real mouse, so one click is expected.
TEST(WindowInput, AMouseClickOnAButtonClicksItOnceAndItsTouchEchoIsNoSecondPointer) {
    WindowInputScene s;
    s.start();
    s.send(WindowInputScene::mouse(SDL_MOUSEBUTTONDOWN, {1700, 200}));
    s.send(WindowInputScene::mouse(SDL_MOUSEBUTTONDOWN, {1700, 200}, SDL_TOUCH_MOUSEID));
    s.send(WindowInputScene::finger(SDL_FINGERDOWN, 9, {1700, 200}, SDL_MOUSE_TOUCHID));
    s.send(WindowInputScene::mouse(SDL_MOUSEBUTTONUP, {1700, 200}));
    s.send(WindowInputScene::mouse(SDL_MOUSEBUTTONUP, {1700, 200}, SDL_TOUCH_MOUSEID));
    s.send(WindowInputScene::finger(SDL_FINGERUP, 9, {1700, 200}, SDL_MOUSE_TOUCHID));
    EXPECT_TRUE(s.light.empty()) << "events wait for the next frame's input stage";
    s.frame();
    EXPECT_EQ(s.light, std::vector<int>{1});
}

TEST(WindowInput, OneFingerHoldsTheStickWhileAnotherTapsAButton) {
    WindowInputScene s;
    s.start();
    s.send(WindowInputScene::finger(SDL_FINGERDOWN, 100, {300, 300}));
    s.send(WindowInputScene::finger(SDL_FINGERMOTION, 100, {300, 400}));  // a radius up
    // Pressed and let go within one frame: the tap must still click, and must not disturb the
    // finger that holds the stick.
    s.send(WindowInputScene::finger(SDL_FINGERDOWN, 200, {1700, 200}));
    s.send(WindowInputScene::finger(SDL_FINGERUP, 200, {1700, 200}));
    s.frame();
    EXPECT_EQ(s.light, std::vector<int>{1});
    EXPECT_FLOAT_EQ(s.axis("Vertical"), 1.0f);
    // The stick wins over the keys while it is held; the keys take the axes again after.
    s.send(WindowInputScene::key(SDL_KEYDOWN, SDLK_s));
    s.frame();
    EXPECT_FLOAT_EQ(s.axis("Vertical"), 1.0f);
    // The s key was never let go, so the axis falls to its -1 as soon as the stick is free, not to
    // 0.
    s.send(WindowInputScene::finger(SDL_FINGERUP, 100, {300, 400}));
    s.frame();
    EXPECT_FLOAT_EQ(s.axis("Vertical"), -1.0f);
}

TEST(WindowInput, HeldKeysReachTheKeyStateAndTheAxesPerFrame) {
    WindowInputScene s;
    s.start();
    s.send(WindowInputScene::key(SDL_KEYDOWN, SDLK_w));
    s.send(WindowInputScene::key(SDL_KEYDOWN, SDLK_LEFT));
    s.send(WindowInputScene::key(SDL_KEYDOWN, SDLK_SPACE));
    EXPECT_FALSE(s.input_of().key("space"));
    s.frame();
    EXPECT_TRUE(s.input_of().key("space"));
    // key() holds for as long as the key is down, key_down() only in the frame of the press. The
    // next frame tells them apart.
    EXPECT_TRUE(s.input_of().key_down("space"));
    EXPECT_TRUE(s.input_of().key("w"));
    EXPECT_FLOAT_EQ(s.axis("Vertical"), 1.0f);
    EXPECT_FLOAT_EQ(s.axis("Horizontal"), -1.0f);
    s.send(WindowInputScene::key(SDL_KEYDOWN, SDLK_SPACE, 1));  // a repeat is no new press
    // Left is still held, so the two directions cancel out to 0.
    s.send(WindowInputScene::key(SDL_KEYDOWN, SDLK_RIGHT));
    s.frame();
    EXPECT_FALSE(s.input_of().key_down("space"));
    EXPECT_FLOAT_EQ(s.axis("Horizontal"), 0.0f);
    // A held key keeps its axis; once the keys let go, the axis is the script's again.
    s.input.set_axis("Vertical", 0.25f);
    s.frame();
    EXPECT_FLOAT_EQ(s.axis("Vertical"), 1.0f);
    // Letting go writes the axis back to 0 once. After that frame the keys leave it alone, which
    // is why the script's 0.25 then survives.
    s.send(WindowInputScene::key(SDL_KEYUP, SDLK_w));
    s.frame();
    EXPECT_FLOAT_EQ(s.axis("Vertical"), 0.0f);
    s.input.set_axis("Vertical", 0.25f);
    s.frame();
    EXPECT_FLOAT_EQ(s.axis("Vertical"), 0.25f);
    // Pressed again so that the focus loss has an axis to release. Space has been held since the
    // first frame and gets no key-up of its own, so only the lost focus can clear it.
    s.send(WindowInputScene::key(SDL_KEYDOWN, SDLK_w));
    s.frame();
    // Losing the focus lets go of everything.
    SDL_Event lost{};
    lost.type = SDL_WINDOWEVENT;
    lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    s.send(lost);
    s.frame();
    EXPECT_FALSE(s.input_of().key("space"));
    EXPECT_FLOAT_EQ(s.axis("Vertical"), 0.0f);
}

TEST(WindowInput, AMappedKeyTapsItsButtonThroughTheCanvasSoGatingApplies) {
    WindowInputScene s;
    s.start();
    s.send(WindowInputScene::key(SDL_KEYDOWN, SDLK_j));
    s.send(WindowInputScene::key(SDL_KEYUP, SDLK_j));
    // The key-up between the two presses is what makes this a second tap.
    s.send(WindowInputScene::key(SDL_KEYDOWN, SDLK_j));
    s.frame();
    EXPECT_EQ(s.light, (std::vector<int>{1, 2})) << "two taps in quick succession count as the canvas counts";
    s.world.find("UI/Game/btn_Light")->get<Button>()->set_interactable(false);
    // The key is still down from the last press, so it is let go first to make the next one a new
    // press. That press reaches a button that takes no clicks, and the count stays at two.
    s.send(WindowInputScene::key(SDL_KEYUP, SDLK_j));
    s.send(WindowInputScene::key(SDL_KEYDOWN, SDLK_j));
    s.frame();
    EXPECT_EQ(s.light.size(), 2u);
}

TEST(WindowInput, EscapeClosesTheOpenPageElseCallsTheOperationOncePerScene) {
    WindowInputScene s;
    std::vector<std::string> journal;
    Chief& chief = s.world.spawn_object("Manager").add<Chief>();
    // Set by hand, and cleared at the end of the test because the pointer is static: it would
    // otherwise outlive the Chief, which goes with this test's world.
    Chief::i = &chief;
    chief.journal = &journal;
    s.page.set_active(true);
    s.start();
    s.send(WindowInputScene::key(SDL_KEYDOWN, SDLK_ESCAPE));
    s.frame();
    EXPECT_EQ(s.close, std::vector<int>{1});
    EXPECT_TRUE(journal.empty());
    // The page closed: its button is off, so the call is made instead, and only once.
    s.page.set_active(false);
    for (int k = 0; k < 2; ++k) {
        // Escape is still down from the press before, so each round lets go first. Both rounds are
        // real presses, yet the journal gets a single line.
        s.send(WindowInputScene::key(SDL_KEYUP, SDLK_ESCAPE));
        s.send(WindowInputScene::key(SDL_KEYDOWN, SDLK_ESCAPE));
        s.frame();
    }
    // The 7 is the `arg` of the map's `otherwise` entry.
    EXPECT_EQ(journal, std::vector<std::string>{"Manager Order 7"});
    Chief::i = nullptr;
}

TEST(WindowInput, AnEmptyWindowLeavesTheScreenSizeAndAResizeLaysTheCanvasOutAgain) {
    WindowInputScene s;
    s.start();
    // A size of nothing is passed over: the last real size stays and nothing is logged.
    s.window_input->set_size({{0, 0}, {0, 0}});  // minimized
    s.frame();
    EXPECT_EQ(s.views.screen_size(), glm::ivec2(1280, 720));
    EXPECT_TRUE(s.events("log").empty());
    s.window_input->set_size({{800, 450}, {1600, 900}});  // a high-density screen
    s.frame();
    EXPECT_EQ(s.views.screen_size(), glm::ivec2(1600, 900));
    // Window coordinates become pixels: the button's centre at 1700/1920 of the width.
    s.size = {{800, 450}, {1600, 900}};
    SDL_Event down{};
    down.type = SDL_MOUSEBUTTONDOWN;
    down.button.button = SDL_BUTTON_LEFT;
    // A canvas unit is 900/1080 of a pixel and two pixels make a window unit, so x = 1700 * 0.8333
    // / 2, cut to 708, and y = 450 - 83.3, cut to 366.
    down.button.x = static_cast<int>(1700.0f * (900.0f / 1080.0f) / 2.0f);
    down.button.y = static_cast<int>(450.0f - 200.0f * (900.0f / 1080.0f) / 2.0f);
    SDL_Event up = down;
    up.type = SDL_MOUSEBUTTONUP;
    s.send(down);
    s.send(up);
    s.frame();
    EXPECT_EQ(s.light, std::vector<int>{1});
}

// A virtual controller, as SDL sees a real one: hot-plugged, stick moved, button pressed, unplugged.
TEST(WindowInput, AControllersStickWalksItsButtonTapsAndUnpluggingItLetsGo) {
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        GTEST_SKIP() << "no SDL controller support: " << SDL_GetError();
    WindowInputScene s;
    s.start();
    // Passes on whatever SDL has queued, the arrival and removal of devices included, so the
    // controller is opened and let go through the same path as its input.
    auto pump = [&] {
        SDL_GameControllerUpdate();
        SDL_PumpEvents();
        SDL_Event e;
        while (SDL_PollEvent(&e) != 0)
            s.send(e);
    };
    SDL_Event e;
    // Throws away what was queued before the virtual device is attached, so the test starts from
    // its own events.
    while (SDL_PollEvent(&e) != 0) {
    }
    const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                 SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(device, 0) << SDL_GetError();
    pump();
    // SDL finds a joystick by instance id only if it has been opened, so null here means that the
    // arrival event did not open it.
    SDL_Joystick* stick = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(device));
    ASSERT_NE(stick, nullptr) << "the controller was not opened on its arrival";
    // Inside the dead zone: nothing; pushed up beyond it: full walk at full travel.
    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTY, -5000);
    pump();
    s.frame();
    EXPECT_FLOAT_EQ(s.axis("Vertical"), 0.0f);
    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTY, -32768);
    SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_A, 1);
    pump();
    s.frame();
    EXPECT_FLOAT_EQ(s.axis("Vertical"), 1.0f);
    EXPECT_EQ(s.light, std::vector<int>{1});
    SDL_JoystickDetachVirtual(device);
    pump();
    s.frame();
    EXPECT_FLOAT_EQ(s.axis("Vertical"), 0.0f);
    // The controllers are closed while their SDL subsystem is still running; quitting it first
    // would leave handles to devices already gone.
    s.window_input->close_controllers();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

// A shake reaches every connected controller that can rumble, at the asked strength.
TEST(WindowInput, ARumbleShakesEveryConnectedController) {
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        GTEST_SKIP() << "no SDL controller support: " << SDL_GetError();
    WindowInputScene s;
    s.start();
    // The rumble callback is a plain function pointer, so its lambda can capture nothing and needs
    // a static to write to. A static keeps its contents when the test is repeated in one process,
    // hence the clear.
    static std::vector<std::pair<Uint16, Uint16>> felt;
    felt.clear();
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.Rumble = [](void*, Uint16 low, Uint16 high) {
        felt.emplace_back(low, high);
        // Zero tells SDL that the rumble worked.
        return 0;
    };
    const int device = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(device, 0) << SDL_GetError();
    SDL_PumpEvents();
    for (SDL_Event e; SDL_PollEvent(&e) != 0;)
        s.send(e);
    s.window_input->rumble(0.5f, 60);
    ASSERT_EQ(felt.size(), 1u);
    // Half of the 16-bit range is 0.5 * 65535 = 32767.5. The margin of 2 leaves room for rounding
    // either way, and both motors must get the same value.
    EXPECT_NEAR(felt[0].first, 32767, 2);
    EXPECT_EQ(felt[0].first, felt[0].second);
    SDL_JoystickDetachVirtual(device);
    s.window_input->close_controllers();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

// One bad map: the JSON text, the pointer its error must name, and a piece of the words it must
// contain.
struct BadMap {
    const char* json;
    const char* pointer;
    const char* says;
};

void PrintTo(const BadMap& m, std::ostream* os) {
    *os << m.json;
}

class InputMapErrors : public ::testing::TestWithParam<BadMap> {};

TEST_P(InputMapErrors, NameTheFileThePointerAndWhatWasExpected) {
    ComponentRegistry registry;
    registry.add<Chief>();
    try {
        parse_input_map(Json::parse(GetParam().json), "content/input.json", registry);
        FAIL() << "accepted";
    } catch (const ContentError& e) {
        const std::string what = e.what();
        // The message must start with the file and the pointer. The ": " after the pointer rules
        // out a longer one, so /keys/j would not pass for /keys/j/0.
        EXPECT_EQ(what.rfind(std::string("content/input.json: ") + GetParam().pointer + ": ", 0), 0u) << what;
        EXPECT_NE(what.find(GetParam().says), std::string::npos) << what;
    }
}

// Some maps have the wrong form, others name something that does not exist: a key, a controller
// button, a Chief method or, with the letters swapped in "lihgt", an action. The pointer leads to
// the entry at fault; for a missing `scenes` it names the place where the list belongs.
INSTANTIATE_TEST_SUITE_P(
    Cases, InputMapErrors,
    ::testing::Values(
        BadMap{R"([])", "/", "expected an object"}, BadMap{R"({"key": {}})", "/key", "unknown key"},
        BadMap{R"({"actions": {"a": {"press": [3]}}})", "/actions/a/press/0", "button path"},
        BadMap{R"({"actions": {"a": {}}})", "/actions/a", "presses a button or calls"},
        BadMap{R"({"actions": {"a": {"press": ["X"]}}, "keys": {"f13": "a"}})", "/keys/f13",
               "is no key name"},
        BadMap{R"({"actions": {"light": {"press": ["X"]}}, "keys": {"j": "lihgt"}})", "/keys/j",
               "no action \"lihgt\""},
        BadMap{R"({"actions": {"a": {"press": ["X"]}}, "controller": {"z": "a"}})", "/controller/z",
               "is no controller button"},
        BadMap{R"({"actions": {"a": {"otherwise": {"call": "Chief.Fly", "scenes": [1]}}}})",
               "/actions/a/otherwise/call", "Fly"},
        BadMap{R"({"actions": {"a": {"otherwise": {"call": "Chief.Order", "arg": 1}}}})",
               "/actions/a/otherwise/scenes", "scene numbers"},
        BadMap{R"({"stick_dead_zone": 1.5})", "/stick_dead_zone", "fraction"},
        // Never cut to 32 bits, where 4294967298 is 2 and 4294967297 is scene 1.
        BadMap{
            R"({"actions": {"a": {"otherwise": {"call": "Chief.Order", "arg": 4294967298, "scenes": [1]}}}})",
            "/actions/a/otherwise/call", "4294967298, which does not fit a 32-bit integer"},
        BadMap{
            R"({"actions": {"a": {"otherwise": {"call": "Chief.Order", "arg": 1, "scenes": [4294967297]}}}})",
            "/actions/a/otherwise/scenes/0", "a 32-bit integer"}));

}  // namespace
}  // namespace vezu
