// StbCompress: an LZ77 compressor producing the "stb_compress" stream that Dear ImGui's
// compressed-font loader (AddFontFromMemoryCompressedTTF, through stb_decompress) reads.
//
// Stream layout (all multi-byte numbers big-endian):
//   57 BC 00 00 | 00 00 00 00 | u32 decoded length | u32 window size (informational)
//   tokens ... | 05 FA | u32 Adler-32 of the decoded bytes
// Tokens: literal runs (20..3F: 1..32 bytes; 08..0F + 1 byte: up to 2048; 07 + 2 bytes: up to
// 65536) and back-references (distance, length) in six sizes, chosen smallest first. Pure
// function of its input; any thread. Used by the build-time font tool and its tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qvtools {

// Inputs must be below 4 GiB (the format keeps the high length word zero).
std::vector<uint8_t> stbCompress(const uint8_t* data, size_t size);

uint32_t adler32(const uint8_t* data, size_t size);

}  // namespace qvtools
