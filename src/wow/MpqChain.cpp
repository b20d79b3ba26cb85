#include "wow/MpqChain.h"

#include <StormLib.h>

#include <fstream>

#include "engine/Logger.h"

namespace kesto::wow {

namespace {

const tavi::util::Logger s_log{"MpqArchive", 0};

constexpr DWORD OPEN_READ_ONLY = 0x100;  // StormLib's STREAM_FLAG_READ_ONLY
constexpr DWORD INVALID_SIZE = 0xFFFFFFFF;

// StormLib trusts a few header fields before it checks anything else:
//  - the sector size is 512 << shift and is divided by: a shift that overflows it to 0 kills the
//    process, and a large one makes every read allocate a sector of that size;
//  - the hash and block table entry counts size allocations and decryption passes (a damaged
//    count costs gigabytes and seconds), although the tables must fit in the file.
// Client archives use 4 KiB sectors (shift 3) and tables far smaller than the archive.
constexpr unsigned MAX_SECTOR_SHIFT = 16;
constexpr uint64_t TABLE_ENTRY_BYTES = 16;
constexpr size_t HEADER_ALIGN = 512;  // StormLib looks for the header at every 512-byte boundary
constexpr size_t HEADER_BYTES = 32;   // the version-1 header
// Larger files are refused rather than allocated: the size comes from the archive's block
// table, and the biggest file of a client archive is a few megabytes.
constexpr DWORD MAX_FILE_BYTES = 256u << 20;

uint32_t le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

bool headerIsSafe(const unsigned char* h, uint64_t headerAt, uint64_t fileSize) {
    const unsigned shift = h[14] | h[15] << 8;
    const uint64_t room = fileSize - headerAt;
    return shift <= MAX_SECTOR_SHIFT && le32(h + 24) * TABLE_ENTRY_BYTES <= room &&
           le32(h + 28) * TABLE_ENTRY_BYTES <= room;
}

// False when the first MPQ header of the file declares sizes StormLib cannot handle safely.
// Anything else (no header at all, unreadable file) is left to StormLib to report.
bool archiveHeaderIsSafe(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return true;
    const uint64_t fileSize = uint64_t(in.tellg());
    in.seekg(0);
    std::vector<unsigned char> chunk(64 * 1024);
    for (uint64_t base = 0;; base += chunk.size()) {
        in.read(reinterpret_cast<char*>(chunk.data()), std::streamsize(chunk.size()));
        const size_t got = size_t(in.gcount());
        for (size_t at = 0; at + HEADER_BYTES <= got; at += HEADER_ALIGN) {
            const unsigned char* h = chunk.data() + at;
            if (h[0] != 'M' || h[1] != 'P' || h[2] != 'Q') continue;
            if (h[3] == 0x1A) return headerIsSafe(h, base + at, fileSize);
            if (h[3] != 0x1B) continue;
            // A user-data block; the archive header follows at the offset it names.
            const uint64_t headerAt = base + at + le32(h + 8);
            unsigned char header[HEADER_BYTES];
            std::ifstream again(path, std::ios::binary);
            again.seekg(std::streamoff(headerAt));
            if (headerAt + HEADER_BYTES > fileSize || !again.read(reinterpret_cast<char*>(header), HEADER_BYTES))
                return true;
            if (header[0] != 'M' || header[1] != 'P' || header[2] != 'Q' || header[3] != 0x1A) return true;
            return headerIsSafe(header, headerAt, fileSize);
        }
        if (got < chunk.size()) return true;
    }
}

}  // namespace

namespace {

// Calls fn(line) for every non-empty line of a list file, one trailing '\r' removed.
template <typename Fn>
void forEachListLine(std::string_view bytes, Fn&& fn) {
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty()) fn(line);
        start = end + 1;
    }
}

