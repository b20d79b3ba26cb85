// Index: shaders, meshes, textures, framebuffers, debug output.
#include "minigl/mg_gpu.h"

#include <glad/gl.h>
#include <stb_image.h>

#include <cstdio>
#include <cstring>

#include "minigl/mg_gpu_internal.h"

static mg_fbo_config_t mg__fbo_last_config;
// Threshold applied by mg__debug_message_shown. The starting value lets low, medium and high
// through and hides notifications.
static unsigned int mg__debug_min_severity = GL_DEBUG_SEVERITY_LOW;

// --- shaders --------------------------------------------------------------------------------

static const char* mg__stage_name(GLenum stage) {
    switch (stage) {
        case GL_VERTEX_SHADER: return "vertex";
        case GL_FRAGMENT_SHADER: return "fragment";
        case GL_GEOMETRY_SHADER: return "geometry";
        default: return "unknown";
    }
}

// Returns 0 after printing the log, with the shader object already deleted, so the caller has
// nothing to clean up for a failed stage. The log is cut to 1023 characters.
static GLuint mg__compile_stage(GLenum stage, const char* src) {
    GLuint s = glCreateShader(stage);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        std::fprintf(stderr, "mg_shader: %s compile error:\n%s\n", mg__stage_name(stage), log);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Compiles the stages one by one and links them. On each failure path the stages made so far are
// deleted and the id stays 0; on success only the program survives. The caller owns it and
// releases it with mg_shader_destroy.
static mg_shader_t mg__build_program(const char* vs_src, const char* fs_src, const char* gs_src) {
    mg_shader_t result = {0};
    if (!vs_src || !fs_src) return result;
    GLuint vs = mg__compile_stage(GL_VERTEX_SHADER, vs_src);
    if (!vs) return result;
    GLuint fs = mg__compile_stage(GL_FRAGMENT_SHADER, fs_src);
    if (!fs) {
        glDeleteShader(vs);
        return result;
    }
    GLuint gs = 0;
    if (gs_src) {
        gs = mg__compile_stage(GL_GEOMETRY_SHADER, gs_src);
        if (!gs) {
            glDeleteShader(vs);
            glDeleteShader(fs);
            return result;
        }
    }
    GLuint prog = glCreateProgram();
    glAttachShader(prog, vs);
    glAttachShader(prog, fs);
    if (gs) glAttachShader(prog, gs);
    glLinkProgram(prog);
    GLint ok = 0;
    glGetProgramiv(prog, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetProgramInfoLog(prog, sizeof log, nullptr, log);
        std::fprintf(stderr, "mg_shader: link error:\n%s\n", log);
        // Deleting the program first detaches its shaders, so the deletes that follow can free
        // them at once.
        glDeleteProgram(prog);
        glDeleteShader(vs);
        glDeleteShader(fs);
        if (gs) glDeleteShader(gs);
        return result;
    }
    // A shader deleted while attached is only marked for deletion and lives as long as the
    // program. Detaching first frees it now; the linked program no longer needs it.
    glDetachShader(prog, vs);
    glDetachShader(prog, fs);
    glDeleteShader(vs);
    glDeleteShader(fs);
    if (gs) {
        glDetachShader(prog, gs);
        glDeleteShader(gs);
    }
    result.id = prog;
    return result;
}

mg_shader_t mg_shader_create(const char* vertex_src, const char* fragment_src) {
    return mg__build_program(vertex_src, fragment_src, nullptr);
}

mg_shader_t mg_shader_create_with_geometry(const char* vertex_src, const char* fragment_src,
                                           const char* geometry_src) {
    // A missing geometry source is a failure here. Passing the null on would quietly build a
    // program without that stage.
    if (!geometry_src) return mg_shader_t{0};
    return mg__build_program(vertex_src, fragment_src, geometry_src);
}

// The id is reset after deletion, so a second call does nothing. Other copies of the handle keep
// the old id and must not be used afterwards.
void mg_shader_destroy(mg_shader_t* shader) {
    if (!shader) return;
    if (shader->id) glDeleteProgram(shader->id);
    shader->id = 0;
}

// A null handle, or one whose creation failed, has program 0 bound, which is the same as
// unbinding.
void mg_shader_bind(const mg_shader_t* shader) { glUseProgram(shader ? shader->id : 0); }
void mg_shader_unbind(void) { glUseProgram(0); }

// Gives -1 for a null or failed shader as well as for a name the linked program does not use, so
// the setters need a single test. The location is looked up again on each call and not cached.
int mg_shader_uniform_loc(const mg_shader_t* shader, const char* name) {
    if (!shader || !shader->id || !name) return -1;
    return glGetUniformLocation(shader->id, name);
}

// The location comes from the given shader, but glUniform writes to the program in use, so
// mg_shader_bind must come first. This holds for all the setters below. Unknown names are skipped
// silently.
void mg_shader_set_int(const mg_shader_t* shader, const char* name, int v) {
    int loc = mg_shader_uniform_loc(shader, name);
    if (loc >= 0) glUniform1i(loc, v);
}
void mg_shader_set_float(const mg_shader_t* shader, const char* name, float v) {
    int loc = mg_shader_uniform_loc(shader, name);
    if (loc >= 0) glUniform1f(loc, v);
}
void mg_shader_set_vec2(const mg_shader_t* shader, const char* name, mg_vec2 v) {
    int loc = mg_shader_uniform_loc(shader, name);
    if (loc >= 0) glUniform2f(loc, v.x, v.y);
}
void mg_shader_set_vec3(const mg_shader_t* shader, const char* name, mg_vec3 v) {
    int loc = mg_shader_uniform_loc(shader, name);
    if (loc >= 0) glUniform3f(loc, v.x, v.y, v.z);
}
void mg_shader_set_vec4(const mg_shader_t* shader, const char* name, mg_vec4 v) {
    int loc = mg_shader_uniform_loc(shader, name);
    if (loc >= 0) glUniform4f(loc, v.x, v.y, v.z, v.w);
}
void mg_shader_set_mat4(const mg_shader_t* shader, const char* name, const mg_mat4* m) {
    int loc = mg_shader_uniform_loc(shader, name);
    if (loc >= 0 && m) glUniformMatrix4fv(loc, 1, GL_FALSE, m->m);  // already column-major
}

// --- meshes ---------------------------------------------------------------------------------

static void mg__apply_layout(const mg_layout_t* layout) {
    int count = layout->count < 0 ? 0 : (layout->count > MG_MAX_ATTRIBS ? MG_MAX_ATTRIBS : layout->count);
    for (int i = 0; i < count; ++i) {
        const mg_attrib_t& a = layout->attribs[i];
        // With a buffer bound, GL takes this pointer argument as a byte offset into the buffer,
        // hence the integer-to-pointer cast.
        const void* offset = reinterpret_cast<const void*>(static_cast<uintptr_t>(a.offset));
        glEnableVertexAttribArray(a.index);
        if (a.integer)
            glVertexAttribIPointer(a.index, a.size, a.type, a.stride, offset);
        else
            glVertexAttribPointer(a.index, a.size, a.type, a.normalized ? GL_TRUE : GL_FALSE, a.stride, offset);
    }
}

// Each type other than GL_UNSIGNED_INT is sized as 16-bit. The 64-bit result also makes the
// products of count and size 64-bit.
static int64_t mg__index_size(int index_type) { return index_type == GL_UNSIGNED_INT ? 4 : 2; }

// Shared by the static and dynamic creators. The record is zeroed without deleting GL objects, so
// a mesh in use must be destroyed before it is built again. The vertex and index counts stay 0 for
// the caller to fill in.
static void mg__mesh_build(mg_mesh_t* mesh, const mg_layout_t* layout, const void* vertices, int vertex_count,
                           const void* indices, int index_count, int index_type, GLenum usage) {
    std::memset(mesh, 0, sizeof *mesh);
    mesh->primitive = GL_TRIANGLES;
    mesh->index_type = index_type;
    glGenVertexArrays(1, &mesh->vao);
    glBindVertexArray(mesh->vao);
    glGenBuffers(1, &mesh->vbo);
    glBindBuffer(GL_ARRAY_BUFFER, mesh->vbo);
    // Multiplied in 64 bits: 100 million vertices of 32 bytes are 3.2 billion bytes, more than an
    // int holds. A negative count becomes an empty buffer.
    int64_t vbytes = (int64_t)(vertex_count < 0 ? 0 : vertex_count) * layout->vertex_size;
    // Null vertices reserve storage without filling it, which is how the dynamic creator uses
    // this.
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)vbytes, vertices, usage);
    mg__apply_layout(layout);
    // A static mesh without index data gets no index buffer. A dynamic one gets it from the count
    // alone, as its data comes later.
    if (index_count > 0 && (indices || usage == GL_DYNAMIC_DRAW)) {
        glGenBuffers(1, &mesh->ebo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh->ebo);  // recorded in the VAO
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)(index_count * mg__index_size(index_type)), indices,
                     usage);
    }
    // The VAO is released before anything else is unbound. Its element buffer binding is part of
    // its state and would be lost if that were cleared while it is bound.
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void mg_mesh_create(mg_mesh_t* mesh, const mg_layout_t* layout, const void* vertices, int vertex_count,
                    const void* indices, int index_count, int index_type) {
    if (!mesh || !layout) return;
    mg__mesh_build(mesh, layout, vertices, vertex_count, indices, indices ? index_count : 0, index_type,
                   GL_STATIC_DRAW);
    mesh->vertex_count = vertex_count;
    // The count is kept only when an index buffer exists, so mg_mesh_draw chooses the unindexed
    // path otherwise.
    mesh->index_count = mesh->ebo ? index_count : 0;
}

