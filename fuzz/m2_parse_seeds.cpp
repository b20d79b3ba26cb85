// Writes starting inputs for the m2_parse fuzz target into the folder given as argv[1]; with
// "large" as argv[2], only the input for the run with large inputs.
#include <cstdio>
#include <string>
#include <vector>

#include "SeedWriter.h"
#include "builders/M2Builder.h"

using qvtest::M2Builder;
using qvtest::M2Interp;

// About 1 MB: 1,000 bones sharing one 55,000-key track on a global sequence, read by all 64
// animations. Written only for the run with large inputs (a second argument "large"),
// so the ordinary run keeps its small inputs.
std::vector<uint8_t> longSharedTrack() {
    const uint32_t keys = 55000;
    std::vector<qvtest::Vec3Key> slide;
    for (uint32_t i = 0; i < keys; ++i) slide.push_back({2 * i, {float(i), 0, 0}});
    M2Builder b;
    b.globalSequence(2 * keys);
    for (uint16_t a = 0; a < 64; ++a) b.sequence(a, 1000u * a, 1000u * a + 900);
    b.bone(-1, {0, 0, 0}).translation(qvtest::GlobalSeq{0}, slide);
    for (int i = 1; i < 1000; ++i) b.bone(-1, {0, 0, 0}).sameTracksAs(0);
    return b.build();
}

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) return 2;
    const std::string dir = argv[1];
    if (argc == 3) return (std::string(argv[2]) == "large" && qvfuzz::writeSeed(dir, "long_track", longSharedTrack())) ? 0 : 2;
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
