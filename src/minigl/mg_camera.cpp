/*
 * Builds view and projection matrices from a free camera and steers it directly or through an
 * orbit. Moving shifts eye and target together, while rotating swings only the target around the
 * eye. The orbit side edits angles, distance and target, and nothing reaches a camera until
 * mg_orbit_apply writes its position, target and up; lens settings and speed stay as they were.
 * Null pointers are ignored, or give an identity matrix.
 */
#include "minigl/mg_camera.h"

static const float MG__PI = 3.14159265f;

mg_camera_t mg_camera_default(void) {
    mg_camera_t c;
    c.position = {0.0f, 0.0f, 5.0f};
    c.target = {0.0f, 0.0f, 0.0f};
    c.up = {0.0f, 1.0f, 0.0f};
    c.fov = MG__PI / 4.0f;
    c.znear = 0.1f;
    c.zfar = 1000.0f;
    c.speed = 5.0f;
    return c;
}

void mg_camera_move(mg_camera_t* cam, float forward, float right, float up, float dt) {
    if (!cam) return;
    mg_vec3 f = mg_vec3_normalize(mg_vec3_sub(cam->target, cam->position));
    mg_vec3 r = mg_vec3_normalize(mg_vec3_cross(f, cam->up));
    mg_vec3 u = mg_vec3_normalize(cam->up);
    // Distance for this step: speed 5 and dt 0.5 make 2.5 units per unit of input. The three
    // inputs are summed without normalizing, so diagonal motion is longer.
    float s = cam->speed * dt;
    mg_vec3 d = mg_vec3_add(mg_vec3_add(mg_vec3_scale(f, forward * s), mg_vec3_scale(r, right * s)),
                            mg_vec3_scale(u, up * s));
    cam->position = mg_vec3_add(cam->position, d);
    cam->target = mg_vec3_add(cam->target, d);
}

void mg_camera_rotate(mg_camera_t* cam, float yaw, float pitch) {
    if (!cam) return;
    mg_vec3 dir = mg_vec3_sub(cam->target, cam->position);
    mg_vec3 side = mg_vec3_normalize(mg_vec3_cross(dir, cam->up));
    mg_quat q = mg_quat_mul(mg_quat_from_axis_angle(cam->up, yaw), mg_quat_from_axis_angle(side, pitch));
    mg_vec3 turned = mg_mat4_transform_dir(mg_mat4_from_quat(q), dir);
    // Refuse a pitch that would flip the view through the up axis.
    mg_vec3 u = mg_vec3_normalize(cam->up);
    // Both vectors are unit length, so this is the cosine of the angle to up; 0.999 is about 2.6
    // degrees from the axis. Past that the pitch is dropped but the yaw still applies.
    float along = mg_vec3_dot(mg_vec3_normalize(turned), u);
    if (along > 0.999f || along < -0.999f) turned = mg_mat4_transform_dir(mg_mat4_from_quat(mg_quat_from_axis_angle(cam->up, yaw)), dir);
    cam->target = mg_vec3_add(cam->position, turned);
}

mg_mat4 mg_camera_view(const mg_camera_t* cam) {
    if (!cam) return mg_mat4_identity();
    return mg_mat4_look_at(cam->position, cam->target, cam->up);
}

mg_mat4 mg_camera_projection(const mg_camera_t* cam, float aspect) {
    if (!cam) return mg_mat4_identity();
    // The stored angle is in radians and is converted to degrees here: pi/4 becomes 45.
    return mg_mat4_perspective(cam->fov / MG_DEG2RAD, aspect, cam->znear, cam->zfar);
}

mg_orbit_t mg_orbit_default(void) {
    mg_orbit_t o;
    o.target = {0.0f, 0.0f, 0.0f};
    o.distance = 5.0f;
    o.yaw = 0.0f;
    o.pitch = 0.0f;
    // Stopping short of a right angle keeps the cosine of the pitch above zero, so the cross
    // product with +Y in mg_orbit_pan never vanishes.
    o.min_pitch = -1.5533431f;
    o.max_pitch = 1.5533431f;
    o.min_distance = 0.5f;
    o.max_distance = 100.0f;
    return o;
}

static float mg__clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

void mg_orbit_rotate(mg_orbit_t* orbit, float dyaw, float dpitch) {
    if (!orbit) return;
    orbit->yaw += dyaw;
    orbit->pitch = mg__clampf(orbit->pitch + dpitch, orbit->min_pitch, orbit->max_pitch);
}

void mg_orbit_zoom(mg_orbit_t* orbit, float factor) {
    // Written as a negated comparison so that NaN is refused along with zero and negative factors.
    if (!orbit || !(factor > 0.0f)) return;
    orbit->distance = mg__clampf(orbit->distance * factor, orbit->min_distance, orbit->max_distance);
}

// Vector from target to eye. With yaw 0, pitch 0 and distance 5 it is (0, 0, 5).
static mg_vec3 mg__orbit_offset(const mg_orbit_t* o) {
    float cp = std::cos(o->pitch);
    return {o->distance * cp * std::sin(o->yaw), o->distance * std::sin(o->pitch), o->distance * cp * std::cos(o->yaw)};
}

void mg_orbit_pan(mg_orbit_t* orbit, float dx, float dy) {
    if (!orbit) return;
    mg_vec3 back = mg_vec3_normalize(mg__orbit_offset(orbit));  // from target toward the eye
    mg_vec3 right = mg_vec3_normalize(mg_vec3_cross({0.0f, 1.0f, 0.0f}, back));
    mg_vec3 up = mg_vec3_cross(back, right);
    orbit->target = mg_vec3_add(orbit->target, mg_vec3_add(mg_vec3_scale(right, dx), mg_vec3_scale(up, dy)));
}

void mg_orbit_apply(const mg_orbit_t* orbit, mg_camera_t* cam) {
    if (!orbit || !cam) return;
    cam->target = orbit->target;
    cam->position = mg_vec3_add(orbit->target, mg__orbit_offset(orbit));
    cam->up = {0.0f, 1.0f, 0.0f};
}