void mg_mesh_create_dynamic(mg_mesh_t* mesh, const mg_layout_t* layout, int max_vertices, int max_indices,
                            int index_type) {
    if (!mesh || !layout) return;
    // Only reserves room. The counts remain 0, so drawing does nothing until
    // mg_mesh_update_vertices has supplied data.
    mg__mesh_build(mesh, layout, nullptr, max_vertices, nullptr, max_indices, index_type, GL_DYNAMIC_DRAW);
    mesh->dynamic = 1;
}

// Replaces content from the start of the buffer and sets how much is drawn. The storage does not
// grow, so count * vertex_size must stay within the size reserved at creation. A count of 0 is
// allowed and empties the mesh.
void mg_mesh_update_vertices(mg_mesh_t* mesh, const void* data, int count, int vertex_size) {
    if (!mesh || !mesh->vbo || !data || count < 0 || vertex_size <= 0) return;
    glBindBuffer(GL_ARRAY_BUFFER, mesh->vbo);
    glBufferSubData(GL_ARRAY_BUFFER, 0, (GLsizeiptr)((int64_t)count * vertex_size), data);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    mesh->vertex_count = count;
}

// Room is measured in bytes: a buffer created for 300 16-bit indices has 600 bytes and takes only
// 150 32-bit ones. The new type is stored because the draw call needs it to read the data.
void mg_mesh_update_indices(mg_mesh_t* mesh, const void* data, int count, int index_type) {
    if (!mesh || !mesh->ebo || !data || count < 0) return;
    // The element binding belongs to the VAO, so the upload goes through it.
    glBindVertexArray(mesh->vao);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh->ebo);
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, (GLsizeiptr)(count * mg__index_size(index_type)), data);
    glBindVertexArray(0);
    mesh->index_count = count;
    mesh->index_type = index_type;
}

