/*
 * Builds a small synthetic game installation in memory and writes it as four archives under Data.
 * Vertices, textures and table rows are generated from constants, then tied together by ids and
 * paths: an NPC or item row of the embedded lists gives a display id, the display row names a
 * model or skin, and the archives hold files under matching paths. The order in
 * writeDemoInstallation matters, because the tables and the sets of used display ids have to be
 * filled before the character step extends the installation, and the archives before they are
 * written. Files reach the disk only in the last statement.
 */
#include "demo/DemoInstallation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "builders/BlpBuilder.h"
#include "builders/DbcBuilder.h"
#include "builders/DbcLayouts.h"
#include "builders/M2Builder.h"
#include "builders/MpqBuilder.h"
#include "demo/DemoCharacter.h"
#include "wow/EmbeddedData.h"

namespace qvdemo {

using qvtest::BlpBuilder;
using qvtest::DbcBuilder;
using qvtest::DxtFormat;
using qvtest::GlobalSeq;
using qvtest::M2Builder;
using qvtest::MpqBuilder;
using qvtest::str;
namespace L = qvtest::dbc_layouts;

namespace {

//-----------------------------------------------------------------------------
// [SECTION] Geometry (file axes: Z up, models face +X)
//-----------------------------------------------------------------------------

// Appends triangles to the builder's current submesh while counting its vertices.
struct MeshWriter {
    // The submesh must already be open on this builder, since the writer adds only vertices and
    // triangles.
    M2Builder& b;
    // Index the next vertex will get, counted from 0 for each writer. It has to advance by exactly
    // the number of vertices emitted, or later triangles would point at the wrong corners. Being
    // 16 bits wide, it wraps after 65536 vertices.
    uint16_t next = 0;

