/*
 * Draws an M2 model with OpenGL from a copy of the tables of view 0 and one mesh per geoset.
 * load() builds and uploads the meshes; drawAnimated() sorts the texture units into opaque and
 * blended lists and sends them through drawPass(), which picks texture, colour and blend state.
 * Skinning and weight painting change the geosets' vertices in memory and upload them again, so a
 * pose must be applied before the draw that shows it. Colour and transparency tracks are read from
 * the caller's M2Model during drawing; only a pointer to it is kept, so it must stay alive and in
 * place until unload().
 */
#include "engine/ModelRenderer.h"

#include <glad/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>

#include "engine/AnimBlockEvaluator.h"
#include "engine/GeosetBuilder.h"
#include "util/Logger.h"

namespace tavi {

namespace {

const tavi::util::Logger s_log{"ModelRenderer", 0};

// The attribute locations 0 to 3 must match the order of the table in gpuVertexLayout(). Positions
// arrive already skinned, and no model matrix is applied, so vWorldPos is in the model's own space
// and uViewPos has to be given in that space too.
const char* const VERTEX_SOURCE =
    "#version 330 core\n"
    "layout(location = 0) in vec3 aPos;\n"
    "layout(location = 1) in vec3 aNormal;\n"
    "layout(location = 2) in vec2 aTexCoord;\n"
    "layout(location = 3) in vec3 aColor;\n"
    "uniform mat4 uMVP;\n"
    "uniform mat3 uNormalMat;\n"
    "out vec3 vNormal;\n"
    "out vec3 vWorldPos;\n"
    "out vec2 vTexCoord;\n"
    "out vec3 vColor;\n"
    "void main() {\n"
    "    gl_Position = uMVP * vec4(aPos, 1.0);\n"
    "    vWorldPos = aPos;\n"
    "    vNormal = normalize(uNormalMat * aNormal);\n"
    "    vTexCoord = aTexCoord;\n"
    "    vColor = aColor;\n"
    "}\n";

// Weight painting returns early and ignores texture, alpha test and colorMod. Otherwise the alpha
// test sees the alpha after colorMod: texel 0.9 times 0.7 gives 0.63, which fails a threshold of
// 0.7, while a negative threshold switches the test off. A surface facing straight away from the
// light gets 0.15 + 0.1 = 0.25, because diff and wrap are never both above zero. uOpaque sets
// alpha to 1 last, so the test still sees the real alpha.
const char* const FRAGMENT_SOURCE =
    "#version 330 core\n"
    "in vec3 vNormal;\n"
    "in vec3 vWorldPos;\n"
    "in vec2 vTexCoord;\n"
    "in vec3 vColor;\n"
    "out vec4 fragColor;\n"
    "uniform sampler2D uTexture;\n"
    "uniform float alphaTest;\n"
    "uniform vec4 colorMod;\n"
    "uniform int uLighting;\n"
    "uniform vec3 uLightDir;\n"
    "uniform vec3 uViewPos;\n"
    "uniform int uWeightPaint;\n"
    "uniform int uOpaque;\n"
    "void main() {\n"
    "    if (uWeightPaint != 0) {\n"
    "        vec3 N = normalize(vNormal);\n"
    "        float light = 0.3 + 0.7 * max(dot(N, normalize(vec3(0.4, 0.8, 0.5))), 0.0);\n"
    "        fragColor = vec4(vColor * light, 1.0);\n"
    "        return;\n"
    "    }\n"
    "    vec4 texel = texture(uTexture, vTexCoord);\n"
    "    vec4 result = texel;\n"
    "    result.rgb *= colorMod.rgb;\n"
    "    result.a *= colorMod.a;\n"
    "    if (alphaTest >= 0.0 && result.a < alphaTest) discard;\n"
    "    if (uLighting != 0) {\n"
    "        vec3 N = normalize(vNormal);\n"
    "        vec3 L = normalize(uLightDir);\n"
    "        vec3 V = normalize(uViewPos - vWorldPos);\n"
    "        vec3 H = normalize(L + V);\n"
    "        float ambient = 0.15;\n"
    "        float diff = max(dot(N, L), 0.0) * 0.7;\n"
    "        float spec = pow(max(dot(N, H), 0.0), 32.0) * 0.3;\n"
    "        float wrap = max(dot(N, -L), 0.0) * 0.1;\n"
    "        float lighting = ambient + diff + spec + wrap;\n"
    "        result.rgb *= lighting;\n"
    "    }\n"
    "    if (uOpaque != 0) result.a = 1.0;\n"
    "    fragColor = result;\n"
    "}\n";

// Render-flag bits and blend modes of the M2 format that the renderer honours.
constexpr uint16_t FLAG_TWO_SIDED = 0x4;
constexpr uint16_t FLAG_NO_DEPTH_WRITE = 0x10;
constexpr uint16_t BLEND_ALPHA_KEY = 1;  // opaque with alpha test
constexpr float ALPHA_KEY_THRESHOLD = 0.7f;
constexpr float ALPHA_ONE = 32767.0f;  // 0x7FFF in the i16 alpha and transparency tracks
// Texture record flags: the texture repeats along u (x) and v (y); otherwise it is clamped.
constexpr uint32_t TEXTURE_WRAP_X = 0x1;
constexpr uint32_t TEXTURE_WRAP_Y = 0x2;

// Describes GpuVertex to the mesh layer. Offsets and stride come from the struct itself, so moving
// a field inside GpuVertex needs no change here, but a new or resized field does.
mg_layout_t gpuVertexLayout() {
    mg_layout_t layout = {};
    const struct {
        int size;
        size_t offset;
    } attribs[4] = {{3, offsetof(GpuVertex, position)},
                    {3, offsetof(GpuVertex, normal)},
                    {2, offsetof(GpuVertex, texCoord)},
                    {3, offsetof(GpuVertex, color)}};
    for (int i = 0; i < 4; ++i) {
        // The index is the shader location, so the order of the table is position, normal, texture
        // coordinate, colour.
        layout.attribs[i].index = (uint32_t)i;
        layout.attribs[i].size = attribs[i].size;
        layout.attribs[i].type = GL_FLOAT;
        layout.attribs[i].normalized = 0;
        layout.attribs[i].stride = (int32_t)sizeof(GpuVertex);
        layout.attribs[i].offset = attribs[i].offset;
        layout.attribs[i].integer = 0;
    }
    layout.count = 4;
    layout.vertex_size = (int32_t)sizeof(GpuVertex);
    return layout;
}

// Weight ramp: blue (0) -> cyan -> green -> yellow -> red (1).
void weightRamp(float v, float out[3]) {
    if (v < 0.0f) {
        out[0] = 0.0f, out[1] = 0.0f, out[2] = 1.0f;
    } else if (v > 1.0f) {
        out[0] = 1.0f, out[1] = 0.0f, out[2] = 0.0f;
    } else if (v < 0.25f) {
        out[0] = 0.0f, out[1] = 4.0f * v, out[2] = 1.0f;
    } else if (v < 0.5f) {
        out[0] = 0.0f, out[1] = 1.0f, out[2] = 1.0f - 4.0f * (v - 0.25f);
    } else if (v < 0.75f) {
        out[0] = 4.0f * (v - 0.5f), out[1] = 1.0f, out[2] = 0.0f;
    } else {
        out[0] = 1.0f, out[1] = 1.0f - 4.0f * (v - 0.75f), out[2] = 0.0f;
    }
}

// Sends the whole vertex array, not a changed part. The mesh must have been created first, with
// room for this many vertices.
void uploadVertices(GeosetMesh& g) {
    mg_mesh_update_vertices(&g.mesh, g.vertices.data(), (int)g.vertices.size(), (int)sizeof(GpuVertex));
}

}  // namespace

// Releasing the meshes and the shader takes GL calls, so a loaded renderer must be destroyed while
// its context is current.
ModelRenderer::~ModelRenderer() { unload(); }

ModelRenderer::ModelRenderer(ModelRenderer&& other) noexcept { takeFrom(other); }

ModelRenderer& ModelRenderer::operator=(ModelRenderer&& other) noexcept {
    // Without this test a self-assignment would unload the very objects it is about to take.
    // Unloading first is needed because takeFrom() overwrites the handles without freeing them.
    if (this != &other) {
        unload();
        takeFrom(other);
    }
    return *this;
}

// Moves every GPU object and table over and leaves `other` in the state unload() leaves.
void ModelRenderer::takeFrom(ModelRenderer& other) {
    // The target must hold no GL objects at this point: it is either newly constructed or just
    // unloaded.
    geosets = std::move(other.geosets);
    textures = std::move(other.textures);
    replaceableTextures = std::move(other.replaceableTextures);
    texUnits = std::move(other.texUnits);
    renderFlags = std::move(other.renderFlags);
    textureLookup = std::move(other.textureLookup);
    textureInfos = std::move(other.textureInfos);
    // Only the address is copied. The M2Model belongs to the caller, so moving the renderer does
    // not disturb it.
    model = other.model;
    shader = other.shader;
    bounds = other.bounds;
    fallbackTexture = std::move(other.fallbackTexture);
    loaded = other.loaded;
    lighting = other.lighting;
    weightPaint = other.weightPaint;
    animIndex = other.animIndex;
    animTimeMs = other.animTimeMs;
    globalTimeMs = other.globalTimeMs;

    other.geosets.clear();
    other.textures.clear();
    other.replaceableTextures.clear();
    other.texUnits.clear();
    other.renderFlags.clear();
    other.textureLookup.clear();
    other.textureInfos.clear();
    other.model = nullptr;
    // The destructor of `other` still runs unload(). A shader handle left here would let it
    // destroy the program that this object now uses.
    other.shader = {};
    other.bounds = {};
    other.fallbackTexture.reset();
    other.loaded = false;
}

// Returns false only for a model without views; a shader that fails to build still gives true, and
// drawAnimated() then draws nothing. The old model is unloaded before the check, so a failed load
// leaves the renderer empty. That unload also drops the replaceable textures, which must be set
// again after a reload.
bool ModelRenderer::load(const M2Model& m, std::vector<std::shared_ptr<OwnedTexture>> tex) {
    if (loaded) unload();
    if (m.views.empty()) {
        s_log.error("Model has no views, cannot render");
        return false;
    }

    const uint8_t white[4] = {255, 255, 255, 255};
    // One white pixel stands in for a texture that cannot be resolved. Multiplied by colorMod it
    // shows the unit's plain colour.
    mg_texture_t white1x1 = {};
    mg_texture_create(&white1x1, 1, 1, 4, white, 0, 0);
    fallbackTexture = std::make_shared<OwnedTexture>(white1x1);

    shader = mg_shader_create(VERTEX_SOURCE, FRAGMENT_SOURCE);
    if (shader.id == 0) s_log.warn("Custom model shader failed to compile");

    model = &m;
    texUnits = m.views[0].texUnits;
    renderFlags = m.renderFlags;
    textureLookup = m.textureLookup;
    textureInfos = m.textures;

    // The box is turned from the file's Z-up axes to Y-up: (x, y, z) becomes (x, z, -y). Negating
    // y swaps its ends, so a y range of 1..3 becomes a z range of -3..-1. Taking min and max per
    // axis also orders a box whose corners are stored the wrong way round.
    const mg_vec3 a = m.boundingBox.min;
    const mg_vec3 b = m.boundingBox.max;
    bounds.min = {std::min(a.x, b.x), std::min(a.z, b.z), std::min(-b.y, -a.y)};
    bounds.max = {std::max(a.x, b.x), std::max(a.z, b.z), std::max(-b.y, -a.y)};

    geosets = buildGeosets(m);
    uploadGeosets();

    textures = std::move(tex);
    // The list is indexed by texture record. A short one is padded with null pointers, which
    // resolveOwned() turns into the fallback, and surplus entries are dropped.
    textures.resize(m.textures.size());

    loaded = true;
    s_log.info("Renderer ready: %d geosets, %zu textures, %zu texture units", (int)geosets.size(),
               textures.size(), texUnits.size());
    for (size_t i = 0; i < texUnits.size(); ++i) {
        const M2TexUnit& u = texUnits[i];
        unsigned blend = u.renderFlagsIndex < renderFlags.size() ? renderFlags[u.renderFlagsIndex].blendMode : 0u;
        s_log.debug("  texUnit[%zu]: submesh=%u colorIdx=%d transIdx=%u texId=%u blend=%u flags=0x%04x", i,
                    (unsigned)u.submeshIndex, (int)u.colorIndex, (unsigned)u.transparencyIndex,
                    (unsigned)u.textureIndex, blend, (unsigned)u.flags);
    }
    return true;
}

// Creates the GL mesh of each geoset and fills it. The meshes are dynamic because skinning and
// weight painting upload their vertices again.
void ModelRenderer::uploadGeosets() {
    const mg_layout_t layout = gpuVertexLayout();
    for (GeosetMesh& g : geosets) {
        // An empty geoset keeps its place in the list, since texture units address geosets by
        // position. It has no GL mesh, and drawing checks `uploaded` for that reason.
        if (g.vertexCount == 0) continue;
        mg_mesh_create_dynamic(&g.mesh, &layout, g.vertexCount, g.indexCount, GL_UNSIGNED_INT);
        uploadVertices(g);
        mg_mesh_update_indices(&g.mesh, g.indices.data(), g.indexCount, GL_UNSIGNED_INT);
        g.uploaded = true;
        // Every uploaded geoset starts visible, so a choice of geosets has to be made after
        // load().
        g.visible = true;
    }

    s_log.info("Built %zu geoset meshes from view 0", geosets.size());
    for (size_t i = 0; i < geosets.size(); ++i) {
        const GeosetMesh& g = geosets[i];
        s_log.debug("  geoset[%zu]: id=%u verts=%d tris=%d visible=%s uploaded=%s", i, (unsigned)g.id,
                    g.vertexCount, g.vertexCount > 0 ? g.indexCount / 3 : 0, g.visible ? "yes" : "no",
                    g.uploaded ? "yes" : "no");
    }
}

// Also runs on a renderer that was never loaded and may be called repeatedly. Lighting, weight
// painting and the stored animation state are kept for the next model.
void ModelRenderer::unload() {
    for (GeosetMesh& g : geosets) {
        // Only these geosets own GL objects; the empty ones were never given any.
        if (g.uploaded) mg_mesh_destroy(&g.mesh);
    }
    geosets.clear();
    textures.clear();
    replaceableTextures.clear();
    fallbackTexture.reset();
    mg_shader_destroy(&shader);
    texUnits.clear();
    renderFlags.clear();
    textureLookup.clear();
    textureInfos.clear();
    loaded = false;
    model = nullptr;
    bounds = {};
}

// Draws with the times last stored by setAnimState(). Calling drawAnimated() directly neither uses
// nor changes them.
void ModelRenderer::draw(const mg_mat4& mvp) { drawAnimated(mvp, animIndex, animTimeMs, globalTimeMs); }

void ModelRenderer::setAnimState(int anim, uint32_t animMs, uint32_t globalMs) {
    animIndex = anim;
    animTimeMs = animMs;
    globalTimeMs = globalMs;
}

// The times drive only the colour and transparency tracks here. Bone movement is not applied by
// drawing; the vertices show whatever updateSkinning() last uploaded.
void ModelRenderer::drawAnimated(const mg_mat4& mvp, int anim, uint32_t animMs, uint32_t globalMs) {
    if (!loaded || shader.id == 0) return;

    mg_shader_bind(&shader);
    mg_shader_set_mat4(&shader, "uMVP", &mvp);
    // The layer has no mat3 setter; the normal matrix is always the identity here.
    static const float IDENTITY3[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    int normalLoc = mg_shader_uniform_loc(&shader, "uNormalMat");
    if (normalLoc >= 0) glUniformMatrix3fv(normalLoc, 1, GL_FALSE, IDENTITY3);
    mg_shader_set_int(&shader, "uTexture", 0);
    mg_shader_set_int(&shader, "uWeightPaint", weightPaint ? 1 : 0);
    mg_shader_set_int(&shader, "uLighting", lighting ? 1 : 0);
    if (lighting) {
        mg_shader_set_vec3(&shader, "uLightDir", mg_vec3{0.4f, 0.8f, 0.5f});
        // The eye position is a constant and is not derived from mvp, so the highlight stays where
        // it is when the camera moves.
        mg_shader_set_vec3(&shader, "uViewPos", mg_vec3{0.0f, 2.0f, 8.0f});
    }
    // A negative threshold means no alpha test. This and colorMod are starting values that
    // drawPass() sets again for each unit it draws.
    mg_shader_set_float(&shader, "alphaTest", -1.0f);
    mg_shader_set_vec4(&shader, "colorMod", mg_vec4{1.0f, 1.0f, 1.0f, 1.0f});

    // Opaque and alpha-keyed units first, then every blended unit, each list in file order.
    struct Pass {
        size_t unit;
        uint16_t blend;
    };
    // Blended units mix with the colour already in the target and write no depth, so the opaque
    // surfaces beneath them must be there first.
    std::vector<Pass> opaque, blended;
    for (size_t i = 0; i < texUnits.size(); ++i) {
        const M2TexUnit& u = texUnits[i];
        // A unit that points past the geosets is skipped. One with a bad render-flag index is
        // still drawn, as blend mode 0 without flags.
        if (u.submeshIndex >= geosets.size()) continue;
        const GeosetMesh& g = geosets[u.submeshIndex];
        if (!g.visible || !g.uploaded) continue;
        uint16_t blend = u.renderFlagsIndex < renderFlags.size() ? renderFlags[u.renderFlagsIndex].blendMode : 0;
        (blend <= BLEND_ALPHA_KEY ? opaque : blended).push_back({i, blend});
    }
    // The time is worked out once so that all units of this draw sample their tracks at the same
    // moment.
    const TrackTime when = trackTime(*model, anim, animMs, globalMs);
    for (const Pass& p : opaque) drawPass(p.unit, p.blend, when);
    for (const Pass& p : blended) drawPass(p.unit, p.blend, when);

    mg_shader_unbind();
}

// Draws one texture unit. Fully transparent units return before any uniform or GL state is
// touched, so the early exits need no clean-up. The caller has already checked that submeshIndex
// is in range and the mesh is uploaded.
void ModelRenderer::drawPass(size_t unitIndex, uint16_t blendMode, const TrackTime& when) {
    const M2TexUnit& u = texUnits[unitIndex];

    // The texture and how it wraps: the texture record's flags decide for whatever texture
    // fills the record (loaded or replaceable), unless the texture itself asks to clamp.
    const OwnedTexture* owned = fallbackTexture.get();
    uint32_t wrapFlags = 0;
    // A unit names its texture in two steps: textureIndex selects a lookup entry, and that entry
    // is the record number. An entry below zero or an index past the table keeps the white
    // fallback.
    if (u.textureIndex < textureLookup.size() && textureLookup[u.textureIndex] >= 0) {
        const uint32_t record = (uint32_t)textureLookup[u.textureIndex];
        owned = resolveOwned(record);
        if (record < textureInfos.size()) wrapFlags = textureInfos[record].flags;
    }
    const mg_texture_t tex = owned ? owned->texture : mg_texture_t{};
    if (owned && owned->clampEdges) wrapFlags = 0;

    // Only the low byte is kept; both bits tested below lie in it.
    const uint16_t flags =
        u.renderFlagsIndex < renderFlags.size() ? (uint16_t)(renderFlags[u.renderFlagsIndex].flags & 0xFF) : 0;

    mg_vec4 color = {1.0f, 1.0f, 1.0f, 1.0f};
    const uint8_t* data = model->data.data();
    const uint32_t dataSize = (uint32_t)model->data.size();
    if (u.colorIndex >= 0 && (size_t)u.colorIndex < model->colors.size()) {
        const M2Color& c = model->colors[(size_t)u.colorIndex];
        mg_vec3 rgb = AnimBlockEvaluator<mg_vec3>::evaluate(c.color, data, dataSize, when, model->globalSequences,
                                                           mg_vec3{1.0f, 1.0f, 1.0f});
        short a = AnimBlockEvaluator<short>::evaluate(c.alpha, data, dataSize, when, model->globalSequences,
                                                      (short)0x7FFF);
        // The track holds fixed-point alpha: 16384 / 32767 is about 0.5.
        color = {rgb.x, rgb.y, rgb.z, (float)a / ALPHA_ONE};
        if (color.w <= 0.0f) return;
    }
    // 0xFFFF means the unit has no transparency track. An index inside the lookup table is
    // translated through it, and one beyond the table is used directly as a track number. A lookup
    // result of -1 leaves the alpha alone.
    if (u.transparencyIndex != 0xFFFF) {
        int t = u.transparencyIndex;
        if ((size_t)t < model->transparencyLookup.size()) t = model->transparencyLookup[(size_t)t];
        if (t >= 0 && (size_t)t < model->transparency.size()) {
            short a = AnimBlockEvaluator<short>::evaluate(model->transparency[(size_t)t], data, dataSize, when,
                                                          model->globalSequences, (short)0x7FFF);
            // The two alphas multiply, so a colour alpha of 0.5 with a transparency of 0.5 draws
            // at 0.25.
            color.w *= (float)a / ALPHA_ONE;
            if (color.w <= 0.0f) return;
        }
    }

    mg_shader_set_vec4(&shader, "colorMod", color);
    mg_shader_set_float(&shader, "alphaTest", blendMode == BLEND_ALPHA_KEY ? ALPHA_KEY_THRESHOLD : -1.0f);

    // The colour factors are the format's. The alpha channel holds coverage, so that a target
    // cleared to transparent ends up with premultiplied colour over straight coverage: an
    // unblended surface covers fully, alpha blending and additive alpha lay their alpha "over"
    // what is there, additive colour and the modulate modes leave the coverage beneath as it
    // is. The window never shows its alpha channel.
    bool blending = true;
    switch (blendMode) {
        case 0:
        case 1:
            // An opaque or alpha-keyed unit is blended only while its tracks fade it. It stays in
            // the opaque list and, unless its flags say otherwise, still writes depth.
            blending = color.w < 1.0f;
            if (blending) glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            break;
        case 2: glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA); break;
        // The source colour is also its own factor, so a source of 0.5 adds 0.25 to what is there.
        case 3: glBlendFuncSeparate(GL_SRC_COLOR, GL_ONE, GL_ZERO, GL_ONE); break;  // additive colour
        case 4: glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ONE, GL_ONE_MINUS_SRC_ALPHA); break;  // additive alpha
        case 5:
        // The two factors add up to 2 * source * destination: a source of 0.5 leaves the colour
        // beneath unchanged, darker values darken it and brighter ones lighten it.
        case 6: glBlendFuncSeparate(GL_DST_COLOR, GL_SRC_COLOR, GL_ZERO, GL_ONE); break;  // modulate, modulate 2x
        // Other modes are drawn without blending, but they remain in the second list and write no
        // depth, as both decisions look only at the mode number.
        default: blending = false; break;
    }
    mg_shader_set_int(&shader, "uOpaque", blending ? 0 : 1);
    if (blending) {
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
    }
    const bool twoSided = (flags & FLAG_TWO_SIDED) != 0;
    const bool noDepthWrite = (flags & FLAG_NO_DEPTH_WRITE) != 0 || blendMode > BLEND_ALPHA_KEY;
    if (twoSided) glDisable(GL_CULL_FACE);
    if (noDepthWrite) glDepthMask(GL_FALSE);

