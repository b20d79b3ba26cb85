// One batch run of 20 direction spritesheets (8 directions x 16 frames x 128-pixel cells, each
// with its JSON description) over the demo installation: the wolf in its four animations and
// the two wolf NPCs in their own skins, through the BatchRunner as quorvane-batch runs it. The
// archives and tables are opened once, before the timed runs; the counters say how often.
// Throughput is items_per_second = sheets per second of wall time. The argument is the
// supersample factor; "bytes" is what one run writes (PNGs and descriptions). Core counts are
// set from outside (taskset -c 0-3 build/release/bench/bench_batch); the export pool sizes
// itself to the cores the process may run on, and a software rasterizer draws on the GL thread
// alone, as in quorvane-batch.
//
// Two more measures of the same pipeline: the time per sheet at three cell sizes (it should
// grow with the output pixels, no faster), and the peak resident memory of the largest sheet
// the size limit accepts (8 x 8 cells of 2048 px, 16384 x 16384), measured in a child process
// (this program run again with --peak-sheet=K) so that nothing of the parent counts.
// Needs an OpenGL 3.3 display (DISPLAY, e.g. Xvfb).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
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

    // Bytes of every file below `folder`.
    static double bytesIn(const std::filesystem::path& folder) {
        double total = 0;
        std::error_code ec;
        for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            if (it->is_regular_file(ec)) total += (double)it->file_size(ec);
        return total;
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
    state.counters["bytes"] = Scene::bytesIn(out);
    state.counters["archive_opens"] = s.runner->archiveOpens();
    state.counters["table_loads"] = s.runner->tableLoads();
}
BENCHMARK(BM_BatchRun20Sheets8Dirs16Frames128px)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// One 8-direction sheet of 16 frames at the cell size of the argument: time per sheet and per
// million output pixels.
void BM_BatchSheetBySize(benchmark::State& state) {
    Scene& s = scene();
    if (!s.ok) {
        state.SkipWithError("the demo installation did not open");
        return;
    }
    const int cell = (int)state.range(0);
    const kesto::batch::JobFile jobs = kesto::batch::parseJobFile(
        "model Creature\\DemoWolf\\DemoWolf.m2 sheet dirs=8 frames=16 anim=Run size=" + std::to_string(cell) + "\n");
    const std::string out = (s.dir / "sized").string();
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ec;
        std::filesystem::remove_all(out, ec);
        std::filesystem::create_directories(out, ec);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        if (s.runner->run(jobs, "bench.jobs", out).succeeded != 1) state.SkipWithError("the sheet failed");
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double megapixels = 8.0 * 16.0 * cell * cell / 1e6;
    state.counters["ms_per_Mpx"] = seconds * 1e3 / (megapixels * (double)state.iterations());
}
BENCHMARK(BM_BatchSheetBySize)->Arg(64)->Arg(128)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();

// The child's side of BM_PeakMemory16384Sheet: one 16384 x 16384 sheet at factor k into a
// scratch folder of its own; exit 0 when it was written.
int runPeakSheet(int supersample) {
    Scene& s = scene();
    if (!s.ok) return 2;
    const std::string out = (s.dir / "peak").string();
    std::filesystem::create_directories(out);
    const kesto::batch::JobFile jobs = kesto::batch::parseJobFile(
        "model Creature\\DemoWolf\\DemoWolf.m2 sheet dirs=8 frames=8 size=2048 anim=Run no-meta supersample=" +
        std::to_string(supersample) + "\n");
    return s.runner->run(jobs, "bench.jobs", out).succeeded == 1 ? 0 : 1;
}

// Peak resident memory (MB) of a child that writes the largest sheet, at factor 1 and 4.
void BM_PeakMemory16384Sheet(benchmark::State& state) {
    const std::string arg = "--peak-sheet=" + std::to_string(state.range(0));
    for (auto _ : state) {
        const pid_t child = fork();
        if (child == 0) {
            close_range(3, ~0U, 0);  // the parent's display connection and files are not the child's
            execl("/proc/self/exe", "bench_batch", arg.c_str(), (char*)nullptr);
            _exit(127);
        }
        int status = 0;
        struct rusage usage = {};
        if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            state.SkipWithError("the child did not write the sheet");
            return;
        }
        state.counters["peak_MB"] = (double)usage.ru_maxrss / 1024.0;  // ru_maxrss is in KiB
    }
}
BENCHMARK(BM_PeakMemory16384Sheet)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    int peakSheet = 0;
    if (argc == 2 && std::sscanf(argv[1], "--peak-sheet=%d", &peakSheet) == 1 && peakSheet > 0) {
        mg_window_config_t config = {};
        config.title = "bench_batch child";
        config.width = 64;
        config.height = 64;
        config.hidden = 1;
        config.raster_threads = -1;  // as quorvane-batch opens its context
        if (!mg_window_init(&config)) return 2;
        const int code = runPeakSheet(peakSheet);
        std::fflush(nullptr);
        _exit(code);  // the measure is taken; closing the display here can fail under a shared server
    }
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
    config.raster_threads = -1;  // as quorvane-batch opens its context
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