// Takes a GL primitive enum, passed on unchecked to the draw calls; meshes start as GL_TRIANGLES.
void mg_mesh_set_primitive(mg_mesh_t* mesh, int primitive) {
    if (mesh) mesh->primitive = primitive;
}

void mg_mesh_draw(const mg_mesh_t* mesh) {
    if (!mesh || !mesh->vao) return;
    glBindVertexArray(mesh->vao);
    // Indices win when there are any; otherwise the vertices are drawn in order. A dynamic mesh
    // whose index count is still 0 therefore draws unindexed.
    if (mesh->ebo && mesh->index_count > 0)
        glDrawElements(mesh->primitive, mesh->index_count, mesh->index_type, nullptr);
    else if (mesh->vertex_count > 0)
        glDrawArrays(mesh->primitive, 0, mesh->vertex_count);
    glBindVertexArray(0);
}

void mg_mesh_draw_instanced(const mg_mesh_t* mesh, int instances) {
    // Zero or negative instance counts draw nothing, since GL reports an error for negative ones.
    if (!mesh || !mesh->vao || instances <= 0) return;
    glBindVertexArray(mesh->vao);
    if (mesh->ebo && mesh->index_count > 0)
        glDrawElementsInstanced(mesh->primitive, mesh->index_count, mesh->index_type, nullptr, instances);
    else if (mesh->vertex_count > 0)
        glDrawArraysInstanced(mesh->primitive, 0, mesh->vertex_count, instances);
    glBindVertexArray(0);
}

