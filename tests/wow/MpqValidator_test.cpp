/*
 * Builds small MPQ archives in a temporary directory, damages chosen bytes, and checks that reads
 * either return the exact contents or are refused with a warning on stderr. Valid archives come
 * from MpqBuilder or, for flags and compressions it lacks, from StormLib directly. RawArchive then
 * loads the finished bytes, decrypts a table, changes an entry and encrypts it again, so that only
 * the intended field is wrong. The result is written back to disk and read through MpqChain or
 * MpqArchive while stderr is captured. Capture has to start before the archive is opened, since
 * some warnings concern the block table.
 */
#include "wow/MpqValidator.h"

#include <StormLib.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>

#include "builders/MpqBuilder.h"
#include "support/TestSupport.h"
#include "wow/MpqChain.h"

using kesto::wow::MpqArchive;
using kesto::wow::MpqChain;
using qvtest::MpqBuilder;

namespace {

// The archive's own tables, edited in place: the standard MPQ crypt table and name hash, written
// here independently of the reader under test.
class RawArchive {
public:
    // Fields stand in the order of the 16-byte table entry; block() fills them by position, so
    // reordering them would swap values silently.
    struct Block {
        uint32_t offset, compressed, size, flags;
    };

    // Fills the 0x500-word crypt table as five slices of 256. Each word takes two steps of one
    // running seed, high half first, and the inner loop visits the same column of all five slices
    // before moving on, so the loop order is part of the result.
    explicit RawArchive(std::string bytes) : data(std::move(bytes)) {
        uint32_t seed = 0x00100001;
        for (uint32_t i = 0; i < 0x100; ++i) {
            for (uint32_t j = i, n = 0; n < 5; ++n, j += 0x100) {
                seed = (seed * 125 + 3) % 0x2AAAAB;
                const uint32_t high = (seed & 0xFFFF) << 16;
                seed = (seed * 125 + 3) % 0x2AAAAB;
                crypt[j] = high | (seed & 0xFFFF);
            }
        }
    }

    // Copies through memcpy because offsets need not be aligned. Nothing checks the range: `at +
    // 4` must lie within `data`.
    uint32_t u32(size_t at) const {
        uint32_t v;
        std::memcpy(&v, data.data() + at, 4);
        return v;
    }
    void setU32(size_t at, uint32_t v) { std::memcpy(data.data() + at, &v, 4); }

    // `type` picks the slice of the crypt table: 1 and 2 give the two name hashes kept in the hash
    // table, 3 gives an encryption key. Letters are uppercased first, so case does not matter.
    uint32_t hash(const std::string& s, uint32_t type) const {
        uint32_t a = 0x7FED7FED, b = 0xEEEEEEEE;
        for (char c : s) {
            const uint32_t ch = uint8_t(std::toupper(uint8_t(c)));
            a = crypt[type * 0x100 + ch] ^ (a + b);
            // Uses the `a` just computed above, so these two statements cannot be swapped.
            b = ch + a + b + (b << 5) + 3;
        }
        return a;
    }
    // Encrypts (or decrypts) `count` words at `at` with `key`.
    void crypto(size_t at, size_t count, uint32_t key, bool encrypt) {
        // The running seed depends on every earlier plain word, so a table must be processed from
        // its first word and in full; starting in the middle would give garbage.
        uint32_t seed = 0xEEEEEEEE;
        for (size_t i = 0; i < count; ++i) {
            seed += crypt[0x400 + (key & 0xFF)];
            const uint32_t in = u32(at + i * 4);
            const uint32_t out = in ^ (key + seed);
            // Both directions must feed the plain word into the seed: it is the input when
            // encrypting and the output when decrypting.
            const uint32_t plain = encrypt ? in : out;
            key = ((~key << 21) + 0x11111111) | (key >> 11);
            seed = plain + seed + (seed << 5) + 3;
            setU32(at + i * 4, out);
        }
    }

