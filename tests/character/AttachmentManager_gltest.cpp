// AttachmentManager with real item models from an archive: every drop-and-warn path of
// loading, the item textures of left and right shoulders, the animation of attachments and
// where they are drawn (an offscreen framebuffer seen through an identity view-projection,
// so world x and y are clip x and y).
#include "character/AttachmentManager.h"

#include <glad/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "builders/BlpBuilder.h"
#include "builders/M2Builder.h"
#include "builders/MpqBuilder.h"
#include "support/GlTestEnvironment.h"
#include "support/TestSupport.h"
#include "wow/MpqChain.h"

using kesto::character::AttachmentManager;
using kesto::character::AttachPoint;
using kesto::character::CharSlot;
using Info = kesto::character::EquipmentManager::AttachmentInfo;
using qvtest::M2Builder;

namespace {

const std::string HELM = "Item\\ObjectComponents\\Head\\Helm_A_HuM.m2";
const std::string SHOULDER_L = "Item\\ObjectComponents\\Shoulder\\Shoulder_A_L.m2";
const std::string SHOULDER_R = "Item\\ObjectComponents\\Shoulder\\Shoulder_A_R.m2";
const std::string BLUE = "Item\\ObjectComponents\\Shoulder\\Shoulder_A_Blue.blp";
const std::string RED = "Item\\ObjectComponents\\Shoulder\\Shoulder_A_Red.blp";
const std::string HELM_SKIN = "Item\\ObjectComponents\\Head\\Helm_A.blp";

// Body bones 0-2; points at file (Z-up) positions. No quiver point (26).
std::vector<uint8_t> bodyModel() {
    M2Builder b;
    b.name("Body").bone(-1, {0, 0, 0}).bone(0, {0, 0, 0}).bone(0, {0, 0, 0});
    b.attachment(11, 0, {0, 0, 0.8f})     // helmet: world (0, 0.8, 0)
        .attachment(5, 1, {0.5f, 0, 0.5f})   // right shoulder: world (0.5, 0.5, 0)
        .attachment(6, 2, {-0.5f, 0, 0.5f})  // left shoulder: world (-0.5, 0.5, 0)
        .attachment(1, 0, {0, 0, 0});
    b.submesh(0).vertex({0, 0, 0}).vertex({1, 0, 0}).vertex({0, 0, 1}).triangle(0, 1, 2);
    return b.build();
}

// A square of 0.2 in the world's x-y plane around the model origin, textured by `texture`
// (type 2: the item's replaceable texture, or 0 with a file name). The one bone rises by
// `rise` (world y) over the 1000 ms of the model's only animation.
std::vector<uint8_t> squareModel(uint32_t textureType, const std::string& file, float rise) {
    M2Builder b;
    b.name("Square").sequence(0, 0, 1000).bone(-1, {0, 0, 0});
    b.translation(0, {{0, {0, 0, 0}}, {1000, {0, 0, rise}}});
    b.submesh(0);
    const float s = 0.1f;
    for (const auto& [x, y] : {std::pair{-s, -s}, {s, -s}, {s, s}, {-s, s}})
        b.vertex({x, 0, y}, {0, -1, 0}, {0.5f, 0.5f});
    b.triangle(0, 1, 2).triangle(0, 2, 3);
    b.texture(textureType, file).renderFlags(0x04, 0).texUnit(0, 0);  // two-sided, opaque
    return b.build();
}

std::vector<uint8_t> solid(uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> px;
    for (int i = 0; i < 16; ++i) px.insert(px.end(), {r, g, b, 255});
    return qvtest::BlpBuilder::palette(4, 4, px, 0).build();
}

class Attachments : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<uint8_t> noViews = squareModel(2, "", 0);
        const uint32_t zero = 0;
        std::memcpy(noViews.data() + 76, &zero, 4);  // header: view count
        ASSERT_TRUE(qvtest::MpqBuilder(dir.str() + "/model.MPQ")
                        .add(HELM, squareModel(0, HELM_SKIN, 0))
                        .add(SHOULDER_L, squareModel(2, "", 0))
                        .add(SHOULDER_R, squareModel(2, "", 0.5f))
                        .add("Item\\ObjectComponents\\Weapon\\Garbage.m2", "not a model at all")
                        .add("Item\\ObjectComponents\\Weapon\\NoViews.m2", noViews)
                        .add(BLUE, solid(0, 0, 255))
                        .add(RED, solid(255, 0, 0))
                        .add(HELM_SKIN, solid(0, 255, 0))
                        .write());
        ASSERT_TRUE(chain.addArchive(dir.str() + "/model.MPQ"));
        std::optional<tavi::M2Model> parsed = tavi::parseM2(bodyModel());
        ASSERT_TRUE(parsed);
        body = std::move(*parsed);
    }

    // Pixels of a 64 x 64 frame after drawing the attachments over a black background.
    std::vector<uint8_t> drawFrame(AttachmentManager& m, const std::vector<tavi::BoneState>& bones) {
        mg_fbo_config_t config = {};
        config.width = config.height = 64;
        config.color = 1;
        config.depth = 1;
        mg_fbo_t fbo = {};
        mg_fbo_create(&fbo, &config);
        EXPECT_NE(fbo.fbo, 0u);
        mg_fbo_bind(&fbo);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        m.draw(mg_mat4_identity(), bones);
        std::vector<uint8_t> px = qvtest::readPixels(0, 0, 64, 64);
        mg_fbo_bind_default();
        mg_fbo_destroy(&fbo);
        return px;
    }
    // World (x, y) of the frame; bottom row first.
    static std::array<uint8_t, 3> at(const std::vector<uint8_t>& px, float x, float y) {
        const int col = int((x + 1) * 32), row = int((y + 1) * 32);
        const uint8_t* p = &px[(size_t(row) * 64 + col) * 4];
        return {p[0], p[1], p[2]};
    }

    qvtest::TempDir dir;
    kesto::wow::MpqChain chain;
    tavi::M2Model body;
};

