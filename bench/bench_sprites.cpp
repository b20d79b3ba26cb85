// Direction spritesheet of the demo wolf: 8 isometric directions x 16 frames x 256-pixel cells
// (a 4096 x 2048 PNG) through the export dispatcher, as the export button runs it. Target: under
// 3 s on the software renderer. Two parts of it are timed alone, to give their share: the
// read-back of the 128 cells (glReadPixels of a finished cell, un-premultiply, flip) and the PNG
// encoding of the finished sheet (by the program's encoder, against a stored PNG of the same
// image as the limit of writing it and against stb_image_write). The wolf walking as 16 cells of
// 256 pixels, encoded as an animated WebP, an animated GIF and the PNG strip of the same cells:
// frames per second of encoding (items_per_second) and the bytes of each file; and the animated
// WebP export through the dispatcher, rendering included. Needs an OpenGL 3.3 display (DISPLAY,
// e.g. Xvfb).
#include <benchmark/benchmark.h>

#include <glad/gl.h>
#include <stb_image.h>
#include <stb_image_write.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

#include "core/ExportDispatch.h"
#include "core/ExportPose.h"
#include "core/ModelLoader.h"
#include "core/Settings.h"
#include "demo/DemoInstallation.h"
#include "engine/AnimationPlayer.h"
#include "engine/CameraController.h"
#include "engine/IRenderable.h"
#include "exporters/AnimatedImage.h"
#include "exporters/PngEncode.h"
#include "exporters/PngWriter.h"
#include "exporters/SheetMetadata.h"
#include "minigl/mg_window.h"
#include "wow/GameDatabase.h"
#include "wow/MpqChain.h"

namespace {

constexpr int DIRECTIONS = 8, FRAMES = 16, CELL = 256;
const char* const WOLF = "Creature\\DemoWolf\\DemoWolf.m2";

// A scratch folder, removed with the scene.
struct Scratch {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("qv_bench_sprites_" + std::to_string(getpid()));
    Scratch() { std::filesystem::create_directories(path); }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string str() const { return path.string(); }
};

// The demo installation's wolf with its skin, shown as the viewer shows a freshly loaded model.
struct Scene {
    Scratch dir;
    kesto::wow::MpqChain chain;
    kesto::wow::GameDatabase db;
    std::unique_ptr<kesto::app::ModelLoader> loader;
    kesto::app::Settings appSettings;
    tavi::CameraController camera;
    kesto::app::ExportHandler handler;
    bool ok = false;

    Scene() {
        if (!qvdemo::writeDemoInstallation(dir.str())) return;
        for (const char* name : {"dbc.MPQ", "model.MPQ", "texture.MPQ", "patch.MPQ"})
            if (!chain.addArchive(dir.str() + "/Data/" + name)) return;
        if (!db.load(chain)) return;
        loader = std::make_unique<kesto::app::ModelLoader>(chain, db);
        loader->hasGameData = true;
        if (!loader->loadModel(WOLF)) return;
        camera.fitToModel(loader->shown().renderable()->boundingBox());
        camera.azimuth += 90.0f;
        camera.computePosition();
        appSettings.exportDir = dir.str() + "/exports";
        ok = true;
    }

