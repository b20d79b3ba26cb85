// MpqBuilder: writes a small MPQ archive (format version 1) through StormLib's create and write
// API, for tests, fuzz seeds, benchmarks and tools; the product itself never writes archives.
// StormLib adds the archive's "(listfile)" itself: the added names, sorted, one per line with
// "\r\n" endings. Files are stored zlib-compressed; a zero-length file is stored as such.
// Values only; test thread.
//
//   ASSERT_TRUE(MpqBuilder(dir.str() + "/model.MPQ")
//                   .add("Creature\\Wolf\\Wolf.m2", m2Bytes)
//                   .add("DBFilesClient\\ChrRaces.dbc", DbcBuilder(29).row({1}).bytes())
//                   .write());
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvtest {

class MpqBuilder {
public:
    explicit MpqBuilder(std::string path);

    // Adds a file; names are game paths with backslashes, case is kept. A second file under the
    // same name (in any case) replaces the first when the archive is written.
    MpqBuilder& add(std::string name, std::string_view bytes);
    MpqBuilder& add(std::string name, const std::vector<uint8_t>& bytes);
    MpqBuilder& add(std::string name, const char* text) { return add(std::move(name), std::string_view(text)); }
    // Leaves the "(listfile)" out of the archive.
    MpqBuilder& withoutListfile();

    // Creates the archive file (replacing any file at the path). On failure prints one line
    // naming the StormLib call and error code on stderr and returns false.
    bool write() const;

    const std::string& path() const { return archivePath; }

private:
    struct Entry {
        std::string name;
        std::string bytes;
    };
    std::string archivePath;
    std::vector<Entry> entries;
    bool listfile = true;
};

}  // namespace qvtest
