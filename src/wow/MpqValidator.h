// MpqValidator: our own bounded checks of an MPQ archive's structures, made before StormLib reads
// them. StormLib trusts the block table, a file's sector offset table and each sector's
// compression byte; damage there overflows its buffers or trips its assertions. The checks here
// read the raw archive file through ArchiveReader (every read bounds-checked, offsets in 64 bits)
// and decide whether StormLib may go ahead; they never decompress anything.
// Ownership: ArchiveReader owns its file descriptor; everything else is plain values.
// Threading: one thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kesto::wow::mpq {

// Where the archive sits in its file; filled by checkArchive.
struct ArchiveLayout {
    uint64_t headerAt = 0;      // file offset of the "MPQ\x1A" header; block offsets count from here
    uint64_t archiveBytes = 0;  // bytes from the header to the end of the file
    uint32_t sectorBytes = 0;   // 512 << the header's sector-size shift
};

// One file's block table entry, as StormLib will use it.
struct BlockInfo {
    uint64_t offset = 0;  // from the archive header
    uint32_t compressedBytes = 0;
    uint32_t fileBytes = 0;
    uint32_t flags = 0;
};

// Read-only access to the archive file's bytes; a read that does not lie wholly inside the
// file fails instead of returning fewer bytes. Small reads are served from a window of
// WINDOW_BYTES read in one call, so that walking a file's sectors or the header positions costs
// one system call per window, not one per look.
class ArchiveReader {
public:
    static constexpr size_t WINDOW_BYTES = 256u << 10;

    explicit ArchiveReader(const std::string& path);
    ~ArchiveReader();
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    bool isOpen() const { return fd >= 0; }
    // The operating system's error code when the file could not be opened as a regular file.
    int openError() const { return error; }
    uint64_t size() const { return bytes; }
    // Identity of the open file (device and inode): two paths naming one file compare equal.
    uint64_t device() const { return dev; }
    uint64_t inode() const { return ino; }
    bool read(uint64_t at, void* dst, size_t count);
    bool readU32(uint64_t at, uint32_t& value);

private:
    bool readDirect(uint64_t at, void* dst, size_t count);

    int fd = -1;
    int error = 0;
    uint64_t bytes = 0;
    uint64_t dev = 0, ino = 0;
    std::vector<uint8_t> window;  // file bytes [windowAt, windowAt + window.size())
    uint64_t windowAt = 0;
};

enum class ArchiveCheck {
    Ok,        // a version-1 header whose tables lie inside the file
    NoHeader,  // no MPQ signature at any place StormLib looks (StormLib would fail as well)
    Damaged,   // refuse the archive without handing it to StormLib
};

// The header StormLib will pick and its table sizes. On Ok, `layout` is filled and
// `damagedBlocks` counts existing block table entries whose data lies outside the archive (their
// files are refused when read; the rest of the archive stays usable).
ArchiveCheck checkArchive(ArchiveReader& reader, ArchiveLayout& layout, uint32_t& damagedBlocks);

// True when StormLib can read the whole file safely: data inside the archive, a sector offset
// table that starts at its own size, never goes back and ends inside the compressed size, every
// sector no larger than its uncompressed size and every compressed sector's first byte a
// combination of compression methods the library accepts. `key` is the file's decryption key
// (used only for encrypted files).
bool fileIsSafe(ArchiveReader& reader, const ArchiveLayout& layout, const BlockInfo& block, uint32_t key);

// The MPQ name hash ("type" is 0 to 4: table offset, name A, name B, file key, unused) over the
// upper-cased name with '/' read as '\'.
uint32_t hashString(std::string_view name, uint32_t type);
// Decrypts whole 32-bit little-endian words in place.
void decryptWords(uint32_t* words, size_t count, uint32_t key);
// The key of an encrypted file: the hash of its plain name (after the last '\'), adjusted by its
// offset and size when it has MPQ_FILE_FIX_KEY.
uint32_t fileKey(std::string_view name, const BlockInfo& block);

}  // namespace kesto::wow::mpq
