// The length the exporters sample: a damaged time range must neither wrap to days of samples
// nor run without bound, in the glTF and the IMR exporter alike; nor may many bones times many
// long animations.
#include "exporters/AnimationSampling.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "builders/M2Builder.h"
#include "support/GltfCheck.h"
#include "exporters/GltfExporter.h"
#include "exporters/ImrExporter.h"
#include "imr/ImrFile.h"
#include "support/BoundedChild.h"
#include "support/TestSupport.h"

using qvtest::M2Builder;
using tavi::AnimationPlayer;
using tavi::exporters::MAX_SAMPLED_DURATION_MS;
using tavi::exporters::sampledDurationMs;

namespace {

// The limit in milliseconds (10 * 60 * 1000), held apart from the exporters' constant, so a change
// to MAX_SAMPLED_DURATION_MS fails the first check below.
constexpr uint32_t TEN_MINUTES = 600000;

// A success carries no refusal text, so it gets a word of its own; an export that should have been
// refused then shows up as "exported".
std::string resultOf(const tavi::util::Outcome& outcome) { return outcome ? "exported" : outcome.message(); }

// A row's position is also its animation index, because damagedModel() adds one sequence per row
// in this order. The numbers in the warnings ("Animation 2", "Animation 4") and in the exporter
// test's cases rely on it, so new rows belong at the end.
struct Case {
    const char* what;
    uint32_t start, end;
    uint32_t sampledMs;
    const char* warning;  // empty: none
} const CASES[] = {
    {"ordinary", 1000, 2500, 1500, ""},
    {"zero length", 3000, 3000, 0, ""},
    {"end before start", 5000, 4000, 0, "Animation 2 ends before it starts (5000..4000 ms)"},
    {"ten minutes", 0, TEN_MINUTES, TEN_MINUTES, ""},
    {"absurd length", 0, 4000000000u, TEN_MINUTES, "Animation 4 lasts 4000000000 ms; only its first 600000 ms"},
};

// One sequence per row of CASES and a single root bone, so the exporters have a track to sample. A
// failed parse is recorded with EXPECT, since ASSERT cannot be used in a function that returns a
// value, and an empty model is returned instead of dereferencing nothing.
tavi::M2Model damagedModel() {
    M2Builder b;
    for (const Case& c : CASES) b.sequence(0, c.start, c.end);
    auto m = tavi::parseM2(b.bone(-1, {0, 0, 0}).build());
    EXPECT_TRUE(m.has_value());
    return m ? std::move(*m) : tavi::M2Model{};
}

}  // namespace

TEST(SampledDuration, BoundsDamagedTimeRanges) {
    EXPECT_EQ(MAX_SAMPLED_DURATION_MS, TEN_MINUTES);
    const tavi::M2Model model = damagedModel();
    const AnimationPlayer player(&model);
    const tavi::util::Logger log{"Test", 0};
    for (int i = 0; i < int(std::size(CASES)); ++i) {
        const Case& c = CASES[i];
        // A fresh capture for each row, so a warning from one animation cannot satisfy or spoil
        // the check of the next.
        qvtest::StderrCapture err;
        EXPECT_EQ(sampledDurationMs(player, i, &log), c.sampledMs) << c.what;
        const std::string text = err.text();
        // The two sides must agree: a row with a text needs a warning, a row without one must stay
        // silent. The search below cannot show the silence, since an empty string is found at
        // position 0 of every text.
        EXPECT_EQ(text.find("[WARN") != std::string::npos, *c.warning != 0) << c.what << ": " << text;
        EXPECT_NE(text.find(c.warning), std::string::npos) << c.what << ": " << text;
    }
    // The indices just outside the table, -1 and 5, have no animation and give length 0; this call
    // also passes no logger.
    for (int outside : {-1, int(std::size(CASES))}) EXPECT_EQ(sampledDurationMs(player, outside), 0u) << outside;
    EXPECT_EQ(sampledDurationMs(AnimationPlayer(nullptr), 0), 0u);
}

