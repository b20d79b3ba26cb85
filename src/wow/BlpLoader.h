// BlpLoader: reads a BLP texture out of the archive chain, decodes mip 0 and uploads it as a
// linear-filtered, repeating RGBA texture without mipmaps. The returned texture is shared:
// the GL object goes when the last std::shared_ptr does. Main thread, GL context current.
#pragma once

#include <memory>
#include <string>

#include "util/OwnedTexture.h"
#include "wow/MpqChain.h"

namespace kesto::wow {

// Null when the file is missing (not reported), cannot be decoded (one warning) or the GPU
// refuses the texture.
std::shared_ptr<tavi::OwnedTexture> loadBlpTexture(MpqChain& chain, const std::string& path);

}  // namespace kesto::wow
