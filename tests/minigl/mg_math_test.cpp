// The math helpers against hand-computed values, and the CPU-side helpers beside them: grid
// line layout, path splitting, image blending and the simple cameras.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "minigl/mg_camera.h"
#include "minigl/mg_file.h"
#include "minigl/mg_grid.h"
#include "minigl/mg_image.h"
#include "minigl/mg_math.h"

namespace {

// Checks the matrix, quaternion, grid, path, image and camera helpers by calling them directly on
// small inputs and comparing the results with literals or with the formula written out in the
// test. Matrices go through the two helpers here: one builds the wanted matrix from a sparse list
// in which unlisted elements are zero, the other compares element by element. Several tests are
// tables walked by one loop, so a new case is usually a new row. Each test builds its own data and
// depends on no other; images are the one resource that is created and destroyed by hand.
mg_mat4 matrixWith(std::initializer_list<std::pair<int, float>> elements) {
    mg_mat4 m = {};
    for (auto [i, v] : elements) m.m[i] = v;
    return m;
}

// EXPECT rather than ASSERT lets one run report every wrong element of the sixteen. A tolerance of
// 0 asks for exact values.
void expectMatrixNear(const mg_mat4& got, const mg_mat4& want, float tol, const std::string& what) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(got.m[i], want.m[i], tol) << what << " element " << i;
}

}  // namespace

// Elements are column-major, so 12 to 14 hold the translation. For 90 degrees, aspect 2 and planes
// 1 and 3, the focal factor is 1/tan(45) = 1, which gives m[0] = 1/2, m[10] = (3+1)/(1-3) = -2 and
// m[14] = 2*3*1/(1-3) = -3. A point on the near plane (z = -1) then gets clip z = 2 - 3 = -1 and w
// = 1, so its depth is -1.
TEST(Math, ProjectionAndViewMatricesMatchHandComputedOnes) {
    struct Case {
        const char* what;
        mg_mat4 got;
        mg_mat4 want;
    } cases[] = {
        {"perspective 90 deg, aspect 2, 1..3", mg_mat4_perspective(90.0f, 2.0f, 1.0f, 3.0f),
         matrixWith({{0, 0.5f}, {5, 1.0f}, {10, -2.0f}, {11, -1.0f}, {14, -3.0f}})},
        {"perspective 60 deg, aspect 1, 0.1..100", mg_mat4_perspective(60.0f, 1.0f, 0.1f, 100.0f),
         matrixWith({{0, 1.7320508f}, {5, 1.7320508f}, {10, -1.002002f}, {11, -1.0f}, {14, -0.2002002f}})},
        {"ortho -2..2, -1..1, 0..10", mg_mat4_ortho(-2.0f, 2.0f, -1.0f, 1.0f, 0.0f, 10.0f),
         matrixWith({{0, 0.5f}, {5, 1.0f}, {10, -0.2f}, {14, -1.0f}, {15, 1.0f}})},
        {"ortho 0..4, 0..2, -1..1", mg_mat4_ortho(0.0f, 4.0f, 0.0f, 2.0f, -1.0f, 1.0f),
         matrixWith({{0, 0.5f}, {5, 1.0f}, {10, -1.0f}, {12, -1.0f}, {13, -1.0f}, {15, 1.0f}})},
        {"look_at from +Z", mg_mat4_look_at({0, 0, 5}, {0, 0, 0}, {0, 1, 0}),
         matrixWith({{0, 1.0f}, {5, 1.0f}, {10, 1.0f}, {14, -5.0f}, {15, 1.0f}})},
        {"look_at from +X", mg_mat4_look_at({3, 0, 0}, {0, 0, 0}, {0, 1, 0}),
         matrixWith({{8, -1.0f}, {5, 1.0f}, {2, 1.0f}, {14, -3.0f}, {15, 1.0f}})},
        {"look_at with eye on target keeps a zero rotation", mg_mat4_look_at({1, 2, 3}, {1, 2, 3}, {0, 1, 0}),
         matrixWith({{15, 1.0f}})},
    };
    for (const Case& c : cases) expectMatrixNear(c.got, c.want, 1e-5f, c.what);
}

