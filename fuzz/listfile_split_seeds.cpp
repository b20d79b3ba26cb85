// Writes starting inputs for the listfile_split fuzz target into the folder given as argv[1].
#include <cstdio>

#include "SeedWriter.h"
#include <string>


int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string dir = argv[1];
    qvfuzz::writeSeed(dir, "crlf", "Creature\\Wolf\\Wolf.m2\r\nCreature\\Wolf\\WolfSkin.blp\r\n");
    qvfuzz::writeSeed(dir, "lf", "DBFilesClient\\ChrRaces.dbc\nDBFilesClient\\CharSections.dbc");
    qvfuzz::writeSeed(dir, "blank", "\n\r\n\r\r\nItem\\A.m2\n\n");
    return 0;
}
