#include "util/AtomicFile.h"

#include <filesystem>
#include <system_error>

#include "minigl/mg_file.h"

namespace tavi::util {

bool writeFileAtomically(const std::string& path, const std::string& bytes) {
    if (path.empty()) return false;
    const std::filesystem::path target(path);
    std::error_code ec;
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
    return mg_file_write_atomic(path.c_str(), bytes.data(), bytes.size()) != 0;
}

}  // namespace tavi::util
