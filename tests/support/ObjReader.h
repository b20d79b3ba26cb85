// ObjReader: a small Wavefront OBJ + MTL reader for the export tests, written from the file
// format (not from our writer): positions, texture coordinates, normals, groups with their
// material and faces, the material library with each material's diffuse map. readObjExport
// also checks what an importer relies on: every face corner in range, every used material
// defined, every map file present and decodable with stb_image. assimpInfo asks the Open Asset
// Import Library's command-line tool (assimp-utils), as a user's importer, what it reads.
// Header-only; test thread.
#pragma once

#include <stb_image.h>

#include "support/Process.h"
#include "support/TestSupport.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace qvtest {

struct ObjGroup {
    std::string name;
    std::string material;               // last usemtl seen in the group
    size_t firstPosition = 0;           // 1-based number of the first "v" after the "g" line
    size_t positions = 0;               // "v" lines inside the group
    std::vector<std::array<uint64_t, 9>> faces;  // v/vt/vn of three corners
};

struct ObjMaterial {
    std::string diffuseMap;  // map_Kd, empty when none
};

struct ObjExport {
    std::string mtllib;
    std::vector<std::array<float, 3>> positions, normals;
    std::vector<std::array<float, 2>> texCoords;
    std::vector<ObjGroup> groups;
    std::map<std::string, ObjMaterial> materials;  // from the MTL file
    std::vector<std::string> materialOrder;
    std::vector<std::string> problems;  // empty for a file an importer reads without complaint

    size_t faceCount() const {
        size_t n = 0;
        for (const ObjGroup& g : groups) n += g.faces.size();
        return n;
    }
    const ObjGroup* group(const std::string& name) const {
        for (const ObjGroup& g : groups)
            if (g.name == name) return &g;
        return nullptr;
    }
};

inline bool readCorner(const std::string& token, uint64_t* out) {
    std::istringstream in(token);
    char slash1 = 0, slash2 = 0;
    return bool(in >> out[0] >> slash1 >> out[1] >> slash2 >> out[2]) && slash1 == '/' && slash2 == '/' &&
           in.peek() == std::char_traits<char>::eof();
}

