#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "platform/audio/Synthesizer.hpp"

namespace vezu {

// One instruction to the mixer, handed from the game's thread to the audio thread. Plain data:
// a cue is named by its Sound, which the device keeps alive while it is open.
struct MixCommand {
    enum class Op : std::uint8_t { play, stop, stop_all, drop, position, listener, bus_volume };
    Op op = Op::play;
    std::uint32_t voice = 0;                     // play, drop, position: the voice's id
    const Sound* sound = nullptr;                // play: what sounds; stop: whose voices fade
    float volume = 1.0f;                         // play, bus_volume
    SoundBus bus = SoundBus::effects;            // bus_volume
    float fade = 0.0f;                           // stop, stop_all, drop: seconds
    bool attached = false;                       // play: follows `position`
    glm::vec3 position{0.0f};                    // play (attached), position, listener
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};  // listener
};

// Sums the voices into interleaved stereo. Voices play their sounds once or in a loop, fade out
// linearly, and, when attached to a place, are attenuated by their distance from the listener and
// panned by their side of it. A soft limiter keeps the sum under its ceiling: it looks a moment
// ahead and glides the gain down to each peak, so loud blows keep their shape rather than being
// cut flat. Neither apply() nor mix() allocates or locks: both run in the audio callback.
class Mixer {
public:
    static constexpr int kMaxVoices = 128;
    // Up to this distance an attached voice sounds at its full volume; beyond, as 1 / distance.
    static constexpr float kFullVolumeDistance = 2.0f;
    // Stopping "at once" still takes this long, so that no voice ends in a click.
    static constexpr float kShortestFade = 0.002f;
    // Headroom for the sum before the limiter.
    static constexpr float kMasterGain = 0.8f;
    // The limiter's ceiling and how fast its gain recovers after a peak.
    static constexpr float kCeiling = 0.95f;
    static constexpr float kReleaseSeconds = 0.15f;
    // How far the limiter looks ahead: the output comes this much later, and the gain takes this
    // long to glide down to a peak. Half a millisecond: unheard as a delay, a slope rather than a
    // step, and short enough that a dense roar is turned down no more than the peaks need.
    static constexpr float kLookAheadSeconds = 0.0005f;
    static constexpr std::size_t kMaxLookAhead = 256;  // frames, whatever the rate
    // How fast ducked loops glide to their new level, per buffer (about 50 ms at 10 ms buffers).
    static constexpr float kDuckGlide = 0.2f;

    explicit Mixer(int rate = Synthesizer::kRate);

    void apply(const MixCommand& command);
    // Writes `frames` stereo frames (2 * frames floats) and advances every voice.
    void mix(float* out, std::size_t frames);

    // A bus's volume, 0..1, for every voice on it now and later (the player's options).
    float bus_volume(SoundBus bus) const { return bus_volume_[static_cast<std::size_t>(bus)]; }

    int voice_count() const;
    // Whether a voice still plays `sound` (a fading one too).
    bool plays(const Sound* sound) const;
    // Ends every voice at once (the device was closed).
    void reset();

private:
    struct Voice {
        bool active = false;
        std::uint32_t id = 0;
        std::uint64_t started = 0;
        const Sound* sound = nullptr;
        std::size_t at = 0;  // next frame of the sound
        float volume = 1.0f;
        bool attached = false;
        glm::vec3 position{0.0f};
        float left = 0.0f, right = 0.0f;  // gains reached at the end of the last buffer
        bool fading = false;
        float fade_gain = 1.0f;
        float fade_step = 0.0f;
        std::size_t fade_left = 0;
    };

    Voice* find(std::uint32_t id);
    Voice* free_slot();
    void fade(Voice& voice, float seconds);
    // Target gains of a voice for the buffer about to be mixed.
    void spatial_gains(const Voice& voice, float& left, float& right) const;
    void mix_voice(Voice& voice, float* out, std::size_t frames);
    // Turns the summed buffer into the output, in place: headroom, then the limiter.
    void limit(float* out, std::size_t frames);
    void reset_limiter();
    // The level loops are ducked to by the voices that sound now.
    float duck_target() const;
    static bool ducked(const Voice& voice);

    int rate_;
    std::array<Voice, kMaxVoices> voices_{};
    std::uint64_t plays_ = 0;
    glm::vec3 listener_position_{0.0f};
    glm::quat listener_rotation_{1.0f, 0.0f, 0.0f, 0.0f};
    float duck_ = 1.0f;
    std::array<float, kSoundBuses> bus_volume_{1.0f, 1.0f};
    float release_coef_;

    // The limiter. The gain each frame wants (ceiling / peak, or 1) feeds the smallest one over the
    // look-ahead and the frame before it, kept as a queue of rising minima; those minima, averaged
    // over the look-ahead, slope down into each peak, and the gain recovers slowly after it. The
    // frames wait in a delay line meanwhile, so each goes out with a gain no higher than its own.
    std::size_t look_ahead_;
    std::uint64_t limited_ = 0;  // frames through the limiter
    // Room for the look-ahead and one more, a power of two.
    static constexpr std::size_t kMinimaSlots = 2 * kMaxLookAhead;
    std::array<float, kMinimaSlots> minima_gain_{};
    std::array<std::uint64_t, kMinimaSlots> minima_at_{};
    std::size_t minima_first_ = 0, minima_count_ = 0;
    std::array<float, kMaxLookAhead> sloped_recent_{};
    double sloped_sum_ = 0.0;
    float gain_ = 1.0f;
    std::array<float, 2 * kMaxLookAhead> delay_{};
    std::size_t ring_at_ = 0;
};

}  // namespace vezu
