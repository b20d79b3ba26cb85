// Writes starting inputs for the mpq_open fuzz target into the folder given as argv[1]: archives
// made with MpqBuilder, plus one written with StormLib directly for the flags the builder does
// not use (encrypted, fixed key, single unit, imploded, sector checksums, stored uncompressed,
// bzip2 and PKWARE sectors, 32 KiB sectors).
#include <StormLib.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "builders/MpqBuilder.h"

using qvtest::MpqBuilder;

namespace {

// Whole rows are appended until the size is reached or passed, then the last is cut: 10 bytes give
// "row 0;row ". The text repeats every 669 bytes (10 rows of 6 and 87 of 7), which leaves the
// compressors plenty to find.
std::string compressible(size_t bytes) {
    std::string s;
    for (size_t i = 0; s.size() < bytes; ++i) s += "row " + std::to_string(i % 97) + ";";
    s.resize(bytes);
    return s;
}

// The fixed start value makes each run write the same bytes. The top byte of the state is taken
// because the low bits of such a generator repeat after short cycles.
std::string noise(size_t bytes) {
    std::string s(bytes, '\0');
    uint32_t x = 12345;
    for (char& c : s) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 24);
    }
    return s;
}

bool addRaw(HANDLE mpq, const char* name, const std::string& bytes, DWORD flags, DWORD compression) {
    HANDLE file = nullptr;
    if (!SFileCreateFile(mpq, name, 0, DWORD(bytes.size()), 0, flags | MPQ_FILE_REPLACEEXISTING, &file)) return false;
    const bool ok = SFileWriteFile(file, bytes.data(), DWORD(bytes.size()), compression);
    // Finishing comes first in the condition so that the file handle is released even when the
    // write failed.
    return SFileFinishFile(file) && ok;
}

bool writeFlagged(const std::string& path, DWORD sectorBytes) {
    // SFileCreateArchive2 refuses a path that already exists, so a seed from an earlier run has to
    // go first.
    std::remove(path.c_str());
    SFILE_CREATE_MPQ info;
    std::memset(&info, 0, sizeof info);
    info.cbSize = sizeof info;
    info.dwMpqVersion = MPQ_FORMAT_VERSION_1;
    info.dwStreamFlags = STREAM_PROVIDER_FLAT | BASE_PROVIDER_FILE;
    info.dwFileFlags1 = MPQ_FILE_DEFAULT_INTERNAL;
    info.dwSectorSize = sectorBytes;
    info.dwMaxFileCount = 16;
    HANDLE mpq = nullptr;
    if (!SFileCreateArchive2(path.c_str(), &info, &mpq)) return false;
    // In 4096-byte sectors these 9000 bytes take three (4096 + 4096 + 808); in 32768-byte sectors,
    // one.
    bool ok = addRaw(mpq, "Secret\\Key.txt", compressible(9000),
                     MPQ_FILE_COMPRESS | MPQ_FILE_ENCRYPTED | MPQ_FILE_FIX_KEY | MPQ_FILE_SECTOR_CRC,
                     MPQ_COMPRESSION_ZLIB);
    ok = addRaw(mpq, "a.txt", compressible(3000), MPQ_FILE_COMPRESS | MPQ_FILE_SINGLE_UNIT | MPQ_FILE_ENCRYPTED,
                MPQ_COMPRESSION_ZLIB) && ok;
    ok = addRaw(mpq, "Creature\\Wolf\\Wolf.m2", compressible(5000), MPQ_FILE_IMPLODE, MPQ_COMPRESSION_PKWARE) && ok;
    ok = addRaw(mpq, "Data\\Big.bin", noise(5000), 0, 0) && ok;
    ok = addRaw(mpq, "b.txt", compressible(6000), MPQ_FILE_COMPRESS, MPQ_COMPRESSION_BZIP2) && ok;
    ok = addRaw(mpq, "Creature\\Bear\\Bear.m2", compressible(6000), MPQ_FILE_COMPRESS, MPQ_COMPRESSION_PKWARE) && ok;
    // Closing writes the archive's tables and frees the handle, so it runs whatever ok holds.
    return SFileCloseArchive(mpq) && ok;
}

}  // namespace

// Each archive is written straight into the corpus folder as one seed.
int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string dir = std::string(argv[1]) + "/";
    bool ok = MpqBuilder(dir + "small.mpq.bin").add("a.txt", "A").add("Creature\\Wolf\\Wolf.m2", "wolf").write();
    ok = MpqBuilder(dir + "sectors.mpq.bin").add("Data\\Big.bin", compressible(20000)).add("b.txt", noise(700)).write() &&
         ok;
    MpqBuilder many(dir + "many.mpq.bin");
    // Sizes run from 40 to 339 bytes, all below one sector.
    for (int i = 0; i < 24; ++i) many.add("Many\\File" + std::to_string(i) + ".txt", compressible(40 + i * 13));
    ok = many.write() && ok;
    ok = MpqBuilder(dir + "nolist.mpq.bin").add("a.txt", "no list").withoutListfile().write() && ok;
    ok = writeFlagged(dir + "flagged.mpq.bin", 0x1000) && ok;
    ok = writeFlagged(dir + "large-sectors.mpq.bin", 0x8000) && ok;
    return ok ? 0 : 1;
}
