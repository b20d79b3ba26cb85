#include "demo/DemoCharacter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string_view>

#include "builders/BlpBuilder.h"
#include "builders/CharacterTables.h"
#include "builders/DbcLayouts.h"
#include "builders/M2Builder.h"
#include "wow/EmbeddedData.h"

namespace qvdemo {

using qvtest::M2Builder;

namespace {

//-----------------------------------------------------------------------------
// [SECTION] Painting: flat shapes and a 3 x 5 pixel font
//-----------------------------------------------------------------------------

struct Rgba {
    uint8_t r, g, b, a;
};
constexpr Rgba CLEAR = {0, 0, 0, 0};

Rgba shade(Rgba c, float f) {
    auto s = [f](uint8_t v) { return uint8_t(std::clamp(float(v) * f, 0.0f, 255.0f)); };
    return {s(c.r), s(c.g), s(c.b), c.a};
}

// Glyphs of three columns by five rows, top row first ('#' is set).
struct Glyph {
    char c;
    const char* rows[5];
};
constexpr Glyph FONT[] = {
    {'A', {".#.", "#.#", "###", "#.#", "#.#"}}, {'B', {"##.", "#.#", "##.", "#.#", "##."}},
    {'C', {".##", "#..", "#..", "#..", ".##"}}, {'D', {"##.", "#.#", "#.#", "#.#", "##."}},
    {'E', {"###", "#..", "##.", "#..", "###"}}, {'F', {"###", "#..", "##.", "#..", "#.."}},
    {'G', {".##", "#..", "#.#", "#.#", ".##"}}, {'H', {"#.#", "#.#", "###", "#.#", "#.#"}},
    {'I', {"###", ".#.", ".#.", ".#.", "###"}}, {'J', {"..#", "..#", "..#", "#.#", ".#."}},
    {'K', {"#.#", "#.#", "##.", "#.#", "#.#"}}, {'L', {"#..", "#..", "#..", "#..", "###"}},
    {'M', {"#.#", "###", "###", "#.#", "#.#"}}, {'N', {"##.", "#.#", "#.#", "#.#", "#.#"}},
    {'O', {".#.", "#.#", "#.#", "#.#", ".#."}}, {'P', {"##.", "#.#", "##.", "#..", "#.."}},
    {'Q', {".#.", "#.#", "#.#", "##.", ".##"}}, {'R', {"##.", "#.#", "##.", "#.#", "#.#"}},
    {'S', {".##", "#..", ".#.", "..#", "##."}}, {'T', {"###", ".#.", ".#.", ".#.", ".#."}},
    {'U', {"#.#", "#.#", "#.#", "#.#", "###"}}, {'V', {"#.#", "#.#", "#.#", "#.#", ".#."}},
    {'W', {"#.#", "#.#", "###", "###", "#.#"}}, {'X', {"#.#", "#.#", ".#.", "#.#", "#.#"}},
    {'Y', {"#.#", "#.#", ".#.", ".#.", ".#."}}, {'Z', {"###", "..#", ".#.", "#..", "###"}},
    {'0', {"###", "#.#", "#.#", "#.#", "###"}}, {'1', {".#.", "##.", ".#.", ".#.", "###"}},
    {'2', {"##.", "..#", ".#.", "#..", "###"}}, {'3', {"##.", "..#", ".#.", "..#", "##."}},
    {'4', {"#.#", "#.#", "###", "..#", "..#"}}, {'5', {"###", "#..", "##.", "..#", "##."}},
    {'6', {".##", "#..", "###", "#.#", "###"}}, {'7', {"###", "..#", ".#.", ".#.", ".#."}},
    {'8', {"###", "#.#", "###", "#.#", "###"}}, {'9', {"###", "#.#", "###", "..#", "##."}},
    {'-', {"...", "...", "###", "...", "..."}}, {'/', {"..#", "..#", ".#.", "#..", "#.."}},
    {'_', {"...", "...", "...", "...", "###"}},
};

struct Canvas {
    int w, h;
    std::vector<uint8_t> px;

    Canvas(int width, int height, Rgba fill) : w(width), h(height), px(size_t(width) * height * 4) {
        rect(0, 0, w, h, fill);
    }

    void rect(int x, int y, int rw, int rh, Rgba c) {
        for (int yy = std::max(y, 0); yy < std::min(y + rh, h); ++yy)
            for (int xx = std::max(x, 0); xx < std::min(x + rw, w); ++xx) {
                uint8_t* p = &px[(size_t(yy) * w + xx) * 4];
                p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
            }
    }
    void frame(int x, int y, int rw, int rh, Rgba c, int t = 1) {
        rect(x, y, rw, t, c);
        rect(x, y + rh - t, rw, t, c);
        rect(x, y, t, rh, c);
        rect(x + rw - t, y, t, rh, c);
    }
    // Capital letters, digits, '-', '/' and '_'; anything else is a space. 4 x scale pixels per character.
    void text(int x, int y, std::string_view s, Rgba c, int scale = 1) {
        for (char ch : s) {
            for (const Glyph& g : FONT) {
                if (g.c != ch) continue;
                for (int row = 0; row < 5; ++row)
                    for (int col = 0; col < 3; ++col)
                        if (g.rows[row][col] == '#') rect(x + col * scale, y + row * scale, scale, scale, c);
            }
            x += 4 * scale;
        }
    }
    // Lossless palette BLP when the picture has at most 256 colours, else DXT5.
    std::vector<uint8_t> blp() const {
        std::vector<uint32_t> colours;
        bool opaque = true;
        for (size_t i = 0; i < px.size(); i += 4) {
            uint32_t v;
            std::memcpy(&v, &px[i], 4);
            colours.push_back(v);
            opaque = opaque && px[i + 3] == 255;
        }
        std::sort(colours.begin(), colours.end());
        const size_t distinct = size_t(std::unique(colours.begin(), colours.end()) - colours.begin());
        if (distinct <= 256) return qvtest::BlpBuilder::palette(uint32_t(w), uint32_t(h), px, opaque ? 0 : 8).build();
        return qvtest::BlpBuilder::dxt(qvtest::DxtFormat::Dxt5, uint32_t(w), uint32_t(h), px).build();
    }
};

//-----------------------------------------------------------------------------
// [SECTION] Geometry (file axes: Z up, the character faces +X, its left is +Y)
//-----------------------------------------------------------------------------

struct UvRect {
    float u0, v0, u1, v1;
};
constexpr UvRect WHOLE = {0, 0, 1, 1};

// A rectangle of the 512 x 512 skin atlas, one pixel inside its edges.
constexpr UvRect atlas(int x, int y, int w, int h) {
    return {float(x + 1) / 512, float(y + 1) / 512, float(x + w - 1) / 512, float(y + h - 1) / 512};
}
constexpr UvRect ARM_UPPER = atlas(0, 0, 256, 128), ARM_LOWER = atlas(0, 128, 256, 128), HAND = atlas(0, 256, 256, 64),
                 FACE = atlas(0, 320, 256, 192), TORSO_UPPER = atlas(256, 0, 256, 128),
                 TORSO_LOWER = atlas(256, 128, 256, 64), LEG_UPPER = atlas(256, 192, 256, 128),
                 LEG_LOWER = atlas(256, 320, 256, 128), FOOT = atlas(256, 448, 256, 64),
                 SKIN_PATCH = atlas(228, 484, 24, 24);  // a corner of the lower face that stays bare

mg_quat turn(mg_vec3 axis, float degrees) {
    const float h = degrees * 0.5f * 3.14159265f / 180.0f;
    return {axis.x * std::sin(h), axis.y * std::sin(h), axis.z * std::sin(h), std::cos(h)};
}

// Adds geosets (each a submesh with one texture unit) and the boxes they are made of.
class MeshBuilder {
public:
    explicit MeshBuilder(M2Builder& builder) : b(builder) {}

