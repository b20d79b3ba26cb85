// Writes starting inputs for the listfile_split fuzz target into the folder given as argv[1].
#include <cstdio>
#include <string>

static void put(const std::string& dir, const std::string& name, const std::string& bytes) {
    std::FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
    if (!f) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string dir = argv[1];
    put(dir, "crlf", "Creature\\Wolf\\Wolf.m2\r\nCreature\\Wolf\\WolfSkin.blp\r\n");
    put(dir, "lf", "DBFilesClient\\ChrRaces.dbc\nDBFilesClient\\CharSections.dbc");
    put(dir, "blank", "\n\r\n\r\r\nItem\\A.m2\n\n");
    return 0;
}
