#include "util/KeyValue.h"

namespace tavi::util {

namespace {

std::string trimSpaces(const std::string& s) {
    size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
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

}  // namespace tavi::util
