#include "wow/MpqChain.h"

#include <StormLib.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "util/Logger.h"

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

// Names are compared eight bytes at a time, the first byte in the lowest lane.
static_assert(std::endian::native == std::endian::little);
constexpr uint64_t ONES = 0x0101010101010101ull;
constexpr uint64_t HIGH = 0x8080808080808080ull;

// Eight name bytes (little-endian) with '/' turned into '\', compared bytewise in eight lanes.
uint64_t slashesAsBackslashes(uint64_t x) {
    const uint64_t t = x ^ ('/' * ONES);
    const uint64_t slash = ~(((t & ~HIGH) + ~HIGH) | t) & HIGH;  // top bit of each '/' byte
    return x ^ ((slash >> 7) * uint64_t('/' ^ '\\'));
}

// The same with ASCII capitals lower-cased as well: the form lookups compare.
uint64_t folded(uint64_t x) {
    const uint64_t low = x & ~HIGH;
    const uint64_t atLeastA = low + (0x80 - 'A') * ONES;  // top bit where the byte is >= 'A'
    const uint64_t aboveZ = low + (0x7F - 'Z') * ONES;    // top bit where the byte is > 'Z'
    const uint64_t capitals = atLeastA & ~aboveZ & ~x & HIGH;
    return slashesAsBackslashes(x | (capitals >> 2));  // 'A' + 0x20 = 'a'
}

uint64_t load(const char* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

uint64_t loadTail(const char* p, size_t n) {
    uint64_t w = 0;
    std::memcpy(&w, p, n);
    return w;
}

char backslashed(char c) { return c == '/' ? '\\' : c; }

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

// Sorts in path order. Listings are built from list files that are each sorted already (or
// nearly), so the ascending runs are found and merged; input with many runs is sorted outright.
void sortPaths(std::vector<std::string_view>& names) {
    std::vector<size_t> runs{0};
    for (size_t i = 1; i < names.size(); ++i)
        if (pathLess(names[i], names[i - 1])) runs.push_back(i);
    runs.push_back(names.size());
    if (runs.size() <= 2) return;
    if (runs.size() > names.size() / 8 + 2) {
        std::sort(names.begin(), names.end(), pathLess);
        return;
    }
    std::vector<std::string_view> merged(names.size());
    while (runs.size() > 2) {
        std::vector<size_t> next{0};
        for (size_t r = 0; r + 1 < runs.size(); r += 2) {
            const size_t begin = runs[r], middle = runs[r + 1];
            const size_t end = r + 2 < runs.size() ? runs[r + 2] : middle;
            std::merge(names.begin() + begin, names.begin() + middle, names.begin() + middle, names.begin() + end,
                       merged.begin() + begin, pathLess);
            next.push_back(end);
        }
        names.swap(merged);
        runs.swap(next);
    }
}

}  // namespace

uint64_t archiveNameHash(std::string_view name) {
    constexpr uint64_t K = 0x9E3779B97F4A7C15ull;
    uint64_t h = name.size() * K;
    size_t i = 0;
    for (; i + 8 <= name.size(); i += 8) {
        h = (h ^ folded(load(name.data() + i))) * K;
        h ^= h >> 29;
    }
    if (i < name.size()) {
        h = (h ^ folded(loadTail(name.data() + i, name.size() - i))) * K;
        h ^= h >> 29;
    }
    h *= K;
    return h ^ (h >> 32);
}

bool sameArchiveName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    size_t i = 0;
    for (; i + 8 <= a.size(); i += 8)
        if (folded(load(a.data() + i)) != folded(load(b.data() + i))) return false;
    return i == a.size() ||
           folded(loadTail(a.data() + i, a.size() - i)) == folded(loadTail(b.data() + i, b.size() - i));
}

bool pathLess(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const uint64_t x = slashesAsBackslashes(load(a.data() + i)), y = slashesAsBackslashes(load(b.data() + i));
        if (x != y) {
            const int shift = std::countr_zero(x ^ y) & ~7;  // the first differing byte
            return uint8_t(x >> shift) < uint8_t(y >> shift);
        }
    }
    for (; i < n; ++i) {
        const char x = backslashed(a[i]), y = backslashed(b[i]);
        if (x != y) return uint8_t(x) < uint8_t(y);
    }
    return a.size() < b.size();
}

bool isListableName(std::string_view name) {
    if (name.size() > MAX_LISTED_NAME_BYTES) return false;
    if (name.size() <= MAX_LISTED_NAME_DEPTH) return true;  // too short to hold more separators
    size_t separators = 0;  // one per folder level
    for (char c : name) separators += c == '\\' || c == '/';
    return separators <= MAX_LISTED_NAME_DEPTH;
}

std::vector<std::string> splitListFile(std::string_view bytes, const FileFilter& filter) {
    std::vector<std::string> names;
    forEachListLine(bytes, [&](std::string_view line) {
        std::string name(line);
        if (!filter || filter(name)) names.push_back(std::move(name));
    });
    return names;
}

