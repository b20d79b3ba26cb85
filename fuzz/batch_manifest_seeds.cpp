// Starting inputs for batch_manifest: a plan and records as a run writes them, a cut line, and
// messages between the tool and its workers.
#include <string>

#include "SeedWriter.h"
#include "batch/Manifest.h"
#include "batch/WorkerChannel.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string dir = argv[1];
    using namespace kesto::batch;
    // The digest needs 64 characters, the length batch_manifest checks on each file it reads back.
    const ManifestRecord done{3, "model \"A B.m2\" png # x", true, {{"A B.png", 512, std::string(64, 'a')}}, 0.25, ""};
    const ManifestRecord failed{4, "npc 69 sheet", false, {}, 1.5, "jobs.txt:4: sheet: the export failed"};
    // The plan takes its job texts from the two records, so both describe the same jobs. The
    // failed job plans two files but its record lists none.
    const std::string manifest = planLine({{3, done.job, {"A B.png"}}, {4, failed.job, {"W_batch.png", "W_batch.json"}}}) +
                                 manifestLine(done) + manifestLine(failed);
    BatchJob job;
    job.line = 2;
    job.text = "model W.m2 png";
    JobNames names;
    names.exports.push_back(PlannedName{{kesto::app::NameSearch::Form::Group, "/o/W_Walk", false, {"E", "S"}, ".gif"}, 2});
    // A default-built entry puts an unfilled name beside the filled one.
    names.exports.emplace_back();
    WorkerResult result;
    result.report.errors = {"jobs.txt:2: png: the export failed"};
    result.report.written = {"/o/W.png"};
    result.files = {{"W.png", 9, std::string(64, 'b')}};
    // The second seed adds the first third of the manifest's bytes, rounded down, to a whole copy,
    // so it can break off mid-line. The last two are worker messages, since the target also reads
    // its input as one.
    const std::string seeds[] = {
        manifest,
        manifest + manifest.substr(0, manifest.size() / 3),
        "{\"quorvane_batch_manifest\":1}\n[1]\n",
        jobMessage(7, job, names).dump(),
        resultMessage(7, result).dump(),
    };
    int i = 0;
    for (const std::string& s : seeds)
        if (!qvfuzz::writeSeed(dir, "seed" + std::to_string(i++), s)) return 1;
    return 0;
}
