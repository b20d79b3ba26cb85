// Animated files as an image viewer plays them, read back by Pillow (never by our own code):
// frame count, size, durations and loop count of both formats; WebP frames equal to the given
// pixels, partial alpha and colour under transparent pixels included; GIF frames within the
// quantiser's error where opaque and transparent under half coverage, with one palette for all
// frames or a palette per frame; one frame as a still image; GIF delays in hundredths that add up
// to the clip and never go under 2; frames that no encoder can take refused without bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

#include "exporters/AnimatedImage.h"
#include "exporters/GifEncode.h"
#include "support/AnimationCheck.h"
#include "support/TestSupport.h"

using tavi::exporters::AnimatedFormat;
using tavi::exporters::AnimationFile;
using tavi::exporters::AnimationFrames;
using tavi::exporters::AnimationOptions;
using tavi::exporters::encodeAnimation;

namespace {

// `count` frames of w x h: a diagonal band that moves with the frame over a background whose
// alpha runs from 0 to 255 across the image, the colour under alpha 0 not black. `colourful`
// frames carry over 256 colours each, and different ones per frame.
AnimationFrames movingBand(int count, int w, int h, bool colourful, std::vector<uint32_t> durations) {
    AnimationFrames frames;
    frames.width = w;
    frames.height = h;
    frames.durationsMs = std::move(durations);
    for (int f = 0; f < count; ++f) {
        std::vector<uint8_t> px;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool band = ((x + y + 3 * f) / 4) % 3 == 0;
                const uint8_t a = band ? 255 : (uint8_t)(x * 255 / (w - 1));
                if (colourful)
                    px.insert(px.end(), {(uint8_t)(x * 8 + f), (uint8_t)(y * 8), (uint8_t)(band ? 200 : 40 + f * 9), a});
                else
                    px.insert(px.end(), {(uint8_t)(band ? 220 : 30), (uint8_t)(band ? 40 : 90), (uint8_t)(60 + f), a});
            }
        frames.rgba.push_back(std::move(px));
    }
    return frames;
}

std::string written(const qvtest::TempDir& dir, const std::string& name, const AnimationFile& file) {
    EXPECT_FALSE(file.bytes.empty()) << name;
    return dir.write(name, std::string(file.bytes.begin(), file.bytes.end()));
}

// Each pixel of the decoded GIF frame: transparent where the source is under half coverage,
// else opaque and within the quantiser's error of the source.
void expectGifFrame(const std::vector<uint8_t>& source, const std::vector<uint8_t>& decoded, int maxError) {
    ASSERT_EQ(decoded.size(), source.size());
    int worst = 0, wrongAlpha = 0;
    for (size_t i = 0; i < source.size(); i += 4) {
        if (source[i + 3] < tavi::exporters::OPAQUE_ALPHA) {
            wrongAlpha += decoded[i + 3] != 0;
            continue;
        }
        wrongAlpha += decoded[i + 3] != 255;
        for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(source[i + c] - decoded[i + c]));
    }
    EXPECT_EQ(wrongAlpha, 0);
    EXPECT_LE(worst, maxError);
}

}  // namespace

