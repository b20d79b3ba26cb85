// The renderer half of the interface backend: the shader program (built by mg_gpu), one vertex
// array with its two stream buffers, the font atlas texture, and the submission of ImGui's draw
// data with every piece of GL state it touches saved before and restored after.
//
// Index:
//   state           file-static GL objects
//   rendering       GL state save/restore and draw-list submission
//   lifetime        init / shutdown
#include <glad/gl.h>
#include <imgui.h>

#include <cstdint>
#include <cstdio>

#include "minigl/mg_gpu.h"
#include "minigl/mg_imgui_internal.h"

// --- state ----------------------------------------------------------------------------------

static mg_shader_t mg__ig_shader = {0};
// Zero means "not created", which shutdown tests before deleting. GL ignores a uniform set at
// location -1.
static GLuint mg__ig_vao = 0, mg__ig_vbo = 0, mg__ig_ebo = 0;
static GLint mg__ig_loc_proj = -1, mg__ig_loc_tex = -1;

// Locations 0, 1 and 2 must agree with the glVertexAttribPointer calls in
// mg__ig_setup_render_state.
static const char* MG__IG_VS =
    "#version 330 core\nlayout (location = 0) in vec2 aPos;\nlayout (location = 1) in vec2 aUV;\n"
    "layout (location = 2) in vec4 aColor;\nuniform mat4 uProjMtx;\nout vec2 vUV;\nout vec4 vColor;\n"
    "void main() {\n    vUV = aUV;\n    vColor = aColor;\n    gl_Position = uProjMtx * vec4(aPos, 0.0, 1.0);\n}\n";
// The RGBA atlas is white with glyph coverage in its alpha, so the product gives text the vertex
// colour. Plain shapes sample a white texel of the same atlas.
static const char* MG__IG_FS =
    "#version 330 core\nin vec2 vUV;\nin vec4 vColor;\nuniform sampler2D uTexture;\nout vec4 FragColor;\n"
    "void main() {\n    FragColor = vColor * texture(uTexture, vUV);\n}\n";

// --- rendering ------------------------------------------------------------------------------

static void mg__ig_setup_render_state(const ImDrawData* dd, int fb_w, int fb_h) {
    // Runs at the start of a frame and again whenever a draw list asks for a reset, so it sets all
    // that drawing relies on except the scissor box and texture, which each draw command sets.
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // Alpha has its own source factor so that coverage adds up properly: 0.5 drawn over 0 leaves
    // 0.5, where GL_SRC_ALPHA would leave 0.25.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Triangles must show whichever way they wind. Order of submission decides what is on top:
    // every vertex has z = 0, so a GL_LESS depth test would reject later overlapping shapes.
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_SCISSOR_TEST);
    glViewport(0, 0, fb_w, fb_h);
    float L = dd->DisplayPos.x, R = dd->DisplayPos.x + dd->DisplaySize.x;
    float T = dd->DisplayPos.y, B = dd->DisplayPos.y + dd->DisplaySize.y;
    // Column-major orthographic projection with y pointing down. For an 800 x 600 display at the
    // origin, (200, 150) becomes (200 * 2 / 800 - 1, 1 - 150 * 2 / 600) = (-0.5, 0.5).
    const float proj[16] = {2.0f / (R - L), 0, 0, 0, 0, 2.0f / (T - B), 0, 0, 0, 0, -1.0f, 0,
                            (R + L) / (L - R), (T + B) / (B - T), 0, 1.0f};
    glUseProgram(mg__ig_shader.id);
    glUniform1i(mg__ig_loc_tex, 0);
    glUniformMatrix4fv(mg__ig_loc_proj, 1, GL_FALSE, proj);
    // The vertex array comes first because it records the element buffer binding and the attribute
    // layout. The array buffer must be bound before the attribute pointers, which capture it.
    glBindVertexArray(mg__ig_vao);
    glBindBuffer(GL_ARRAY_BUFFER, mg__ig_vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mg__ig_ebo);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert), (void*)IM_OFFSETOF(ImDrawVert, pos));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert), (void*)IM_OFFSETOF(ImDrawVert, uv));
    // GL_TRUE normalises the packed colour bytes, so 255 reaches the shader as 1.0.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ImDrawVert), (void*)IM_OFFSETOF(ImDrawVert, col));
}

// Every piece of GL state the renderer changes, as it was before a frame.
typedef struct mg__ig_gl_state_t {
    // Signed because glGetIntegerv writes GLint; the restore casts them back to names and enums.
    GLint active_texture, program, texture, array_buffer, vao, element_buffer;
    GLint viewport[4], scissor[4];
    GLint src_rgb, dst_rgb, src_alpha, dst_alpha, eq_rgb, eq_alpha;
    GLboolean blend, cull, depth, scissor_test;
} mg__ig_gl_state_t;

