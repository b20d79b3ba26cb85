// mg_math: the value types shared by the whole program (vectors, quaternion, column-major
// 4x4 matrix, axis-aligned box) and their small inline operations.
//
// Vectors are columns (M x v); A then B is B x A; the MVP is projection x view x model.
// Element (row r, column c) of a matrix is m[c*4 + r]; translation is m[12..14]. Angles are
// radians here (the camera converts its degrees). Plain values, no heap; any thread.
#pragma once

#include <cmath>

typedef struct mg_vec2 { float x, y; } mg_vec2;
typedef struct mg_vec3 { float x, y, z; } mg_vec3;
typedef struct mg_vec4 { float x, y, z, w; } mg_vec4;
typedef struct mg_quat { float x, y, z, w; } mg_quat;  // identity (0, 0, 0, 1)
typedef struct mg_mat4 { float m[16]; } mg_mat4;

#define MG_DEG2RAD 0.017453292f
#define MG_EPSILON_LENGTH 1e-8f  // shorter vectors normalise to zero

// --- vectors --------------------------------------------------------------------------------

inline mg_vec2 mg_vec2_make(float x, float y) { return {x, y}; }
inline mg_vec3 mg_vec3_make(float x, float y, float z) { return {x, y, z}; }
inline mg_vec4 mg_vec4_make(float x, float y, float z, float w) { return {x, y, z, w}; }

