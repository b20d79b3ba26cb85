// The interface backend on the test window: GL state around a frame, the minimised and HiDPI
// render paths, callback chaining to the window layer and its restoration at shutdown, and
// input that comes faster than frames reaching the interface whole and in order.
#include <gtest/gtest.h>

#include <glad/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>

#include <cstring>
#include <string>
#include <vector>

#include "minigl/mg_gpu.h"
#include "minigl/mg_imgui.h"
#include "minigl/mg_imgui_internal.h"
#include "minigl/mg_window.h"
#include "minigl/mg_window_internal.h"
#include "support/GlTestEnvironment.h"

namespace {

// Every piece of GL state the backend promises to leave as it found it.
struct GlState {
    GLint program, texture, active, array_buffer, vao, element_buffer;
    GLint viewport[4], scissor[4];
    GLint src_rgb, dst_rgb, src_alpha, dst_alpha, eq_rgb, eq_alpha;
    GLboolean blend, cull, depth, scissor_test;

    static GlState read() {
        GlState s;
        std::memset(&s, 0, sizeof s);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &s.active);
        glGetIntegerv(GL_CURRENT_PROGRAM, &s.program);
        GLint active = s.active;
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.texture);
        glActiveTexture((GLenum)active);
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &s.array_buffer);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &s.vao);
        glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &s.element_buffer);
        glGetIntegerv(GL_VIEWPORT, s.viewport);
        glGetIntegerv(GL_SCISSOR_BOX, s.scissor);
        glGetIntegerv(GL_BLEND_SRC_RGB, &s.src_rgb);
        glGetIntegerv(GL_BLEND_DST_RGB, &s.dst_rgb);
        glGetIntegerv(GL_BLEND_SRC_ALPHA, &s.src_alpha);
        glGetIntegerv(GL_BLEND_DST_ALPHA, &s.dst_alpha);
        glGetIntegerv(GL_BLEND_EQUATION_RGB, &s.eq_rgb);
        glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &s.eq_alpha);
        s.blend = glIsEnabled(GL_BLEND);
        s.cull = glIsEnabled(GL_CULL_FACE);
        s.depth = glIsEnabled(GL_DEPTH_TEST);
        s.scissor_test = glIsEnabled(GL_SCISSOR_TEST);
        return s;
    }
};

void expectSameState(const GlState& a, const GlState& b) {
    EXPECT_EQ(a.program, b.program);
    EXPECT_EQ(a.texture, b.texture);
    EXPECT_EQ(a.active, b.active);
    EXPECT_EQ(a.array_buffer, b.array_buffer);
    EXPECT_EQ(a.vao, b.vao);
    EXPECT_EQ(a.element_buffer, b.element_buffer);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(a.viewport[i], b.viewport[i]) << "viewport " << i;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(a.scissor[i], b.scissor[i]) << "scissor " << i;
    EXPECT_EQ(a.src_rgb, b.src_rgb);
    EXPECT_EQ(a.dst_rgb, b.dst_rgb);
    EXPECT_EQ(a.src_alpha, b.src_alpha);
    EXPECT_EQ(a.dst_alpha, b.dst_alpha);
    EXPECT_EQ(a.eq_rgb, b.eq_rgb);
    EXPECT_EQ(a.eq_alpha, b.eq_alpha);
    EXPECT_EQ(a.blend, b.blend);
    EXPECT_EQ(a.cull, b.cull);
    EXPECT_EQ(a.depth, b.depth);
    EXPECT_EQ(a.scissor_test, b.scissor_test);
}

int g_callbackRuns = 0;
void countCallback(const ImDrawList*, const ImDrawCmd*) { ++g_callbackRuns; }

class ImguiBackend : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(mg_imgui_init(nullptr)); }
    void TearDown() override {
        mg_imgui_shutdown();
        glBindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glUseProgram(0);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisable(GL_SCISSOR_TEST);
        glViewport(0, 0, 256, 256);
    }
};

}  // namespace

