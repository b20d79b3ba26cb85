// One batch run of 20 direction spritesheets (8 directions x 16 frames x 128-pixel cells, each
// with its JSON description) over the demo installation: the wolf in its four animations and
// the two wolf NPCs in their own skins, through the BatchRunner as quorvane-batch runs it. The
// archives and tables are opened once, before the timed runs; the counters say how often.
// Throughput is items_per_second = sheets per second of wall time. The argument is the
// supersample factor.
// Needs an OpenGL 3.3 display (DISPLAY, e.g. Xvfb).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "core/GameFolder.h"
#include "batch/BatchJobs.h"
#include "batch/BatchRunner.h"
#include "demo/DemoInstallation.h"
#include "minigl/mg_window.h"

namespace {

constexpr int SHEETS = 20;

struct Scene {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qv_bench_batch_" + std::to_string(getpid()));
    std::FILE* quiet = std::fopen("/dev/null", "w");
    std::unique_ptr<kesto::batch::BatchRunner> runner;
    bool ok = false;

    Scene() {
        std::filesystem::create_directories(dir);
        if (!quiet || !qvdemo::writeDemoInstallation((dir / "demo").string())) return;
        runner = std::make_unique<kesto::batch::BatchRunner>(quiet, stderr);
        ok = runner->openGame(kesto::app::planGameFolder((dir / "demo").string()));
    }
    ~Scene() {
        runner.reset();
        if (quiet) std::fclose(quiet);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    static std::string jobs(int supersample) {
        const char* const loads[] = {"model Creature\\DemoWolf\\DemoWolf.m2", "npc 69", "npc 1922"};
        const char* const anims[] = {"Stand", "Walk", "Run", "Death"};
        std::string text;
        for (int i = 0; i < SHEETS; ++i)
            text += std::string(loads[i % 3]) + " sheet dirs=8 frames=16 size=128 anim=" + anims[i % 4] +
                    " supersample=" + std::to_string(supersample) + "\n";
        return text;
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

void BM_BatchRun20Sheets8Dirs16Frames128px(benchmark::State& state) {
    Scene& s = scene();
    if (!s.ok) {
        state.SkipWithError("the demo installation did not open");
        return;
    }
    const kesto::batch::JobFile jobs = kesto::batch::parseJobFile(Scene::jobs((int)state.range(0)));
    const std::string out = (s.dir / "out").string();
    size_t written = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ec;
        std::filesystem::remove_all(out, ec);
        std::filesystem::create_directories(out, ec);
        state.ResumeTiming();
        const kesto::batch::BatchSummary summary = s.runner->run(jobs, "bench.jobs", out);
        if (summary.succeeded != SHEETS) state.SkipWithError("a sheet failed");
        written = summary.written.size();
    }
    state.SetItemsProcessed(state.iterations() * SHEETS);
    state.counters["files"] = (double)written;
    state.counters["archive_opens"] = s.runner->archiveOpens();
    state.counters["table_loads"] = s.runner->tableLoads();
}
BENCHMARK(BM_BatchRun20Sheets8Dirs16Frames128px)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::fprintf(stderr, "bench_batch needs an OpenGL display: set DISPLAY (for example run it under Xvfb)\n");
        return 1;
    }
    mg_window_config_t config = {};
    config.title = "bench_batch";
    config.width = 64;
    config.height = 64;
    config.hidden = 1;
    if (!mg_window_init(&config)) {
        std::fprintf(stderr, "bench_batch: could not open an OpenGL 3.3 window on '%s'\n", display);
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    scene().runner.reset();  // GPU objects go while the context exists
    mg_window_shutdown();
    return 0;
}
