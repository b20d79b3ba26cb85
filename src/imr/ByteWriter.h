// ByteWriter: a growable byte buffer that appends little-endian scalars, raw bytes and IMR
// strings (u32 byte count, then the bytes, no terminator). Owns its bytes; plain value. Any
// thread, one writer each.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace imrcpp {

static_assert(std::endian::native == std::endian::little, "IMR files are little-endian; so must the host be");

class ByteWriter {
public:
    std::vector<uint8_t> bytes;

    void reserve(size_t total) { bytes.reserve(total); }
    void writeBytes(const void* data, size_t size) {
        if (size == 0) return;
        const size_t at = bytes.size();
        bytes.resize(at + size);
        std::memcpy(bytes.data() + at, data, size);
    }
    void writeU8(uint8_t v) { bytes.push_back(v); }
    void writeI16(int16_t v) { writeBytes(&v, sizeof v); }
    void writeU32(uint32_t v) { writeBytes(&v, sizeof v); }
    void writeI32(int32_t v) { writeBytes(&v, sizeof v); }
    void writeF32(float v) { writeBytes(&v, sizeof v); }
    void writeString(const std::string& s) {
        writeU32(static_cast<uint32_t>(s.size()));
        writeBytes(s.data(), s.size());
    }
};

}  // namespace imrcpp