inline mg_vec3 mg_vec3_add(mg_vec3 a, mg_vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline mg_vec3 mg_vec3_sub(mg_vec3 a, mg_vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline mg_vec3 mg_vec3_scale(mg_vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline mg_vec3 mg_vec3_mul(mg_vec3 a, mg_vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
inline float mg_vec3_dot(mg_vec3 a, mg_vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline mg_vec3 mg_vec3_cross(mg_vec3 a, mg_vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float mg_vec3_length(mg_vec3 a) { return std::sqrt(mg_vec3_dot(a, a)); }
inline mg_vec3 mg_vec3_normalize(mg_vec3 a) {
    float len = mg_vec3_length(a);
    if (len < MG_EPSILON_LENGTH) return {0.0f, 0.0f, 0.0f};
    return mg_vec3_scale(a, 1.0f / len);
}
inline mg_vec3 mg_vec3_lerp(mg_vec3 a, mg_vec3 b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}
inline mg_vec3 mg_vec3_min(mg_vec3 a, mg_vec3 b) {
    return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z};
}
inline mg_vec3 mg_vec3_max(mg_vec3 a, mg_vec3 b) {
    return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z};
}

inline mg_vec4 mg_vec4_add(mg_vec4 a, mg_vec4 b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
inline mg_vec4 mg_vec4_sub(mg_vec4 a, mg_vec4 b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
inline mg_vec4 mg_vec4_scale(mg_vec4 a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
inline float mg_vec4_dot(mg_vec4 a, mg_vec4 b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

// --- quaternions ----------------------------------------------------------------------------

inline mg_quat mg_quat_identity(void) { return {0.0f, 0.0f, 0.0f, 1.0f}; }
inline float mg_quat_dot(mg_quat a, mg_quat b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
inline mg_quat mg_quat_normalize(mg_quat q) {
    float len = std::sqrt(mg_quat_dot(q, q));
    if (len < MG_EPSILON_LENGTH) return mg_quat_identity();
    float inv = 1.0f / len;
    return {q.x * inv, q.y * inv, q.z * inv, q.w * inv};
}
// Hamilton product: applying the result rotates by b first, then by a.
inline mg_quat mg_quat_mul(mg_quat a, mg_quat b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
inline mg_quat mg_quat_from_axis_angle(mg_vec3 axis, float radians) {
    mg_vec3 n = mg_vec3_normalize(axis);
    float s = std::sin(radians * 0.5f);
    return {n.x * s, n.y * s, n.z * s, std::cos(radians * 0.5f)};
}
// Shortest-path spherical interpolation; nearly parallel inputs use a normalised linear blend.
inline mg_quat mg_quat_slerp(mg_quat a, mg_quat b, float t) {
    float d = mg_quat_dot(a, b);
    if (d < 0.0f) {
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    if (d > 0.9995f) {
        mg_quat r = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
        return mg_quat_normalize(r);
    }
    float theta = std::acos(d);
    float s = std::sin(theta);
    float wa = std::sin((1.0f - t) * theta) / s;
    float wb = std::sin(t * theta) / s;
    return {a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
}

// --- matrices -------------------------------------------------------------------------------

inline mg_mat4 mg_mat4_identity(void) {
    mg_mat4 r = {};
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0f;
    return r;
}
// a x b: applies b first, then a.
inline mg_mat4 mg_mat4_mul(const mg_mat4& a, const mg_mat4& b) {
    mg_mat4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
            r.m[c * 4 + row] = a.m[0 * 4 + row] * b.m[c * 4 + 0] + a.m[1 * 4 + row] * b.m[c * 4 + 1] +
                               a.m[2 * 4 + row] * b.m[c * 4 + 2] + a.m[3 * 4 + row] * b.m[c * 4 + 3];
    return r;
}
inline mg_mat4 mg_mat4_translate(mg_vec3 t) {
    mg_mat4 r = mg_mat4_identity();
    r.m[12] = t.x;
    r.m[13] = t.y;
    r.m[14] = t.z;
    return r;
}
inline mg_mat4 mg_mat4_scale(mg_vec3 s) {
    mg_mat4 r = {};
    r.m[0] = s.x;
    r.m[5] = s.y;
    r.m[10] = s.z;
    r.m[15] = 1.0f;
    return r;
}
inline mg_mat4 mg_mat4_from_quat(mg_quat q) {
    float x = q.x, y = q.y, z = q.z, w = q.w;
    mg_mat4 r = mg_mat4_identity();
    r.m[0] = 1.0f - 2.0f * (y * y + z * z);
    r.m[1] = 2.0f * (x * y + w * z);
    r.m[2] = 2.0f * (x * z - w * y);
    r.m[4] = 2.0f * (x * y - w * z);
    r.m[5] = 1.0f - 2.0f * (x * x + z * z);
    r.m[6] = 2.0f * (y * z + w * x);
    r.m[8] = 2.0f * (x * z + w * y);
    r.m[9] = 2.0f * (y * z - w * x);
    r.m[10] = 1.0f - 2.0f * (x * x + y * y);
    return r;
}
// M x (x, y, z, 1); the w of the result is ignored.
inline mg_vec3 mg_mat4_transform_point(const mg_mat4& a, mg_vec3 p) {
    return {a.m[0] * p.x + a.m[4] * p.y + a.m[8] * p.z + a.m[12],
            a.m[1] * p.x + a.m[5] * p.y + a.m[9] * p.z + a.m[13],
            a.m[2] * p.x + a.m[6] * p.y + a.m[10] * p.z + a.m[14]};
}
// M x (x, y, z, 0): directions and normals (no translation).
inline mg_vec3 mg_mat4_transform_dir(const mg_mat4& a, mg_vec3 v) {
    return {a.m[0] * v.x + a.m[4] * v.y + a.m[8] * v.z,
            a.m[1] * v.x + a.m[5] * v.y + a.m[9] * v.z,
            a.m[2] * v.x + a.m[6] * v.y + a.m[10] * v.z};
}
inline mg_vec4 mg_mat4_transform_vec4(const mg_mat4& a, mg_vec4 v) {
    return {a.m[0] * v.x + a.m[4] * v.y + a.m[8] * v.z + a.m[12] * v.w,
            a.m[1] * v.x + a.m[5] * v.y + a.m[9] * v.z + a.m[13] * v.w,
            a.m[2] * v.x + a.m[6] * v.y + a.m[10] * v.z + a.m[14] * v.w,
            a.m[3] * v.x + a.m[7] * v.y + a.m[11] * v.z + a.m[15] * v.w};
}
inline mg_mat4 mg_mat4_transpose(const mg_mat4& a) {
    mg_mat4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) r.m[c * 4 + row] = a.m[row * 4 + c];
    return r;
}
// fov in degrees; OpenGL clip space (z from -1 at near to +1 at far).
inline mg_mat4 mg_mat4_perspective(float fov_deg, float aspect, float znear, float zfar) {
    float f = 1.0f / std::tan(fov_deg * MG_DEG2RAD / 2.0f);
    mg_mat4 r = {};
    r.m[0] = f / aspect;
    r.m[5] = f;
    r.m[10] = (zfar + znear) / (znear - zfar);
    r.m[11] = -1.0f;
    r.m[14] = 2.0f * zfar * znear / (znear - zfar);
    return r;
}
inline mg_mat4 mg_mat4_ortho(float left, float right, float bottom, float top, float znear, float zfar) {
    mg_mat4 r = {};
    r.m[0] = 2.0f / (right - left);
    r.m[5] = 2.0f / (top - bottom);
    r.m[10] = -2.0f / (zfar - znear);
    r.m[12] = -(right + left) / (right - left);
    r.m[13] = -(top + bottom) / (top - bottom);
    r.m[14] = -(zfar + znear) / (zfar - znear);
    r.m[15] = 1.0f;
    return r;
}
// Right-handed view matrix looking down -Z; a zero forward or side vector stays zero.
inline mg_mat4 mg_mat4_look_at(mg_vec3 eye, mg_vec3 target, mg_vec3 up) {
    mg_vec3 f = mg_vec3_normalize(mg_vec3_sub(target, eye));
    mg_vec3 s = mg_vec3_normalize(mg_vec3_cross(f, up));
    mg_vec3 u = mg_vec3_cross(s, f);
    mg_mat4 r = mg_mat4_identity();
    r.m[0] = s.x;  r.m[4] = s.y;  r.m[8] = s.z;
    r.m[1] = u.x;  r.m[5] = u.y;  r.m[9] = u.z;
    r.m[2] = -f.x; r.m[6] = -f.y; r.m[10] = -f.z;
    r.m[12] = -mg_vec3_dot(s, eye);
    r.m[13] = -mg_vec3_dot(u, eye);
    r.m[14] = mg_vec3_dot(f, eye);
    return r;
}

// General inverse by cofactors; a determinant below 1e-12 in magnitude gives the identity.
mg_mat4 mg_mat4_inverse(const mg_mat4& a);

// --- boxes ----------------------------------------------------------------------------------

namespace tavi::util {
struct BoundingBox {
    mg_vec3 min;
    mg_vec3 max;
};
}  // namespace tavi::util