TEST(SampledDuration, ExportersSampleTheBoundedLength) {
    const tavi::M2Model model = damagedModel();
    const tavi::ModelRenderer notLoaded;
    // Animation 2 has length 0: the IMR file gets no clip, while glTF gets two samples, the last
    // at 0.001 s, as its key times must strictly increase. Animation 4 is cut to 600 s: at 30 per
    // second that is 18000 steps, so 18001 IMR keyframes with both ends, but 18000 glTF samples.
    const struct {
        int animation;
        size_t imrKeyframes;  // 0: no clip
        size_t gltfSamples;
        float lastSeconds;
    } cases[] = {{2, 0, 2, 0.001f}, {4, 18001, 18000, 600.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(CASES[c.animation].what);
        AnimationPlayer player(&model);
        player.setAnimation(c.animation);
        qvtest::TempDir dir;
        {
            qvtest::StderrCapture quiet;
            ASSERT_TRUE(tavi::exporters::ImrExporter().exportAnimOnly(dir.str() + "/rig.imr", model, &player));
            ASSERT_TRUE(tavi::exporters::GltfExporter().exportGltf(dir.str(), "Rig", model, notLoaded, &player,
                                                                   tavi::exporters::GltfMode::AnimationOnly));
        }
        const auto imr = imrcpp::loadImr(dir.str() + "/rig.imr");
        ASSERT_TRUE(imr.has_value());
        // A missing clip is not a failed export: the file must still load.
        if (c.imrKeyframes == 0) {
            EXPECT_TRUE(imr->clips.empty());
        } else {
            ASSERT_EQ(imr->clips.size(), 1u);
            EXPECT_EQ(imr->clips[0].duration, c.lastSeconds);
            EXPECT_EQ(imr->clips[0].tracks.at(0).keyframes.size(), c.imrKeyframes);
        }

        qvtest::gltf::expectValid(dir.str() + "/Rig.gltf");
        const auto doc = qvtest::gltf::readDocument(dir.str() + "/Rig.gltf");
        const std::string bin = qvtest::readFile(dir.str() + "/Rig.bin");
        const std::vector<float> times =
            qvtest::gltf::accessorValues(doc, bin, doc["animations"][0]["samplers"][0]["input"].get<int>());
        EXPECT_EQ(times.size(), c.gltfSamples);
        EXPECT_EQ(times.back(), c.lastSeconds);
    }
}

// 3000 bones and a ten-minute animation: 18,000 samples of every bone are 54 M bone samples, more
// than the budget in one animation; twenty of one minute each (5.4 M apiece) exceed it together.
// Each export is refused with one error line before it samples or writes anything; run in a
// bounded child, since without the bound they would take gigabytes.
TEST(SamplingBudget, TooManyBoneSamplesAreRefusedBeforeAnyWork) {
    M2Builder b;
    b.sequence(0, 0, TEN_MINUTES);
    // Back to back after the long one: i = 0 covers 600000..660000 ms and i = 19 ends at 1800000
    // ms. They are animations 1 to 20; the ten-minute one is 0.
    for (uint32_t i = 0; i < 20; ++i) b.sequence(1, TEN_MINUTES + i * 60000, TEN_MINUTES + (i + 1) * 60000);
    for (int i = 0; i < 3000; ++i) b.bone(-1, {0, 0, 0});
    const auto model = tavi::parseM2(b.build());
    ASSERT_TRUE(model.has_value());
    const tavi::ModelRenderer notLoaded;
    using tavi::exporters::GltfMode;
    const struct {
        const char* what;
        int animation;
        std::function<std::string(const std::string& dir, const AnimationPlayer&)> run;  // "" when refused
        // The total the error line must name. For all animations it is (18000 + 36000) * 3000 =
        // 162000000, so the message gives the whole sum, not the count at which the limit of
        // 50000000 was passed.
        uint64_t boneSamples;
    } cases[] = {
        {"IMR, animation only", 0,
         [&](const std::string& dir, const AnimationPlayer& p) {
             return resultOf(tavi::exporters::ImrExporter().exportAnimOnly(dir + "/rig.imr", *model, &p));
         },
         18001ull * 3000},
        {"IMR, full", 0,
         [&](const std::string& dir, const AnimationPlayer& p) {
             return resultOf(tavi::exporters::ImrExporter().exportImr(dir + "/rig.imr", *model, notLoaded, &p, {}));
         },
         18001ull * 3000},
        {"glTF, the current animation", 0,
         [&](const std::string& dir, const AnimationPlayer& p) {
             return resultOf(tavi::exporters::GltfExporter().exportGltf(dir, "Rig", *model, notLoaded, &p,
                                                                        GltfMode::AnimationOnly));
         },
         18000ull * 3000},
        {"glTF, all animations", 1,
         [&](const std::string& dir, const AnimationPlayer& p) {
             tavi::exporters::GltfExportOptions all;
             // The player stands on animation 1, which alone needs only 1800 * 3000 = 5400000 bone
             // samples and would fit; this option brings in the rest.
             all.allAnimations = true;
             return resultOf(tavi::exporters::GltfExporter().exportGltf(dir, "Rig", *model, notLoaded, &p,
                                                                        GltfMode::AnimationOnly, all));
         },
         (18000ull + 20 * 1800) * 3000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qvtest::TempDir dir;
        AnimationPlayer player(&*model);
        player.setAnimation(c.animation);
        // Kept beside the "out" directory, not in it, so that the log itself does not make "out"
        // exist.
        const std::string log = dir.str() + "/log.txt";
        const qvtest::ChildResult r =
            qvtest::runBounded(qvtest::SANITIZER_MEMORY_SCALE * (256ull << 20), 30, [&]() -> std::string {
                // Sends the child's stderr to a file, which the parent can read once the child has
                // ended.
                const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                ::dup2(fd, 2);
                const std::string result = c.run(dir.str() + "/out", player);
                // Only the expected refusal becomes the empty string. The prefix keeps every other
                // result non-empty, even a failure without a message.
                return result == "too much animation data" ? "" : "result: " + result;
            });
        EXPECT_TRUE(r.finished && r.exitCode == 0) << r.what();
        const std::string text = qvtest::readFile(log);
        EXPECT_NE(text.find("[ERROR]"), std::string::npos) << text;
        EXPECT_NE(text.find("Too much animation to export: " + std::to_string(c.boneSamples) +
                            " bone samples (limit 50000000)"),
                  std::string::npos)
            << text;
        // The first and the last match are the same one, so there is exactly one; that there is
        // one at all was checked above.
        EXPECT_EQ(text.find("[ERROR]"), text.rfind("[ERROR]")) << "one error line:\n" << text;
        EXPECT_FALSE(std::filesystem::exists(dir.str() + "/out")) << "nothing written";
    }
}