TEST_F(ImguiBackend, GlStateIsExactlyAsBeforeAfterAFrame) {
    // Deliberately unusual state, as a model renderer might leave it.
    mg_shader_t sh = mg_shader_create("#version 330 core\nvoid main() { gl_Position = vec4(0.0); }\n",
                                      "#version 330 core\nout vec4 o;\nvoid main() { o = vec4(1.0); }\n");
    ASSERT_NE(sh.id, 0u);
    GLuint vao = 0, vbo = 0, ebo = 0, tex = 0;
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glGenBuffers(1, &ebo);
    glGenTextures(1, &tex);
    glUseProgram(sh.id);
    glBindVertexArray(vao);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, tex);
    glActiveTexture(GL_TEXTURE3);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_DST_COLOR, GL_SRC_ALPHA);
    glBlendEquationSeparate(GL_FUNC_SUBTRACT, GL_MAX);
    glViewport(1, 2, 30, 40);
    glScissor(5, 6, 7, 8);
    GlState before = GlState::read();

    for (int i = 0; i < 2; ++i) {  // a new auto-sized window is hidden in its first frame
        mg_imgui_begin();
        ImGui::Begin("State");
        ImGui::Text("text draws with the font texture");
        ImGui::Button("button");
        ImGui::End();
        mg_imgui_end();
    }
    ASSERT_GT(ImGui::GetDrawData()->TotalVtxCount, 0) << "the frame drew something";
    expectSameState(GlState::read(), before);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

    glBindVertexArray(0);
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(1, &vbo);
    glDeleteBuffers(1, &ebo);
    glDeleteTextures(1, &tex);
    mg_shader_destroy(&sh);
    glDisable(GL_DEPTH_TEST);
    glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
    glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
}

TEST_F(ImguiBackend, AZeroSizeFramebufferSkipsRenderingAndTouchesNothing) {
    ImGuiIO& io = ImGui::GetIO();
    auto frameWithCallback = [&](ImVec2 scale) {
        io.DisplaySize = ImVec2(100, 100);
        io.DisplayFramebufferScale = scale;
        ImGui::NewFrame();
        ImGui::Begin("Min");
        ImGui::GetWindowDrawList()->AddCallback(countCallback, nullptr);
        ImGui::End();
        ImGui::Render();
    };
    glViewport(3, 4, 5, 6);
    GlState before = GlState::read();
    g_callbackRuns = 0;
    frameWithCallback(ImVec2(0, 0));  // minimised: 100 x 0 = no framebuffer pixels
    mg__imgui_render_draw_data(ImGui::GetDrawData());
    EXPECT_EQ(g_callbackRuns, 0) << "nothing was rendered";
    expectSameState(GlState::read(), before);

    frameWithCallback(ImVec2(1, 1));
    mg__imgui_render_draw_data(ImGui::GetDrawData());
    EXPECT_EQ(g_callbackRuns, 1) << "the same frame renders at a positive size";
}

TEST_F(ImguiBackend, OnAFramebufferTwiceTheWindowScissorsDoubleAndFlip) {
    mg_fbo_config_t cfg = {};
    cfg.width = 256;
    cfg.height = 256;
    cfg.color = 1;
    mg_fbo_t fbo;
    mg_fbo_create(&fbo, &cfg);
    ASSERT_NE(fbo.fbo, 0u);
    mg_fbo_bind(&fbo);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);

    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(128, 128);  // window coordinates
    io.DisplayFramebufferScale = ImVec2(2, 2);
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(128, 128));
    ImGui::Begin("Scaled", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
    // A red fill over the whole display, clipped to display (0, 0)-(100, 100).
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->PushClipRect(ImVec2(0, 0), ImVec2(100, 100), false);
    dl->AddRectFilled(ImVec2(0, 0), ImVec2(128, 128), IM_COL32(255, 0, 0, 255));
    dl->PopClipRect();
    ImGui::End();
    ImGui::Render();
    mg__imgui_render_draw_data(ImGui::GetDrawData());

    // The clip rectangle is display (0..100) = framebuffer pixels 0..200 from the top-left, which
    // are GL rows 56..255 (GL counts rows from the bottom).
    struct Probe {
        int x, y;
        bool red;
    } probes[] = {{190, 230, true}, {10, 60, true}, {100, 150, true}, {210, 230, false}, {10, 40, false}};
    for (const Probe& p : probes) {
        std::vector<uint8_t> px = qvtest::readPixels(p.x, p.y, 1, 1);
        EXPECT_EQ(px[0] > 200, p.red) << "pixel " << p.x << "," << p.y << " = " << (int)px[0];
    }
    mg_fbo_bind_default();
    mg_fbo_destroy(&fbo);
}

