/*
 * Checks a DBC table's header against the size of the file, then keeps the whole file in one
 * buffer and answers lookups straight from it. records and strings are raw pointers into that
 * buffer, so code that copies, moves or replaces data must set them again or carry them along. A
 * lookup outside the table is not an error: it yields null, an empty view or zero.
 */
#include "wow/DbcFile.h"

#include <cstring>

#include "util/Logger.h"

namespace kesto::wow {

namespace {

const tavi::util::Logger s_log{"DbcFile", 0};

constexpr size_t HEADER_SIZE = 20;

uint32_t readU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

std::optional<DbcFile> DbcFile::parse(std::vector<uint8_t> bytes) {
    if (bytes.size() < HEADER_SIZE) {
        s_log.error("File too small for DBC header (%zu bytes)", bytes.size());
        return std::nullopt;
    }
    if (std::memcmp(bytes.data(), "WDBC", 4) != 0) {
        s_log.error("Invalid DBC magic");
        return std::nullopt;
    }
    DbcFile dbc;
    dbc.magic = readU32(bytes.data());
    dbc.recordCount = readU32(bytes.data() + 4);
    dbc.fieldCount = readU32(bytes.data() + 8);
    dbc.recordSize = readU32(bytes.data() + 12);
    dbc.stringBlockSize = readU32(bytes.data() + 16);
    // At most 20 + (2^32-1)^2 + 2^32-1, which fits in 64 bits.
    const uint64_t expected = HEADER_SIZE + uint64_t(dbc.recordCount) * dbc.recordSize + dbc.stringBlockSize;
    // Only a shortfall is refused; extra bytes after the string block are accepted and stay
    // unused.
    if (bytes.size() < expected) {
        // Printed in full: a hostile header can promise more than 4 GiB.
        s_log.error("DBC file truncated: expected %llu bytes, got %zu", static_cast<unsigned long long>(expected),
                    bytes.size());
        return std::nullopt;
    }
    // Zero-byte records cost no file space, so a tiny file could announce four billion rows
    // and stall every scan over them; no client table has records without cells.
    if (dbc.recordSize == 0 && dbc.recordCount > 0) {
        s_log.error("DBC record size is 0 for %u records", dbc.recordCount);
        return std::nullopt;
    }
    if (dbc.recordCount > MAX_RECORDS) {
        s_log.error("DBC record count %u exceeds the limit of %u", dbc.recordCount, MAX_RECORDS);
        return std::nullopt;
    }
    s_log.debug("DBC: %u records, %u fields, recordSize=%u, stringBlock=%u", dbc.recordCount, dbc.fieldCount,
                dbc.recordSize, dbc.stringBlockSize);
    dbc.data = std::move(bytes);
    dbc.stringsSize = dbc.stringBlockSize;
    // Needs both the header fields and the final buffer, so it comes after data is assigned.
    dbc.rebase();
    return dbc;
}

// Derives both pointers from data. With 10 records of 8 bytes, records start at byte 20 and
// strings at 20 + 80 = 100. Without a full header in data both are null, which the lookups test
// for.
void DbcFile::rebase() {
    if (data.size() < HEADER_SIZE) {
        records = strings = nullptr;
        return;
    }
    records = data.data() + HEADER_SIZE;
    strings = records + size_t(recordCount) * recordSize;
}

DbcFile::DbcFile(const DbcFile& other)
    : magic(other.magic), recordCount(other.recordCount), fieldCount(other.fieldCount),
      recordSize(other.recordSize), stringBlockSize(other.stringBlockSize), data(other.data),
      stringsSize(other.stringsSize) {
    // The copied vector has a buffer of its own; taking over other's pointers would leave this
    // table reading memory that other owns.
    rebase();
}

DbcFile& DbcFile::operator=(const DbcFile& other) {
    if (this != &other) {
        // The copy is made first, so if its allocation throws, this table is still unchanged.
        DbcFile copy(other);
        *this = std::move(copy);
    }
    return *this;
}

DbcFile::DbcFile(DbcFile&& other) noexcept { *this = std::move(other); }

DbcFile& DbcFile::operator=(DbcFile&& other) noexcept {
    // Without this test, moving a table onto itself would run the clearing below on its own data.
    if (this == &other) return *this;
    magic = other.magic;
    recordCount = other.recordCount;
    fieldCount = other.fieldCount;
    recordSize = other.recordSize;
    stringBlockSize = other.stringBlockSize;
    data = std::move(other.data);  // the buffer moves, so records/strings stay valid
    records = other.records;
    strings = other.strings;
    stringsSize = other.stringsSize;
    // Leaves the source an empty table whose lookups miss, instead of one with pointers into a
    // buffer it no longer owns.
    other.magic = other.recordCount = other.fieldCount = other.recordSize = other.stringBlockSize = 0;
    other.data.clear();
    other.records = other.strings = nullptr;
    other.stringsSize = 0;
    return *this;
}

const uint8_t* DbcFile::getRecord(uint32_t row) const {
    if (!records || row >= recordCount) return nullptr;
    return records + size_t(row) * recordSize;
}

// offset counts bytes from the start of the string block. The view points into data, so it must
// not outlive this table or an assignment to it.
std::string_view DbcFile::getString(uint32_t offset) const {
    if (!strings || offset >= stringsSize) return {};
    const char* begin = reinterpret_cast<const char*>(strings) + offset;
    // The search ends with the block, so a last string without its NUL yields an empty view
    // instead of running on.
    const void* nul = std::memchr(begin, 0, stringsSize - offset);
    if (!nul) return {};
    return std::string_view(begin, static_cast<const char*>(nul) - begin);
}

// Bounded by recordSize, not fieldCount: with 10-byte records column 1 ends at byte 8 and is read,
// while column 2 would need 12 and gives 0. Callers cannot tell that 0 from a stored one.
uint32_t DbcFile::cell(uint32_t row, uint32_t column) const {
    const uint8_t* record = getRecord(row);
    if (!record || uint64_t(column) * 4 + 4 > recordSize) return 0;
    return readU32(record + size_t(column) * 4);
}

float DbcFile::cellFloat(uint32_t row, uint32_t column) const {
    const uint32_t bits = cell(row, column);
    float f;
    // Copies the bits unchanged, with no numeric conversion; a missing cell, all bits zero, reads
    // as 0.0.
    std::memcpy(&f, &bits, 4);
    return f;
}

}  // namespace kesto::wow
