// BatchArguments: the command line of quorvane-batch, read into a plain value. Only the words
// are checked here (options, numbers, the forms of --shard and --gl); files and folders are
// the tool's to check. Pure function; any thread.
//
//   quorvane-batch --game <folder> --out <folder> <job file> [--workers N] [--threads N]
//                  [--shard K/N] [--manifest FILE] [--resume FILE] [--gl egl|glfw]
//   quorvane-batch --game <folder> --list models|npcs|items [filter] [--as-jobs "<exports>"]
//
// `--worker` (with the run's --game, --out, job file, --threads, --gl and --replace) is the
// form the tool starts its own worker processes with; a user has no use for it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kesto::batch {

enum class GlChoice {
    Auto,  // EGL without a display first, the hidden GLFW window when EGL gives no context
    Egl,
    Glfw,
};

struct BatchArguments {
    std::string game, out, jobFile, list, filter;
    bool listing = false, help = false;
    // Exports appended to each listed entry, making every printed line a job; empty: a plain list.
    std::string asJobs;
    bool asJobsGiven = false;
    int threads = 0;  // threads of each worker, its rendering thread among them; 0: its share of the cores
    int workers = 0;  // worker processes; 0: one per core, at most one per job
    int shardIndex = 0, shardCount = 0;  // --shard K/N: K from 1; 0/0 without --shard
    std::string manifest, resume;
    GlChoice gl = GlChoice::Auto;
    bool worker = false;   // a worker process of a run
    bool replace = false;  // worker: names come from the job list alone; files there are replaced

    bool sharded() const { return shardCount > 0; }
};

// The arguments without the program name; nullopt with `error` (one line, no newline) for a
// command line that is no run.
std::optional<BatchArguments> parseBatchArguments(const std::vector<std::string>& args, std::string& error);

// The usage text, two lines ending in newlines.
extern const char* const BATCH_USAGE;

inline constexpr int MAX_THREADS = 256;
inline constexpr int MAX_WORKERS = 256;

}  // namespace kesto::batch
