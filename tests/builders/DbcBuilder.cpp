/*
 * Collects cells in one flat array and strings in a separate block, then writes header, records
 * and block in that order when bytes() is called. Strings are resolved to offsets as their row is
 * added, so the array holds plain 32-bit values only. bytes() changes nothing, so more rows can
 * follow it.
 */
#include "builders/DbcBuilder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qvtest {

namespace {

// Shifting puts the low byte first on any host: 0x01020304 becomes 04 03 02 01.
void putU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

DbcCell::DbcCell(float v) { std::memcpy(&bits, &v, 4); }

// The block starts with one NUL, which makes offset 0 the empty string.
DbcBuilder::DbcBuilder(uint32_t fieldCount)
    : fields(fieldCount), headerFields(fieldCount), recSize(4 * fieldCount), block(1, '\0') {}

DbcBuilder& DbcBuilder::row(std::initializer_list<DbcCell> cells) {
    return row(std::vector<DbcCell>(cells));
}

DbcBuilder& DbcBuilder::row(const std::vector<DbcCell>& cells) {
    // Checked first because fields - cells.size() below would wrap around for a longer row.
    if (cells.size() > fields) {
        std::fprintf(stderr, "DbcBuilder: row of %zu cells in a table of %u fields\n", cells.size(), fields);
        std::abort();
    }
    for (const DbcCell& c : cells) rows.push_back(c.isString ? stringOffset(c.text) : c.bits);
    // Padding keeps the array a multiple of `fields`, which rowCount() and the indexing in bytes()
    // rely on.
    rows.resize(rows.size() + (fields - cells.size()), 0);
    return *this;
}

DbcBuilder& DbcBuilder::rowCells(const uint32_t* cells, size_t count) {
    if (count > fields) std::abort();
    rows.insert(rows.end(), cells, cells + count);
    rows.resize(rows.size() + (fields - count), 0);
    return *this;
}

uint32_t DbcBuilder::stringOffset(std::string_view text) {
    if (text.empty()) return 0;
    // The offset is the block size before appending: in a new table "Human" gets 1 and the next
    // new string 7.
    auto [it, added] = offsets.try_emplace(std::string(text), static_cast<uint32_t>(block.size()));
    if (added) {
        block.append(text);
        block.push_back('\0');
    }
    return it->second;
}

DbcBuilder& DbcBuilder::rawStrings(std::string_view bytes) {
    block.append(bytes);
    return *this;
}

DbcBuilder& DbcBuilder::recordSize(uint32_t bytes) {
    recSize = bytes;
    return *this;
}

DbcBuilder& DbcBuilder::headerFieldCount(uint32_t f) {
    headerFields = f;
    return *this;
}

std::vector<uint8_t> DbcBuilder::bytes() const {
    // Avoids the division by zero in rowCount() for a table without fields.
    const uint32_t count = fields ? rowCount() : 0;
    std::vector<uint8_t> out;
    out.reserve(20 + size_t(count) * recSize + block.size());
    for (char c : {'W', 'D', 'B', 'C'}) out.push_back(static_cast<uint8_t>(c));
    putU32(out, count);
    putU32(out, headerFields);
    putU32(out, recSize);
    putU32(out, static_cast<uint32_t>(block.size()));
    for (uint32_t r = 0; r < count; ++r) {
        size_t start = out.size();
        for (uint32_t c = 0; c < fields; ++c) putU32(out, rows[size_t(r) * fields + c]);
        // With 3 fields, a record size of 10 drops the last 2 bytes and 16 adds 4 zeros.
        out.resize(start + recSize, 0);  // pads with zeros or cuts to the declared record size
    }
    for (char c : block) out.push_back(static_cast<uint8_t>(c));
    return out;
}

std::string DbcBuilder::byteString() const {
    std::vector<uint8_t> b = bytes();
    return std::string(b.begin(), b.end());
}

}  // namespace qvtest
