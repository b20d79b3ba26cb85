// Settings: the user's interface scale and export directory, read from and written to the
// small "key = value" settings file. Also the line grammar that the settings file and the
// saved-character files share. Plain value type; main thread only.
#pragma once

#include <functional>
#include <string>

namespace kesto::app {

// Calls fn(key, value) for every "key = value" line of text. Lines are separated by "\n" and
// lose the "\r" of a CRLF line end (and blanks before it); empty lines, lines whose first
// character is '#' and lines without '=' are skipped; key and value are split at the first '='
// and trimmed of spaces (only spaces) at both ends.
void forEachKeyValue(const std::string& text, const std::function<void(const std::string&, const std::string&)>& fn);

// Replaces the file at path with bytes without ever leaving a half-written file behind: the
// bytes go to a fresh temporary file in the same folder, which is renamed over the old file
// only once it is complete. Parent folders are created first (failure ignored; the write
// then fails). False when anything failed; the old file, if any, is then untouched.
bool writeFileAtomically(const std::string& path, const std::string& bytes);

struct Settings {
    float uiScale = 1.0f;   // interface scale, 0.5 .. 3.0
    std::string exportDir;  // empty: exports/ and characters/ next to the working directory

    static constexpr float MIN_UI_SCALE = 0.5f;
    static constexpr float MAX_UI_SCALE = 3.0f;

    // False for an empty path or a file that cannot be opened (fields unchanged). Unknown
    // keys and out-of-range scales are ignored.
    bool load(const std::string& path);
    // Applies the "key = value" lines of a settings file's text.
    void parse(const std::string& text);
    // False for an empty path or a failed write; a failed write leaves the previous file as
    // it was.
    bool save(const std::string& path) const;
    // The exact file content save() writes.
    std::string serialize() const;
};

}  // namespace kesto::app
