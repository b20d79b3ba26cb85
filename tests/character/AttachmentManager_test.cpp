// Attachment points and placement without a GPU: the lookup-then-search resolution with its
// Z-up to Y-up offset, and the transform an attachment is drawn (and exported) with.
#include "character/AttachmentManager.h"

#include <gtest/gtest.h>

using kesto::character::Attachment;
using kesto::character::AttachmentManager;
using kesto::character::AttachPoint;

namespace {

tavi::M2Attachment point(uint32_t id, uint16_t bone, mg_vec3 position) {
    tavi::M2Attachment a = {};
    a.id = id;
    a.bone = bone;
    a.position = position;
    return a;
}

}  // namespace

TEST(AttachmentManager, ResolvesPointsThroughTheLookupThenBySearch) {
    tavi::M2Model body;
    body.attachments = {point(11, 3, {1, 2, 3}), point(26, 4, {0, 0, 1}), point(5, 7, {-1, 0.5f, 0}),
                        point(6, 8, {4, 5, 6}), point(6, 9, {0, 0, 0})};
    // 0 -> out of range, 1 -> none, 5 -> -1 (search), 6 -> attachment 4 (the lookup wins over
    // the first id match), 11 -> attachment 0; 26 lies beyond the lookup (search).
    body.attachmentLookup = {9, -1, -1, -1, -1, -1, 4, -1, -1, -1, -1, 0};

    struct Case {
        AttachPoint point;
        bool found;
        uint16_t bone;
        mg_vec3 offset;
    };
    const Case cases[] = {
        {AttachPoint::Helmet, true, 3, {1, 3, -2}},  // file (x, y, z) -> (x, z, -y)
        {AttachPoint::Quiver, true, 4, {0, 1, 0}},
        {AttachPoint::ShoulderRight, true, 7, {-1, 0, -0.5f}},
        {AttachPoint::ShoulderLeft, true, 9, {0, 0, 0}},
        {AttachPoint::Shield, false, 0, {}},  // lookup entry 9 is no attachment, no id 0
        {AttachPoint::MainHand, false, 0, {}},
        {AttachPoint::None, false, 0, {}},
    };
    for (const Case& c : cases) {
        uint16_t bone = 0xBEEF;
        mg_vec3 offset = {42, 42, 42};
        EXPECT_EQ(AttachmentManager::resolveAttachPoint(body, c.point, bone, offset), c.found) << int(c.point);
        if (!c.found) continue;
        EXPECT_EQ(bone, c.bone) << int(c.point);
        EXPECT_FLOAT_EQ(offset.x, c.offset.x) << int(c.point);
        EXPECT_FLOAT_EQ(offset.y, c.offset.y) << int(c.point);
        EXPECT_FLOAT_EQ(offset.z, c.offset.z) << int(c.point);
    }

    tavi::M2Model bare;
    uint16_t bone = 0;
    mg_vec3 offset = {};
    EXPECT_FALSE(AttachmentManager::resolveAttachPoint(bare, AttachPoint::Helmet, bone, offset));
}

TEST(AttachmentManager, TransformUsesOnlyCalculatedBonesInRange) {
    Attachment a;
    a.bone = 1;
    a.offset = {0.5f, 1.0f, -2.0f};
    std::vector<tavi::BoneState> bones(2);
    bones[1].matrix = mg_mat4_translate({10, 20, 30});

    struct Case {
        const char* what;
        uint16_t bone;
        bool calculated;
        mg_vec3 origin;  // where the attachment's origin lands
    };
    const Case cases[] = {
        {"calculated bone", 1, true, {10.5f, 21, 28}},
        {"bone not calculated yet", 1, false, {0.5f, 1, -2}},
        {"bone outside the states", 5, true, {0.5f, 1, -2}},
    };
    for (const Case& c : cases) {
        a.bone = c.bone;
        bones[1].calculated = c.calculated;
        const mg_vec3 p = mg_mat4_transform_point(kesto::character::attachmentTransform(a, bones), {0, 0, 0});
        EXPECT_FLOAT_EQ(p.x, c.origin.x) << c.what;
        EXPECT_FLOAT_EQ(p.y, c.origin.y) << c.what;
        EXPECT_FLOAT_EQ(p.z, c.origin.z) << c.what;
    }
    const mg_vec3 p = mg_mat4_transform_point(kesto::character::attachmentTransform(a, {}), {0, 0, 0});
    EXPECT_FLOAT_EQ(p.x + p.y + p.z, 0.5f + 1.0f - 2.0f) << "no bone states at all";
}
