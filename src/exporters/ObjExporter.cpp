#include "exporters/ObjExporter.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <locale>
#include <system_error>

#include "exporters/SpriteExporter.h"
#include "exporters/TextureReadback.h"

namespace tavi::exporters {

namespace {

// Only the diagonal and the translation are looked at: a transform that merely rotates has a
// diagonal entry other than 1 and is applied.
bool countsAsIdentity(const mg_mat4& t) {
    return t.m[0] == 1.0f && t.m[5] == 1.0f && t.m[10] == 1.0f && t.m[12] == 0.0f && t.m[13] == 0.0f &&
           t.m[14] == 0.0f;
}

// Text files in the C locale, whatever the process locale says about decimal points.
bool openText(std::ofstream& out, const std::string& path) {
    out.open(path, std::ios::out | std::ios::trunc);
    out.imbue(std::locale::classic());
    return out.is_open();
}

// True when everything written reached the file.
bool closeText(std::ofstream& out) {
    out.flush();
    const bool ok = out.good();
    out.close();
    return ok && !out.fail();
}

}  // namespace

void ObjExporter::collectMaterials(const ModelRenderer& r, const std::string& prefix, MaterialMap& materials,
                                   TextureFileMap& textureFiles, int& counter) {
    for (const M2TexUnit& unit : r.texUnits) {
        const size_t g = unit.submeshIndex;
        if (g >= r.geosets.size() || materials.count(g)) continue;
        const GeosetMesh& geoset = r.geosets[g];
        if (!geoset.visible || geoset.vertexCount <= 0) continue;

        GeosetMaterial material;
        if (unit.textureIndex < r.textureLookup.size() && r.textureLookup[unit.textureIndex] >= 0) {
            const mg_texture_t texture = r.resolveTexture(uint32_t(r.textureLookup[unit.textureIndex]));
            if (texture.id != 0) {
                auto it = textureFiles.find(texture.id);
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

uint64_t ObjExporter::writeRendererGeosets(std::ostream& out, const ModelRenderer& r, const MaterialMap& materials,
                                           const mg_mat4& transform, const std::string& groupName,
                                           uint64_t firstVertex) {
    const bool identity = countsAsIdentity(transform);
    uint64_t base = firstVertex;
    for (size_t gi = 0; gi < r.geosets.size(); ++gi) {
        const GeosetMesh& g = r.geosets[gi];
        if (!g.visible || g.vertexCount <= 0) continue;
        const auto found = materials.find(gi);
        const std::string& material = found != materials.end() ? found->second.name : std::string("default");
        // The renderer keeps the counts and the lists equal; the lists bound every read.
        const size_t vertexCount = std::min(size_t(g.vertexCount), g.vertices.size());
        const size_t indexCount = std::min(size_t(std::max(g.indexCount, 0)), g.indices.size());

        out << "# " << groupName << " geoset " << g.id << " (" << g.vertexCount << " verts, " << g.indexCount / 3
            << " tris)\n";
        out << "g " << groupName << "_gs" << g.id << "\n";
        out << "usemtl " << material << "\n";
        for (size_t j = 0; j < vertexCount; ++j) {
            const float* p = g.vertices[j].position;
            mg_vec3 v = {p[0], p[1], p[2]};
            if (!identity) v = mg_mat4_transform_point(transform, v);
            out << "v " << v.x << " " << v.y << " " << v.z << "\n";
        }
        for (size_t j = 0; j < vertexCount; ++j) {
            const float* nv = g.vertices[j].normal;
            mg_vec3 n = {nv[0], nv[1], nv[2]};
            if (!identity) {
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
        for (size_t k = 0; k + 2 < indexCount; k += 3) {
            out << "f";
            for (size_t c = 0; c < 3; ++c) {
                const uint64_t n = base + g.indices[k + c];
                out << " " << n << "/" << n << "/" << n;
            }
            out << "\n";
        }
        out << "\n";
        base += vertexCount;
    }
    return base;
}

bool ObjExporter::exportObj(const std::string& dir, const std::string& stem, const ModelRenderer& host,
                            const std::vector<AttachmentExportInfo>& attachments, const CpuTextureImage* cpuTexture) {
    if (!host.isLoaded()) {
        log.error("No model loaded");
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);  // a failure shows up when the files are opened

    const auto usable = [](const AttachmentExportInfo& a) { return a.renderer && a.renderer->isLoaded(); };
    TextureFileMap textureFiles;
    int counter = 0;
    MaterialMap hostMaterials;
    collectMaterials(host, stem, hostMaterials, textureFiles, counter);
    std::vector<MaterialMap> attachmentMaterials(attachments.size());
    for (size_t i = 0; i < attachments.size(); ++i)
        if (usable(attachments[i]))
            collectMaterials(*attachments[i].renderer, stem + "_" + attachments[i].name, attachmentMaterials[i],
                             textureFiles, counter);

    const auto textureWithId = [&](uint32_t id) {
        for (const auto& [g, m] : hostMaterials)
            if (m.texture.id == id) return m.texture;
        for (const MaterialMap& map : attachmentMaterials)
            for (const auto& [g, m] : map)
                if (m.texture.id == id) return m.texture;
        return mg_texture_t{};
    };
    for (const auto& [id, file] : textureFiles) {
        const std::string path = dir + "/" + file;
        bool saved = false;
        if (cpuTexture && cpuTexture->textureId == id) {
            const CpuTextureImage& image = *cpuTexture;
            saved = image.width > 0 && image.height > 0 &&
                    image.rgba.size() >= size_t(image.width) * size_t(image.height) * 4 &&
                    encodePngFile(path, image.width, image.height, image.rgba.data());
        } else {
            saved = saveTexturePng(path, textureWithId(id));
        }
        if (saved)
            log.info("Saved texture: %s", path.c_str());
        else
            log.warn("Failed to save texture: %s", path.c_str());
    }

    const std::string mtlPath = dir + "/" + stem + ".mtl";
    std::ofstream mtl;
    if (!openText(mtl, mtlPath)) {
        log.error("Failed to open MTL: %s", mtlPath.c_str());
        return false;
    }
    mtl << "# Quorvane - MTL export\n# Model: " << stem << "\n\n";
    const auto writeMaterials = [&mtl](const MaterialMap& materials) {
        for (const auto& [g, m] : materials) {
            mtl << "newmtl " << m.name << "\nKa 1.0 1.0 1.0\nKd 1.0 1.0 1.0\nKs 0.0 0.0 0.0\nd 1.0\nillum 1\n";
            if (!m.textureFile.empty()) mtl << "map_Kd " << m.textureFile << "\n";
            mtl << "\n";
        }
    };
    writeMaterials(hostMaterials);
    for (const MaterialMap& materials : attachmentMaterials) writeMaterials(materials);
    if (!closeText(mtl)) {
        log.error("Failed to write MTL: %s", mtlPath.c_str());
        return false;
    }
    log.info("MTL written: %s", mtlPath.c_str());

    const std::string objPath = dir + "/" + stem + ".obj";
    std::ofstream obj;
    if (!openText(obj, objPath)) {
        log.error("Failed to open OBJ: %s", objPath.c_str());
        return false;
    }
    obj << "# Quorvane - OBJ export\n# Model: " << stem << "\nmtllib " << stem << ".mtl\n\n";
    uint64_t next = writeRendererGeosets(obj, host, hostMaterials, mg_mat4_identity(), stem, 1);
    for (size_t i = 0; i < attachments.size(); ++i)
        if (usable(attachments[i]))
            next = writeRendererGeosets(obj, *attachments[i].renderer, attachmentMaterials[i],
                                        attachments[i].transform, attachments[i].name, next);
    if (!closeText(obj)) {
        log.error("Failed to write OBJ: %s", objPath.c_str());
        return false;
    }
    log.info("OBJ exported: %s (%zu attachments)", objPath.c_str(), attachments.size());
    return true;
}

}  // namespace tavi::exporters
