#include "wow/MpqValidator.h"

#include <bzlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace kesto::wow::mpq {

namespace {

constexpr uint32_t SIGNATURE_HEADER = 0x1A51504D;     // "MPQ\x1A"
constexpr uint32_t SIGNATURE_USER_DATA = 0x1B51504D;  // "MPQ\x1B"
constexpr uint32_t SIGNATURE_MPK = 0x1A4B504D;        // "MPK\x1A", a fork StormLib parses differently
constexpr uint64_t HEADER_ALIGN = 512;                // StormLib looks for a header every 512 bytes
constexpr uint32_t HEADER_V1_BYTES = 32;
// Client archives use 4 KiB sectors (shift 3); a shift that overflows 512 << shift to 0 makes
// StormLib divide by zero, a large one makes every read allocate that much.
constexpr unsigned MAX_SECTOR_SHIFT = 16;
constexpr uint64_t TABLE_ENTRY_BYTES = 16;
// The largest client archive holds some tens of thousands of files; a table of more entries is
// damage, and the block table is held in memory while it is checked.
constexpr uint32_t MAX_TABLE_ENTRIES = 1u << 20;

constexpr uint32_t FILE_IMPLODE = 0x00000100;
constexpr uint32_t FILE_COMPRESS = 0x00000200;
constexpr uint32_t FILE_ENCRYPTED = 0x00010000;
constexpr uint32_t FILE_FIX_KEY = 0x00020000;
constexpr uint32_t FILE_PATCH = 0x00100000;  // never in a version-1 archive; its data starts with a patch header
constexpr uint32_t FILE_SINGLE_UNIT = 0x01000000;
constexpr uint32_t FILE_SECTOR_CRC = 0x04000000;
constexpr uint32_t FILE_SIGNATURE = 0x10000000;
constexpr uint32_t FILE_EXISTS = 0x80000000;
constexpr uint32_t FILE_KNOWN_FLAGS = FILE_IMPLODE | FILE_COMPRESS | FILE_ENCRYPTED | FILE_FIX_KEY | FILE_PATCH |
                                      FILE_SINGLE_UNIT | 0x02000000 /* deletion marker */ | FILE_SECTOR_CRC |
                                      FILE_SIGNATURE | FILE_EXISTS;
// StormLib takes a file for compressed when any bit of this byte is set, whatever the bit.
constexpr uint32_t FILE_COMPRESSION_BITS = 0x0000FF00;

// Compression methods named by a compressed sector's first byte. LZMA (0x12) is not a bit set but
// a value of its own that the version-1 decompressor asserts never to see.
constexpr uint8_t COMPRESSION_HUFFMAN = 0x01;
constexpr uint8_t COMPRESSION_ZLIB = 0x02;
constexpr uint8_t COMPRESSION_PKWARE = 0x08;
constexpr uint8_t COMPRESSION_BZIP2 = 0x10;
constexpr uint8_t COMPRESSION_SPARSE = 0x20;
constexpr uint8_t COMPRESSION_ADPCM_MONO = 0x40;
constexpr uint8_t COMPRESSION_ADPCM_STEREO = 0x80;
constexpr uint8_t COMPRESSION_LZMA = 0x12;
// StormLib's own Huffman decoder runs wild on damaged input (it follows tree links the data
// builds), and its ADPCM and sparse decoders are of the same unchecked kind; none of them can be
// checked without decoding. They serve audio (ADPCM with Huffman) and later games (sparse), never
// the tables, models and textures read here, so sectors that name them are refused. Zlib and
// bzip2 data go to the system libraries, which survive damaged streams; but StormLib calls the
// bzip2 decoder until the stream ends, which a damaged stream never does, so bzip2 sectors are
// decoded here once first (see bzip2SectorEnds).
constexpr uint8_t COMPRESSION_ACCEPTED = COMPRESSION_ZLIB | COMPRESSION_PKWARE | COMPRESSION_BZIP2;
constexpr uint8_t COMPRESSION_REFUSED =
    COMPRESSION_HUFFMAN | COMPRESSION_SPARSE | COMPRESSION_ADPCM_MONO | COMPRESSION_ADPCM_STEREO;
static_assert((COMPRESSION_ACCEPTED & COMPRESSION_REFUSED) == 0);

// Encrypted sectors are decrypted in whole words; one shorter than a word is left as stored.
constexpr uint32_t WORD_BYTES = 4;

const std::array<uint32_t, 0x500>& cryptTable() {
    static const std::array<uint32_t, 0x500> table = [] {
        std::array<uint32_t, 0x500> t{};
        uint32_t seed = 0x00100001;
        for (uint32_t i = 0; i < 0x100; ++i) {
            for (uint32_t j = i, n = 0; n < 5; ++n, j += 0x100) {
                seed = (seed * 125 + 3) % 0x2AAAAB;
                const uint32_t high = (seed & 0xFFFF) << 16;
                seed = (seed * 125 + 3) % 0x2AAAAB;
                t[j] = high | (seed & 0xFFFF);
            }
        }
        return t;
    }();
    return table;
}

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// True when the bzip2 stream after a sector's method byte ends within the sector's uncompressed
// size. StormLib decodes bzip2 first (before any other method named with it), into a buffer of
// that size, and loops until the stream ends.
bool bzip2SectorEnds(ArchiveReader& reader, const ArchiveLayout& layout, uint64_t at, uint32_t stored,
                     uint64_t rawBytes, bool encrypted, uint32_t key) {
    std::vector<uint8_t> sector(stored);
    if (!reader.read(layout.headerAt + at, sector.data(), sector.size())) return false;
    if (encrypted) {
        std::vector<uint32_t> words(stored / WORD_BYTES);
        for (size_t i = 0; i < words.size(); ++i) words[i] = le32(sector.data() + i * WORD_BYTES);
        decryptWords(words.data(), words.size(), key);
        for (size_t i = 0; i < words.size(); ++i)
            for (size_t b = 0; b < WORD_BYTES; ++b) sector[i * WORD_BYTES + b] = uint8_t(words[i] >> (8 * b));
    }
    std::vector<char> out(static_cast<size_t>(rawBytes));
    unsigned outBytes = unsigned(out.size());
    return BZ2_bzBuffToBuffDecompress(out.data(), &outBytes, reinterpret_cast<char*>(sector.data()) + 1, stored - 1, 0, 0) == BZ_OK;
}

bool compressionMaskIsValid(uint8_t mask) {
    return mask != 0 && mask != COMPRESSION_LZMA && (mask & ~COMPRESSION_ACCEPTED) == 0;
}

// The first byte of a compressed chunk of `stored` bytes at `at` (archive-relative), decrypted
// with `key` when the file is encrypted.
bool firstByte(ArchiveReader& reader, const ArchiveLayout& layout, uint64_t at, uint32_t stored, bool encrypted,
               uint32_t key, uint8_t& byte) {
    if (encrypted && stored >= WORD_BYTES) {
        uint32_t word = 0;
        if (!reader.readU32(layout.headerAt + at, word)) return false;
        decryptWords(&word, 1, key);
        byte = uint8_t(word & 0xFF);
        return true;
    }
    return reader.read(layout.headerAt + at, &byte, 1);
}

bool compressedChunkIsSafe(ArchiveReader& reader, const ArchiveLayout& layout, const BlockInfo& block, uint64_t at,
                           uint32_t stored, uint64_t rawBytes, uint32_t key) {
    if (stored == 0) return false;
    // Imploded data has no method byte; the PKWARE stream starts at once.
    if (!(block.flags & FILE_COMPRESS)) return true;
    const bool encrypted = (block.flags & FILE_ENCRYPTED) != 0;
    uint8_t mask = 0;
    if (!firstByte(reader, layout, at, stored, encrypted, key, mask) || !compressionMaskIsValid(mask)) return false;
    return !(mask & COMPRESSION_BZIP2) || bzip2SectorEnds(reader, layout, at, stored, rawBytes, encrypted, key);
}

bool sectoredFileIsSafe(ArchiveReader& reader, const ArchiveLayout& layout, const BlockInfo& block, uint32_t key) {
    const uint64_t sectors = (uint64_t(block.fileBytes) + layout.sectorBytes - 1) / layout.sectorBytes;
    const bool crc = (block.flags & FILE_SECTOR_CRC) != 0;
    const uint64_t entries = sectors + 1 + (crc ? 1 : 0);
    const uint64_t tableBytes = entries * WORD_BYTES;
    if (tableBytes > block.compressedBytes) return false;
    std::vector<uint32_t> offsets(size_t(entries), 0);
    std::vector<uint8_t> raw(static_cast<size_t>(tableBytes));
    if (!reader.read(layout.headerAt + block.offset, raw.data(), raw.size())) return false;
    for (size_t i = 0; i < offsets.size(); ++i) offsets[i] = le32(raw.data() + i * WORD_BYTES);
    const bool encrypted = (block.flags & FILE_ENCRYPTED) != 0;
    if (encrypted) decryptWords(offsets.data(), offsets.size(), key - 1);

    if (offsets[0] != tableBytes) return false;
    for (uint64_t i = 0; i < sectors; ++i) {
        const uint32_t begin = offsets[size_t(i)];
        const uint32_t end = offsets[size_t(i) + 1];
        if (end < begin || end > block.compressedBytes) return false;
        const uint64_t rawBytes = std::min<uint64_t>(layout.sectorBytes, block.fileBytes - i * layout.sectorBytes);
        const uint32_t stored = end - begin;
        if (stored > rawBytes) return false;
        // A sector stored at its full size is kept as is; a shorter one is compressed.
        if (stored < rawBytes &&
            !compressedChunkIsSafe(reader, layout, block, block.offset + begin, stored, rawBytes, key + uint32_t(i)))
            return false;
    }
    if (crc) {
        const uint32_t crcBegin = offsets[size_t(sectors)];
        const uint32_t crcEnd = offsets[size_t(sectors) + 1];
        if (crcEnd < crcBegin || crcEnd > block.compressedBytes) return false;
    }
    return true;
}

}  // namespace

