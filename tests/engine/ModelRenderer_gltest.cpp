// ModelRenderer drawn into an offscreen framebuffer with an identity MVP, so world x and y are
// clip-space x and y and world z is the depth (-1 near, +1 far). Models are assembled directly
// in memory; their few animated tracks are single-key tracks written into the model's bytes.
#include <gtest/gtest.h>

#include <glad/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "builders/M2Builder.h"
#include "engine/BoneCalculator.h"
#include "engine/ModelRenderer.h"
#include "support/GlTestEnvironment.h"
#include "support/TestSupport.h"

namespace {

using tavi::GeosetMesh;
using tavi::ModelRenderer;
using tavi::OwnedTexture;

constexpr int FB_SIZE = 64;
constexpr uint16_t NO_TRANSPARENCY = 0xFFFF;

// An M2Model under construction: quads given in world axes, one texture unit per call.
struct SceneModel {
    // The renderer keeps a pointer to the model it loads, so a SceneModel must outlive the draws
    // made from it.
    tavi::M2Model m;

    SceneModel() {
        m.version = 256;
        // One view is needed for load to accept the model; the helpers below append to this one.
        m.views.resize(1);
    }

    tavi::M2Model::View& view() { return m.views[0]; }

    // World (x, y, z) back to the file's Z-up axes.
    static mg_vec3 filePos(float x, float y, float z) { return {x, -z, y}; }

    // Counter-clockwise as seen by the camera; returns the submesh index.
    uint16_t quad(uint16_t geosetId, float x0, float y0, float x1, float y1, float z) {
        // Taken before the corners are added, so it is the position of the first one in the view's
        // index list. The submesh's vertex range and its triangles both count from that list, not
        // from the model's vertices.
        const uint16_t start = (uint16_t)view().indices.size();
        const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
        for (const auto& c : corners) {
            tavi::M2Vertex v = {};
            v.position = filePos(c[0], c[1], z);
            v.normal = filePos(0, 0, -1);
            v.boneWeights[0] = 255;
            // Pushed before the vertex itself, so the current size is the index that the vertex is
            // about to get.
            view().indices.push_back((uint16_t)m.vertices.size());
            m.vertices.push_back(v);
        }
        const uint16_t firstTriangle = (uint16_t)view().triangles.size();
        // Two triangles share the diagonal from corner 0 to corner 2. A second quad starts at 4
        // and gets 4, 5, 6, 4, 6, 7.
        for (uint16_t t : {0, 1, 2, 0, 2, 3}) view().triangles.push_back((uint16_t)(start + t));
        tavi::M2Submesh s = {};
        s.id = geosetId;
        s.vertexStart = start;
        s.vertexCount = 4;
        s.indexStart = firstTriangle;
        s.indexCount = 6;
        view().submeshes.push_back(s);
        return (uint16_t)(view().submeshes.size() - 1);
    }

    // Describes one draw of a submesh. The defaults give an opaque, white, untinted unit, so a
    // test names only what it is about.
    struct Unit {
        uint16_t submesh;
        uint16_t blend = 0;
        uint16_t flags = 0;
        uint16_t textureLookup = 0xFFFF;  // none: the white fallback
        int16_t color = -1;
        uint16_t transparency = NO_TRANSPARENCY;
    };

    // Adds a render-flags record of its own for the unit, so units never share flags or blend
    // mode. The order of calls is the order in the file, which the blending tests depend on.
    void unit(const Unit& u) {
        tavi::M2RenderFlags rf = {};
        rf.flags = u.flags;
        rf.blendMode = u.blend;
        m.renderFlags.push_back(rf);
        tavi::M2TexUnit t = {};
        t.submeshIndex = u.submesh;
        t.colorIndex = u.color;
        t.renderFlagsIndex = (uint16_t)(m.renderFlags.size() - 1);
        t.textureIndex = u.textureLookup;
        t.transparencyIndex = u.transparency;
        view().texUnits.push_back(t);
    }

    // A texture record (type 0 = named in the model) and its lookup entry.
    uint16_t texture(uint32_t type) {
        tavi::M2Model::TextureInfo info;
        info.type = type;
        info.flags = 0;
        m.textures.push_back(info);
        // The returned value is the index in the lookup table, which is what a unit stores. It
        // reaches the texture record through that table, and load's texture list is matched to the
        // records by position.
        m.textureLookup.push_back((int16_t)(m.textures.size() - 1));
        return (uint16_t)(m.textureLookup.size() - 1);
    }

    // Appends the raw bytes of a value to the model's file data and returns where they start,
    // since tracks name their keys by offset into that data.
    template <typename T>
    uint32_t append(const T& value) {
        const uint32_t offset = (uint32_t)m.data.size();
        m.data.resize(offset + sizeof(T));
        std::memcpy(m.data.data() + offset, &value, sizeof(T));
        return offset;
    }

    // One key at 0 ms holding `alpha` (0x7FFF = 1.0); no ranges, so every animation sees it.
    tavi::M2AnimBlock shortTrack(int16_t alpha) {
        tavi::M2AnimBlock b = {};
        b.interpolationType = 0;
        // Zero would name global sequence 0; -1 keeps the track on the animation's clock.
        b.globalSequence = -1;
        b.timestamps.count = 1;
        b.timestamps.offset = append<uint32_t>(0);
        b.values.count = 1;
        b.values.offset = append<int16_t>(alpha);
        return b;
    }

    int16_t colorAlpha(int16_t alpha) {
        // The colour track itself has no keys, which leaves the colour white, so a unit using this
        // record changes in alpha alone.
        tavi::M2Color c = {};
        c.color.globalSequence = -1;
        c.alpha = shortTrack(alpha);
        m.colors.push_back(c);
        return (int16_t)(m.colors.size() - 1);
    }

