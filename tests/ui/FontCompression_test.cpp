// The build-time font compressor: its stream decodes back to the exact input through Dear
// ImGui's own decompressor (the loader the program uses), for the embedded font and for inputs
// that reach every token size.
#include <gtest/gtest.h>

#include <imgui.h>

#include <cstdint>
#include <string>
#include <vector>

#include "font_compress/StbCompress.h"
#include "support/TestSupport.h"
#include "ui/EmbeddedFont.h"

namespace {

// Decompresses through ImFontAtlas::AddFontFromMemoryCompressedTTF, which keeps the decoded
// bytes as the font's data (the atlas is never built, so they need not be a font).
std::vector<uint8_t> decodeWithImGui(const uint8_t* packed, size_t size) {
    ImFontAtlas atlas;
    atlas.AddFontFromMemoryCompressedTTF(packed, (int)size, 13.0f);
    const ImFontConfig& cfg = atlas.ConfigData.back();
    const uint8_t* data = static_cast<const uint8_t*>(cfg.FontData);
    return std::vector<uint8_t>(data, data + cfg.FontDataSize);
}

std::vector<uint8_t> randomBytes(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v) {
        seed = seed * 1103515245u + 12345u;
        b = (uint8_t)(seed >> 16);
    }
    return v;
}

}  // namespace

TEST(FontCompression, TheEmbeddedFontDecodesToTheExactFontFile) {
    std::string ttf = qvtest::readFile(QV_UI_FONT_PATH);
    ASSERT_GT(ttf.size(), 100000u) << QV_UI_FONT_PATH;
    std::vector<uint8_t> decoded = decodeWithImGui(DejaVuSans_compressed_data, DejaVuSans_compressed_size);
    ASSERT_EQ(decoded.size(), ttf.size());
    EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), reinterpret_cast<const uint8_t*>(ttf.data())));
    EXPECT_LT(DejaVuSans_compressed_size, ttf.size() * 7 / 10) << "it really compresses";
}

TEST(FontCompression, EveryTokenSizeRoundTrips) {
    std::vector<uint8_t> far = randomBytes(600000, 7);  // a repeat 600000 back: 24-bit distances
    std::vector<uint8_t> head(far.begin(), far.begin() + 5000);
    far.insert(far.end(), head.begin(), head.end());
    far.insert(far.end(), head.begin() + 100, head.begin() + 400);
    std::vector<uint8_t> near = randomBytes(40000, 9);  // distances 300, 20000 and 39000
    for (size_t d : {300u, 20000u, 39000u})
        for (int k = 0; k < 700; ++k) near.push_back(near[near.size() - d]);  // may overlap itself
    std::vector<uint8_t> period3;
    for (int i = 0; i < 1000; ++i) period3.push_back((uint8_t)"abc"[i % 3]);  // overlapping copies
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
    } cases[] = {
        {"one byte", {0x42}},
        {"short text", {'h', 'e', 'l', 'l', 'o', ' ', 'h', 'e', 'l', 'l', 'o'}},
        {"200000 zeros: matches longer than 65536", std::vector<uint8_t>(200000, 0)},
        {"70000 random bytes: literal runs longer than 65536", randomBytes(70000, 3)},
        {"period 3", period3},
        {"near repeats", near},
        {"far repeats", far},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> packed = qvtools::stbCompress(c.data.data(), c.data.size());
        EXPECT_EQ(decodeWithImGui(packed.data(), packed.size()), c.data) << c.what;
        EXPECT_LE(packed.size(), c.data.size() + c.data.size() / 2048 * 3 + 32) << c.what;
    }
    std::vector<uint8_t> zeros(200000, 0);
    EXPECT_LT(qvtools::stbCompress(zeros.data(), zeros.size()).size(), 100u);
}

TEST(FontCompression, EmptyInputIsHeaderAndTrailerOnly) {
    std::vector<uint8_t> packed = qvtools::stbCompress(nullptr, 0);
    const std::vector<uint8_t> want = {0x57, 0xBC, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0, 0, 0,
                                       0x05, 0xFA, 0, 0, 0, 1};
    EXPECT_EQ(packed, want);
    const uint8_t wiki[] = {'W', 'i', 'k', 'i', 'p', 'e', 'd', 'i', 'a'};
    EXPECT_EQ(qvtools::adler32(wiki, sizeof wiki), 0x11E60398u);
}