// Collects distinct names in order of first appearance into one growing buffer: names are
// compared as lookups compare them, through an open-addressing table of indices sized from the
// names kept (never from what a list file claims), so memory follows what is kept.
class NameCollector {
public:
    // Adds the name unless an equal one is there; true when it was added.
    bool add(std::string_view name) {
        if ((count() + 1) * 4 > slots.size() * 3) grow();  // at most three quarters full
        const uint64_t hash = archiveNameHash(name);
        const uint32_t tag = uint32_t(hash);
        for (size_t i = tag & (slots.size() - 1);; i = (i + 1) & (slots.size() - 1)) {
            Slot& slot = slots[i];
            if (slot.index == 0) {
                spans.push_back({chars.size(), uint32_t(name.size())});
                chars.insert(chars.end(), name.begin(), name.end());
                chars.push_back('\0');
                slot = {tag, uint32_t(spans.size())};
                return true;
            }
            if (slot.tag == tag && sameArchiveName(at(slot.index - 1), name)) return false;
        }
    }

    size_t count() const { return spans.size(); }
    std::string_view at(size_t i) const { return std::string_view(chars.data() + spans[i].offset, spans[i].bytes); }

    // The names kept, in order of first appearance.
    std::vector<std::string> strings() const {
        std::vector<std::string> out;
        out.reserve(count());
        for (size_t i = 0; i < count(); ++i) out.emplace_back(at(i));
        return out;
    }

    // The names kept, in path order; the collector is left empty.
    FileList sorted() {
        FileList list;
        list.chars = std::move(chars);
        list.names.reserve(spans.size());
        for (const Span& s : spans) list.names.emplace_back(list.chars.data() + s.offset, s.bytes);
        sortPaths(list.names);
        *this = NameCollector();
        return list;
    }

private:
    struct Span {
        size_t offset;
        uint32_t bytes;
    };
    struct Slot {
        uint32_t tag = 0;    // low bits of the name's hash: its home slot and a quick compare
        uint32_t index = 0;  // 1 + index into spans; 0 marks an empty slot
    };

    void grow() {
        std::vector<Slot> old = std::move(slots);
        slots.assign(std::max<size_t>(16, old.size() * 2), Slot{});
        for (const Slot& s : old) {
            if (s.index == 0) continue;
            size_t i = s.tag & (slots.size() - 1);
            while (slots[i].index != 0) i = (i + 1) & (slots.size() - 1);
            slots[i] = s;
        }
    }

    std::vector<char> chars;
    std::vector<Span> spans;
    std::vector<Slot> slots;
};

namespace {

// Feeds one list file's names to the collector; returns the count of names beyond the limits.
template <typename Filter>
uint32_t collectList(NameCollector& names, std::string_view bytes, const Filter& keep) {
    uint32_t skipped = 0;
    forEachListLine(bytes, [&](std::string_view line) {
        if (!isListableName(line)) {
            ++skipped;
            return;
        }
        if (keep(line)) names.add(line);
    });
    return skipped;
}

}  // namespace

FileList FileList::fromNames(const std::vector<std::string>& names) {
    NameCollector collector;
    for (const std::string& name : names)
        if (isListableName(name)) collector.add(name);
    return collector.sorted();
}

FileList mergeListFiles(const std::vector<std::string_view>& lists, const NameFilter& filter,
                        std::vector<uint32_t>* skipped) {
    NameCollector collector;
    if (skipped) skipped->clear();
    for (std::string_view list : lists) {
        const uint32_t n = collectList(collector, list, [&](std::string_view name) { return !filter || filter(name); });
        if (skipped) skipped->push_back(n);
    }
    return collector.sorted();
}

MpqArchive::MpqArchive(void* h, std::string p, const mpq::ArchiveLayout& l, std::unique_ptr<mpq::ArchiveReader> r)
    : handle(h), path(std::move(p)), layout(l), reader(std::move(r)) {}

