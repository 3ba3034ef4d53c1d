#include "platform/audio/AudioDevice.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/camera/CameraView.hpp"
#include "platform/camera/CameraViews.hpp"
#include "platform/scene/World.hpp"
#include "support/Recorder.hpp"
#include "support/SoundMeasure.hpp"

namespace vezu {
namespace {

namespace fs = std::filesystem;

// SDL reads its driver when audio starts, so each test sets it first; ctest runs every test in a
// process of its own.
class AudioDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The loop is only 0.2 s long, so it goes round more than once in the 20 frames, at least
        // 320 ms, that the longer tests run.
        CueTable table;
        table.add("tone", cue(false, 0.5));
        table.add("hum", cue(true, 0.2));
        world.audio().set_table(std::move(table));
        SceneObject& camera = world.create_object("Main Camera");
        camera.set_tag("MainCamera");
        world.awaken(camera);
    }
    void TearDown() override {
        // The device goes before its output file is deleted, and while the world it may be
        // connected to still exists.
        device.reset();
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        // With an error code, a file that was never created or cannot be removed does not throw
        // out of the teardown.
        std::error_code ec;
        if (!disk_file.empty()) fs::remove(disk_file, ec);
    }

    static CueDef cue(bool loop, double seconds) {
        CueDef def;
        def.loop = loop;
        def.length = seconds;
        auto sound = std::make_shared<CueSound>();
        sound->kind = CueSound::Kind::patch;
        sound->patch.wave = Wave::sine;
        sound->patch.frequency = 440.0;
        // The sustain equals the cue's length, so the tone fills it.
        sound->patch.sustain = seconds;
        def.sound = sound;
        return def;
    }

    void use_disk() {
        // The process id keeps tests that run at the same time from writing to one file.
        disk_file =
            (fs::temp_directory_path() / ("vezu_disk_audio_" + std::to_string(::getpid()) + ".raw")).string();
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", disk_file.c_str(), 1);
    }

