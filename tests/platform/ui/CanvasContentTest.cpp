/*
 * Builds UI trees from JSON through ContentLibrary and checks what comes out. ContentScene
 * registers the component types and installs the platform services, then each test hands JSON to
 * build_tree and finds the resulting objects by path. Good content is checked by clicking a button
 * or reading fields, and bad content by the ContentError, whose text must lead to the file, the
 * component and the field.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/PlatformComponents.hpp"
#include "platform/content/Content.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Canvas.hpp"
#include "platform/ui/CanvasSystem.hpp"
#include "platform/ui/Image.hpp"
#include "platform/ui/Joystick.hpp"
#include "platform/ui/PanelGroup.hpp"
#include "platform/ui/Text.hpp"
#include "support/Recorder.hpp"

namespace vezu {
namespace {

class Menu : public Behaviour {
    VEZU_COMPONENT(Menu)
public:
    std::vector<int> closed;
    // Receives the button's "arg" from the content, not the click count.
    void btn_PnlClose(int index) { closed.push_back(index); }
    static void describe(Schema<Menu>& s) { s.op("btn_PnlClose", &Menu::btn_PnlClose); }
};

// A title screen as content writes it: a manager, and a canvas with a panel and one button.
Json title(const std::string& op, const std::string& value = "0") {
    // The operation is spliced in between quotes but the value goes in bare, so callers can pass
    // any JSON literal for it. The button object's components are UiRect 0, Button 1 and Slider 2,
    // and the error test relies on those positions.
    return Json::parse(R"({"name": "Scene", "children": [
        {"name": "Managers", "components": [{"type": "Menu"}]},
        {"name": "UI", "components": [{"type": "Canvas"}], "children": [
          {"name": "Title", "components": [
             {"type": "UiRect", "anchor_min": [0, 0, 0], "anchor_max": [1, 1, 0], "size": [0, 0, 0]},
             {"type": "PanelGroup", "opacity": 1, "interactable": true, "blocks_input": true}],
           "children": [
             {"name": "btn_Level2", "components": [
                {"type": "UiRect", "position": [0, -120, 0], "size": [320, 90, 0]},
                {"type": "Button", "target": "Managers", "component": "Menu", "op": ")" +
                       op + R"(", "arg": 2},
                {"type": "Slider", "value": )" +
                       value + R"(}],
              "children": [{"name": "Label", "components": [{"type": "Text", "text": "Level 2"}]}]}]}]}]})");
}

// Component types have to be registered before build_tree meets their names in the JSON, so the
// constructor does it once for each scene, the test's own Menu included.
struct ContentScene {
    World world{test::quiet_config()};
    ContentLibrary& content =
        world.emplace_service<ContentLibrary>(world, std::string(VEZU_SOURCE_DIR) + "/content");

    ContentScene() {
        register_platform_components(content.registry());
        content.registry().add<Menu>();
        install_platform_services(world);
    }
};

TEST(CanvasContent, ABuiltButtonCallsItsOperationByName) {
    ContentScene s;
    SceneObject& root = s.content.build_tree(s.world, title("btn_PnlClose"), "content/scenes/title.json");
    s.world.awaken(root);
    // Paths start at the name of the built root, hence "Scene/" in front of each of them.
    SceneObject& button = *s.world.find("Scene/UI/Title/btn_Level2");
    EXPECT_EQ(s.world.find("Scene/UI/Title/btn_Level2/Label")->get<Text>()->text, "Level 2");
    ASSERT_TRUE(s.world.service<CanvasSystem>()->click(button, 1));
    // The 2 is the "arg" in the JSON; the click count passed above was 1.
    EXPECT_EQ(s.world.find("Scene/Managers")->get<Menu>()->closed, std::vector<int>{2});

    // The group sits on the button's parent. Hiding it must stop clicks on the button although
    // nothing on the button itself has changed.
    s.world.find("Scene/UI/Title")->get<PanelGroup>()->hide_at_once();
    EXPECT_FALSE(s.world.service<CanvasSystem>()->click(button, 1));
}

TEST(CanvasContent, ErrorsNameTheFileAndTheField) {
    struct Case {
        const char* op;
        const char* slider_value;
        const char* error;
    };
    // The pointer steps through UI (second child of the root), Title and btn_Level2; each case
    // adds the component's index and the field.
    const char* at = "content/scenes/title.json: /children/1/children/0/children/0/components/";
    // The content sets no slider range, so 5 is measured against the default 0..1.
    const Case cases[] = {
        {"btn_PnlClse", "0", "1/op: Menu has no operation \"btn_PnlClse\" (operations: btn_PnlClose)"},
        {"btn_PnlClose", "5", "2/value: value 5 is outside min_value..max_value 0..1"},
    };
    for (const auto& c : cases) {
        // A new scene for each case keeps whatever a refused build left behind out of the next
        // one.
        ContentScene s;
        try {
            s.content.build_tree(s.world, title(c.op, c.slider_value), "content/scenes/title.json");
            ADD_FAILURE() << c.op << " was accepted";
        } catch (const ContentError& e) {
            // The whole message is compared, so a change in wording or in the order of the listed
            // operations fails here.
            EXPECT_EQ(std::string(e.what()), std::string(at) + c.error);
        }
    }
}

TEST(CanvasContent, LookFieldsLoadAndKeepTheirDefaultsWhenLeftOut) {
    ContentScene s;
    const Json scene = Json::parse(R"({"name": "Scene", "children": [
        {"name": "UI", "components": [{"type": "Canvas", "world_scale": 0.01}], "children": [
          {"name": "Panel", "components": [{"type": "Image", "colour": [0.1, 0.2, 0.3], "opacity": 0.85,
                                            "corner_radius": 24}]},
          {"name": "Label", "components": [{"type": "Text", "text": "Hi", "size": 48, "align": "left",
                                            "vertical_align": "top", "wrap": false}]},
          {"name": "Plain", "components": [{"type": "Text", "text": "Hi"}, {"type": "Joystick"}]}]}]})");
    // The tree is never awakened: the fields must already hold their values once build_tree
    // returns.
    s.content.build_tree(s.world, scene, "content/scenes/look.json");
    EXPECT_TRUE(s.world.find("Scene/UI")->get<Canvas>()->in_world());
    const Image& image = *s.world.find("Scene/UI/Panel")->get<Image>();
    // The third entry of the colour array, so this also checks that the components arrive in
    // order.
    EXPECT_FLOAT_EQ(image.colour.z, 0.3f);
    EXPECT_FLOAT_EQ(image.corner_radius, 24.0f);
    // Label sets align and wrap to something other than the defaults that Plain is checked for
    // below, so a loader that ignored these fields would fail here.
    const Text& label = *s.world.find("Scene/UI/Label")->get<Text>();
    EXPECT_EQ(label.align, TextAlign::left);
    EXPECT_EQ(label.vertical_align, TextVerticalAlign::top);
    EXPECT_FALSE(label.wrap);
    const Text& plain = *s.world.find("Scene/UI/Plain")->get<Text>();
    EXPECT_EQ(plain.align, TextAlign::center);
    EXPECT_TRUE(plain.wrap);
    // Only the sign is checked, which leaves the default size free to change.
    EXPECT_GT(s.world.find("Scene/UI/Plain")->get<Joystick>()->knob_size, 0.0f);
}

TEST(CanvasContent, BadLookFieldsNameTheField) {
    const struct {
        const char* component;
        const char* error;
    } cases[] = {
        {R"({"type": "Text", "align": "middle"})", "0/align"},
        {R"({"type": "Image", "opacity": 2})", "0/opacity: 2 is outside 0..1"},
    };
    for (const auto& c : cases) {
        ContentScene s;
        // The bad component is the only one on E, the first child of the first child, so its
        // pointer ends in components/0.
        const Json scene = Json::parse(std::string(R"({"name": "Scene", "children": [{"name": "UI",
            "components": [{"type": "Canvas"}], "children": [{"name": "E", "components": [)") +
                                       c.component + "]}]}]}");
        try {
            s.content.build_tree(s.world, scene, "content/scenes/look.json");
            ADD_FAILURE() << c.component << " was accepted";
        } catch (const ContentError& e) {
            // A substring is enough because the "align" case gives just the pointer and leaves the
            // wording open.
            EXPECT_NE(std::string(e.what()).find(std::string("content/scenes/look.json: "
                                                             "/children/0/children/0/components/") +
                                                 c.error),
                      std::string::npos)
                << e.what();
        }
    }
}

}  // namespace
}  // namespace vezu