ArchiveReader::ArchiveReader(const std::string& path) {
    // Non-blocking, so that a FIFO named like an archive is refused below instead of waiting
    // for a writer; reads of a regular file are not affected.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = errno;
        return;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        fd = -1;
        return;
    }
    bytes = st.st_size > 0 ? uint64_t(st.st_size) : 0;
    dev = uint64_t(st.st_dev);
    ino = uint64_t(st.st_ino);
}

ArchiveReader::~ArchiveReader() {
    if (fd >= 0) ::close(fd);
}

bool ArchiveReader::readDirect(uint64_t at, void* dst, size_t count) {
    auto* out = static_cast<uint8_t*>(dst);
    while (count > 0) {
        const ssize_t got = ::pread(fd, out, count, off_t(at));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        out += got;
        at += uint64_t(got);
        count -= size_t(got);
    }
    return true;
}

bool ArchiveReader::read(uint64_t at, void* dst, size_t count) {
    if (fd < 0 || at > bytes || count > bytes - at) return false;
    if (count == 0) return true;
    if (count > WINDOW_BYTES / 2) return readDirect(at, dst, count);
    if (at < windowAt || at + count > windowAt + window.size()) {
        const size_t fill = size_t(std::min<uint64_t>(WINDOW_BYTES, bytes - at));
        window.resize(fill);
        if (!readDirect(at, window.data(), fill)) {
            window.clear();
            return false;
        }
        windowAt = at;
    }
    std::memcpy(dst, window.data() + (at - windowAt), count);
    return true;
}

