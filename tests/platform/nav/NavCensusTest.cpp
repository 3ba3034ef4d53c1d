/*
 * Writes small content folders of scenes and templates, loads them and checks how large a crowd
 * the nav mesh ends up with. Each test registers the platform components and installs the services
 * before it loads, and it reads the crowd straight after loading, without running a frame.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/PlatformComponents.hpp"
#include "platform/content/Content.hpp"
#include "platform/nav/NavCensus.hpp"
#include "platform/nav/NavMesh.hpp"
#include "support/Recorder.hpp"

namespace vezu {
namespace {

namespace fs = std::filesystem;

// Content in a fresh temporary folder, loaded into a world with the engine's facilities.
class NavCensusTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vezu-census-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in place, so it needs a writable buffer, and the
        // string holds the real folder name afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override {
        // The error code overload reports a failed removal here instead of throwing during
        // clean-up.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    void write(const std::string& rel, const std::string& text) {
        fs::path p = root_ / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }

    // A scene of `count` agents of radius `radius` each.
    static std::string scene(int number, int count, float radius) {
        std::string objects;
        // The comma goes before each object but the first, since JSON allows none after the last.
        for (int i = 0; i < count; ++i)
            objects += (i ? "," : "") + std::string(R"({"name": "A)") + std::to_string(i) +
                       R"(", "components": [{"type": "NavAgent", "radius": )" + std::to_string(radius) +
                       "}]}";
        return R"({"number": )" + std::to_string(number) + R"(, "name": "s)" + std::to_string(number) +
               R"(", "objects": [)" + objects + "]}";
    }

    fs::path root_;
};

TEST_F(NavCensusTest, TheCrowdHoldsTheFullestSceneAndTheWidestAgentOfAnyFile) {
    // Agents are not added up across files: scenes of 3 and 200 need a capacity of 200, not 203.
    // The template adds nothing to that number, but its radius of 1.7 is the widest and becomes
    // 2.0.
    write("scenes/a.json", scene(0, 3, 0.4f));
    write("scenes/b.json", scene(1, 200, 0.4f));
    write(
        "templates/giant.json",
        R"({"name": "giant", "root": {"name": "Giant", "components": [{"type": "NavAgent", "radius": 1.7}]}})");
    World world(test::quiet_config());
    auto& content = world.emplace_service<ContentLibrary>(world, root_.string());
    register_platform_components(content.registry());
    install_platform_services(world);
    content.load();
    const NavCrowd& crowd = world.service<NavMesh>()->crowd();
    EXPECT_EQ(crowd.capacity(), 200);
    EXPECT_EQ(crowd.max_radius(), 2.0f) << "rounded up to half metres";
}

TEST_F(NavCensusTest, SmallContentKeepsTheSmallestCrowd) {
    write("scenes/a.json", scene(0, 2, 0.3f));
    World world(test::quiet_config());
    auto& content = world.emplace_service<ContentLibrary>(world, root_.string());
    register_platform_components(content.registry());
    install_platform_services(world);
    content.load();
    const NavCrowd& crowd = world.service<NavMesh>()->crowd();
    // Two agents of radius 0.3 stay within the minimum, so capacity and radius both remain at
    // their lower bounds.
    EXPECT_EQ(crowd.capacity(), NavCrowd::kMinAgents);
    EXPECT_EQ(crowd.max_radius(), NavCrowd::kMinRadius);
}

TEST_F(NavCensusTest, ASceneOfMoreAgentsThanACrowdHoldsIsAContentError) {
    // One object more than the limit. Indices start at 0, so the error points at /objects/1024,
    // the 1025th object.
    write("scenes/a.json", scene(0, NavCensus::kMaxAgents + 1, 0.4f));
    World world(test::quiet_config());
    auto& content = world.emplace_service<ContentLibrary>(world, root_.string());
    register_platform_components(content.registry());
    install_platform_services(world);
    try {
        content.load();
        // Reached only if load() returns normally; without it, a scene that was wrongly accepted
        // would pass the test.
        FAIL() << "loaded";
    } catch (const ContentError& e) {
        EXPECT_NE(std::string(e.what()).find("/objects/1024/components/0: more than 1024 nav agents"),
                  std::string::npos)
            << e.what();
    }
}

}  // namespace
}  // namespace vezu