TEST_F(ImguiBackend, CallbacksChainToTheWindowLayerAndShutdownRestoresThem) {
    GLFWwindow* win = mg_window_handle();
    ASSERT_NE(win, nullptr);
    EXPECT_EQ(glfwSetKeyCallback(win, mg__imgui_key_cb), (GLFWkeyfun)mg__imgui_key_cb);
    EXPECT_EQ(glfwSetCharCallback(win, mg__imgui_char_cb), (GLFWcharfun)mg__imgui_char_cb);
    EXPECT_EQ(glfwSetMouseButtonCallback(win, mg__imgui_mouse_button_cb), (GLFWmousebuttonfun)mg__imgui_mouse_button_cb);
    EXPECT_EQ(glfwSetCursorPosCallback(win, mg__imgui_cursor_cb), (GLFWcursorposfun)mg__imgui_cursor_cb);
    EXPECT_EQ(glfwSetScrollCallback(win, mg__imgui_scroll_cb), (GLFWscrollfun)mg__imgui_scroll_cb);

    // Typing into a focused text field: the interface wants the keyboard, and the window layer
    // still sees every key.
    char text[32] = "";
    auto frame = [&](bool focus) {
        mg_imgui_begin();
        ImGui::Begin("Typing");
        if (focus) ImGui::SetKeyboardFocusHere();
        ImGui::InputText("##field", text, sizeof text);
        ImGui::End();
        mg_imgui_end();
    };
    frame(true);
    frame(false);
    ASSERT_TRUE(mg_imgui_want_keyboard());
    mg__imgui_key_cb(win, GLFW_KEY_K, glfwGetKeyScancode(GLFW_KEY_K), GLFW_PRESS, GLFW_MOD_SHIFT);
    mg__imgui_char_cb(win, 'K');
    EXPECT_EQ(mg_window_state()->key_down[GLFW_KEY_K], 1);
    EXPECT_EQ(mg_window_state()->chars[mg_window_state()->char_count - 1], (unsigned)'K');
    EXPECT_TRUE(ImGui::GetIO().KeysDown[GLFW_KEY_K]);
    EXPECT_TRUE(ImGui::GetIO().KeyShift);
    frame(false);
    EXPECT_STREQ(text, "K");
    mg__imgui_key_cb(win, GLFW_KEY_K, glfwGetKeyScancode(GLFW_KEY_K), GLFW_RELEASE, 0);
    EXPECT_EQ(mg_window_state()->key_down[GLFW_KEY_K], 0);
    EXPECT_FALSE(ImGui::GetIO().KeysDown[GLFW_KEY_K]);

    mg_imgui_shutdown();
    EXPECT_EQ(glfwSetKeyCallback(win, mg__window_key_cb), (GLFWkeyfun)mg__window_key_cb);
    EXPECT_EQ(glfwSetCharCallback(win, mg__window_char_cb), (GLFWcharfun)mg__window_char_cb);
    EXPECT_EQ(glfwSetMouseButtonCallback(win, mg__window_mouse_button_cb), (GLFWmousebuttonfun)mg__window_mouse_button_cb);
    EXPECT_EQ(glfwSetCursorPosCallback(win, mg__window_cursor_cb), (GLFWcursorposfun)mg__window_cursor_cb);
    EXPECT_EQ(glfwSetScrollCallback(win, mg__window_scroll_cb), (GLFWscrollfun)mg__window_scroll_cb);
    ASSERT_TRUE(mg_imgui_init(nullptr));  // for TearDown
}

