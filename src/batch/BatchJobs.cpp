/*
 * Turns the text of a job file into jobs and error messages, one line at a time and without
 * touching a file. A line is split into words; the first word says what to load, an export word
 * opens a new export, and the words after it are settings of that export. Tables say which
 * settings an export takes and which of them need a value. The first fault in a line drops that
 * line's job and gives its message, and parsing goes on with the next line.
 */
#include "batch/BatchJobs.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <set>

namespace kesto::batch {

namespace {

using kesto::ui::ExportFormat;
using P = tavi::CameraPresetType;

struct PresetName {
    const char* name;
    P preset;
};

// Both lookups at the end of the file scan this table, and the message for an unknown camera lists
// it in this order.
const PresetName PRESET_NAMES[] = {
    {"IsometricN", P::IsometricN},
    {"IsometricNE", P::IsometricNE},
    {"IsometricE", P::IsometricE},
    {"IsometricSE", P::IsometricSE},
    {"IsometricS", P::IsometricS},
    {"IsometricSW", P::IsometricSW},
    {"IsometricW", P::IsometricW},
    {"IsometricNW", P::IsometricNW},
    {"Front", P::Front},
    {"Back", P::Back},
    {"Left", P::Left},
    {"Right", P::Right},
    {"Top", P::Top},
    {"FrontLeft", P::FrontLeft},
    {"FrontRight", P::FrontRight},
    {"BackLeft", P::BackLeft},
    {"BackRight", P::BackRight},
    {"ThreeQuarterFrontLeft", P::ThreeQuarterFrontLeft},
    {"ThreeQuarterFrontRight", P::ThreeQuarterFrontRight},
    {"ThreeQuarterBackLeft", P::ThreeQuarterBackLeft},
    {"ThreeQuarterBackRight", P::ThreeQuarterBackRight},
};

// The numbers of a ".chr" file besides the slots (CHAR_SLOT_KEYS), in the file's order.
const char* const CHARACTER_NUMBER_KEYS[] = {"race",       "gender",     "skin_color", "face",
                                             "hair_style", "hair_color", "facial_hair"};

// `options` decides what parseOption accepts, while `usage` is only text for messages, so the two
// have to be changed together.
struct ExportKind {
    const char* word;
    const char* usage;  // the settings it takes, for messages
    std::set<std::string> options;
};

// A setting added here needs its own handling in parseOption, which has no error for a listed word
// it does not know: the word would be accepted without effect or, under gltf and imr, set the mode
// back to static or full.
const ExportKind EXPORT_KINDS[] = {
    {"png", "size=, camera=, ortho, supersample=", {"size", "camera", "ortho", "supersample"}},
    {"strip",
     "frames=, size=, anim=, grid, camera=, ortho, supersample=, no-meta",
     {"frames", "size", "anim", "grid", "camera", "ortho", "supersample", "no-meta"}},
    {"sheet",
     "dirs=, frames=, size=, anim=, isometric or frontal, ortho, supersample=, no-meta",
     {"dirs", "frames", "size", "anim", "isometric", "frontal", "ortho", "supersample", "no-meta"}},
    {"webp",
     "frames=, size=, anim=, camera= or dirs=, isometric or frontal, ortho, supersample=, loop=",
     {"frames", "size", "anim", "camera", "dirs", "isometric", "frontal", "ortho", "supersample", "loop"}},
    {"gif",
     "frames=, size=, anim=, camera= or dirs=, isometric or frontal, ortho, supersample=, loop=, dither",
     {"frames", "size", "anim", "camera", "dirs", "isometric", "frontal", "ortho", "supersample", "loop", "dither"}},
    {"gltf", "static, animated or anim-only, all-anims, anim=, scale=",
     {"static", "animated", "anim-only", "all-anims", "anim", "scale"}},
    {"obj", "scale=", {"scale"}},
    {"imr", "full, static or anim-only, anim=", {"full", "static", "anim-only", "anim"}},
};

// Options that take a value after "="; every other option is a bare word.
const std::set<std::string> VALUE_OPTIONS = {"size",        "frames", "dirs", "camera", "anim",
                                             "supersample", "scale",  "loop"};

// Written by hand for messages; it has to name the same words as EXPORT_KINDS.
const char* const EXPORT_WORDS = "png, strip, sheet, webp, gif, gltf, obj and imr";

// Case counts here, unlike in camera names: "PNG" is no export word. The pointer leads into the
// constant table, so it stays valid while a line is parsed.
const ExportKind* exportKind(const std::string& word) {
    for (const ExportKind& k : EXPORT_KINDS)
        if (word == k.word) return &k;
    return nullptr;
}

// The casts keep bytes above 127 from reaching tolower as negative values, for which it is
// undefined.
bool equalsIgnoringCase(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i])) return false;
    // Both must end together, or "Front" would match "FrontLeft".
    return i == a.size() && !b[i];
}