const std::array<uint8_t, 3> BLACK = {0, 0, 0}, BLUE_PX = {0, 0, 255}, RED_PX = {255, 0, 0}, GREEN_PX = {0, 255, 0};

}  // namespace

TEST_F(Attachments, EachFailureDropsItsEntryWithAWarning) {
    const std::vector<Info> infos = {
        {CharSlot::Head, HELM, "", AttachPoint::None},  // point from the slot: 11
        {CharSlot::Quiver, "Item\\ObjectComponents\\Quiver\\Quiver_A.m2", "", AttachPoint::Quiver},
        {CharSlot::MainHand, "Item\\ObjectComponents\\Weapon\\Missing.m2", "", AttachPoint::MainHand},
        {CharSlot::MainHand, "Item\\ObjectComponents\\Weapon\\Garbage.m2", "", AttachPoint::MainHand},
        {CharSlot::MainHand, "Item\\ObjectComponents\\Weapon\\NoViews.m2", "", AttachPoint::MainHand},
        {CharSlot::Belt, HELM, "", AttachPoint::None},  // no point for a belt: dropped silently
        {CharSlot::Shoulder, SHOULDER_R, RED, AttachPoint::ShoulderRight},
    };
    AttachmentManager m;
    qvtest::StderrCapture err;
    m.loadAttachments(body, infos, chain);
    std::string log = err.text();
    std::string attachmentLines;
    for (size_t at = log.find("[Attachment]"); at != std::string::npos; at = log.find("[Attachment]", at + 1)) {
        const size_t start = log.rfind('[', at - 1);
        attachmentLines += log.substr(start, log.find('\n', at) - start + 1);
    }
    EXPECT_EQ(attachmentLines,
              "[INFO ][Attachment] Loaded attachment: " + HELM + " (bone 0)\n"
              "[WARN ][Attachment] Attachment point 26 not found in parent model\n"
              "[WARN ][Attachment] Attachment model not found: Item\\ObjectComponents\\Weapon\\Missing.m2\n"
              "[WARN ][Attachment] Failed to parse attachment model: Item\\ObjectComponents\\Weapon\\Garbage.m2\n"
              "[WARN ][Attachment] Failed to build renderer for attachment: "
              "Item\\ObjectComponents\\Weapon\\NoViews.m2\n"
              "[INFO ][Attachment] Loaded attachment: " + SHOULDER_R + " (bone 1)\n"
              "[INFO ][Attachment] Loaded 2 attachments\n");

    const auto& list = m.getAttachments();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->slot, CharSlot::Head);
    EXPECT_EQ(list[0]->attachPoint, AttachPoint::Helmet);
    EXPECT_EQ(list[0]->modelPath, HELM);
    EXPECT_FLOAT_EQ(list[0]->offset.y, 0.8f);
    EXPECT_TRUE(list[0]->loaded && list[0]->model && list[0]->renderer && list[0]->player);
    // The helmet's own file-named texture is loaded; it has no replaceable one.
    ASSERT_EQ(list[0]->renderer->textures.size(), 1u);
    ASSERT_TRUE(list[0]->renderer->textures[0]);
    EXPECT_TRUE(list[0]->renderer->replaceableTextures.empty());
    EXPECT_EQ(list[1]->attachPoint, AttachPoint::ShoulderRight);
    EXPECT_EQ(list[1]->bone, 1u);
    EXPECT_FLOAT_EQ(list[1]->offset.x, 0.5f);
    EXPECT_FLOAT_EQ(list[1]->offset.y, 0.5f);
    EXPECT_EQ(list[1]->renderer->replaceableTextures.count(2), 1u);

    // A new list replaces the old one; an empty list leaves nothing.
    qvtest::StderrCapture again;
    m.loadAttachments(body, {}, chain);
    EXPECT_NE(again.text().find("[INFO ][Attachment] Loaded 0 attachments\n"), std::string::npos);
    EXPECT_TRUE(m.getAttachments().empty());
}

