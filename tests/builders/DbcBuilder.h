// DbcBuilder: writes a client database table in the WDBC layout (20-byte header, records of
// 32-bit little-endian cells, string block of NUL-terminated strings) for tests, fuzz seeds,
// benchmarks and tools. Written from the public format description, not from our reader.
// Values only; test thread.
//
//   auto bytes = DbcBuilder(3).row({1, str("Human"), 3}).row({2, str("Orc"), 2.5f}).bytes();
//
// Rows shorter than the field count are padded with zero cells. String cells written with
// str() go into the string block (identical strings share one offset; offset 0 is always the
// empty string). A float cell stores its IEEE bits.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qvtest {

// Marks a cell as a string to be placed in the string block.
struct DbcString {
    std::string text;
};
inline DbcString str(std::string_view text) { return DbcString{std::string(text)}; }

// One cell of a row: an integer, a float or a string.
struct DbcCell {
    DbcCell(int v) : bits(static_cast<uint32_t>(v)) {}
    DbcCell(unsigned v) : bits(v) {}
    DbcCell(long v) : bits(static_cast<uint32_t>(v)) {}
    DbcCell(unsigned long v) : bits(static_cast<uint32_t>(v)) {}
    DbcCell(float v);
    DbcCell(double v) : DbcCell(static_cast<float>(v)) {}
    DbcCell(DbcString s) : isString(true), text(std::move(s.text)) {}

    uint32_t bits = 0;
    bool isString = false;
    std::string text;
};

class DbcBuilder {
public:
    // fieldCount cells per record; the record size is 4 × fieldCount unless recordSize() says otherwise.
    explicit DbcBuilder(uint32_t fieldCount);

    // Appends a record; missing trailing cells are 0, extra cells are an error (abort).
    DbcBuilder& row(std::initializer_list<DbcCell> cells);
    DbcBuilder& row(const std::vector<DbcCell>& cells);
    // Appends a record of raw cells (fast path for large tables).
    DbcBuilder& rowCells(const uint32_t* cells, size_t count);

    // Puts a string into the string block (once) and returns its offset.
    uint32_t stringOffset(std::string_view text);
    // Appends raw bytes to the string block as they are (no NUL added), e.g. an unterminated tail.
    DbcBuilder& rawStrings(std::string_view bytes);

    // Overrides the header's record size (records are padded or cut to it).
    DbcBuilder& recordSize(uint32_t bytes);
    // Overrides the header's field count only (the record layout stays 4 × fields).
    DbcBuilder& headerFieldCount(uint32_t fields);

    uint32_t rowCount() const { return static_cast<uint32_t>(rows.size() / fields); }

    // The whole file.
    std::vector<uint8_t> bytes() const;
    std::string byteString() const;

private:
    uint32_t fields;
    uint32_t headerFields;
    uint32_t recSize;
    std::vector<uint32_t> rows;  // fields cells per record, row after row
    std::string block;           // string block, starts with the empty string at offset 0
    std::unordered_map<std::string, uint32_t> offsets;  // strings placed by stringOffset()
};

}  // namespace qvtest
