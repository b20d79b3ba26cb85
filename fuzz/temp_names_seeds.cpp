// Starting inputs for temp_names: temporary names of this and another host, damaged ones and
// ordinary file names.
#include <string>

#include "SeedWriter.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string dir = argv[1];
    const std::string seeds[] = {
        "Wolf.gltf.qvtmp~vm~12345~Ab3dEf", "Wolf.bin.qvtmp~other-host~1~XXXXXX", "Wolf.png",
        ".qvtmp~vm~1~abcdef", "a.qvtmp~~1~abcdef", "a.qvtmp~vm~~abcdef", "a.qvtmp~vm~99999999999~abcdef",
        "a.qvtmp~vm~0~abcdef", "a.qvtmp~vm~12~abcde", "a.qvtmp~vm~12~abcdefg", std::string("a\0.qvtmp~vm~1~abcdef", 20),
    };
    int i = 0;
    for (const std::string& s : seeds)
        if (!qvfuzz::writeSeed(dir, "seed" + std::to_string(i++), s)) return 1;
    return 0;
}