    // Axis-aligned box around `c` with half sizes `h`, every vertex bound to `bone`.
    void box(mg_vec3 c, mg_vec3 h, uint8_t bone) {
        // n is the outward normal, u and v span the face. Each row keeps n = u x v, for example
        // (0,1,0) x (0,0,1) = (1,0,0) for the +X side; a row that breaks this would turn its
        // triangles inside out.
        struct Face {
            mg_vec3 n, u, v;
        };
        // Each face gets four vertices of its own, 24 per box, because a corner shared between
        // faces would need three different normals.
        const Face faces[6] = {
            {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
            {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
            {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {1, 0, 0}, {0, -1, 0}},
        };
        for (const Face& f : faces) {
            // Corners go round the face as (su, sv) = (-,-), (+,-), (+,+), (-,+), which is
            // counter-clockwise seen from outside.
            for (int k = 0; k < 4; ++k) {
                float su = (k == 1 || k == 2) ? 1.0f : -1.0f;
                float sv = (k >= 2) ? 1.0f : -1.0f;
                // Since n, u and v are unit axes, each component of h is applied once per axis.
                // The wolf's head with c.x 0.72 and h.x 0.18 has its +X face at x = 0.90.
                mg_vec3 p = {c.x + h.x * (f.n.x + su * f.u.x + sv * f.v.x), c.y + h.y * (f.n.y + su * f.u.y + sv * f.v.y),
                             c.z + h.z * (f.n.z + su * f.u.z + sv * f.v.z)};
                // Maps the signs to texture coordinates with v pointing down: corner (-,-) gets
                // (0, 1) and corner (+,+) gets (1, 0). The full weight of 255 on one bone makes
                // the box move rigidly.
                b.vertex(p, f.n, {su * 0.5f + 0.5f, 0.5f - sv * 0.5f}, {bone, 0, 0, 0}, {255, 0, 0, 0});
            }
            // Splits the quad along the diagonal from corner 0 to corner 2; both halves keep the
            // counter-clockwise order.
            b.triangle(next, uint16_t(next + 1), uint16_t(next + 2)).triangle(next, uint16_t(next + 2), uint16_t(next + 3));
            next = uint16_t(next + 4);
        }
    }

    // Octahedron around `c` with radius r (height 1.6 r), bound to `bone`.
    void octahedron(mg_vec3 c, float r, uint8_t bone) {
        const mg_vec3 top = {c.x, c.y, c.z + 1.6f * r}, bottom = {c.x, c.y, c.z - 1.6f * r};
        // The ring runs counter-clockwise seen from above. The normal and winding choices below
        // depend on that direction.
        const mg_vec3 ring[4] = {{c.x + r, c.y, c.z}, {c.x, c.y + r, c.z}, {c.x - r, c.y, c.z}, {c.x, c.y - r, c.z}};
        for (int i = 0; i < 4; ++i) {
            const mg_vec3& a = ring[i];
            const mg_vec3& d = ring[(i + 1) % 4];
            // Every ring edge yields one upper and one lower triangle, eight in all, with unshared
            // vertices so that each facet is shaded flat.
            for (const mg_vec3& apex : {top, bottom}) {
                // For the upper apex this cross product points outward. With a = (r,0,0) and d =
                // (0,r,0) relative to c, it is proportional to (1.6, 1.6, 1).
                mg_vec3 n = mg_vec3_normalize(mg_vec3_cross(mg_vec3_sub(d, a), mg_vec3_sub(apex, a)));
                bool up = apex.z > c.z;
                // With the lower apex the same product points inward, so the normal is negated
                // here and the winding is swapped below. The two have to change together.
                if (!up) n = mg_vec3_scale(n, -1.0f);
                b.vertex(a, n, {0.0f, 1.0f}, {bone, 0, 0, 0});
                b.vertex(d, n, {1.0f, 1.0f}, {bone, 0, 0, 0});
                b.vertex(apex, n, {0.5f, 0.0f}, {bone, 0, 0, 0});
                if (up)
                    b.triangle(next, uint16_t(next + 1), uint16_t(next + 2));
                else
                    b.triangle(next, uint16_t(next + 2), uint16_t(next + 1));
                next = uint16_t(next + 3);
            }
        }
    }
};

// Unit quaternion in x, y, z, w order for a turn about `axis`, which must have length 1. The half
// angle is used: 90 degrees about Z gives about (0, 0, 0.707, 0.707). Negative degrees turn the
// other way.
mg_quat aroundAxis(mg_vec3 axis, float degrees) {
    float h = degrees * 0.5f * 3.14159265f / 180.0f;
    float s = std::sin(h);
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(h)};
}

// Animation ids of the client's AnimationData.
constexpr uint16_t ANIM_STAND = 0, ANIM_DEATH = 1, ANIM_WALK = 4, ANIM_RUN = 5;

// A four-legged creature whose skin is replaceable texture 11 (filled from CreatureDisplayInfo).
std::vector<uint8_t> wolfModel() {
    // Bone tracks apply to the bone added last, so each bone() call is followed by its own keys.
    // The box list below refers to bones by the order of those calls.
    M2Builder b;
    b.name("DemoWolf");
    // The sequences lie one after another on a single timeline. Tracks below name them by position
    // in this list, not by animation id: 0 Stand, 1 Walk, 2 Run, 3 Death.
    b.sequence(ANIM_STAND, 0, 2000).sequence(ANIM_WALK, 2000, 3000).sequence(ANIM_RUN, 3000, 3600);
    b.sequence(ANIM_DEATH, 3600, 4600);
    const mg_vec3 Y = {0, 1, 0}, Z = {0, 0, 1};
    b.bone(-1, {0, 0, 0.6f});  // 0 body
    // Key times count from the start of the sequence, so Run, placed at 3000 to 3600, has keys
    // from 0 to 600. The last key repeats the first, which lets the loop close without a jump.
    b.translation(0, {{0, {0, 0, 0}}, {1000, {0, 0, 0.03f}}, {2000, {0, 0, 0}}});
    b.translation(1, {{0, {0, 0, 0}}, {500, {0, 0, 0.06f}}, {1000, {0, 0, 0}}});
    b.translation(2, {{0, {0, 0, 0}}, {300, {0, 0, 0.12f}}, {600, {0, 0, 0}}});
    // The fall is keyed on the body alone. The other bones are its children and roll over with it,
    // 90 degrees about the facing axis, and the last key leaves the wolf on its side.
    b.rotation(3, {{0, {0, 0, 0, 1}}, {1000, aroundAxis({1, 0, 0}, 90)}});
    b.bone(0, {0.55f, 0, 0.8f});  // 1 head: looks around while standing
    b.rotation(0, {{0, {0, 0, 0, 1}}, {700, aroundAxis(Z, 25)}, {1400, aroundAxis(Z, -25)}, {2000, {0, 0, 0, 1}}});
    // The pivot height 0.45 is the top of the leg boxes (0.22 + 0.23), so the legs swing from the
    // hip. One bone carries both front legs, which therefore move as a pair.
    b.bone(0, {0.4f, 0, 0.45f});  // 2 front legs
    b.rotation(1, {{0, aroundAxis(Y, 25)}, {500, aroundAxis(Y, -25)}, {1000, aroundAxis(Y, 25)}});
    b.rotation(2, {{0, aroundAxis(Y, 40)}, {300, aroundAxis(Y, -40)}, {600, aroundAxis(Y, 40)}});
    b.bone(0, {-0.4f, 0, 0.45f});  // 3 hind legs
    // Same times as the front legs with opposite signs, so the two pairs swing against each other.
    b.rotation(1, {{0, aroundAxis(Y, -25)}, {500, aroundAxis(Y, 25)}, {1000, aroundAxis(Y, -25)}});
    b.rotation(2, {{0, aroundAxis(Y, -40)}, {300, aroundAxis(Y, 40)}, {600, aroundAxis(Y, -40)}});
    b.bone(0, {-0.6f, 0, 0.7f});  // 4 tail
    b.rotation(0, {{0, aroundAxis(Z, -20)}, {500, aroundAxis(Z, 20)}, {1000, aroundAxis(Z, -20)}, {1500, aroundAxis(Z, 20)},
                   {2000, aroundAxis(Z, -20)}});

    b.submesh(0);
    MeshWriter w{b};
    w.box({0, 0, 0.65f}, {0.55f, 0.22f, 0.2f}, 0);        // body
    w.box({0.72f, 0, 0.85f}, {0.18f, 0.15f, 0.15f}, 1);   // head
    w.box({0.95f, 0, 0.8f}, {0.08f, 0.08f, 0.06f}, 1);    // snout
    w.box({0.4f, 0.13f, 0.22f}, {0.06f, 0.06f, 0.23f}, 2);  // legs
    w.box({0.4f, -0.13f, 0.22f}, {0.06f, 0.06f, 0.23f}, 2);
    w.box({-0.4f, 0.13f, 0.22f}, {0.06f, 0.06f, 0.23f}, 3);
    w.box({-0.4f, -0.13f, 0.22f}, {0.06f, 0.06f, 0.23f}, 3);
    w.box({-0.75f, 0, 0.72f}, {0.18f, 0.04f, 0.04f}, 4);  // tail
    b.texture(11).texUnit(0, 0);
    return b.build();
}

// A floating crystal that spins on a global sequence (its turn ignores the animation's time
// range) and bobs in its Stand animation.
std::vector<uint8_t> crystalModel() {
    M2Builder b;
    b.name("DemoCrystal");
    // Declares global sequence 0, the one GlobalSeq{0} refers to below.
    b.globalSequence(2000);
    b.sequence(ANIM_STAND, 0, 2000);
    const mg_vec3 Z = {0, 0, 1};
    b.bone(-1, {0, 0, 1.0f});
    // Intermediate keys are needed to describe a full turn: the orientations at 0 and 359.9
    // degrees are only 0.1 degrees apart, so with those two alone the crystal would hardly move.
    // Steps of 90 degrees fix the direction.
    b.rotation(GlobalSeq{0}, {{0, {0, 0, 0, 1}}, {500, aroundAxis(Z, 90)}, {1000, aroundAxis(Z, 180)},
                              {1500, aroundAxis(Z, 270)}, {2000, aroundAxis(Z, 359.9f)}});
    b.translation(0, {{0, {0, 0, 0}}, {1000, {0, 0, 0.15f}}, {2000, {0, 0, 0}}});
    b.submesh(0);
    MeshWriter w{b};
    w.octahedron({0, 0, 1.0f}, 0.45f, 0);
    // Texture type 0 carries its own file name, unlike the replaceable types. The path has to
    // equal the entry added to texture.MPQ.
    b.texture(0, "Creature\\DemoCrystal\\DemoCrystal.blp").texUnit(0, 0);
    return b.build();
}

// A wisp: an opaque core inside a glowing shell drawn with alpha blending (blend mode 2).
std::vector<uint8_t> wispModel() {
    M2Builder b;
    b.name("DemoWisp");
    b.sequence(ANIM_STAND, 0, 3000);
    b.bone(-1, {0, 0, 1.2f});
    b.translation(0, {{0, {0, 0, 0}}, {1500, {0, 0, 0.25f}}, {3000, {0, 0, 0}}});
    b.rotation(0, {{0, {0, 0, 0, 1}}, {1500, aroundAxis({0, 0, 1}, 180)}, {3000, aroundAxis({0, 0, 1}, 359.9f)}});
    b.submesh(0);
    MeshWriter core{b};
    core.octahedron({0, 0, 1.2f}, 0.2f, 0);
    b.submesh(1);
    // A second writer is required because vertex numbers start again at 0 in the new submesh;
    // continuing with `core` would begin at 24, after the octahedron's vertices.
    MeshWriter shell{b};
    shell.box({0, 0, 1.2f}, {0.45f, 0.45f, 0.45f}, 0);
    b.texture(0, "Creature\\DemoWisp\\DemoWispCore.blp").texture(0, "Creature\\DemoWisp\\DemoWispGlow.blp");
    b.renderFlags(0, 0).renderFlags(0x04, 2);  // shell: two-sided, alpha blended
    // Core and shell use index 0 and 1 throughout, so submeshes, textures and render flags have to
    // be added in the same order.
    b.texUnit(0, 0, 0).texUnit(1, 1, 1);
    return b.build();
}

// A one-handed sword whose texture is replaceable (type 2), filled from ItemDisplayInfo.
std::vector<uint8_t> swordModel() {
    M2Builder b;
    b.name("Demo_Sword_1H");
    b.sequence(ANIM_STAND, 0, 1000);
    b.bone(-1, {0, 0, 0});
    b.submesh(0);
    MeshWriter w{b};
    // The blade spans z 0.10 to 1.00. The model's origin lies inside the grip, which spans z -0.17
    // to 0.05.
    w.box({0, 0, 0.55f}, {0.015f, 0.05f, 0.45f}, 0);   // blade
    w.box({0, 0, 0.08f}, {0.03f, 0.16f, 0.025f}, 0);   // guard
    w.box({0, 0, -0.06f}, {0.022f, 0.022f, 0.11f}, 0); // grip
    b.texture(2).texUnit(0, 0);
    return b.build();
}

//-----------------------------------------------------------------------------
// [SECTION] Textures
//-----------------------------------------------------------------------------

using Painter = void (*)(uint32_t x, uint32_t y, uint32_t size, uint8_t* rgba, const uint8_t* base);

// Calls the painter once per pixel, row by row, with a pointer to that pixel's four bytes; the
// painter sets all four. At size 64 the pixel x = 2, y = 1 starts at byte (64 + 2) * 4 = 264.
std::vector<uint8_t> paint(uint32_t size, const uint8_t base[3], Painter painter) {
    std::vector<uint8_t> rgba(size_t(size) * size * 4);
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) painter(x, y, size, &rgba[(size_t(y) * size + x) * 4], base);
    return rgba;
}

// Darkens every third cell of a grid of 4 by 8 pixels; the pattern shifts one cell sideways per
// cell row, which makes slanted stripes. Stripe and speck add up: at (0, 0) both apply, so a base
// of 120 becomes 120 - 30 + 25 = 115.
void furPainter(uint32_t x, uint32_t y, uint32_t, uint8_t* p, const uint8_t* base) {
    int stripe = ((x / 4 + y / 8) % 3 == 0) ? -30 : 0;
    int speck = ((x * 7 + y * 13) % 11 == 0) ? 25 : 0;
    for (int c = 0; c < 3; ++c) p[c] = uint8_t(std::clamp(int(base[c]) + stripe + speck, 0, 255));
    p[3] = 255;
}

// Diagonal gradient from 0.55 times the base colour at the first pixel to about 1.14 times at the
// last. Bright channels need the clamp: 235 * 1.14 is about 268 and is cut to 255.
void facetPainter(uint32_t x, uint32_t y, uint32_t size, uint8_t* p, const uint8_t* base) {
    float t = float(x + y) / float(2 * size);
    for (int c = 0; c < 3; ++c) p[c] = uint8_t(std::clamp(float(base[c]) * (0.55f + 0.6f * t), 0.0f, 255.0f));
    p[3] = 255;
}

void glowPainter(uint32_t x, uint32_t y, uint32_t size, uint8_t* p, const uint8_t* base) {
    float dx = (float(x) + 0.5f) / float(size) - 0.5f, dy = (float(y) + 0.5f) / float(size) - 0.5f;
    // Scaled so that d is 0 at the centre, 1 at the middle of an edge and about 1.4 in a corner.
    float d = std::sqrt(dx * dx + dy * dy) * 2.0f;
    for (int c = 0; c < 3; ++c) p[c] = base[c];
    // Only alpha varies: close to 230 in the centre, about 30 at the middle of an edge. Towards
    // the corners the formula goes negative, so it is clamped to 0 before the conversion to a
    // byte.
    p[3] = uint8_t(std::clamp((1.0f - d) * 200.0f + 30.0f, 0.0f, 255.0f));
}

// Two dark rows in every 16, and elsewhere a fine sawtooth of 0 to 19 along x: x = 6 adds 18, x =
// 7 adds 21 % 20 = 1.
void metalPainter(uint32_t x, uint32_t y, uint32_t, uint8_t* p, const uint8_t* base) {
    int shade = (y % 16 < 2) ? -40 : int((x * 3) % 20);
    for (int c = 0; c < 3; ++c) p[c] = uint8_t(std::clamp(int(base[c]) + shade, 0, 255));
    p[3] = 255;
}

// Graded transparency needs DXT5, as DXT1 has at most one bit of alpha. Pass `alpha` as true for
// painters that write anything but 255 there.
std::vector<uint8_t> blp(const uint8_t base[3], Painter painter, bool alpha) {
    const uint32_t size = 64;
    return BlpBuilder::dxt(alpha ? DxtFormat::Dxt5 : DxtFormat::Dxt1, size, size, paint(size, base, painter)).build();
}

//-----------------------------------------------------------------------------
// [SECTION] Tables
//-----------------------------------------------------------------------------

struct DemoCreature {
    // Key that DemoNpc::modelDataId refers to.
    uint32_t modelDataId;
    const char* modelPath;  // as CreatureModelData stores it (".mdx")
};

// Apart from the extension, these paths must match the .m2 entries of the model archive written
// below.
const DemoCreature CREATURES[] = {
    {101, "Creature\\DemoWolf\\DemoWolf.mdx"},
    {102, "Creature\\DemoCrystal\\DemoCrystal.mdx"},
    {103, "Creature\\DemoWisp\\DemoWisp.mdx"},
};

// NPCs of the built-in list whose names fit the demo models, with the display each one uses
// there; every NPC of the list that shares one of these displays is shown the same way. Two
// wolf displays share one model and differ in their skin (texture variation 0).
struct DemoNpc {
    // Looked up in the embedded list to find the display id; if it is absent there, the entry is
    // skipped.
    uint32_t npcId;
    uint32_t modelDataId;
    // Bare file name without folder or extension. "DemoWolfSkinBrown" stands for the .blp of that
    // name in the folder of the wolf model.
    const char* skin;  // next to the model; may be empty
};
const DemoNpc NPCS[] = {
    {69, 101, "DemoWolfSkinBrown"},   // Timber Wolf
    {1922, 101, "DemoWolfSkinGrey"},  // Gray Forest Wolf
    {3681, 103, ""},                  // Wisp
    {10415, 102, ""},                 // Ash'ari Crystal
};

// Items of the built-in list for the sword model; the armour is the character's (DemoCharacter).
const uint32_t SWORD_ITEMS[] = {25, 727, 869};  // Worn Shortsword, Notched Shortsword, Dazzling Longsword

// Linear search that returns the first match, or nullptr when the embedded list lacks the id.
// Callers must check for that.
const kesto::wow::embedded::NpcRow* builtInNpc(uint32_t id) {
    for (size_t i = 0; i < kesto::wow::embedded::NPCS_COUNT; ++i)
        if (kesto::wow::embedded::NPCS[i].id == id) return &kesto::wow::embedded::NPCS[i];
    return nullptr;
}

const kesto::wow::embedded::ItemRow* builtInItem(uint32_t id) {
    for (size_t i = 0; i < kesto::wow::embedded::ITEMS_COUNT; ++i)
        if (uint32_t(kesto::wow::embedded::ITEMS[i].id) == id) return &kesto::wow::embedded::ITEMS[i];
    return nullptr;
}

struct Race {
    uint32_t id;
    const char* prefix;
    const char* folder;
    const char* name;
};
const Race RACES[] = {{1, "Hu", "Human", "Human"},       {2, "Or", "Orc", "Orc"},          {3, "Dw", "Dwarf", "Dwarf"},
                      {4, "Ni", "NightElf", "Night Elf"}, {5, "Sc", "Scourge", "Undead"},   {6, "Ta", "Tauren", "Tauren"},
                      {7, "Gn", "Gnome", "Gnome"},        {8, "Tr", "Troll", "Troll"}};

}  // namespace

// Fills the tables first, then the archives, and writes last. The summary is therefore already
// filled when a write fails, while a failure to create the folder leaves the caller's summary
// untouched.
bool writeDemoInstallation(const std::string& folder, DemoSummary* summary) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const std::string data = folder + "/Data";
    // The error_code overload reports failure through `ec` instead of throwing. A folder that
    // already exists is not an error.
    fs::create_directories(data, ec);
    if (ec) {
        std::fprintf(stderr, "demo: cannot create %s: %s\n", data.c_str(), ec.message().c_str());
        return false;
    }
    DemoSummary local;
    // Lets the rest of the function fill `out` without null checks; with no summary given, the
    // results go to a local that is dropped.
    DemoSummary& out = summary ? *summary : local;
    out = {};

