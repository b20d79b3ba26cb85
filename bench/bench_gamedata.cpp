// Game data benchmarks: GameDatabase::load over client-sized tables (indices and embedded
// lists included; target under 50 ms) and MpqChain::listAllFiles over ten archives holding
// 100,000 list-file names, a third of them shared (target under 100 ms). The archives are
// written once per run into a temporary folder. Log lines go to stderr: run with 2>/dev/null.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "SyntheticData.h"
#include "wow/GameDatabase.h"
#include "wow/MpqChain.h"

using qvtest::MpqBuilder;

namespace {

// The scratch folder, removed at exit.
struct Scratch {
    // The process id in the name gives each run its own folder, so two runs at once neither write
    // into nor delete each other's archives.
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qv_bench_gamedata_" + std::to_string(getpid()));
    Scratch() { std::filesystem::create_directories(dir); }
    ~Scratch() {
        // With an error_code, remove_all reports failure there instead of throwing; an exception
        // leaving a destructor would end the process.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
} s_scratch;

const std::filesystem::path& scratch() { return s_scratch.dir; }

// The static initialiser writes the archive on the first call, and later calls return the stored
// path. The library may enter a benchmark function several times while it settles the iteration
// count, so the file must not be rebuilt on each entry.
const std::string& clientArchive() {
    static const std::string path = [] {
        std::string p = (scratch() / "dbc.MPQ").string();
        MpqBuilder mpq(p);
        qvbench::addClientTables(mpq);
        if (!mpq.write()) std::abort();
        return p;
    }();
    return path;
}

constexpr int ARCHIVES = 10;
constexpr int NAMES_PER_ARCHIVE = 10000;
// Integer division gives 3,333. The ten archives hold 100,000 names, but only 3,333 + 10 * 6,667 =
// 70,003 different ones.
constexpr int SHARED_NAMES = NAMES_PER_ARCHIVE / 3;  // in every archive

const std::vector<std::string>& listingArchives() {
    static const std::vector<std::string> paths = [] {
        std::vector<std::string> out;
        char name[96];
        for (int a = 0; a < ARCHIVES; ++a) {
            std::string p = (scratch() / ("list" + std::to_string(a) + ".MPQ")).string();
            MpqBuilder mpq(p);
            for (int i = 0; i < NAMES_PER_ARCHIVE; ++i) {
                // A shared name depends on i alone, so it comes out the same in each archive; the
                // other form also carries the archive number a and occurs once.
                if (i < SHARED_NAMES)
                    std::snprintf(name, sizeof name, "World\\Shared\\Doodad%05d\\Doodad%05d.m2", i, i);
                else
                    std::snprintf(name, sizeof name, "Creature\\Archive%02d\\Model%05d\\Model%05d.m2", a, i, i);
                mpq.add(name, "x");
            }
            if (!mpq.write()) std::abort();
            out.push_back(p);
        }
        return out;
    }();
    return paths;
}

void BM_GameDatabaseLoad(benchmark::State& state) {
    kesto::wow::MpqChain chain;
    // The archive is written inside this call, before the loop, so its cost is not timed.
    if (!chain.addArchive(clientArchive())) {
        state.SkipWithError("archive");
        return;
    }
    // One database serves the whole loop: from the second iteration on, load runs on an object the
    // previous load has filled.
    kesto::wow::GameDatabase db;
    for (auto _ : state) {
        db.load(chain);
        benchmark::DoNotOptimize(db.itemDisplayInfoIndex.size());
    }
    state.counters["items"] = double(db.items.size());
    state.counters["displayInfos"] = double(db.itemDisplayInfo.recordCount);
}
BENCHMARK(BM_GameDatabaseLoad)->Unit(benchmark::kMillisecond);

void BM_ListAllFiles(benchmark::State& state) {
    kesto::wow::MpqChain chain;
    for (const std::string& p : listingArchives())
        if (!chain.addArchive(p)) {
            state.SkipWithError("archive");
            return;
        }
    size_t count = 0;
    for (auto _ : state) {
        // The list is destroyed at the end of each iteration, so freeing it counts towards the
        // time as well.
        auto names = chain.listAllFiles({});
        count = names.size();
        benchmark::DoNotOptimize(names.data());
    }
    state.counters["distinct"] = double(count);
}
BENCHMARK(BM_ListAllFiles)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