TEST_F(Attachments, ShouldersShowTheirOwnTexturesWhereTheirBonesAre) {
    AttachmentManager m;
    m.loadAttachments(body,
                      {{CharSlot::Shoulder, SHOULDER_L, BLUE, AttachPoint::ShoulderLeft},
                       {CharSlot::Shoulder, SHOULDER_R, RED, AttachPoint::ShoulderRight},
                       {CharSlot::Head, HELM, "", AttachPoint::Helmet}},
                      chain);
    ASSERT_EQ(m.getAttachments().size(), 3u);

    // No bone states: every attachment sits at its offset from the model origin.
    std::vector<uint8_t> px = drawFrame(m, {});
    EXPECT_EQ(at(px, -0.5f, 0.5f), BLUE_PX) << "left shoulder";
    EXPECT_EQ(at(px, 0.5f, 0.5f), RED_PX) << "right shoulder";
    EXPECT_EQ(at(px, 0.0f, 0.8f), GREEN_PX) << "helmet";
    EXPECT_EQ(at(px, 0.0f, 0.0f), BLACK);

    // Bone states shorter than the bone index: still at the offset.
    px = drawFrame(m, std::vector<tavi::BoneState>(1));
    EXPECT_EQ(at(px, 0.5f, 0.5f), RED_PX);

    // A calculated bone moves its attachment; an uncalculated one does not.
    std::vector<tavi::BoneState> bones(3);
    bones[1].matrix = mg_mat4_translate({-0.5f, -0.9f, 0});
    bones[1].calculated = true;
    bones[2].matrix = mg_mat4_translate({0.3f, 0.3f, 0});
    px = drawFrame(m, bones);
    EXPECT_EQ(at(px, 0.0f, -0.4f), RED_PX) << "right shoulder follows bone 1";
    EXPECT_EQ(at(px, 0.5f, 0.5f), BLACK);
    EXPECT_EQ(at(px, -0.5f, 0.5f), BLUE_PX) << "bone 2 is not calculated";
}

TEST_F(Attachments, UpdatePlaysEachAttachmentsOwnAnimation) {
    AttachmentManager m;
    m.loadAttachments(body, {{CharSlot::Shoulder, SHOULDER_R, RED, AttachPoint::ShoulderRight}}, chain);
    ASSERT_EQ(m.getAttachments().size(), 1u);
    const kesto::character::Attachment& a = *m.getAttachments()[0];
    ASSERT_EQ(a.player->animIndex, 0);
    const float y0 = a.renderer->geosets.at(0).vertices.at(0).position[1];

    m.update(500.0f);  // half-way: the bone has risen by 0.25
    EXPECT_EQ(a.player->currentTimeMs, 500u);
    EXPECT_NEAR(a.renderer->geosets[0].vertices[0].position[1], y0 + 0.25f, 1e-4f);
    const std::vector<uint8_t> px = drawFrame(m, {});
    EXPECT_EQ(at(px, 0.5f, 0.5f + 0.25f), RED_PX);
    EXPECT_EQ(at(px, 0.5f, 0.5f - 0.05f), BLACK);
}
