#include "platform/audio/AudioDevice.hpp"

#include <algorithm>
#include <cstdio>
#include <future>
#include <limits>
#include <thread>

#include <dlfcn.h>

#include <SDL.h>
#include <fmt/format.h>

#include "platform/camera/CameraViews.hpp"
#include "platform/core/Assert.hpp"
#include "platform/scene/World.hpp"

namespace vezu {

namespace {

// About 10 ms at 48 kHz: short enough that a blow is heard on its frame.
constexpr int kBufferFrames = 512;
// An attached cue whose object is gone stops this fast, as the recorder stops counting it.
constexpr float kGoneFade = 0.03f;
constexpr std::size_t kMaxPending = 4096;

void ignore_alsa_error(const char*, int, const char*, int, const char*, ...) {}

// A page's sound is the browser's Web Audio; it has no ALSA and loads no libraries.
#ifdef __EMSCRIPTEN__
constexpr bool kNoAlsa = true;
#else
constexpr bool kNoAlsa = false;
#endif

// Without a sound server ALSA prints a screen of errors on standard error when SDL asks it for a
// device; SDL's own error says the same in one line. ALSA's error handler is process-wide, and
// dlopen returns the very library SDL loads, so this quiets it for SDL too.
void quiet_alsa() {
    if (kNoAlsa) return;
    static const bool done = [] {
        void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
        if (alsa == nullptr) return true;  // no ALSA, nothing to quiet; kept open otherwise
        using SetHandler = int (*)(void (*)(const char*, int, const char*, int, const char*, ...));
        if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
            set(&ignore_alsa_error);
        return true;
    }();
    (void)done;
}

}  // namespace

AudioDevice::AudioDevice(WarningSink warn) : warn_(std::move(warn)) {
    if (!warn_) warn_ = [](const std::string& line) { std::fprintf(stderr, "vezu: %s\n", line.c_str()); };
    pending_.reserve(256);
}

AudioDevice::~AudioDevice() {
    disconnect();
    close();
}

bool AudioDevice::open(std::string& warning) {
    if (device_ != 0) return true;
    quiet_alsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        warning = fmt::format("audio: no sound ({}); playing silent", SDL_GetError());
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = Synthesizer::kRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = kBufferFrames;
    want.callback = &AudioDevice::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to the device's own format behind the callback.
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id == 0) {
        warning = fmt::format("audio: no sound device ({}); playing silent", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    ring_.clear();
    retiring_.clear();
    released_.clear();
    held_count_ = 0;
    mixer_.reset();
    device_ = id;
    if (cues_ != nullptr) synthesize_all();
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void AudioDevice::close() {
    if (device_ == 0) return;
    // Returns once the callback has finished: the ring and the sounds are ours again.
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    device_ = 0;
    ring_.clear();
    retiring_.clear();
    released_.clear();
    held_count_ = 0;
    mixer_.reset();
    pending_.clear();
    attached_.clear();
    retired_.clear();
}

void AudioDevice::connect(World& world) {
    VEZU_ASSERT(std::this_thread::get_id() == game_thread_, "the game side runs on the game's thread");
    disconnect();
    cues_ = &world.audio();
    cues_->set_output(this);
    if (device_ != 0) synthesize_all();
}

// Before play, so that no frame waits for a sound. Each cue renders on a thread of its own: the
// long music loops, one after the other, would hold the window's first frame for a second or more.
void AudioDevice::synthesize_all() {
    const CueTable& table = cues_->table();
    const std::vector<std::string> ids = table.ids();
    std::vector<std::future<Sound>> rendered;
    rendered.reserve(ids.size());
    // A browser build without threads never runs an async task: there each cue renders in turn.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    constexpr std::launch kHow = std::launch::deferred;
#else
    constexpr std::launch kHow = std::launch::async;
#endif
    for (const std::string& id : ids)
        rendered.push_back(std::async(kHow, [def = *table.find(id), id] {
            Sound sound = Synthesizer::render(def);
            sound.bus = bus_of_cue(id);
            return sound;
        }));
    for (std::size_t k = 0; k < ids.size(); ++k) {
        const CueDef& def = *table.find(ids[k]);
        auto it = bank_.find(ids[k]);
        if (it != bank_.end() && it->second.source == def.sound) continue;
        if (it != bank_.end()) retire(ids[k], it->second.sound);
        bank_[ids[k]] = {def.sound, std::make_shared<const Sound>(rendered[k].get())};
    }
}

void AudioDevice::queue(const MixCommand& command) {
    // Bounded should nobody present for a long while.
    if (pending_.size() >= kMaxPending) {
        ++dropped_;
        return;
    }
    pending_.push_back(command);
}

void AudioDevice::disconnect() {
    if (cues_ != nullptr && cues_->output() == this) cues_->set_output(nullptr);
    cues_ = nullptr;
}

const Sound* AudioDevice::sound_of(const std::string& cue) const {
    auto it = bank_.find(cue);
    return it == bank_.end() || !it->second.sound || it->second.sound->frames() == 0 ? nullptr
                                                                                     : it->second.sound.get();
}

const Sound* AudioDevice::bank_sound(std::string_view cue, const CueDef& def) {
    auto it = bank_.find(cue);
    if (it != bank_.end() && it->second.source == def.sound) return it->second.sound.get();
    if (it != bank_.end()) retire(cue, it->second.sound);
    Sound rendered = Synthesizer::render(def);
    rendered.bus = bus_of_cue(cue);
    auto sound = std::make_shared<const Sound>(std::move(rendered));
    auto& entry = bank_[std::string(cue)];
    entry = {def.sound, std::move(sound)};
    return entry.sound.get();
}

void AudioDevice::played(std::string_view cue, const CueDef& def, const CueAnchor* anchor, double at) {
    VEZU_ASSERT(std::this_thread::get_id() == game_thread_, "the game side runs on the game's thread");
    if (cue_heard_) cue_heard_(cue);
    if (device_ == 0) return;
    const Sound* sound = bank_sound(cue, def);
    if (sound->frames() == 0) return;
    MixCommand c;
    c.op = MixCommand::Op::play;
    c.voice = next_voice_++;
    c.sound = sound;
    c.volume = static_cast<float>(def.volume);
    if (anchor != nullptr) {
        c.attached = true;
        if (anchor->position) c.position = anchor->position();
        const double ends = def.loop ? std::numeric_limits<double>::infinity() : at + def.length;
        attached_.push_back({c.voice, sound, *anchor, ends});
    }
    queue(c);
}

void AudioDevice::stopped(std::string_view cue, double fade, double at) {
    VEZU_ASSERT(std::this_thread::get_id() == game_thread_, "the game side runs on the game's thread");
    if (device_ == 0) return;
    auto it = bank_.find(cue);
    if (it == bank_.end()) return;
    MixCommand c;
    c.op = MixCommand::Op::stop;
    c.fade = static_cast<float>(fade);
    // The cue's sound before a table was loaded again may still play: a stop reaches it too.
    auto stop = [&](const Sound* sound) {
        c.sound = sound;
        queue(c);
        for (Attached& a : attached_)
            if (a.sound == sound) a.ends = std::min(a.ends, at + fade);
    };
    stop(it->second.sound.get());
    for (const Retired& r : retired_)
        if (r.cue == cue && !r.released) stop(r.sound.get());
}

void AudioDevice::stopped_all(double fade, double at) {
    VEZU_ASSERT(std::this_thread::get_id() == game_thread_, "the game side runs on the game's thread");
    if (device_ == 0) return;
    MixCommand c;
    c.op = MixCommand::Op::stop_all;
    c.fade = static_cast<float>(fade);
    queue(c);
    for (Attached& a : attached_)
        a.ends = std::min(a.ends, at + fade);
}

void AudioDevice::send(const MixCommand& command) {
    if (!ring_.push(command)) ++dropped_;
}

// A table loaded again: the old sound may still be playing on the audio thread, so it is kept
// until that thread says no voice uses it.
void AudioDevice::retire(std::string_view cue, std::shared_ptr<const Sound> sound) {
    if (sound) retired_.push_back({std::string(cue), std::move(sound), false, false});
}

// After the frame's commands are in the ring, so a play of a retired sound is always ahead of its
// retirement. A sound still named by an attached cue is kept too: a stop compares by address.
void AudioDevice::free_retired() {
    for (Retired& r : retired_)
        if (!r.announced) r.announced = retiring_.push(r.sound.get());
    const Sound* sound = nullptr;
    while (released_.pop(sound))
        for (Retired& r : retired_)
            if (r.sound.get() == sound) r.released = true;
    std::erase_if(retired_, [&](const Retired& r) {
        return r.released && std::none_of(attached_.begin(), attached_.end(),
                                          [&](const Attached& a) { return a.sound == r.sound.get(); });
    });
}

void AudioDevice::present(const World& world) {
    VEZU_ASSERT(std::this_thread::get_id() == game_thread_, "the game side runs on the game's thread");
    if (device_ == 0) return;
    if (SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED) {
        lost("the audio device stopped");
        return;
    }
    for (const MixCommand& c : pending_)
        send(c);
    pending_.clear();

    // Attached cues follow their objects; a cue whose object is gone stops, as the recorder drops it.
    const double now = world.clock().real_time();
    std::erase_if(attached_, [&](const Attached& a) {
        if (now >= a.ends) return true;
        MixCommand c;
        c.voice = a.voice;
        if (a.anchor.alive && !a.anchor.alive()) {
            c.op = MixCommand::Op::drop;
            c.fade = kGoneFade;
            send(c);
            return true;
        }
        if (a.anchor.position) {
            c.op = MixCommand::Op::position;
            c.position = a.anchor.position();
            send(c);
        }
        return false;
    });

    // The ears stand where the camera looks, at what its view frames (the heroine, for the follow
    // rigs), turned as the camera is: heard from the camera itself, a fight some 9 m ahead sounded
    // from straight ahead and at a fifth of its level, whichever side of her a blow came from.
    if (const SceneObject* camera = world.find_with_tag("MainCamera")) {
        MixCommand c;
        c.op = MixCommand::Op::listener;
        const CameraViews* views = world.service<CameraViews>();
        const float focus = views != nullptr ? views->focus() : 0.0f;
        c.position = camera->place().position() + camera->place().forward() * focus;
        c.rotation = camera->place().rotation();
        send(c);
    }
    free_retired();
    if (dropped_ > 0) {
        warn_(fmt::format("audio: {} sound command(s) dropped: the audio thread fell behind", dropped_));
        dropped_ = 0;
    }
}

void AudioDevice::set_bus_volume(SoundBus bus, float volume) {
    MixCommand c;
    c.op = MixCommand::Op::bus_volume;
    c.bus = bus;
    c.volume = volume;
    // Also while closed: a device opened later starts at the player's volumes.
    if (device_ == 0)
        mixer_.apply(c);
    else
        queue(c);
}

void AudioDevice::set_paused(bool paused) {
    paused_.store(paused, std::memory_order_relaxed);
}

void AudioDevice::device_removed(std::uint32_t which) {
    if (device_ != 0 && which == device_) lost("the audio device was removed");
}

void AudioDevice::lost(const std::string& why) {
    warn_(fmt::format("audio: {}; playing on without sound", why));
    close();
}

void AudioDevice::callback(void* self, unsigned char* stream, int length) {
    static_cast<AudioDevice*>(self)->fill(reinterpret_cast<float*>(stream),
                                          static_cast<std::size_t>(length) / (2 * sizeof(float)));
}

void AudioDevice::fill(float* out, std::size_t frames) {
#ifndef __EMSCRIPTEN__
    // A browser calls it from its own event loop, on the game's thread; SDL elsewhere from its own.
    VEZU_ASSERT(std::this_thread::get_id() != game_thread_,
                "SDL calls the audio callback on its audio thread");
#endif
    // Retirements first: the plays sent before them are then in the command ring below.
    const Sound* sound = nullptr;
    while (held_count_ < held_.size() && retiring_.pop(sound))
        held_[held_count_++] = sound;
    MixCommand c;
    while (ring_.pop(c))
        mixer_.apply(c);
    if (paused_.load(std::memory_order_relaxed))
        std::fill(out, out + 2 * frames, 0.0f);
    else
        mixer_.mix(out, frames);
    release_unused();
}

// On the audio thread: hands back the retired sounds no voice plays any more.
void AudioDevice::release_unused() {
    for (std::size_t k = 0; k < held_count_;) {
        if (mixer_.plays(held_[k]) || !released_.push(held_[k])) {
            ++k;
            continue;
        }
        held_[k] = held_[--held_count_];
    }
}

}  // namespace vezu