    mg_texture_bind(&tex, 0);
    // Wrapping is stored in the texture object, and records with different flags may share one
    // texture, so it is set on every draw. It must follow the bind because glTexParameteri acts on
    // the bound texture. The fallback is left alone: with a single pixel, wrapping makes no
    // difference.
    if (owned && owned != fallbackTexture.get()) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (wrapFlags & TEXTURE_WRAP_X) ? GL_REPEAT : GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (wrapFlags & TEXTURE_WRAP_Y) ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    }
    mg_mesh_draw(&geosets[u.submeshIndex].mesh);

    // These lines restore fixed values rather than the state found on entry: blending off, culling
    // on, depth writes on. The next unit relies on them, and the surrounding code should expect
    // them after a draw.
    if (blending) glDisable(GL_BLEND);
    if (twoSided) glEnable(GL_CULL_FACE);
    if (noDepthWrite) glDepthMask(GL_TRUE);
}

// Applies a pose to the vertices in memory and uploads them. With no bones the previous pose stays
// on screen.
void ModelRenderer::updateSkinning(const std::vector<BoneState>& bones) {
    if (!loaded || bones.empty()) return;
    for (GeosetMesh& g : geosets) {
        // Visibility is not tested, so a hidden geoset follows the pose too and is up to date when
        // it is shown.
        if (!g.uploaded || g.skins.empty()) continue;
        skinGeoset(g, bones);
        uploadVertices(g);
    }
}

