/*
 * Turns the JSON description of sound cues into CueDef values, refusing bad input with a
 * ContentError that carries the file name and a JSON pointer to the faulty spot. read_cue_table
 * walks the "cues" object and hands each entry to read_cue, which reads the plain settings first,
 * then lets a Reader build the patch, pattern or sound file, and last reconciles the given length
 * with what the sound lasts. The first fault throws and ends the read.
 */
#include "platform/content/CueContent.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string_view>

#include <fmt/format.h>

#include "platform/content/Schema.hpp"
#include "platform/io/SoundFile.hpp"

namespace vezu {

namespace fs = std::filesystem;
using schema_detail::describe_json;

namespace {

// How far a given length may stray from the one the sound lasts: less than a sample at 48 kHz
// would be too strict for lengths typed by hand.
constexpr double kLengthTolerance = 0.001;
// A synthesized sound is rendered whole before play: ten minutes are about 115 MB.
constexpr double kLongestSynthesized = 600.0;

struct Reader {
    const std::string& file;

    [[noreturn]] void fail(const std::string& ptr, const std::string& what) const {
        throw ContentError(file, ptr, what);
    }

    // An optional number from `lo` to `hi`; `fallback` when absent.
    double number(const Json& obj, const std::string& ptr, const char* key, double lo, double hi,
                  double fallback, const char* unit) const {
        // An absent key returns the fallback before any check, so a fallback may lie outside
        // lo..hi. patch() relies on this for "lowpass": 0 there means the key was absent, as a
        // given cutoff must be at least 20.
        auto it = obj.find(key);
        if (it == obj.end()) return fallback;
        const std::string at = ptr + "/" + key;
        if (!it->is_number())
            fail(at, fmt::format("expected {} from {} to {}, got {}", unit, lo, hi, describe_json(*it)));
        const double v = it->get<double>();
        if (!std::isfinite(v) || v < lo || v > hi)
            fail(at, fmt::format("{} is out of range: expected {} from {} to {}", it->dump(), unit, lo, hi));
        return v;
    }

    int integer(const Json& obj, const std::string& ptr, const char* key, int lo, int hi, int fallback,
                const char* unit) const {
        auto it = obj.find(key);
        if (it == obj.end()) return fallback;
        const std::string at = ptr + "/" + key;
        // A number written as 4.0 is stored as floating point and is refused, though its value is
        // whole. The bounds are compared at 64 bits, before the narrowing to int, so 4294967297 is
        // refused rather than cut down to 1.
        if (!it->is_number_integer() || it->get<long long>() < lo || it->get<long long>() > hi)
            fail(at, fmt::format("expected {} (a whole number from {} to {}), got {}", unit, lo, hi,
                                 describe_json(*it)));
        return it->get<int>();
    }

    const Json& required(const Json& obj, const std::string& ptr, const char* key, const char* what) const {
        auto it = obj.find(key);
        if (it == obj.end()) fail(ptr, fmt::format("{} needs \"{}\"", what, key));
        return *it;
    }

    // Serves a cue's own patch and each voice of a pattern, so `ptr` may be /cues/x/patch or
    // /cues/x/pattern/voices/0/patch.
    Patch patch(const Json& j, const std::string& ptr) const {
        if (!j.is_object())
            fail(ptr, "expected a patch {\"wave\": ..., \"frequency\": ..., \"attack\": ...}, got " +
                          describe_json(j));
        // Unknown keys are refused before any value is read, so a misspelt "atack" is reported
        // instead of quietly leaving attack at 0.
        expect_keys(file, ptr, j,
                    {"wave", "frequency", "slide", "attack", "sustain", "decay", "vibrato", "lowpass"},
                    "a patch");
        Patch p;
        const Json& wave = required(j, ptr, "wave", "a patch");
        static const std::pair<const char*, Wave> kWaves[] = {{"square", Wave::square},
                                                              {"saw", Wave::saw},
                                                              {"triangle", Wave::triangle},
                                                              {"sine", Wave::sine},
                                                              {"noise", Wave::noise}};
        bool found = false;
        if (wave.is_string())
            for (const auto& [name, w] : kWaves)
                if (wave.get<std::string>() == name) {
                    p.wave = w;
                    found = true;
                }
        if (!found)
            fail(ptr + "/wave",
                 "expected a wave: square, saw, triangle, sine or noise, got " + describe_json(wave));
        p.frequency = number(j, ptr, "frequency", 20.0, 20000.0, 440.0, "a frequency in Hz");
        p.slide = number(j, ptr, "slide", -24.0, 24.0, 0.0, "a slide in octaves per second");
        p.attack = number(j, ptr, "attack", 0.0, 60.0, 0.0, "seconds");
        p.sustain = number(j, ptr, "sustain", 0.0, 600.0, 0.0, "seconds");
        p.decay = number(j, ptr, "decay", 0.0, 60.0, 0.0, "seconds");
        if (p.length() <= 0.0) fail(ptr, "a patch needs a length: attack + sustain + decay is 0 seconds");
        // An absent vibrato leaves both fields as Patch initialises them, while an empty object {}
        // gives 5 Hz and 0.5 semitones.
        if (auto v = j.find("vibrato"); v != j.end()) {
            const std::string vp = ptr + "/vibrato";
            if (!v->is_object())
                fail(vp, "expected {\"rate\": Hz, \"depth\": semitones}, got " + describe_json(*v));
            expect_keys(file, vp, *v, {"rate", "depth"}, "a vibrato");
            p.vibrato_rate = number(*v, vp, "rate", 0.0, 50.0, 5.0, "a rate in Hz");
            p.vibrato_depth = number(*v, vp, "depth", 0.0, 12.0, 0.5, "a depth in semitones");
        }
        p.lowpass = number(j, ptr, "lowpass", 20.0, 20000.0, 0.0, "a cutoff in Hz");
        return p;
    }

