// The bone overlay drawn into the test window: it draws through the depth buffer, and leaves
// depth testing and culling on, blending off and the line width at 1 whatever came before.
#include <gtest/gtest.h>

#include <glad/gl.h>

#include <vector>

#include "engine/BoneVisualizer.h"
#include "support/GlTestEnvironment.h"

namespace {

tavi::M2Model oneRootBone() {
    tavi::M2Model m;
    tavi::M2Bone b = {};
    b.keyBoneId = -1;
    b.parent = -1;
    m.bones.push_back(b);
    return m;
}

struct GlState {
    bool depth, cull, blend;
    float lineWidth;
};

GlState readState() {
    float width = 0;
    glGetFloatv(GL_LINE_WIDTH, &width);
    return {glIsEnabled(GL_DEPTH_TEST) == GL_TRUE, glIsEnabled(GL_CULL_FACE) == GL_TRUE,
            glIsEnabled(GL_BLEND) == GL_TRUE, width};
}

void setState(const GlState& s) {
    s.depth ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
    s.cull ? glEnable(GL_CULL_FACE) : glDisable(GL_CULL_FACE);
    s.blend ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
    glLineWidth(s.lineWidth);
}

}  // namespace

TEST(BoneVisualizer, LeavesDepthAndCullingOnAndLineWidthOne) {
    tavi::BoneVisualizer vis;
    const tavi::M2Model m = oneRootBone();
    const mg_mat4 identity = mg_mat4_identity();
    const GlState before[] = {
        {false, false, true, 3.0f},
        {true, true, false, 1.0f},
        {false, true, true, 2.0f},
    };
    for (const GlState& s : before) {
        setState(s);
        vis.draw(m, {}, identity);
        GlState after = readState();
        EXPECT_TRUE(after.depth);
        EXPECT_TRUE(after.cull);
        EXPECT_FALSE(after.blend);
        EXPECT_FLOAT_EQ(after.lineWidth, 1.0f);
    }
    EXPECT_NE(vis.shader.id, 0u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    vis.shutdown();
    EXPECT_EQ(vis.shader.id, 0u);
    EXPECT_FALSE(vis.shaderTried);
}

// The root cross at the origin shows through a depth buffer cleared to the nearest depth.
TEST(BoneVisualizer, DrawsOverWhatIsNearer) {
    glViewport(0, 0, 256, 256);
    glClearColor(0, 0, 0, 1);
    glClearDepth(0.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    tavi::BoneVisualizer vis;
    const mg_mat4 zoom = mg_mat4_scale({10, 10, 10});  // the 0.06 cross covers 0.6 of clip space
    vis.draw(oneRootBone(), {}, zoom);
    // Along the x arm, away from the joint cross: the root colour (1, 0.9, 0.2) over black at alpha 0.9.
    std::vector<uint8_t> px = qvtest::readPixels(128 + 28, 128, 1, 1);
    ASSERT_EQ(px.size(), 4u);
    EXPECT_NEAR(px[0], 230, 12);
    EXPECT_NEAR(px[1], 207, 12);
    EXPECT_NEAR(px[2], 46, 12);
    std::vector<uint8_t> far = qvtest::readPixels(10, 10, 1, 1);
    EXPECT_EQ(far[0], 0);
}