// Words of one line up to its comment. Quotes group and are dropped; false with a message for
// a quote left open. `text` gets the line before the comment, without outer blanks.
bool splitWords(const std::string& line, std::vector<std::string>& words, std::string& text, std::string& error) {
    std::string word;
    bool inWord = false, quoted = false;
    size_t end = line.size();
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"') quoted = false;
            else word += c;
            continue;
        }
        // Outside quotes a # ends the line even inside a word: size=96#x gives the word size=96.
        // Inside quotes it was handled above as an ordinary character.
        if (c == '#') {
            end = i;
            break;
        }
        if (c == ' ' || c == '\t') {
            if (inWord) words.push_back(std::move(word));
            // The string was moved from, so it is cleared to have a known content before the next
            // word.
            word.clear();
            inWord = false;
            continue;
        }
        // Set before the quote is looked at, so that a pair of quotes with nothing between them
        // still counts as a word, an empty one.
        inWord = true;
        if (c == '"') quoted = true;
        else word += c;
    }
    if (quoted) {
        error = "a quote is not closed";
        return false;
    }
    if (inWord) words.push_back(std::move(word));
    // The text is cut from the line itself, with its quotes, so splitting it again gives the same
    // words.
    const size_t b = line.find_first_not_of(" \t");
    // With a comment in the first column, end - 1 would wrap around and search the whole line,
    // comment included; npos makes the text empty instead.
    const size_t e = end == 0 ? std::string::npos : line.find_last_not_of(" \t", end - 1);
    text = (b == std::string::npos || e == std::string::npos || b > e) ? std::string() : line.substr(b, e - b + 1);
    return true;
}

// Decimal digits only, within 32 bits.
std::optional<uint32_t> wholeNumber(const std::string& s) {
    // Ten digits are enough for the largest value, 4294967295, and cannot overflow the 64-bit sum.
    // 4294967296 also has ten digits and is caught by the comparison after the loop. Longer input
    // is refused even when it only has leading zeros.
    if (s.empty() || s.size() > 10) return std::nullopt;
    uint64_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + uint64_t(c - '0');
    }
    if (n > UINT32_MAX) return std::nullopt;
    return uint32_t(n);
}

// An empty value, a sign or a fraction fails just like a number out of range, and `out` then keeps
// what it had. `hi` has to fit an int because of the cast.
bool numberInRange(const std::string& key, const std::string& value, uint32_t lo, uint32_t hi, int& out,
                   std::string& error) {
    const auto n = wholeNumber(value);
    if (!n || *n < lo || *n > hi) {
        error = "bad number '" + value + "' in " + key + "= (a whole number from " + std::to_string(lo) + " to " +
                std::to_string(hi) + ")";
        return false;
    }
    out = (int)*n;
    return true;
}

// Like numberInRange, but for a few fixed values, none of which may be negative since they are
// compared as unsigned.
bool numberOneOf(const std::string& key, const std::string& value, std::initializer_list<int> allowed, int& out,
                 std::string& error) {
    const auto n = wholeNumber(value);
    for (int a : allowed)
        if (n && *n == (uint32_t)a) {
            out = a;
            return true;
        }
    std::string list;
    size_t i = 0;
    // The index is raised before it is compared with the size, so the last value gets the "or": 1,
    // 2, 4 becomes "1, 2 or 4", and 4, 8 becomes "4 or 8".
    for (int a : allowed) list += (i++ == 0 ? "" : (i == allowed.size() ? " or " : ", ")) + std::to_string(a);
    error = "bad number '" + value + "' in " + key + "= (" + list + ")";
    return false;
}

