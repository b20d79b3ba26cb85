// Sheet descriptions read back with a JSON library, as a game engine reads them: the frames of
// an 8-direction, 16-frame sheet in frame order with their rectangles, the eight direction
// tags and the animations that list their frames, the durations of the sampling rule, and names
// that JSON must escape.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <numeric>
#include <string>
#include <vector>

#include "exporters/SheetMetadata.h"
#include "support/TestSupport.h"

using nlohmann::ordered_json;
using tavi::exporters::frameDurationsMs;
using tavi::exporters::gridSheetMetadata;
using tavi::exporters::sheetMetadataJson;

TEST(SheetMetadata, EightDirectionsOfSixteenFramesReadBackInFrameOrder) {
    const std::vector<std::string> tags = {"E", "SE", "S", "SW", "W", "NW", "N", "NE"};
    const std::vector<uint32_t> durations = frameDurationsMs(16, 1000);
    qvtest::TempDir dir;
    const std::string path = dir.str() + "/Wolf_batch.json";
    ASSERT_TRUE(tavi::exporters::writeSheetMetadata(
        path, gridSheetMetadata("Wolf_batch.png", 128, 16, 8, tags, 16, durations)));
    const ordered_json j = ordered_json::parse(qvtest::readFile(path));

    const ordered_json& frames = j.at("frames");
    ASSERT_TRUE(frames.is_object());
    ASSERT_EQ(frames.size(), 128u);
    int f = 0;
    for (const auto& [name, frame] : frames.items()) {
        const int row = f / 16, column = f % 16;
        SCOPED_TRACE(name);
        EXPECT_EQ(name, tags[(size_t)row] + "_" + std::to_string(column));
        EXPECT_EQ(frame.at("frame"), (ordered_json{{"x", column * 128}, {"y", row * 128}, {"w", 128}, {"h", 128}}));
        EXPECT_EQ(frame.at("rotated"), false);
        EXPECT_EQ(frame.at("trimmed"), false);
        EXPECT_EQ(frame.at("spriteSourceSize"), (ordered_json{{"x", 0}, {"y", 0}, {"w", 128}, {"h", 128}}));
        EXPECT_EQ(frame.at("sourceSize"), (ordered_json{{"w", 128}, {"h", 128}}));
        EXPECT_EQ(frame.at("duration"), durations[(size_t)column]);
        ++f;
    }
    const ordered_json& meta = j.at("meta");
    EXPECT_EQ(meta.at("app"), "Quorvane");
    EXPECT_EQ(meta.at("image"), "Wolf_batch.png");
    EXPECT_EQ(meta.at("format"), "RGBA8888");
    EXPECT_EQ(meta.at("size"), (ordered_json{{"w", 2048}, {"h", 1024}}));
    const ordered_json& frameTags = meta.at("frameTags");
    ASSERT_EQ(frameTags.size(), 8u);
    for (size_t d = 0; d < 8; ++d) {
        EXPECT_EQ(frameTags[d].at("name"), tags[d]);
        EXPECT_EQ(frameTags[d].at("from"), 16 * d);
        EXPECT_EQ(frameTags[d].at("to"), 16 * d + 15);
        EXPECT_EQ(frameTags[d].at("direction"), "forward");
    }
    const ordered_json& animations = j.at("animations");
    ASSERT_EQ(animations.size(), 8u);
    size_t d = 0;
    for (const auto& [name, frameNames] : animations.items()) {
        EXPECT_EQ(name, tags[d]);
        ordered_json want = ordered_json::array();
        for (int n = 0; n < 16; ++n) want.push_back(tags[d] + "_" + std::to_string(n));
        EXPECT_EQ(frameNames, want);
        ++d;
    }
}

// A tag name given twice lists the first tag's frames; a tag past the frames lists nothing.
TEST(SheetMetadata, AnimationsListEachTagsFramesOnce) {
    tavi::exporters::SheetMetadata meta = gridSheetMetadata("x.png", 8, 4, 1, {"A", "B"}, 2, {10, 10});
    meta.tags.push_back({"A", 2, 3});
    meta.tags.push_back({"C", 3, 4});
    const ordered_json j = ordered_json::parse(sheetMetadataJson(meta));
    EXPECT_EQ(j.at("animations"), (ordered_json{{"A", {"A_0", "A_1"}}, {"B", {"B_0", "B_1"}}}));
}

// Frame i is sampled at i * D / n whole ms; each lasts until the next, one loop lasts D.
TEST(SheetMetadata, DurationsFollowTheSamplingRuleAndAddUpToTheAnimation) {
    const struct {
        int frames;
        uint32_t duration;
        std::vector<uint32_t> want;
    } cases[] = {
        {1, 1000, {1000}},
        {4, 1000, {250, 250, 250, 250}},
        {3, 1000, {333, 333, 334}},
        {16, 1000, {62, 63, 62, 63, 62, 63, 62, 63, 62, 63, 62, 63, 62, 63, 62, 63}},
        {4, 2, {0, 1, 0, 1}},  // samples at 0, 0, 1, 1 ms
        {0, 1000, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frames);
        const std::vector<uint32_t> d = frameDurationsMs(c.frames, c.duration);
        EXPECT_EQ(d, c.want);
        if (!d.empty()) {
            EXPECT_EQ(std::accumulate(d.begin(), d.end(), 0u), c.duration);
        }
    }
}

// Animation and file names come from the archives: whatever bytes they hold, the file stays
// JSON that a strict reader accepts, and proper UTF-8 comes through unchanged.
TEST(SheetMetadata, NamesAreEscapedIntoValidJson) {
    const struct {
        std::string name, read;
    } cases[] = {
        {"Stand (var 1)", "Stand (var 1)"},
        {"quote\" back\\slash", "quote\" back\\slash"},
        {std::string("ctl\x01\n\t\x7f"), std::string("ctl\x01\n\t\x7f")},
        {"Kr\xc3\xa4he \xe2\x9c\x93", "Kr\xc3\xa4he \xe2\x9c\x93"},              // two- and three-byte UTF-8
        {"bad\xff\xc3(\xed\xa0\x80", "bad\xef\xbf\xbd\xef\xbf\xbd(\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // not UTF-8
        {"cut\xe2\x9c", "cut\xef\xbf\xbd\xef\xbf\xbd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.read);
        const std::string text = sheetMetadataJson(gridSheetMetadata(c.name + ".png", 8, 1, 1, {c.name}, 1, {5}));
        ordered_json j;
        ASSERT_NO_THROW(j = ordered_json::parse(text)) << text;
        EXPECT_EQ(j.at("meta").at("image"), c.read + ".png");
        EXPECT_EQ(j.at("meta").at("frameTags")[0].at("name"), c.read);
        EXPECT_TRUE(j.at("frames").contains(c.read + "_0"));
        EXPECT_EQ(j.at("animations").at(c.read), ordered_json::array({c.read + "_0"}));
    }
    const ordered_json empty = ordered_json::parse(sheetMetadataJson({}));
    EXPECT_TRUE(empty.at("frames").empty());
    EXPECT_TRUE(empty.at("meta").at("frameTags").empty());
    EXPECT_TRUE(empty.at("animations").empty());
}
