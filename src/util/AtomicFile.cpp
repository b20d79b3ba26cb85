/*
 * Puts a C++ owner around the mg_file atomic-write functions and turns their integer results into
 * bool. Streamed output goes through open(), write() and commit() in that order; data already in
 * memory takes writeFileAtomically(). A separate sweep deletes leftovers of writers that died.
 */
#include "util/AtomicFile.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace tavi::util {

bool AtomicFile::open(const std::string& path) {
    // Drops an unfinished file still held by this object before its state is reused.
    abort();
    return mg_file_atomic_begin(&file, path.c_str()) != 0;
}

bool AtomicFile::write(const void* data, size_t size) { return mg_file_atomic_write(&file, data, size) != 0; }

bool AtomicFile::commit(bool sync) { return mg_file_atomic_commit(&file, sync ? 1 : 0) != 0; }

void AtomicFile::abort() { mg_file_atomic_abort(&file); }

bool writeFileAtomically(const std::string& path, const std::string& bytes) {
    return writeFileAtomically(path, bytes.data(), bytes.size());
}

bool writeFileAtomically(const std::string& path, const void* data, size_t size) {
    if (path.empty()) return false;
    const std::filesystem::path target(path);
    std::error_code ec;
    // The error-code form does not throw. A bare file name has no parent, so there is nothing to
    // create.
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
    return mg_file_write_atomic(path.c_str(), data, size) != 0;
}

namespace {

// The folder's abandoned temporary files removed; its folders (not links to folders) collected
// into `folders` when given.
size_t removeAbandonedIn(const std::filesystem::path& dir, std::vector<std::filesystem::path>* folders) {
    size_t removed = 0;
    std::error_code ec;
    // With error codes, a missing or unreadable folder ends the loop instead of throwing, and the
    // count so far is returned.
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code entryError;
        const std::filesystem::file_status status = it->symlink_status(entryError);
        // An entry that cannot be examined is skipped; the rest of the folder is still scanned.
        if (entryError) continue;
        if (std::filesystem::is_directory(status)) {
            if (folders) folders->push_back(it->path());
        } else if (std::filesystem::is_regular_file(status) &&
                   mg_file_temporary_abandoned(it->path().filename().c_str()) &&
                   std::filesystem::remove(it->path(), entryError)) {
            ++removed;
        }
    }
    return removed;
}

}  // namespace

size_t removeAbandonedTemporaryFiles(const std::string& dir) {
    std::vector<std::filesystem::path> folders;
    size_t removed = removeAbandonedIn(dir, &folders);
    // Passing no list stops the descent: dir/a is swept, dir/a/b is not.
    for (const std::filesystem::path& folder : folders) removed += removeAbandonedIn(folder, nullptr);
    return removed;
}

}  // namespace tavi::util