    // Animation names of the built-in list, as the client table would hold them.
    DbcBuilder animationData(L::AnimationData::FIELDS);
    // Takes at most the first 16 names, fewer if the embedded list is shorter.
    for (size_t i = 0; i < kesto::wow::embedded::ANIM_NAMES_COUNT && i < 16; ++i) {
        const auto& a = kesto::wow::embedded::ANIM_NAMES[i];
        animationData.row({a.id, str(a.name), 0, 0, 0, 0, 0});
    }

    DbcBuilder chrRaces(L::ChrRaces::FIELDS);
    for (const Race& r : RACES) {
        // Starts with every column at 0 and then sets columns by index, so a column not named
        // below stays 0.
        std::vector<qvtest::DbcCell> cells(L::ChrRaces::FIELDS, qvtest::DbcCell(0));
        cells[L::ChrRaces::ID] = r.id;
        cells[L::ChrRaces::CLIENT_PREFIX] = str(r.prefix);
        cells[L::ChrRaces::MOUNT_SCALE] = 1.0f;
        cells[L::ChrRaces::CREATURE_TYPE] = 7;
        cells[L::ChrRaces::CLIENT_FILE_STRING] = str(r.folder);
        // For the other races both display columns keep their 0.
        if (r.id == 1) {  // the demo has human bodies only
            cells[L::ChrRaces::MALE_DISPLAY] = DEMO_HUMAN_MALE_DISPLAY;
            cells[L::ChrRaces::FEMALE_DISPLAY] = DEMO_HUMAN_FEMALE_DISPLAY;
        }
        cells[L::ChrRaces::NAME_LANG] = str(r.name);
        chrRaces.row(cells);
    }
    DbcBuilder charSections(L::CharSections::FIELDS);
    charSections.row({1, 1, 0, 0, 0, 0, str("Character\\Human\\Male\\HumanMaleSkin00_00.blp"), str(""), str(""), 0});
    DbcBuilder charHairGeosets(L::CharHairGeosets::FIELDS);
    charHairGeosets.row({1, 1, 0, 0, 1, 0});
    DbcBuilder facialHair(L::CharacterFacialHairStyles::FIELDS);
    facialHair.row({1, 0, 0, 1, 1, 1, 0, 0, 0});

