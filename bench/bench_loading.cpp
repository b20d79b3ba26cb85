// The loading steps over a full-size synthetic installation, from opening the archives to a
// scanned model browser, headless (no window, no drawing): four archives holding 40,000 model
// and 60,000 texture paths, the client tables at real size (20,000 ItemDisplayInfo, 10,000
// CreatureDisplayInfo, 2,000 CreatureModelData, 2,500 CharSections rows), and the same at four
// times the size. Targets: under 100 ms at full size, under 300 ms at four times.
// The installations are written once into the temporary folder and reused by later runs
// (writing 400,000 files through StormLib takes minutes). Also: opening a 2 GB file that is no
// archive (target: well under a second). Log lines go to stderr: 2>/dev/null.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "SyntheticData.h"
#include "app/App.h"

namespace kesto::app {
// The loading steps without a window, as the loading tests drive them.
struct AppTestAccess {
    static void start(App& a, const std::string& folder) { a.startLoading(folder); }
    static void step(App& a) { a.updateLoading(); }
    static bool loading(const App& a) { return a.state == AppState::Loading; }
    static size_t archives(App& a) { return a.session.chain().archiveCount(); }
    static size_t models(App& a) { return a.session.catalog().modelIndex.size(); }
};
}  // namespace kesto::app

namespace {

namespace fs = std::filesystem;
using kesto::app::AppTestAccess;
using qvtest::MpqBuilder;

constexpr uint32_t MODELS = 40000;
constexpr uint32_t TEXTURES = 60000;

// Upper-cases the file name after the last '\': a patch archive's spelling of a base file.
std::string respelled(std::string path) {
    for (size_t i = path.rfind('\\') + 1; i < path.size(); ++i)
        if (path[i] >= 'a' && path[i] <= 'z') path[i] = char(path[i] - 'a' + 'A');
    return path;
}

// dbc.MPQ with the tables; model.MPQ with the models and creature skins; texture.MPQ with the
// item and world textures; patch.MPQ with 5 % new models and textures and 5 % of the base
// models again (half of them spelled in another case). Empty files: loading reads list files.
std::string installation(uint32_t scale) {
    const fs::path root = fs::temp_directory_path() / ("quorvane-bench-install-v1-x" + std::to_string(scale));
    const fs::path data = root / "Data";
    const fs::path done = root / "complete";
    if (fs::exists(done)) return root.string();
    fs::remove_all(root);
    fs::create_directories(data);
    const uint32_t models = MODELS * scale, textures = TEXTURES * scale;
    const uint32_t baseModels = models - models / 20, baseTextures = textures - textures / 20;
    bool ok = true;
    {
        MpqBuilder dbc((data / "dbc.MPQ").string());
        qvbench::addClientTables(dbc, scale);
        ok = dbc.write() && ok;
    }
    {
        MpqBuilder model((data / "model.MPQ").string());
        for (uint32_t i = 0; i < baseModels; ++i) model.add(qvbench::modelPath(i, models), "");
        for (uint32_t i = 0; i < textures / 3; ++i) model.add(qvbench::texturePath(i, textures), "");
        ok = model.write() && ok;
    }
    {
        MpqBuilder texture((data / "texture.MPQ").string());
        for (uint32_t i = textures / 3; i < baseTextures; ++i) texture.add(qvbench::texturePath(i, textures), "");
        ok = texture.write() && ok;
    }
    {
        MpqBuilder patch((data / "patch.MPQ").string());
        for (uint32_t i = baseModels; i < models; ++i) patch.add(qvbench::modelPath(i, models), "");
        for (uint32_t i = baseTextures; i < textures; ++i) patch.add(qvbench::texturePath(i, textures), "");
        for (uint32_t i = 0; i < baseModels; i += 20)
            patch.add(i % 40 ? respelled(qvbench::modelPath(i, models)) : qvbench::modelPath(i, models), "");
        ok = patch.write() && ok;
    }
    if (!ok) return {};
    std::ofstream(done) << "written\n";
    return root.string();
}

// The configuration folder the App writes its last path into.
const fs::path& home() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("qv_bench_loading_home_" + std::to_string(getpid()));
        fs::create_directories(d);
        setenv("HOME", d.c_str(), 1);
        return d;
    }();
    return dir;
}

struct RemoveHome {
    ~RemoveHome() {
        std::error_code ec;
        fs::remove_all(home(), ec);
    }
} s_removeHome;

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// One fresh App per iteration, as a first load in a new process; its set-up and tear-down are
// not timed. The counters split the time into the archive steps, the table step and the
// interface step (the browser scan).
void BM_LoadingSteps(benchmark::State& state) {
    const uint32_t scale = uint32_t(state.range(0));
    const std::string folder = installation(scale);
    if (folder.empty()) {
        state.SkipWithError("cannot write the installation");
        return;
    }
    home();
    double archivesMs = 0, databaseMs = 0, interfaceMs = 0;
    size_t archives = 0, models = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto app = std::make_unique<kesto::app::App>(kesto::app::AppConfig{});
        state.ResumeTiming();
        AppTestAccess::start(*app, folder);
        for (int step = 0; AppTestAccess::loading(*app); ++step) {
            const Clock::time_point t = Clock::now();
            AppTestAccess::step(*app);
            (step < 4 ? archivesMs : step == 4 ? databaseMs : interfaceMs) += msSince(t);
        }
        state.PauseTiming();
        archives = AppTestAccess::archives(*app);
        models = AppTestAccess::models(*app);
        app.reset();
        state.ResumeTiming();
    }
    const auto avg = benchmark::Counter::kAvgIterations;
    state.counters["archives_ms"] = benchmark::Counter(archivesMs, avg);
    state.counters["tables_ms"] = benchmark::Counter(databaseMs, avg);
    state.counters["scan_ms"] = benchmark::Counter(interfaceMs, avg);
    state.counters["archives"] = double(archives);
    state.counters["models"] = double(models);
}
BENCHMARK(BM_LoadingSteps)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// A 2 GB file named like an archive, without a header anywhere: the header search reads it
// whole (a sparse file, so the disk stays free; the first read fills the page cache, untimed).
void BM_OpenLargeNonArchive(benchmark::State& state) {
    const fs::path path = fs::temp_directory_path() / ("qv_bench_loading_" + std::to_string(getpid()) + ".MPQ");
    {
        std::ofstream(path.string()).put('\0');
        fs::resize_file(path, uintmax_t(2) << 30);
    }
    kesto::wow::MpqChain chain;
    chain.addArchive(path.string());
    for (auto _ : state) benchmark::DoNotOptimize(chain.addArchive(path.string()));
    std::error_code ec;
    fs::remove(path, ec);
}
BENCHMARK(BM_OpenLargeNonArchive)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