// Returns a bare handle without ownership; it is valid only while the texture behind it is held.
// Before a load there is no fallback either, and the result is an empty handle.
mg_texture_t ModelRenderer::resolveTexture(uint32_t index) const {
    const OwnedTexture* owned = resolveOwned(index);
    return owned ? owned->texture : mg_texture_t{};
}

// `index` is a texture record number, not an entry of the lookup table. For a non-zero type the
// replaceable texture comes first, then the texture loaded for the record, then the fallback. The
// returned pointer is borrowed and may dangle after unload() or after its texture is replaced.
const OwnedTexture* ModelRenderer::resolveOwned(uint32_t index) const {
    const OwnedTexture* fallback = fallbackTexture.get();
    if (index >= textureInfos.size()) return fallback;
    const uint32_t type = textureInfos[index].type;
    if (type != 0) {
        auto it = replaceableTextures.find(type);
        if (it != replaceableTextures.end() && it->second) return it->second.get();
    }
    if (index < textures.size() && textures[index] && textures[index]->texture.id != 0) return textures[index].get();
    return fallback;
}

// Replaces the texture for every record of this type. A null pointer withdraws it, and lookup goes
// on to the loaded texture. Type 0 has no effect, as resolveOwned() never searches for it.
void ModelRenderer::setReplaceableTexture(uint32_t type, std::shared_ptr<OwnedTexture> texture) {
    replaceableTextures[type] = std::move(texture);
}