    DbcBuilder modelData(L::CreatureModelData::FIELDS);
    for (const DemoCreature& c : CREATURES) modelData.row({c.modelDataId, 0, str(c.modelPath), 1, 1.0f});

    DbcBuilder displayInfo(L::CreatureDisplayInfo::FIELDS);
    // Display ids that already have a row. It prevents duplicates here and later decides which
    // NPCs are reported.
    std::set<uint32_t> displays;
    for (const DemoNpc& n : NPCS) {
        const auto* npc = builtInNpc(n.npcId);
        // The order of the tests matters: the null check guards the accesses after it, and
        // insert() runs only for a usable id. If two entries share a display, the first one
        // decides model and skin.
        if (!npc || npc->displayId == 0 || !displays.insert(npc->displayId).second) continue;
        displayInfo.row({npc->displayId, n.modelDataId, 0, 0, 1.0f, 255, str(n.skin), str(""), str(""), 1, 0, 0});
    }
    DbcBuilder displayExtra(L::CreatureDisplayInfoExtra::FIELDS);
    displayExtra.row({1, 1, 0, 1, 1, 1, 1, 0});

    DbcBuilder itemDisplay(L::ItemDisplayInfo::FIELDS);
    std::set<uint32_t> itemDisplays;
    for (uint32_t id : SWORD_ITEMS) {
        const auto* it = builtInItem(id);
        // Leaves out ids missing from the embedded list and gives each display a single row, taken
        // from the first sword that uses it.
        if (!it || !itemDisplays.insert(it->displayId).second) continue;
        std::vector<qvtest::DbcCell> cells(L::ItemDisplayInfo::FIELDS, qvtest::DbcCell(0));
        cells[L::ItemDisplayInfo::ID] = it->displayId;
        // Bare names again: the model and its texture sit together in the weapon folder of their
        // archives.
        cells[L::ItemDisplayInfo::MODEL_NAME0] = str("Demo_Sword_1H.mdx");
        cells[L::ItemDisplayInfo::MODEL_TEXTURE0] = str("Demo_Sword_1H_Steel");
        itemDisplay.row(cells);
        out.itemIds.push_back(id);
    }
    DbcBuilder helmetVis(L::HelmetGeosetVisData::FIELDS);
    helmetVis.row({1, 0, 0, 0, 0, 0});
    DbcBuilder itemVisuals(L::ItemVisuals::FIELDS);
    itemVisuals.row({1, 0, 0, 0, 0, 0});
    DbcBuilder itemVisualEffects(L::ItemVisualEffects::FIELDS);
    itemVisualEffects.row({1, str("")});
    DbcBuilder enchantments(L::SpellItemEnchantment::FIELDS);
    enchantments.row({1});