    // Header fields are read at fixed positions from byte 0 of `data`, so this class handles only
    // archives whose header opens the file.
    size_t blockTableAt() const { return u32(20); }
    uint32_t blockCount() const { return u32(28); }
    // Decrypts the table in place, copies one entry and encrypts it again. The bytes end up
    // unchanged, but the method cannot be const. `index` is not checked against blockCount().
    Block block(uint32_t index) {
        crypto(blockTableAt(), blockCount() * 4, hash("(block table)", 3), false);
        const size_t at = blockTableAt() + index * 16;
        Block b{u32(at), u32(at + 4), u32(at + 8), u32(at + 12)};
        crypto(blockTableAt(), blockCount() * 4, hash("(block table)", 3), true);
        return b;
    }
    // Changing one entry also changes the encrypted form of the entries after it, which is why the
    // whole table is encrypted again rather than 16 bytes.
    void setBlock(uint32_t index, const Block& b) {
        crypto(blockTableAt(), blockCount() * 4, hash("(block table)", 3), false);
        const size_t at = blockTableAt() + index * 16;
        setU32(at, b.offset);
        setU32(at + 4, b.compressed);
        setU32(at + 8, b.size);
        setU32(at + 12, b.flags);
        crypto(blockTableAt(), blockCount() * 4, hash("(block table)", 3), true);
    }
    // Block index of a name, by a scan of the whole hash table.
    uint32_t blockOf(const std::string& name) {
        // A match needs both name hashes to agree; the word between them and the block index is
        // not compared. If several entries match, the last wins, and ~0u means none did.
        const size_t at = u32(16);
        const uint32_t count = u32(24);
        crypto(at, count * 4, hash("(hash table)", 3), false);
        uint32_t found = ~0u;
        for (uint32_t i = 0; i < count; ++i)
            if (u32(at + i * 16) == hash(name, 1) && u32(at + i * 16 + 4) == hash(name, 2)) found = u32(at + i * 16 + 12);
        crypto(at, count * 4, hash("(hash table)", 3), true);
        return found;
    }

    // Public so that a test can alter single bytes and write the result to disk.
    std::string data;

private:
    uint32_t crypt[0x500];
};

// Repetitive text cut to exactly `bytes`. The same length gives the same text, so tests call it
// again to get the expected contents.
std::string compressible(size_t bytes) {
    std::string s;
    for (size_t i = 0; s.size() < bytes; ++i) s += "row " + std::to_string(i % 97) + " of the table;";
    s.resize(bytes);
    return s;
}

// Incompressible bytes: StormLib stores such sectors as they are.
std::string noise(size_t bytes, uint32_t x = 12345) {
    std::string s(bytes, '\0');
    for (char& c : s) {
        // Unsigned arithmetic wraps at 32 bits, and the top byte of each state is kept. The same
        // `x` repeats the same bytes.
        x = x * 1103515245u + 12345u;
        c = char(x >> 24);
    }
    return s;
}

std::string text(const std::optional<std::vector<uint8_t>>& bytes) {
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<none>");
}

struct FlaggedFile {
    std::string name;
    std::string bytes;
    DWORD flags;
    DWORD compression = MPQ_COMPRESSION_ZLIB;
};

// An archive with the file flags and compressions MpqBuilder does not use, written with StormLib.
bool writeFlagged(const std::string& path, const std::vector<FlaggedFile>& files) {
    SFILE_CREATE_MPQ info;
    std::memset(&info, 0, sizeof info);
    info.cbSize = sizeof info;
    info.dwMpqVersion = MPQ_FORMAT_VERSION_1;
    info.dwStreamFlags = STREAM_PROVIDER_FLAT | BASE_PROVIDER_FILE;
    info.dwFileFlags1 = MPQ_FILE_DEFAULT_INTERNAL;
    info.dwFileFlags2 = MPQ_FILE_DEFAULT_INTERNAL;
    // Sectors of 4096 bytes; the sector counts in the tests below rest on this value.
    info.dwSectorSize = 0x1000;
    info.dwMaxFileCount = 32;
    HANDLE mpq = nullptr;
    if (!SFileCreateArchive2(path.c_str(), &info, &mpq)) return false;
    bool ok = true;
    for (const FlaggedFile& f : files) {
        HANDLE file = nullptr;
        // `ok` comes last so that later files are still written after a failure, while the failure
        // is remembered.
        ok = SFileCreateFile(mpq, f.name.c_str(), 0, DWORD(f.bytes.size()), 0, f.flags, &file) &&
             SFileWriteFile(file, f.bytes.data(), DWORD(f.bytes.size()), f.compression) && SFileFinishFile(file) && ok;
    }
    // The close comes first in the condition so that the handle is released even when a file
    // failed.
    return SFileCloseArchive(mpq) && ok;
}

}  // namespace

TEST(MpqValidator, KnownTableKeys) {
    EXPECT_EQ(kesto::wow::mpq::hashString("(hash table)", 3), 0xC3AF3770u);
    EXPECT_EQ(kesto::wow::mpq::hashString("(block table)", 3), 0xEC83B3A3u);
}

