// Shared by the fuzz seed programs: writes one starting input into the corpus folder.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace qvfuzz {

inline bool writeSeed(const std::string& dir, const std::string& name, const void* data, size_t size) {
    std::ofstream out(dir + "/" + name, std::ios::binary);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
}
inline bool writeSeed(const std::string& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
    return writeSeed(dir, name, bytes.data(), bytes.size());
}
inline bool writeSeed(const std::string& dir, const std::string& name, const std::string& bytes) {
    return writeSeed(dir, name, bytes.data(), bytes.size());
}

}  // namespace qvfuzz
