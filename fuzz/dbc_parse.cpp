// DbcFile::parse on arbitrary bytes, then every accessor on whatever it accepted.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "wow/DbcFile.h"

// Feeds every value read into a volatile sink, so the compiler cannot drop the accessor calls.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto dbc = kesto::wow::DbcFile::parse(std::vector<uint8_t>(data, data + size));
    if (!dbc) return 0;
    volatile uint32_t sink = 0;
    const uint32_t rows = dbc->recordCount < 4096 ? dbc->recordCount : 4096;
    // The bound is inclusive to read past the end: 10 records give rows 0 to 10, and row 10 does
    // not exist.
    for (uint32_t row = 0; row <= rows; ++row) {
        for (uint32_t column = 0; column <= dbc->fieldCount && column < 64; ++column) {
            sink = sink + dbc->cell(row, column);
            sink = sink + uint32_t(dbc->cellString(row, column).size());
        }
    }
    // With an empty string block, stringsSize - 1 wraps to 0xFFFFFFFF.
    for (uint32_t offset : {0u, 1u, dbc->stringsSize - 1, dbc->stringsSize, 0xFFFFFFFFu})
        sink = sink + uint32_t(dbc->getString(offset).size());
    kesto::wow::DbcFile moved = std::move(*dbc);
    sink = sink + uint32_t(moved.getString(0).size()) + (moved.getRecord(0) != nullptr);
    return 0;
}
