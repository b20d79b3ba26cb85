// ObjExporter: writes the model on screen, in its current pose, as Wavefront OBJ with an MTL
// material library and one PNG per GPU texture. Positions and normals are the renderer's render
// vertices, which its CPU skinning keeps in the pose the viewport shows; attached models follow
// as further groups, each placed by its own transform. Only visible geosets with vertices are
// written. No skeleton and no animation; positions may be scaled (the export panel's Scale).
// The PNGs, the MTL and the OBJ are written as one set (ExportFiles): all of them or none.
// Two steps, which exportObj runs one after the other: prepare() reads the textures back and
// makes the texts (an ObjFiles value), write() puts the files on disk.
//
// Borrows the renderers for the call and keeps nothing between calls; create one per export.
// prepare() and exportObj on the main thread with the GL context current: textures are read
// back from the GPU (except one the caller already holds on the CPU, see exportObj). write()
// touches no GL and no renderer: any thread.
//
// Axes: the viewer's Y-up world axes, as the renderer holds them; texture v is flipped (1 - v).
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "util/Logger.h"
#include "util/Outcome.h"
#include "engine/ModelRenderer.h"
#include "exporters/TextureReadback.h"
#include "minigl/mg_gpu.h"
#include "minigl/mg_math.h"

namespace tavi::exporters {

// One attached model, placed in the host model's space by `transform` (the dispatcher builds it
// from the host bone and the attachment offset).
struct AttachmentExportInfo {
    const ModelRenderer* renderer = nullptr;  // not owned; null or not loaded: skipped everywhere
    mg_mat4 transform = mg_mat4_identity();
    std::string name;  // group name, and material / texture prefix after the file stem
};

// One OBJ export ready to be written: every texture read back, the MTL and the OBJ as text.
struct ObjFiles {
    std::string dir, stem;
    std::vector<std::pair<std::string, RgbaImage>> textures;  // file name in `dir`, pixels
    std::string library;   // stem.mtl
    std::string geometry;  // stem.obj
    size_t attachments = 0;
};

class ObjExporter {
public:
    struct GeosetMaterial {
        std::string name;
        std::string textureFile;  // PNG file name; empty when untextured
        mg_texture_t texture = {};  // id 0 when untextured
    };
    using MaterialMap = std::map<size_t, GeosetMaterial>;   // geoset index -> its material
    using TextureFileMap = std::map<uint32_t, std::string>;  // GPU texture id -> PNG file name

    // Writes `outputDir`/`stem`.obj, .mtl and the PNGs; ok when all of them were written. A
    // texture without pixels to read back is a warning: its materials are untextured. A
    // failure, with an error line, says "no model loaded" or "could not write <file>" (a PNG,
    // the .mtl or the .obj), and leaves none of the files behind. `cpuTexture` (may be null)
    // replaces one texture's read-back, see CpuTextureImage (TextureReadback.h). Every position
    // is multiplied by `scale` (after an attachment's transform); normals stay as they are.
    tavi::util::Outcome exportObj(const std::string& outputDir, const std::string& stem, const ModelRenderer& host,
                                  const std::vector<AttachmentExportInfo>& attachments,
                                  const CpuTextureImage* cpuTexture = nullptr, float scale = 1.0f);
    // The first step of exportObj, into `files`: "no model loaded" for a host not loaded.
    tavi::util::Outcome prepare(const std::string& outputDir, const std::string& stem, const ModelRenderer& host,
                                const std::vector<AttachmentExportInfo>& attachments, const CpuTextureImage* cpuTexture,
                                float scale, ObjFiles& files) const;
    // The second: the folder made, then the PNGs, the MTL and the OBJ; exportObj's failures.
    tavi::util::Outcome write(const ObjFiles& files) const;

    // One material per visible geoset with vertices: the first texture unit naming the geoset
    // picks it; a geoset no unit names gets "<prefix>_default_gs<id>" without a texture.
    // `counter` numbers materials and new texture files and is shared across renderers.
    static void collectMaterials(const ModelRenderer& renderer, const std::string& prefix, MaterialMap& materials,
                                 TextureFileMap& textureFiles, int& counter);
    // Groups of the visible geosets, vertices moved by `transform` (skipped when it counts as
    // the identity), then multiplied by `scale`; returns the vertex number after the last one
    // written.
    static uint64_t writeRendererGeosets(std::ostream& out, const ModelRenderer& renderer,
                                         const MaterialMap& materials, const mg_mat4& transform,
                                         const std::string& groupName, uint64_t firstVertex, float scale = 1.0f);

private:
    // The pixels of each texture file, from the caller's CPU image or the read-back, in file
    // order. A texture with no pixels is a warning and leaves the materials that used it
    // untextured.
    std::vector<std::pair<std::string, RgbaImage>> readTextures(const std::string& dir,
                                                                const TextureFileMap& textureFiles,
                                                                MaterialMap& hostMaterials,
                                                                std::vector<MaterialMap>& attachmentMaterials,
                                                                const CpuTextureImage* cpuTexture) const;

    tavi::util::Logger log{"ObjExporter", 1};
};

}  // namespace tavi::exporters