void mg_mesh_destroy(mg_mesh_t* mesh) {
    if (!mesh) return;
    if (mesh->ebo) glDeleteBuffers(1, &mesh->ebo);
    if (mesh->vbo) glDeleteBuffers(1, &mesh->vbo);
    if (mesh->vao) glDeleteVertexArrays(1, &mesh->vao);
    // Zeroed names make a repeated destroy harmless and turn later draws and updates into no-ops.
    std::memset(mesh, 0, sizeof *mesh);
}

// --- textures -------------------------------------------------------------------------------

static void mg__texture_formats(int channels, GLint* internal, GLenum* format) {
    switch (channels) {
        case 1: *internal = GL_R8; *format = GL_RED; break;
        case 2: *internal = GL_RG8; *format = GL_RG; break;
        case 3: *internal = GL_RGB8; *format = GL_RGB; break;
        default: *internal = GL_RGBA8; *format = GL_RGBA; break;
    }
}

// GL_MAX_TEXTURE_SIZE, asked once: drivers have been seen to corrupt their own stack, not just
// report an error, when handed a side beyond it.
static GLint mg__max_texture_size = 0;

// Leaves the record all zero on each failure, so callers test the id. An earlier texture in the
// record is not deleted. Null pixels allocate storage with undefined content. The texture binding
// of the active unit ends up as 0.
void mg_texture_create(mg_texture_t* tex, int width, int height, int channels, const void* pixels, int filter,
                       int wrap) {
    if (!tex) return;
    std::memset(tex, 0, sizeof *tex);
    if (width <= 0 || height <= 0) return;
    // Asked on first use and not at startup, because the query needs a current GL context.
    if (mg__max_texture_size <= 0) glGetIntegerv(GL_MAX_TEXTURE_SIZE, &mg__max_texture_size);
    if (width > mg__max_texture_size || height > mg__max_texture_size) {
        std::fprintf(stderr, "mg_texture: %dx%d exceeds the largest texture size %d\n", width, height,
                     (int)mg__max_texture_size);
        return;
    }
    // Errors left by earlier calls are not this upload's (bounded: a lost context repeats one).
    for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {
    }
    tex->width = width;
    tex->height = height;
    tex->channels = channels;
    glGenTextures(1, &tex->id);
    glBindTexture(GL_TEXTURE_2D, tex->id);
    GLint internal = GL_RGBA8;
    GLenum format = GL_RGBA;
    mg__texture_formats(channels, &internal, &format);
    // Rows of 1- and 3-byte pixels are not 4-byte aligned in tightly packed data.
    if (channels == 1 || channels == 3) glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, internal, width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
    if (GLenum error = glGetError(); error != GL_NO_ERROR) {
        // A texture without storage samples as black: better none than a blank one.
        std::fprintf(stderr, "mg_texture: upload of %dx%d failed: %s\n", width, height, mg_gl_error_string(error));
        // Back to GL's default, since this is global state that other uploads rely on.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glBindTexture(GL_TEXTURE_2D, 0);
        glDeleteTextures(1, &tex->id);
        std::memset(tex, 0, sizeof *tex);
        return;
    }
    // GL's default minification filter expects mipmaps, and without them a texture is incomplete
    // and does not sample properly. The nearest and linear choices therefore set both filters
    // explicitly.
    if (filter == MG_FILTER_NEAREST) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    } else if (filter == MG_FILTER_LINEAR) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    } else if (filter == MG_FILTER_MIPMAP) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    // Each value other than clamp and mirror means repeat. The same mode is used for both
    // directions.
    GLint w = wrap == MG_WRAP_CLAMP ? GL_CLAMP_TO_EDGE : (wrap == MG_WRAP_MIRROR ? GL_MIRRORED_REPEAT : GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, w);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, w);
    // Runs after the upload because the smaller levels are computed from level 0.
    if (filter == MG_FILTER_MIPMAP) glGenerateMipmap(GL_TEXTURE_2D);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
}

