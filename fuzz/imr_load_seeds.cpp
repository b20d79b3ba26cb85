// Starting inputs for imr_load: files from the library's writer, from an empty model to one
// with every section, and one cut off inside its last section.
#include <string>
#include <vector>

#include "SeedWriter.h"
#include "imr/ImrFile.h"

namespace {

imrcpp::Model everySection() {
    imrcpp::Model m;
    m.name = "Seed";
    m.vertices.resize(3);
    m.vertices[1].position[0] = 1;
    m.vertices[2].position[1] = 1;
    m.indices = {0, 1, 2};
    m.submeshes = {{0, 3, 0, 3, 0}};
    m.materials.resize(2);
    m.materials[0].name = "tex_0";
    m.materials[0].textureData = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    m.materials[1].name = "plain";
    m.bones = {{-1, {0, 0, 0}, "root"}, {0, {0, 0, 1}, "bone_1"}};
    imrcpp::AnimationClip clip;
    clip.name = "Stand";
    for (uint32_t b = 0; b < 2; ++b) {
        imrcpp::BoneTrack t;
        t.boneIndex = b;
        t.keyframes.resize(2);
        t.keyframes[1].time = 1;
        clip.tracks.push_back(t);
    }
    m.clips = {clip};
    m.bounds = {{0, 0, 0}, {1, 1, 0}};
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string dir = argv[1];
    std::vector<uint8_t> full = imrcpp::saveImrToMemory(everySection());
    std::vector<uint8_t> cut(full.begin(), full.end() - 5);
    bool ok = qvfuzz::writeSeed(dir, "empty.imr", imrcpp::saveImrToMemory(imrcpp::Model{}));
    ok &= qvfuzz::writeSeed(dir, "full.imr", full);
    ok &= qvfuzz::writeSeed(dir, "cut.imr", cut);
    return ok ? 0 : 1;
}
