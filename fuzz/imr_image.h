// Shared by the imr_load target and its seeds: a model's whole file image in memory.
#pragma once

#include <cstdint>
#include <vector>

#include "imr/ImrFile.h"

namespace qvfuzz {

inline std::vector<uint8_t> imrFileOf(const imrcpp::Model& m) {
    imrcpp::ByteWriter w;
    w.writeBytes(imrcpp::imr::IMR_MAGIC, 4);
    w.writeU32(imrcpp::imr::IMR_VERSION);
    w.writeU32(0);
    imrcpp::writeModelSections(w, m);
    return w.bytes;
}

}  // namespace qvfuzz
