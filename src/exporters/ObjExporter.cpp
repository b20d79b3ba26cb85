/*
 * Builds an OBJ export entirely in memory, then puts it on disk. prepare gives visible geosets
 * their materials, host before attachments, with one texture-to-file map and one counter running
 * through them all; it then reads the textures and renders the library and the geometry to text.
 * Reading comes before the library text, because a texture without pixels is struck from the
 * materials there. write works from the resulting ObjFiles alone and touches no renderer, and
 * exportObj runs the two in turn.
 */
#include "exporters/ObjExporter.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <locale>
#include <sstream>
#include <system_error>

#include "exporters/ExportFiles.h"
#include "exporters/TextureReadback.h"

namespace tavi::exporters {

using tavi::util::Outcome;

namespace {

// Only the diagonal and the translation are looked at: a transform that merely rotates has a
// diagonal entry other than 1 and is applied.
bool countsAsIdentity(const mg_mat4& t) {
    // The comparison is exact: an entry off by the least rounding makes the transform count as
    // real, and it is applied. Elements 0, 5 and 10 are the diagonal, 12 to 14 the translation.
    return t.m[0] == 1.0f && t.m[5] == 1.0f && t.m[10] == 1.0f && t.m[12] == 0.0f && t.m[13] == 0.0f &&
           t.m[14] == 0.0f;
}

// `dir`/`name` written whole with `text`; a failure, with an error line naming the `kind` of
// file, when it cannot be begun or not all of it reaches the disk.
Outcome writeTextFile(ExportFiles& files, const tavi::util::Logger& log, const std::string& dir,
                      const std::string& name, const char* kind, const std::string& text) {
    const std::string path = dir + "/" + name;
    // Tells the two log lines apart; the caller gets the same short message either way.
    bool opened = false;
    if (files.write(path, text, &opened)) return Outcome::ok();
    if (opened)
        log.error("Failed to write %s: %s", kind, path.c_str());
    else
        log.error("Failed to open %s: %s", kind, path.c_str());
    return Outcome::failure("could not write " + name);
}

// Text in the C locale, whatever the process locale says about decimal points.
template <typename Write>
std::string textOf(Write write) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    write(out);
    return out.str();
}

// Materials of `materials` whose texture is `id` lose it.
void dropTexture(ObjExporter::MaterialMap& materials, uint32_t id) {
    // The material's name stays, since usemtl lines refer to it; only the picture goes.
    // collectMaterials puts only non-zero ids in the file map, so materials already without a
    // texture are not matched here.
    for (auto& [g, m] : materials) {
        if (m.texture.id != id) continue;
        m.texture = {};
        m.textureFile.clear();
    }
}

void writeMaterialLibrary(std::ostream& mtl, const std::string& stem, const ObjExporter::MaterialMap& host,
                          const std::vector<ObjExporter::MaterialMap>& attachments) {
    mtl << "# Quorvane - MTL export\n# Model: " << stem << "\n\n";
    const auto writeMaterials = [&mtl](const ObjExporter::MaterialMap& materials) {
        for (const auto& [g, m] : materials) {
            mtl << "newmtl " << m.name << "\nKa 1.0 1.0 1.0\nKd 1.0 1.0 1.0\nKs 0.0 0.0 0.0\nd 1.0\nillum 1\n";
            if (!m.textureFile.empty()) mtl << "map_Kd " << m.textureFile << "\n";
            mtl << "\n";
        }
    };
    writeMaterials(host);
    for (const ObjExporter::MaterialMap& materials : attachments) writeMaterials(materials);
}

}  // namespace

// Leaves a material for every visible geoset that has vertices, in two passes: the texture units
// first, then a default for geosets that no unit named. Host and attachments must be given the
// same file map and counter, so that a shared texture becomes one file and the generated numbers
// do not repeat.
void ObjExporter::collectMaterials(const ModelRenderer& r, const std::string& prefix, MaterialMap& materials,
                                   TextureFileMap& textureFiles, int& counter) {
    for (const M2TexUnit& unit : r.texUnits) {
        const size_t g = unit.submeshIndex;
        // The first unit of a geoset wins, whether or not its texture resolved, because a material
        // is stored in both cases.
        if (g >= r.geosets.size() || materials.count(g)) continue;
        const GeosetMesh& geoset = r.geosets[g];
        if (!geoset.visible || geoset.vertexCount <= 0) continue;

        GeosetMaterial material;
        if (unit.textureIndex < r.textureLookup.size() && r.textureLookup[unit.textureIndex] >= 0) {
            const mg_texture_t texture = r.resolveTexture(uint32_t(r.textureLookup[unit.textureIndex]));
            if (texture.id != 0) {
                auto it = textureFiles.find(texture.id);
                // The file is named after the model that first used the texture and the counter at
                // that moment. The counter goes up per material, not per file: if the first two
                // geosets share a texture and the third has its own, the files are _tex0.png and
                // _tex2.png while the materials run _mat0, _mat1, _mat2.
                if (it == textureFiles.end())
                    it = textureFiles.emplace(texture.id, prefix + "_tex" + std::to_string(counter) + ".png").first;
                material.textureFile = it->second;
                material.texture = texture;
            }
        }
        material.name = prefix + "_mat" + std::to_string(counter) + "_gs" + std::to_string(geoset.id);
        materials.emplace(g, std::move(material));
        ++counter;
    }
    for (size_t g = 0; g < r.geosets.size(); ++g) {
        const GeosetMesh& geoset = r.geosets[g];
        if (!geoset.visible || geoset.vertexCount <= 0 || materials.count(g)) continue;
        GeosetMaterial material;
        material.name = prefix + "_default_gs" + std::to_string(geoset.id);
        materials.emplace(g, std::move(material));
    }
}