// Leaves texture unit 0 active: the texture binding saved is that unit's, the one drawing uses.
static void mg__ig_save_state(mg__ig_gl_state_t* s) {
    // Read before the switch to unit 0, or the caller's active unit would be lost.
    glGetIntegerv(GL_ACTIVE_TEXTURE, &s->active_texture);
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_CURRENT_PROGRAM, &s->program);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &s->texture);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &s->array_buffer);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &s->vao);
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &s->element_buffer);  // of that vertex array
    glGetIntegerv(GL_VIEWPORT, s->viewport);
    glGetIntegerv(GL_SCISSOR_BOX, s->scissor);
    glGetIntegerv(GL_BLEND_SRC_RGB, &s->src_rgb);
    glGetIntegerv(GL_BLEND_DST_RGB, &s->dst_rgb);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &s->src_alpha);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &s->dst_alpha);
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &s->eq_rgb);
    glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &s->eq_alpha);
    s->blend = glIsEnabled(GL_BLEND);
    s->cull = glIsEnabled(GL_CULL_FACE);
    s->depth = glIsEnabled(GL_DEPTH_TEST);
    s->scissor_test = glIsEnabled(GL_SCISSOR_TEST);
}

static void mg__ig_enable(GLenum cap, GLboolean on) {
    if (on) glEnable(cap);
    else glDisable(cap);
}

// The order mirrors the save. The texture is rebound while unit 0 is still active, and only then
// is the caller's unit selected. The vertex array precedes the element buffer, whose binding
// belongs to it.
static void mg__ig_restore_state(const mg__ig_gl_state_t* s) {
    glUseProgram((GLuint)s->program);
    glBindTexture(GL_TEXTURE_2D, (GLuint)s->texture);
    glActiveTexture((GLenum)s->active_texture);
    glBindVertexArray((GLuint)s->vao);
    glBindBuffer(GL_ARRAY_BUFFER, (GLuint)s->array_buffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, (GLuint)s->element_buffer);
    glBlendEquationSeparate((GLenum)s->eq_rgb, (GLenum)s->eq_alpha);
    glBlendFuncSeparate((GLenum)s->src_rgb, (GLenum)s->dst_rgb, (GLenum)s->src_alpha, (GLenum)s->dst_alpha);
    mg__ig_enable(GL_BLEND, s->blend);
    mg__ig_enable(GL_CULL_FACE, s->cull);
    mg__ig_enable(GL_DEPTH_TEST, s->depth);
    mg__ig_enable(GL_SCISSOR_TEST, s->scissor_test);
    glViewport(s->viewport[0], s->viewport[1], (GLsizei)s->viewport[2], (GLsizei)s->viewport[3]);
    glScissor(s->scissor[0], s->scissor[1], (GLsizei)s->scissor[2], (GLsizei)s->scissor[3]);
}

static void mg__ig_draw_list(const ImDrawData* dd, const ImDrawList* list, int fb_w, int fb_h) {
    // Uploads go to the buffers that mg__ig_setup_render_state bound. Respecifying the whole store
    // for each list lets the driver hand out fresh memory instead of waiting for earlier draws.
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)list->VtxBuffer.Size * (GLsizeiptr)sizeof(ImDrawVert),
                 list->VtxBuffer.Data, GL_STREAM_DRAW);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)list->IdxBuffer.Size * (GLsizeiptr)sizeof(ImDrawIdx),
                 list->IdxBuffer.Data, GL_STREAM_DRAW);
    const ImVec2 clip_off = dd->DisplayPos;          // clip rects are in display coordinates...
    const ImVec2 clip_scale = dd->FramebufferScale;  // ...and scissors in framebuffer pixels
    // ImGui can be built with 16-bit or 32-bit indices, so the GL type follows the size of
    // ImDrawIdx.
    const GLenum idx_type = sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
    for (int c = 0; c < list->CmdBuffer.Size; ++c) {
        const ImDrawCmd* cmd = &list->CmdBuffer[c];
        if (cmd->UserCallback) {
            // ImDrawCallback_ResetRenderState is a marker value and not a real function, so it
            // must be recognised and never called.
            if (cmd->UserCallback == ImDrawCallback_ResetRenderState)
                mg__ig_setup_render_state(dd, fb_w, fb_h);
            else
                cmd->UserCallback(list, cmd);
            continue;
        }
        // At scale 2 with the display at the origin, a clip rectangle from (10, 20) to (110, 70)
        // becomes (20, 40) to (220, 140). In a framebuffer 600 high its scissor box starts at y =
        // 600 - 140 = 460 and measures 200 x 100.
        float x1 = (cmd->ClipRect.x - clip_off.x) * clip_scale.x;
        float y1 = (cmd->ClipRect.y - clip_off.y) * clip_scale.y;
        float x2 = (cmd->ClipRect.z - clip_off.x) * clip_scale.x;
        float y2 = (cmd->ClipRect.w - clip_off.y) * clip_scale.y;
        // Clamping and the test below keep width and height from going negative, which glScissor
        // rejects as an error.
        if (x1 < 0.0f) x1 = 0.0f;
        if (y1 < 0.0f) y1 = 0.0f;
        if (x2 > (float)fb_w) x2 = (float)fb_w;
        if (y2 > (float)fb_h) y2 = (float)fb_h;
        if (x2 <= x1 || y2 <= y1) continue;  // entirely outside the framebuffer
        // GL's scissor origin is the bottom-left corner.
        glScissor((GLint)x1, (GLint)((float)fb_h - y2), (GLsizei)(x2 - x1), (GLsizei)(y2 - y1));
        // ImGui carries the GL texture name inside its opaque texture id, so the cast undoes the
        // one made where the id was set.
        glBindTexture(GL_TEXTURE_2D, (GLuint)(intptr_t)cmd->GetTexID());
        // IdxOffset counts indices while GL wants bytes: 300 indices of 2 bytes start at byte 600.
        // VtxOffset is added to each index, which lets 16-bit indices reach past vertex 65535.
        glDrawElementsBaseVertex(GL_TRIANGLES, (GLsizei)cmd->ElemCount, idx_type,
                                 (void*)(intptr_t)(cmd->IdxOffset * sizeof(ImDrawIdx)), (GLint)cmd->VtxOffset);
    }
}