bool ArchiveReader::readU32(uint64_t at, uint32_t& value) {
    uint8_t b[4];
    if (!read(at, b, sizeof b)) return false;
    value = le32(b);
    return true;
}

uint32_t hashString(std::string_view name, uint32_t type) {
    const auto& table = cryptTable();
    uint32_t seed1 = 0x7FED7FED;
    uint32_t seed2 = 0xEEEEEEEE;
    for (char c : name) {
        uint32_t ch = uint8_t(c);
        if (ch >= 'a' && ch <= 'z') ch -= 'a' - 'A';
        if (ch == '/') ch = '\\';
        seed1 = table[(type << 8) + ch] ^ (seed1 + seed2);
        seed2 = ch + seed1 + seed2 + (seed2 << 5) + 3;
    }
    return seed1;
}

void decryptWords(uint32_t* words, size_t count, uint32_t key) {
    const auto& table = cryptTable();
    uint32_t seed = 0xEEEEEEEE;
    for (size_t i = 0; i < count; ++i) {
        seed += table[0x400 + (key & 0xFF)];
        const uint32_t plain = words[i] ^ (key + seed);
        key = ((~key << 21) + 0x11111111) | (key >> 11);
        seed = plain + seed + (seed << 5) + 3;
        words[i] = plain;
    }
}

uint32_t fileKey(std::string_view name, const BlockInfo& block) {
    const size_t slash = name.find_last_of("\\/");
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    uint32_t key = hashString(name, 3);
    if (block.flags & FILE_FIX_KEY) key = (key + uint32_t(block.offset)) ^ block.fileBytes;
    return key;
}