// Returns the number of the next free vertex, to be passed as firstVertex of the following call.
// OBJ numbers vertices from 1 through the whole file, not per group: after a geoset of 100
// vertices starting at 1, index 0 of the next geoset is written as 101.
uint64_t ObjExporter::writeRendererGeosets(std::ostream& out, const ModelRenderer& r, const MaterialMap& materials,
                                           const mg_mat4& transform, const std::string& groupName,
                                           uint64_t firstVertex, float scale) {
    const bool identity = countsAsIdentity(transform);
    uint64_t base = firstVertex;
    for (size_t gi = 0; gi < r.geosets.size(); ++gi) {
        const GeosetMesh& g = r.geosets[gi];
        if (!g.visible || g.vertexCount <= 0) continue;
        const auto found = materials.find(gi);
        const std::string& material = found != materials.end() ? found->second.name : std::string("default");
        // The renderer keeps the counts and the lists equal; the lists bound every read.
        const size_t vertexCount = std::min(size_t(g.vertexCount), g.vertices.size());
        // A negative count is raised to 0 before the cast; as a size_t it would be huge and the
        // whole list would be taken.
        const size_t indexCount = std::min(size_t(std::max(g.indexCount, 0)), g.indices.size());

        out << "# " << groupName << " geoset " << g.id << " (" << g.vertexCount << " verts, " << g.indexCount / 3
            << " tris)\n";
        out << "g " << groupName << "_gs" << g.id << "\n";
        out << "usemtl " << material << "\n";
        for (size_t j = 0; j < vertexCount; ++j) {
            const float* p = g.vertices[j].position;
            mg_vec3 v = {p[0], p[1], p[2]};
            if (!identity) v = mg_mat4_transform_point(transform, v);
            // Scaling comes after the transform, so that an attachment's placement shrinks or
            // grows with the model: an offset of 2 at scale 0.5 ends at 1.
            if (scale != 1.0f) v = mg_vec3_scale(v, scale);
            out << "v " << v.x << " " << v.y << " " << v.z << "\n";
        }
        for (size_t j = 0; j < vertexCount; ++j) {
            const float* nv = g.vertices[j].normal;
            mg_vec3 n = {nv[0], nv[1], nv[2]};
            if (!identity) {
                // Normals get the transform but not `scale`. Dividing by the length brings them
                // back to unit size, and one of almost no length is written as zero, which avoids
                // dividing by it.
                n = mg_mat4_transform_dir(transform, n);
                const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
                n = length < 1e-8f ? mg_vec3{0, 0, 0} : mg_vec3{n.x / length, n.y / length, n.z / length};
            }
            out << "vn " << n.x << " " << n.y << " " << n.z << "\n";
        }
        for (size_t j = 0; j < vertexCount; ++j) {
            const float* t = g.vertices[j].texCoord;
            out << "vt " << t[0] << " " << 1.0f - t[1] << "\n";
        }
        // Stops before an incomplete triangle: 8 indices give k = 0 and 3, while k = 6 fails
        // because 6 + 2 is not below 8.
        for (size_t k = 0; k + 2 < indexCount; k += 3) {
            out << "f";
            for (size_t c = 0; c < 3; ++c) {
                // One number serves position, texture coordinate and normal, which holds because
                // the three loops above each write vertexCount lines.
                const uint64_t n = base + g.indices[k + c];
                out << " " << n << "/" << n << "/" << n;
            }
            out << "\n";
        }
        out << "\n";
        // Advances by the clamped count, the number of lines written, not by g.vertexCount;
        // otherwise a difference between the two would shift the faces of later geosets.
        base += vertexCount;
    }
    return base;
}

Outcome ObjExporter::exportObj(const std::string& dir, const std::string& stem, const ModelRenderer& host,
                               const std::vector<AttachmentExportInfo>& attachments, const CpuTextureImage* cpuTexture,
                               float scale) {
    ObjFiles files;
    if (Outcome prepared = prepare(dir, stem, host, attachments, cpuTexture, scale, files); !prepared) return prepared;
    return write(files);
}