int mg_texture_load(mg_texture_t* tex, const char* path, int filter, int wrap) {
    if (!tex) return 0;
    std::memset(tex, 0, sizeof *tex);
    if (!path) return 0;
    int w = 0, h = 0, n = 0;
    // The final 0 keeps the file's own channel count, returned in n, which then selects the
    // texture format.
    unsigned char* px = stbi_load(path, &w, &h, &n, 0);
    if (!px) {
        const char* reason = stbi_failure_reason();
        std::fprintf(stderr, "mg_texture: failed to load '%s': %s\n", path, reason ? reason : "unknown");
        return 0;
    }
    mg_texture_create(tex, w, h, n, px, filter, wrap);
    // GL has copied the pixels by now, so they can be released whether or not the upload worked.
    stbi_image_free(px);
    return tex->id != 0;
}

int mg_texture_load_mem(mg_texture_t* tex, const void* bytes, int length, int filter, int wrap) {
    if (!tex) return 0;
    std::memset(tex, 0, sizeof *tex);
    int w = 0, h = 0, n = 0;
    unsigned char* px = (bytes && length > 0)
                            ? stbi_load_from_memory(static_cast<const stbi_uc*>(bytes), length, &w, &h, &n, 0)
                            : nullptr;
    if (!px) {
        // stb_image was not called when there was no data, so its failure reason would belong to
        // some earlier load.
        const char* reason = (bytes && length > 0) ? stbi_failure_reason() : "no data";
        std::fprintf(stderr, "mg_texture: failed to load from memory: %s\n", reason ? reason : "unknown");
        return 0;
    }
    mg_texture_create(tex, w, h, n, px, filter, wrap);
    stbi_image_free(px);
    return tex->id != 0;
}

// Overwrites a rectangle of level 0; the pixels must have the channel count given at creation, and
// the rectangle must lie inside the texture. Smaller mipmap levels keep the old image until
// mg_texture_gen_mipmaps is called.
void mg_texture_update(mg_texture_t* tex, int x, int y, int w, int h, const void* pixels) {
    if (!tex || !tex->id || !pixels || w <= 0 || h <= 0) return;
    GLint internal = 0;
    GLenum format = GL_RGBA;
    mg__texture_formats(tex->channels, &internal, &format);
    glBindTexture(GL_TEXTURE_2D, tex->id);
    if (tex->channels == 1 || tex->channels == 3) glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, format, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
}

// Leaves the given unit active, so later texture binds elsewhere land on it. A null texture clears
// the unit. The unit number is the same one to pass to mg_shader_set_int for the sampler.
void mg_texture_bind(const mg_texture_t* tex, int unit) {
    glActiveTexture(GL_TEXTURE0 + (GLenum)unit);
    glBindTexture(GL_TEXTURE_2D, tex ? tex->id : 0);
}

void mg_texture_unbind(int unit) {
    glActiveTexture(GL_TEXTURE0 + (GLenum)unit);
    glBindTexture(GL_TEXTURE_2D, 0);
}