std::string_view asText(const std::vector<uint8_t>& bytes) {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace

std::vector<std::string> splitListFile(std::string_view bytes, const FileFilter& filter) {
    std::vector<std::string> names;
    forEachListLine(bytes, [&](std::string_view line) {
        std::string name(line);
        if (!filter || filter(name)) names.push_back(std::move(name));
    });
    return names;
}

MpqArchive::MpqArchive(void* h, std::string p) : handle(h), path(std::move(p)) {}

std::optional<MpqArchive> MpqArchive::open(const std::string& path) {
    HANDLE h = nullptr;
    if (!archiveHeaderIsSafe(path)) {
        s_log.error("Failed to open MPQ: %s (error %u)", path.c_str(), static_cast<unsigned>(ERROR_FILE_CORRUPT));
        return std::nullopt;
    }
    if (!SFileOpenArchive(path.c_str(), 0, OPEN_READ_ONLY, &h)) {
        s_log.error("Failed to open MPQ: %s (error %u)", path.c_str(), static_cast<unsigned>(GetLastError()));
        return std::nullopt;
    }
    s_log.info("Opened MPQ: %s", path.c_str());
    return MpqArchive(h, path);
}

MpqArchive::MpqArchive(MpqArchive&& other) noexcept : handle(other.handle), path(std::move(other.path)) {
    other.handle = nullptr;
    other.path.clear();
}

MpqArchive& MpqArchive::operator=(MpqArchive&& other) noexcept {
    if (this == &other) return *this;
    void* old = handle;
    handle = other.handle;
    other.handle = nullptr;
    if (old) SFileCloseArchive(old);
    path = std::move(other.path);
    other.path.clear();
    return *this;
}

MpqArchive::~MpqArchive() {
    if (handle) SFileCloseArchive(handle);
}

std::optional<std::vector<uint8_t>> MpqArchive::readFile(const std::string& name) const {
    if (!handle) return std::nullopt;
    HANDLE file = nullptr;
    if (!SFileOpenFileEx(handle, name.c_str(), 0, &file)) return std::nullopt;
    const DWORD size = SFileGetFileSize(file, nullptr);
    if (size == 0 || size == INVALID_SIZE) {
        SFileCloseFile(file);
        return std::nullopt;
    }
    if (size > MAX_FILE_BYTES) {
        SFileCloseFile(file);
        s_log.warn("File too large in MPQ: %s (%u bytes)", name.c_str(), static_cast<unsigned>(size));
        return std::nullopt;
    }
    std::vector<uint8_t> buffer(size, 0);
    DWORD got = 0;
    const bool ok = SFileReadFile(file, buffer.data(), size, &got, nullptr);
    SFileCloseFile(file);
    if (!ok || got != size) {
        s_log.warn("Incomplete read for %s: got %u of %u bytes", name.c_str(), static_cast<unsigned>(got),
                   static_cast<unsigned>(size));
        return std::nullopt;
    }
    return buffer;
}

bool MpqArchive::hasFile(const std::string& name) const {
    if (!handle) return false;
    HANDLE file = nullptr;
    if (!SFileOpenFileEx(handle, name.c_str(), 0, &file)) return false;
    SFileCloseFile(file);
    return true;
}

std::vector<std::string> MpqArchive::listFiles(const FileFilter& filter) const {
    std::optional<std::vector<uint8_t>> bytes = readFile("(listfile)");
    if (!bytes) return {};
    return splitListFile(asText(*bytes), filter);
}

bool MpqChain::addArchive(const std::string& path) {
    std::optional<MpqArchive> archive = MpqArchive::open(path);
    if (!archive) return false;
    archives.push_back(std::move(*archive));
    return true;
}

bool MpqChain::fileExists(const std::string& name) const {
    for (auto it = archives.rbegin(); it != archives.rend(); ++it)
        if (it->hasFile(name)) return true;
    return false;
}

std::optional<std::vector<uint8_t>> MpqChain::readFile(const std::string& name) const {
    for (auto it = archives.rbegin(); it != archives.rend(); ++it)
        if (auto bytes = it->readFile(name)) return bytes;
    return std::nullopt;
}

std::vector<std::string> MpqChain::listAllFiles(const FileFilter& filter) const {
    // The list files stay in memory for the whole call, so the set of seen names can hold views
    // into them; a string is made only for each distinct name kept.
    std::vector<std::vector<uint8_t>> lists;
    lists.reserve(archives.size());
    size_t lines = 0;
    for (const MpqArchive& archive : archives) {
        if (auto bytes = archive.readFile("(listfile)")) {
            for (uint8_t b : *bytes) lines += b == '\n';
            lists.push_back(std::move(*bytes));
        }
    }
    // Names already kept, as an open-addressing table of indices into `kept` (0 = empty slot):
    // one allocation for the whole listing instead of one node per name.
    size_t capacity = 16;
    while (capacity < 2 * (lines + lists.size())) capacity *= 2;
    std::vector<uint32_t> slots(capacity, 0);
    std::vector<std::string_view> kept;
    kept.reserve(lines + lists.size());
    const std::hash<std::string_view> hash;
    std::string scratch;  // the filter takes a string; reused to spare an allocation per line
    for (const std::vector<uint8_t>& list : lists) {
        forEachListLine(asText(list), [&](std::string_view line) {
            if (filter) {
                scratch.assign(line);
                if (!filter(scratch)) return;
            }
            for (size_t i = hash(line) & (capacity - 1);; i = (i + 1) & (capacity - 1)) {
                if (slots[i] == 0) {
                    kept.push_back(line);
                    slots[i] = uint32_t(kept.size());
                    return;
                }
                if (kept[slots[i] - 1] == line) return;
            }
        });
    }
    std::vector<std::string> result(kept.begin(), kept.end());
    return result;
}

}  // namespace kesto::wow
