// The PNG writer and the streamed file, checked by an independent decoder (stb_image): images
// of every shape decode to their pixels, as the stb_image_write files of before did; bands
// deflated apart and laid end to end decode to the same pixels as one whole-image encode, also
// for a sheet 16384 pixels wide streamed through the worker pool; and a file whose write fails,
// is cut short or is abandoned leaves nothing in its folder.
#include <gtest/gtest.h>

#include <signal.h>
#include <stb_image.h>
#include <stb_image_write.h>
#include <sys/resource.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "exporters/PngEncode.h"
#include "exporters/PngWriter.h"
#include "exporters/StreamedPng.h"
#include "support/TestSupport.h"
#include "util/WorkerPool.h"

namespace fs = std::filesystem;
using tavi::exporters::StreamedPng;

namespace {

// A sprite-like image: transparent, with opaque and half-transparent blocks and some noise.
std::vector<uint8_t> spriteLike(int w, int h, unsigned seed) {
    std::vector<uint8_t> px((size_t)w * (size_t)h * 4, 0);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[((size_t)y * (size_t)w + (size_t)x) * 4];
            if ((x / 7 + y / 5) % 3 == 0) continue;
            p[0] = (uint8_t)(x * 3 + y);
            p[1] = (uint8_t)(rng() & 0xff);
            p[2] = (uint8_t)(y * 5);
            p[3] = (x + y) % 4 == 0 ? 128 : 255;
        }
    return px;
}

// Decoded RGBA, empty when the bytes are not a PNG of that size.
std::vector<uint8_t> decode(const std::vector<uint8_t>& png, int w, int h) {
    int dw = 0, dh = 0, n = 0;
    stbi_uc* px = stbi_load_from_memory(png.data(), (int)png.size(), &dw, &dh, &n, 4);
    std::vector<uint8_t> out;
    if (px && dw == w && dh == h) out.assign(px, px + (size_t)w * (size_t)h * 4);
    if (px) stbi_image_free(px);
    return out;
}

std::vector<uint8_t> stbEncoded(int w, int h, const std::vector<uint8_t>& px) {
    std::vector<uint8_t> png;
    const auto append = [](void* context, void* data, int size) {
        auto* out = static_cast<std::vector<uint8_t>*>(context);
        out->insert(out->end(), (uint8_t*)data, (uint8_t*)data + size);
    };
    stbi_write_png_to_func(append, &png, w, h, 4, px.data(), w * 4);
    return png;
}

std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    return names;
}

}  // namespace

TEST(PngWriter, EveryShapeDecodesToItsPixelsAsTheOldWritersFilesDid) {
    const struct {
        int w, h, bandRows;
    } cases[] = {
        {1, 1, 0}, {3, 2, 0}, {2, 3, 1}, {257, 5, 2}, {64, 64, 64}, {600, 301, 128}, {1024, 40, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " bands of " + std::to_string(c.bandRows));
        const std::vector<uint8_t> px = spriteLike(c.w, c.h, (unsigned)(c.w * 31 + c.h));
        const std::vector<uint8_t> ours = tavi::exporters::encodePngBands(c.w, c.h, px.data(), c.bandRows);
        EXPECT_EQ(decode(ours, c.w, c.h), px);
        EXPECT_EQ(decode(ours, c.w, c.h), decode(stbEncoded(c.w, c.h, px), c.w, c.h));
    }
    EXPECT_TRUE(tavi::exporters::encodePng(0, 4, nullptr).empty());
}

TEST(PngWriter, TheFileFormIsTheMemoryFormAndReplacesItsPathOnlyWhenWhole) {
    qvtest::TempDir dir;
    const std::vector<uint8_t> px = spriteLike(90, 70, 7);
    const std::string path = dir.str() + "/t.png";
    ASSERT_TRUE(tavi::exporters::encodePngFile(path, 90, 70, px.data()));
    EXPECT_EQ(qvtest::readFile(path), std::string((const char*)tavi::exporters::encodePng(90, 70, px.data()).data(),
                                                  tavi::exporters::encodePng(90, 70, px.data()).size()));
    EXPECT_FALSE(tavi::exporters::encodePngFile(dir.str() + "/missing/t.png", 90, 70, px.data()));
    EXPECT_EQ(entries(dir.str()), std::vector<std::string>{"t.png"});
}