TEST(Math, InverseTimesMatrixIsIdentityAndSingularMatricesGiveIdentity) {
    uint32_t seed = 12345;
    auto next = [&] {
        // Unsigned arithmetic wraps, and with the fixed seed each run tests the same twenty
        // matrices.
        seed = seed * 1664525u + 1013904223u;
        // Sixteen bits from the middle of the state are scaled from 0..65535 to -1..1.
        return (float)((seed >> 8) & 0xffff) / 65535.0f * 2.0f - 1.0f;
    };
    for (int round = 0; round < 20; ++round) {
        mg_mat4 a;
        for (float& v : a.m) v = next() * 3.0f;
        for (int d = 0; d < 4; ++d) a.m[d * 5] += 6.0f;  // diagonally dominant: invertible
        expectMatrixNear(mg_mat4_mul(mg_mat4_inverse(a), a), mg_mat4_identity(), 1e-4f, "inverse(a) * a");
        // Both products are checked, because rounding can differ between the two orders.
        expectMatrixNear(mg_mat4_mul(a, mg_mat4_inverse(a)), mg_mat4_identity(), 1e-4f, "a * inverse(a)");
    }
    mg_mat4 zero = {};
    // With no inverse to return, the result must be exactly the identity, hence the zero
    // tolerance.
    expectMatrixNear(mg_mat4_inverse(zero), mg_mat4_identity(), 0.0f, "zero matrix");
    mg_mat4 rank3 = mg_mat4_identity();
    rank3.m[5] = 0.0f;  // second column zero
    expectMatrixNear(mg_mat4_inverse(rank3), mg_mat4_identity(), 0.0f, "rank-3 matrix");
}

// At t = 0.5 an unflipped blend of q and -q would cancel to zero, so one end has to change sign
// first. The sign of the result is left open by taking the absolute dot product.
TEST(Math, SlerpTakesTheShortPathAndFallsBackToALinearBlendWhenNearlyParallel) {
    mg_quat q = mg_quat_from_axis_angle({0, 1, 0}, 0.7f);
    mg_quat neg = {-q.x, -q.y, -q.z, -q.w};
    mg_quat r = mg_quat_slerp(q, neg, 0.5f);
    EXPECT_NEAR(std::fabs(mg_quat_dot(r, q)), 1.0f, 1e-5f) << "q and -q are the same rotation";

    mg_quat same = mg_quat_slerp(q, q, 0.3f);  // sin(theta) = 0 must not divide
    EXPECT_NEAR(mg_quat_dot(same, q), 1.0f, 1e-6f);

    // Dot 0.9999: the normalised linear blend.
    float half = std::acos(0.9999f);
    // With the identity as one end, the dot product is simply b.w = cos(half) = 0.9999.
    mg_quat a = mg_quat_identity();
    mg_quat b = {0.0f, 0.0f, std::sin(half), std::cos(half)};
    // A precondition for what follows: below the threshold the result would come from the
    // spherical branch.
    ASSERT_GT(mg_quat_dot(a, b), 0.9995f);
    mg_quat got = mg_quat_slerp(a, b, 0.25f);
    // This is a + 0.25 * (b - a) with a = (0, 0, 0, 1); it is shorter than 1 until divided by its
    // length.
    mg_quat lin = {0.25f * b.x, 0.25f * b.y, 0.25f * b.z, 1.0f + 0.25f * (b.w - 1.0f)};
    float len = std::sqrt(mg_quat_dot(lin, lin));
    EXPECT_FLOAT_EQ(got.z, lin.z / len);
    EXPECT_FLOAT_EQ(got.w, lin.w / len);

    // Below the threshold: the spherical formula (checked in double).
    mg_quat c = mg_quat_from_axis_angle({1, 0, 0}, 1.2f);
    // At the midpoint both ends get the same weight. Here theta is 0.6, the weight is
    // sin(0.3)/sin(0.6) = 0.523, and s comes out as the half rotation: x = sin(0.3), w = cos(0.3).
    mg_quat s = mg_quat_slerp(a, c, 0.5f);
    double theta = std::acos((double)c.w);
    double wa = std::sin(0.5 * theta) / std::sin(theta);
    EXPECT_NEAR(s.x, c.x * wa, 1e-5);
    EXPECT_NEAR(s.w, wa + c.w * wa, 1e-5);
}