void ModelRenderer::setGeosetVisible(uint16_t id, bool visible) {
    // Several submeshes can share one id, so the loop does not stop at the first match.
    for (GeosetMesh& g : geosets)
        if (g.id == id) g.visible = visible;
}

void ModelRenderer::setAllGeosetsVisible(bool visible) {
    for (GeosetMesh& g : geosets) g.visible = visible;
}

void ModelRenderer::applyDefaultGeosets() {
    // Shows id 0 and the first variant of each hundred: 1, 101 and 201 are shown, 102 is hidden.
    for (GeosetMesh& g : geosets) g.visible = g.id == 0 || g.id % 100 == 1;
}

// Shows one variant of a group and hides its others: group 4 covers 400 to 499, so choosing 402
// hides 401. An id that is not in the group hides the whole group. The bounds are 16-bit, so the
// group must not exceed 654.
void ModelRenderer::setGeosetGroupActive(uint16_t group, uint16_t geosetId) {
    const uint16_t lo = (uint16_t)(group * 100);
    const uint16_t hi = (uint16_t)(lo + 100);
    for (GeosetMesh& g : geosets) {
        // Id 0 lies in the range of group 0 but is left out, so switching that group never hides
        // it.
        if (g.id != 0 && g.id >= lo && g.id < hi) g.visible = g.id == geosetId;
    }
}

