/*
 * Reads the settings text into the fields and writes the fields back as the same kind of text.
 * Loading goes through parse() and saving through serialize(), so both also work on plain strings
 * without a file.
 */
#include "core/Settings.h"

#include <cstdlib>
#include <fstream>
#include <locale>
#include <sstream>

#include "util/AtomicFile.h"
#include "util/KeyValue.h"

namespace kesto::app {

namespace {

bool readWholeFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

}  // namespace

bool Settings::load(const std::string& path) {
    if (path.empty()) return false;
    std::string text;
    if (!readWholeFile(path, text)) return false;
    parse(text);
    return true;
}

// Fields whose key does not appear keep their present value, since nothing is reset first.
void Settings::parse(const std::string& text) {
    tavi::util::forEachKeyValue(text, [this](const std::string& key, const std::string& value) {
        if (key == "ui_scale") {
            const char* begin = value.c_str();
            char* end = nullptr;
            float v = std::strtof(begin, &end);
            // An unmoved end pointer means no number was found. With the range 0.5 to 3.0, "1.5"
            // is taken and "4" leaves the scale as it was.
            if (end != begin && v >= MIN_UI_SCALE && v <= MAX_UI_SCALE) uiScale = v;
        } else if (key == "export_dir") {
            exportDir = value;
        }
    });
}

std::string Settings::serialize() const {
    std::ostringstream out;
    out.imbue(std::locale::classic());  // "1.25", never "1,25"
    out << "# Quorvane settings\n";
    out << "ui_scale = " << uiScale << "\n";
    // Left out when empty, so reading the text into fresh settings gives the empty default again.
    if (!exportDir.empty()) out << "export_dir = " << exportDir << "\n";
    return out.str();
}

bool Settings::save(const std::string& path) const {
    if (path.empty()) return false;
    return tavi::util::writeFileAtomically(path, serialize());
}

}  // namespace kesto::app
