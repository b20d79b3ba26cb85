/*
 * Draws a ground grid in the y = 0 plane and three coloured axis lines from the origin. Both draw
 * calls build a CPU list of line vertices, seven floats each (position, then RGBA), and pass it to
 * one helper that uploads it to a temporary mesh, draws it and destroys the mesh. They share one
 * file-level shader, compiled on the first draw, so a GL context must be current by then. Building
 * the grid vertices itself needs no GL.
 */
#include "minigl/mg_grid.h"

#include <glad/gl.h>

#include "minigl/mg_gpu.h"

static mg_shader_t mg__grid_shader;
static bool mg__grid_shader_ready = false;
// Set before the first compile and kept on failure, so a broken shader is not recompiled on every
// draw; only cleanup clears it.
static bool mg__grid_shader_tried = false;

static const char* MG__LINE_VS =
    "#version 330 core\nlayout(location=0) in vec3 aPos;\nlayout(location=1) in vec4 aCol;\nuniform mat4 uMVP;\n"
    "out vec4 vCol;\nvoid main() {\n    vCol = aCol;\n    gl_Position = uMVP * vec4(aPos, 1.0);\n}\n";
static const char* MG__LINE_FS =
    "#version 330 core\nin vec4 vCol;\nout vec4 FragColor;\nvoid main() {\n    FragColor = vCol;\n}\n";

static bool mg__grid_ensure_shader(void) {
    if (!mg__grid_shader_tried) {
        mg__grid_shader_tried = true;
        mg__grid_shader = mg_shader_create(MG__LINE_VS, MG__LINE_FS);
        mg__grid_shader_ready = mg__grid_shader.id != 0;
    }
    return mg__grid_shader_ready;
}

mg_grid_config_t mg_grid_default_config(void) {
    mg_grid_config_t c;
    c.size = 10.0f;
    c.spacing = 1.0f;
    c.subdivisions = 0;
    c.major_color = {0.35f, 0.35f, 0.35f, 1.0f};
    c.minor_color = {0.2f, 0.2f, 0.2f, 1.0f};
    return c;
}

static void mg__push_line(std::vector<float>* out, mg_vec3 a, mg_vec3 b, mg_vec4 c) {
    const float v[14] = {a.x, a.y, a.z, c.x, c.y, c.z, c.w, b.x, b.y, b.z, c.x, c.y, c.z, c.w};
    out->insert(out->end(), v, v + 14);
}

// Replaces the contents of out, which stays empty when the config is rejected. A null config means
// the defaults.
void mg_grid_build_vertices(const mg_grid_config_t* config, std::vector<float>* out) {
    out->clear();
    mg_grid_config_t c = config ? *config : mg_grid_default_config();
    if (!(c.spacing > 0.0f) || !(c.size >= 0.0f)) return;  // also rejects NaN
    // Bounded so that a tiny spacing cannot ask for an unbounded vertex buffer.
    float ratio = c.size / c.spacing;
    if (ratio > 100000.0f) return;
    // Truncates: size 10 with spacing 3 gives n = 3, so lines sit at -9 to 9 while each still runs
    // from -10 to 10.
    int n = (int)ratio;
    int sub = c.subdivisions >= 1 ? (c.subdivisions > 1000 ? 1000 : c.subdivisions) : 0;
    // Subdivisions count the lines between two major ones: 3 with spacing 1 gives a step of 0.25,
    // so lines at 0.25, 0.5 and 0.75.
    float minor_step = sub >= 1 ? c.spacing / (float)(sub + 1) : 0.0f;
    out->reserve((size_t)(2 * n + 1) * (size_t)(sub + 1) * 2 * 14);
    for (int axis = 0; axis < 2; ++axis) {
        for (int i = -n; i <= n; ++i) {
            float p = (float)i * c.spacing;
            if (axis == 0)
                mg__push_line(out, {p, 0.0f, -c.size}, {p, 0.0f, c.size}, c.major_color);
            else
                mg__push_line(out, {-c.size, 0.0f, p}, {c.size, 0.0f, p}, c.major_color);
            // Minor lines fill the gap after a major line, and the last one has no gap.
            if (i >= n) continue;
            for (int k = 1; k <= sub; ++k) {
                float q = p + (float)k * minor_step;
                if (axis == 0)
                    mg__push_line(out, {q, 0.0f, -c.size}, {q, 0.0f, c.size}, c.minor_color);
                else
                    mg__push_line(out, {-c.size, 0.0f, q}, {c.size, 0.0f, q}, c.minor_color);
            }
        }
    }
}

static void mg__draw_lines(const mg_mat4* mvp, const std::vector<float>& verts) {
    if (verts.empty() || !mvp) return;
    mg_layout_t layout = {};
    layout.attribs[0] = {0, 3, GL_FLOAT, 0, 28, 0, 0};
    // Colour starts 12 bytes in, after three position floats; the stride is 7 * 4 = 28.
    layout.attribs[1] = {1, 4, GL_FLOAT, 0, 28, 12, 0};
    layout.count = 2;
    layout.vertex_size = 28;
    mg_mesh_t mesh;
    mg_mesh_create(&mesh, &layout, verts.data(), (int)(verts.size() / 7), nullptr, 0, GL_UNSIGNED_SHORT);
    // A new mesh defaults to triangles, so this must precede the draw.
    mg_mesh_set_primitive(&mesh, GL_LINES);
    mg_shader_bind(&mg__grid_shader);
    mg_shader_set_mat4(&mg__grid_shader, "uMVP", mvp);
    mg_mesh_draw(&mesh);
    mg_shader_unbind();
    mg_mesh_destroy(&mesh);
}

void mg_grid_draw(const mg_mat4* mvp, const mg_grid_config_t* config) {
    if (!mvp || !mg__grid_ensure_shader()) return;
    std::vector<float> verts;
    mg_grid_build_vertices(config, &verts);
    mg__draw_lines(mvp, verts);
}

void mg_axes_draw(const mg_mat4* mvp, float length) {
    if (!mvp || !mg__grid_ensure_shader()) return;
    std::vector<float> verts;
    mg__push_line(&verts, {0, 0, 0}, {length, 0, 0}, {0.9f, 0.2f, 0.2f, 1.0f});
    mg__push_line(&verts, {0, 0, 0}, {0, length, 0}, {0.2f, 0.8f, 0.2f, 1.0f});
    mg__push_line(&verts, {0, 0, 0}, {0, 0, length}, {0.2f, 0.4f, 0.9f, 1.0f});
    mg__draw_lines(mvp, verts);
}

// Needs the context still current. Resetting the flags lets a later draw compile the shader again.
void mg_grid_cleanup(void) {
    mg_shader_destroy(&mg__grid_shader);
    mg__grid_shader_ready = false;
    mg__grid_shader_tried = false;
}