// The -1 switches the second bone off.
void ModelRenderer::updateWeightColors(int bone) { writeWeightColors(bone, -1); }

void ModelRenderer::updateWeightColors(int bone, int secondBone) { writeWeightColors(bone, secondBone); }

// Turns bone weights into vertex colours, which are visible only while weight painting is on. A
// vertex that the chosen bone does not touch becomes blue.
void ModelRenderer::writeWeightColors(int bone, int secondBone) {
    for (GeosetMesh& g : geosets) {
        if (!g.uploaded || g.skins.empty()) continue;
        const size_t n = std::min(g.skins.size(), g.vertices.size());
        for (size_t v = 0; v < n; ++v) {
            const GeosetMesh::VertexSkin& s = g.skins[v];
            float value = 0.0f;
            for (int k = 0; k < 4; ++k) {
                const float w = (float)s.boneWeights[k] / 255.0f;
                // A bone may fill more than one of the four slots, so its shares are summed: 102
                // and 51 give 0.4 + 0.2 = 0.6.
                if (s.boneIndices[k] == bone) value += w;
                if (secondBone >= 0 && s.boneIndices[k] == secondBone) value = std::max(value, w);
            }
            weightRamp(value, g.vertices[v].color);
        }
        uploadVertices(g);
    }
}

}  // namespace tavi
