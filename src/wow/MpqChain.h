// MpqArchive and MpqChain: the client's MPQ archives, opened read-only through StormLib, and
// the ordered chain in which later archives override earlier ones. Every read of game data goes
// through the chain; nothing here writes to an archive. StormLib is not hardened against damaged
// archives, so the header, block table and each file's sector layout are checked first
// (MpqValidator.h), each file once per open archive, through one reader per archive; what fails
// is refused with a log line.
// Listings: names are de-duplicated as lookups compare them (ASCII case and the two separators
// do not matter), keeping the spelling of the oldest archive. Names no real archive holds (longer
// than MAX_LISTED_NAME_BYTES or deeper than MAX_LISTED_NAME_DEPTH) are skipped, one warning per
// archive, so that nothing downstream meets a path of a hundred thousand folders.
// Ownership: an MpqArchive owns its StormLib handle and its reader (move-only); the chain owns
// its archives, which stay open until the chain is destroyed. Results are returned by value; a
// FileList owns the bytes its views point into.
// Threading: one thread only (StormLib handles are not shared).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "wow/MpqValidator.h"

namespace kesto::wow {

class NameCollector;

// Decides whether a listed name is kept; an empty function keeps every name.
using FileFilter = std::function<bool(const std::string&)>;
using NameFilter = std::function<bool(std::string_view)>;

// The longest listed name and the most folder levels above its file; client paths stay far
// below both.
constexpr size_t MAX_LISTED_NAME_BYTES = 1024;
constexpr size_t MAX_LISTED_NAME_DEPTH = 64;

// Archive names as lookups compare them: ASCII letters without regard to case, '/' read as '\'.
uint64_t archiveNameHash(std::string_view name);
bool sameArchiveName(std::string_view a, std::string_view b);
// The order of sorted listings: byte order with '/' read as '\' (so that everything below one
// folder is contiguous, whichever separator spells it).
bool pathLess(std::string_view a, std::string_view b);
// True when the name is within the listing limits above.
bool isListableName(std::string_view name);

// Splits the bytes of a "(listfile)" into names: lines end at '\n', one trailing '\r' is
// removed, empty lines are skipped, kept names are in file order (not trimmed, not de-duplicated).
std::vector<std::string> splitListFile(std::string_view bytes, const FileFilter& filter);

// Distinct names in path order, as views into one buffer the list owns (each view is followed
// by a NUL byte there). Moving the list keeps its views valid.
class FileList {
public:
    size_t size() const { return names.size(); }
    bool empty() const { return names.empty(); }
    std::string_view operator[](size_t i) const { return names[i]; }
    const std::string_view* begin() const { return names.data(); }
    const std::string_view* end() const { return names.data() + names.size(); }

    // Any names, de-duplicated (the first spelling kept) and sorted as a listing is; names beyond
    // the listing limits are left out.
    static FileList fromNames(const std::vector<std::string>& names);

private:
    friend class NameCollector;
    std::vector<char> chars;
    std::vector<std::string_view> names;
};

// The sorted listing of list files given oldest first: names within the limits that pass the
// filter, each once in the spelling of the first list holding it. `skipped`, when given,
// receives per list the count of names beyond the limits.
FileList mergeListFiles(const std::vector<std::string_view>& lists, const NameFilter& filter,
                        std::vector<uint32_t>* skipped = nullptr);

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
    // Names from the archive's "(listfile)" (none without one), see splitListFile; names beyond
    // the listing limits are skipped with one warning.
    std::vector<std::string> listFiles(const FileFilter& filter) const;

    const std::string& getPath() const { return path; }
    // True when this archive was opened from the file `reader` has open.
    bool isSameFile(const mpq::ArchiveReader& reader) const;
    // Files whose layout has been checked so far (each once, however often it is read).
    size_t checkedFileCount() const { return checked.size(); }

private:
    struct CheckedBlock {
        mpq::BlockInfo block;
        uint32_t key = 0;
        bool safe = false;
    };

    MpqArchive(void* handle, std::string path, const mpq::ArchiveLayout& layout,
               std::unique_ptr<mpq::ArchiveReader> reader);
    // False (warned) when the open file's data would take StormLib out of bounds.
    bool fileIsReadable(void* file, const std::string& name) const;

    void* handle = nullptr;  // StormLib HANDLE; null after a move
    std::string path;
    mpq::ArchiveLayout layout;  // where the checked header put the archive in its file
    std::unique_ptr<mpq::ArchiveReader> reader;  // the checker's own view of the file
    mutable std::unordered_map<uint64_t, CheckedBlock> checked;  // by block offset: each file checked once
};

class MpqChain {
public:
    // Opens the archive and appends it (it then overrides every earlier one). An archive whose
    // file is already in the chain (the same folder chosen again) is not opened a second time: it
    // moves to the newest place instead. False when the archive cannot be opened; the chain is
    // then unchanged.
    bool addArchive(const std::string& path);

    // Looks from the newest archive to the oldest.
    bool fileExists(const std::string& name) const;
    // The file from the newest archive that yields it completely; nothing on a miss (not logged).
    std::optional<std::vector<uint8_t>> readFile(const std::string& name) const;
    // Every distinct name of all list files, oldest archive first, in order of first appearance;
    // names differing only in case or separator count once, spelled as the oldest archive has it.
    std::vector<std::string> listAllFiles(const FileFilter& filter) const;
    // The same names in path order: each archive's list (usually sorted already) is merged into
    // the others rather than sorted again.
    FileList listSortedFiles(const NameFilter& filter) const;

    size_t archiveCount() const { return archives.size(); }

private:
    // Feeds every archive's list file, oldest first, to the collector; warns about skipped names.
    void collect(NameCollector& names, const NameFilter& filter) const;

    std::vector<MpqArchive> archives;  // in the order added
};

}  // namespace kesto::wow