// Only fills the levels; the minification filter stays as chosen at creation, so the result is
// visible only with a mipmap filter.
void mg_texture_gen_mipmaps(mg_texture_t* tex) {
    if (!tex || !tex->id) return;
    glBindTexture(GL_TEXTURE_2D, tex->id);
    glGenerateMipmap(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void mg_texture_destroy(mg_texture_t* tex) {
    if (!tex) return;
    if (tex->id) glDeleteTextures(1, &tex->id);
    std::memset(tex, 0, sizeof *tex);
}

// --- framebuffers ---------------------------------------------------------------------------

static const char* mg__fbo_status_name(GLenum status) {
    switch (status) {
        case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT: return "incomplete attachment";
        case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT: return "missing attachment";
        case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER: return "incomplete draw buffer";
        case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER: return "incomplete read buffer";
        case GL_FRAMEBUFFER_UNSUPPORTED: return "unsupported";
        case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE: return "incomplete multisample";
        default: return "unknown";
    }
}

// Serves both destruction and the failure path of mg_fbo_create, so it accepts a partly built
// record: names still 0 are skipped.
static void mg__fbo_delete_names(mg_fbo_t* fbo) {
    if (fbo->color_tex) glDeleteTextures(1, &fbo->color_tex);
    if (fbo->depth_tex) glDeleteTextures(1, &fbo->depth_tex);
    if (fbo->depth_rb) glDeleteRenderbuffers(1, &fbo->depth_rb);
    if (fbo->fbo) glDeleteFramebuffers(1, &fbo->fbo);
    std::memset(fbo, 0, sizeof *fbo);
}

// Returns the record and also stores it in out when given. Both hold the same GL names, so only
// one of them may be destroyed. Failure is shown by fbo being 0. The default framebuffer is bound
// afterwards, whatever was bound before.
mg_fbo_t mg_fbo_create(mg_fbo_t* out, const mg_fbo_config_t* config) {
    mg_fbo_t f;
    std::memset(&f, 0, sizeof f);
    if (out) *out = f;
    if (!config || config->width <= 0 || config->height <= 0) return f;
    const mg_fbo_config_t& c = *config;
    f.width = c.width;
    f.height = c.height;
    // One sample or fewer means an ordinary framebuffer; 4 selects the multisample targets.
    f.multisampled = c.samples > 1;
    mg__fbo_last_config = c;

    glGenFramebuffers(1, &f.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, f.fbo);
    if (c.color) {
        // Half-float storage keeps color values above 1, which the 8-bit format would clamp.
        GLint internal = c.hdr ? GL_RGBA16F : GL_RGBA8;
        glGenTextures(1, &f.color_tex);
        if (f.multisampled) {
            glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, f.color_tex);
            glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, c.samples, internal, c.width, c.height, GL_TRUE);
            glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D_MULTISAMPLE, f.color_tex, 0);
        } else {
            glBindTexture(GL_TEXTURE_2D, f.color_tex);
            glTexImage2D(GL_TEXTURE_2D, 0, internal, c.width, c.height, 0, GL_RGBA,
                         c.hdr ? GL_FLOAT : GL_UNSIGNED_BYTE, nullptr);
            // Linear filtering without mipmaps makes the texture usable with its single level. The
            // multisample branch sets nothing, because GL has no filter or wrap state for such
            // textures.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glBindTexture(GL_TEXTURE_2D, 0);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, f.color_tex, 0);
        }
    } else {
        // With no color attachment the draw and read buffers must be switched off, or the
        // framebuffer can be reported as incomplete.
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
    }

    // With stencil, depth and stencil share one packed 32-bit format, and the attachment point has
    // to be the combined one to match.
    GLint depth_format = c.stencil ? GL_DEPTH24_STENCIL8 : GL_DEPTH_COMPONENT24;
    GLenum depth_attachment = c.stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
    // A depth texture takes precedence over the plain depth flag and is created even if that flag
    // is off. It can be sampled later, which the renderbuffer below cannot.
    if (c.depth_texture) {
        glGenTextures(1, &f.depth_tex);
        glBindTexture(GL_TEXTURE_2D, f.depth_tex);
        // GL checks the pixel format and type against the storage format even with null data, so
        // the packed format needs its own pair.
        GLenum fmt = c.stencil ? GL_DEPTH_STENCIL : GL_DEPTH_COMPONENT;
        GLenum type = c.stencil ? GL_UNSIGNED_INT_24_8 : GL_UNSIGNED_INT;
        glTexImage2D(GL_TEXTURE_2D, 0, depth_format, c.width, c.height, 0, fmt, type, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        if (c.stencil) {
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        } else {
            const float border[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // outside the map counts as farthest
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
            glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, depth_attachment, GL_TEXTURE_2D, f.depth_tex, 0);
    } else if (c.depth) {
        glGenRenderbuffers(1, &f.depth_rb);
        glBindRenderbuffer(GL_RENDERBUFFER, f.depth_rb);
        // The sample count must equal that of the color attachment, otherwise the framebuffer is
        // incomplete.
        if (f.multisampled)
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, c.samples, depth_format, c.width, c.height);
        else
            glRenderbufferStorage(GL_RENDERBUFFER, depth_format, c.width, c.height);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, depth_attachment, GL_RENDERBUFFER, f.depth_rb);
    }

    // Asked while the new framebuffer is still bound, since the check looks at the current
    // binding.
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        std::fprintf(stderr, "mg_fbo: framebuffer incomplete: %s (0x%X)\n", mg__fbo_status_name(status), status);
        // Also zeroes width and height, so a failed record looks the same as one that was never
        // created.
        mg__fbo_delete_names(&f);
    }
    if (out) *out = f;
    return f;
}