// Applies one word to the export `e`. The word must belong to the kind, then have or lack a value
// as the setting demands, then not repeat or contradict an earlier word; only after that is the
// value itself read. `seen` holds the settings given so far for this export and is later read by
// settingsAgree.
bool parseOption(const ExportKind& kind, const std::string& token, BatchExport& e, std::set<std::string>& seen,
                 std::string& error) {
    const size_t eq = token.find('=');
    // Without an equals sign `eq` is npos and the whole word is the key. With several, the first
    // one splits, so anim=a=b names the animation "a=b".
    const std::string key = token.substr(0, eq);
    const std::string value = eq == std::string::npos ? std::string() : token.substr(eq + 1);
    if (!kind.options.count(key)) {
        error = "unknown setting '" + token + "' for " + kind.word + " (" + kind.word + " takes " + kind.usage + ")";
        return false;
    }
    const bool wantsValue = VALUE_OPTIONS.count(key) > 0;
    if (wantsValue && eq == std::string::npos) {
        error = key + " needs a value (" + key + "=...)";
        return false;
    }
    if (!wantsValue && eq != std::string::npos) {
        error = key + " takes no value";
        return false;
    }
    // Mode words of one export exclude each other: they count as one setting.
    std::string slot = key;
    if (key == "static" || key == "animated" || key == "anim-only" || key == "full") slot = "mode";
    if (key == "isometric" || key == "frontal") slot = "style";
    const bool animated = e.settings.format == ExportFormat::Animated;
    // In a webp or gif, camera=Front and dirs=8 land in the same slot, so the second of them is
    // refused.
    if (animated && (key == "camera" || key == "dirs")) slot = "view";  // one view, or the sheet's
    if (!seen.insert(slot).second) {
        // The wording depends on the slot: size= twice is "given twice", while words that share a
        // slot get the conflict message, even when the same word is repeated, as in "static
        // static".
        error = slot == key ? key + " is given twice"
                            : "'" + key + "' conflicts with an earlier word (" + kind.word + " takes " +
                                  kind.usage + ")";
        return false;
    }

    kesto::ui::ExportSettings& s = e.settings;
    if (key == "size") return numberInRange(key, value, 8, 2048, s.cellSize, error);
    if (key == "frames") return numberInRange(key, value, 1, 128, s.frames, error);
    // A sheet and an animated file keep their directions in separate fields; frameCount reads the
    // one that belongs to the format.
    if (key == "dirs") return numberOneOf(key, value, {4, 8}, animated ? s.animatedDirections : s.directions, error);
    if (key == "loop") return numberInRange(key, value, 0, 65535, s.loopCount, error);
    if (key == "supersample") return numberOneOf(key, value, {1, 2, 4}, s.supersample, error);
    if (key == "scale") {
        float f = 0;
        const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), f);
        // The end has to be reached, so that "2x" is refused. The range test is negated because
        // from_chars also reads "nan", for which both comparisons are false.
        if (ec != std::errc() || ptr != value.data() + value.size() || !(f >= 0.1f && f <= 10.0f)) {
            error = "bad number '" + value + "' in scale= (from 0.1 to 10)";
            return false;
        }
        s.scale = f;
        return true;
    }
    if (key == "camera") {
        e.camera = cameraPresetByName(value);
        if (!e.camera) {
            error = "unknown camera '" + value + "' (";
            for (size_t i = 0; i < std::size(PRESET_NAMES); ++i)
                error += (i ? ", " : "") + std::string(PRESET_NAMES[i].name);
            error += ")";
            return false;
        }
        return true;
    }
    if (key == "anim") {
        if (value.empty()) {
            error = "anim= needs an animation name";
            return false;
        }
        // Only stored here: whether the model has an animation of this name is known once the
        // model is loaded, and the runner reports it then.
        e.animation = value;
        return true;
    }
    if (key == "ortho") s.orthographic = true;
    else if (key == "grid") s.gridLayout = true;
    else if (key == "no-meta") s.writeSheetMetadata = false;
    else if (key == "isometric") s.isometric = true;
    else if (key == "frontal") s.isometric = false;
    else if (key == "all-anims") s.gltfAllAnimations = true;
    else if (key == "dither") s.gifDither = true;
    else if (e.word == "gltf") {
        // Only the mode words are left for gltf at this point: static gives 0, animated 1 and
        // anim-only 2. Mode and format say the same thing twice and have to change together.
        s.gltfMode = key == "animated" ? 1 : key == "anim-only" ? 2 : 0;
        s.format = s.gltfMode == 1 ? ExportFormat::GltfAnimated
                   : s.gltfMode == 2 ? ExportFormat::GltfAnimOnly
                                     : ExportFormat::GltfStatic;
    } else if (e.word == "imr") {
        // The numbers differ from gltf's: here full is 0 and static is 1.
        s.imrMode = key == "static" ? 1 : key == "anim-only" ? 2 : 0;
        s.format = s.imrMode == 1 ? ExportFormat::ImrStatic
                   : s.imrMode == 2 ? ExportFormat::ImrAnimOnly
                                    : ExportFormat::ImrFull;
    }
    return true;
}

