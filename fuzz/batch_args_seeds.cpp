// Starting inputs for batch_args: every form of the command line, words NUL-separated.
#include <string>
#include <vector>

#include "SeedWriter.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string dir = argv[1];
    // The fifth line gives shards outside 1 <= K <= N (0/4 and 5/4) and one that is not a number.
    const std::vector<std::vector<std::string>> lines = {
        {"--game", "g", "--out", "o", "jobs.txt", "--workers", "4", "--threads", "1", "--shard", "2/4"},
        {"--game", "g", "--out", "o", "--manifest", "m.jsonl", "--resume", "m.jsonl", "--gl", "egl", "j"},
        {"--game", "g", "--list", "npcs", "Wolf", "--as-jobs", "sheet dirs=8 frames=16 size=128"},
        {"--worker", "--game", "g", "--out", "o", "--threads", "2", "--gl", "glfw", "--replace", "j"},
        {"--game", "g", "--out", "o", "--shard", "0/4", "--shard", "5/4", "--shard", "a/b", "--workers", "0", "j"},
        {"--help"},
    };
    int i = 0;
    for (const std::vector<std::string>& line : lines) {
        std::string bytes;
        // Each word, the last included, ends in its own NUL, which is where batch_args cuts. The
        // counted constructor is needed because a plain "\0" literal would append nothing. The
        // line {"--help"} becomes seven bytes.
        for (const std::string& w : line) bytes += w + std::string(1, '\0');
        if (!qvfuzz::writeSeed(dir, "seed" + std::to_string(i++), bytes)) return 1;
    }
    return 0;
}
