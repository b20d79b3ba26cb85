// libFuzzer entry point for the BLP2 decoder: any byte string must decode to a consistent
// image or fail with one logged error. Replay one file with `blp <file>`.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "wow/BlpTexture.h"

// Headers claiming more than a megapixel are skipped: the decoder accepts up to 8192 x 8192
// and zero-fills that much, which would slow every such input to a crawl without reaching
// any code that smaller images do not (the limit itself is covered by the unit tests).
static bool tooLargeToFuzz(const uint8_t* data, size_t size) {
    if (size < 20) return false;
    auto u32 = [data](size_t at) {
        return uint32_t{data[at]} | uint32_t{data[at + 1]} << 8 | uint32_t{data[at + 2]} << 16 | uint32_t{data[at + 3]} << 24;
    };
    return static_cast<uint64_t>(u32(12)) * u32(16) > (1u << 20);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (tooLargeToFuzz(data, size)) return -1;
    const std::vector<uint8_t> bytes(data, data + size);
    const std::optional<kesto::wow::BlpImage> img = kesto::wow::decodeBlp(bytes);
    if (img && img->rgba.size() != static_cast<size_t>(img->width) * img->height * 4) std::abort();
    return 0;
}
