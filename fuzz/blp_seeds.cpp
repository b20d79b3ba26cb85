// Writes starting inputs for the BLP fuzz target into the folder given as argv[1]: palette
// images at each alpha depth and DXT1/3/5 images, all small and valid.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "SeedWriter.h"
#include "builders/BlpBuilder.h"

using qvtest::BlpBuilder;
using qvtest::DxtFormat;
using qvfuzz::writeSeed;

namespace {

std::vector<uint8_t> gradient(uint32_t w, uint32_t h) {
    std::vector<uint8_t> px;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            px.push_back(static_cast<uint8_t>(x * 255 / w));
            px.push_back(static_cast<uint8_t>(y * 255 / h));
            px.push_back(static_cast<uint8_t>((x + y) * 16));
            px.push_back(static_cast<uint8_t>((x * y) % 3 == 0 ? 0 : x * 40));
        }
    return px;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = true;
    for (int bits : {0, 1, 4, 8})
        ok &= writeSeed(dir, "palette_a" + std::to_string(bits) + ".blp",
                        BlpBuilder::palette(6, 5, gradient(6, 5), bits).build());
    ok &= writeSeed(dir, "dxt1.blp", BlpBuilder::dxt(DxtFormat::Dxt1, 9, 7, gradient(9, 7)).build());
    ok &= writeSeed(dir, "dxt3.blp", BlpBuilder::dxt(DxtFormat::Dxt3, 8, 8, gradient(8, 8)).build());
    ok &= writeSeed(dir, "dxt5.blp", BlpBuilder::dxt(DxtFormat::Dxt5, 5, 3, gradient(5, 3)).build());
    return ok ? 0 : 1;
}