// Sets the viewport to the full framebuffer as well. The fallback to the default framebuffer
// leaves the viewport alone, because its size is not known here, so the caller must set it.
void mg_fbo_bind(const mg_fbo_t* fbo) {
    if (!fbo || !fbo->fbo) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, fbo->fbo);
    glViewport(0, 0, fbo->width, fbo->height);
}

void mg_fbo_bind_default(void) { glBindFramebuffer(GL_FRAMEBUFFER, 0); }

void mg_fbo_resize(mg_fbo_t* fbo, int width, int height) {
    if (!fbo || width <= 0 || height <= 0) return;
    // An unchanged size returns early and keeps the current contents.
    if (fbo->width == width && fbo->height == height) return;
    mg_fbo_config_t c = mg__fbo_last_config;
    c.width = width;
    c.height = height;
    mg_fbo_destroy(fbo);
    mg_fbo_create(fbo, &c);
}

// A null source or destination stands for the default framebuffer. Both bindings return to it
// afterwards. Rectangles are given as corner pairs, so swapping two coordinates mirrors the image.
// When a multisampled source is resolved, GL requires both rectangles to have the same size.
void mg_fbo_blit(const mg_fbo_t* src, const mg_fbo_t* dst, int sx0, int sy0, int sx1, int sy1, int dx0, int dy0,
                 int dx1, int dy1, unsigned int mask, unsigned int filter) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, src ? src->fbo : 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, dst ? dst->fbo : 0);
    glBlitFramebuffer(sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, mask, filter);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void mg_fbo_blit_full(const mg_fbo_t* src, const mg_fbo_t* dst, unsigned int filter) {
    if (!src && !dst) return;
    // The default framebuffer's size is unknown here, so a null side borrows the other's: a
    // 640x360 source goes to the lower-left 640x360 of the window. With both null there is no size
    // to use. Only color is copied.
    int sw = src ? src->width : dst->width, sh = src ? src->height : dst->height;
    int dw = dst ? dst->width : src->width, dh = dst ? dst->height : src->height;
    mg_fbo_blit(src, dst, 0, 0, sw, sh, 0, 0, dw, dh, GL_COLOR_BUFFER_BIT, filter);
}

void mg_fbo_bind_color(const mg_fbo_t* fbo, int unit) {
    glActiveTexture(GL_TEXTURE0 + (GLenum)unit);
    // A multisampled texture can be bound only to its own target, and the shader must read it
    // through a multisample sampler.
    GLenum target = fbo && fbo->multisampled ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D;
    glBindTexture(target, fbo ? fbo->color_tex : 0);
}

void mg_fbo_bind_depth(const mg_fbo_t* fbo, int unit) {
    glActiveTexture(GL_TEXTURE0 + (GLenum)unit);
    // The name is 0 when depth lives in a renderbuffer or is absent, and the unit is then simply
    // cleared.
    glBindTexture(GL_TEXTURE_2D, fbo ? fbo->depth_tex : 0);
}

void mg_fbo_destroy(mg_fbo_t* fbo) {
    if (fbo) mg__fbo_delete_names(fbo);
}

// --- debug output ---------------------------------------------------------------------------

// Higher rank = more severe; notifications rank lowest.
static int mg__severity_rank(unsigned int severity) {
    switch (severity) {
        case GL_DEBUG_SEVERITY_HIGH: return 3;
        case GL_DEBUG_SEVERITY_MEDIUM: return 2;
        case GL_DEBUG_SEVERITY_LOW: return 1;
        default: return 0;
    }
}

// With the threshold at medium (2), high (3) passes and low (1) does not. A threshold of
// notification ranks 0 and lets everything through.
int mg__debug_message_shown(unsigned int severity) {
    return mg__severity_rank(severity) >= mg__severity_rank(mg__debug_min_severity);
}