    // Has to run after the creature and sword rows, so that both id sets hold what is already
    // taken, and before the tables are turned into bytes for the archive.
    const CharacterFiles character = addDemoCharacter(
        {charSections, charHairGeosets, facialHair, itemDisplay, helmetVis, modelData, displayInfo, displayExtra},
        itemDisplays, displays, out);
    // Walks the whole embedded list rather than NPCS, so an NPC not named above is reported too if
    // it shares a display. This also yields list order.
    for (size_t i = 0; i < kesto::wow::embedded::NPCS_COUNT; ++i)
        if (displays.count(kesto::wow::embedded::NPCS[i].displayId)) out.npcIds.push_back(kesto::wow::embedded::NPCS[i].id);

    MpqBuilder dbc(data + "/dbc.MPQ");
    // The tables must be complete at this point, since their bytes are taken here.
    dbc.add(L::AnimationData::PATH, animationData.bytes())
        .add(L::ChrRaces::PATH, chrRaces.bytes())
        .add(L::CharSections::PATH, charSections.bytes())
        .add(L::CharHairGeosets::PATH, charHairGeosets.bytes())
        .add(L::CharacterFacialHairStyles::PATH, facialHair.bytes())
        .add(L::CreatureModelData::PATH, modelData.bytes())
        .add(L::CreatureDisplayInfo::PATH, displayInfo.bytes())
        .add(L::CreatureDisplayInfoExtra::PATH, displayExtra.bytes())
        .add(L::ItemDisplayInfo::PATH, itemDisplay.bytes())
        .add(L::HelmetGeosetVisData::PATH, helmetVis.bytes())
        .add(L::ItemVisuals::PATH, itemVisuals.bytes())
        .add(L::ItemVisualEffects::PATH, itemVisualEffects.bytes())
        .add(L::SpellItemEnchantment::PATH, enchantments.bytes());