ArchiveCheck checkArchive(ArchiveReader& reader, ArchiveLayout& layout, uint32_t& damagedBlocks) {
    damagedBlocks = 0;
    if (!reader.isOpen()) return ArchiveCheck::NoHeader;
    // Walk the places StormLib looks at, in its order: every 512 bytes, and once the position a
    // user-data block names.
    uint64_t at = 0;
    bool userData = false;
    uint8_t h[HEADER_V1_BYTES];
    for (;;) {
        if (!reader.read(at, h, sizeof h)) return ArchiveCheck::NoHeader;
        const uint32_t signature = le32(h);
        if (signature == SIGNATURE_USER_DATA && !userData) {
            userData = true;
            const uint64_t next = at + le32(h + 8);
            if (next == at || !reader.read(next, h, sizeof h) || le32(h) != SIGNATURE_HEADER)
                return ArchiveCheck::Damaged;
            at = next;
            break;
        }
        if (signature == SIGNATURE_HEADER && le32(h + 4) >= HEADER_V1_BYTES) break;
        if (signature == SIGNATURE_MPK) return ArchiveCheck::Damaged;
        at += HEADER_ALIGN;
    }
    // Only version 1 with its 32-byte header: StormLib parses later versions (and oversized
    // version-1 headers, a trick of archive protectors) along other, less strict paths.
    const uint32_t headerBytes = le32(h + 4);
    const unsigned version = h[12] | h[13] << 8;
    const unsigned shift = h[14] | h[15] << 8;
    if (headerBytes != HEADER_V1_BYTES || version != 0 || shift > MAX_SECTOR_SHIFT) return ArchiveCheck::Damaged;
    layout.headerAt = at;
    layout.archiveBytes = reader.size() - at;
    layout.sectorBytes = 512u << shift;

    const uint32_t hashAt = le32(h + 16), blockAt = le32(h + 20);
    const uint32_t hashCount = le32(h + 24), blockCount = le32(h + 28);
    if (hashCount > MAX_TABLE_ENTRIES || blockCount > MAX_TABLE_ENTRIES) return ArchiveCheck::Damaged;
    if (hashAt + hashCount * TABLE_ENTRY_BYTES > layout.archiveBytes ||
        blockAt + blockCount * TABLE_ENTRY_BYTES > layout.archiveBytes)
        return ArchiveCheck::Damaged;

    std::vector<uint8_t> raw(static_cast<size_t>(blockCount * TABLE_ENTRY_BYTES));
    if (!reader.read(at + blockAt, raw.data(), raw.size())) return ArchiveCheck::Damaged;
    std::vector<uint32_t> words(raw.size() / WORD_BYTES);
    for (size_t i = 0; i < words.size(); ++i) words[i] = le32(raw.data() + i * WORD_BYTES);
    decryptWords(words.data(), words.size(), hashString("(block table)", 3));
    for (size_t i = 0; i + 4 <= words.size(); i += 4) {
        const uint64_t offset = words[i];
        const uint64_t compressed = words[i + 1];
        const uint32_t flags = words[i + 3];
        if ((flags & FILE_EXISTS) && offset + compressed > layout.archiveBytes) ++damagedBlocks;
    }
    return ArchiveCheck::Ok;
}

bool fileIsSafe(ArchiveReader& reader, const ArchiveLayout& layout, const BlockInfo& block, uint32_t key) {
    if ((block.flags & ~FILE_KNOWN_FLAGS) || (block.flags & FILE_PATCH)) return false;
    if (block.offset + block.compressedBytes > layout.archiveBytes) return false;
    if (block.fileBytes == 0) return true;
    const bool compressed = (block.flags & FILE_COMPRESSION_BITS) != 0;
    if (!compressed) {
        // A single unit is read whole into a buffer of the file's size.
        if ((block.flags & FILE_SINGLE_UNIT) && block.compressedBytes != block.fileBytes) return false;
        return block.offset + block.fileBytes <= layout.archiveBytes;
    }
    if (block.flags & FILE_SINGLE_UNIT) {
        // Stored whole when compression did not pay; never larger than the file.
        if (block.compressedBytes > block.fileBytes) return false;
        if (block.compressedBytes == block.fileBytes) return true;
        return compressedChunkIsSafe(reader, layout, block, block.offset, block.compressedBytes, block.fileBytes, key);
    }
    return sectoredFileIsSafe(reader, layout, block, key);
}

}  // namespace kesto::wow::mpq