TEST(StreamedPng, ASheet16384WideStreamedThroughThePoolDecodesAsAWholeImageEncode) {
    const int w = 16384, bandRows = 48, bands = 4, h = bandRows * bands;
    const std::vector<uint8_t> px = spriteLike(w, h, 16384);
    qvtest::TempDir dir;
    const std::string path = dir.str() + "/sheet.png";
    {
        tavi::util::WorkerPool pool(4);
        StreamedPng png(&pool, size_t(8) << 20);  // two bands at most wait for the encoder
        ASSERT_TRUE(png.open(path, w, h));
        const size_t bandBytes = (size_t)w * bandRows * 4;
        for (int b = 0; b < bands; ++b)
            png.submit(std::vector<uint8_t>(px.begin() + (ptrdiff_t)(b * bandBytes),
                                            px.begin() + (ptrdiff_t)((b + 1) * bandBytes)),
                       bandRows);
        ASSERT_TRUE(png.commit(false));
    }
    const std::string file = qvtest::readFile(path);
    const std::vector<uint8_t> streamed = decode(std::vector<uint8_t>(file.begin(), file.end()), w, h);
    ASSERT_FALSE(streamed.empty());
    EXPECT_TRUE(streamed == decode(tavi::exporters::encodePng(w, h, px.data()), w, h));
    EXPECT_TRUE(streamed == px);
    EXPECT_EQ(entries(dir.str()), std::vector<std::string>{"sheet.png"});
}

TEST(StreamedPng, AFailedWriteACutShortImageOrAnAbandonedFileLeavesNothing) {
    qvtest::TempDir dir;
    const int w = 512, bandRows = 64;
    const std::vector<uint8_t> noise = [] {
        std::vector<uint8_t> px((size_t)512 * 64 * 4);
        std::mt19937 rng(3);
        for (uint8_t& b : px) b = (uint8_t)rng();
        return px;
    }();
    tavi::util::WorkerPool pool(3);
    {  // writes past 64 KiB fail (EFBIG instead of the signal) on whichever worker writes them
        struct rlimit saved;
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limited = saved;
        limited.rlim_cur = 64 * 1024;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
        StreamedPng png(&pool, size_t(1) << 20);
        bool opened = png.open(dir.str() + "/full.png", w, bandRows * 4);
        for (int b = 0; opened && b < 4; ++b) png.submit(noise, bandRows);
        const bool committed = opened && png.commit(true);
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, SIG_DFL);
        ASSERT_TRUE(opened);
        EXPECT_FALSE(committed);
        EXPECT_TRUE(png.failed());
    }
    {  // fewer rows than the header promised
        StreamedPng png(&pool, size_t(1) << 20);
        ASSERT_TRUE(png.open(dir.str() + "/short.png", w, bandRows * 2));
        png.submit(noise, bandRows);
        EXPECT_FALSE(png.commit(false));
    }
    {  // cancelled half-way, and destroyed with bands in flight
        StreamedPng cancelled(&pool, size_t(1) << 20), dropped(&pool, size_t(1) << 20);
        ASSERT_TRUE(cancelled.open(dir.str() + "/cancelled.png", w, bandRows * 3));
        ASSERT_TRUE(dropped.open(dir.str() + "/dropped.png", w, bandRows * 3));
        for (int b = 0; b < 2; ++b) {
            cancelled.submit(noise, bandRows);
            dropped.submit(noise, bandRows);
        }
        cancelled.abort();
        EXPECT_FALSE(cancelled.commit(false));
    }
    EXPECT_TRUE(entries(dir.str()).empty());
}
