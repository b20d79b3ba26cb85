/*
 * Tests the DBC reader on good files, contradictory headers, string bounds and truncated input.
 * Good files come from DbcBuilder, while rejected ones mostly use a bare header put together here,
 * so its counts can disagree with the bytes that follow. A lookup outside the table must give a
 * null record or a zero cell and not fail, and the tests probe the first position past each edge.
 */
#include "wow/DbcFile.h"

#include <gtest/gtest.h>

#include <cstring>

#include "builders/DbcBuilder.h"
#include "support/TestSupport.h"

using kesto::wow::DbcFile;
using qvtest::DbcBuilder;
using qvtest::str;

namespace {

// Writes the magic and then the four numbers as little-endian 32-bit values from byte 4 on;
// recSize has i = 2, so it sits at bytes 12 to 15. magic must have at least four readable bytes.
std::vector<uint8_t> header(const char* magic, uint32_t count, uint32_t fields, uint32_t recSize, uint32_t strSize) {
    std::vector<uint8_t> b(20);
    std::memcpy(b.data(), magic, 4);
    const uint32_t v[4] = {count, fields, recSize, strSize};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k) b[4 + 4 * i + k] = uint8_t(v[i] >> (8 * k));
    return b;
}

}  // namespace

TEST(DbcFile, ReadsRowsCellsAndStrings) {
    auto dbc = DbcFile::parse(DbcBuilder(4).row({1, str("Human"), 3, 1.5f}).row({2, str("Orc"), -7}).bytes());
    ASSERT_TRUE(dbc);
    EXPECT_EQ(dbc->recordCount, 2u);
    EXPECT_EQ(dbc->fieldCount, 4u);
    EXPECT_EQ(dbc->recordSize, 16u);
    ASSERT_NE(dbc->getRecord(1), nullptr);
    EXPECT_EQ(dbc->getRecord(2), nullptr);
    EXPECT_EQ(dbc->cell(0, 0), 1u);
    EXPECT_EQ(dbc->cellString(0, 1), "Human");
    EXPECT_EQ(dbc->cellString(1, 1), "Orc");
    EXPECT_FLOAT_EQ(dbc->cellFloat(0, 3), 1.5f);
    EXPECT_EQ(dbc->cellInt(1, 2), -7);
    EXPECT_EQ(dbc->cell(0, 4), 0u);  // beyond the record
    EXPECT_EQ(dbc->cell(2, 0), 0u);  // beyond the rows
    EXPECT_EQ(dbc->getString(0), "");

    // A moved-from file must hold no rows, and a copy must own its data: replacing moved must
    // leave the strings of copy readable.
    DbcFile moved = std::move(*dbc);
    EXPECT_EQ(moved.cellString(1, 1), "Orc");
    EXPECT_EQ(dbc->getRecord(0), nullptr);
    DbcFile copy = moved;
    moved = DbcFile();
    EXPECT_EQ(copy.cellString(0, 1), "Human");
    EXPECT_EQ(moved.getRecord(0), nullptr);
    EXPECT_EQ(moved.getString(0), "");
}

TEST(DbcFile, HeaderRejections) {
    struct Case {
        std::vector<uint8_t> bytes;
        const char* message;
    };
    // 20 header bytes, 2 * 8 for the rows and 4 for the strings make 40 bytes, cut here to 30.
    std::vector<uint8_t> truncated = header("WDBC", 2, 2, 8, 4);
    truncated.resize(30);
    // 20 + (2^32 - 1)^2 + (2^32 - 1) = 18446744069414584340 just fits in 64 bits. In 32 bits the
    // sum would wrap to 20, exactly the size of this file, and the truncation would go unseen.
    std::vector<uint8_t> huge = header("WDBC", 0xFFFFFFFF, 1, 0xFFFFFFFF, 0xFFFFFFFF);
    // One row past the limit, with every record byte present: only the count is wrong.
    std::vector<uint8_t> tooMany = header("WDBC", DbcFile::MAX_RECORDS + 1, 1, 1, 0);
    tooMany.resize(tooMany.size() + DbcFile::MAX_RECORDS + 1);
    const Case cases[] = {
        {std::vector<uint8_t>(19, 'W'), "File too small for DBC header (19 bytes)"},
        {header("WDB2", 0, 0, 0, 0), "Invalid DBC magic"},
        {truncated, "DBC file truncated: expected 40 bytes, got 30"},
        {huge, "DBC file truncated: expected 18446744069414584340 bytes, got 20"},
        {header("WDBC", 0xFFFFFFFF, 0, 0, 0), "DBC record size is 0 for 4294967295 records"},
        {tooMany, "DBC record count 1048577 exceeds the limit of 1048576"},
    };
    // A record size of 0 makes any count fit in a 20-byte file, so the length check cannot catch
    // it and a message of its own is expected.
    for (const Case& c : cases) {
        qvtest::StderrCapture err;
        EXPECT_FALSE(DbcFile::parse(c.bytes));
        EXPECT_NE(err.text().find(c.message), std::string::npos) << err.text();
    }
    std::vector<uint8_t> atLimit = header("WDBC", DbcFile::MAX_RECORDS, 1, 1, 0);
    atLimit.resize(atLimit.size() + DbcFile::MAX_RECORDS);
    EXPECT_TRUE(DbcFile::parse(atLimit));
    auto empty = DbcFile::parse(header("WDBC", 0, 0, 0, 0));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->getRecord(0), nullptr);
    EXPECT_EQ(empty->getString(0), "");
}

TEST(DbcFile, StringBounds) {
    // Block: "\0" "ab\0" "cd" (the last string lacks its NUL); trailing bytes after the block are ignored.
    DbcBuilder b(1);
    b.row({b.stringOffset("ab")}).rawStrings("cd");
    std::vector<uint8_t> bytes = b.bytes();
    // The extra byte is not part of the block, so the search for the end of "cd" has to stop at
    // the block's 6 bytes, not at the end of the file.
    bytes.push_back('!');
    auto dbc = DbcFile::parse(bytes);
    ASSERT_TRUE(dbc);
    EXPECT_EQ(dbc->stringsSize, 6u);
    EXPECT_EQ(dbc->getString(0), "");
    EXPECT_EQ(dbc->getString(1), "ab");
    EXPECT_EQ(dbc->getString(2), "b");
    EXPECT_EQ(dbc->getString(3), "");
    EXPECT_EQ(dbc->getString(4), "");  // "cd" runs off the block
    EXPECT_EQ(dbc->getString(5), "");
    EXPECT_EQ(dbc->getString(6), "");
    EXPECT_EQ(dbc->getString(0xFFFFFFFF), "");
}

TEST(DbcFile, EveryPrefixParsesOrFailsCleanly) {
    const std::vector<uint8_t> full = DbcBuilder(3).row({1, str("a"), 2}).row({2, str("bc"), 3}).bytes();
    qvtest::StderrCapture quiet;
    // The header describes 20 + 2 * 12 + 6 = 50 bytes in all, so each shorter prefix must fail.
    for (size_t n = 0; n <= full.size(); ++n) {
        auto dbc = DbcFile::parse(std::vector<uint8_t>(full.begin(), full.begin() + n));
        EXPECT_EQ(dbc.has_value(), n == full.size()) << n;
    }
}
