// Manifest: what a run did, one JSON line per job, appended and flushed as each job ends, so
// that a run killed at any moment leaves a manifest that is whole up to its last line:
//
//   {"quorvane_batch_manifest":1,"line":3,"job":"npc 69 png","status":"done",
//    "files":[{"path":"Wolf.png","bytes":5120,"sha256":"9f86d0..."}],"seconds":0.41,"error":""}
//
// `line` and `job` are the job's line number and text in the job file, `files` what it wrote,
// relative to the output folder (the files inside a folder it wrote, one by one), `error` its
// error lines. A later run given the manifest (--resume) skips each job whose last record says
// done, with the same line and text, while all its files are there with the same sizes.
//
// A run that is not sharded also writes, before its first job, one plan line with the names it
// planned for each job, {"quorvane_batch_manifest":1,"plan":[{"line":3,"job":"...","files":
// ["Wolf.png"]}, ...]}: a resumed run removes what a job it runs again left under those names
// (the job was killed after its files were in place, before its record was written), so that
// the job gets the names it had.
//
// Reading: a last line without its newline is one a killed run was writing and is ignored;
// any other line that is not a record of ours makes the whole file unreadable.
// Plain values and free functions; any thread. The writer is used by one thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/Outcome.h"

namespace kesto::batch {

struct ManifestFile {
    std::string path;  // relative to the output folder, "/" separators
    uint64_t bytes = 0;
    std::string sha256;  // 64 lower-case hex digits
    bool operator==(const ManifestFile&) const = default;
};

struct ManifestRecord {
    int line = 0;
    std::string job;
    bool done = false;
    std::vector<ManifestFile> files;
    double seconds = 0;
    std::string error;
};

struct ManifestPlanEntry {
    int line = 0;
    std::string job;
    std::vector<std::string> files;  // planned names, relative to the output folder
};

struct ManifestContents {
    std::vector<ManifestRecord> records;
    std::vector<ManifestPlanEntry> planned;  // of every plan line, in order
};

// One record as its line, newline included.
std::string manifestLine(const ManifestRecord& record);
std::string planLine(const std::vector<ManifestPlanEntry>& planned);
// The records and plans of a manifest's text; nullopt with `error` (a few words and the line
// number) for a text that is not a manifest of ours.
std::optional<ManifestContents> parseManifest(const std::string& text, std::string& error);

// The files of the written paths (folders walked, sorted), relative to `outDir`, with their
// sizes and SHA-256.
std::vector<ManifestFile> describeFiles(const std::vector<std::string>& written, const std::string& outDir);
// Lower-case hex SHA-256 of a file's bytes; empty when it cannot be read.
std::string sha256OfFile(const std::string& path);
// Every file of the record is below `outDir` with the recorded size.
bool filesStillThere(const ManifestRecord& record, const std::string& outDir);

// Appends records to a manifest file, each with one write call (a record is never split by a
// kill, and runs appending to one file never interleave within a line).
class ManifestWriter {
public:
    ManifestWriter() = default;
    ~ManifestWriter();
    ManifestWriter(const ManifestWriter&) = delete;
    ManifestWriter& operator=(const ManifestWriter&) = delete;

    // Creates the file or opens it to append; a failure says why.
    tavi::util::Outcome open(const std::string& path);
    bool isOpen() const { return fd >= 0; }
    tavi::util::Outcome append(const ManifestRecord& record) { return appendLine(manifestLine(record)); }
    tavi::util::Outcome appendLine(const std::string& line);

private:
    int fd = -1;
    std::string path;
};

// The largest manifest read back (a whole game's jobs are a few MiB).
inline constexpr size_t MAX_MANIFEST_BYTES = 256u << 20;

}  // namespace kesto::batch
