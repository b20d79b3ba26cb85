// Writes starting inputs for the m2_render fuzz target into the folder given as argv[1].
#include <string>

#include "SeedWriter.h"
#include "builders/M2Builder.h"

using qvtest::M2Builder;

// In "skinned" both bones have keys at 0 and 1000, so the time 333 that m2_render samples falls
// between them, while 0 sits on the first key and 0xFFFFFFFF lies far past the last. Each vertex's
// weights add up to 255: the shared one has 128 + 127, the others 255 on a single bone. The second
// submesh's triangle counts from 0 again, although its vertices are the fourth to sixth added.
// "repeated" is given no sequence, so the target's loop, from -1 up to the sequence count, has no
// real animation to ask for.
int main(int argc, char** argv) {
    // argc counts the program's own name, so 2 means exactly one argument, the folder.
    if (argc != 2) return 2;
    const std::string dir = argv[1];
    // Two geosets skinned to a two-bone chain, one vertex shared half and half.
    qvfuzz::writeSeed(dir, "skinned", M2Builder()
                            .sequence(0, 0, 1000)
                            .bone(-1, {0, 0, 0})
                            .rotation(0, {{0, {0, 0, 0, 1}}, {1000, {0, 0, 1, 0}}})
                            .bone(0, {0, 0, 1})
                            .translation(0, {{0, {0, 0, 0}}, {1000, {1, 0, 0}}})
                            .submesh(0)
                            .vertex({0, 0, 0}, {0, 0, 1}, {0, 0}, {0, 0, 0, 0}, {255, 0, 0, 0})
                            .vertex({1, 0, 0}, {0, 0, 1}, {1, 0}, {0, 1, 0, 0}, {128, 127, 0, 0})
                            .vertex({0, 0, 1}, {0, 0, 1}, {0, 1}, {1, 0, 0, 0}, {255, 0, 0, 0})
                            .triangle(0, 1, 2)
                            .submesh(1)
                            .vertex({0, 1, 1}, {0, 1, 0}, {0, 0}, {1, 0, 0, 0}, {255, 0, 0, 0})
                            .vertex({1, 1, 1}, {0, 1, 0}, {1, 0}, {1, 0, 0, 0}, {255, 0, 0, 0})
                            .vertex({1, 1, 2}, {0, 1, 0}, {1, 1}, {1, 0, 0, 0}, {255, 0, 0, 0})
                            .triangle(0, 1, 2)
                            .texture(0, "A.blp")
                            .texUnit(0, 0)
                            .texUnit(1, 0)
                            .build());
    // One quad named by many submeshes: the copy bound's path.
    qvfuzz::writeSeed(dir, "repeated", M2Builder()
                             .bone(-1, {0, 0, 0})
                             .submesh(101)
                             .vertex({0, 0, 0})
                             .vertex({1, 0, 0})
                             .vertex({1, 0, 1})
                             .vertex({0, 0, 1})
                             .triangle(0, 1, 2)
                             .triangle(0, 2, 3)
                             .repeatSubmesh(40)
                             .build());
    return 0;
}
