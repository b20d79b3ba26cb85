// mg_camera: two minimal cameras for small programs and tests — a free camera (position,
// target, up) and an orbit camera (target, distance, yaw, pitch). The viewer itself uses its
// own camera controller; these are plain values with no heap and no GL. Any thread.
#pragma once

#include "minigl/mg_math.h"

typedef struct mg_camera_t {
    mg_vec3 position;  // default (0, 0, 5)
    mg_vec3 target;    // default origin
    mg_vec3 up;        // default +Y
    float fov;         // radians, default pi/4
    float znear, zfar; // default 0.1, 1000
    float speed;       // units per second for mg_camera_move, default 5
} mg_camera_t;

typedef struct mg_orbit_t {
    mg_vec3 target;                 // default origin
    float distance;                 // default 5
    float yaw, pitch;               // radians, default 0
    float min_pitch, max_pitch;     // default -/+ 89 degrees
    float min_distance, max_distance;  // default 0.5 .. 100
} mg_orbit_t;

mg_camera_t mg_camera_default(void);
// Moves position and target together: forward along the view direction, right along its side.
void mg_camera_move(mg_camera_t* cam, float forward, float right, float up, float dt);
// Turns the view direction around the position by yaw (about up) and pitch (radians).
void mg_camera_rotate(mg_camera_t* cam, float yaw, float pitch);
mg_mat4 mg_camera_view(const mg_camera_t* cam);
mg_mat4 mg_camera_projection(const mg_camera_t* cam, float aspect);

mg_orbit_t mg_orbit_default(void);
void mg_orbit_rotate(mg_orbit_t* orbit, float dyaw, float dpitch);  // pitch clamped
void mg_orbit_zoom(mg_orbit_t* orbit, float factor);  // distance *= factor, clamped
void mg_orbit_pan(mg_orbit_t* orbit, float dx, float dy);  // moves the target in the view plane
// Places cam on the orbit: position = target + distance * (cos p sin y, sin p, cos p cos y).
void mg_orbit_apply(const mg_orbit_t* orbit, mg_camera_t* cam);