// Valid archives are never refused: a large file of compressed and stored sectors, many small
// files, and every flag combination StormLib writes (encrypted, fixed key, sector checksums,
// single unit, imploded, uncompressed) with zlib, bzip2 and PKWARE sectors.
TEST(MpqValidator, ValidArchivesReadWithoutRefusals) {
    qvtest::TempDir dir;
    std::string big;
    // The compressible pieces are longer than a sector (4113 bytes for i = 1), so later pieces
    // straddle sector boundaries.
    for (int i = 0; i < 40; ++i) big += (i % 3 == 0) ? noise(4096, i) : compressible(4096 + 17 * i);
    big += "tail";
    MpqBuilder many(dir.str() + "/many.MPQ");
    many.add("Data\\Big.bin", big);
    // Sizes run from 1 byte to 11064 (1 + 299 * 37), covering files of one to three sectors.
    for (int i = 0; i < 300; ++i) many.add("Many\\File" + std::to_string(i) + ".txt", compressible(1 + i * 37));
    ASSERT_TRUE(many.write());

    const std::vector<FlaggedFile> files = {
        {"Secret\\Crc.txt", compressible(30000),
         MPQ_FILE_COMPRESS | MPQ_FILE_ENCRYPTED | MPQ_FILE_FIX_KEY | MPQ_FILE_SECTOR_CRC},
        {"Secret\\Single.txt", compressible(9000), MPQ_FILE_COMPRESS | MPQ_FILE_ENCRYPTED | MPQ_FILE_SINGLE_UNIT},
        {"Imploded.m2", compressible(20000), MPQ_FILE_IMPLODE | MPQ_FILE_ENCRYPTED, MPQ_COMPRESSION_PKWARE},
        {"Bzip2.dbc", compressible(20000), MPQ_FILE_COMPRESS, MPQ_COMPRESSION_BZIP2},
        {"Pkware.blp", compressible(20000), MPQ_FILE_COMPRESS, MPQ_COMPRESSION_PKWARE},
        {"Stored.bin", noise(9000), 0},
        {"Secret\\Stored.bin", noise(9000), MPQ_FILE_ENCRYPTED | MPQ_FILE_FIX_KEY},
        {"Small.txt", "x", MPQ_FILE_COMPRESS | MPQ_FILE_ENCRYPTED}};
    ASSERT_TRUE(writeFlagged(dir.str() + "/flagged.MPQ", files));

    qvtest::StderrCapture err;
    MpqChain chain;
    ASSERT_TRUE(chain.addArchive(dir.str() + "/many.MPQ"));
    EXPECT_EQ(text(chain.readFile("Data\\Big.bin")), big);
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(text(chain.readFile("Many\\File" + std::to_string(i) + ".txt")), compressible(1 + i * 37)) << i;
    // The big file plus the 300 small ones; the eight flagged files later bring the total to 309.
    EXPECT_EQ(chain.listAllFiles({}).size(), 301u);
    ASSERT_TRUE(chain.addArchive(dir.str() + "/flagged.MPQ"));
    for (const FlaggedFile& f : files) EXPECT_EQ(text(chain.readFile(f.name)), f.bytes) << f.name;
    EXPECT_EQ(chain.listAllFiles({}).size(), 309u);
    // Block offsets count from the header, which need not be at the start of the file.
    const std::string shifted = dir.write("shifted.MPQ", std::string(1024, 'x') + qvtest::readFile(dir.str() + "/flagged.MPQ"));
    ASSERT_TRUE(chain.addArchive(shifted));
    for (const FlaggedFile& f : files) EXPECT_EQ(text(chain.readFile(f.name)), f.bytes) << f.name;
    // The log matters for the shifted archive: a file refused there would fall through to
    // flagged.MPQ, which holds the same bytes, and the comparisons above would still pass.
    const std::string log = err.text();
    EXPECT_EQ(log.find("Damaged"), std::string::npos) << log;
    EXPECT_EQ(log.find("WARN"), std::string::npos) << log;
}

