// mg_grid: the viewport's debug ground grid (X-Z plane, y = 0) and the three axis lines.
//
// Both share one line shader compiled on first use and kept until mg_grid_cleanup; the vertex
// buffer is temporary and rebuilt on every call. If the shader fails to build nothing is drawn
// (and it is not retried). Main thread, context current.
#pragma once

#include <vector>

#include "minigl/mg_math.h"

typedef struct mg_grid_config_t {
    float size;          // half extent, default 10
    float spacing;       // between major lines, default 1
    int subdivisions;    // minor lines between two major lines, default 0
    mg_vec4 major_color; // default (0.35, 0.35, 0.35, 1)
    mg_vec4 minor_color; // default (0.2, 0.2, 0.2, 1)
} mg_grid_config_t;

mg_grid_config_t mg_grid_default_config(void);

// Line vertices of the grid, 7 floats each (position xyz, colour rgba), two per line: first the
// lines parallel to Z (at x = i * spacing and the minor offsets), then those parallel to X.
void mg_grid_build_vertices(const mg_grid_config_t* config, std::vector<float>* out);

void mg_grid_draw(const mg_mat4* mvp, const mg_grid_config_t* config);  // null config: defaults
void mg_axes_draw(const mg_mat4* mvp, float length);  // X red, Y green, Z blue from the origin
void mg_grid_cleanup(void);
