// Writes starting inputs for the browser_scan fuzz target into the folder given as argv[1]:
// archives made with MpqBuilder (client-shaped model paths, a patch spelling them in another case,
// a name below 100,000 folders, folder-only entries) and plain list files, several joined by NUL
// bytes, with Windows line endings, blank lines, mixed separators and unsorted names.
#include <string>

#include "SeedWriter.h"
#include "builders/MpqBuilder.h"

using qvtest::MpqBuilder;

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string dir = argv[1];
    bool ok = MpqBuilder(dir + "/models.mpq.bin")
                  .add("Creature\\Wolf\\Wolf.m2", "")
                  .add("Creature\\Wolf\\WolfSkin.blp", "")
                  .add("Creature\\Bear\\Bear.M2", "")
                  .add("Item\\ObjectComponents\\Weapon\\Sword_1H_A.m2", "")
                  .add("World\\Generic\\Doodads\\Barrel\\Barrel01.m2", "")
                  .add("Character\\Human\\Male\\HumanMale.m2", "")
                  .write();
    ok = MpqBuilder(dir + "/patch.mpq.bin")
             .add("CREATURE\\WOLF\\wolf.m2", "")
             .add("creature/bear/bear.m2", "")
             .add("Creature\\Wolf2\\Wolf2.m2", "")
             .add("Creature\\Empty\\", "")
             .write() &&
         ok;
    ok = MpqBuilder(dir + "/deep.mpq.bin").add(std::string(100000, '\\') + "a.m2", "").add("Top.m2", "").write() && ok;
    std::string deep;
    for (int i = 0; i < 70; ++i) deep += "d\\";
    ok = qvfuzz::writeSeed(dir, "lists.txt",
                           std::string("Creature\\Wolf\\Wolf.m2\r\nCreature\\Wolf\\Wolf.blp\r\n\r\nItem\\A.m2\n") +
                               '\0' +
                               "creature\\WOLF\\wolf.M2\nCreature/Bear/Bear.m2\nA\\B\\\nA\\B0\\x.m2\nA\\B\\y.m2\n" +
                               '\0' + deep + "z.m2\nZ.m2\na.m2\n\n\r\n" + std::string(1100, 'n') + ".m2\n") &&
         ok;
    ok = qvfuzz::writeSeed(dir, "unsorted.txt",
                           "World\\b.m2\nWorld\\a.m2\nCreature\\c.m2\nworld\\A.M2\nx.m2\nA/b.m2\nA\\b.m2\n") &&
         ok;
    return ok ? 0 : 1;
}