    // Frames run as a window would run them: the world's frame, then the device's present.
    void frames(int count) {
        // The sleep gives SDL's audio side wall-clock time to ask for samples. Without it the
        // frames would be over before much had been written.
        for (int i = 0; i < count; ++i) {
            world.step();
            device->present(world);
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
    }

    // What the disk driver wrote: 32-bit float stereo at 48 kHz.
    std::vector<float> heard() {
        // Closing first ends the writing, so the file is complete when it is read. No more sound
        // can be recorded after this call.
        device->close();
        std::ifstream in(disk_file, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The division drops a trailing part of a float, and the copy below takes just the whole
        // ones.
        std::vector<float> out(bytes.size() / sizeof(float));
        std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
        return out;
    }

    World world{test::quiet_config()};
    std::vector<std::string> warnings;
    // The callback writes to warnings, which is declared above so that it is built before the
    // device and destroyed after it.
    std::unique_ptr<AudioDevice> device =
        std::make_unique<AudioDevice>([this](const std::string& w) { warnings.push_back(w); });
    std::string disk_file;
};

TEST_F(AudioDeviceTest, DummyDriverOpensAndPlaysWithoutChangingTheTrace) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string warning;
    ASSERT_TRUE(device->open(warning)) << warning;
    EXPECT_TRUE(warning.empty());
    device->connect(world);
    ASSERT_NE(device->sound_of("tone"), nullptr);
    // 0.5 s at 48 kHz is 24000 frames, there as soon as connect() returns.
    EXPECT_EQ(device->sound_of("tone")->frames(), 24000u);
    world.audio().play("tone");
    world.audio().stop_all(0.1);
    frames(3);
    EXPECT_TRUE(warnings.empty());
    device->disconnect();
    EXPECT_EQ(world.audio().output(), nullptr);
}

TEST_F(AudioDeviceTest, DiskDriverHearsAPlayedCue) {
    use_disk();
    std::string warning;
    ASSERT_TRUE(device->open(warning)) << warning;
    device->connect(world);
    // These frames put silence at the start of the file for the first measurement below.
    frames(5);
    world.audio().play("hum");
    frames(20);
    const std::vector<float> out = heard();
    // Sizes count floats, two to a frame, so 2 * 4800 is 100 ms. The assertion also keeps the
    // unsigned subtraction below from wrapping.
    ASSERT_GT(out.size(), 2u * 4800u);
    // Silence before the play, the hum after it.
    EXPECT_LT(test::rms(out, 0, 480), 1e-6);
    EXPECT_GT(test::rms(out, out.size() - 2 * 4800, 2 * 4800), 0.1);
}

TEST_F(AudioDeviceTest, DiskDriverHearsACueToTheListenersLeftInTheLeftChannel) {
    use_disk();
    std::string warning;
    ASSERT_TRUE(device->open(warning)) << warning;
    device->connect(world);
    SceneObject& drum = world.create_object("Drum");
    drum.place().set_position({-4.0f, 0.0f, 0.0f});
    world.awaken(drum);
    // The anchor reads the drum's position when it is called, through a reference that stays good
    // because the world keeps the drum for the whole test.
    world.audio().play_at("hum", CueAnchor{"Drum", {}, [&drum] { return drum.place().position(); }});
    frames(20);
    const std::vector<float> out = heard();
    ASSERT_GT(out.size(), 2u * 4800u);
    const std::size_t tail = out.size() - 2 * 4800;
    // A stride of 2 reads one channel: from tail the left, from tail + 1 the right.
    const double left = test::rms(out, tail, 4800, 2), right = test::rms(out, tail + 1, 4800, 2);
    EXPECT_GT(left, 0.05);
    EXPECT_GT(left, 3.0 * right);
}

// A follow camera sits 9 m behind and above what it frames: heard from there, a cue 2 m to the
// heroine's side comes from nearly straight ahead. The ears stand at the view's focus instead.
TEST_F(AudioDeviceTest, TheListenerStandsAtTheFocusOfTheCamerasView) {
    use_disk();
    world.emplace_service<CameraViews>(world);
    SceneObject& view = world.create_object("View");
    view.place().set_position({0.0f, 4.0f, -8.0f});
    view.place().look_at({0.0f, 0.0f, 0.0f});
    view.add<CameraView>().focus = std::sqrt(80.0f);  // just at the origin
    world.awaken(view);
    std::string warning;
    ASSERT_TRUE(device->open(warning)) << warning;
    device->connect(world);
    SceneObject& drum = world.create_object("Drum");
    drum.place().set_position({-2.0f, 0.0f, 0.0f});
    world.awaken(drum);
    world.audio().play_at("hum", CueAnchor{"Drum", {}, [&drum] { return drum.place().position(); }});
    frames(20);
    const std::vector<float> out = heard();
    ASSERT_GT(out.size(), 2u * 4800u);
    const std::size_t tail = out.size() - 2 * 4800;
    const double left = test::rms(out, tail, 4800, 2), right = test::rms(out, tail + 1, 4800, 2);
    EXPECT_GT(left, 0.05) << "within 2 m of the ears, at full level";
    EXPECT_GT(left, 3.0 * right);
}

TEST_F(AudioDeviceTest, PausedDeviceHoldsItsVoicesSilentAndStopAllFadesToSilence) {
    use_disk();
    std::string warning;
    ASSERT_TRUE(device->open(warning)) << warning;
    device->connect(world);
    world.audio().play("hum");
    frames(10);
    device->set_paused(true);
    frames(10);
    device->set_paused(false);
    world.audio().stop_all(0.1);
    frames(20);
    const std::vector<float> out = heard();
    ASSERT_GT(out.size(), 2u * 9600u);
    // The end: well after the 0.1 s fade, nothing.
    EXPECT_EQ(test::peak(std::vector<float>(out.end() - 2 * 4800, out.end())), 0.0f);
    // Somewhere in the middle, while paused, silence too: at least 100 ms of exact zeros after sound.
    std::size_t longest = 0, run = 0;
    bool sounded = false;
    // A run counts successive frames with both channels at exactly zero and starts again at any
    // sound. Silence before the first sound is left out through sounded, and frames in the last
    // 100 ms do not count towards longest.
    for (std::size_t i = 0; i + 1 < out.size(); i += 2) {
        const bool quiet = out[i] == 0.0f && out[i + 1] == 0.0f;
        sounded = sounded || !quiet;
        run = quiet && sounded ? run + 1 : 0;
        if (i + 2 * 4800 < out.size()) longest = std::max(longest, run);
    }
    EXPECT_GE(longest, 4800u);
}

// A table loaded again replaces the cues' sounds. The old ones stay only while a voice plays them
// (they used to pile up until the device closed), and stopping the cue stops its old voice too.
TEST_F(AudioDeviceTest, ReplacedSoundsAreFreedOnceNoVoicePlaysThem) {
    use_disk();
    std::string warning;
    ASSERT_TRUE(device->open(warning)) << warning;
    device->connect(world);
    world.audio().play("hum");
    frames(5);
    for (int reload = 0; reload < 3; ++reload) {
        CueTable table;
        table.add("tone", cue(false, 0.5));
        table.add("hum", cue(true, 0.2));
        world.audio().set_table(std::move(table));
        device->connect(world);
        frames(5);
    }
    // The tones that never played are gone; the first hum still plays.
    EXPECT_EQ(device->retired_sounds(), 1u);
    world.audio().stop("hum", 0.0);
    for (int i = 0; i < 60 && device->retired_sounds() > 0; ++i)
        frames(1);
    EXPECT_EQ(device->retired_sounds(), 0u);
    const std::vector<float> out = heard();
    ASSERT_GT(out.size(), 2u * 4800u);
    EXPECT_GT(test::rms(out, 2 * 4800, 2 * 4800), 0.05);
    EXPECT_EQ(test::peak(std::vector<float>(out.end() - 2 * 480, out.end())), 0.0f);
}

TEST_F(AudioDeviceTest, ADriverThatCannotOpenGivesOneWarningAndSilentPlay) {
    setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    std::string warning;
    EXPECT_FALSE(device->open(warning));
    EXPECT_NE(warning.find("playing silent"), std::string::npos) << warning;
    EXPECT_EQ(warning.find('\n'), std::string::npos);
    // Connecting and playing have to work on a device that failed to open. The failure came back
    // through open()'s argument, so the callback's list stays empty.
    device->connect(world);
    world.audio().play("tone");
    world.audio().stop("tone", 0.5);
    frames(2);
    EXPECT_FALSE(device->is_open());
    EXPECT_TRUE(warnings.empty());
    EXPECT_TRUE(world.audio().is_playing("tone"));  // the recorder still answers
}

TEST_F(AudioDeviceTest, ALostDeviceWarnsOnceAndPlaysOnSilent) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string warning;
    ASSERT_TRUE(device->open(warning)) << warning;
    device->connect(world);
    world.audio().play("hum");
    frames(2);
    device->device_removed(0xFFFF);  // another device: nothing happens
    EXPECT_TRUE(device->is_open());
    // The real id loses the device. The frames and the second play after it must not add another
    // warning.
    device->device_removed(device->device_id());
    frames(3);
    world.audio().play("tone");
    frames(2);
    EXPECT_FALSE(device->is_open());
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("without sound"), std::string::npos) << warnings[0];
}

}  // namespace
}  // namespace vezu
