// make_demo_installation <folder>: writes the synthetic game folder (folder/Data/*.MPQ) that
// lets the viewer be tried without the game. Exit code 0 on success, 1 on a write failure, 2
// on wrong usage.
#include <cstdio>

#include "demo/DemoInstallation.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    qvdemo::DemoSummary summary;
    if (!qvdemo::writeDemoInstallation(argv[1], &summary)) return 1;
    std::printf("demo installation written to %s/Data: %zu models, %zu NPCs, %zu items\n", argv[1],
                summary.modelPaths.size(), summary.npcIds.size(), summary.itemIds.size());
    return 0;
}