    // Returns the lookup index and not the track index, because a unit's transparency goes through
    // the lookup table. Colours have no such table: colorAlpha returns the record's own index.
    uint16_t transparency(int16_t alpha) {
        m.transparency.push_back(shortTrack(alpha));
        m.transparencyLookup.push_back((int16_t)(m.transparency.size() - 1));
        return (uint16_t)(m.transparencyLookup.size() - 1);
    }
};

std::shared_ptr<OwnedTexture> solid(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    const uint8_t px[4] = {r, g, b, a};
    mg_texture_t t = {};
    // One texel gives the same colour at any texture coordinate, so it does not matter that quad()
    // leaves the coordinates at zero. A current GL context is needed.
    mg_texture_create(&t, 1, 1, 4, px, 0, 0);
    return std::make_shared<OwnedTexture>(t);
}

struct Rgba {
    int r, g, b, a;
};

// Gives each test a fresh 64 x 64 target with colour and depth, cleared to transparent black, with
// depth testing on and culling and blending off. Many tests compare against that starting state: a
// pixel still at 0, 0, 0, 0 means that nothing was drawn there.
class ModelRendererGl : public ::testing::Test {
protected:
    void SetUp() override {
        mg_fbo_config_t cfg = {};
        cfg.width = FB_SIZE;
        cfg.height = FB_SIZE;
        cfg.color = 1;
        cfg.depth = 1;
        mg_fbo_create(&fbo, &cfg);
        ASSERT_NE(fbo.fbo, 0u);
        mg_fbo_bind(&fbo);
        clear(0, 0, 0, 0);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
    }
    void TearDown() override {
        glDisable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
        mg_fbo_bind_default();
        mg_fbo_destroy(&fbo);
    }

