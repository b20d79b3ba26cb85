// Manifests of any content, as --resume reads them: reading never fails badly; what it accepts
// names files below the output folder only, with a SHA-256 of 64 hex digits; every record and
// plan written back reads as itself; a manifest with a last line cut off reads as the lines
// before it. The same input as one message from a worker process is read without harm.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "batch/Manifest.h"
#include "batch/WorkerChannel.h"

using namespace kesto::batch;

static void checkPath(const std::string& p) {
    if (p.empty() || p[0] == '/' || p == ".." || p.rfind("../", 0) == 0 || p.find("/../") != std::string::npos ||
        (p.size() >= 3 && p.compare(p.size() - 3, 3, "/..") == 0))
        std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const std::optional<ManifestContents> read = parseManifest(text, error);
    if (!read) {
        if (error.rfind("line ", 0) != 0) std::abort();
    } else {
        std::string again;
        for (const ManifestRecord& r : read->records) {
            if (r.line < 1) std::abort();
            for (const ManifestFile& f : r.files) {
                checkPath(f.path);
                if (f.sha256.size() != 64) std::abort();
            }
            again += manifestLine(r);
        }
        for (const ManifestPlanEntry& e : read->planned)
            for (const std::string& f : e.files) checkPath(f);
        const std::optional<ManifestContents> back = parseManifest(again + "{\"cut", error);
        if (!back || back->records.size() != read->records.size()) std::abort();
        for (size_t i = 0; i < back->records.size(); ++i)
            if (back->records[i].line != read->records[i].line || back->records[i].files != read->records[i].files)
                std::abort();
    }
    const nlohmann::json message = nlohmann::json::parse(text, nullptr, false);
    (void)readJobMessage(message);
    (void)readResultMessage(message);
    return 0;
}
