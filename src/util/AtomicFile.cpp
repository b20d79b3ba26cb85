#include "util/AtomicFile.h"

#include <filesystem>
#include <system_error>

namespace tavi::util {

bool AtomicFile::open(const std::string& path) {
    abort();
    return mg_file_atomic_begin(&file, path.c_str()) != 0;
}

bool AtomicFile::write(const void* data, size_t size) { return mg_file_atomic_write(&file, data, size) != 0; }

bool AtomicFile::commit(bool sync) { return mg_file_atomic_commit(&file, sync ? 1 : 0) != 0; }

void AtomicFile::abort() { mg_file_atomic_abort(&file); }

bool writeFileAtomically(const std::string& path, const std::string& bytes) {
    if (path.empty()) return false;
    const std::filesystem::path target(path);
    std::error_code ec;
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
    return mg_file_write_atomic(path.c_str(), bytes.data(), bytes.size()) != 0;
}

}  // namespace tavi::util
