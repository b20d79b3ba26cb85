#include "wow/MpqChain.h"

#include <StormLib.h>

#include "engine/Logger.h"

namespace kesto::wow {

namespace {

const tavi::util::Logger s_log{"MpqArchive", 0};

constexpr DWORD OPEN_READ_ONLY = 0x100;  // StormLib's STREAM_FLAG_READ_ONLY
constexpr DWORD INVALID_SIZE = 0xFFFFFFFF;

// StormLib reads and decompresses "(listfile)" and "(attributes)" inside SFileOpenArchive, before
// their sectors could be checked; nothing here needs its copy of either (the list file is read
// like any other file when asked for), so it is told to leave them alone.
constexpr DWORD OPEN_FLAGS = OPEN_READ_ONLY | MPQ_OPEN_NO_LISTFILE | MPQ_OPEN_NO_ATTRIBUTES;
// Larger files are refused rather than allocated: the size comes from the archive's block
// table, and the biggest file of a client archive is a few megabytes.
constexpr DWORD MAX_FILE_BYTES = 256u << 20;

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

MpqArchive::MpqArchive(void* h, std::string p, const mpq::ArchiveLayout& l)
    : handle(h), path(std::move(p)), layout(l) {}

std::optional<MpqArchive> MpqArchive::open(const std::string& path) {
    mpq::ArchiveLayout layout;
    uint32_t damagedBlocks = 0;
    mpq::ArchiveCheck check = mpq::ArchiveCheck::NoHeader;
    {
        mpq::ArchiveReader reader(path);
        check = mpq::checkArchive(reader, layout, damagedBlocks);
    }
    if (check == mpq::ArchiveCheck::Damaged) {
        s_log.error("Failed to open MPQ: %s (error %u)", path.c_str(), static_cast<unsigned>(ERROR_FILE_CORRUPT));
        return std::nullopt;
    }
    HANDLE h = nullptr;
    if (!SFileOpenArchive(path.c_str(), 0, OPEN_FLAGS, &h)) {
        s_log.error("Failed to open MPQ: %s (error %u)", path.c_str(), static_cast<unsigned>(GetLastError()));
        return std::nullopt;
    }
    // The checks above hold only for the header StormLib settled on.
    ULONGLONG headerAt = ~0ull;
    if (check != mpq::ArchiveCheck::Ok ||
        !SFileGetFileInfo(h, SFileMpqHeaderOffset, &headerAt, sizeof headerAt, nullptr) ||
        headerAt != layout.headerAt) {
        SFileCloseArchive(h);
        s_log.error("Failed to open MPQ: %s (error %u)", path.c_str(), static_cast<unsigned>(ERROR_FILE_CORRUPT));
        return std::nullopt;
    }
    if (damagedBlocks > 0)
        s_log.warn("Damaged block table in MPQ: %s (%u entries outside the archive)", path.c_str(),
                   static_cast<unsigned>(damagedBlocks));
    s_log.info("Opened MPQ: %s", path.c_str());
    return MpqArchive(h, path, layout);
}

MpqArchive::MpqArchive(MpqArchive&& other) noexcept
    : handle(other.handle), path(std::move(other.path)), layout(other.layout) {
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
    layout = other.layout;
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
    if (!fileIsReadable(file, name)) {
        SFileCloseFile(file);
        s_log.warn("Damaged file in MPQ: %s", name.c_str());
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

bool MpqArchive::fileIsReadable(void* file, const std::string& name) const {
    ULONGLONG offset = 0;
    DWORD compressed = 0, size = 0, flags = 0, key = 0;
    if (!SFileGetFileInfo(file, SFileInfoByteOffset, &offset, sizeof offset, nullptr) ||
        !SFileGetFileInfo(file, SFileInfoCompressedSize, &compressed, sizeof compressed, nullptr) ||
        !SFileGetFileInfo(file, SFileInfoFileSize, &size, sizeof size, nullptr) ||
        !SFileGetFileInfo(file, SFileInfoFlags, &flags, sizeof flags, nullptr))
        return false;
    const mpq::BlockInfo block{offset, compressed, size, flags};
    // StormLib's key is the one it decrypts with; it derives it from the name as fileKey does.
    if (!SFileGetFileInfo(file, SFileInfoEncryptionKey, &key, sizeof key, nullptr)) key = mpq::fileKey(name, block);
    mpq::ArchiveReader reader(path);
    return reader.isOpen() && mpq::fileIsSafe(reader, layout, block, key);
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