    void geoset(uint16_t id, uint16_t texture, uint16_t renderFlags = 0) {
        b.submesh(id).texUnit(submeshes++, texture, renderFlags);
        next = 0;
    }

    // Box around `c` with half sizes `h`, bound to `bone`. The front (+X) face shows `front`,
    // the other faces `sides`; on every side face the image's top is at the top (+Z).
    void box(mg_vec3 c, mg_vec3 h, uint8_t bone, UvRect front, UvRect sides) {
        struct Face {
            mg_vec3 n, u, v;
        };
        const Face faces[6] = {
            {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
            {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
            {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}, {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
        };
        for (int f = 0; f < 6; ++f) {
            const Face& face = faces[f];
            const UvRect& r = f == 0 ? front : sides;
            for (int k = 0; k < 4; ++k) {
                const float su = (k == 1 || k == 2) ? 1.0f : -1.0f, sv = k >= 2 ? 1.0f : -1.0f;
                const mg_vec3 p = {c.x + h.x * (face.n.x + su * face.u.x + sv * face.v.x),
                                   c.y + h.y * (face.n.y + su * face.u.y + sv * face.v.y),
                                   c.z + h.z * (face.n.z + su * face.u.z + sv * face.v.z)};
                const mg_vec2 uv = {r.u0 + (su * 0.5f + 0.5f) * (r.u1 - r.u0),
                                    r.v0 + (0.5f - sv * 0.5f) * (r.v1 - r.v0)};
                b.vertex(p, face.n, uv, {bone, 0, 0, 0}, {255, 0, 0, 0});
            }
            b.triangle(next, uint16_t(next + 1), uint16_t(next + 2));
            b.triangle(next, uint16_t(next + 2), uint16_t(next + 3));
            next = uint16_t(next + 4);
        }
    }
    void box(mg_vec3 c, mg_vec3 h, uint8_t bone, UvRect all) { box(c, h, bone, all, all); }
    // The same box on the character's right (-Y) and left (+Y), with the bones of each side.
    void pair(mg_vec3 c, mg_vec3 h, uint8_t rightBone, uint8_t leftBone, UvRect all) {
        box({c.x, -c.y, c.z}, h, rightBone, all);
        box({c.x, c.y, c.z}, h, leftBone, all);
    }

private:
    M2Builder& b;
    uint16_t submeshes = 0;
    uint16_t next = 0;
};

constexpr uint16_t ANIM_STAND = 0;
constexpr uint8_t ROOT = 0, HEAD = 1, RIGHT_ARM = 2, LEFT_ARM = 3;
// Texture-table entries of the body: the skin atlas, the hair texture, the cape.
constexpr uint16_t TEX_SKIN = 0, TEX_HAIR = 1, TEX_CAPE = 2;

// The two bodies differ in size and in their hair and facial-hair geosets; everything else
// (the item geosets, the attachment points, the skin atlas layout) is shared.
struct BodyShape {
    const char* name;
    float height;  // scale of Z
    float width;   // scale of X and Y
    bool female;
};
constexpr BodyShape MALE_BODY = {"HumanMale", 1.0f, 1.0f, false};
constexpr BodyShape FEMALE_BODY = {"HumanFemale", 0.94f, 0.88f, true};

// MeshBuilder in the body's scale.
class ScaledMesh {
public:
    ScaledMesh(MeshBuilder& mesh, const BodyShape& shape) : m(mesh), s(shape) {}
    mg_vec3 at(mg_vec3 p) const { return {p.x * s.width, p.y * s.width, p.z * s.height}; }
    void geoset(uint16_t id, uint16_t texture, uint16_t renderFlags = 0) { m.geoset(id, texture, renderFlags); }
    void box(mg_vec3 c, mg_vec3 h, uint8_t bone, UvRect front, UvRect sides) { m.box(at(c), at(h), bone, front, sides); }
    void box(mg_vec3 c, mg_vec3 h, uint8_t bone, UvRect all) { m.box(at(c), at(h), bone, all); }
    void pair(mg_vec3 c, mg_vec3 h, uint8_t rightBone, uint8_t leftBone, UvRect all) {
        m.pair(at(c), at(h), rightBone, leftBone, all);
    }

private:
    MeshBuilder& m;
    const BodyShape& s;
};

std::vector<uint8_t> bodyModel(const BodyShape& shape) {
    M2Builder b;
    b.name(shape.name).sequence(ANIM_STAND, 0, 3000);
    const mg_vec3 Y = {0, 1, 0}, Z = {0, 0, 1};
    const mg_quat still = {0, 0, 0, 1};
    MeshBuilder mesh(b);
    ScaledMesh m(mesh, shape);
    b.bone(-1, m.at({0, 0, 1.0f}));  // root: breathes
    b.translation(0, {{0, {0, 0, 0}}, {1500, {0, 0, 0.012f}}, {3000, {0, 0, 0}}});
    b.bone(0, m.at({0, 0, 1.6f}));  // head: looks around
    b.rotation(0, {{0, still}, {1000, turn(Z, 12)}, {2000, turn(Z, -12)}, {3000, still}});
    b.bone(0, m.at({0, -0.3f, 1.5f}));  // right arm
    b.rotation(0, {{0, still}, {1500, turn(Y, 5)}, {3000, still}});
    b.bone(0, m.at({0, 0.3f, 1.5f}));  // left arm
    b.rotation(0, {{0, still}, {1500, turn(Y, -5)}, {3000, still}});

    b.texture(1).texture(6).texture(2);  // skin atlas, hair, cape
    b.renderFlags(0, 0).renderFlags(0x04, 0);  // opaque; opaque two-sided (the cape)

    m.geoset(0, TEX_SKIN);  // the body
    m.box({0, 0, 1.75f}, {0.11f, 0.1f, 0.14f}, HEAD, FACE, SKIN_PATCH);
    m.box({0, 0, 1.58f}, {0.05f, 0.06f, 0.04f}, ROOT, SKIN_PATCH);
    m.box({0, 0, 1.35f}, {0.13f, 0.24f, 0.2f}, ROOT, TORSO_UPPER);
    m.box({0, 0, 1.05f}, {0.12f, 0.2f, 0.1f}, ROOT, TORSO_LOWER);
    m.pair({0, 0.1f, 0.725f}, {0.08f, 0.08f, 0.225f}, ROOT, ROOT, LEG_UPPER);
    m.pair({0, 0.1f, 0.29f}, {0.075f, 0.075f, 0.21f}, ROOT, ROOT, LEG_LOWER);
    m.pair({0.04f, 0.1f, 0.04f}, {0.12f, 0.07f, 0.04f}, ROOT, ROOT, FOOT);
    m.pair({0, 0.3f, 1.325f}, {0.06f, 0.06f, 0.175f}, RIGHT_ARM, LEFT_ARM, ARM_UPPER);
    m.pair({0, 0.3f, 1.0f}, {0.055f, 0.055f, 0.15f}, RIGHT_ARM, LEFT_ARM, ARM_LOWER);
    m.pair({0, 0.3f, 0.785f}, {0.045f, 0.04f, 0.065f}, RIGHT_ARM, LEFT_ARM, HAND);

    if (!shape.female) {
        // Hair styles (CharHairGeosets): 1 short, 2 crest, 3 long.
        m.geoset(1, TEX_HAIR);
        m.box({0, 0, 1.87f}, {0.118f, 0.108f, 0.035f}, HEAD, WHOLE);
        m.box({-0.1f, 0, 1.77f}, {0.025f, 0.108f, 0.09f}, HEAD, WHOLE);
        m.geoset(2, TEX_HAIR);
        m.box({-0.01f, 0, 1.93f}, {0.11f, 0.02f, 0.05f}, HEAD, WHOLE);
        m.geoset(3, TEX_HAIR);
        m.box({0, 0, 1.87f}, {0.118f, 0.108f, 0.035f}, HEAD, WHOLE);
        m.box({-0.12f, 0, 1.62f}, {0.025f, 0.11f, 0.24f}, HEAD, WHOLE);

        // Facial hair (CharacterFacialHairStyles): goatee 102, beard 103, moustache 202, sideburns 302.
        m.geoset(102, TEX_HAIR);
        m.box({0.115f, 0, 1.635f}, {0.015f, 0.03f, 0.035f}, HEAD, WHOLE);
        m.geoset(103, TEX_HAIR);
        m.box({0.108f, 0, 1.63f}, {0.02f, 0.092f, 0.05f}, HEAD, WHOLE);
        m.geoset(202, TEX_HAIR);
        m.box({0.115f, 0, 1.69f}, {0.012f, 0.05f, 0.01f}, HEAD, WHOLE);
        m.geoset(302, TEX_HAIR);
        m.pair({0.04f, 0.103f, 1.72f}, {0.04f, 0.008f, 0.05f}, HEAD, HEAD, WHOLE);
    } else {
        // Hair styles (CharHairGeosets): 1 bob, 2 bun, 3 long braid down the back. No facial hair.
        m.geoset(1, TEX_HAIR);
        m.box({0, 0, 1.87f}, {0.118f, 0.112f, 0.035f}, HEAD, WHOLE);
        m.box({-0.06f, 0, 1.72f}, {0.065f, 0.115f, 0.12f}, HEAD, WHOLE);
        m.geoset(2, TEX_HAIR);
        m.box({0, 0, 1.87f}, {0.118f, 0.108f, 0.035f}, HEAD, WHOLE);
        m.box({-0.15f, 0, 1.84f}, {0.05f, 0.05f, 0.05f}, HEAD, WHOLE);
        m.geoset(3, TEX_HAIR);
        m.box({0, 0, 1.87f}, {0.118f, 0.108f, 0.035f}, HEAD, WHOLE);
        m.box({-0.12f, 0, 1.55f}, {0.025f, 0.04f, 0.3f}, HEAD, WHOLE);
    }

    m.geoset(701, TEX_SKIN);  // no ears: the head closed where they sit (a helmet that hides them)
    m.pair({0, 0.1f, 1.75f}, {0.015f, 0.006f, 0.02f}, HEAD, HEAD, SKIN_PATCH);
    m.geoset(702, TEX_SKIN);  // ears
    m.pair({0, 0.11f, 1.75f}, {0.02f, 0.015f, 0.035f}, HEAD, HEAD, SKIN_PATCH);

    // Worn-item geosets, textured from the item's regions of the atlas.
    m.geoset(402, TEX_SKIN);  // glove cuffs
    m.pair({0, 0.3f, 0.87f}, {0.07f, 0.07f, 0.035f}, RIGHT_ARM, LEFT_ARM, HAND);
    m.geoset(502, TEX_SKIN);  // boot tops
    m.pair({0, 0.1f, 0.46f}, {0.088f, 0.088f, 0.05f}, ROOT, ROOT, LEG_LOWER);
    m.geoset(802, TEX_SKIN);  // sleeve cuffs
    m.pair({0, 0.3f, 1.14f}, {0.072f, 0.072f, 0.04f}, RIGHT_ARM, LEFT_ARM, ARM_LOWER);
    m.geoset(902, TEX_SKIN);  // trouser cuffs
    m.pair({0, 0.1f, 0.13f}, {0.088f, 0.088f, 0.035f}, ROOT, ROOT, LEG_LOWER);
    m.geoset(1202, TEX_SKIN);  // tabard flap over the belly and thighs, from the lower torso region
    m.box({0.14f, 0, 0.92f}, {0.012f, 0.16f, 0.2f}, ROOT, TORSO_LOWER);
    m.geoset(1302, TEX_SKIN);  // robe skirt
    m.box({0, 0, 0.70f}, {0.15f, 0.25f, 0.25f}, ROOT, LEG_UPPER);
    m.geoset(1502, TEX_CAPE, 1);  // cape
    m.box({-0.165f, 0, 1.05f}, {0.012f, 0.22f, 0.45f}, ROOT, WHOLE);

    // Attachment points (ids of the client's attachment table).
    b.attachment(11, HEAD, m.at({0, 0, 1.75f}))            // helmet
        .attachment(5, ROOT, m.at({0, -0.3f, 1.52f}))     // right shoulder
        .attachment(6, ROOT, m.at({0, 0.3f, 1.52f}))      // left shoulder
        .attachment(1, RIGHT_ARM, m.at({0, -0.3f, 0.76f}))  // main hand
        .attachment(2, LEFT_ARM, m.at({0, 0.3f, 0.76f}))    // off hand
        .attachment(0, LEFT_ARM, m.at({0, 0.37f, 1.0f}))    // shield, outside the left forearm
        .attachment(26, ROOT, m.at({-0.17f, 0.08f, 1.3f})); // quiver, on the back
    return b.build();
}

// An item model: one bone at its attachment point, boxes textured by the item's texture
// (replaceable texture 2, filled from ItemDisplayInfo).
struct BoxPart {
    mg_vec3 c, h;
};
std::vector<uint8_t> itemModel(const char* name, std::initializer_list<BoxPart> parts) {
    M2Builder b;
    b.name(name).sequence(ANIM_STAND, 0, 1000).bone(-1, {0, 0, 0});
    b.texture(2);
    MeshBuilder m(b);
    m.geoset(0, 0);
    for (const BoxPart& p : parts) m.box(p.c, p.h, 0, WHOLE);
    return b.build();
}

//-----------------------------------------------------------------------------
// [SECTION] Appearance sections
//-----------------------------------------------------------------------------

constexpr int SKIN_COLOURS = 3, FACES = 3, HAIR_STYLES = 3, HAIR_COLOURS = 3;
constexpr Rgba SKIN_TONES[SKIN_COLOURS] = {{236, 196, 164, 255}, {198, 145, 105, 255}, {125, 84, 58, 255}};
constexpr Rgba HAIR_TONES[HAIR_COLOURS] = {{45, 32, 26, 255}, {232, 200, 112, 255}, {172, 62, 30, 255}};
constexpr Rgba EYE_TONES[FACES] = {{40, 90, 220, 255}, {40, 170, 60, 255}, {110, 70, 30, 255}};
constexpr Rgba INK = {24, 20, 18, 255}, PAPER = {250, 248, 240, 255}, CREAM = {232, 226, 200, 255};

std::string two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }
std::string num(int n) { return std::to_string(n); }

// Text readable on `c`.
Rgba inkOn(Rgba c) { return int(c.r) + c.g + c.b > 380 ? INK : PAPER; }

// The base skin (256 x 256, drawn at twice its size): the tone, the region borders and names,
// and the body's letter (M, F).
std::vector<uint8_t> skinTexture(int colour, char body) {
    const Rgba tone = SKIN_TONES[colour], line = shade(tone, 0.75f), label = shade(tone, 0.55f);
    Canvas c(256, 256, tone);
    struct Region {
        int x, y, w, h;
        const char* name;
    };
    const Region regions[] = {
        {0, 0, 128, 64, "ARM UPPER"},      {0, 64, 128, 64, "ARM LOWER"},    {0, 128, 128, 32, "HAND"},
        {0, 160, 128, 32, "FACE UPPER"},   {0, 192, 128, 64, "FACE LOWER"},  {128, 0, 128, 64, "TORSO UPPER"},
        {128, 64, 128, 32, "TORSO LOWER"}, {128, 96, 128, 64, "LEG UPPER"},  {128, 160, 128, 64, "LEG LOWER"},
        {128, 224, 128, 32, "FOOT"},
    };
    for (const Region& r : regions) {
        c.frame(r.x, r.y, r.w, r.h, line);
        c.text(r.x + 3, r.y + 3, r.name, label);
        c.text(r.x + 3, r.y + 10, "SKIN " + num(colour) + " " + body, label);
    }
    return c.blp();
}

std::vector<uint8_t> faceUpper(int face, int skin) {
    Canvas c(128, 32, CLEAR);
    const Rgba brow = shade(SKIN_TONES[skin], 0.45f);
    for (int x : {30, 74}) {
        c.rect(x, 8, 24, 3, brow);
        c.rect(x, 14, 24, 10, PAPER);
        c.rect(x + 8, 15, 8, 8, EYE_TONES[face]);
        c.rect(x + 11, 18, 2, 2, INK);
    }
    c.text(2, 26, "F" + num(face) + " S" + num(skin), brow);
    return c.blp();
}

std::vector<uint8_t> faceLower(int face, int skin) {
    Canvas c(128, 64, CLEAR);
    const Rgba dark = shade(SKIN_TONES[skin], 0.5f), lip = {170, 50, 50, 255};
    c.rect(58, 0, 12, 14, shade(SKIN_TONES[skin], 0.85f));  // nose
    if (face == 0) c.rect(44, 26, 40, 4, lip);               // straight mouth
    if (face == 1) {                                         // smile
        c.rect(48, 28, 32, 4, lip);
        c.rect(42, 24, 6, 4, lip);
        c.rect(80, 24, 6, 4, lip);
    }
    if (face == 2) c.rect(50, 22, 28, 12, {110, 20, 20, 255});  // open mouth
    c.text(16, 4, "FACE " + num(face), dark, 2);
    c.text(16, 16, "SKIN " + num(skin), dark);
    return c.blp();
}

std::vector<uint8_t> hairTexture(int style, int colour) {
    const Rgba tone = HAIR_TONES[colour];
    Canvas c(128, 128, tone);
    for (int x = 0; x < 128; x += 8) c.rect(x, 0, 2, 128, shade(tone, 0.8f));
    for (int y = 10; y < 128; y += 40) c.text(8, y, "HAIR " + num(style) + " C" + num(colour), inkOn(tone), 3);
    return c.blp();
}

// Drawn into the face regions when the style leaves the scalp visible: a hairline and the
// hair at the temples.
std::vector<uint8_t> scalpUpper(int style, int colour) {
    Canvas c(128, 32, CLEAR);
    c.rect(0, 0, 128, 7, HAIR_TONES[colour]);
    c.text(44, 1, "SCALP " + num(style), inkOn(HAIR_TONES[colour]));
    return c.blp();
}
std::vector<uint8_t> scalpLower(int style, int colour) {
    Canvas c(128, 64, CLEAR);
    c.rect(0, 0, 12, 24, HAIR_TONES[colour]);
    c.rect(116, 0, 12, 24, HAIR_TONES[colour]);
    c.text(1, 26, "S" + num(style), HAIR_TONES[colour]);
    return c.blp();
}

// Facial hair 1 is a goatee, 2 a full beard with moustache.
std::vector<uint8_t> facialHairLower(int style, int colour) {
    Canvas c(128, 64, CLEAR);
    const Rgba tone = HAIR_TONES[colour];
    if (style == 1) c.rect(54, 34, 20, 16, tone);
    if (style == 2) {
        c.rect(20, 30, 88, 24, tone);
        c.rect(40, 16, 48, 6, tone);
    }
    c.text(44, 38, "BEARD " + num(style), inkOn(tone));
    return c.blp();
}
std::vector<uint8_t> facialHairUpper(int style, int colour) {
    Canvas c(128, 32, CLEAR);
    if (style == 2)
        for (int x : {28, 72}) c.rect(x, 6, 28, 5, HAIR_TONES[colour]);
    c.text(98, 26, "FH" + num(style), HAIR_TONES[colour]);
    return c.blp();
}

std::vector<uint8_t> underwearPelvis(int skin) {
    Canvas c(128, 64, CLEAR);
    c.rect(0, 0, 128, 26, CREAM);
    c.text(4, 4, "UNDERWEAR PELVIS", INK);
    c.text(4, 12, "SKIN " + num(skin), INK);
    return c.blp();
}
// A band at the waist for the male body; the female body's sits higher, across the chest.
std::vector<uint8_t> underwearTorso(int skin, bool female) {
    Canvas c(128, 64, CLEAR);
    const int y = female ? 14 : 44;
    c.rect(0, y, 128, 20, CREAM);
    c.text(4, y + 3, "UNDERWEAR TORSO", INK);
    c.text(4, y + 11, "SKIN " + num(skin), INK);
    return c.blp();
}

// The guard's baked skin (256 x 256, the atlas at half size): skin, face and underwear are in
// it, and so is his armour, painted flat in the guard's blue and gold and stamped "BAKED" in
// every region, so that it is never taken for the composed atlas.
std::vector<uint8_t> bakedGuardSkin() {
    const Rgba tone = SKIN_TONES[0], blue = {25, 55, 140, 255}, gold = {235, 190, 40, 255}, steel = {120, 125, 135, 255},
               leather = {90, 60, 35, 255};
    Canvas c(256, 256, tone);
    struct Region {
        int x, y, w, h;
        Rgba fill;
    };
    const Region regions[] = {
        {0, 0, 128, 64, steel},    {0, 64, 128, 64, steel},   {0, 128, 128, 32, leather}, {128, 0, 128, 64, blue},
        {128, 64, 128, 32, blue},  {128, 96, 128, 64, leather}, {128, 160, 128, 64, leather}, {128, 224, 128, 32, leather},
    };
    for (const Region& r : regions) {
        c.rect(r.x, r.y, r.w, r.h, r.fill);
        c.frame(r.x, r.y, r.w, r.h, gold, 2);
        c.text(r.x + 6, r.y + 6, "BAKED", gold, 2);
    }
    c.rect(176, 10, 32, 44, gold);  // the lion's shield on the tabard
    for (int x : {30, 74}) {        // eyes and mouth in the face regions
        c.rect(x, 174, 24, 10, PAPER);
        c.rect(x + 8, 175, 8, 8, EYE_TONES[0]);
    }
    c.rect(44, 218, 40, 4, {170, 50, 50, 255});
    c.text(16, 230, "BAKED", shade(tone, 0.5f), 2);
    return c.blp();
}

// The human male's and female's sections. Both genders share the hair and scalp textures (as
// the client's human hair files are shared); faces, skins and underwear are the body's own.
void addAppearance(const CharacterTables& tables, CharacterFiles& files, bool female) {
    const std::string body = female ? "Female" : "Male";
    const std::string own = "Character\\Human\\" + body + "\\Human" + body, human = "Character\\Human\\";
    const char letter = female ? 'F' : 'M';
    auto tex = [&files](const std::string& path, std::vector<uint8_t> bytes) {
        files.textures.emplace_back(path, std::move(bytes));
        return path;
    };
    qvtest::CharSectionsBuilder s(tables.charSections);
    s.character(qvtest::HUMAN, female ? qvtest::FEMALE : qvtest::MALE);
    for (int skin = 0; skin < SKIN_COLOURS; ++skin) {
        const std::string skinPath = tex(own + "Skin00_" + two(skin) + ".blp", skinTexture(skin, letter));
        // The installation's tables already name the male's skin colour 0.
        if (skin > 0 || female) s.skin(uint32_t(skin), skinPath);
        for (int face = 0; face < FACES; ++face)
            s.face(uint32_t(face), uint32_t(skin),
                   tex(own + "FaceLower" + two(face) + "_" + two(skin) + ".blp", faceLower(face, skin)),
                   tex(own + "FaceUpper" + two(face) + "_" + two(skin) + ".blp", faceUpper(face, skin)));
        s.underwear(uint32_t(skin), tex(own + "NakedPelvisSkin00_" + two(skin) + ".blp", underwearPelvis(skin)),
                    tex(own + "NakedTorsoSkin00_" + two(skin) + ".blp", underwearTorso(skin, female)));
    }
    for (int style = 0; style < HAIR_STYLES; ++style)
        for (int colour = 0; colour < HAIR_COLOURS; ++colour) {
            const std::string sc = two(style) + "_" + two(colour) + ".blp";
            const std::string hair = human + "Hair" + sc, lower = human + "ScalpLowerHair" + sc,
                              upper = human + "ScalpUpperHair" + sc;
            if (!female) {
                tex(hair, hairTexture(style, colour));
                tex(lower, scalpLower(style, colour));
                tex(upper, scalpUpper(style, colour));
            }
            s.hair(uint32_t(style), uint32_t(colour), hair, lower, upper);
        }

    if (female) {
        // Style 0 shows the scalp texture; the bun and the braid draw it too.
        qvtest::CharHairGeosetsBuilder(tables.charHairGeosets)
            .character(qvtest::HUMAN, qvtest::FEMALE)
            .style(0, 1, false)
            .style(1, 2, false)
            .style(2, 3, false);
        return;  // no facial-hair rows: the panel offers no facial hair
    }
    for (int style = 1; style <= 2; ++style)
        for (int colour = 0; colour < HAIR_COLOURS; ++colour) {
            const std::string sc = two(style) + "_" + two(colour) + ".blp";
            s.facialHair(uint32_t(style), uint32_t(colour),
                         tex(own + "FacialLowerHair" + sc, facialHairLower(style, colour)),
                         tex(own + "FacialUpperHair" + sc, facialHairUpper(style, colour)));
        }

    // Style 0 (geoset 1, scalp drawn) is in the installation's table already; the crest
    // leaves the scalp bare of hair textures.
    qvtest::CharHairGeosetsBuilder(tables.charHairGeosets).style(1, 2, true).style(2, 3, false);
    // Style 0 (clean-shaven) likewise.
    qvtest::FacialHairStylesBuilder(tables.facialHairStyles)
        .style(1, {.group1 = 2})
        .style(2, {.group1 = 3, .group2 = 2, .group3 = 2});
}

//-----------------------------------------------------------------------------
// [SECTION] Items
//-----------------------------------------------------------------------------

// A texture component: the region's half-size picture in the garment's colour, labelled
// with the item, the region and the file's suffix so that a wrong pick shows.
std::vector<uint8_t> component(const char* item, const char* region, const char* suffix, Rgba tone, int w, int h) {
    Canvas c(w, h, tone);
    for (int y = 0; y < h; y += 6) c.rect(0, y, w, 1, shade(tone, 0.8f));
    c.frame(0, 0, w, h, shade(tone, 0.6f), 2);
    c.text(5, 5, item, inkOn(tone));
    c.text(5, 12, std::string(region) + " " + suffix, inkOn(tone));
    return c.blp();
}

std::vector<uint8_t> itemTexture(const char* label, Rgba tone, Rgba mark) {
    Canvas c(64, 64, tone);
    c.frame(0, 0, 64, 64, mark, 3);
    c.rect(30, 6, 4, 52, mark);
    c.text(4, 26, label, inkOn(tone), 2);
    return c.blp();
}

struct Component {
    const char* name;    // as in the display row
    const char* folder;  // under Item\TextureComponents
    const char* region;  // label
    int w, h;            // half the region's atlas size
    bool unisex;         // "_U" file, else "_M" and "_F"
};

void addComponents(CharacterFiles& files, const char* item, Rgba tone, std::initializer_list<Component> parts) {
    for (const Component& p : parts) {
        const std::string base = std::string("Item\\TextureComponents\\") + p.folder + "\\" + p.name;
        if (p.unisex) {
            files.textures.emplace_back(base + "_U.blp", component(item, p.region, "U", tone, p.w, p.h));
        } else {
            files.textures.emplace_back(base + "_M.blp", component(item, p.region, "M", tone, p.w, p.h));
            files.textures.emplace_back(base + "_F.blp", component(item, p.region, "F", shade(tone, 1.2f), p.w, p.h));
        }
    }
}

// Display id for a demo item: that of the named built-in item, else of the first built-in item
// of its inventory type whose display id has no row yet (the item's id is listed in the
// summary), else a free id above the game's range (no item stands for it: `itemId` 0).
uint32_t pickDisplayId(const DemoCharacterItem& demo, std::set<uint32_t>& used, DemoSummary& out, uint32_t& itemId) {
    const kesto::wow::embedded::ItemRow* pick = nullptr;
    for (size_t i = 0; i < kesto::wow::embedded::ITEMS_COUNT && !pick; ++i) {
        const kesto::wow::embedded::ItemRow& item = kesto::wow::embedded::ITEMS[i];
        if (demo.itemId != 0 && uint32_t(item.id) == demo.itemId && item.inventoryType == demo.inventoryType &&
            item.displayId != 0 && !used.count(item.displayId))
            pick = &item;
    }
    for (size_t i = 0; i < kesto::wow::embedded::ITEMS_COUNT && !pick; ++i) {
        const kesto::wow::embedded::ItemRow& item = kesto::wow::embedded::ITEMS[i];
        if (item.inventoryType == demo.inventoryType && item.displayId != 0 && !used.count(item.displayId))
            pick = &item;
    }
    if (pick) {
        used.insert(pick->displayId);
        out.itemIds.push_back(uint32_t(pick->id));
        itemId = uint32_t(pick->id);
        return pick->displayId;
    }
    uint32_t id = 900001;
    while (used.count(id)) ++id;
    used.insert(id);
    itemId = 0;
    return id;
}

// The bodies' CreatureModelData and CreatureDisplayInfo rows (as ChrRaces names them), and three
// NPCs on those bodies, dressed by their CreatureDisplayInfoExtra rows.
void addBodiesAndNpcs(const CharacterTables& tables, std::set<uint32_t>& creatureDisplays, const DemoSummary& out) {
    namespace L = qvtest::dbc_layouts;
    using qvtest::str;
    constexpr uint32_t MALE_MODEL = 201, FEMALE_MODEL = 202;
    tables.creatureModelData.row({MALE_MODEL, 0, str("Character\\Human\\Male\\HumanMale.mdx"), 1, 1.0f})
        .row({FEMALE_MODEL, 0, str("Character\\Human\\Female\\HumanFemale.mdx"), 1, 1.0f});

    auto display = [&](uint32_t id, uint32_t modelId, uint32_t extraId) {
        tables.creatureDisplayInfo.row({id, modelId, 0, extraId, 1.0f, 255, str(""), str(""), str(""), 1, 0, 0});
        creatureDisplays.insert(id);
    };
    display(DEMO_HUMAN_MALE_DISPLAY, MALE_MODEL, 0);
    display(DEMO_HUMAN_FEMALE_DISPLAY, FEMALE_MODEL, 0);

    auto npcDisplay = [](uint32_t npcId) -> uint32_t {
        for (size_t i = 0; i < kesto::wow::embedded::NPCS_COUNT; ++i)
            if (kesto::wow::embedded::NPCS[i].id == npcId) return kesto::wow::embedded::NPCS[i].displayId;
        return 0;
    };
    // Extra rows: race, gender, skin, face, hair style, hair colour, facial hair, then the item
    // display ids of head, shoulder, shirt, chest, belt, pants, boots, bracers, gloves, tabard.
    // The guard's row also names his baked skin, which he wears instead of the composed one.
    struct Outfit {
        uint32_t npcId, extraId, modelId;
        uint32_t gender, skin, face, hairStyle, hairColor, facialHair;
        std::array<int, 10> items;  // DemoItemIndex per slot, -1 for none
        const char* bakeName;
    };
    const Outfit outfits[] = {
        {DEMO_DRESSED_MALE_NPC, 101, MALE_MODEL, 0, 1, 2, 2, 2, 2,
         {DEMO_HELMET, DEMO_SHOULDERS, -1, DEMO_CHAIN_SHIRT, -1, DEMO_PANTS, DEMO_BOOTS, -1, DEMO_GLOVES,
          DEMO_TABARD},
         ""},
        {DEMO_DRESSED_FEMALE_NPC, 102, FEMALE_MODEL, 1, 2, 1, 1, 1, 0,
         {-1, -1, -1, DEMO_ROBE, -1, -1, DEMO_BOOTS, -1, DEMO_GLOVES, -1},
         ""},
        {DEMO_BAKED_NPC, 103, MALE_MODEL, 0, 0, 1, 1, 0, 1,
         {DEMO_FULL_HELM, DEMO_SHOULDERS, -1, DEMO_CHAIN_SHIRT, -1, DEMO_PANTS, DEMO_BOOTS, -1, DEMO_GLOVES,
          DEMO_TABARD},
         DEMO_BAKE_NAME},
    };
    for (const Outfit& o : outfits) {
        const uint32_t displayId = npcDisplay(o.npcId);
        if (displayId == 0 || creatureDisplays.count(displayId)) continue;  // not in this build's list
        std::vector<qvtest::DbcCell> cells(L::CreatureDisplayInfoExtra::FIELDS, qvtest::DbcCell(0));
        cells[L::CreatureDisplayInfoExtra::ID] = o.extraId;
        cells[L::CreatureDisplayInfoExtra::RACE] = qvtest::HUMAN;
        cells[L::CreatureDisplayInfoExtra::SEX] = o.gender;
        cells[L::CreatureDisplayInfoExtra::SKIN] = o.skin;
        cells[L::CreatureDisplayInfoExtra::FACE] = o.face;
        cells[L::CreatureDisplayInfoExtra::HAIR_STYLE] = o.hairStyle;
        cells[L::CreatureDisplayInfoExtra::HAIR_COLOR] = o.hairColor;
        cells[L::CreatureDisplayInfoExtra::FACIAL_HAIR] = o.facialHair;
        for (size_t i = 0; i < o.items.size(); ++i)
            if (o.items[i] >= 0)
                cells[L::CreatureDisplayInfoExtra::ITEM_DISPLAY0 + i] = out.characterDisplayIds.at(size_t(o.items[i]));
        cells[L::CreatureDisplayInfoExtra::BAKE_NAME] = str(o.bakeName);
        tables.creatureDisplayInfoExtra.row(cells);
        display(displayId, o.modelId, o.extraId);
    }
}

}  // namespace

void CharacterFiles::addTo(qvtest::MpqBuilder& modelArchive, qvtest::MpqBuilder& textureArchive) const {
    for (const auto& [path, bytes] : models) modelArchive.add(path, bytes);
    for (const auto& [path, bytes] : textures) textureArchive.add(path, bytes);
}

CharacterFiles addDemoCharacter(const CharacterTables& tables, std::set<uint32_t>& usedDisplayIds,
                                std::set<uint32_t>& creatureDisplays, DemoSummary& out) {
    CharacterFiles files;
    auto model = [&](const std::string& path, std::vector<uint8_t> bytes) {
        out.modelPaths.push_back(path);
        files.models.emplace_back(path, std::move(bytes));
    };
    model("Character\\Human\\Male\\HumanMale.m2", bodyModel(MALE_BODY));
    model("Character\\Human\\Female\\HumanFemale.m2", bodyModel(FEMALE_BODY));
    addAppearance(tables, files, false);
    addAppearance(tables, files, true);

    const std::string OC = "Item\\ObjectComponents\\";
    qvtest::ItemDisplayInfoBuilder display(tables.itemDisplayInfo);
    out.characterDisplayIds.assign(DEMO_ITEM_COUNT, 0);
    out.characterItemIds.assign(DEMO_ITEM_COUNT, 0);
    auto item = [&](DemoItemIndex index, qvtest::ItemDisplayRow row) {
        row.id = pickDisplayId(DEMO_CHARACTER_ITEMS[index], usedDisplayIds, out, out.characterItemIds[index]);
        out.characterDisplayIds[index] = row.id;
        display.item(row);
    };
    auto texture = [&](const std::string& path, std::vector<uint8_t> bytes) {
        files.textures.emplace_back(path, std::move(bytes));
    };

    // Helmet: one model per race prefix and gender; men's have horns, women's a crest. It
    // hides the hair and ears of men and the hair of women, of every race. The full helm hides
    // a human's hair and ears; the night elf helm a night elf's only (a human keeps them).
    qvtest::HelmetGeosetVisBuilder(tables.helmetGeosetVisData)
        .entry(2, {.hair = qvtest::ALL_RACES, .ears = qvtest::ALL_RACES})
        .entry(3, {.hair = qvtest::ALL_RACES})
        .entry(4, {.hair = {qvtest::HUMAN}, .ears = {qvtest::HUMAN}})
        .entry(5, {.hair = {qvtest::NIGHT_ELF}, .ears = {qvtest::NIGHT_ELF}});
    for (const char* race : {"Hu", "Or", "Dw", "Ni", "Sc", "Ta", "Gn", "Tr"}) {
        const std::string stem = OC + "Head\\Demo_Helm_Horned_" + race;
        // The cap sits above the brows so that the eyes stay visible.
        model(stem + "M.m2", itemModel("Demo_Helm_Horned", {{{0, 0, 0.17f}, {0.125f, 0.115f, 0.06f}},
                                                            {{0.02f, 0, 0.115f}, {0.13f, 0.12f, 0.012f}},
                                                            {{0, -0.15f, 0.2f}, {0.015f, 0.05f, 0.015f}},
                                                            {{0, 0.15f, 0.2f}, {0.015f, 0.05f, 0.015f}},
                                                            {{0, -0.19f, 0.27f}, {0.015f, 0.015f, 0.05f}},
                                                            {{0, 0.19f, 0.27f}, {0.015f, 0.015f, 0.05f}}}));
        model(stem + "F.m2", itemModel("Demo_Helm_Horned", {{{0, 0, 0.17f}, {0.125f, 0.115f, 0.06f}},
                                                            {{0.02f, 0, 0.115f}, {0.13f, 0.12f, 0.012f}},
                                                            {{-0.02f, 0, 0.28f}, {0.1f, 0.012f, 0.05f}}}));
    }
    texture(OC + "Head\\Demo_Helm_Horned_Iron.blp", itemTexture("HELM", {150, 150, 160, 255}, {90, 90, 100, 255}));
    item(DEMO_HELMET, {.leftModel = "Demo_Helm_Horned.mdx", .leftTexture = "Demo_Helm_Horned_Iron", .helmetVisMale = 2,
             .helmetVisFemale = 3});

    // The full helm closes over the back of the head and the ears, the face open; the night
    // elf helm is a band with a crest, which leaves a human's hair and ears to be seen. Human
    // models only: the demo's bodies are human.
    for (const char* gender : {"M", "F"}) {
        model(OC + "Head\\Demo_Helm_Brigandine_Hu" + gender + ".m2",
              itemModel("Demo_Helm_Brigandine", {{{-0.01f, 0, 0.13f}, {0.125f, 0.118f, 0.03f}},
                                                 {{-0.04f, 0, 0.03f}, {0.085f, 0.118f, 0.08f}},
                                                 {{0.118f, 0, 0.06f}, {0.008f, 0.012f, 0.05f}}}));
        model(OC + "Head\\Demo_Helm_NightElf_Hu" + gender + ".m2",
              itemModel("Demo_Helm_NightElf", {{{0, 0, 0.09f}, {0.121f, 0.111f, 0.012f}},
                                               {{-0.02f, 0, 0.16f}, {0.05f, 0.008f, 0.06f}}}));
    }
    texture(OC + "Head\\Demo_Helm_Brigandine_Steel.blp", itemTexture("FULL", {70, 100, 150, 255}, {200, 210, 230, 255}));
    item(DEMO_FULL_HELM, {.leftModel = "Demo_Helm_Brigandine.mdx", .leftTexture = "Demo_Helm_Brigandine_Steel",
                          .helmetVisMale = 4, .helmetVisFemale = 4});
    texture(OC + "Head\\Demo_Helm_NightElf_Black.blp", itemTexture("ELF", {45, 30, 60, 255}, {150, 110, 220, 255}));
    item(DEMO_ELF_HELM, {.leftModel = "Demo_Helm_NightElf.mdx", .leftTexture = "Demo_Helm_NightElf_Black",
                         .helmetVisMale = 5, .helmetVisFemale = 5});

    // Shoulders: a left and a right model, each with its own texture (blue left, red right).
    model(OC + "Shoulder\\Demo_Shoulder_Spiked_L.m2",
          itemModel("Demo_Shoulder_Spiked_L", {{{0, 0.02f, 0.03f}, {0.1f, 0.085f, 0.05f}},
                                               {{0, 0.04f, 0.12f}, {0.015f, 0.015f, 0.05f}}}));
    model(OC + "Shoulder\\Demo_Shoulder_Spiked_R.m2",
          itemModel("Demo_Shoulder_Spiked_R", {{{0, -0.02f, 0.03f}, {0.1f, 0.085f, 0.05f}},
                                               {{0, -0.04f, 0.12f}, {0.015f, 0.015f, 0.05f}}}));
    texture(OC + "Shoulder\\Demo_Shoulder_Spiked_Blue.blp", itemTexture("L", {50, 90, 220, 255}, {200, 210, 255, 255}));
    texture(OC + "Shoulder\\Demo_Shoulder_Spiked_Red.blp", itemTexture("R", {210, 40, 40, 255}, {255, 200, 200, 255}));
    item(DEMO_SHOULDERS, {.leftModel = "Demo_Shoulder_Spiked_L.mdx", .rightModel = "Demo_Shoulder_Spiked_R.mdx",
             .leftTexture = "Demo_Shoulder_Spiked_Blue", .rightTexture = "Demo_Shoulder_Spiked_Red"});

    // Held upright in front of the hand, the blade facing forward.
    model(OC + "Weapon\\Demo_Axe_1H.m2", itemModel("Demo_Axe_1H", {{{0.08f, 0, 0.15f}, {0.016f, 0.016f, 0.3f}},
                                                                 {{0.15f, 0, 0.38f}, {0.07f, 0.012f, 0.08f}},
                                                                 {{0.05f, 0, 0.38f}, {0.03f, 0.01f, 0.02f}}}));
    texture(OC + "Weapon\\Demo_Axe_1H_Bronze.blp", itemTexture("AXE", {205, 140, 60, 255}, {120, 70, 20, 255}));
    item(DEMO_AXE, {.leftModel = "Demo_Axe_1H.mdx", .leftTexture = "Demo_Axe_1H_Bronze"});

    model(OC + "Shield\\Demo_Shield_Round.m2",
          itemModel("Demo_Shield_Round",
                    {{{0, 0, 0}, {0.17f, 0.014f, 0.17f}}, {{0, 0.025f, 0}, {0.045f, 0.015f, 0.045f}}}));
    texture(OC + "Shield\\Demo_Shield_Round_Lion.blp", itemTexture("SHLD", {40, 130, 60, 255}, {240, 210, 60, 255}));
    item(DEMO_SHIELD, {.leftModel = "Demo_Shield_Round.mdx", .leftTexture = "Demo_Shield_Round_Lion"});

    model(OC + "Quiver\\Demo_Quiver_A.m2", itemModel("Demo_Quiver_A", {{{0, 0, 0}, {0.045f, 0.045f, 0.2f}},
                                                                     {{0, -0.015f, 0.25f}, {0.005f, 0.005f, 0.07f}},
                                                                     {{0, 0.015f, 0.25f}, {0.005f, 0.005f, 0.07f}},
                                                                     {{0, -0.015f, 0.31f}, {0.004f, 0.015f, 0.02f}},
                                                                     {{0, 0.015f, 0.31f}, {0.004f, 0.015f, 0.02f}}}));
    texture(OC + "Quiver\\Demo_Quiver_A_Leather.blp", itemTexture("QVR", {120, 75, 40, 255}, {230, 230, 230, 255}));
    item(DEMO_QUIVER, {.leftModel = "Demo_Quiver_A.mdx", .leftTexture = "Demo_Quiver_A_Leather"});

    // The cape is a body geoset (1502) whose texture the character takes from the cape folder.
    texture(OC + "Cape\\Demo_Cape_Crimson.blp", itemTexture("CAPE", {150, 20, 40, 255}, {240, 200, 80, 255}));
    item(DEMO_CAPE, {.leftTexture = "Demo_Cape_Crimson", .geosetGroup1 = 1});

    // Worn armour: texture components with gendered ("_M", "_F") and unisex ("_U") files.
    const Component AU = {"", "ArmUpperTexture", "ARM UPPER", 128, 64, false},
                    AL = {"", "ArmLowerTexture", "ARM LOWER", 128, 64, false},
                    HA = {"", "HandTexture", "HAND", 128, 32, false},
                    TU = {"", "TorsoUpperTexture", "TORSO UPPER", 128, 64, false},
                    TL = {"", "TorsoLowerTexture", "TORSO LOWER", 128, 32, false},
                    LU = {"", "LegUpperTexture", "LEG UPPER", 128, 64, true},
                    LL = {"", "LegLowerTexture", "LEG LOWER", 128, 64, true},
                    FO = {"", "FootTexture", "FOOT", 128, 32, false};
    auto named = [](Component c, const char* name) {
        c.name = name;
        return c;
    };

    addComponents(files, "CHAIN SHIRT", {160, 165, 175, 255},
                  {named(AU, "Demo_Chain_Chest_AU"), named(AL, "Demo_Chain_Chest_AL"), named(TU, "Demo_Chain_Chest_TU"),
                   named(TL, "Demo_Chain_Chest_TL")});
    item(DEMO_CHAIN_SHIRT, {.geosetGroup1 = 1, .armUpper = "Demo_Chain_Chest_AU", .armLower = "Demo_Chain_Chest_AL",
             .torsoUpper = "Demo_Chain_Chest_TU", .torsoLower = "Demo_Chain_Chest_TL"});

    addComponents(files, "ROBE", {120, 60, 170, 255},
                  {named(AU, "Demo_Robe_AU"), named(AL, "Demo_Robe_AL"), named(TU, "Demo_Robe_TU"),
                   named(TL, "Demo_Robe_TL"), named(LU, "Demo_Robe_LU"), named(LL, "Demo_Robe_LL")});
    // Geoset group 3 marks it as a robe where only its display id is known (an NPC's outfit).
    item(DEMO_ROBE, {.geosetGroup1 = 1, .geosetGroup3 = 1, .armUpper = "Demo_Robe_AU", .armLower = "Demo_Robe_AL",
                     .torsoUpper = "Demo_Robe_TU", .torsoLower = "Demo_Robe_TL", .legUpper = "Demo_Robe_LU",
                     .legLower = "Demo_Robe_LL"});

    addComponents(files, "PANTS", {110, 80, 50, 255},
                  {named(LU, "Demo_Leather_Pants_LU"), named(LL, "Demo_Leather_Pants_LL")});
    item(DEMO_PANTS, {.geosetGroup2 = 1, .legUpper = "Demo_Leather_Pants_LU", .legLower = "Demo_Leather_Pants_LL"});

    addComponents(files, "BOOTS", {60, 45, 35, 255}, {named(LL, "Demo_Boots_LL"), named(FO, "Demo_Boots_FO")});
    item(DEMO_BOOTS, {.geosetGroup1 = 1, .legLower = "Demo_Boots_LL", .foot = "Demo_Boots_FO"});

    addComponents(files, "GLOVES", {230, 130, 30, 255}, {named(HA, "Demo_Gloves_HA"), named(AL, "Demo_Gloves_AL")});
    item(DEMO_GLOVES, {.geosetGroup1 = 1, .armLower = "Demo_Gloves_AL", .hand = "Demo_Gloves_HA"});

    addComponents(files, "TUNIC", {70, 120, 80, 255},
                  {named(AU, "Demo_Tunic_AU"), named(TU, "Demo_Tunic_TU"), named(TL, "Demo_Tunic_TL")});
    item(DEMO_TUNIC, {.armUpper = "Demo_Tunic_AU", .torsoUpper = "Demo_Tunic_TU", .torsoLower = "Demo_Tunic_TL"});

    // The tabard's lower component also covers the flap geoset (1202, which cell [0] asks
    // for); its leg-upper component hangs over the thighs.
    addComponents(files, "TABARD", {30, 60, 150, 255},
                  {named(TU, "Demo_Tabard_TU"), named(TL, "Demo_Tabard_TL"), named(LU, "Demo_Tabard_LU")});
    item(DEMO_TABARD, {.geosetGroup1 = 1, .torsoUpper = "Demo_Tabard_TU", .torsoLower = "Demo_Tabard_TL",
                       .legUpper = "Demo_Tabard_LU"});

    texture(DEMO_BAKED_SKIN, bakedGuardSkin());
    addBodiesAndNpcs(tables, creatureDisplays, out);
    return files;
}

}  // namespace qvdemo