    // "a3 - . c4 | x .*7": notes, drum hits, holds and rests, one a step; "|" marks bars for the
    // reader and counts for nothing; "*N" repeats a token N times.
    void notes(const Json& j, const std::string& ptr, PatternVoice& voice, int total_steps) const {
        if (!j.is_string() || j.get<std::string>().empty())
            fail(ptr, "expected a sequence of steps such as \"a3 - . c4 x .\", got " + describe_json(j));
        std::istringstream in(j.get<std::string>());
        std::string token;
        int step = 0, index = 0;
        while (in >> token) {
            // Counts bar marks too, so the number in an error is the token's place in the text as
            // written: in "a3 | q" the bad token is 3.
            ++index;
            if (token == "|") continue;
            int count = 1;
            if (auto star = token.find('*'); star != std::string::npos) {
                const std::string n = token.substr(star + 1);
                token = token.substr(0, star);
                char* end = nullptr;
                const long v = std::strtol(n.c_str(), &end, 10);
                // strtol has to consume everything after the star, so "x*" and "x*3b" are refused.
                // A number too big for long comes back as LONG_MAX and fails the upper bound,
                // which also keeps the cast to int below in range.
                if (n.empty() || *end != '\0' || v < 1 || v > total_steps)
                    fail(ptr, fmt::format("token {} repeats \"{}\" {} times: expected 1 to {}", index, token,
                                          n, total_steps));
                count = static_cast<int>(v);
            }
            double frequency = 0.0;
            if (token == "x")
                frequency = voice.patch.frequency;
            else if (token != "-" && token != ".")
                frequency = note_frequency(token);
            if (token != "-" && token != "." && frequency <= 0.0)
                fail(ptr,
                     fmt::format("token {}, \"{}\", is not a step: expected a note (a to g, then # or b, "
                                 "then an octave 0 to 8), x (the patch's own pitch), - (hold) or . (rest)",
                                 index, token));
            if (token == "-" && voice.notes.empty())
                fail(ptr, fmt::format("token {}, \"-\", holds a note, but no note comes before it", index));
            // "a3 - - . c4*2" gives a3 at step 0 with a hold of 2, then c4 at step 4 and again at
            // step 5, six steps in all. A repeated note is a new entry each time; a rest adds no
            // entry and just moves `step` on.
            for (int k = 0; k < count; ++k, ++step) {
                if (token == "-")
                    ++voice.notes.back().hold;
                else if (token != ".")
                    voice.notes.push_back({step, frequency, 0});
            }
        }
        if (step == 0) fail(ptr, "a sequence needs at least one step");
        if (step > total_steps)
            fail(ptr,
                 fmt::format("the sequence has {} steps, more than the pattern's {}", step, total_steps));
        voice.steps = step;
    }

