// The "(listfile)" splitter on arbitrary bytes: names are never empty, never hold '\n', and
// (without a filter) their bytes plus separators never exceed the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "wow/MpqChain.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto names = kesto::wow::splitListFile(bytes, {});
    size_t total = 0;
    for (const auto& n : names) {
        if (n.empty() || n.find('\n') != std::string::npos) std::abort();
        total += n.size() + 1;
    }
    if (total > size + 1) std::abort();
    const auto some = kesto::wow::splitListFile(bytes, [](const std::string& n) { return n.size() % 2 == 0; });
    if (some.size() > names.size()) std::abort();
    return 0;
}