    kesto::ui::ExportSettings sheetSettings() const {
        kesto::ui::ExportSettings s;
        s.format = kesto::ui::ExportFormat::Batch;
        s.directions = DIRECTIONS;
        s.frames = FRAMES;
        s.cellSize = CELL;
        s.isometric = true;
        return s;
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

void BM_WolfSpritesheet8Dirs16Frames256px(benchmark::State& state) {
    Scene& s = scene();
    if (!s.ok) {
        state.SkipWithError("the demo wolf did not load");
        return;
    }
    int exported = 0;
    s.handler.onStatus = [&exported](const std::string&) { ++exported; };
    for (auto _ : state) s.handler.handleExport(s.sheetSettings(), s.loader->shown(), s.appSettings, s.camera.viewProjection(1.0f), &s.camera);
    if (exported != (int)state.iterations()) state.SkipWithError("an export failed");
    state.SetItemsProcessed(state.iterations() * DIRECTIONS * FRAMES);  // cells
}
BENCHMARK(BM_WolfSpritesheet8Dirs16Frames256px)->Unit(benchmark::kMillisecond)->Iterations(5);

// The read-back share: 128 cells read from a framebuffer whose drawing has already finished.
void BM_ReadBack128Cells256px(benchmark::State& state) {
    Scene& s = scene();
    if (!s.ok) {
        state.SkipWithError("the demo wolf did not load");
        return;
    }
    tavi::exporters::SpriteExporter& exporter = s.handler.spriteExporter;
    if (!exporter.ensureFbo(CELL, CELL)) {
        state.SkipWithError("no framebuffer");
        return;
    }
    mg_fbo_bind(&exporter.framebuffer());
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    kesto::app::ExportHandler::makeDrawCallback(s.loader->shown())(s.camera.viewProjection(1.0f));
    glFinish();
    for (auto _ : state) {
        for (int cell = 0; cell < DIRECTIONS * FRAMES; ++cell) {
            std::vector<uint8_t> px = exporter.readPixels(CELL, CELL);
            tavi::exporters::SpriteExporter::unpremultiply(px);
            tavi::exporters::SpriteExporter::flipVertically(px, CELL, CELL);
            benchmark::DoNotOptimize(px.data());
        }
    }
    mg_fbo_bind_default();
    state.SetBytesProcessed(state.iterations() * DIRECTIONS * FRAMES * CELL * CELL * 4);
}
BENCHMARK(BM_ReadBack128Cells256px)->Unit(benchmark::kMillisecond);

// The finished 4096 x 2048 sheet, decoded once for the encoder benchmarks; empty when it could
// not be made.
struct SheetPixels {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

const SheetPixels& finishedSheet() {
    static SheetPixels sheet = [] {
        SheetPixels made;
        Scene& s = scene();
        if (!s.ok) return made;
        s.appSettings.exportDir = s.dir.str() + "/encode";
        s.handler.handleExport(s.sheetSettings(), s.loader->shown(), s.appSettings, s.camera.viewProjection(1.0f),
                               &s.camera);
        s.appSettings.exportDir = s.dir.str() + "/exports";
        int w = 0, h = 0, n = 0;
        stbi_uc* px = stbi_load((s.dir.str() + "/encode/DemoWolf_batch.png").c_str(), &w, &h, &n, 4);
        if (px && w == FRAMES * CELL && h == DIRECTIONS * CELL) {
            made.width = w;
            made.height = h;
            made.rgba.assign(px, px + (size_t)w * (size_t)h * 4);
        }
        if (px) stbi_image_free(px);
        return made;
    }();
    return sheet;
}

// The same image as a PNG of stored (uncompressed) deflate blocks: filter bytes, the copy, the
// Adler-32 and the CRCs. No encoder that compresses can write it faster; the yardstick the
// encoders are measured against in the same run.
std::vector<uint8_t> storedPng(int width, int height, const uint8_t* rgba) {
    const auto be32 = [](std::vector<uint8_t>& out, uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back((uint8_t)(v >> shift));
    };
    const auto chunk = [&be32](std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t size) {
        be32(out, (uint32_t)size);
        const size_t start = out.size();
        out.insert(out.end(), type, type + 4);
        out.insert(out.end(), data, data + size);
        be32(out, (uint32_t)crc32(0, out.data() + start, (uInt)(size + 4)));
    };
    const size_t stride = (size_t)width * 4, raw = (stride + 1) * (size_t)height;
    std::vector<uint8_t> z = {0x78, 0x01};
    z.reserve(raw + raw / 65535 * 5 + 16);
    uint32_t adler = (uint32_t)adler32(0, nullptr, 0);
    size_t inBlock = 0, blockHeader = 0;
    const uint8_t none = 0;
    const auto put = [&](const uint8_t* data, size_t size) {
        while (size > 0) {
            if (inBlock == 0) {
                blockHeader = z.size();
                z.insert(z.end(), 5, 0);
            }
            const size_t take = std::min(size, (size_t)65535 - inBlock);
            z.insert(z.end(), data, data + take);
            inBlock += take;
            data += take;
            size -= take;
            if (inBlock == 65535) inBlock = 0;
            const uint16_t len = (uint16_t)(inBlock == 0 ? 65535 : inBlock);
            z[blockHeader + 1] = (uint8_t)len;
            z[blockHeader + 2] = (uint8_t)(len >> 8);
            z[blockHeader + 3] = (uint8_t)~len;
            z[blockHeader + 4] = (uint8_t)(~len >> 8);
        }
    };
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = rgba + (size_t)y * stride;
        put(&none, 1);
        put(row, stride);
        adler = (uint32_t)adler32(adler, &none, 1);
        adler = (uint32_t)adler32(adler, row, (uInt)stride);
    }
    z[blockHeader] = 1;  // the last block is final
    be32(z, adler);
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> ihdr;
    be32(ihdr, (uint32_t)width);
    be32(ihdr, (uint32_t)height);
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, deflate, adaptive filters, no interlace
    chunk(png, "IHDR", ihdr.data(), ihdr.size());
    chunk(png, "IDAT", z.data(), z.size());
    chunk(png, "IEND", nullptr, 0);
    return png;
}

// The encoding share: the finished sheet to PNG bytes in memory, by the encoder of the argument:
// 0 the program's (PngEncode.h), 1 stored blocks, 2 stb_image_write. MB/s are of pixels in.
void BM_EncodeSheetPng(benchmark::State& state) {
    const SheetPixels& sheet = finishedSheet();
    if (sheet.rgba.empty()) {
        state.SkipWithError("no sheet to encode");
        return;
    }
    const int w = sheet.width, h = sheet.height;
    size_t bytes = 0;
    const auto count = [](void* context, void*, int size) { *static_cast<size_t*>(context) += (size_t)size; };
    for (auto _ : state) {
        switch (state.range(0)) {
            case 0: bytes += tavi::exporters::encodePng(w, h, sheet.rgba.data()).size(); break;
            case 1: bytes += storedPng(w, h, sheet.rgba.data()).size(); break;
            default: stbi_write_png_to_func(count, &bytes, w, h, 4, sheet.rgba.data(), w * 4); break;
        }
    }
    state.SetLabel(state.range(0) == 0 ? "ours" : state.range(0) == 1 ? "stored" : "stb");
    state.SetBytesProcessed(state.iterations() * (int64_t)sheet.rgba.size());
    state.counters["png_bytes"] = (double)bytes / (double)state.iterations();
}
BENCHMARK(BM_EncodeSheetPng)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The program's encoder at each zlib level, in bands of one row of cells (as sheets are
// streamed) or whole (0): the measure behind PNG_DEFLATE_LEVEL.
void BM_EncodeSheetPngLevel(benchmark::State& state) {
    const SheetPixels& sheet = finishedSheet();
    if (sheet.rgba.empty()) {
        state.SkipWithError("no sheet to encode");
        return;
    }
    const int level = (int)state.range(0), bandRows = (int)state.range(1);
    size_t bytes = 0;
    for (auto _ : state)
        bytes += tavi::exporters::encodePngBands(sheet.width, sheet.height, sheet.rgba.data(), bandRows, level).size();
    state.SetBytesProcessed(state.iterations() * (int64_t)sheet.rgba.size());
    state.counters["png_bytes"] = (double)bytes / (double)state.iterations();
}
BENCHMARK(BM_EncodeSheetPngLevel)
    ->ArgsProduct({{1, 2, 3, 4, 5, 6}, {0, CELL, 32}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The walk's 16 cells as the animated export renders them, and the strip they make.
struct WalkCells {
    tavi::exporters::AnimationFrames frames;
    std::vector<uint8_t> strip;  // FRAMES * CELL x CELL
    bool ok = false;
};

WalkCells renderWalk(Scene& s) {
    WalkCells w;
    tavi::AnimationPlayer* player = s.loader->shown().player();
    for (int i = 0; player && i < player->animationCount(); ++i)
        if (player->animationName(i) == "Walk") player->setAnimation(i);
    if (!player || player->animationName(player->animIndex) != "Walk") return w;
    const uint32_t duration = kesto::app::stripDurationMs(*player);
    w.frames.width = w.frames.height = CELL;
    w.frames.durationsMs = tavi::exporters::frameDurationsMs(FRAMES, duration);
    w.frames.rgba.resize(FRAMES);
    w.strip.resize((size_t)FRAMES * CELL * CELL * 4);
    kesto::app::PoseSnapshot pose(player, s.loader->shown().renderer());
    const auto draw = kesto::app::ExportHandler::makeDrawCallback(s.loader->shown());
    for (int i = 0; i < FRAMES; ++i) {
        pose.poseAt(kesto::app::frameTimeMs(i, FRAMES, duration));
        if (!s.handler.spriteExporter.renderCell(CELL, s.camera.viewProjection(1.0f), draw, w.frames.rgba[(size_t)i]))
            return w;
        for (int y = 0; y < CELL; ++y)
            std::memcpy(&w.strip[((size_t)y * FRAMES + (size_t)i) * CELL * 4], &w.frames.rgba[(size_t)i][(size_t)y * CELL * 4],
                        (size_t)CELL * 4);
    }
    pose.restore();
    w.ok = true;
    return w;
}

WalkCells& walk() {
    static WalkCells w = renderWalk(scene());
    return w;
}

void BM_EncodeWalk16Frames256px(benchmark::State& state, tavi::exporters::AnimatedFormat format) {
    if (!scene().ok || !walk().ok) {
        state.SkipWithError("the demo wolf's walk did not render");
        return;
    }
    tavi::exporters::AnimationOptions options;
    options.format = format;
    size_t bytes = 0;
    for (auto _ : state) bytes = tavi::exporters::encodeAnimation(walk().frames, options).bytes.size();
    if (bytes == 0) state.SkipWithError("the encoder failed");
    state.SetItemsProcessed(state.iterations() * FRAMES);  // frames
    state.counters["file_bytes"] = (double)bytes;
}
BENCHMARK_CAPTURE(BM_EncodeWalk16Frames256px, AnimatedWebP, tavi::exporters::AnimatedFormat::WebP)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EncodeWalk16Frames256px, AnimatedGif, tavi::exporters::AnimatedFormat::Gif)
    ->Unit(benchmark::kMillisecond);

// The same 16 cells as a 4096 x 256 PNG strip, through the exporters' PNG encoder.
void BM_EncodeWalk16Frames256pxPngStrip(benchmark::State& state) {
    if (!scene().ok || !walk().ok) {
        state.SkipWithError("the demo wolf's walk did not render");
        return;
    }
    size_t bytes = 0;
    for (auto _ : state) bytes = tavi::exporters::encodePng(FRAMES * CELL, CELL, walk().strip.data()).size();
    state.SetItemsProcessed(state.iterations() * FRAMES);
    state.counters["file_bytes"] = (double)bytes;
}
BENCHMARK(BM_EncodeWalk16Frames256pxPngStrip)->Unit(benchmark::kMillisecond);

// The animated WebP export as the export button runs it: 16 cells rendered, encoded, written.
void BM_WolfAnimatedWebp16Frames256px(benchmark::State& state) {
    Scene& s = scene();
    if (!s.ok) {
        state.SkipWithError("the demo wolf did not load");
        return;
    }
    kesto::ui::ExportSettings settings;
    settings.format = kesto::ui::ExportFormat::Animated;
    settings.frames = FRAMES;
    settings.cellSize = CELL;
    int exported = 0;
    s.handler.onStatus = [&exported](const std::string& line) { exported += line.rfind("Exported", 0) == 0; };
    for (auto _ : state) s.handler.handleExport(settings, s.loader->shown(), s.appSettings, s.camera.viewProjection(1.0f), &s.camera);
    if (exported != (int)state.iterations()) state.SkipWithError("an export failed");
    state.SetItemsProcessed(state.iterations() * FRAMES);
}
BENCHMARK(BM_WolfAnimatedWebp16Frames256px)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::fprintf(stderr, "bench_sprites needs an OpenGL display: set DISPLAY (for example run it under Xvfb)\n");
        return 1;
    }
    mg_window_config_t config = {};
    config.title = "bench_sprites";
    config.width = 64;
    config.height = 64;
    if (!mg_window_init(&config)) {
        std::fprintf(stderr, "bench_sprites: could not open an OpenGL 3.3 window on '%s'\n", display);
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    scene().loader.reset();  // GPU objects go while the context exists
    scene().handler.spriteExporter.release();
    mg_window_shutdown();
    return 0;
}