// Reads `dir`/`stem`.obj, the library it names and the maps that library names.
inline ObjExport readObjExport(const std::string& dir, const std::string& stem) {
    ObjExport out;
    std::ifstream obj(dir + "/" + stem + ".obj");
    if (!obj) {
        out.problems.push_back("no OBJ file");
        return out;
    }
    std::string line;
    while (std::getline(obj, line)) {
        std::istringstream in(line);
        std::string key;
        if (!(in >> key) || key[0] == '#') continue;
        if (key == "v" || key == "vn") {
            std::array<float, 3> p{};
            if (!(in >> p[0] >> p[1] >> p[2])) out.problems.push_back("bad line: " + line);
            (key == "v" ? out.positions : out.normals).push_back(p);
            if (key == "v" && !out.groups.empty()) ++out.groups.back().positions;
        } else if (key == "vt") {
            std::array<float, 2> t{};
            if (!(in >> t[0] >> t[1])) out.problems.push_back("bad line: " + line);
            out.texCoords.push_back(t);
        } else if (key == "g") {
            ObjGroup g;
            in >> g.name;
            g.firstPosition = out.positions.size() + 1;
            out.groups.push_back(g);
        } else if (key == "usemtl") {
            if (out.groups.empty()) out.groups.push_back({});
            in >> out.groups.back().material;
        } else if (key == "mtllib") {
            in >> out.mtllib;
        } else if (key == "f") {
            std::array<uint64_t, 9> f{};
            std::string corner;
            int corners = 0;
            while (in >> corner) {
                if (corners < 3 && !readCorner(corner, &f[size_t(corners) * 3])) out.problems.push_back("bad corner: " + line);
                ++corners;
            }
            if (corners != 3) out.problems.push_back("not a triangle: " + line);
            if (out.groups.empty()) out.groups.push_back({});
            out.groups.back().faces.push_back(f);
        } else {
            out.problems.push_back("unknown line: " + line);
        }
    }
    for (const ObjGroup& g : out.groups)
        for (const auto& f : g.faces)
            for (size_t c = 0; c < 3; ++c)
                if (f[c * 3] < 1 || f[c * 3] > out.positions.size() || f[c * 3 + 1] < 1 ||
                    f[c * 3 + 1] > out.texCoords.size() || f[c * 3 + 2] < 1 || f[c * 3 + 2] > out.normals.size())
                    out.problems.push_back("face corner out of range in " + g.name);

    std::ifstream mtl(dir + "/" + out.mtllib);
    if (out.mtllib.empty() || !mtl) out.problems.push_back("no MTL file '" + out.mtllib + "'");
    std::string current;
    while (std::getline(mtl, line)) {
        std::istringstream in(line);
        std::string key;
        if (!(in >> key) || key[0] == '#') continue;
        if (key == "newmtl") {
            in >> current;
            if (out.materials.count(current)) out.problems.push_back("material defined twice: " + current);
            out.materials[current];
            out.materialOrder.push_back(current);
        } else if (key == "map_Kd") {
            in >> out.materials[current].diffuseMap;
        } else if (key != "Ka" && key != "Kd" && key != "Ks" && key != "d" && key != "illum") {
            out.problems.push_back("unknown MTL line: " + line);
        }
    }
    for (const ObjGroup& g : out.groups)
        if (!out.materials.count(g.material)) out.problems.push_back("undefined material " + g.material);
    for (const auto& [name, m] : out.materials) {
        if (m.diffuseMap.empty()) continue;
        int w = 0, h = 0, n = 0;
        stbi_uc* px = stbi_load((dir + "/" + m.diffuseMap).c_str(), &w, &h, &n, 4);
        if (!px) out.problems.push_back("map of " + name + " does not decode: " + m.diffuseMap);
        stbi_image_free(px);
    }
    return out;
}

// What `assimp info` reports for a file it imports: the summary counts and the texture files
// its materials name. Empty when the tool is missing or refuses the file (`output` says why).
struct AssimpSummary {
    int meshes = -1, materials = -1, vertices = -1, faces = -1;
    std::vector<std::string> textureRefs;
};

inline std::optional<AssimpSummary> assimpInfo(const std::string& path, std::string* output = nullptr) {
    const std::string outPath = path + ".assimp.txt";
    std::optional<int> rc;
    if (std::filesystem::exists("/usr/bin/assimp")) {
        Process p({"/bin/sh", "-c", "/usr/bin/assimp info \"$1\" > \"$2\" 2>&1", "sh", path, outPath}, {},
                  outPath + ".stderr");
        rc = p.wait(60);
    }
    const std::string text = rc ? readFile(outPath) : "assimp is not installed (scripts/setup.sh installs assimp-utils)";
    std::filesystem::remove(outPath);
    std::filesystem::remove(outPath + ".stderr");
    if (output) *output = text;
    if (!rc || *rc != 0 || text.find("Importing file ...                   OK") == std::string::npos) return std::nullopt;

    AssimpSummary s;
    std::istringstream in(text);
    std::string line;
    bool refs = false;
    const auto count = [&line](const char* key, int& to) {
        int n = 0;
        if (line.rfind(key, 0) == 0 && (std::istringstream(line.substr(std::string(key).size())) >> n)) to = n;
    };
    while (std::getline(in, line)) {
        if (refs) {
            const size_t a = line.find('\''), b = line.rfind('\'');
            if (a == std::string::npos || b == a) {
                refs = false;
            } else {
                s.textureRefs.push_back(line.substr(a + 1, b - a - 1));
                continue;
            }
        }
        count("Meshes:", s.meshes);
        count("Materials:", s.materials);
        count("Vertices:", s.vertices);
        count("Faces:", s.faces);
        if (line.rfind("Texture Refs:", 0) == 0) refs = true;
    }
    return s;
}

}  // namespace qvtest
