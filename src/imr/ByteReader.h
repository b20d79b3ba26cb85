// ByteReader: a forgiving cursor over a byte range that it does not own. Every read checks
// what remains first: a scalar that does not fit reads as 0 (false) and leaves the position;
// a string or record array whose declared size does not fit reads as empty. Sizes are
// computed in 64 bits, so no declared count can wrap. Plain value; any thread.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace imrcpp {

static_assert(std::endian::native == std::endian::little, "IMR files are little-endian; so must the host be");

class ByteReader {
public:
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t position = 0;

    ByteReader() = default;
    ByteReader(const uint8_t* bytes, size_t length) : data(bytes), size(bytes ? length : 0) {}

    size_t remaining() const { return size - position; }

    template <typename T>
    T readScalar() {
        T v{};
        if (remaining() < sizeof(T)) return v;
        std::memcpy(&v, data + position, sizeof(T));
        position += sizeof(T);
        return v;
    }
    uint8_t readU8() { return readScalar<uint8_t>(); }
    int16_t readI16() { return readScalar<int16_t>(); }
    uint32_t readU32() { return readScalar<uint32_t>(); }
    int32_t readI32() { return readScalar<int32_t>(); }
    float readF32() { return readScalar<float>(); }
    bool readBool() { return readU32() != 0; }  // stored as a u32 0 or 1

    // Past the end: empty, and the position stays just after the length word.
    std::string readString() {
        const uint32_t n = readU32();
        if (n > remaining()) return {};
        std::string s(reinterpret_cast<const char*>(data + position), n);
        position += n;
        return s;
    }
    std::vector<uint8_t> readBytes(uint32_t n) {
        if (n > remaining()) return {};
        std::vector<uint8_t> v(data + position, data + position + n);
        position += n;
        return v;
    }
    // `count` records of sizeof(T) bytes each, copied as they stand; all or nothing.
    template <typename T>
    std::vector<T> readArray(uint32_t count) {
        const uint64_t bytes = uint64_t(count) * sizeof(T);
        if (bytes > remaining()) return {};
        std::vector<T> v(count);
        if (bytes) std::memcpy(v.data(), data + position, size_t(bytes));
        position += size_t(bytes);
        return v;
    }
    // A declared count cut to the entries that could begin in what remains, when each entry
    // takes at least `minEntryBytes`: a count from a damaged file then never allocates more
    // than the payload could describe, while a last entry cut short still reads its leading
    // fields (the rest as 0).
    uint32_t boundedCount(uint32_t declared, size_t minEntryBytes) const {
        const uint64_t possible = (uint64_t(remaining()) + minEntryBytes - 1) / minEntryBytes;
        return declared < possible ? declared : uint32_t(possible);
    }
};

}  // namespace imrcpp