    // Being a map, it iterates in path order, so modelPaths lists crystal, wisp, wolf and sword
    // whatever the order written here.
    const std::map<std::string, std::vector<uint8_t>> models = {
        {"Creature\\DemoWolf\\DemoWolf.m2", wolfModel()},
        {"Creature\\DemoCrystal\\DemoCrystal.m2", crystalModel()},
        {"Creature\\DemoWisp\\DemoWisp.m2", wispModel()},
        {"Item\\ObjectComponents\\Weapon\\Demo_Sword_1H.m2", swordModel()},
    };
    MpqBuilder model(data + "/model.MPQ");
    for (const auto& [path, bytes] : models) {
        model.add(path, bytes);
        out.modelPaths.push_back(path);
    }

    const uint8_t brown[3] = {120, 82, 48}, grey[3] = {130, 130, 138}, blue[3] = {70, 150, 235},
                  gold[3] = {250, 220, 120}, pale[3] = {180, 230, 255}, steel[3] = {170, 175, 185};
    MpqBuilder texture(data + "/texture.MPQ");
    // The file named Brown holds grey fur in this archive. The Timber Wolf looks brown only if
    // patch.MPQ is read over texture.MPQ, so a grey one reveals a wrong archive order.
    texture.add("Creature\\DemoWolf\\DemoWolfSkinBrown.blp", blp(grey, furPainter, false))
        .add("Creature\\DemoWolf\\DemoWolfSkinGrey.blp", blp(grey, furPainter, false))
        .add("Creature\\DemoCrystal\\DemoCrystal.blp", blp(blue, facetPainter, false))
        .add("Creature\\DemoWisp\\DemoWispCore.blp", blp(gold, facetPainter, false))
        .add("Creature\\DemoWisp\\DemoWispGlow.blp", blp(pale, glowPainter, true))
        .add("Item\\ObjectComponents\\Weapon\\Demo_Sword_1H_Steel.blp", blp(steel, metalPainter, false));

    // Adds the character's own files while both archives are still open, hence before write().
    character.addTo(model, texture);

    // The patch archive overrides the brown skin of the base archive (later archives win).
    MpqBuilder patch(data + "/patch.MPQ");
    patch.add("Creature\\DemoWolf\\DemoWolfSkinBrown.blp", blp(brown, furPainter, false));

    // Stops at the first failure: archives written before it stay on disk and the later ones are
    // not attempted.
    return dbc.write() && model.write() && texture.write() && patch.write();
}

}  // namespace qvdemo
