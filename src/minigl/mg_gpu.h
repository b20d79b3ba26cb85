// mg_gpu: thin wrappers over OpenGL 3.3 core for shader programs, meshes (VAO + vertex buffer +
// optional index buffer), 2D textures, offscreen framebuffers and optional GL debug output.
//
// Records are plain values holding GL names; whoever created one owns it and calls the matching
// destroy function while the context exists (copying a record copies the names, so exactly one
// copy may be destroyed). A failed create leaves a zero id and prints one line beginning with
// "mg_shader:", "mg_texture:", "mg_fbo:" or "mg_debug:"; a zero record is a harmless no-op
// everywhere, and destroy functions accept zeroed records. Main thread, context current.
#pragma once

#include <cstdint>

#include "minigl/mg_math.h"

// --- shaders --------------------------------------------------------------------------------

typedef struct mg_shader_t {
    uint32_t id;  // GL program, 0 = invalid
} mg_shader_t;

mg_shader_t mg_shader_create(const char* vertex_src, const char* fragment_src);
mg_shader_t mg_shader_create_with_geometry(const char* vertex_src, const char* fragment_src,
                                           const char* geometry_src);
void mg_shader_destroy(mg_shader_t* shader);
void mg_shader_bind(const mg_shader_t* shader);  // null binds program 0
void mg_shader_unbind(void);
int mg_shader_uniform_loc(const mg_shader_t* shader, const char* name);  // -1 without a program

// The setters act on the program in use (bind first); a missing uniform is ignored.
void mg_shader_set_int(const mg_shader_t* shader, const char* name, int v);
void mg_shader_set_float(const mg_shader_t* shader, const char* name, float v);
void mg_shader_set_vec2(const mg_shader_t* shader, const char* name, mg_vec2 v);
void mg_shader_set_vec3(const mg_shader_t* shader, const char* name, mg_vec3 v);
void mg_shader_set_vec4(const mg_shader_t* shader, const char* name, mg_vec4 v);
void mg_shader_set_mat4(const mg_shader_t* shader, const char* name, const mg_mat4* m);

// --- meshes ---------------------------------------------------------------------------------

enum { MG_MAX_ATTRIBS = 8 };

typedef struct mg_attrib_t {
    uint32_t index;      // attribute location
    int32_t size;        // components
    uint32_t type;       // GL type, e.g. GL_FLOAT
    uint8_t normalized;
    int32_t stride;      // bytes
    uint64_t offset;     // bytes into the vertex
    int32_t integer;     // non-zero: integer attribute (glVertexAttribIPointer)
} mg_attrib_t;

typedef struct mg_layout_t {
    mg_attrib_t attribs[MG_MAX_ATTRIBS];
    int32_t count;        // attributes used
    int32_t vertex_size;  // bytes per vertex
} mg_layout_t;

typedef struct mg_mesh_t {
    uint32_t vao, vbo, ebo;  // ebo 0: no index buffer
    int32_t primitive;       // GL primitive, GL_TRIANGLES after creation
    int32_t vertex_count;
    int32_t index_count;
    int32_t index_type;      // GL_UNSIGNED_SHORT or GL_UNSIGNED_INT
    int32_t dynamic;
} mg_mesh_t;

void mg_mesh_create(mg_mesh_t* mesh, const mg_layout_t* layout, const void* vertices, int vertex_count,
                    const void* indices, int index_count, int index_type);
void mg_mesh_create_dynamic(mg_mesh_t* mesh, const mg_layout_t* layout, int max_vertices, int max_indices,
                            int index_type);
// The counts must not exceed the capacity given at creation.
void mg_mesh_update_vertices(mg_mesh_t* mesh, const void* data, int count, int vertex_size);
void mg_mesh_update_indices(mg_mesh_t* mesh, const void* data, int count, int index_type);
void mg_mesh_set_primitive(mg_mesh_t* mesh, int primitive);
void mg_mesh_draw(const mg_mesh_t* mesh);
void mg_mesh_draw_instanced(const mg_mesh_t* mesh, int instances);
void mg_mesh_destroy(mg_mesh_t* mesh);

// --- textures -------------------------------------------------------------------------------

enum { MG_FILTER_NEAREST = 0, MG_FILTER_LINEAR = 1, MG_FILTER_MIPMAP = 2 };
enum { MG_WRAP_REPEAT = 0, MG_WRAP_CLAMP = 1, MG_WRAP_MIRROR = 2 };

typedef struct mg_texture_t {
    uint32_t id;
    int32_t width, height, channels;
} mg_texture_t;

// channels 1 R8, 2 RG8, 3 RGB8, anything else RGBA8; null pixels allocate without data. A side
// above GL_MAX_TEXTURE_SIZE is refused before any GL call, and an upload the driver reports an
// error for is deleted again: both print a line and leave id 0.
void mg_texture_create(mg_texture_t* tex, int width, int height, int channels, const void* pixels,
                       int filter, int wrap);
int mg_texture_load(mg_texture_t* tex, const char* path, int filter, int wrap);
int mg_texture_load_mem(mg_texture_t* tex, const void* bytes, int length, int filter, int wrap);
void mg_texture_update(mg_texture_t* tex, int x, int y, int w, int h, const void* pixels);
void mg_texture_bind(const mg_texture_t* tex, int unit);  // null binds 0 on that unit
void mg_texture_unbind(int unit);
void mg_texture_gen_mipmaps(mg_texture_t* tex);
void mg_texture_destroy(mg_texture_t* tex);

// --- framebuffers ---------------------------------------------------------------------------

typedef struct mg_fbo_config_t {
    int32_t width, height;
    int32_t color;          // want a colour texture
    int32_t depth;          // want a depth renderbuffer
    int32_t depth_texture;  // want a depth texture instead
    int32_t stencil;        // depth with 8-bit stencil
    int32_t samples;        // above 1: multisampled
    int32_t hdr;            // 16-bit float colour
} mg_fbo_config_t;

typedef struct mg_fbo_t {
    uint32_t fbo, color_tex, depth_tex, depth_rb;
    int32_t width, height;
    int32_t multisampled;
} mg_fbo_t;

// A non-positive size gives a zeroed record silently; an incomplete one is logged and zeroed.
mg_fbo_t mg_fbo_create(mg_fbo_t* fbo, const mg_fbo_config_t* config);
void mg_fbo_bind(const mg_fbo_t* fbo);  // sets the viewport; null or id 0: window framebuffer
void mg_fbo_bind_default(void);
void mg_fbo_resize(mg_fbo_t* fbo, int width, int height);
// Null on either side means the window framebuffer (sized like the other side in _full).
void mg_fbo_blit(const mg_fbo_t* src, const mg_fbo_t* dst, int sx0, int sy0, int sx1, int sy1, int dx0,
                 int dy0, int dx1, int dy1, unsigned int mask, unsigned int filter);
void mg_fbo_blit_full(const mg_fbo_t* src, const mg_fbo_t* dst, unsigned int filter);
void mg_fbo_bind_color(const mg_fbo_t* fbo, int unit);
void mg_fbo_bind_depth(const mg_fbo_t* fbo, int unit);
void mg_fbo_destroy(mg_fbo_t* fbo);

// --- debug output ---------------------------------------------------------------------------

int mg_debug_init(void);  // 0 when the context has no debug-output entry points
void mg_debug_set_severity(unsigned int gl_severity);
const char* mg_gl_error_string(unsigned int code);
int mg_gl_check_errors(const char* where);  // drains the error queue; returns how many