    Pattern pattern(const Json& j, const std::string& ptr) const {
        if (!j.is_object())
            fail(ptr, "expected a pattern {\"tempo\": ..., \"bars\": ..., \"voices\": [...]}, got " +
                          describe_json(j));
        expect_keys(file, ptr, j, {"tempo", "beats", "steps", "bars", "voices"}, "a pattern");
        Pattern p;
        // Both results are thrown away: the calls are there to refuse a missing key, since
        // number() and integer() would otherwise fall back to 120 and 1 without a word.
        required(j, ptr, "tempo", "a pattern");
        required(j, ptr, "bars", "a pattern");
        p.tempo = number(j, ptr, "tempo", 20.0, 300.0, 120.0, "a tempo in beats per minute");
        p.beats = integer(j, ptr, "beats", 1, 16, 4, "beats per bar");
        p.steps = integer(j, ptr, "steps", 1, 8, 4, "steps per beat");
        p.bars = integer(j, ptr, "bars", 1, 256, 1, "a number of bars");
        const Json& voices = required(j, ptr, "voices", "a pattern");
        const std::string vp = ptr + "/voices";
        if (!voices.is_array() || voices.empty() || voices.size() > 8)
            fail(vp, "expected a list of 1 to 8 voices, got " + describe_json(voices));
        for (std::size_t k = 0; k < voices.size(); ++k) {
            const Json& v = voices[k];
            const std::string at = vp + "/" + std::to_string(k);
            if (!v.is_object())
                fail(at, "expected a voice {\"patch\": {...}, \"notes\": \"...\"}, got " + describe_json(v));
            expect_keys(file, at, v, {"patch", "notes", "volume"}, "a voice");
            PatternVoice voice;
            // The patch has to be read before the notes, because a step "x" takes its pitch from
            // voice.patch. Likewise p needs its beats, steps and bars before total_steps() is
            // asked for.
            voice.patch = patch(required(v, at, "patch", "a voice"), at + "/patch");
            notes(required(v, at, "notes", "a voice"), at + "/notes", voice, p.total_steps());
            voice.volume = number(v, at, "volume", 0.0, 1.0, 1.0, "a volume");
            p.voices.push_back(std::move(voice));
        }
        return p;
    }

