// Starting inputs for chr_parse: a saved character as the program writes it, and damaged ones.
#include <string>

#include "SeedWriter.h"
#include "core/CharacterConfig.h"

// Serializes one filled-in character, then writes that text and four variants as seed0 to seed4,
// stopping with exit code 1 at the first failed write.
int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string dir = argv[1];
    kesto::app::CharacterConfig c;
    c.model = "Character\\Tauren\\Male\\TaurenMale.m2";
    c.race = 6;
    c.hairStyle = 3;
    using kesto::character::CharSlot;
    c.equipment = {{CharSlot::Head, 7413}, {CharSlot::Chest, 6125}, {CharSlot::MainHand, 1899}, {CharSlot::Quiver, 2101}};
    const std::string good = c.serialize();
    // Half of the good text can end in the middle of a line. In the third entry, 4294967296 is
    // 2^32, one more than 32 bits hold, and head=0 is an item the target never accepts in a
    // result.
    const std::string seeds[] = {
        good,
        good.substr(0, good.size() / 2),
        "model=a\nrace=4294967296\nhead=0\nchest=00012x\n",
        std::string("model = \x00\xff\n\r\n=\n==\n# x = 1\n  quiver =  9 \n", 36),
        "model = Character\\Human\\Male\\HumanMale.m2\r\nrace = 1\r\nchest = 6125 \r\n",  // saved with CRLF
    };
    int i = 0;
    for (const std::string& s : seeds)
        if (!qvfuzz::writeSeed(dir, "seed" + std::to_string(i++), s)) return 1;
    return 0;
}
