// DbcFile: one client database table in the WDBC layout — a 20-byte header, recordCount records
// of recordSize bytes (32-bit little-endian cells; column c at byte 4 × c) and a block of
// NUL-terminated strings that string cells point into. Columns are not interpreted here.
// Ownership: the table owns the file's bytes; records/strings point into them and follow the
// bytes on move and copy. Rows and views handed out live as long as the table.
// Threading: immutable after parse; single-threaded use like the rest of the game data.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kesto::wow {

class DbcFile {
public:
    // Most rows a table may declare. The largest client table holds a few tens of thousands;
    // anything past this is damage, and every index and scan over it would cost in proportion.
    static constexpr uint32_t MAX_RECORDS = 1u << 20;

    // Validates the header and sizes and takes the buffer; logs one error and returns nothing
    // for a buffer that is too small, has another magic, is shorter than the header promises,
    // declares records of 0 bytes or more than MAX_RECORDS rows.
    static std::optional<DbcFile> parse(std::vector<uint8_t> bytes);

    DbcFile() = default;
    DbcFile(const DbcFile& other);
    DbcFile& operator=(const DbcFile& other);
    DbcFile(DbcFile&& other) noexcept;
    DbcFile& operator=(DbcFile&& other) noexcept;

    // First byte of the row's record, null when row >= recordCount. Records need not be
    // 4-byte aligned: read cells with cell()/cellFloat() or memcpy.
    const uint8_t* getRecord(uint32_t row) const;
    // The string starting at the offset; empty when the offset is outside the block or no NUL
    // follows inside it.
    std::string_view getString(uint32_t offset) const;

    // Cell helpers: 0 (or an empty string) when the row does not exist or 4 × column + 4
    // exceeds recordSize.
    uint32_t cell(uint32_t row, uint32_t column) const;
    int32_t cellInt(uint32_t row, uint32_t column) const { return static_cast<int32_t>(cell(row, column)); }
    float cellFloat(uint32_t row, uint32_t column) const;
    std::string_view cellString(uint32_t row, uint32_t column) const { return getString(cell(row, column)); }

    uint32_t magic = 0;
    uint32_t recordCount = 0;
    uint32_t fieldCount = 0;
    uint32_t recordSize = 0;
    uint32_t stringBlockSize = 0;
    std::vector<uint8_t> data;        // the whole file
    const uint8_t* records = nullptr; // data + 20
    const uint8_t* strings = nullptr; // records + recordCount × recordSize
    uint32_t stringsSize = 0;

private:
    void rebase();  // points records/strings into this object's data
};

}  // namespace kesto::wow