// The format has to be set before the first setting is parsed, because parseOption asks it whether
// camera= and dirs= exclude each other. gltf and imr start as static and full, and a mode word may
// change that.
BatchExport newExport(const std::string& word) {
    BatchExport e;
    e.word = word;
    if (word == "png") e.settings.format = ExportFormat::Png;
    else if (word == "strip") e.settings.format = ExportFormat::Strip;
    else if (word == "sheet") e.settings.format = ExportFormat::Batch;
    else if (word == "webp" || word == "gif") {
        e.settings.format = ExportFormat::Animated;
        e.settings.animatedType = word == "gif" ? kesto::ui::AnimatedType::Gif : kesto::ui::AnimatedType::WebP;
    }
    else if (word == "obj") e.settings.format = ExportFormat::Obj;
    else if (word == "gltf") e.settings.format = ExportFormat::GltfStatic;
    else if (word == "imr") e.settings.format = ExportFormat::ImrFull;
    return e;
}

// What an export's settings say together: the camera style of an animated file picks the views
// of dirs=.
bool settingsAgree(const BatchExport& e, const std::set<std::string>& seen, std::string& error) {
    // This can be judged only when all words of the export are read, since the style may stand
    // before dirs=: "gif isometric dirs=8" is accepted although isometric comes first. A sheet is
    // not concerned, as its format is not Animated.
    if (e.settings.format != ExportFormat::Animated || !seen.count("style") || e.settings.animatedDirections > 1)
        return true;
    error = e.word + ": isometric and frontal choose the views of dirs= (one file per direction)";
    return false;
}

// The inline character's key=value words as a ".chr" file's text, read by the same reader.
bool parseInlineCharacter(const std::vector<std::string>& words, size_t& i, kesto::app::CharacterConfig& out,
                          std::string& error) {
    // Takes words as long as they hold an equals sign and leaves `i` at the first one without,
    // normally the export word. From "model=X race=1 obj" it builds the lines "model = X" and
    // "race = 1" and stops at obj.
    std::set<std::string> seen;
    std::string text;
    while (i < words.size() && words[i].find('=') != std::string::npos) {
        const std::string& w = words[i++];
        const size_t eq = w.find('=');
        const std::string key = w.substr(0, eq), value = w.substr(eq + 1);
        bool known = key == "model";
        bool number = false;
        // The keys of both tables take a whole number; model is the one key whose value is text.
        for (const char* k : CHARACTER_NUMBER_KEYS) number = number || key == k;
        for (const char* k : kesto::app::CHAR_SLOT_KEYS) number = number || key == k;
        if (!known && !number) {
            error = "unknown character key '" + key + "' (model, race, gender, skin_color, face, hair_style, "
                    "hair_color, facial_hair and the slots head ... quiver, as in a .chr file)";
            return false;
        }
        if (!seen.insert(key).second) {
            error = key + " is given twice";
            return false;
        }
        if (number && !wholeNumber(value)) {
            error = "bad number '" + value + "' in " + key + "= (a whole number)";
            return false;
        }
        // A line break in a value would start a line of its own in the text built below. Numbers
        // were checked above, so only model= can fail here.
        if (value.find_first_of("\r\n") != std::string::npos || (known && value.empty())) {
            error = "model= needs an archive path";
            return false;
        }
        text += key + " = " + value + "\n";
    }
    if (!seen.count("model")) {
        error = "character needs model=<archive path>, as a .chr file does";
        return false;
    }
    auto config = kesto::app::CharacterConfig::parse(text, "job line");
    if (!config) {
        error = "model= needs an archive path";
        return false;
    }
    out = std::move(*config);
    return true;
}

