/*
 * Collects named byte strings in memory and turns them into one archive when write is called. Both
 * add overloads and withoutListfile only change the recorded state and return the builder, so
 * calls can be chained and nothing reaches the disk before write. Because write leaves the builder
 * unchanged and removes the old file first, calling it again builds the archive anew from the same
 * entries.
 */
#include "builders/MpqBuilder.h"

#include <StormLib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace qvtest {

MpqBuilder::MpqBuilder(std::string path) : archivePath(std::move(path)) {}

MpqBuilder& MpqBuilder::add(std::string name, std::string_view bytes) {
    entries.push_back({std::move(name), std::string(bytes)});
    return *this;
}

MpqBuilder& MpqBuilder::add(std::string name, const std::vector<uint8_t>& bytes) {
    return add(std::move(name), std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

MpqBuilder& MpqBuilder::withoutListfile() {
    listfile = false;
    return *this;
}

bool MpqBuilder::write() const {
    std::error_code ec;
    // StormLib refuses to create an archive over an existing file, so the old one has to go first.
    // The error code is ignored because a path that stays unusable makes the create call below
    // fail.
    std::filesystem::remove(archivePath, ec);
    if (auto parent = std::filesystem::path(archivePath).parent_path(); !parent.empty())
        std::filesystem::create_directories(parent, ec);

    // The hash table holds a power of two of slots; leave room for the internal files.
    DWORD slots = 16;
    while (slots < entries.size() + 4) slots *= 2;

    SFILE_CREATE_MPQ info;
    std::memset(&info, 0, sizeof info);
    info.cbSize = sizeof info;
    info.dwMpqVersion = MPQ_FORMAT_VERSION_1;
    info.dwStreamFlags = STREAM_PROVIDER_FLAT | BASE_PROVIDER_FILE;
    info.dwFileFlags1 = listfile ? MPQ_FILE_DEFAULT_INTERNAL : 0;
    info.dwSectorSize = 0x1000;
    // Twelve entries need 12 + 4 = 16 slots and keep 16; a thirteenth needs 17 and doubles the
    // count to 32.
    info.dwMaxFileCount = slots;

    HANDLE mpq = nullptr;
    if (!SFileCreateArchive2(archivePath.c_str(), &info, &mpq)) {
        std::fprintf(stderr, "MpqBuilder: SFileCreateArchive2(%s) failed (error %u)\n", archivePath.c_str(),
                     static_cast<unsigned>(GetLastError()));
        return false;
    }
    bool ok = true;
    for (const Entry& e : entries) {
        HANDLE file = nullptr;
        const DWORD size = static_cast<DWORD>(e.bytes.size());
        if (!SFileCreateFile(mpq, e.name.c_str(), 0, size, 0, MPQ_FILE_COMPRESS | MPQ_FILE_REPLACEEXISTING, &file)) {
            std::fprintf(stderr, "MpqBuilder: SFileCreateFile(%s) failed (error %u)\n", e.name.c_str(),
                         static_cast<unsigned>(GetLastError()));
            ok = false;
            // Without a file handle there is nothing to write or finish, but later entries are
            // still tried so that their errors are printed too.
            continue;
        }
        if (size > 0 && !SFileWriteFile(file, e.bytes.data(), size, MPQ_COMPRESSION_ZLIB)) {
            std::fprintf(stderr, "MpqBuilder: SFileWriteFile(%s) failed (error %u)\n", e.name.c_str(),
                         static_cast<unsigned>(GetLastError()));
            ok = false;
        }
        // Runs even after a failed write, because finishing is also what releases the file handle.
        if (!SFileFinishFile(file)) {
            std::fprintf(stderr, "MpqBuilder: SFileFinishFile(%s) failed (error %u)\n", e.name.c_str(),
                         static_cast<unsigned>(GetLastError()));
            ok = false;
        }
    }
    if (!SFileCloseArchive(mpq)) {
        std::fprintf(stderr, "MpqBuilder: SFileCloseArchive(%s) failed (error %u)\n", archivePath.c_str(),
                     static_cast<unsigned>(GetLastError()));
        ok = false;
    }
    return ok;
}

}  // namespace qvtest
