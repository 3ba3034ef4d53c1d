#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/CommandRing.hpp"
#include "platform/audio/Mixer.hpp"
#include "platform/io/AudioCues.hpp"

namespace vezu {

class World;

// The window's sound: SDL2 audio at 48 kHz, stereo, 32-bit float, in buffers of about 10 ms, fed
// by a Mixer on SDL's audio thread.
//
// How the game reaches it, so that it never changes what the game does:
//   - connect(world) makes it the output of world.audio(): the cue player tells it every play,
//     stop and stop-all as it records them (see AudioOutput); it keeps them on the game's thread.
//   - present(world), once per displayed frame after the world's frame, hands this frame's
//     commands, the positions of attached cues and the listener (the main camera, tagged
//     "MainCamera", moved ahead to its view's focus) to the audio thread through a lock-free ring. Nothing
//     here writes to the game.
//   - The callback reads only that ring and the sounds synthesized at connect(); it never
//     allocates, locks or touches a game object.
// SDL_AUDIODRIVER works as SDL documents it (the tests use "dummy" and "disk"). Without a device,
// or once the device is lost, it plays silent: one warning line, nothing else changes.
class AudioDevice : public AudioOutput {
public:
    // Where a warning goes once play has begun (the device lost); standard error by default.
    using WarningSink = std::function<void(const std::string&)>;

    explicit AudioDevice(WarningSink warn = {});
    ~AudioDevice() override;
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    // Opens the default output device (initialising SDL's audio on its own). False, with one line
    // in `warning`, when there is none: the game then plays silent.
    bool open(std::string& warning);
    void close();
    bool is_open() const { return device_ != 0; }
    // SDL's id of the open device (0 when closed), as SDL_AUDIODEVICEREMOVED names it.
    std::uint32_t device_id() const { return device_; }

    // Synthesizes every cue of the world's table (open first, or this waits for open) and becomes
    // its cue player's output. The world must outlive the connection: disconnect, or destroy the
    // device, before the world goes.
    void connect(World& world);
    void disconnect();

    // Once per frame, after the world's frame.
    void present(const World& world);

    // The player's volume of a bus, 0..1 (0 also for mute); it glides there within a buffer.
    void set_bus_volume(SoundBus bus, float volume);
    // Told the name of every cue played, on the game's thread (the rumble listens).
    using CueHeard = std::function<void(std::string_view cue)>;
    void set_cue_heard(CueHeard heard) { cue_heard_ = std::move(heard); }

    // A paused window pauses every voice where it is; commands still arrive.
    void set_paused(bool paused);
    bool paused() const { return paused_.load(std::memory_order_relaxed); }

    // The window passes SDL_AUDIODEVICEREMOVED on; present() also notices a lost device itself.
    void device_removed(std::uint32_t which);

    // The sound a cue was synthesized into, or nullptr (not connected, or a silent cue).
    const Sound* sound_of(const std::string& cue) const;
    // Sounds replaced by a table loaded again and not yet freed: the audio thread may still play
    // them. Each is freed at a present() once no voice uses it.
    std::size_t retired_sounds() const { return retired_.size(); }

    // AudioOutput
    void played(std::string_view cue, const CueDef& def, const CueAnchor* anchor, double at) override;
    void stopped(std::string_view cue, double fade, double at) override;
    void stopped_all(double fade, double at) override;

private:
    struct Attached {
        std::uint32_t voice;
        const Sound* sound;
        CueAnchor anchor;
        double ends;  // real time; infinity for a loop
    };
    struct BankEntry {
        std::shared_ptr<const CueSound> source;
        std::shared_ptr<const Sound> sound;
    };
    struct Retired {
        std::string cue;
        std::shared_ptr<const Sound> sound;
        bool announced = false;  // the audio thread has been told
        bool released = false;   // the audio thread says no voice uses it any more
    };
    // Sounds the audio thread holds until no voice plays them; fixed, as the callback allocates nothing.
    static constexpr std::size_t kMaxRetiring = 256;

    static void callback(void* self, unsigned char* stream, int length);
    void fill(float* out, std::size_t frames);
    const Sound* bank_sound(std::string_view cue, const CueDef& def);
    void synthesize_all();
    void lost(const std::string& why);
    void queue(const MixCommand& command);
    void send(const MixCommand& command);
    void retire(std::string_view cue, std::shared_ptr<const Sound> sound);
    void free_retired();
    void release_unused();

    WarningSink warn_;
    CueHeard cue_heard_;
    // The thread that made the device: the game's, where every call but the callback comes from.
    std::thread::id game_thread_ = std::this_thread::get_id();
    std::uint32_t device_ = 0;
    AudioCues* cues_ = nullptr;
    std::map<std::string, BankEntry, std::less<>> bank_;
    // Sounds replaced while the audio thread may still play them; freed once it says no voice
    // does, or on close.
    std::vector<Retired> retired_;
    std::vector<MixCommand> pending_;
    std::vector<Attached> attached_;
    std::uint32_t next_voice_ = 1;
    std::size_t dropped_ = 0;
    std::atomic<bool> paused_{false};
    CommandRing<MixCommand, 4096> ring_;
    // Retired sounds on their way to the audio thread and back. The audio thread reads `retiring_`
    // before it applies the frame's commands, so every play of a sound reaches the mixer before the
    // sound can be released.
    CommandRing<const Sound*, kMaxRetiring> retiring_;
    CommandRing<const Sound*, kMaxRetiring> released_;
    // The audio thread's own: retired sounds some voice may still play.
    std::array<const Sound*, kMaxRetiring> held_{};
    std::size_t held_count_ = 0;
    Mixer mixer_;
};

}  // namespace vezu
