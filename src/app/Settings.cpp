#include "app/Settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <locale>
#include <sstream>

namespace kesto::app {

namespace {

std::string trimSpaces(const std::string& s) {
    size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

bool readWholeFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

bool writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += (size_t)n;
    }
    return true;
}

}  // namespace

void forEachKeyValue(const std::string& text, const std::function<void(const std::string&, const std::string&)>& fn) {
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) nl = text.size();
        std::string line = text.substr(pos, nl - pos);
        pos = nl + 1;
        // A file saved with CRLF line ends (a hand edit) reads like one saved with LF: the
        // "\r" would otherwise end the last value of every line (a model path that then is
        // not found). Blanks before it go too, as they would at the end of any value.
        const size_t end = line.find_last_not_of("\r ");
        line.resize(end == std::string::npos ? 0 : end + 1);
        if (line.empty() || line[0] == '#') continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        fn(trimSpaces(line.substr(0, eq)), trimSpaces(line.substr(eq + 1)));
    }
}

bool writeFileAtomically(const std::string& path, const std::string& bytes) {
    namespace fs = std::filesystem;
    if (path.empty()) return false;
    fs::path target(path);
    std::error_code ec;
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);

    // mkstemp in the target's own folder: rename() is only atomic within one file system.
    std::string tmpl = path + ".tmp-XXXXXX";
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0) return false;
    bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    // mkstemp creates 0600; a settings file is an ordinary user file.
    ok = ::fchmod(fd, 0644) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = ::rename(tmpl.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(tmpl.c_str());
    return ok;
}

bool Settings::load(const std::string& path) {
    if (path.empty()) return false;
    std::string text;
    if (!readWholeFile(path, text)) return false;
    parse(text);
    return true;
}

void Settings::parse(const std::string& text) {
    forEachKeyValue(text, [this](const std::string& key, const std::string& value) {
        if (key == "ui_scale") {
            const char* begin = value.c_str();
            char* end = nullptr;
            float v = std::strtof(begin, &end);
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
    if (!exportDir.empty()) out << "export_dir = " << exportDir << "\n";
    return out.str();
}

bool Settings::save(const std::string& path) const {
    if (path.empty()) return false;
    return writeFileAtomically(path, serialize());
}

}  // namespace kesto::app