TEST(AnimatedImage, BothFormatsPlayTheirFramesForTheirDurationsAndLoopAsAsked) {
    qvtest::TempDir dir;
    const std::vector<uint32_t> durations = {62, 63, 62, 63, 250, 100};
    const struct Case {
        const char* name;
        AnimatedFormat format;
        bool colourful;
        int loop;
        std::optional<int> loopRead;        // as the file states it
        std::vector<int> durationsRead;     // ms
    } cases[] = {
        {"band.webp", AnimatedFormat::WebP, true, 0, 0, {62, 63, 62, 63, 250, 100}},
        {"band3.webp", AnimatedFormat::WebP, false, 3, 3, {62, 63, 62, 63, 250, 100}},
        // GIF's block counts repetitions after the first pass; one pass has no block at all.
        {"shared.gif", AnimatedFormat::Gif, false, 0, 0, {60, 70, 60, 60, 250, 100}},
        {"own.gif", AnimatedFormat::Gif, true, 3, 2, {60, 70, 60, 60, 250, 100}},
        {"once.gif", AnimatedFormat::Gif, true, 1, std::nullopt, {60, 70, 60, 60, 250, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AnimationFrames frames = movingBand(6, 32, 24, c.colourful, durations);
        AnimationOptions options;
        options.format = c.format;
        options.loopCount = c.loop;
        const AnimationFile file = encodeAnimation(frames, options);
        EXPECT_EQ(file.clipMs, 600u);
        EXPECT_EQ(file.playedMs, 600u);
        const qvtest::DecodedAnimation d = qvtest::readAnimation(written(dir, c.name, file));
        EXPECT_EQ(d.format, c.format == AnimatedFormat::Gif ? "GIF" : "WEBP");
        EXPECT_EQ(d.width, 32);
        EXPECT_EQ(d.height, 24);
        EXPECT_TRUE(d.animated);
        EXPECT_EQ(d.loop, c.loopRead);
        EXPECT_EQ(d.durationsMs, c.durationsRead);
        EXPECT_EQ(d.disposals, std::vector<int>(6, c.format == AnimatedFormat::Gif ? 2 : -1));
        ASSERT_EQ(d.frames, 6);
        ASSERT_EQ(d.rgba.size(), 6u);
        for (size_t f = 0; f < 6; ++f) {
            SCOPED_TRACE(f);
            if (c.format == AnimatedFormat::WebP) {
                EXPECT_TRUE(d.rgba[f] == frames.rgba[f]) << "lossless: every channel of every pixel";
                continue;
            }
            const int maxError = tavi::exporters::quantizeFrame(frames.rgba[f].data(), 32, 24).maxError;
            EXPECT_EQ(maxError > 0, c.colourful);
            expectGifFrame(frames.rgba[f], d.rgba[f], maxError);
        }
    }
}

TEST(AnimatedImage, OneFrameIsAStillImageOfItsFormat) {
    qvtest::TempDir dir;
    for (const AnimatedFormat format : {AnimatedFormat::WebP, AnimatedFormat::Gif}) {
        SCOPED_TRACE(tavi::exporters::animatedFormatName(format));
        const AnimationFrames frames = movingBand(1, 16, 16, false, {1000});
        AnimationOptions options;
        options.format = format;
        const std::string path = written(dir, std::string("still") + tavi::exporters::animatedExtension(format),
                                         encodeAnimation(frames, options));
        const qvtest::DecodedAnimation d = qvtest::readAnimation(path);
        EXPECT_EQ(d.frames, 1);
        EXPECT_FALSE(d.animated);
        ASSERT_EQ(d.rgba.size(), 1u);
        if (format == AnimatedFormat::WebP) {
            EXPECT_TRUE(d.rgba[0] == frames.rgba[0]);
        } else {
            EXPECT_EQ(d.loop, std::nullopt) << "no loop block";
            expectGifFrame(frames.rgba[0], d.rgba[0], 0);
        }
    }
}

TEST(AnimatedImage, GifDelaysAddUpToTheClipAndNeverGoUnderTwoHundredths) {
    const struct Case {
        std::vector<uint32_t> durationsMs;
        std::vector<uint16_t> delays;
        bool lengthened;
    } cases[] = {
        {{100, 100}, {10, 10}, false},
        {{333, 333, 334}, {33, 34, 33}, false},
        {{62, 63, 62, 63, 62, 63, 62, 63}, {6, 7, 6, 6, 6, 7, 6, 6}, false},  // ends at 6, 13, 19, 25 ...
        {{25, 25, 25, 25}, {3, 2, 3, 2}, false},
        {{19, 19, 19, 19}, {2, 2, 2, 2}, false},  // 76 ms: 8 hundredths
        {{15, 15, 15, 15}, {2, 2, 2, 2}, true},   // 60 ms cannot take 4 frames of 2
        {{0, 1, 0, 1}, {2, 2, 2, 2}, true},
        {{7, 7, 30}, {2, 2, 2}, true},  // the third makes up what it can
        {{7, 7, 60}, {2, 2, 3}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.durationsMs));
        const tavi::exporters::GifTiming t = tavi::exporters::gifDelays(c.durationsMs);
        EXPECT_EQ(t.delays, c.delays);
        EXPECT_EQ(t.lengthened, c.lengthened);
        const uint32_t clip = std::accumulate(c.durationsMs.begin(), c.durationsMs.end(), 0u);
        const uint32_t played = 10u * std::accumulate(t.delays.begin(), t.delays.end(), 0u);
        if (!c.lengthened) {
            EXPECT_LE(played > clip ? played - clip : clip - played, 5u);
        }
    }
}

TEST(AnimatedImage, TheFilePlaysLongerWhenFramesWereTooShortForTheFormat) {
    AnimationFrames frames = movingBand(4, 8, 8, false, {15, 15, 15, 15});
    AnimationOptions options;
    options.format = AnimatedFormat::Gif;
    const AnimationFile gif = encodeAnimation(frames, options);
    EXPECT_EQ(gif.clipMs, 60u);
    EXPECT_EQ(gif.playedMs, 80u);
    frames.durationsMs = {0, 1, 0, 1};
    options.format = AnimatedFormat::WebP;
    const AnimationFile webp = encodeAnimation(frames, options);
    EXPECT_FALSE(webp.bytes.empty());
    EXPECT_EQ(webp.clipMs, 2u);
    EXPECT_EQ(webp.playedMs, 4u);
}

TEST(AnimatedImage, FramesNoEncoderTakesGiveNoBytes) {
    const AnimationFrames good = movingBand(2, 8, 8, false, {100, 100});
    struct Case {
        const char* what;
        AnimationFrames frames;
        int loop;
    };
    std::vector<Case> cases = {{"no frames", good, 0}, {"a duration short", good, 0}, {"a frame short", good, 0},
                               {"wider than WebP allows", good, 0}, {"a loop count over 16 bits", good, 65536}};
    cases[0].frames.rgba.clear();
    cases[0].frames.durationsMs.clear();
    cases[1].frames.durationsMs.pop_back();
    cases[2].frames.rgba[1].pop_back();
    cases[3].frames.width = tavi::exporters::MAX_ANIMATION_SIDE + 1;
    for (const Case& c : cases)
        for (const AnimatedFormat format : {AnimatedFormat::WebP, AnimatedFormat::Gif}) {
            SCOPED_TRACE(std::string(c.what) + " " + tavi::exporters::animatedFormatName(format));
            AnimationOptions options;
            options.format = format;
            options.loopCount = c.loop;
            qvtest::StderrCapture log;
            EXPECT_TRUE(encodeAnimation(c.frames, options).bytes.empty());
            EXPECT_NE(log.text().find("[ERROR][AnimatedImage]"), std::string::npos);
        }
}
