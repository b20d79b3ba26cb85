// Model paths of any content, as the archives may list them: the export folder and base name
// made from one must be a single, non-empty path element that cannot step out of the export
// folder ("." or ".." or a separator) and holds no control character. The same holds for an
// attachment's name (at most 127 characters) and for an animation name made part of a file name.
#include <cstdint>
#include <string>

#include "app/ExportHandler.h"
#include "app/Settings.h"

namespace {

void checkName(const std::string& name) {
    if (name.empty() || name.find_first_not_of('.') == std::string::npos) __builtin_trap();
    for (char c : name)
        if (c == '/' || c == '\\' || (unsigned char)c < 0x20 || c == 0x7F) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path(reinterpret_cast<const char*>(data), size);
    checkName(kesto::app::ExportHandler::resolveBaseName(path));
    const std::string dir = kesto::app::ExportHandler::resolveOutputDir(path, kesto::app::Settings{});
    if (dir.rfind("exports/", 0) != 0) __builtin_trap();
    checkName(dir.substr(8));
    const std::string attachment = kesto::app::ExportHandler::attachmentName(7, path);
    if (attachment.rfind("attach_7_", 0) != 0 || attachment.size() > 127) __builtin_trap();
    checkName(attachment);
    checkName("_" + kesto::app::safeNamePart(path));
    return 0;
}
