// Starting inputs for export_names: ordinary archive paths and the stems that are not names.
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string seeds[] = {
        "Creature\\Wolf\\Wolf.m2", "Character\\Human\\Male\\HumanMale.m2", "", "..", "Creature\\Odd\\...m2",
        "Creature/Odd/a:b*c?.m2", std::string("nul\0x.m2", 8), "Creature\\Odd\\",
        "Creature\\Odd\\" + std::string(99, 'a') + "\xc3\xa9.m2",  // a two-byte character across the cut
        "Creature\\Odd\\x%41y#1\xf6.m2",
    };
    int i = 0;
    for (const std::string& s : seeds) std::ofstream(std::string(argv[1]) + "/seed" + std::to_string(i++)) << s;
    return 0;
}