// `words` must hold at least one word. What to load is read first and leaves `i` at the first word
// after it; the second half then reads the exports from there. On failure `job` may be half filled
// and has to be dropped.
bool parseLine(const std::vector<std::string>& words, BatchJob& job, std::string& error) {
    const std::string& load = words[0];
    size_t i = 1;
    // An export word is not taken as the argument, so "model png" reports a missing path instead
    // of loading an archive path called png.
    const auto nextIsArgument = [&] { return i < words.size() && !exportKind(words[i]); };
    if (load == "model") {
        if (!nextIsArgument()) {
            error = "model needs an archive path (model Creature\\Wolf\\Wolf.m2 ...)";
            return false;
        }
        job.kind = LoadKind::Model;
        job.path = words[i++];
    } else if (load == "npc" || load == "item") {
        if (!nextIsArgument()) {
            error = load + " needs an id (" + load + " <number> ...)";
            return false;
        }
        const auto id = wholeNumber(words[i]);
        if (!id || *id == 0) {
            // The load word with an "s" is also the word --list takes: npcs, items.
            error = "bad number '" + words[i] + "' for " + load + " (an id from --list " + load + "s)";
            return false;
        }
        job.kind = load == "npc" ? LoadKind::Npc : LoadKind::Item;
        job.id = *id;
        ++i;
    } else if (load == "character") {
        if (!nextIsArgument()) {
            error = "character needs a .chr file or key=value settings";
            return false;
        }
        // The equals sign alone tells the inline form from a file, so the path of a .chr file
        // cannot hold one, quoted or not.
        if (words[i].find('=') != std::string::npos) {
            job.kind = LoadKind::Character;
            if (!parseInlineCharacter(words, i, job.character, error)) return false;
        } else {
            job.kind = LoadKind::CharacterFile;
            job.path = words[i++];
        }
    } else {
        error = "unknown word '" + load + "' (a job starts with model, npc, item or character)";
        return false;
    }

    // Belongs to the export being read and is emptied at each export word, so "png size=64 strip
    // size=96" gives size= once to each.
    std::set<std::string> seen;
    const ExportKind* kind = nullptr;
    for (; i < words.size(); ++i) {
        if (const ExportKind* k = exportKind(words[i])) {
            // A new export word completes the export before it. That one has to be checked now,
            // while it is still the last in the list and `seen` still holds its words.
            if (kind && !settingsAgree(job.exports.back(), seen, error)) return false;
            kind = k;
            job.exports.push_back(newExport(words[i]));
            seen.clear();
            continue;
        }
        if (!kind) {
            error = "unknown word '" + words[i] + "' (exports are " + EXPORT_WORDS + ")";
            return false;
        }
        if (!parseOption(*kind, words[i], job.exports.back(), seen, error)) return false;
    }
    // Has to come before the last check, which reads the last export of the list.
    if (job.exports.empty()) {
        error = std::string("nothing to export (add one of ") + EXPORT_WORDS + ")";
        return false;
    }
    // The last export has no export word after it to set off this check in the loop.
    if (!settingsAgree(job.exports.back(), seen, error)) return false;
    return true;
}

}  // namespace

// The unit of all progress counts. A sheet with dirs=8 frames=16 counts 128 cells, a gif with
// dirs=8 frames=12 counts 96, and a 3D export counts 1 however long it takes.
int BatchExport::frameCount() const {
    switch (settings.format) {
        case ExportFormat::Strip: return settings.frames;
        // A value other than 8 counts as four directions.
        case ExportFormat::Batch: return settings.frames * (settings.directions == 8 ? 8 : 4);
        case ExportFormat::Animated: return settings.frames * settings.animatedDirections;
        default: return 1;
    }
}

// Jobs and errors both keep the order of the lines. A line gives at most one job or one error,
// never both.
JobFile parseJobFile(const std::string& text) {
    JobFile file;
    size_t pos = 0;
    int number = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        // A last line without a newline is read like the others; `pos` then lies past the end and
        // the loop stops. A newline at the very end adds no empty line.
        if (nl == std::string::npos) nl = text.size();
        std::string line = text.substr(pos, nl - pos);
        pos = nl + 1;
        // Counted before the tests below, so blank, comment and bad lines count too and the
        // numbers match the file.
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A NUL would end the name at it wherever the text meets a C string (archive lookups).
        if (const size_t nul = line.find('\0'); nul != std::string::npos) {
            // Columns count bytes from 1: a NUL at the very start is column 1.
            file.errors.push_back({number, "a NUL byte at column " + std::to_string(nul + 1)});
            continue;
        }
        // A carriage return inside a line separates words like a blank, so that no word, and
        // no line printed back, holds one.
        std::replace(line.begin(), line.end(), '\r', ' ');

        std::vector<std::string> words;
        std::string error, lineText;
        if (!splitWords(line, words, lineText, error)) {
            file.errors.push_back({number, error});
            continue;
        }
        // parseLine reads the first word unasked, so blank lines and lines that are all comment
        // have to stop here.
        if (words.empty()) continue;
        BatchJob job;
        job.line = number;
        job.text = lineText;
        if (!parseLine(words, job, error)) {
            file.errors.push_back({number, error});
            continue;
        }
        file.jobs.push_back(std::move(job));
    }
    return file;
}

std::optional<tavi::CameraPresetType> cameraPresetByName(const std::string& name) {
    for (const PresetName& p : PRESET_NAMES)
        if (equalsIgnoringCase(name, p.name)) return p.preset;
    return std::nullopt;
}

// Gives an empty string rather than null for a preset without a row. The names are literals, so
// the pointer stays valid.
const char* cameraPresetName(tavi::CameraPresetType preset) {
    for (const PresetName& p : PRESET_NAMES)
        if (p.preset == preset) return p.name;
    return "";
}

}  // namespace kesto::batch