// Called by the driver, hence the GLAPIENTRY calling convention. Severity is tested first, so
// hidden messages cost no formatting. Values outside the known enums print as "?".
void GLAPIENTRY mg__debug_callback(GLenum source, GLenum type, GLuint, GLenum severity, GLsizei,
                                   const GLchar* message, const void*) {
    if (!mg__debug_message_shown(severity)) return;
    const char* sev = "?";
    switch (severity) {
        case GL_DEBUG_SEVERITY_HIGH: sev = "HIGH"; break;
        case GL_DEBUG_SEVERITY_MEDIUM: sev = "MEDIUM"; break;
        case GL_DEBUG_SEVERITY_LOW: sev = "LOW"; break;
        case GL_DEBUG_SEVERITY_NOTIFICATION: sev = "INFO"; break;
    }
    const char* src = "?";
    switch (source) {
        case GL_DEBUG_SOURCE_API: src = "API"; break;
        case GL_DEBUG_SOURCE_WINDOW_SYSTEM: src = "Window"; break;
        case GL_DEBUG_SOURCE_SHADER_COMPILER: src = "Shader"; break;
        case GL_DEBUG_SOURCE_THIRD_PARTY: src = "3rdParty"; break;
        case GL_DEBUG_SOURCE_APPLICATION: src = "App"; break;
        case GL_DEBUG_SOURCE_OTHER: src = "Other"; break;
    }
    const char* ty = "?";
    switch (type) {
        case GL_DEBUG_TYPE_ERROR: ty = "ERROR"; break;
        case GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR: ty = "Deprecated"; break;
        case GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR: ty = "Undefined"; break;
        case GL_DEBUG_TYPE_PORTABILITY: ty = "Portability"; break;
        case GL_DEBUG_TYPE_PERFORMANCE: ty = "Performance"; break;
        case GL_DEBUG_TYPE_OTHER: ty = "Other"; break;
        case GL_DEBUG_TYPE_MARKER: ty = "Marker"; break;
    }
    std::fprintf(stderr, "[GL %s] [%s] [%s] %s\n", sev, src, ty, message ? message : "");
}

int mg_debug_init(void) {
    // The loader leaves these pointers null when the context does not offer the functions, and
    // calling them would crash.
    if (!glad_glDebugMessageCallback || !glad_glDebugMessageControl) {
        std::fprintf(stderr, "mg_debug: GL debug output not available (need GL 4.3+ or KHR_debug)\n");
        return 0;
    }
    glEnable(GL_DEBUG_OUTPUT);
    // Makes the driver report inside the GL call that caused the message, on the same thread, so a
    // breakpoint in the callback shows the culprit on the stack.
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glDebugMessageCallback(mg__debug_callback, nullptr);
    // Turns on all messages at the driver, so that the filtering is done only by the threshold in
    // the callback.
    glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_TRUE);
    return 1;
}

// Takes effect from the next message and needs no GL call, so it may be set before or after
// mg_debug_init.
void mg_debug_set_severity(unsigned int gl_severity) { mg__debug_min_severity = gl_severity; }

const char* mg_gl_error_string(unsigned int code) {
    switch (code) {
        case GL_NO_ERROR: return "GL_NO_ERROR";
        case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
        case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
        case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
        case GL_STACK_OVERFLOW: return "GL_STACK_OVERFLOW";
        case GL_STACK_UNDERFLOW: return "GL_STACK_UNDERFLOW";
        case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
        case GL_INVALID_FRAMEBUFFER_OPERATION: return "GL_INVALID_FRAMEBUFFER_OPERATION";
        default: return "UNKNOWN";
    }
}

// Reading an error clears it, so the queue is drained and the next check reports only newer
// errors. Returns how many were printed, at most 64; where is an optional label.
int mg_gl_check_errors(const char* where) {
    int n = 0;
    for (GLenum e = glGetError(); e != GL_NO_ERROR && n < 64; e = glGetError(), ++n)  // a lost context repeats forever
        std::fprintf(stderr, "mg_debug: GL error %s (0x%X)%s%s\n", mg_gl_error_string(e), e, where ? " at " : "",
                     where ? where : "");
    return n;
}
