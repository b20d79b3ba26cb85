// Command lines of any content, NUL-separated words, as quorvane-batch reads them: parsing
// never fails badly; a refusal says why in one line; what it accepts is a listing or a run with
// a job file, numbers in their ranges, a shard with 1 <= K <= N, and a worker without the
// options only the parent takes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "batch/BatchArguments.h"

using namespace kesto::batch;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args;
    std::string word;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(word);
            word.clear();
        } else {
            word += char(data[i]);
        }
    }
    if (!word.empty()) args.push_back(word);
    std::string error;
    const std::optional<BatchArguments> a = parseBatchArguments(args, error);
    if (!a) {
        if (error.empty() || error.find('\n') != std::string::npos) std::abort();
        return 0;
    }
    if (a->help) return 0;
    if (a->game.empty() || a->threads < 0 || a->threads > MAX_THREADS || a->workers < 0 || a->workers > MAX_WORKERS)
        std::abort();
    if (a->sharded() && (a->shardIndex < 1 || a->shardIndex > a->shardCount)) std::abort();
    if (!a->sharded() && a->shardIndex != 0) std::abort();
    if (a->listing) {
        if (!a->out.empty() || !a->jobFile.empty() || (a->list != "models" && a->list != "npcs" && a->list != "items"))
            std::abort();
    } else {
        if (a->out.empty() || a->jobFile.empty() || a->asJobsGiven) std::abort();
        if (a->worker && (a->workers || a->sharded() || !a->manifest.empty() || !a->resume.empty())) std::abort();
    }
    return 0;
}