// Lines stand at whole multiples that fit into the size: 10 / 3 leaves -3 to 3, seven in each
// direction. They still run the full length from -10 to 10, not just to the outermost line at 9.
TEST(Grid, LinesSitAtMultiplesOfTheSpacingWithMinorLinesBetween) {
    mg_grid_config_t cfg = mg_grid_default_config();
    cfg.size = 10.0f;
    cfg.spacing = 3.0f;
    std::vector<float> v;
    mg_grid_build_vertices(&cfg, &v);
    ASSERT_EQ(v.size(), 2u * 7u * 2u * 7u);  // 7 lines each way, 2 vertices of 7 floats
    const float majors[] = {-9, -6, -3, 0, 3, 6, 9};
    for (int i = 0; i < 7; ++i) {
        // One line takes 14 floats: two vertices, each with its position first and its colour from
        // index 3. The lines parallel to Z come first, then those parallel to X, which is why b
        // starts seven lines later.
        const float* a = &v[(size_t)i * 14];
        EXPECT_FLOAT_EQ(a[0], majors[i]);  // parallel to Z at x = i * spacing
        EXPECT_FLOAT_EQ(a[2], -10.0f);
        EXPECT_FLOAT_EQ(a[9], 10.0f);
        EXPECT_FLOAT_EQ(a[3], 0.35f);  // major colour
        const float* b = &v[(size_t)(7 + i) * 14];
        EXPECT_FLOAT_EQ(b[2], majors[i]);  // parallel to X at z = i * spacing
        EXPECT_FLOAT_EQ(b[0], -10.0f);
        EXPECT_FLOAT_EQ(b[7], 10.0f);
    }

    cfg.subdivisions = 2;
    // The vector still holds the 196 floats of the first build, so the size check also shows that
    // a build replaces the contents instead of appending.
    mg_grid_build_vertices(&cfg, &v);
    ASSERT_EQ(v.size(), 2u * 19u * 14u);  // 7 major + 6 gaps x 2 minor, each way
    // Two subdivisions cut each gap of 3 into three steps of 1, so every third line is a major
    // one.
    const float xs[] = {-9, -8, -7, -6, -5, -4, -3};
    for (int i = 0; i < 7; ++i) {
        EXPECT_FLOAT_EQ(v[(size_t)i * 14], xs[i]);
        EXPECT_FLOAT_EQ(v[(size_t)i * 14 + 3], i % 3 == 0 ? 0.35f : 0.2f);
    }
    EXPECT_FLOAT_EQ(v[18 * 14], 9.0f) << "no minor lines after the last major line";

    cfg.spacing = 0.0f;
    mg_grid_build_vertices(&cfg, &v);
    EXPECT_TRUE(v.empty()) << "a zero spacing draws nothing instead of dividing by zero";
}

// The extension is looked for in the name alone: the dot in "dir.d/noext" does not count, and
// "c.tar.gz" yields only "gz".
TEST(File, PathPartsFollowTheLastSeparator) {
    struct Case {
        const char* path;
        size_t capacity;
        const char* dir;
        const char* name;
        const char* ext;
    } cases[] = {
        {"file.txt", 64, ".", "file.txt", "txt"},
        {"/file", 64, "/", "file", ""},
        {"a/b/c.tar.gz", 64, "a/b", "c.tar.gz", "gz"},
        {"a\\b\\c.m2", 64, "a\\b", "c.m2", "m2"},
        {"dir.d/noext", 64, "dir.d", "noext", ""},
        {"dir/", 64, "dir", "", ""},
        {"", 64, ".", "", ""},
        {"abcdef/x", 4, "abc", "x", ""},
    };
    for (const Case& c : cases) {
        char buf[64];
        // The filler exposes a missing terminator. With capacity 4, "abcdef" must become "abc"
        // plus a zero byte; without that byte the comparison would run on into the z's.
        std::memset(buf, 'z', sizeof buf);
        EXPECT_STREQ(mg_file_dir(c.path, buf, c.capacity), c.dir) << c.path;
        EXPECT_STREQ(mg_file_name(c.path), c.name) << c.path;
        EXPECT_STREQ(mg_file_ext(c.path), c.ext) << c.path;
    }
    char buf[8] = "x";
    EXPECT_STREQ(mg_file_dir(nullptr, buf, sizeof buf), "");
    // Capacity 0 has no room even for the terminator, so the result is null and not an empty
    // string.
    EXPECT_EQ(mg_file_dir("a/b", buf, 0), nullptr);
    EXPECT_STREQ(mg_file_ext(nullptr), "");
    EXPECT_EQ(mg_file_size("/nonexistent/qv"), -1);
    EXPECT_EQ(mg_file_read("/nonexistent/qv", nullptr), nullptr);
}

