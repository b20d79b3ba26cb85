/*
 * Checks how tavi::buildGeosets turns a parsed model's submeshes into meshes, above all the limit
 * of four times the model's vertices and triangle indices that the geosets together may copy.
 * Models are made in memory by M2Builder, parsed by parseM2 and passed on, and the results are
 * read from the returned list and from captured stderr. The largest case runs in a child process
 * with memory and time limits, so that a missing bound fails the test and not the whole run.
 */
#include "engine/GeosetBuilder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

#include "builders/M2Builder.h"
#include "support/BoundedChild.h"
#include "support/TestSupport.h"

using qvtest::M2Builder;

namespace {

// One triangle of three vertices in a submesh with geoset id 7, repeated `copies` times.
tavi::M2Model repeatedTriangle(uint32_t copies) {
    // The submesh itself counts besides its repeats, so `copies` of 3 gives four submeshes. The
    // parse result is dereferenced unchecked, which relies on the builder's output being accepted.
    M2Builder b;
    b.submesh(7).vertex({0, 0, 0}).vertex({1, 0, 0}).vertex({0, 0, 1}).triangle(0, 1, 2).repeatSubmesh(copies);
    return *tavi::parseM2(b.build());
}

size_t builtCount(const std::vector<tavi::GeosetMesh>& geosets) {
    size_t n = 0;
    // A dropped submesh stays in the list with no vertices, so the list's size alone would not
    // show how many were built.
    for (const tavi::GeosetMesh& g : geosets) n += g.vertexCount > 0;
    return n;
}

}  // namespace

TEST(GeosetBuilder, RepeatedSubmeshesAreBuiltUpToTheCopyBound) {
    // Three model vertices: all geosets together may copy 4 x 3 of them, so four copies.
    const struct {
        uint32_t copies;
        size_t built;
        bool warned;
    } cases[] = {{0, 1, false}, {3, 4, false}, {4, 4, true}, {30, 4, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.copies);
        tavi::M2Model m = repeatedTriangle(c.copies);
        qvtest::StderrCapture capture;
        std::vector<tavi::GeosetMesh> geosets = tavi::buildGeosets(m);
        std::string log = capture.text();
        ASSERT_EQ(geosets.size(), c.copies + 1);
        EXPECT_EQ(builtCount(geosets), c.built);
        for (const tavi::GeosetMesh& g : geosets) {
            EXPECT_EQ(g.id, 7);  // a dropped submesh keeps its place and id
            EXPECT_FALSE(g.uploaded);
            EXPECT_FALSE(g.visible);
        }
        // With 30 copies there are 31 submeshes and 4 are kept, so the log must say 27. Where
        // nothing is dropped the text would start with 0 and must be absent.
        const std::string warning = std::to_string(c.copies + 1 - c.built) +
                                    " submeshes dropped: together they name more than 12 vertices or 12 triangle "
                                    "indices (4 times the model's)";
        EXPECT_EQ(log.find(warning) != std::string::npos, c.warned) << log;
    }
}

TEST(GeosetBuilder, NoViewsOrNoVerticesBuildNothing) {
    EXPECT_TRUE(tavi::buildGeosets(tavi::M2Model{}).empty());
    tavi::M2Model m = repeatedTriangle(0);
    m.vertices.clear();  // the view still names vertex 0..2
    qvtest::StderrCapture quiet;
    std::vector<tavi::GeosetMesh> geosets = tavi::buildGeosets(m);
    ASSERT_EQ(geosets.size(), 1u);
    EXPECT_EQ(geosets[0].vertexCount, 0);
}

TEST(GeosetBuilder, FourHundredSubmeshesOnTheSameVerticesStayWithinBoundedMemoryAndTime) {
    // 400 submeshes naming the same 65,535 vertices and triangle indices: copied in full they
    // would be 26 million vertices, over 2 GB.
    M2Builder b;
    b.sequence(0, 0, 1000).bone(-1, {0, 0, 0}).submesh(0);
    const int vertices = 65535;
    for (int i = 0; i < vertices; ++i) b.vertex({float(i % 256), 0, float(i / 256)});
    for (int i = 0; i + 2 < vertices; i += 3) b.triangle(uint16_t(i), uint16_t(i + 1), uint16_t(i + 2));
    b.repeatSubmesh(399);
    const std::vector<uint8_t> file = b.build();

    qvtest::ChildResult r = qvtest::runBounded(512ull << 20, 20.0, [&]() -> std::string {
        std::optional<tavi::M2Model> m = tavi::parseM2(file);
        if (!m) return "the model was refused";
        std::vector<tavi::GeosetMesh> geosets = tavi::buildGeosets(*m);
        if (geosets.size() != 400) return "one geoset per submesh expected";
        size_t copied = 0;
        for (const tavi::GeosetMesh& g : geosets) copied += g.vertices.size();
        if (copied != 4u * vertices) return "copied " + std::to_string(copied) + " vertices";
        std::vector<tavi::BoneState> bones(1);
        bones[0].matrix = mg_mat4_translate({1, 0, 0});
        for (tavi::GeosetMesh& g : geosets) tavi::skinGeoset(g, bones);
        // Vertex 1 starts at x = 1 and bone 0 moves it by 1. Index 3 is the fourth and last geoset
        // within the bound of 4 x 65,535 = 262,140 vertices.
        if (geosets[3].vertices[1].position[0] != 2.0f) return "the last kept geoset was not skinned";
        return "";
    });
    std::printf("[ figures  ] 400 x 65,535-vertex submeshes: %.3f s, peak memory growth %ld KB\n", r.seconds,
                long(r.peakBytes / 1024));
    EXPECT_TRUE(r.finished) << r.failure;
    EXPECT_EQ(r.exitCode, 0) << r.failure;
    EXPECT_EQ(r.failure, "");
}
