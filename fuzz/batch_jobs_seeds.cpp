// Starting inputs for batch_jobs: the grammar's every word, quoting, comments and broken lines.
#include <string>

#include "SeedWriter.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string dir = argv[1];
    // Adjacent literals join into one seed, so a comma, not a line end, parts two seeds. The fifth
    // holds a NUL and so gives its length: built from the pointer alone, it would stop after
    // "model ". Its 38 bytes end at "sheet", without the last newline.
    const std::string seeds[] = {
        "# jobs\nmodel Creature\\Wolf\\Wolf.m2 png size=256 camera=IsometricSE supersample=2 strip frames=16 "
        "size=128 anim=Walk grid sheet dirs=8 frames=16 size=128 anim=Walk ortho frontal no-meta\n",
        "npc 2231 gltf animated all-anims anim=\"Stand (var 1)\" obj scale=2.5 imr anim-only\r\n"
        "item 25 png\n\tcharacter chars/a.chr imr static\n",
        "character model=\"Character\\Human\\Male\\HumanMale.m2\" race=1 gender=0 hair_style=2 chest=25 head=0 png\n",
        "model A.m2 pgn\nmodel\nnpc x png\nmodel \"open png\nmodel A.m2 png size=64 size=32 # c\n",
        std::string("model \x00\xff.m2 png camera=front\n\n\n#\nsheet\n", 38),
        "model A.m2 webp frames=12 size=96 anim=Walk camera=IsometricSE supersample=2 loop=3 ortho "
        "gif dirs=8 frontal loop=0 dither webp dirs=4 isometric\n",
        "model A.m2 gif camera=Front dirs=4\nmodel A.m2 webp dither\nmodel A.m2 gif frontal\nmodel A.m2 gif loop=65536\n",
        "npc 2 imr anim=\r#\nmodel \"A\rB.m2\" strip anim=\"Stand\r(var 1)\"\r\r\n",
    };
    int i = 0;
    // Names follow array position (seed0, seed1 and so on), so reordering the seeds renames their
    // files. The first failed write ends the run with 1 and leaves earlier files in place.
    for (const std::string& s : seeds)
        if (!qvfuzz::writeSeed(dir, "seed" + std::to_string(i++), s)) return 1;
    return 0;
}
