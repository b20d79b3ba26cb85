// Writes starting inputs for the m2_parse fuzz target into the folder given as argv[1].
#include <cstdio>
#include <string>
#include <vector>

#include "SeedWriter.h"
#include "builders/M2Builder.h"

using qvtest::M2Builder;
using qvtest::M2Interp;


int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string dir = argv[1];
    qvfuzz::writeSeed(dir, "empty", M2Builder().build());
    qvfuzz::writeSeed(dir, "skeleton", M2Builder()
                             .globalSequence(800)
                             .sequence(0, 0, 1000)
                             .sequence(4, 1000, 1500, 1)
                             .bone(-1, {0, 0, 0})
                             .translation(0, {{0, {0, 0, 0}}, {500, {0, 0, 1}}, {1000, {0, 0, 0}}})
                             .rotation(1, {{0, {0, 0, 0, 1}}, {500, {0, 0, 1, 0}}})
                             .bone(0, {0, 0, 1})
                             .scale(0, {{0, {1, 1, 1}, {0, 0, 1}, {1, 0, 0}}, {1000, {2, 2, 2}}}, M2Interp::Hermite)
                             .bone(1, {0, 1, 1})
                             .translation(qvtest::GlobalSeq{0}, {{0, {0, 0, 0}}, {400, {1, 0, 0}}}, M2Interp::Bezier)
                             .build());
    qvfuzz::writeSeed(dir, "mesh", M2Builder()
                         .name("Seed")
                         .sequence(0, 0, 1000)
                         .bone(-1, {0, 0, 0})
                         .submesh(0)
                         .vertex({0, 0, 0})
                         .vertex({1, 0, 0})
                         .vertex({0, 1, 0})
                         .triangle(0, 1, 2)
                         .texture(0, "A.blp")
                         .texture(11)
                         .renderFlags(0, 1)
                         .texUnit(0, 0, 0, 0)
                         .color({{0, {1, 0, 0}}, {500, {0, 1, 0}}}, {{0, 0x7FFF}, {500, 0}})
                         .transparency({{0, 0x4000}})
                         .attachment(1, 0, {0, 0, 1})
                         .build());
    return 0;
}