TEST_F(ImguiBackend, AClickShorterThanAFrameStillPressesAButton) {
    GLFWwindow* win = mg_window_handle();
    ImVec2 centre;
    bool pressed = false;
    auto frame = [&] {
        mg_imgui_begin();
        ImGui::SetNextWindowPos(ImVec2(10, 10));
        ImGui::Begin("Click");
        pressed |= ImGui::Button("Press me");
        centre = ImVec2((ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) / 2,
                        (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2);
        ImGui::End();
        mg_imgui_end();
    };
    frame();
    mg__imgui_cursor_cb(win, centre.x, centre.y);
    frame();  // hover
    mg__imgui_mouse_button_cb(win, GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
    mg__imgui_mouse_button_cb(win, GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE, 0);  // before the next frame
    EXPECT_EQ(mg_window_state()->mouse_released[0], 1) << "forwarded to the window layer";
    frame();
    frame();
    EXPECT_TRUE(pressed);
    ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
}

// A drag shorter than a frame: the interface sees the button go down where it was pressed,
// then held at the drag's end, then released there, so a slider or a window dragged by it
// moves by the whole motion.
TEST_F(ImguiBackend, ADragShorterThanAFrameReachesTheInterfaceWithItsButtonHeldToTheEnd) {
    GLFWwindow* win = mg_window_handle();
    struct Seen {
        bool down;
        ImVec2 at;
    };
    std::vector<Seen> seen;
    auto frame = [&] {
        mg_imgui_begin();
        seen.push_back({ImGui::IsMouseDown(ImGuiMouseButton_Left), ImGui::GetIO().MousePos});
        mg_imgui_end();
    };
    frame();
    mg__imgui_cursor_cb(win, 20, 20);
    mg__imgui_mouse_button_cb(win, GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
    mg__imgui_cursor_cb(win, 40, 25);
    mg__imgui_cursor_cb(win, 60, 30);
    mg__imgui_mouse_button_cb(win, GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE, 0);  // all before the next frame
    seen.clear();
    for (int i = 0; i < 4; ++i) frame();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_TRUE(seen[0].down);
    EXPECT_EQ(seen[0].at.x, 20.0f) << "pressed where the press came";
    EXPECT_TRUE(seen[1].down) << "held while it moved";
    EXPECT_EQ(seen[1].at.x, 60.0f);
    EXPECT_EQ(seen[1].at.y, 30.0f);
    EXPECT_FALSE(seen[2].down) << "released after";
    EXPECT_EQ(seen[2].at.x, 60.0f);
    ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
}

TEST_F(ImguiBackend, AKeyTapShorterThanAFrameStillReachesTheInterface) {
    GLFWwindow* win = mg_window_handle();
    bool seen = false;
    auto frame = [&] {
        mg_imgui_begin();
        seen |= ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false);
        mg_imgui_end();
    };
    frame();
    mg__imgui_key_cb(win, GLFW_KEY_ENTER, 0, GLFW_PRESS, 0);
    mg__imgui_key_cb(win, GLFW_KEY_ENTER, 0, GLFW_RELEASE, 0);  // before the next frame
    frame();
    EXPECT_TRUE(seen);
    frame();
    EXPECT_FALSE(ImGui::GetIO().KeysDown[GLFW_KEY_ENTER]) << "released on the frame after the tap";
}

namespace {

// Key events as GLFW delivers a keystroke on X11: the press, the character, the release, with
// the modifiers as they were before each event.
void typeKeys(GLFWwindow* win, const char* text, int mods = 0) {
    for (const char* p = text; *p; ++p) {
        const int key = GLFW_KEY_A + (*p - 'a');
        const int scancode = glfwGetKeyScancode(key);
        mg__imgui_key_cb(win, key, scancode, GLFW_PRESS, mods);
        mg__imgui_char_cb(win, (unsigned)*p);
        mg__imgui_key_cb(win, key, scancode, GLFW_RELEASE, mods);
    }
}

void tapKey(GLFWwindow* win, int key, int mods = 0) {
    mg__imgui_key_cb(win, key, glfwGetKeyScancode(key), GLFW_PRESS, mods);
    mg__imgui_key_cb(win, key, glfwGetKeyScancode(key), GLFW_RELEASE, mods);
}

// One frame of a window with a text field, which takes the keyboard when `focus` is set. A
// multi-line field keeps the keyboard through Enter, which becomes a line break in its text.
void textFieldFrame(const char* label, char* text, size_t size, bool multiline, bool& focus) {
    mg_imgui_begin();
    ImGui::Begin("Typing burst");
    if (focus) ImGui::SetKeyboardFocusHere();
    focus = false;
    if (multiline)
        ImGui::InputTextMultiline(label, text, size, ImVec2(200, 80));
    else
        ImGui::InputText(label, text, size);
    ImGui::End();
    mg_imgui_end();
}

}  // namespace

// A burst typed within one slow frame loses nothing and keeps its order: a Backspace between
// letters takes the letter before it, Enter's line break comes between the letters around it,
// and a quick Ctrl+A selects the text that the letters after it replace (without the chord
// they are appended).
TEST_F(ImguiBackend, EveryKeystrokeOfABurstWithinOneFrameReachesATextFieldInOrder) {
    GLFWwindow* win = mg_window_handle();
    ASSERT_NE(win, nullptr);
    const struct {
        bool selectAll;
        const char* text;
    } cases[] = {{true, "gl"}, {false, "quorvane\ngl"}};
    for (const auto& c : cases) {
        char text[64] = "";
        bool focus = true;
        auto frame = [&] { textFieldFrame(c.selectAll ? "##with" : "##without", text, sizeof text, true, focus); };
        frame();
        frame();
        ASSERT_TRUE(mg_imgui_want_keyboard());

        typeKeys(win, "quorx");
        tapKey(win, GLFW_KEY_BACKSPACE);
        typeKeys(win, "vane");
        tapKey(win, GLFW_KEY_ENTER);
        if (c.selectAll) {
            const int ctrl = GLFW_KEY_LEFT_CONTROL;
            mg__imgui_key_cb(win, ctrl, glfwGetKeyScancode(ctrl), GLFW_PRESS, 0);
            tapKey(win, GLFW_KEY_A, GLFW_MOD_CONTROL);  // GLFW sends no character under Ctrl
            mg__imgui_key_cb(win, ctrl, glfwGetKeyScancode(ctrl), GLFW_RELEASE, GLFW_MOD_CONTROL);
        }
        typeKeys(win, "gl");
        ASSERT_TRUE(mg_imgui_has_pending_input());

        int frames = 0;
        for (; mg_imgui_has_pending_input() && frames < 200; ++frames) frame();
        EXPECT_FALSE(mg_imgui_has_pending_input()) << "the queue drains";
        EXPECT_STREQ(text, c.text) << (c.selectAll ? "with" : "without") << " Ctrl+A, after " << frames << " frames";
        const ImGuiIO& io = ImGui::GetIO();
        EXPECT_FALSE(io.KeyCtrl);
        for (int key : {GLFW_KEY_A, GLFW_KEY_G, GLFW_KEY_L, GLFW_KEY_ENTER, GLFW_KEY_BACKSPACE, GLFW_KEY_LEFT_CONTROL})
            EXPECT_FALSE(io.KeysDown[key]) << "key " << key << " released";
    }
}

// More keystrokes than the queue holds, all within one frame: the oldest go to the interface
// at once and the rest follow over later frames, so every letter arrives, in order, and the
// queue wraps around its end without losing its place.
TEST_F(ImguiBackend, ABurstLongerThanTheQueueStillTypesEveryLetterInOrder) {
    GLFWwindow* win = mg_window_handle();
    std::string burst;
    for (int i = 0; i < 500; ++i) burst += (char)('a' + i % 26);  // 1500 events; the queue holds 1024
    char text[1024] = "";
    bool focus = true;
    auto frame = [&] { textFieldFrame("##long", text, sizeof text, false, focus); };
    frame();
    frame();
    ASSERT_TRUE(mg_imgui_want_keyboard());
    typeKeys(win, burst.c_str());
    ASSERT_TRUE(mg_imgui_has_pending_input());
    for (int frames = 0; mg_imgui_has_pending_input() && frames < 2000; ++frames) frame();
    EXPECT_FALSE(mg_imgui_has_pending_input());
    EXPECT_EQ(std::string(text), burst);
}