// Damage StormLib does not survive (a heap overflow while loading a sector offset table, an
// assertion on an impossible compression byte) is refused with one warning; the archive's other
// files still read, and the chain falls through to the older archive.
TEST(MpqValidator, DamagedFilesAreRefusedWithAWarning) {
    qvtest::TempDir dir;
    const std::string big = compressible(50000);  // 13 sectors of 4 KiB
    ASSERT_TRUE(MpqBuilder(dir.str() + "/old.MPQ").add("Data\\Big.bin", "old big").write());
    ASSERT_TRUE(MpqBuilder(dir.str() + "/new.MPQ").add("Data\\Big.bin", big).add("Other.txt", "other").write());
    const RawArchive pristine(qvtest::readFile(dir.str() + "/new.MPQ"));
    // A separate copy, because looking up blocks rewrites the tables in place and `pristine` is
    // const.
    RawArchive probe = pristine;
    const uint32_t index = probe.blockOf("Data\\Big.bin");
    // Also catches the ~0u that blockOf returns for a name it cannot find.
    ASSERT_LT(index, probe.blockCount());
    const RawArchive::Block block = probe.block(index);
    ASSERT_EQ(block.size, big.size());
    const size_t table = block.offset;  // the header is at 0
    // Rounds up: (50000 + 4095) / 4096 = 13. The table has one more word than there are sectors,
    // for the end of the last, so its first word must be 14 * 4 = 56, where the data begins.
    const uint32_t sectors = (block.size + 4095) / 4096;
    ASSERT_EQ(probe.u32(table), (sectors + 1) * 4) << "unexpected sector offset table";

    struct Case {
        const char* what;
        std::function<void(RawArchive&)> damage;
        bool blockTableWarning;
        bool fileWarning = true;  // false where StormLib itself declines to open the file
    };
    // Word k of the offset table, at `table + 4 * k`, is the start of sector k and the end of
    // sector k - 1. Adding that word to `table` gives the sector's first byte, which names its
    // compression. With the size multiplied by 40, 2000000 bytes would need 489 sectors and a
    // 1960-byte table, while the first word still says 56.
    const std::vector<Case> cases = {
        {"compressed size past the archive",
         [&](RawArchive& a) { a.setBlock(index, {block.offset, 0x7FFFFFF0, block.size, block.flags}); }, true},
        {"offset past the archive",
         [&](RawArchive& a) { a.setBlock(index, {0xFFFFF000, block.compressed, block.size, block.flags}); }, true,
         false},
        {"file size larger than its sector table",
         [&](RawArchive& a) { a.setBlock(index, {block.offset, block.compressed, block.size * 40, block.flags}); },
         false},
        {"unknown compression flag on a single unit larger than the file",
         [&](RawArchive& a) {
             // The claimed file size is 8 bytes below the stored size, so the unit cannot be plain
             // stored data either.
             a.setBlock(index, {block.offset, block.compressed, block.compressed - 8, (block.flags & ~0x200u) | 0x01000800u});
         },
         false},
        {"single unit stored larger than the file",
         [&](RawArchive& a) {
             a.setBlock(index, {block.offset, block.compressed, block.compressed - 8, block.flags | 0x01000000u});
         },
         false},
        {"first sector offset not the table size", [&](RawArchive& a) { a.setU32(table, 4); }, false},
        {"sector offsets going back",
         [&](RawArchive& a) { a.setU32(table + 8, a.u32(table + 4) - 1); }, false},
        {"sector past the compressed size", [&](RawArchive& a) { a.setU32(table + 4 * sectors, 0xFFFFFF00); }, false},
        {"sector larger than its data", [&](RawArchive& a) { a.setU32(table + 4, a.u32(table) + 4097); }, false},
        {"LZMA compression byte", [&](RawArchive& a) { a.data[table + a.u32(table)] = 0x12; }, false},
        // StormLib's Huffman decoder follows links the data builds and crashes on damaged input.
        {"Huffman compression byte", [&](RawArchive& a) { a.data[table + a.u32(table + 4)] = 0x01; }, false},
        {"ADPCM and Huffman compression byte", [&](RawArchive& a) { a.data[table + a.u32(table + 4)] = 0x41; }, false},
        {"unknown compression bit", [&](RawArchive& a) { a.data[table + a.u32(table + 8)] = 0x06; }, false},
        {"no compression byte", [&](RawArchive& a) { a.data[table + a.u32(table + 4 * (sectors - 1))] = 0; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh copy, so damage does not add up.
        RawArchive damaged = pristine;
        c.damage(damaged);
        const std::string path = dir.write("new.MPQ", damaged.data);
        qvtest::StderrCapture err;
        MpqChain chain;
        ASSERT_TRUE(chain.addArchive(dir.str() + "/old.MPQ"));
        ASSERT_TRUE(chain.addArchive(path));
        // The older archive holds different text under the same name, so this shows which archive
        // answered.
        EXPECT_EQ(text(chain.readFile("Data\\Big.bin")), "old big");
        EXPECT_EQ(text(chain.readFile("Other.txt")), "other");
        const std::string log = err.text();
        // Compared with the expected flag in both directions: an unexpected warning fails the case
        // just as a missing one does.
        EXPECT_EQ(log.find("Damaged file in MPQ: Data\\Big.bin") != std::string::npos, c.fileWarning) << log;
        EXPECT_EQ(log.find("Damaged block table in MPQ: " + path) != std::string::npos, c.blockTableWarning) << log;
    }
}

// An encrypted file's sector offset table is checked after decryption with the file's key: a
// damaged word anywhere in it is refused, the pristine file reads.
TEST(MpqValidator, DamagedEncryptedSectorTableIsRefused) {
    qvtest::TempDir dir;
    const std::string secret = compressible(20000);
    const std::string path = dir.str() + "/secret.MPQ";
    ASSERT_TRUE(writeFlagged(path, {{"Secret\\Key.txt", secret, MPQ_FILE_COMPRESS | MPQ_FILE_ENCRYPTED | MPQ_FILE_FIX_KEY}}));
    RawArchive pristine(qvtest::readFile(path));
    const RawArchive::Block block = pristine.block(pristine.blockOf("Secret\\Key.txt"));
    // 20000 bytes make 5 sectors, hence 6 offset words.
    for (uint32_t word = 0; word < 6; ++word) {
        SCOPED_TRACE(word);
        RawArchive damaged = pristine;
        // Flipping a bit of the encrypted word flips the same bit after decryption, moving that
        // offset by 1048576, far past the file's data. Later words decrypt wrongly too, since the
        // seed depends on this one.
        damaged.setU32(block.offset + word * 4, damaged.u32(block.offset + word * 4) ^ 0x00100000);
        dir.write("secret.MPQ", damaged.data);
        qvtest::StderrCapture err;
        // Opened without a chain, so no older archive can supply the file and a refusal shows as
        // an empty result.
        auto archive = MpqArchive::open(path);
        ASSERT_TRUE(archive);
        EXPECT_FALSE(archive->readFile("Secret\\Key.txt"));
        EXPECT_NE(err.text().find("Damaged file in MPQ: Secret\\Key.txt"), std::string::npos) << err.text();
    }
    dir.write("secret.MPQ", pristine.data);
    auto archive = MpqArchive::open(path);
    ASSERT_TRUE(archive);
    EXPECT_EQ(text(archive->readFile("Secret\\Key.txt")), secret);
}

// StormLib calls the bzip2 decoder until the stream ends; a stream that decodes to more than its
// sector holds never ends there, and the read used to hang. Such a sector is refused, the pristine
// one reads.
TEST(MpqValidator, Bzip2SectorThatNeverEndsIsRefused) {
    qvtest::TempDir dir;
    const std::string table = compressible(20000);
    const std::string path = dir.str() + "/bz.MPQ";
    ASSERT_TRUE(writeFlagged(path, {{"Bzip2.dbc", table, MPQ_FILE_COMPRESS, MPQ_COMPRESSION_BZIP2}}));
    RawArchive pristine(qvtest::readFile(path));
    const uint32_t index = pristine.blockOf("Bzip2.dbc");
    const RawArchive::Block block = pristine.block(index);
    ASSERT_EQ(uint8_t(pristine.data[block.offset + pristine.u32(block.offset)]), 0x10);  // the sector names bzip2
    RawArchive damaged = pristine;
    // The last sector holds 20000 - 4 * 4096 = 3616 bytes, but 19900 leaves room for only 3516.
    // The count stays at 5 sectors, so the offset table still fits and only the last stream is too
    // long.
    damaged.setBlock(index, {block.offset, block.compressed, block.size - 100, block.flags});  // last sector shorter
    dir.write("bz.MPQ", damaged.data);
    {
        qvtest::StderrCapture err;
        auto archive = MpqArchive::open(path);
        ASSERT_TRUE(archive);
        EXPECT_FALSE(archive->readFile("Bzip2.dbc"));
        EXPECT_NE(err.text().find("Damaged file in MPQ: Bzip2.dbc"), std::string::npos) << err.text();
    }
    // The block above has ended, so its archive object is gone before the same path is
    // overwritten.
    dir.write("bz.MPQ", pristine.data);
    auto archive = MpqArchive::open(path);
    ASSERT_TRUE(archive);
    EXPECT_EQ(text(archive->readFile("Bzip2.dbc")), table);
}
