// The DBC builder against bytes written out by hand from the WDBC layout, so that a mistake in
// the builder cannot hide behind the same mistake in the reader.
#include "builders/DbcBuilder.h"

#include <gtest/gtest.h>

using qvtest::DbcBuilder;
using qvtest::str;

TEST(DbcBuilder, WritesTheWdbcLayout) {
    DbcBuilder b(3);
    b.row({1, str("ab"), 1.0f}).row({-1, str("ab")});
    EXPECT_EQ(b.stringOffset("c"), 4u);
    const std::vector<uint8_t> expected = {
        'W', 'D', 'B', 'C', 2, 0, 0, 0, 3, 0, 0, 0, 12, 0, 0, 0, 6, 0, 0, 0,  // header
        1, 0, 0, 0, 1, 0, 0, 0, 0x00, 0x00, 0x80, 0x3F,                       // row 0: 1, "ab", 1.0f
        0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0, 0, 0, 0,                       // row 1: -1, "ab", 0
        0, 'a', 'b', 0, 'c', 0,                                               // strings
    };
    EXPECT_EQ(b.bytes(), expected);

    const std::vector<uint8_t> narrow = DbcBuilder(2).row({7, 8}).recordSize(5).headerFieldCount(9).bytes();
    EXPECT_EQ(narrow, (std::vector<uint8_t>{'W', 'D', 'B', 'C', 1, 0, 0, 0, 9, 0, 0, 0, 5, 0, 0, 0, 1, 0, 0, 0,
                                            7, 0, 0, 0, 8, 0}));
}