    // Tests with several cases call this between them. glClear obeys the depth mask, so depth is
    // reset only while depth writes are on.
    static void clear(float r, float g, float b, float a) {
        glClearColor(r, g, b, a);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // Maps -1..1 to 0..64: -0.5 gives pixel 16, 0 gives 32 and 0.5 gives 48. The edge 1 itself
    // would fall outside the target.
    static int toPixel(float ndc) { return (int)((ndc + 1.0f) * 0.5f * FB_SIZE); }
    static Rgba colorAt(float x, float y) {
        std::vector<uint8_t> p = qvtest::readPixels(toPixel(x), toPixel(y), 1, 1);
        return {p[0], p[1], p[2], p[3]};
    }
    static float depthAt(float x, float y) {
        float d = -1.0f;
        glReadPixels(toPixel(x), toPixel(y), 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &d);
        return d;
    }
    static void drawIdentity(ModelRenderer& r) { r.draw(mg_mat4_identity()); }

    mg_fbo_t fbo = {};
};

// Evaluates the pixel once, allows 2 of 255 per channel for rounding, and is a single statement,
// so it can stand in an unbraced else.
#define EXPECT_RGBA(actual, er, eg, eb, ea)                                                        \
    do {                                                                                           \
        Rgba c_ = (actual);                                                                        \
        EXPECT_NEAR(c_.r, er, 2);                                                                  \
        EXPECT_NEAR(c_.g, eg, 2);                                                                  \
        EXPECT_NEAR(c_.b, eb, 2);                                                                  \
        EXPECT_NEAR(c_.a, ea, 2);                                                                  \
    } while (0)

TEST_F(ModelRendererGl, BuiltModelDrawsWithItsColourTrackAndItsSkeleton) {
    using qvtest::M2Builder;
    // File axes: screen x = file x, screen y = file z. A small quad left of the centre, moved
    // right by its bone's translation of +1 at 500 ms.
    std::vector<uint8_t> bytes =
        M2Builder()
            .sequence(0, 0, 1000)
            .bone(-1, {0, 0, 0})
            .translation(0, {{0, {0, 0, 0}}, {1000, {2, 0, 0}}})
            .submesh(0)
            .vertex({-1, 0, -0.25f})
            .vertex({-0.5f, 0, -0.25f})
            .vertex({-0.5f, 0, 0.25f})
            .vertex({-1, 0, 0.25f})
            .triangle(0, 1, 2)
            .triangle(0, 2, 3)
            .texture(0, "Creature\\Quad\\Quad.blp")
            .color({{0, {1, 0, 0}}, {1000, {0, 0, 1}}}, {{0, 0x7FFF}})
            .texUnit(0, 0, 0, 0)
            .build();
    std::optional<tavi::M2Model> model = tavi::parseM2(std::move(bytes));
    ASSERT_TRUE(model);
    ModelRenderer r;
    // No texture is passed, so the white fallback is used and the pixel shows the colour track
    // alone.
    ASSERT_TRUE(r.load(*model, {}));
    // Halfway between keys 0 and 2 the bone stands at +1, which takes the quad from x -1..-0.5 to
    // 0..0.5. The old place must then be empty.
    r.updateSkinning(tavi::BoneCalculator::calculate(*model, 0, 500, 500));
    r.setAnimState(0, 500, 500);
    drawIdentity(r);
    EXPECT_RGBA(colorAt(-0.75f, 0), 0, 0, 0, 0);
    EXPECT_RGBA(colorAt(0.25f, 0), 128, 0, 128, 255);  // halfway from red to blue
}

// A quad over the whole target in file axes (screen x = file x, screen y = file z) with
// texture coordinates 0..2 on both axes, one texture and one texture unit.
qvtest::M2Builder& fullQuad(qvtest::M2Builder& b) {
    // Returns the builder it was given, so a test can chain its texture and unit. It adds no bone,
    // and the tests draw the pose as loaded.
    return b.submesh(0)
        .vertex({-1, 0, -1}, {0, -1, 0}, {0, 0})
        .vertex({1, 0, -1}, {0, -1, 0}, {2, 0})
        .vertex({1, 0, 1}, {0, -1, 0}, {2, 2})
        .vertex({-1, 0, 1}, {0, -1, 0}, {0, 2})
        .triangle(0, 1, 2)
        .triangle(0, 2, 3);
}

TEST_F(ModelRendererGl, ColourAndTransparencyTracksRunOnTheClockOfTheirTrack) {
    using qvtest::GlobalSeq;
    using qvtest::M2Builder;
    const mg_vec3 red = {1, 0, 0}, blue = {0, 0, 1};
    // Animation 0 runs 0..1000 ms, animation 1 2000..3000 ms; global sequence 0 lasts 1000 ms.
    auto model = [] { return M2Builder().globalSequence(1000).sequence(0, 0, 1000).sequence(1, 2000, 3000); };
    // The two clocks are set to differ so that a track read on the wrong one shows. For the global
    // colour, 1500 ms wraps to 500 in a 1000 ms sequence and gives half red, half blue, while 100
    // ms on the animation clock would be nearly red.
    const struct {
        const char* what;
        M2Builder builder;  // one colour (index 0) or one transparency track (index 0)
        bool viaColour;
        int anim;
        uint32_t animMs, globalMs;
        Rgba expected;  // over black; alpha is not compared
    } cases[] = {
        {"colour keyed in animation 1 only, playing 1", model().color(1, {{0, red}, {1000, blue}}, {}), true, 1, 500,
         7, {128, 0, 128, 0}},
        {"the same colour while 0 plays: its default", model().color(1, {{0, red}, {1000, blue}}, {}), true, 0, 500,
         7, {255, 255, 255, 0}},
        {"colour alpha keyed in animation 1", model().color(1, {}, {{0, 0x7FFF}, {1000, 0}}), true, 1, 500, 900,
         {128, 128, 128, 0}},
        {"colour on a global sequence follows the global clock", model().color(GlobalSeq{0}, {{0, red}, {1000, blue}}, {}),
         true, 1, 100, 1500, {128, 0, 128, 0}},
        {"transparency keyed in animation 1", model().transparency(1, {{0, 0x7FFF}, {1000, 0}}), false, 1, 500, 40,
         {128, 128, 128, 0}},
        {"transparency on a global sequence", model().transparency(GlobalSeq{0}, {{0, 0x7FFF}, {1000, 0}}), false, 0,
         900, 2500, {128, 128, 128, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clear(0, 0, 0, 0);
        M2Builder b = c.builder;
        // Texture 0xFFFF selects the white fallback. Colour -1 leaves colour out in the
        // transparency cases, so one track at a time affects the pixel.
        fullQuad(b).texUnit(0, 0xFFFF, 0, c.viaColour ? 0 : -1, 0);
        std::optional<tavi::M2Model> m = tavi::parseM2(b.build());
        ASSERT_TRUE(m);
        ModelRenderer r;
        ASSERT_TRUE(r.load(*m, {}));
        r.setAnimState(c.anim, c.animMs, c.globalMs);
        drawIdentity(r);
        Rgba got = colorAt(0, 0);
        EXPECT_NEAR(got.r, c.expected.r, 2);
        EXPECT_NEAR(got.g, c.expected.g, 2);
        EXPECT_NEAR(got.b, c.expected.b, 2);
    }
}

TEST_F(ModelRendererGl, TextureRecordFlagsChooseRepeatOrClampPerAxis) {
    using qvtest::M2Builder;
    // A 2 x 2 texture, nearest filter: row 0 red, green; row 1 blue, white. At texture
    // coordinates (1.25, 1.25) a repeating axis reads texel 0, a clamped one texel 1.
    const uint8_t px[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    auto checker = [&](bool clampEdges) {
        mg_texture_t t = {};
        // The texture is created to repeat, yet the first case expects clamping: the record's
        // flags override the mode given here.
        mg_texture_create(&t, 2, 2, 4, px, MG_FILTER_NEAREST, MG_WRAP_REPEAT);
        return std::make_shared<OwnedTexture>(t, clampEdges);
    };
    // The sample at 0.25 has u = v = 1.25. With bit 0 alone, u wraps to 0.25 and v stays at the
    // edge, which is column 0 of row 1, blue. Clamping asked for by the texture itself wins over
    // both bits.
    const struct {
        const char* what;
        uint32_t type, flags;
        bool replaceable, clampEdges;
        Rgba expected;
    } cases[] = {
        {"flags 0: clamped both ways", 0, 0, false, false, {255, 255, 255, 255}},
        {"bit 0: repeats along u", 0, 1, false, false, {0, 0, 255, 255}},
        {"bit 1: repeats along v", 0, 2, false, false, {0, 255, 0, 255}},
        {"both bits: repeats both ways", 0, 3, false, false, {255, 0, 0, 255}},
        {"a replaceable texture takes the flags of its record", 11, 1, true, false, {0, 0, 255, 255}},
        {"a texture made to clamp clamps whatever the record says", 11, 3, true, true, {255, 255, 255, 255}},
        {"clamped loaded texture", 0, 3, false, true, {255, 255, 255, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clear(0, 0, 0, 0);
        M2Builder b;
        fullQuad(b).texture(c.type, c.type == 0 ? "Creature\\Quad\\Quad.blp" : "", c.flags).texUnit(0, 0);
        std::optional<tavi::M2Model> m = tavi::parseM2(b.build());
        ASSERT_TRUE(m);
        ModelRenderer r;
        ASSERT_TRUE(r.load(*m, c.replaceable ? std::vector<std::shared_ptr<OwnedTexture>>{}
                                             : std::vector<std::shared_ptr<OwnedTexture>>{checker(c.clampEdges)}));
        if (c.replaceable) r.setReplaceableTexture(c.type, checker(c.clampEdges));
        drawIdentity(r);
        EXPECT_RGBA(colorAt(0.25f, 0.25f), c.expected.r, c.expected.g, c.expected.b, c.expected.a);
    }
}

TEST_F(ModelRendererGl, RepeatedSubmeshesPastTheCopyBoundAreDroppedWithAWarning) {
    qvtest::M2Builder b;
    fullQuad(b).repeatSubmesh(9).texUnit(9, 0xFFFF);  // ten submeshes on the same four vertices
    std::optional<tavi::M2Model> m = tavi::parseM2(b.build());
    ASSERT_TRUE(m);
    ModelRenderer r;
    std::string log;
    {
        qvtest::StderrCapture capture;
        ASSERT_TRUE(r.load(*m, {}));
        log = capture.text();
    }
    ASSERT_EQ(r.geosets.size(), 10u);
    size_t copied = 0, uploaded = 0;
    for (const GeosetMesh& g : r.geosets) {
        copied += g.vertices.size();
        uploaded += g.uploaded;
    }
    EXPECT_EQ(copied, 16u);  // 4 x the model's 4 vertices
    EXPECT_EQ(uploaded, 4u);
    EXPECT_NE(log.find("6 submeshes dropped"), std::string::npos) << log;
    drawIdentity(r);  // the unit of a dropped submesh draws nothing
    EXPECT_RGBA(colorAt(0, 0), 0, 0, 0, 0);
}

TEST_F(ModelRendererGl, BlendedUnitIsDrawnAfterOpaqueUnitsWithoutDepthWrites) {
    SceneModel s;
    uint16_t red = s.texture(0), green = s.texture(0);
    uint16_t nearQuad = s.quad(0, -1, -1, 1, 1, -0.5f);  // whole target, in front
    uint16_t farQuad = s.quad(0, -1, -1, 0, 1, 0.5f);    // left half, behind
    // Listing the blended unit first makes the test depend on the renderer's sorting and not on
    // file order.
    s.unit({.submesh = nearQuad, .blend = 2, .textureLookup = red});  // first in the file
    s.unit({.submesh = farQuad, .blend = 0, .textureLookup = green});
    ModelRenderer r;
    ASSERT_TRUE(r.load(s.m, {solid(255, 0, 0, 128), solid(0, 255, 0, 255)}));
    drawIdentity(r);

    // Left: half red over the opaque green; had it gone first, the green would cover it.
    EXPECT_RGBA(colorAt(-0.5f, 0), 128, 127, 0, 255);  // over opaque green: opaque
    EXPECT_RGBA(colorAt(0.5f, 0), 128, 0, 0, 128);     // over nothing: premultiplied, its own alpha
    // Window depth is (z + 1) / 2. The far quad at 0.5 gives 0.75; the near one at -0.5 would have
    // given 0.25, and where it is alone the cleared 1 remains.
    EXPECT_NEAR(depthAt(0.5f, 0), 1.0f, 1e-4);   // the blended quad wrote no depth
    EXPECT_NEAR(depthAt(-0.5f, 0), 0.75f, 1e-3);  // the opaque one did
}

TEST_F(ModelRendererGl, ZeroAlphaFromColourOrTransparencyDrawsNothing) {
    for (bool viaColour : {true, false}) {
        SCOPED_TRACE(viaColour ? "colour alpha 0" : "transparency 0");
        clear(0, 0, 0, 0);
        SceneModel s;
        SceneModel::Unit u{.submesh = s.quad(0, -1, -1, 1, 1, 0)};
        if (viaColour)
            u.color = s.colorAlpha(0);
        else
            u.transparency = s.transparency(0);
        s.unit(u);
        ModelRenderer r;
        ASSERT_TRUE(r.load(s.m, {}));
        drawIdentity(r);
        EXPECT_RGBA(colorAt(0, 0), 0, 0, 0, 0);
        // Depth still at its cleared value shows that the unit was skipped, and not drawn
        // invisibly with depth writes.
        EXPECT_NEAR(depthAt(0, 0), 1.0f, 1e-4);
    }
}

TEST_F(ModelRendererGl, HalfAlphaOpaqueUnitBlendsAndTheNextOpaqueUnitDoesNot) {
    clear(0, 0, 1, 1);
    SceneModel s;
    uint16_t red = s.texture(0);
    // 0x3FFF is about half of 0x7FFF. Blend mode 0 would normally overwrite; alpha below 1 makes
    // the renderer blend it all the same.
    s.unit({.submesh = s.quad(0, -1, -1, 0, 1, 0), .color = s.colorAlpha(0x3FFF)});
    // The texel's alpha of 128 would show as a mix with the blue if blending stayed on from the
    // unit before.
    s.unit({.submesh = s.quad(0, 0, -1, 1, 1, 0), .textureLookup = red});
    ModelRenderer r;
    ASSERT_TRUE(r.load(s.m, {solid(255, 0, 0, 128)}));
    drawIdentity(r);
    EXPECT_RGBA(colorAt(-0.5f, 0), 127, 127, 255, 255);  // white at 0.5 over opaque blue stays opaque
    EXPECT_RGBA(colorAt(0.5f, 0), 255, 0, 0, 255);       // unblended: covers fully whatever the texel's alpha
}

TEST_F(ModelRendererGl, AlphaKeyDiscardsBelowSevenTenthsAfterTheColourMultiplier) {
    clear(0, 0, 1, 1);
    SceneModel s;
    // Alpha is texel times transparency, against 0.7: 153/255 = 0.6 is discarded and 204/255 = 0.8
    // is kept, and the same two values are then reached through the transparency track.
    const struct {
        uint8_t texAlpha;
        int16_t transparency;  // 0: none
        bool drawn;
    } cases[] = {{153, 0, false}, {204, 0, true}, {255, 0x4CCC /* 0.6 */, false}, {255, 0x6666 /* 0.8 */, true}};
    std::vector<std::shared_ptr<OwnedTexture>> textures;
    for (int i = 0; i < 4; ++i) {
        // Four strips, each 0.5 wide, lie side by side: strip 1 covers x -0.5..0 and is sampled at
        // its middle, -0.25.
        SceneModel::Unit u{.submesh = s.quad(0, -1 + 0.5f * i, -1, -0.5f + 0.5f * i, 1, 0), .blend = 1};
        u.textureLookup = s.texture(0);
        if (cases[i].transparency) u.transparency = s.transparency(cases[i].transparency);
        s.unit(u);
        // The textures must be pushed in the order of the s.texture calls, because a record takes
        // the loaded texture at its own position.
        textures.push_back(solid(255, 255, 255, cases[i].texAlpha));
    }
    ModelRenderer r;
    ASSERT_TRUE(r.load(s.m, textures));
    drawIdentity(r);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        Rgba c = colorAt(-0.75f + 0.5f * i, 0);
        if (cases[i].drawn)
            EXPECT_GT(c.r, 150);  // the 0.8-transparency one is blended over the blue
        else
            EXPECT_RGBA(c, 0, 0, 255, 255);
    }
}

TEST_F(ModelRendererGl, BlendModesCombineSourceAndDestinationAsTheFormatDefines) {
    const float dst[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    const uint8_t srcBytes[4] = {128, 64, 255, 128};
    float src[4];
    for (int k = 0; k < 4; ++k) src[k] = srcBytes[k] / 255.0f;
    const float a = src[3];
    // One function per mode gives the expected value of a single channel from source, destination
    // and source alpha, all in 0..1. In mode 5 red is 2 x 0.502 x 0.2 = 0.2, which is 51 as a
    // byte.
    const struct {
        uint16_t mode;
        float (*blend)(float s, float d, float a);
    } cases[] = {
        {2, [](float s, float d, float a) { return s * a + d * (1 - a); }},
        {3, [](float s, float d, float) { return s * s + d; }},
        {4, [](float s, float d, float a) { return s * a + d; }},
        {5, [](float s, float d, float) { return 2 * s * d; }},
        {6, [](float s, float d, float) { return 2 * s * d; }},
        {7, [](float s, float, float) { return s; }},  // unknown: drawn unblended
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        clear(dst[0], dst[1], dst[2], dst[3]);
        SceneModel s;
        s.unit({.submesh = s.quad(0, -1, -1, 1, 1, 0), .blend = c.mode, .textureLookup = s.texture(0)});
        ModelRenderer r;
        ASSERT_TRUE(r.load(s.m, {solid(srcBytes[0], srcBytes[1], srcBytes[2], srcBytes[3])}));
        drawIdentity(r);
        int want[3];
        // The target cannot hold more than 1: in mode 4 blue adds up to 0.502 + 0.6 = 1.1 and is
        // stored as 255.
        for (int k = 0; k < 3; ++k) want[k] = (int)std::lround(std::min(1.0f, c.blend(src[k], dst[k], a)) * 255);
        EXPECT_RGBA(colorAt(0, 0), want[0], want[1], want[2], 255);  // over an opaque destination alpha stays 255
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
    }
}

TEST_F(ModelRendererGl, LightingAndWeightPaintChangeTheShading) {
    SceneModel s;
    s.unit({.submesh = s.quad(0, -1, -1, 1, 1, 0)});  // faces -z, away from the light
    ModelRenderer r;
    ASSERT_TRUE(r.load(s.m, {}));
    r.updateWeightColors(0);  // every vertex fully on bone 0: red
    const struct {
        bool lighting, weightPaint;
        // Bytes are worked out from the factors: (0.15 + 0.0488) x 255 is about 51, and 0.3 x 255
        // is about 77, in red alone because the ramp colour is pure red.
        Rgba expected;
    } cases[] = {
        {false, false, {255, 255, 255, 255}},
        {true, false, {51, 51, 51, 255}},  // ambient 0.15 + wrap-around 0.1 x 0.488
        {false, true, {77, 0, 0, 255}},    // the ramp colour under the fixed 0.3 floor light
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lighting << c.weightPaint);
        clear(0, 0, 0, 0);
        r.lighting = c.lighting;
        r.weightPaint = c.weightPaint;
        drawIdentity(r);
        Rgba got = colorAt(0, 0);
        EXPECT_NEAR(got.r, c.expected.r, 3);
        EXPECT_NEAR(got.g, c.expected.g, 3);
        EXPECT_NEAR(got.b, c.expected.b, 3);
        EXPECT_EQ(got.a, c.expected.a);
    }
}

TEST_F(ModelRendererGl, HiddenGeosetAndMissingSubmeshDrawNothing) {
    SceneModel s;
    s.unit({.submesh = s.quad(5, -1, -1, 0, 1, 0)});  // hidden below
    s.unit({.submesh = 7});                             // no such submesh
    s.unit({.submesh = s.quad(6, 0, -1, 1, 1, 0)});
    ModelRenderer r;
    ASSERT_TRUE(r.load(s.m, {}));
    // 5 is the geoset id and not the position in the list. The geosets exist only after load, so
    // this must follow it.
    r.setGeosetVisible(5, false);
    drawIdentity(r);
    EXPECT_RGBA(colorAt(-0.5f, 0), 0, 0, 0, 0);
    EXPECT_RGBA(colorAt(0.5f, 0), 255, 255, 255, 255);
}

TEST_F(ModelRendererGl, ReplaceableTextureBeatsLoadedTextureWhichBeatsWhite) {
    SceneModel s;
    s.unit({.submesh = s.quad(0, -1, -1, 1, 1, 0), .textureLookup = s.texture(11)});

    ModelRenderer r;
    ASSERT_TRUE(r.load(s.m, {}));
    EXPECT_EQ(r.resolveTexture(0).id, r.fallbackTexture->texture.id);
    drawIdentity(r);
    EXPECT_RGBA(colorAt(0, 0), 255, 255, 255, 255);

    clear(0, 0, 0, 0);
    auto green = solid(0, 255, 0, 255);
    ASSERT_TRUE(r.load(s.m, {green}));
    EXPECT_EQ(r.resolveTexture(0).id, green->texture.id);
    drawIdentity(r);
    EXPECT_RGBA(colorAt(0, 0), 0, 255, 0, 255);

    clear(0, 0, 0, 0);
    auto red = solid(255, 0, 0, 255);
    // Set by type and without a new load: it takes effect at the next draw and hides the loaded
    // green.
    r.setReplaceableTexture(11, red);
    r.setReplaceableTexture(2, solid(0, 0, 255, 255));  // another type: ignored
    EXPECT_EQ(r.resolveTexture(0).id, red->texture.id);
    drawIdentity(r);
    EXPECT_RGBA(colorAt(0, 0), 255, 0, 0, 255);

    EXPECT_EQ(r.resolveTexture(1).id, r.fallbackTexture->texture.id);  // no such record
}

TEST_F(ModelRendererGl, TwoSidedUnitIsDrawnWithCullingOnAndCullingStaysOn) {
    // Flag 0x4 marks the unit two-sided. Without it the back face is culled and the pixel stays 0.
    for (uint16_t flags : {0, 0x4}) {
        SCOPED_TRACE(flags);
        clear(0, 0, 0, 0);
        glEnable(GL_CULL_FACE);
        SceneModel s;
        s.unit({.submesh = s.quad(0, 1, -1, -1, 1, 0), .flags = flags});  // clockwise: a back face
        ModelRenderer r;
        ASSERT_TRUE(r.load(s.m, {}));
        drawIdentity(r);
        EXPECT_EQ(colorAt(0, 0).r, flags ? 255 : 0);
        // The renderer has to switch culling off for the two-sided unit, so this checks that it is
        // on again for whatever is drawn next.
        EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
        GLboolean depthWrites = GL_FALSE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
        EXPECT_TRUE(depthWrites);
    }
}

TEST_F(ModelRendererGl, SkinningMovesVerticesByTheBoneMatricesAndUploadsThem) {
    SceneModel s;
    s.quad(0, -1, -1, 1, 1, 0);
    // One vertex per case: bone 0 alone, bone 1 alone, a mix of 102/255 = 0.4 and 153/255 = 0.6,
    // and bone 9, which the two-entry bone list does not have.
    const uint8_t idx[4][4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {9, 0, 0, 0}};
    const uint8_t wts[4][4] = {{255, 0, 0, 0}, {255, 0, 0, 0}, {102, 153, 0, 0}, {255, 0, 0, 0}};
    for (int v = 0; v < 4; ++v) {
        std::memcpy(s.m.vertices[v].boneIndices, idx[v], 4);
        std::memcpy(s.m.vertices[v].boneWeights, wts[v], 4);
    }
    ModelRenderer r;
    ASSERT_TRUE(r.load(s.m, {}));

    std::vector<tavi::BoneState> bones(2);
    bones[0].matrix = mg_mat4_translate({1, 0, 0});
    bones[1].matrix = mg_mat4_mul(mg_mat4_translate({0, 2, 0}),
                                  mg_mat4_from_quat(mg_quat_from_axis_angle({0, 0, 1}, 90 * MG_DEG2RAD)));
    r.updateSkinning(bones);

    const GeosetMesh& g = r.geosets[0];
    // Expected positions start from the stored base pose, which is already in world axes, so the
    // bone matrices apply to it directly.
    auto basePos = [&](int v) { return mg_vec3{g.basePositions[v * 3], g.basePositions[v * 3 + 1], g.basePositions[v * 3 + 2]}; };
    const mg_vec3 expected[4] = {
        mg_mat4_transform_point(bones[0].matrix, basePos(0)),
        mg_mat4_transform_point(bones[1].matrix, basePos(1)),
        mg_vec3_add(mg_vec3_scale(mg_mat4_transform_point(bones[0].matrix, basePos(2)), 0.4f),
                    mg_vec3_scale(mg_mat4_transform_point(bones[1].matrix, basePos(2)), 0.6f)),
        {0, 0, 0},  // its only bone does not exist: nothing moves it anywhere but the origin
    };
    std::vector<tavi::GpuVertex> gpu(4);
    // Reads the vertex buffer back, because correct positions in memory would not show a missing
    // upload. The copy must match exactly, hence no tolerance.
    glBindBuffer(GL_ARRAY_BUFFER, g.mesh.vbo);
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(tavi::GpuVertex) * 4, gpu.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    for (int v = 0; v < 4; ++v) {
        SCOPED_TRACE(v);
        for (int k = 0; k < 3; ++k) {
            const float want[3] = {expected[v].x, expected[v].y, expected[v].z};
            EXPECT_NEAR(g.vertices[v].position[k], want[k], 1e-5);
            EXPECT_EQ(gpu[v].position[k], g.vertices[v].position[k]);
        }
        EXPECT_EQ(g.vertices[v].texCoord[0], 0.0f);
        EXPECT_EQ(g.vertices[v].color[0], 1.0f);
    }
    // The quad faces -z; a turn about z keeps that, and a blend of equal normals stays unit.
    EXPECT_NEAR(g.vertices[0].normal[2], -1.0f, 1e-5);
    EXPECT_NEAR(g.vertices[2].normal[2], -1.0f, 1e-5);
    // With no bone to sum, the normal is the zero vector, and normalising it must not divide by
    // zero: a NaN would fail here.
    EXPECT_EQ(g.vertices[3].normal[2], 0.0f);
}

TEST_F(ModelRendererGl, BoundsAndBasePoseAreInWorldAxes) {
    SceneModel s;
    s.quad(0, -1, -1, 1, 1, 0.25f);
    // File (x, y, z) becomes world (x, z, -y). The negation turns the y range -2..2 around, so
    // converting the corners alone would give a min z of 2 and a max z of -2; the box has to be
    // put in order again.
    s.m.boundingBox.min = {-1, -2, 0};
    s.m.boundingBox.max = {1, 2, 3};
    s.m.vertices[0].position = {1, 2, 3};
    s.m.vertices[0].normal = {0, 3, 0};
    ModelRenderer r;
    ASSERT_TRUE(r.load(s.m, {}));
    const tavi::util::BoundingBox b = r.boundingBox();
    EXPECT_EQ((std::vector<float>{b.min.x, b.min.y, b.min.z, b.max.x, b.max.y, b.max.z}),
              (std::vector<float>{-1, 0, -2, 1, 3, 2}));
    const GeosetMesh& g = r.geosets[0];
    EXPECT_EQ((std::vector<float>(g.basePositions.begin(), g.basePositions.begin() + 3)),
              (std::vector<float>{1, 3, -2}));
    EXPECT_EQ((std::vector<float>(g.baseNormals.begin(), g.baseNormals.begin() + 3)),
              (std::vector<float>{0, 0, -1}));  // normalised
}

TEST_F(ModelRendererGl, DefaultGeosetsAndGroupSelection) {
    SceneModel s;
    // The group is the id divided by 100, so 302 is in group 3 and 0, 1 and 2 are in group 0. The
    // list is out of numeric order, and visibleIds reports in load order.
    const uint16_t ids[] = {0, 1, 2, 101, 102, 1501, 301, 302, 303, 401};
    for (uint16_t id : ids) s.quad(id, -1, -1, 1, 1, 0);
    ModelRenderer r;
    ASSERT_TRUE(r.load(s.m, {}));
    auto visibleIds = [&] {
        std::vector<uint16_t> out;
        for (const GeosetMesh& g : r.geosets)
            if (g.visible) out.push_back(g.id);
        return out;
    };
    // By default id 0 and the variant ending in 01 of each group are shown.
    r.applyDefaultGeosets();
    EXPECT_EQ(visibleIds(), (std::vector<uint16_t>{0, 1, 101, 1501, 301, 401}));
    r.setGeosetGroupActive(3, 302);
    EXPECT_EQ(visibleIds(), (std::vector<uint16_t>{0, 1, 101, 1501, 302, 401}));
    r.setGeosetGroupActive(0, 2);  // group 0 never touches id 0
    EXPECT_EQ(visibleIds(), (std::vector<uint16_t>{0, 2, 101, 1501, 302, 401}));
    r.setAllGeosetsVisible(false);
    r.setGeosetVisible(101, true);
    EXPECT_EQ(visibleIds(), (std::vector<uint16_t>{101}));
}

TEST_F(ModelRendererGl, WeightColoursFollowTheRamp) {
    SceneModel s;
    s.quad(0, -1, -1, 1, 1, 0);
    // Vertex 1 has 64/255 = 0.251 on bone 2; vertex 3 has 51/255 = 0.2 on bone 2 and 153/255 = 0.6
    // on bone 3. The ramp runs from blue through cyan at 0.25 and green at 0.5 to red at 1, so 0.2
    // is four fifths of the way from blue to cyan.
    const uint8_t idx[4][4] = {{2, 0, 0, 0}, {2, 0, 0, 0}, {1, 0, 0, 0}, {2, 3, 0, 0}};
    const uint8_t wts[4][4] = {{255, 0, 0, 0}, {64, 191, 0, 0}, {255, 0, 0, 0}, {51, 153, 0, 0}};
    for (int v = 0; v < 4; ++v) {
        std::memcpy(s.m.vertices[v].boneIndices, idx[v], 4);
        std::memcpy(s.m.vertices[v].boneWeights, wts[v], 4);
    }
    ModelRenderer r;
    ASSERT_TRUE(r.load(s.m, {}));
    auto colour = [&](int v) {
        const float* c = r.geosets[0].vertices[v].color;
        return std::vector<float>{c[0], c[1], c[2]};
    };
    auto near = [](std::vector<float> a, std::vector<float> b) {
        for (int k = 0; k < 3; ++k)
            if (std::abs(a[k] - b[k]) > 0.02f) return false;
        return true;
    };
    r.updateWeightColors(2);
    EXPECT_TRUE(near(colour(0), {1, 0, 0}));           // weight 1
    EXPECT_TRUE(near(colour(1), {0, 1, 0.996f}));      // 0.251: just past cyan
    EXPECT_TRUE(near(colour(2), {0, 0, 1}));           // not influenced
    EXPECT_TRUE(near(colour(3), {0, 0.8f, 1}));        // 0.2
    // With a second bone given, the larger of the two weights sets the colour and not their sum of
    // 0.8.
    r.updateWeightColors(2, 3);
    EXPECT_TRUE(near(colour(3), {0.4f, 1, 0}));        // max(0.2, 0.6)
    EXPECT_TRUE(near(colour(2), {0, 0, 1}));
}

TEST_F(ModelRendererGl, DamagedViewDataIsClampedOrReplacedWithWarnings) {
    SceneModel s;
    s.unit({.submesh = s.quad(0, -1, -1, 1, 1, 0)});
    tavi::M2Submesh past = s.view().submeshes[0];
    past.vertexCount = 40;  // runs past the view's 4 vertex indices
    past.indexCount = 60;   // and past its 6 triangle indices
    s.view().submeshes.push_back(past);
    tavi::M2Submesh beyond = past;
    // Nothing is left of a range that starts beyond the list, so this geoset keeps its place but
    // is neither uploaded nor shown.
    beyond.vertexStart = 500;
    beyond.indexStart = 500;
    s.view().submeshes.push_back(beyond);
    // From here the view has 5 vertex indices, and 9 triangle indices after the next three lines;
    // the clamps below are measured against these sizes.
    s.view().indices.push_back(999);  // names no model vertex
    s.view().triangles.push_back(4);
    s.view().triangles.push_back(4);
    s.view().triangles.push_back(4);
    tavi::M2Submesh badRefs = {};
    badRefs.vertexStart = 4;
    badRefs.vertexCount = 1;
    badRefs.indexStart = 0;  // triangles 0..2 lie outside vertex range [4, 5)
    badRefs.indexCount = 3;
    s.view().submeshes.push_back(badRefs);

    ModelRenderer r;
    std::string log;
    {
        qvtest::StderrCapture capture;
        ASSERT_TRUE(r.load(s.m, {}));
        log = capture.text();
    }
    ASSERT_EQ(r.geosets.size(), 4u);
    const GeosetMesh& clamped = r.geosets[1];
    EXPECT_TRUE(clamped.uploaded);
    EXPECT_EQ(clamped.vertexCount, 5);
    EXPECT_EQ(clamped.indexCount, 9);
    for (uint32_t i : clamped.indices) EXPECT_LT(i, 5u);
    EXPECT_FALSE(r.geosets[2].uploaded);
    EXPECT_FALSE(r.geosets[2].visible);
    // Triangle corners are made relative to the submesh's first vertex, 4: corner 0 becomes -4,
    // lies outside [0, 1) and is replaced by 0.
    EXPECT_EQ(r.geosets[3].indices, (std::vector<uint32_t>{0, 0, 0}));
    EXPECT_NE(log.find("Submesh 1 vertex range 0+40 runs past the view's 5 vertex indices, clamped to 5"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Submesh 1 index range 0+60 runs past the view's 9 triangle indices, clamped to 9"),
              std::string::npos);
    EXPECT_NE(log.find("Vertex index 999 out of range (4 verts)"), std::string::npos);
    EXPECT_NE(log.find("Triangle index -4 out of geoset range [0..1)"), std::string::npos);

    drawIdentity(r);  // still draws what is sound
    EXPECT_RGBA(colorAt(0.5f, 0.5f), 255, 255, 255, 255);
}

TEST_F(ModelRendererGl, ModelWithoutViewsIsRefused) {
    SceneModel s;
    s.m.views.clear();
    ModelRenderer r;
    qvtest::StderrCapture capture;
    EXPECT_FALSE(r.load(s.m, {}));
    EXPECT_NE(capture.text().find("Model has no views, cannot render"), std::string::npos);
    EXPECT_FALSE(r.isLoaded());
    EXPECT_EQ(r.fallbackTexture, nullptr);
}

TEST_F(ModelRendererGl, MovingTransfersTheGpuObjectsAndLeavesTheSourceEmpty) {
    SceneModel s;
    s.unit({.submesh = s.quad(0, -1, -1, 1, 1, 0)});
    ModelRenderer target;
    {
        ModelRenderer a;
        ASSERT_TRUE(a.load(s.m, {}));
        ModelRenderer b(std::move(a));
        // Reading a moved-from renderer is deliberate here: it must be an empty one whose
        // destructor releases nothing.
        EXPECT_FALSE(a.isLoaded());
        EXPECT_EQ(a.model, nullptr);
        EXPECT_TRUE(a.geosets.empty());
        EXPECT_EQ(a.shader.id, 0u);
        EXPECT_TRUE(b.isLoaded());
        EXPECT_EQ(b.model, &s.m);
        target = std::move(b);
        EXPECT_FALSE(b.isLoaded());
    }  // the emptied sources are destroyed here and must not take the GL objects with them
    ASSERT_TRUE(target.isLoaded());
    // Both sources are gone by now; had either still held the program id, its destructor would
    // have deleted the program.
    EXPECT_TRUE(glIsProgram(target.shader.id));
    drawIdentity(target);
    EXPECT_RGBA(colorAt(0, 0), 255, 255, 255, 255);
}

}  // namespace
