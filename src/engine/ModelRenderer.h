// ModelRenderer: draws one parsed M2Model: a dynamic GPU mesh per submesh of view 0, texture
// units mapped to blend, cull and depth-write state, colour and transparency tracks as a colour
// multiplier, CPU skinning that rewrites the vertex buffers, per-geoset visibility and an
// optional bone-weight display. The CPU half (geosets, skinning) is GeosetBuilder.h.
//
// Texture wrapping: each pass sets the bound texture's wrap from the flags of the texture
// record it fills (bit 0 repeats along u, bit 1 along v; clamped otherwise), for loaded and
// replaceable textures alike. A texture made with OwnedTexture::clampEdges is clamped in
// every pass whatever the record says.
//
// Ownership: the renderer owns its meshes, shader and fallback texture and shares the model's
// textures through std::shared_ptr<OwnedTexture>. The M2Model is NOT owned and must outlive
// every load/draw/updateSkinning call. Movable, not copyable. Main thread only, GL context
// current for everything except the visibility setters and the accessors.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/AnimBlockEvaluator.h"
#include "engine/BoneCalculator.h"
#include "engine/GeosetMesh.h"
#include "engine/IRenderable.h"
#include "engine/M2Model.h"
#include "util/OwnedTexture.h"
#include "minigl/mg_gpu.h"

namespace tavi {

class ModelRenderer : public IRenderable {
public:
    ModelRenderer() = default;
    ~ModelRenderer() override;
    ModelRenderer(ModelRenderer&& other) noexcept;
    ModelRenderer& operator=(ModelRenderer&& other) noexcept;
    ModelRenderer(const ModelRenderer&) = delete;
    ModelRenderer& operator=(const ModelRenderer&) = delete;

    // textures: one slot per model texture index (null where none); taken over.
    bool load(const M2Model& model, std::vector<std::shared_ptr<OwnedTexture>> textures);
    void unload();

    // IRenderable: drawAnimated with the state stored by setAnimState.
    void draw(const mg_mat4& mvp) override;
    tavi::util::BoundingBox boundingBox() const override { return bounds; }
    bool isLoaded() const override { return loaded; }

    // Characters and attachments call this directly with their own animation state. Colour and
    // transparency tracks follow the clock rule of AnimBlockEvaluator.h.
    void drawAnimated(const mg_mat4& mvp, int animIndex, uint32_t animTimeMs, uint32_t globalTimeMs);
    void setAnimState(int animIndex, uint32_t animTimeMs, uint32_t globalTimeMs);

    // Rewrites and re-uploads every skinned geoset from its bind pose.
    void updateSkinning(const std::vector<BoneState>& bones);

    // Replaceable texture for the record's type, else the loaded texture, else white.
    mg_texture_t resolveTexture(uint32_t textureIndex) const;
    void setReplaceableTexture(uint32_t type, std::shared_ptr<OwnedTexture> texture);

    void setGeosetVisible(uint16_t id, bool visible);
    void setAllGeosetsVisible(bool visible);
    void applyDefaultGeosets();                                // 0 and every id ending in 01
    void setGeosetGroupActive(uint16_t group, uint16_t geosetId);  // one id of [group*100, +100)

    // Vertex colours from the influence of one bone (or the larger of two) as a blue-to-red ramp.
    void updateWeightColors(int bone);
    void updateWeightColors(int bone, int secondBone);

    // Read by the exporters; written only by the renderer itself.
    std::vector<GeosetMesh> geosets;
    std::vector<std::shared_ptr<OwnedTexture>> textures;
    std::unordered_map<uint32_t, std::shared_ptr<OwnedTexture>> replaceableTextures;  // by type
    std::vector<M2TexUnit> texUnits;
    std::vector<M2RenderFlags> renderFlags;
    std::vector<int16_t> textureLookup;
    std::vector<M2Model::TextureInfo> textureInfos;
    const M2Model* model = nullptr;
    mg_shader_t shader = {};
    tavi::util::BoundingBox bounds = {};
    std::shared_ptr<OwnedTexture> fallbackTexture;
    bool loaded = false;
    bool lighting = false;     // uLighting, copied from the interface every frame
    bool weightPaint = false;  // uWeightPaint: show the weight colours instead of the texture
    int animIndex = 0;
    uint32_t animTimeMs = 0;    // colour and transparency tracks of the animation run on this
    uint32_t globalTimeMs = 0;  // and those on a global sequence on this

private:
    void uploadGeosets();  // the GPU meshes of the geosets buildGeosets made
    void drawPass(size_t unitIndex, uint16_t blendMode, const TrackTime& when);
    const OwnedTexture* resolveOwned(uint32_t textureIndex) const;  // what resolveTexture returns
    void writeWeightColors(int bone, int secondBone);
    void takeFrom(ModelRenderer& other);
};

}  // namespace tavi
