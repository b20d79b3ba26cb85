// The model browser over client-sized data: scanning 100,000 model paths into the folder tree
// and the stem index (target: under 150 ms), and rebuilding the item list of the full
// reference size for a one-letter search (target: under 5 ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "builders/MpqBuilder.h"
#include "core/Catalog.h"
#include "wow/GameDatabase.h"
#include "wow/MpqChain.h"

namespace {

// 100,000 model paths shaped like the client's: many small creature folders, a few large
// flat item folders, and deep world-object folders.
std::vector<std::string> modelPaths() {
    std::vector<std::string> paths;
    paths.reserve(100000);
    char buf[160];
    for (int i = 0; i < 40000; ++i) {
        std::snprintf(buf, sizeof(buf), "Creature\\Beast%04d\\Beast%04d_%d.m2", i / 4, i / 4, i % 4);
        paths.push_back(buf);
    }
    const char* kinds[] = {"Weapon", "Shield", "Head", "Shoulder", "Quiver"};
    for (int i = 0; i < 30000; ++i) {
        std::snprintf(buf, sizeof(buf), "Item\\ObjectComponents\\%s\\Item_%05d.M2", kinds[i % 5], i);
        paths.push_back(buf);
    }
    for (int i = 0; i < 30000; ++i) {
        std::snprintf(buf, sizeof(buf), "World\\Zone%02d\\Area%03d\\Doodads\\Set%d\\Doodad_%05d.m2", i % 40, i % 300,
                      i % 7, i);
        paths.push_back(buf);
    }
    return paths;
}

void BM_ScanArchives(benchmark::State& state) {
    // One archive holding every model name (empty files: the scan reads only the list file).
    // Writing 100,000 files through StormLib takes minutes, so the archive is kept in the
    // temporary folder and reused by later runs.
    namespace fs = std::filesystem;
    const fs::path archive = fs::temp_directory_path() / "quorvane-bench-browser-100k.MPQ";
    std::vector<std::string> paths = modelPaths();
    if (!fs::exists(archive)) {
        qvtest::MpqBuilder builder((archive.string() + ".tmp"));
        for (const std::string& p : paths) builder.add(p, "");
        if (!builder.write()) {
            state.SkipWithError("cannot write the archive");
            return;
        }
        fs::rename(archive.string() + ".tmp", archive);
    }
    kesto::wow::MpqChain chain;
    chain.addArchive(archive.string());
    // A fresh catalogue each time, as in a load; tearing the old one down is not timed.
    size_t indexed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto catalog = std::make_unique<kesto::core::Catalog>();
        state.ResumeTiming();
        catalog->scanArchives(chain);
        indexed = catalog->modelIndex.size();
        state.PauseTiming();
        catalog.reset();
        state.ResumeTiming();
    }
    state.counters["paths"] = double(indexed);
}
BENCHMARK(BM_ScanArchives)->Unit(benchmark::kMillisecond);

void BM_BuildTreeAndIndex(benchmark::State& state) {
    std::vector<std::string> paths = modelPaths();
    std::sort(paths.begin(), paths.end());
    for (auto _ : state) {
        state.PauseTiming();
        auto catalog = std::make_unique<kesto::core::Catalog>();
        state.ResumeTiming();
        catalog->buildTree(paths);  // the list, the root's children and the stem index
        benchmark::DoNotOptimize(catalog->nodes.size());
        state.PauseTiming();
        catalog.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildTreeAndIndex)->Unit(benchmark::kMillisecond);

void BM_ItemListOneLetterSearch(benchmark::State& state) {
    kesto::wow::GameDatabase db;
    kesto::wow::MpqChain empty;
    db.load(empty);
    // The full reference list has 10,778 distinct items; a smaller built-in set is repeated up to that size.
    std::vector<kesto::wow::ItemEntry> items = db.items;
    while (!items.empty() && db.items.size() < 10778) db.items.push_back(items[db.items.size() % items.size()]);
    kesto::core::Catalog catalog;
    catalog.database = &db;
    size_t listed = 0;
    for (auto _ : state) {
        listed = catalog.items("a", {}).size();
        benchmark::DoNotOptimize(listed);
    }
    state.counters["items"] = double(db.items.size());
    state.counters["listed"] = double(listed);
}
BENCHMARK(BM_ItemListOneLetterSearch)->Unit(benchmark::kMicrosecond);

}  // namespace


BENCHMARK_MAIN();