Outcome ObjExporter::prepare(const std::string& dir, const std::string& stem, const ModelRenderer& host,
                             const std::vector<AttachmentExportInfo>& attachments, const CpuTextureImage* cpuTexture,
                             float scale, ObjFiles& files) const {
    if (!host.isLoaded()) {
        log.error("No model loaded");
        return Outcome::failure("no model loaded");
    }
    const auto usable = [](const AttachmentExportInfo& a) { return a.renderer && a.renderer->isLoaded(); };
    TextureFileMap textureFiles;
    int counter = 0;
    MaterialMap hostMaterials;
    collectMaterials(host, stem, hostMaterials, textureFiles, counter);
    // One map per attachment, left empty for those skipped, so both lists can be walked by the
    // same number.
    std::vector<MaterialMap> attachmentMaterials(attachments.size());
    for (size_t i = 0; i < attachments.size(); ++i)
        if (usable(attachments[i]))
            collectMaterials(*attachments[i].renderer, stem + "_" + attachments[i].name, attachmentMaterials[i],
                             textureFiles, counter);

    files.dir = dir;
    files.stem = stem;
    files.attachments = attachments.size();
    files.textures = readTextures(dir, textureFiles, hostMaterials, attachmentMaterials, cpuTexture);
    files.library =
        textOf([&](std::ostream& mtl) { writeMaterialLibrary(mtl, stem, hostMaterials, attachmentMaterials); });
    files.geometry = textOf([&](std::ostream& obj) {
        obj << "# Quorvane - OBJ export\n# Model: " << stem << "\nmtllib " << stem << ".mtl\n\n";
        uint64_t next = writeRendererGeosets(obj, host, hostMaterials, mg_mat4_identity(), stem, 1, scale);
        for (size_t i = 0; i < attachments.size(); ++i)
            if (usable(attachments[i]))
                next = writeRendererGeosets(obj, *attachments[i].renderer, attachmentMaterials[i],
                                            attachments[i].transform, attachments[i].name, next, scale);
    });
    return Outcome::ok();
}

Outcome ObjExporter::write(const ObjFiles& obj) const {
    std::error_code ec;
    std::filesystem::create_directories(obj.dir, ec);  // a failure shows up when the files are written
    // Textures, then the library naming them, then the OBJ naming the library: a file is on
    // disk only once what it names is.
    ExportFiles files;
    for (const auto& [file, image] : obj.textures) {
        const std::string path = obj.dir + "/" + file;
        if (!files.writePng(path, image.width, image.height, image.pixels.data())) {
            log.error("Failed to write texture: %s", path.c_str());
            return Outcome::failure("could not write " + file);
        }
        log.info("Saved texture: %s", path.c_str());
    }
    if (Outcome written = writeTextFile(files, log, obj.dir, obj.stem + ".mtl", "MTL", obj.library); !written)
        return written;
    log.info("MTL written: %s", (obj.dir + "/" + obj.stem + ".mtl").c_str());
    if (Outcome written = writeTextFile(files, log, obj.dir, obj.stem + ".obj", "OBJ", obj.geometry); !written)
        return written;
    // Reached only when the textures, the library and the OBJ have all been written; every earlier
    // return leaves without this call.
    files.keep();
    log.info("OBJ exported: %s (%zu attachments)", (obj.dir + "/" + obj.stem + ".obj").c_str(), obj.attachments);
    return Outcome::ok();
}

std::vector<std::pair<std::string, RgbaImage>> ObjExporter::readTextures(const std::string& dir,
                                                                         const TextureFileMap& textureFiles,
                                                                         MaterialMap& hostMaterials,
                                                                         std::vector<MaterialMap>& attachmentMaterials,
                                                                         const CpuTextureImage* cpuTexture) const {
    // The file map holds ids and names only; the handle needed for the read-back is found in a
    // material that collectMaterials stored under the same id. Textures dropped earlier in the
    // loop have other ids, so they do not disturb the search.
    const auto textureWithId = [&](uint32_t id) {
        for (const auto& [g, m] : hostMaterials)
            if (m.texture.id == id) return m.texture;
        for (const MaterialMap& map : attachmentMaterials)
            for (const auto& [g, m] : map)
                if (m.texture.id == id) return m.texture;
        return mg_texture_t{};
    };
    std::vector<std::pair<std::string, RgbaImage>> images;
    for (const auto& [id, file] : textureFiles) {
        RgbaImage image;
        // The supplied pixels stand in for the read-back of this one texture, so the GPU is not
        // asked for it.
        if (cpuTexture && cpuTexture->textureId == id)
            image = {cpuTexture->width, cpuTexture->height, cpuTexture->rgba};
        else
            image = readTextureImage(textureWithId(id));
        if (!image.complete()) {
            // Nothing to write: the materials are untextured rather than naming a missing file.
            log.warn("Failed to save texture: %s (no pixels to read back; its materials are untextured)",
                     (dir + "/" + file).c_str());
            // Host and attachments can share a texture, so it is cleared from all the maps.
            dropTexture(hostMaterials, id);
            for (MaterialMap& map : attachmentMaterials) dropTexture(map, id);
            continue;
        }
        images.emplace_back(file, std::move(image));
    }
    return images;
}

}  // namespace tavi::exporters
