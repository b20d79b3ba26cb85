#include "builders/ListFileArchive.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "builders/MpqBuilder.h"

namespace qvtest {

namespace {

constexpr const char* STAND_IN = "Quorvane\\ListFileStandIn.txt";
constexpr uint32_t SLOT_EMPTY = 0xFFFFFFFF;
constexpr uint32_t SLOT_DELETED = 0xFFFFFFFE;
constexpr uint32_t HASH_OFFSET = 0, HASH_NAME_A = 1, HASH_NAME_B = 2, HASH_FILE_KEY = 3;

// The MPQ crypt table: 0x500 words from the seed 0x00100001.
struct CryptTable {
    // Five blocks of 0x100 words: nameHash uses blocks 0 to 3, one per hash type, and cryptWords
    // uses the last, at 0x400.
    uint32_t words[0x500];
    CryptTable() {
        uint32_t seed = 0x00100001;
        // Fills by column: for i = 0 the words 0, 0x100, 0x200, 0x300 and 0x400 come first. The
        // seed runs on through all of them, so another loop order would give another table.
        for (uint32_t i = 0; i < 0x100; ++i)
            for (uint32_t j = i, n = 0; n < 5; ++n, j += 0x100) {
                seed = (seed * 125 + 3) % 0x2AAAAB;
                const uint32_t high = (seed & 0xFFFF) << 16;
                seed = (seed * 125 + 3) % 0x2AAAAB;
                words[j] = high | (seed & 0xFFFF);
            }
    }
};

const CryptTable& crypt() {
    static const CryptTable table;
    return table;
}

uint32_t nameHash(std::string_view name, uint32_t type) {
    uint32_t a = 0x7FED7FED, b = 0xEEEEEEEE;
    for (char c : name) {
        // The unsigned cast keeps bytes from 0x80 up from becoming negative table indexes.
        uint32_t ch = uint8_t(c);
        // Folding case and slashes makes "a/b" and "A\B" hash alike.
        if (ch >= 'a' && ch <= 'z') ch -= 0x20;
        if (ch == '/') ch = '\\';
        a = crypt().words[type * 0x100 + ch] ^ (a + b);
        b = ch + a + b + (b << 5) + 3;
    }
    return a;
}

// The table's words in place; `encrypt` picks the direction (the key schedule follows the plain words).
void cryptWords(uint32_t* words, size_t count, uint32_t key, bool encrypt) {
    uint32_t seed = 0xEEEEEEEE;
    for (size_t i = 0; i < count; ++i) {
        seed += crypt().words[0x400 + (key & 0xFF)];
        const uint32_t in = words[i];
        const uint32_t out = in ^ (key + seed);
        // The seed advances on the plain word in both directions, so decrypting repeats the key
        // stream that encrypting used.
        const uint32_t plain = encrypt ? in : out;
        key = ((~key << 21) + 0x11111111) | (key >> 11);
        seed = plain + seed + (seed << 5) + 3;
        words[i] = out;
    }
}

uint32_t u32(const std::string& bytes, size_t at) {
    uint32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

bool fail(const std::string& path, const char* what) {
    std::fprintf(stderr, "writeArchiveWithListFile(%s): %s\n", path.c_str(), what);
    return false;
}

}  // namespace

bool writeArchiveWithListFile(const std::string& path, std::string_view listBytes,
                              const std::vector<std::pair<std::string, std::string>>& files) {
    {
        MpqBuilder builder(path);
        builder.withoutListfile().add(STAND_IN, listBytes);
        for (const auto& [name, bytes] : files) builder.add(name, bytes);
        if (!builder.write()) return false;
    }
    std::string archive;
    {
        // A file that cannot be opened leaves the string empty, which the size check below
        // rejects.
        std::ifstream in(path, std::ios::binary);
        archive.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // MpqBuilder writes a version-1 header at the start: hash table offset at 16, its entry count at 24.
    if (archive.size() < 32 || u32(archive, 0) != 0x1A51504D) return fail(path, "no archive header at 0");
    const size_t tableAt = u32(archive, 16);
    const uint32_t count = u32(archive, 24);
    // The count must be a power of two because count - 1 serves as the probe mask: 16 entries give
    // mask 15.
    if (count == 0 || (count & (count - 1)) != 0 || tableAt + size_t(count) * 16 > archive.size())
        return fail(path, "unexpected hash table");
    std::vector<uint32_t> table(size_t(count) * 4);
    std::memcpy(table.data(), archive.data() + tableAt, table.size() * 4);
    const uint32_t key = nameHash("(hash table)", HASH_FILE_KEY);
    cryptWords(table.data(), table.size(), key, false);

    // Each entry: name hash A, name hash B, locale and platform, block index.
    uint32_t block = SLOT_EMPTY;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t* e = &table[size_t(i) * 4];
        // Both name hashes must match, and the block index must be below the two free-slot
        // markers.
        if (e[0] == nameHash(STAND_IN, HASH_NAME_A) && e[1] == nameHash(STAND_IN, HASH_NAME_B) && e[3] < SLOT_DELETED) {
            block = e[3];
            e[0] = e[1] = e[2] = SLOT_EMPTY;
            e[3] = SLOT_DELETED;  // keeps the probe chains of other names intact
        }
    }
    if (block == SLOT_EMPTY) return fail(path, "stand-in name not found");
    // Probes from the home slot of "(listfile)", wrapping at the end, and takes the first empty or
    // deleted slot, where a lookup will also pass.
    for (uint32_t n = 0, i = nameHash("(listfile)", HASH_OFFSET) & (count - 1); n < count;
         ++n, i = (i + 1) & (count - 1)) {
        uint32_t* e = &table[size_t(i) * 4];
        if (e[3] != SLOT_EMPTY && e[3] != SLOT_DELETED) continue;
        e[0] = nameHash("(listfile)", HASH_NAME_A);
        e[1] = nameHash("(listfile)", HASH_NAME_B);
        e[2] = 0;  // neutral locale, platform 0
        e[3] = block;
        cryptWords(table.data(), table.size(), key, true);
        std::memcpy(archive.data() + tableAt, table.data(), table.size() * 4);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(archive.data(), std::streamsize(archive.size()));
        return out ? true : fail(path, "cannot write the patched archive");
    }
    return fail(path, "no free hash-table slot");
}

}  // namespace qvtest
