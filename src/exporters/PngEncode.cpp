#include "exporters/PngEncode.h"

#include <stb_image_write.h>

#include "minigl/mg_file.h"

namespace tavi::exporters {

std::vector<uint8_t> encodePng(int width, int height, const uint8_t* rgba) {
    if (width <= 0 || height <= 0 || !rgba) return {};
    std::vector<uint8_t> png;
    // stb hands over the whole encoded file in one call.
    const auto append = [](void* context, void* data, int size) {
        auto* out = static_cast<std::vector<uint8_t>*>(context);
        const auto* bytes = static_cast<const uint8_t*>(data);
        out->insert(out->end(), bytes, bytes + size);
    };
    if (!stbi_write_png_to_func(append, &png, width, height, 4, rgba, width * 4)) return {};
    return png;
}

bool encodePngFile(const std::string& path, int width, int height, const uint8_t* rgba) {
    // Written only once complete, so a failed encoding leaves nothing behind; stb itself would
    // ignore write errors.
    const std::vector<uint8_t> png = encodePng(width, height, rgba);
    return !png.empty() && mg_file_write_atomic(path.c_str(), png.data(), png.size()) != 0;
}

}  // namespace tavi::exporters
