// The pieces of the dispatcher's attachment records that need no model: names from archive
// paths (safe, numbered, cut to 127 characters) and the placement from the host's bone states.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ExportHandler.h"

using kesto::app::ExportHandler;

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
        {5, "Item\\" + std::string(200, 'x') + ".m2", "attach_5_" + std::string(127 - 9, 'x')},
    };
    for (const auto& c : cases) EXPECT_EQ(ExportHandler::attachmentName(c.k, c.path), c.name) << c.path;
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
        const mg_vec3 p = mg_mat4_transform_point(ExportHandler::attachmentTransform(bones, c.bone, {1, 0, 0}), {0, 0, 0});
        EXPECT_NEAR(p.x, c.where.x, 1e-6f) << c.bone;
        EXPECT_NEAR(p.y, c.where.y, 1e-6f) << c.bone;
        EXPECT_NEAR(p.z, c.where.z, 1e-6f) << c.bone;
    }
}
