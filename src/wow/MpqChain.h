// MpqArchive and MpqChain: the client's MPQ archives, opened read-only through StormLib, and
// the ordered chain in which later archives override earlier ones. Every read of game data goes
// through the chain; nothing here writes to an archive. StormLib is not hardened against damaged
// archives, so the header, block table and each file's sector layout are checked first
// (MpqValidator.h); what fails is refused with a log line.
// Ownership: an MpqArchive owns its StormLib handle (move-only); the chain owns its archives,
// which stay open until the chain is destroyed. Results are returned by value.
// Threading: one thread only (StormLib handles are not shared).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wow/MpqValidator.h"

namespace kesto::wow {

// Decides whether a listed name is kept; an empty function keeps every name.
using FileFilter = std::function<bool(const std::string&)>;

// Splits the bytes of a "(listfile)" into names: lines end at '\n', one trailing '\r' is
// removed, empty lines are skipped, kept names are in file order (not trimmed, not de-duplicated).
std::vector<std::string> splitListFile(std::string_view bytes, const FileFilter& filter);

class MpqArchive {
public:
    // Opens the archive read-only; logs and returns nothing when its header or tables are
    // damaged or StormLib cannot open it.
    static std::optional<MpqArchive> open(const std::string& path);

    MpqArchive(MpqArchive&& other) noexcept;
    MpqArchive& operator=(MpqArchive&& other) noexcept;
    MpqArchive(const MpqArchive&) = delete;
    MpqArchive& operator=(const MpqArchive&) = delete;
    ~MpqArchive();

    // Whole file, or nothing when it is absent, empty, damaged or cannot be read completely
    // (the last two warned).
    std::optional<std::vector<uint8_t>> readFile(const std::string& name) const;
    // True when the archive can open the file (StormLib's name lookup ignores case).
    bool hasFile(const std::string& name) const;
    // Names from the archive's "(listfile)" (none without one), see splitListFile.
    std::vector<std::string> listFiles(const FileFilter& filter) const;

    const std::string& getPath() const { return path; }

private:
    MpqArchive(void* handle, std::string path, const mpq::ArchiveLayout& layout);
    // False (warned) when the open file's data would take StormLib out of bounds.
    bool fileIsReadable(void* file, const std::string& name) const;

    void* handle = nullptr;  // StormLib HANDLE; null after a move
    std::string path;
    mpq::ArchiveLayout layout;  // where the checked header put the archive in its file
};

class MpqChain {
public:
    // Opens the archive and appends it (it then overrides every earlier one). False when the
    // archive cannot be opened; the chain is then unchanged.
    bool addArchive(const std::string& path);

    // Looks from the newest archive to the oldest.
    bool fileExists(const std::string& name) const;
    // The file from the newest archive that yields it completely; nothing on a miss (not logged).
    std::optional<std::vector<uint8_t>> readFile(const std::string& name) const;
    // Every distinct name (exact bytes, case-sensitive) of all list files, oldest archive first,
    // in order of first appearance.
    std::vector<std::string> listAllFiles(const FileFilter& filter) const;

    size_t archiveCount() const { return archives.size(); }

private:
    std::vector<MpqArchive> archives;  // in the order added
};

}  // namespace kesto::wow