std::optional<MpqArchive> MpqArchive::open(const std::string& path) {
    auto reader = std::make_unique<mpq::ArchiveReader>(path);
    if (!reader->isOpen()) {
        s_log.error("Failed to open MPQ: %s (error %u)", path.c_str(), static_cast<unsigned>(reader->openError()));
        return std::nullopt;
    }
    mpq::ArchiveLayout layout;
    uint32_t damagedBlocks = 0;
    const mpq::ArchiveCheck check = mpq::checkArchive(*reader, layout, damagedBlocks);
    // Without a header at any place StormLib would look, it fails as well (after searching the
    // whole file a second time); its error code is given here.
    if (check != mpq::ArchiveCheck::Ok) {
        const DWORD error = check == mpq::ArchiveCheck::NoHeader ? ERROR_BAD_FORMAT : ERROR_FILE_CORRUPT;
        s_log.error("Failed to open MPQ: %s (error %u)", path.c_str(), static_cast<unsigned>(error));
        return std::nullopt;
    }
    HANDLE h = nullptr;
    if (!SFileOpenArchive(path.c_str(), 0, OPEN_FLAGS, &h)) {
        s_log.error("Failed to open MPQ: %s (error %u)", path.c_str(), static_cast<unsigned>(GetLastError()));
        return std::nullopt;
    }
    // The checks above hold only for the header StormLib settled on.
    ULONGLONG headerAt = ~0ull;
    if (!SFileGetFileInfo(h, SFileMpqHeaderOffset, &headerAt, sizeof headerAt, nullptr) ||
        headerAt != layout.headerAt) {
        SFileCloseArchive(h);
        s_log.error("Failed to open MPQ: %s (error %u)", path.c_str(), static_cast<unsigned>(ERROR_FILE_CORRUPT));
        return std::nullopt;
    }
    if (damagedBlocks > 0)
        s_log.warn("Damaged block table in MPQ: %s (%u entries outside the archive)", path.c_str(),
                   static_cast<unsigned>(damagedBlocks));
    s_log.info("Opened MPQ: %s", path.c_str());
    return MpqArchive(h, path, layout, std::move(reader));
}

MpqArchive::MpqArchive(MpqArchive&& other) noexcept
    : handle(other.handle),
      path(std::move(other.path)),
      layout(other.layout),
      reader(std::move(other.reader)),
      checked(std::move(other.checked)) {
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
    reader = std::move(other.reader);
    checked = std::move(other.checked);
    other.checked.clear();
    return *this;
}

MpqArchive::~MpqArchive() {
    if (handle) SFileCloseArchive(handle);
}

bool MpqArchive::isSameFile(const mpq::ArchiveReader& other) const {
    return reader && other.isOpen() && reader->device() == other.device() && reader->inode() == other.inode();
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
    std::vector<uint8_t> buffer;
    try {
        buffer.resize(size);
    } catch (...) {
        SFileCloseFile(file);
        throw;
    }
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
    if (!reader) return false;
    // The same block read again (a texture of several models, a second listing) is not checked
    // again; another name may reach it with another key, which is checked on its own.
    auto found = checked.find(offset);
    if (found != checked.end()) {
        const CheckedBlock& c = found->second;
        if (c.key == key && c.block.compressedBytes == compressed && c.block.fileBytes == size &&
            c.block.flags == flags)
            return c.safe;
    }
    const bool safe = mpq::fileIsSafe(*reader, layout, block, key);
    checked.insert_or_assign(offset, CheckedBlock{block, key, safe});
    return safe;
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
    uint32_t skipped = 0;
    std::vector<std::string> names = splitListFile(asText(*bytes), [&](const std::string& name) {
        if (!isListableName(name)) {
            ++skipped;
            return false;
        }
        return !filter || filter(name);
    });
    if (skipped > 0)
        s_log.warn("Skipped %u names in the list file of %s (longer than %zu bytes or deeper than %zu folders)",
                   static_cast<unsigned>(skipped), path.c_str(), MAX_LISTED_NAME_BYTES, MAX_LISTED_NAME_DEPTH);
    return names;
}

bool MpqChain::addArchive(const std::string& path) {
    {
        const mpq::ArchiveReader probe(path);
        for (size_t i = 0; i < archives.size(); ++i) {
            if (!archives[i].isSameFile(probe)) continue;
            // Already open: it takes the newest place, as a fresh copy would have.
            std::rotate(archives.begin() + std::ptrdiff_t(i), archives.begin() + std::ptrdiff_t(i) + 1, archives.end());
            s_log.info("MPQ already open: %s", path.c_str());
            return true;
        }
    }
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

void MpqChain::collect(NameCollector& names, const NameFilter& filter) const {
    // One list file in memory at a time: the names kept are copied out of it.
    for (const MpqArchive& archive : archives) {
        std::optional<std::vector<uint8_t>> bytes = archive.readFile("(listfile)");
        if (!bytes) continue;
        const uint32_t skipped =
            collectList(names, asText(*bytes), [&](std::string_view name) { return !filter || filter(name); });
        if (skipped > 0)
            s_log.warn("Skipped %u names in the list file of %s (longer than %zu bytes or deeper than %zu folders)",
                       static_cast<unsigned>(skipped), archive.getPath().c_str(), MAX_LISTED_NAME_BYTES,
                       MAX_LISTED_NAME_DEPTH);
    }
}

std::vector<std::string> MpqChain::listAllFiles(const FileFilter& filter) const {
    NameCollector names;
    std::string scratch;  // the filter takes a string; reused to spare an allocation per line
    collect(names, [&](std::string_view line) {
        if (!filter) return true;
        scratch.assign(line);
        return filter(scratch);
    });
    return names.strings();
}

FileList MpqChain::listSortedFiles(const NameFilter& filter) const {
    NameCollector names;
    collect(names, filter);
    return names.sorted();
}

}  // namespace kesto::wow
