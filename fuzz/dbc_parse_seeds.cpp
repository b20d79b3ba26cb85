// Writes starting inputs for the dbc_parse fuzz target into the folder given as argv[1].
#include <cstdio>
#include <string>
#include <vector>

#include "SeedWriter.h"
#include "builders/DbcBuilder.h"
#include "builders/DbcLayouts.h"

using qvtest::DbcBuilder;
using qvtest::str;


// Each seed gives the parser a different table shape: no fields, a full race layout, records of an
// odd size, and a string block with a loose end.
int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string dir = argv[1];
    qvfuzz::writeSeed(dir, "empty.dbc", DbcBuilder(0).bytes());
    qvfuzz::writeSeed(dir, "races.dbc", DbcBuilder(qvtest::dbc_layouts::ChrRaces::FIELDS)
                              .row({1, 0, 1, 0, 49, 50, str("Hu"), 1.0f, 7, 0, 0, 0, 0, 0, 0, str("Human")})
                              .row({2, 0, 2, 0, 51, 52, str("Or"), 1.0f, 1, 0, 0, 0, 0, 0, 0, str("Orc")})
                              .bytes());
    // A DBC cell takes 4 bytes, so a 3-byte record cannot hold even its single field.
    qvfuzz::writeSeed(dir, "narrow.dbc", DbcBuilder(1).row({5}).row({6}).recordSize(3).bytes());
    DbcBuilder unterminated(2);
    // Nothing closes "cd" with a NUL, so reading it has to stop at the block's size.
    unterminated.row({1, str("ab")}).rawStrings("cd");
    qvfuzz::writeSeed(dir, "unterminated.dbc", unterminated.bytes());
    return 0;
}