// First row traced: the destination weighs 128 * (255-64) / 255 = 95, so alpha is 64 + 95 = 159
// and red is (200*64 + 100*95) / 159 = 140, with fractions dropped.
TEST(Image, BlendIsSourceOverAndBlitClipsToTheDestination) {
    struct Case {
        unsigned char dst[4], src[4], want[4];
    } cases[] = {
        {{100, 50, 0, 128}, {200, 100, 50, 64}, {140, 70, 20, 159}},  // (src*a + dst*da*(255-a)/255) / out_a
        {{100, 50, 0, 128}, {200, 100, 50, 0}, {100, 50, 0, 128}},    // alpha 0 leaves the destination
        {{100, 50, 0, 128}, {200, 100, 50, 255}, {200, 100, 50, 255}},  // alpha 255 copies
        {{9, 9, 9, 0}, {200, 100, 50, 128}, {200, 100, 50, 128}},     // onto transparent: the source
    };
    for (const Case& c : cases) {
        mg_image_t dst, src;
        ASSERT_TRUE(mg_image_create(&dst, 1, 1, 4));
        ASSERT_TRUE(mg_image_create(&src, 1, 1, 4));
        mg_image_fill(&dst, c.dst);
        mg_image_fill(&src, c.src);
        ASSERT_TRUE(mg_image_blit_blend(&dst, &src, 0, 0));
        unsigned char got[4];
        mg_image_get_pixel(&dst, 0, 0, got);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(got[k], c.want[k]) << "channel " << k;
        mg_image_destroy(&dst);
        mg_image_destroy(&src);
    }

    mg_image_t dst, src;
    ASSERT_TRUE(mg_image_create(&dst, 3, 3, 3));
    ASSERT_TRUE(mg_image_create(&src, 2, 2, 4));
    const unsigned char white[4] = {255, 255, 255, 255};
    mg_image_fill(&src, white);
    // Source column 0 falls at x = -1 and source row 1 at y = 3, both outside. The call still
    // succeeds, and the four-channel source is written to a three-channel image.
    ASSERT_TRUE(mg_image_blit(&dst, &src, -1, 2));  // only src (1, 0) lands, at dst (0, 2)
    int lit = 0;
    // The 27 bytes are 3 x 3 pixels of 3 channels; one white pixel accounts for 3 of them. The
    // count also needs a new image to hold no byte of 255.
    for (int i = 0; i < 27; ++i) lit += dst.data[i] == 255;
    EXPECT_EQ(lit, 3);
    unsigned char px[3];
    mg_image_get_pixel(&dst, 0, 2, px);
    EXPECT_EQ(px[0], 255);
    EXPECT_FALSE(mg_image_get_pixel(&dst, 3, 0, px));
    mg_image_destroy(&src);
    // The source was destroyed just above, so its struct can be reused. A refused size must leave
    // data null, because the struct is passed to destroy again below.
    EXPECT_FALSE(mg_image_create(&src, 0, 5, 4));
    EXPECT_EQ(src.data, nullptr);
    mg_image_destroy(&dst);
    mg_image_destroy(&src);
}

TEST(Camera, OrbitClampsPitchAndDistanceAndPlacesTheEyeOnTheSphere) {
    mg_orbit_t o = mg_orbit_default();
    mg_orbit_rotate(&o, 0.5f, 10.0f);
    // The limit is 89 degrees in radians; at 90 the view direction would be parallel to the up
    // vector.
    EXPECT_FLOAT_EQ(o.pitch, 1.5533431f);
    mg_orbit_zoom(&o, 1000.0f);
    EXPECT_FLOAT_EQ(o.distance, 100.0f);
    // This starts from the clamped 100, so a factor of 0.0001 asks for 0.01 and is held at the
    // lower limit.
    mg_orbit_zoom(&o, 0.0001f);
    EXPECT_FLOAT_EQ(o.distance, 0.5f);

    mg_orbit_t flat = mg_orbit_default();
    mg_camera_t cam = mg_camera_default();
    EXPECT_FLOAT_EQ(cam.position.z, 5.0f);
    // A quarter turn carries the eye from (0, 0, 5) on +Z to +X. The tolerance is needed because
    // the float angle is not exactly half of pi.
    mg_orbit_rotate(&flat, 1.5707963f, 0.0f);
    mg_orbit_apply(&flat, &cam);
    EXPECT_NEAR(cam.position.x, 5.0f, 1e-4f);
    EXPECT_NEAR(cam.position.z, 0.0f, 1e-4f);
}
