// IMR file images of any content. Whatever loads must stay within what the input could
// describe (no list longer than the input has bytes, so a lying count cannot allocate), and
// writing it out and reading that back must give the same bytes again. Replays one file when
// given its path, as every libFuzzer target does.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "imr/ImrFile.h"

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto m = imrcpp::loadImrFromMemory(data, size);
    if (!m) return 0;
    require(m->vertices.size() <= size && m->indices.size() <= size && m->submeshes.size() <= size &&
            m->materials.size() <= size && m->bones.size() <= size && m->clips.size() <= size);
    for (const auto& c : m->clips) {
        require(c.tracks.size() <= size);
        for (const auto& t : c.tracks) require(t.keyframes.size() <= size);
    }
    const std::vector<uint8_t> once = imrcpp::saveImrToMemory(*m);
    auto again = imrcpp::loadImrFromMemory(once.data(), once.size());
    require(again && imrcpp::saveImrToMemory(*again) == once);
    return 0;
}
