// The pieces of the dispatcher's attachment records that need no model: names from archive
// paths (safe, numbered, cut to 127 characters), the safe stems and name parts themselves, and
// the placement from the host's bone states.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "character/AttachmentManager.h"
#include "core/ExportNaming.h"


TEST(ExportAttachments, NamesAreNumberedSafeStemsOfTheModelPath) {
    const struct {
        int k;
        std::string path, name;
    } cases[] = {
        {0, "Item\\ObjectComponents\\Head\\Helm_Plate_A_01.m2", "attach_0_Helm_Plate_A_01"},
        {3, "Item/ObjectComponents/Weapon/Sword.mdx", "attach_3_Sword"},
        {1, "", "attach_1_unknown"},
        {2, "Item\\Odd\\a:b|c.m2", "attach_2_a_b_c"},
        {4, "Item\\Odd\\...m2", "attach_4_model"},
        {5, "Item\\" + std::string(200, 'x') + ".m2", "attach_5_" + std::string(100, 'x')},  // the stem's cut
    };
    for (const auto& c : cases) EXPECT_EQ(kesto::app::attachmentName(c.k, c.path), c.name) << c.path;
}

// Names from the archives and tables become file names: valid UTF-8 (a byte that starts no
// character becomes "_"), at most 100 bytes, never cut inside a character.
TEST(ExportNames, StemsAndNamePartsAreShortWellFormedUtf8) {
    const std::string a98(98, 'a'), a99(99, 'a');
    const struct {
        std::string text, stem;
    } cases[] = {
        {"W\xc3\xb6lf", "W\xc3\xb6lf"},
        {"b\xf6se", "b_se"},                    // Latin-1
        {"\xc3", "_"},                          // a sequence cut short
        {"\xc0\xaf", "__"},                     // an overlong "/"
        {"\xed\xa0\x80x", "___x"},              // a surrogate
        {"\xf0\x9f\x90\xba", "\xf0\x9f\x90\xba"},  // four bytes, kept
        {std::string(250, 'x'), std::string(100, 'x')},
        {a98 + "\xc3\xb6", a98 + "\xc3\xb6"},      // ends at 100 exactly
        {a99 + "\xc3\xb6", a99},                   // would cross the limit: dropped whole
        {a98 + "\xf0\x9f\x90\xba", a98},
        {std::string(100, '.') + "x", "model"},   // only dots once cut
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(kesto::app::safeFileStem("Creature\\Odd\\" + c.text + ".m2"), c.stem);
        if (c.stem != "model") {
            EXPECT_EQ(kesto::app::safeNamePart(c.text), c.stem);
        }
    }
}

TEST(ExportAttachments, PlacementIsTheHostBoneThenTheOffset) {
    tavi::BoneState turned;  // a quarter turn about +Y, then up by 2
    turned.matrix = mg_mat4_mul(mg_mat4_translate({0, 2, 0}), mg_mat4_from_quat({0, 0.70710678f, 0, 0.70710678f}));
    turned.calculated = true;
    tavi::BoneState stale = turned;
    stale.calculated = false;
    const std::vector<tavi::BoneState> bones = {tavi::BoneState{}, turned, stale};
    const struct {
        uint16_t bone;
        mg_vec3 where;  // of the attachment's origin, with the offset (1, 0, 0)
    } cases[] = {
        {1, {0, 2, -1}},  // the offset turns with the bone
        {2, {1, 0, 0}},   // not calculated: identity
        {7, {1, 0, 0}},   // out of range: identity
    };
    for (const auto& c : cases) {
        kesto::character::Attachment attachment;
        attachment.bone = c.bone;
        attachment.offset = {1, 0, 0};
        const mg_vec3 p = mg_mat4_transform_point(kesto::character::attachmentTransform(attachment, bones), {0, 0, 0});
        EXPECT_NEAR(p.x, c.where.x, 1e-6f) << c.bone;
        EXPECT_NEAR(p.y, c.where.y, 1e-6f) << c.bone;
        EXPECT_NEAR(p.z, c.where.z, 1e-6f) << c.bone;
    }
}