    std::shared_ptr<const SoundData> sound_file(const Json& j, const std::string& ptr,
                                                const std::string& root, std::string& name) const {
        if (!j.is_string() || j.get<std::string>().empty())
            fail(ptr, "expected a sound file below the content folder (\"audio/door.ogg\"), got " +
                          describe_json(j));
        name = j.get<std::string>();
        const fs::path rel(name);
        // Content names its own files: nothing outside the content folder.
        bool escapes = rel.is_absolute();
        // Each part of the path is compared whole, so "audio/../door.ogg" is refused even though
        // it would end up inside the folder, while a name such as "a..b.ogg" passes.
        for (const auto& part : rel)
            escapes = escapes || part == "..";
        if (escapes) fail(ptr, "\"" + name + "\" is outside the content folder; name a file below it");
        std::string error;
        auto data = decode_sound_file((fs::path(root) / rel).string(), error);
        if (!data) fail(ptr, "the sound file \"" + name + "\" " + error);
        if (data->frames() == 0) fail(ptr, "the sound file \"" + name + "\" holds no samples");
        return data;
    }
};

}  // namespace

// Counts semitones as MIDI does, where a4 is 69 and an octave is 12. For "eb2": e is 4, the flat
// makes it 3, 12 * (2 + 1) + 3 = 39, and 440 * 2^((39 - 69) / 12) is about 77.8 Hz. The 0 returned
// for anything else is what notes() tests to refuse a token.
double note_frequency(const std::string& name) {
    static constexpr int kSemitone[] = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g
    if (name.size() < 2 || name.size() > 3 || name[0] < 'a' || name[0] > 'g') return 0.0;
    int semitone = kSemitone[name[0] - 'a'];
    std::size_t at = 1;
    if (name[at] == '#' || name[at] == 'b') semitone += name[at++] == '#' ? 1 : -1;
    // By now `at` stands where the octave digit must be. The size test refuses "a#", which has no
    // digit left, and "a44", which has one too many.
    if (at + 1 != name.size() || name[at] < '0' || name[at] > '8') return 0.0;
    const int midi = 12 * (name[at] - '0' + 1) + semitone;
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

CueDef read_cue(const std::string& file, const std::string& ptr, const Json& def, const std::string& root) {
    Reader r{file};
    if (!def.is_object())
        r.fail(ptr, "expected a cue {\"length\": seconds, \"loop\": flag, \"patch\": {...}}, got " +
                        describe_json(def));
    expect_keys(file, ptr, def, {"length", "loop", "volume", "duck", "patch", "pattern", "file"}, "a cue");
    CueDef cue;
    if (auto loop = def.find("loop"); loop != def.end()) {
        if (!loop->is_boolean()) r.fail(ptr + "/loop", "expected true or false, got " + describe_json(*loop));
        cue.loop = loop->get<bool>();
    }
    // The iterator is kept to the end, because comparing it with def.end() tells a length given as
    // 0 from one left out.
    auto length = def.find("length");
    if (length != def.end()) {
        if (!length->is_number())
            r.fail(ptr + "/length", "expected a length in seconds, got " + describe_json(*length));
        const double seconds = length->get<double>();
        if (!std::isfinite(seconds) || seconds < 0.0)
            r.fail(ptr + "/length", length->dump() + " is not a length (a finite number of seconds from 0)");
        cue.length = seconds;
    }
    cue.volume = r.number(def, ptr, "volume", 0.0, 1.0, 1.0, "a volume");
    cue.duck = r.number(def, ptr, "duck", 0.0, 1.0, 1.0, "the level of other loops while it sounds");

    // Each contains() adds 0 or 1. Without this test the else-if chain below would take the first
    // source and ignore the others. Giving none is allowed and makes a silent cue.
    const int sources = def.contains("patch") + def.contains("pattern") + def.contains("file");
    if (sources > 1) r.fail(ptr, "a cue sounds one way: give one of \"patch\", \"pattern\" or \"file\"");
    auto sound = std::make_shared<CueSound>();
    double sound_length = 0.0;
    // A one-shot pattern may ring out past its bars; everything else lasts exactly its sound.
    bool may_be_longer = false;
    if (auto p = def.find("patch"); p != def.end()) {
        sound->kind = CueSound::Kind::patch;
        sound->patch = r.patch(*p, ptr + "/patch");
        sound_length = sound->patch.length();
    } else if (auto p = def.find("pattern"); p != def.end()) {
        sound->kind = CueSound::Kind::pattern;
        sound->pattern = r.pattern(*p, ptr + "/pattern");
        sound_length = sound->pattern.length();
        may_be_longer = !cue.loop;
    } else if (auto f = def.find("file"); f != def.end()) {
        sound->kind = CueSound::Kind::file;
        sound->data = r.sound_file(*f, ptr + "/file", root, sound->file);
        sound_length = sound->data->length();
    }

    // There is no sound to take a length from, so a one-shot has to give one, while a looping cue
    // may leave it out. Returning here leaves cue.sound as CueDef initialises it and skips the
    // length checks, which need a sound.
    if (sound->kind == CueSound::Kind::silent) {
        if (length == def.end() && !cue.loop)
            r.fail(ptr, "a cue that does not loop needs \"length\" (seconds)");
        return cue;
    }
    // The given length counts as well as the sound's own: a one-shot pattern of 4 s with a
    // "length" of 700 would pass the comparison below, but is refused here. Sound files are
    // exempt, being decoded already rather than synthesized.
    if (sound->kind != CueSound::Kind::file &&
        std::max(sound_length, length == def.end() ? 0.0 : cue.length) > kLongestSynthesized)
        r.fail(length == def.end() ? ptr : ptr + "/length",
               fmt::format("the {} would last {:.4g} s; a synthesized sound lasts at most {} s",
                           sound->kind_name(), std::max(sound_length, cue.length), kLongestSynthesized));
    // With no length given, the cue takes the sound's own. Otherwise the two have to agree within
    // the tolerance: a patch of 0.1 + 0.2 + 0.3 s accepts 0.6 but not 0.61. A one-shot pattern of
    // 2 bars of 4 beats at tempo 120 lasts 4 s and may give 5, yet 3.5 is refused; when it loops,
    // 5 is refused as well.
    if (length == def.end()) {
        cue.length = sound_length;
    } else if (cue.length < sound_length - kLengthTolerance ||
               (!may_be_longer && cue.length > sound_length + kLengthTolerance)) {
        r.fail(
            ptr + "/length",
            fmt::format("{} s, but its {} lasts {:.4g} s{}", length->dump(), sound->kind_name(), sound_length,
                        sound->kind == CueSound::Kind::patch     ? " (attack + sustain + decay)"
                        : sound->kind == CueSound::Kind::pattern ? " (bars x beats x 60 / tempo)"
                                                                 : ""));
    }
    cue.sound = std::move(sound);
    return cue;
}

void read_cue_table(const std::string& file, const Json& j, const std::string& root, CueTable& table) {
    if (!j.is_object()) throw ContentError(file, "", "expected {\"cues\": {...}}, got " + describe_json(j));
    expect_keys(file, "", j, {"cues"}, "the cue table");
    auto cues = j.find("cues");
    if (cues == j.end()) throw ContentError(file, "", "the cue table needs \"cues\"");
    if (!cues->is_object())
        throw ContentError(file, "/cues", "expected an object of cues by id, got " + describe_json(*cues));
    // The JSON object keeps its keys sorted, so with several bad cues the error names the first by
    // key, not the first in the file. Cues are added one at a time, so a throw leaves the earlier
    // ones in `table`.
    for (auto it = cues->begin(); it != cues->end(); ++it) {
        const std::string ptr = "/cues/" + pointer_key(it.key());
        if (it.key().empty()) throw ContentError(file, ptr, "a cue id may not be empty");
        table.add(it.key(), read_cue(file, ptr, *it, root));
    }
}

}  // namespace vezu
