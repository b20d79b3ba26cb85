// MpqArchive on arbitrary archive bytes: open, read every listed file and a few fixed names.
// StormLib opens archives by path only, so each input is written to a file of this process.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "wow/MpqChain.h"

namespace {

// Bounds the work per input; a damaged list file may name thousands of files.
constexpr size_t MAX_LISTED_READS = 64;

const std::string& inputPath() {
    static const std::string path = "/tmp/qv_fuzz_mpq_open_" + std::to_string(getpid()) + ".MPQ";
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = inputPath();
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return 0;
    const bool written = std::fwrite(data, 1, size, out) == size;
    if (std::fclose(out) != 0 || !written) return 0;

    auto archive = kesto::wow::MpqArchive::open(path);
    if (!archive) return 0;
    volatile size_t sink = 0;
    size_t reads = 0;
    for (const std::string& name : archive->listFiles({})) {
        if (reads++ == MAX_LISTED_READS) break;
        if (auto bytes = archive->readFile(name)) sink = sink + bytes->size();
    }
    for (const char* name : {"(listfile)", "(attributes)", "(signature)", "a.txt", "Data\\Big.bin",
                             "Secret\\Key.txt", "Creature\\Wolf\\Wolf.m2", "b.txt", "Creature\\Bear\\Bear.m2"}) {
        sink = sink + archive->hasFile(name);
        if (auto bytes = archive->readFile(name)) sink = sink + bytes->size();
    }
    return 0;
}
