// Settings: the user's interface scale and export directory, read from and written to the
// small "key = value" settings file (util/KeyValue.h). Plain value type; main thread only.
#pragma once

#include <string>

namespace kesto::app {

struct Settings {
    float uiScale = 1.0f;   // interface scale, 0.5 .. 3.0
    std::string exportDir;  // empty: exports/ and characters/ in the working directory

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
