#pragma once

#include <functional>
#include <string>

namespace vezu::app {

// What the player sets on the options page. None of it is the game's: it changes how the game
// sounds, shakes and is drawn, never what it does, and it is kept in a file of its own, apart
// from the settings store.
struct PlayerOptions {
    enum class TextSize { small, normal, large };
    enum class Quality { low, high };

    static constexpr int kVolumeStep = 10;  // percent

    int music_volume = 100;    // percent, 0..100
    int effects_volume = 100;  // percent, 0..100
    bool mute = false;
    bool vibration = true;
    bool fullscreen = false;  // desktop only
    TextSize text_size = TextSize::normal;
    // Phones' and browsers' screens are fill-bound: they start on low.
#ifdef __EMSCRIPTEN__
    Quality quality = Quality::low;
#else
    Quality quality = Quality::high;
#endif

    bool operator==(const PlayerOptions&) const = default;

    // What a bus plays at, 0..1: its volume, or nothing while muted.
    float music_gain() const {
        return mute ? 0.0f : static_cast<float>(music_volume) / 100.0f;
    }
    float effects_gain() const {
        return mute ? 0.0f : static_cast<float>(effects_volume) / 100.0f;
    }
    // The factor texts are drawn at.
    float text_scale() const;
};

const char* text_size_name(PlayerOptions::TextSize size);
const char* quality_name(PlayerOptions::Quality quality);

// The file's text: {"version": 1, "music_volume": 80, ...}, every field written.
std::string options_json(const PlayerOptions& options);
// Reads the file's text. A missing field keeps its default (a file of an older game); a field of
// the wrong kind or out of range, a newer version or text that is not JSON fail with `error`
// naming the file and the field ("FILE: music_volume: expected a whole number from 0 to 100").
bool parse_options(const std::string& text, const std::string& file, PlayerOptions& options,
                   std::string& error);

// Where the options are kept: a JSON file (by default $XDG_CONFIG_HOME/vezu/options.json, else
// ~/.config/vezu/options.json), ":memory:" for nothing at all, or, in a browser, the page's
// local storage. Whatever is found there is outside input: a link, a FIFO or a device at the path
// is refused, a damaged file is read as the defaults; both with one line, and neither is written
// over until the player changes an option (a link or a device never is).
class OptionsFile {
public:
    static constexpr const char* kMemory = ":memory:";
    using Say = std::function<void(const std::string&)>;

    // "" means the default place for this platform.
    static std::string default_path();

    // Reads what is kept at `path` (`say` gets the one line about a problem).
    OptionsFile(std::string path, Say say);

    const PlayerOptions& options() const { return options_; }
    const std::string& path() const { return path_; }
    // Keeps `options` when they differ from what is held: written whole to a new file in the same
    // folder, then renamed over the old one, so a crash leaves the old file or the new one. False,
    // with one line said, when it could not be written; the options still apply for this run.
    bool change(const PlayerOptions& options);

private:
    bool load_file();
    bool save_file(const std::string& text);

    std::string path_;
    Say say_;
    PlayerOptions options_;
    bool web_ = false;
};

}  // namespace vezu::app
