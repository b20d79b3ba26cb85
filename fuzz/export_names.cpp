// Model paths of any content, as the archives may list them: the export folder and base name
// made from one must be a single, non-empty path element that cannot step out of the export
// folder ("." or ".." or a separator), holds no control character, is well-formed UTF-8
// (whatever the path's bytes) and at most MAX_NAME_PART_BYTES long.
// The same holds for an attachment's name (at most 127 characters) and for an animation name
// made part of a file name.
#include <cstdint>
#include <string>

#include "core/ExportNaming.h"
#include "core/Settings.h"

namespace {

bool wellFormedUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = (unsigned char)s[i];
        size_t length = 1;
        unsigned char low = 0x80, high = 0xBF;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        if (s.size() - i < length || (unsigned char)s[i + 1] < low || (unsigned char)s[i + 1] > high) return false;
        for (size_t k = 2; k < length; ++k)
            if (((unsigned char)s[i + k] & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

void checkName(const std::string& name, size_t limit = kesto::app::MAX_NAME_PART_BYTES) {
    if (name.empty() || name.find_first_not_of('.') == std::string::npos) __builtin_trap();
    if (name.size() > limit) __builtin_trap();
    if (!wellFormedUtf8(name)) __builtin_trap();
    for (char c : name)
        if (c == '/' || c == '\\' || (unsigned char)c < 0x20 || c == 0x7F) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path(reinterpret_cast<const char*>(data), size);
    checkName(kesto::app::resolveBaseName(path));
    const std::string dir = kesto::app::resolveOutputDir(path, kesto::app::Settings{});
    if (dir.rfind("exports/", 0) != 0) __builtin_trap();
    checkName(dir.substr(8));
    const std::string attachment = kesto::app::attachmentName(7, path);
    if (attachment.rfind("attach_7_", 0) != 0) __builtin_trap();
    checkName(attachment, 127);
    checkName("_" + kesto::app::safeNamePart(path), kesto::app::MAX_NAME_PART_BYTES + 1);
    return 0;
}