void mg__imgui_render_draw_data(ImDrawData* dd) {
    // Without a built shader the call returns before touching any GL state.
    if (!dd || !mg__ig_shader.id) return;
    // Framebuffer pixels, not display units: 800 x 600 at scale 2 gives 1600 x 1200.
    int fb_w = (int)(dd->DisplaySize.x * dd->FramebufferScale.x);
    int fb_h = (int)(dd->DisplaySize.y * dd->FramebufferScale.y);
    if (fb_w <= 0 || fb_h <= 0) return;  // minimised

    mg__ig_gl_state_t saved;
    mg__ig_save_state(&saved);
    mg__ig_setup_render_state(dd, fb_w, fb_h);
    for (int n = 0; n < dd->CmdListsCount; ++n) mg__ig_draw_list(dd, dd->CmdLists[n], fb_w, fb_h);
    // Only the fields of mg__ig_gl_state_t are put back, so a user callback that changes other
    // state has to restore it itself.
    mg__ig_restore_state(&saved);
}

// --- lifetime -------------------------------------------------------------------------------

static void mg__ig_create_font_texture(ImGuiIO& io) {
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // Builds the atlas if that has not happened yet, so fonts must be added before this point. The
    // pixels remain the atlas's property and are not freed here.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    GLint last_texture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &last_texture);
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    // No mipmaps are uploaded, and GL's default minifying filter needs them: without this line the
    // texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // A row length left over from another upload would make GL read the atlas rows at the wrong
    // stride.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glBindTexture(GL_TEXTURE_2D, (GLuint)last_texture);
    // The atlas is the only holder of the name: draw commands get it from there, and shutdown
    // looks it up there to delete it.
    io.Fonts->SetTexID((ImTextureID)(intptr_t)tex);
}

// Needs both a current GL context and an ImGui context. The shader is built first, so a failure
// returns before any buffer or texture exists and the caller has only the ImGui context to
// destroy.
bool mg__imgui_gl_init(void) {
    mg__ig_shader = mg_shader_create(MG__IG_VS, MG__IG_FS);
    if (!mg__ig_shader.id) {
        std::fprintf(stderr, "mg_imgui: the interface shader did not build\n");
        return false;
    }
    // The names must match the uniforms declared in the shader sources above.
    mg__ig_loc_proj = mg_shader_uniform_loc(&mg__ig_shader, "uProjMtx");
    mg__ig_loc_tex = mg_shader_uniform_loc(&mg__ig_shader, "uTexture");
    glGenVertexArrays(1, &mg__ig_vao);
    glGenBuffers(1, &mg__ig_vbo);
    glGenBuffers(1, &mg__ig_ebo);
    ImGuiIO& io = ImGui::GetIO();
    io.BackendRendererName = "mg_imgui_opengl3";
    // Tells ImGui that VtxOffset is honoured, so it may put more than 65536 vertices in one list
    // with 16-bit indices. mg__ig_draw_list keeps that promise through glDrawElementsBaseVertex.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    mg__ig_create_font_texture(io);
    return true;
}

// Has to run while the ImGui context still exists, because the font texture can be found only
// through its atlas, and while the GL context is current.
void mg__imgui_gl_shutdown(void) {
    if (ImGui::GetCurrentContext()) {
        // The live font texture is whatever the atlas carries now (the application's font
        // loader replaces the one created in init and deletes the old one itself).
        ImGuiIO& io = ImGui::GetIO();
        GLuint tex = (GLuint)(intptr_t)io.Fonts->TexID;
        if (tex) glDeleteTextures(1, &tex);
        // Cleared so that the atlas does not keep the name of a deleted texture.
        io.Fonts->SetTexID((ImTextureID)0);
    }
    mg_shader_destroy(&mg__ig_shader);
    if (mg__ig_vbo) glDeleteBuffers(1, &mg__ig_vbo);
    if (mg__ig_ebo) glDeleteBuffers(1, &mg__ig_ebo);
    if (mg__ig_vao) glDeleteVertexArrays(1, &mg__ig_vao);
    // Back to the initial values, so a repeated shutdown deletes none of these objects twice and a
    // later init starts afresh.
    mg__ig_vao = mg__ig_vbo = mg__ig_ebo = 0;
    mg__ig_loc_proj = mg__ig_loc_tex = -1;
}
