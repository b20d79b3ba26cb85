// The character skin atlas: compose of a 256 x 256 base skin and twelve 256 x 256 DXT5 layers
// (archive read, DXT decode, blits, GPU upload; target under 15 ms), the texture rebuild a
// hair-colour change causes (appearance lookup, appearance and armour layers, compose and the
// new hair texture), and one appearance step on the dressed demo character (target under
// 20 ms): re-resolve, re-compose and geosets with its attachments kept, and the whole rebuild
// the character panel's callback runs. Needs an OpenGL 3.3 display (DISPLAY, e.g. Xvfb).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <glad/gl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "builders/BlpBuilder.h"
#include "builders/CharacterTables.h"
#include "builders/MpqBuilder.h"
#include "character/AppearanceResolver.h"
#include "character/CharacterModel.h"
#include "character/EquipmentManager.h"
#include "character/TextureCompositor.h"
#include "demo/DemoCharacter.h"
#include "demo/DemoInstallation.h"
#include "minigl/mg_window.h"
#include "wow/BlpLoader.h"
#include "wow/GameDatabase.h"
#include "wow/MpqChain.h"

namespace {

using kesto::character::CharRegion;
using kesto::character::CharSlot;
using kesto::character::InventorySlot;
using kesto::character::TextureCompositor;

// The scratch folder of the archives, removed at exit.
struct Scratch {
    // The process id in the name keeps two runs at the same time from writing into each other's
    // archives.
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qv_bench_character_" + std::to_string(getpid()));
    Scratch() { std::filesystem::create_directories(dir); }
    // The error_code overload reports a failed removal without throwing, since an exception
    // leaving a destructor would end the program.
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
} s_scratch;

// A busy image (DXT blocks of varied colours) with an alpha ramp when `alpha` is set.
std::vector<uint8_t> dxtBlp(uint32_t w, uint32_t h, uint32_t seed, bool alpha) {
    // The widening to size_t comes first, so the whole product is computed in that type and not in
    // 32 bits.
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = &px[(size_t(y) * w + x) * 4];
            // Each channel wraps modulo 256, and the seed shifts the pattern so that textures
            // differ: x = 100 with seed 1 gives 300 + 40 = 340, stored as 84.
            p[0] = uint8_t(x * 3 + seed * 40);
            p[1] = uint8_t(y * 5 + seed * 20);
            p[2] = uint8_t((x ^ y) + seed);
            // The ramp runs diagonally and wraps after 255. A 128 x 64 layer peaks at 127 + 63 =
            // 190, so it has no fully opaque pixel, while a 256 x 256 one covers the whole range.
            p[3] = alpha ? uint8_t((x + y) & 0xFF) : 255;
        }
    // The alpha flag also picks the format: layers with a ramp become DXT5, opaque skins DXT1.
    return qvtest::BlpBuilder::dxt(alpha ? qvtest::DxtFormat::Dxt5 : qvtest::DxtFormat::Dxt1, w, h, px).build();
}

// Benchmark output goes to stdout; the compositor's one info line per compose is silenced.
class QuietStderr {
public:
    // Redirects at descriptor level, so output is silenced whichever way the code writes to
    // stderr. The original descriptor is duplicated first, because dup2 closes what 2 referred to.
    QuietStderr() : saved(dup(2)) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        // Descriptor 2 now holds the null device open by itself, so this extra one can go.
        close(null);
    }
    // Restores stderr when the scope ends, early returns included. The copy back to 2 must come
    // before the close, or the original would be lost.
    ~QuietStderr() {
        dup2(saved, 2);
        close(saved);
    }

private:
    // Owned duplicate of the original stderr, open for the lifetime of the object.
    int saved;
};

// The archive and the layer list are built once, outside the timed loop; an iteration covers
// compose, the wait for the GPU and the release of the atlas.
void BM_ComposeBaseAndTwelveDxtLayers(benchmark::State& state) {
    const std::string archive = (s_scratch.dir / "compose.MPQ").string();
    qvtest::MpqBuilder mpq(archive);
    mpq.add("Character\\Bench\\Skin.blp", dxtBlp(256, 256, 0, false));
    TextureCompositor compositor;
    compositor.setBaseSkin("Character\\Bench\\Skin.blp");
    for (uint32_t i = 0; i < 12; ++i) {
        const std::string path = "Character\\Bench\\Layer" + std::to_string(i) + ".blp";
        mpq.add(path, dxtBlp(256, 256, i + 1, true));
        // Twelve layers go over region values 0 to 9, so layers 10 and 11 land on regions 0 and 1
        // again and overlap the first two. The last argument runs from 10 to 21, so no two layers
        // share a value.
        compositor.addLayer(CharRegion(i % 10), path, int(10 + i));
    }
    kesto::wow::MpqChain chain;
    // The archive has to be on disk before the chain can open it; the short circuit skips the
    // opening when the write failed.
    if (!mpq.write() || !chain.addArchive(archive)) {
        state.SkipWithError("could not build the archive");
        return;
    }
    QuietStderr quiet;
    for (auto _ : state) {
        mg_texture_t atlas = compositor.compose(chain);
        // GL calls may return before the work is done, so the wait brings the upload and drawing
        // into the measured time.
        glFinish();
        benchmark::DoNotOptimize(atlas.id);
        // The caller owns the returned atlas; without this, every iteration would leave one more
        // texture behind.
        mg_texture_destroy(&atlas);
    }
}
BENCHMARK(BM_ComposeBaseAndTwelveDxtLayers)->Unit(benchmark::kMillisecond);

// A human male in a shirt, chest, pants, boots and gloves whose hair colour flips between 0
// and 1 every iteration; each iteration does what a character's texture rebuild does.
void BM_RecomposeAfterHairColourChange(benchmark::State& state) {
    using qvtest::HUMAN;
    using qvtest::MALE;
    const std::string C = "Character\\Human\\Male\\", TC = "Item\\TextureComponents\\";
    const std::string archive = (s_scratch.dir / "recompose.MPQ").string();
    qvtest::MpqBuilder mpq(archive);
    qvtest::CharSectionsBuilder sections;
    // The race and gender given here also apply to the hair and facial hair rows added in the loop
    // below, which name neither.
    sections.character(HUMAN, MALE)
        .skin(0, C + "Skin.blp")
        .face(0, 0, C + "FaceLower.blp", C + "FaceUpper.blp")
        .underwear(0, C + "Pelvis.blp", C + "Torso.blp");
    mpq.add(C + "Skin.blp", dxtBlp(256, 256, 0, false))
        .add(C + "FaceLower.blp", dxtBlp(128, 64, 1, true))
        .add(C + "FaceUpper.blp", dxtBlp(128, 32, 2, true))
        .add(C + "Pelvis.blp", dxtBlp(128, 64, 3, true))
        .add(C + "Torso.blp", dxtBlp(128, 64, 4, true));
    // Both colours get a full set of five textures with seeds of their own (5 to 14), so a flip of
    // the colour changes every hair and beard image.
    for (uint32_t colour = 0; colour < 2; ++colour) {
        const std::string n = std::to_string(colour);
        sections.hair(0, colour, C + "Hair" + n + ".blp", C + "ScalpLower" + n + ".blp", C + "ScalpUpper" + n + ".blp")
            .facialHair(0, colour, C + "BeardLower" + n + ".blp", C + "BeardUpper" + n + ".blp");
        mpq.add(C + "Hair" + n + ".blp", dxtBlp(256, 256, 5 + colour, true))
            .add(C + "ScalpLower" + n + ".blp", dxtBlp(128, 64, 7 + colour, true))
            .add(C + "ScalpUpper" + n + ".blp", dxtBlp(128, 32, 9 + colour, true))
            .add(C + "BeardLower" + n + ".blp", dxtBlp(128, 64, 11 + colour, true))
            .add(C + "BeardUpper" + n + ".blp", dxtBlp(128, 32, 13 + colour, true));
    }
    qvtest::CharHairGeosetsBuilder hair;
    hair.style(0, 1, false);  // the scalp is drawn into the face
    qvtest::ItemDisplayInfoBuilder display;
    // The ids 1 to 5 are the display ids equipped further down. Shirt and chest share the upper
    // arm, chest and gloves the lower arm, and pants and boots the lower leg, so some regions
    // receive two layers.
    display.item({.id = 1, .armUpper = "Shirt_AU"})
        .item({.id = 2,
               .armUpper = "Chest_AU",
               .armLower = "Chest_AL",
               .torsoUpper = "Chest_TU",
               .torsoLower = "Chest_TL"})
        .item({.id = 3, .legUpper = "Pants_LU", .legLower = "Pants_LL"})
        .item({.id = 4, .legLower = "Boots_LL", .foot = "Boots_FO"})
        .item({.id = 5, .armLower = "Gloves_AL", .hand = "Gloves_HA"});
    // The display rows hold only the stem, such as Shirt_AU; the files add the region folder and
    // an _M or _U ending. The second value only selects the image height.
    const std::pair<const char*, const char*> components[] = {
        {"ArmUpperTexture\\Shirt_AU_M", "AU"},   {"ArmUpperTexture\\Chest_AU_M", "AU"},
        {"ArmLowerTexture\\Chest_AL_M", "AL"},   {"TorsoUpperTexture\\Chest_TU_M", "TU"},
        {"TorsoLowerTexture\\Chest_TL_M", "TL"}, {"LegUpperTexture\\Pants_LU_U", "LU"},
        {"LegLowerTexture\\Pants_LL_U", "LL"},   {"LegLowerTexture\\Boots_LL_U", "LL"},
        {"FootTexture\\Boots_FO_M", "FO"},       {"ArmLowerTexture\\Gloves_AL_M", "AL"},
        {"HandTexture\\Gloves_HA_M", "HA"},
    };
    // Starts above the seeds used for the skin and hair images.
    uint32_t seed = 20;
    for (const auto& [file, region] : components) {
        // Hand, lower torso and foot images are 32 pixels high, the others 64: Boots_FO becomes
        // 128 x 32, Pants_LU 128 x 64.
        const bool small = std::string(region) == "HA" || std::string(region) == "TL" || std::string(region) == "FO";
        mpq.add(TC + file + ".blp", dxtBlp(128, small ? 32 : 64, seed++, true));
    }
    kesto::wow::MpqChain chain;
    if (!mpq.write() || !chain.addArchive(archive)) {
        state.SkipWithError("could not build the archive");
        return;
    }

    kesto::wow::GameDatabase db;
    db.charSections = *kesto::wow::DbcFile::parse(sections.bytes());
    db.charHairGeosets = *kesto::wow::DbcFile::parse(hair.bytes());
    db.itemDisplayInfo = *kesto::wow::DbcFile::parse(display.bytes());
    // Runs after the three tables are assigned, because it can index only rows that are already
    // there.
    db.buildIndices();
    kesto::character::AppearanceResolver resolver(db);
    kesto::character::EquipmentManager equipment(db);
    // The order matters: the counter below hands out display ids 1 to 5 along this list, so shirt
    // must be first and gloves last to match the rows above.
    const std::pair<CharSlot, InventorySlot> worn[] = {{CharSlot::Shirt, InventorySlot::Shirt},
                                                       {CharSlot::Chest, InventorySlot::Chest},
                                                       {CharSlot::Pants, InventorySlot::Legs},
                                                       {CharSlot::Boots, InventorySlot::Feet},
                                                       {CharSlot::Gloves, InventorySlot::Hands}};
    uint32_t displayId = 1;
    for (const auto& [slot, type] : worn)
        equipment.equip(slot, 0, displayId++, type, kesto::character::SheatheType::None);

    kesto::character::AppearanceOptions appearance{HUMAN, MALE, 0, 0, 0, 0, 0};
    TextureCompositor compositor;
    // Zeroed because the loop passes it to mg_texture_destroy before the first compose has filled
    // it.
    mg_texture_t atlas = {};
    QuietStderr quiet;
    for (auto _ : state) {
        // Toggles 0 and 1, so the first iteration uses colour 1 and none repeats the colour of the
        // one before.
        appearance.hairColor ^= 1u;
        const std::optional<kesto::character::AppearanceTextures> t = resolver.resolveTextures(appearance);
        if (!t) {
            state.SkipWithError("appearance did not resolve");
            break;
        }
        // The compositor outlives the iteration, so it is reset before the same layers are added
        // again.
        compositor.reset();
        compositor.setBaseSkin(t->skin);
        compositor.addLayer(CharRegion::LegUpper, t->underwearPelvis, 1);
        compositor.addLayer(CharRegion::TorsoUpper, t->underwearTorso, 1);
        compositor.addLayer(CharRegion::FaceLower, t->faceLower, 1);
        compositor.addLayer(CharRegion::FaceUpper, t->faceUpper, 1);
        compositor.addLayer(CharRegion::FaceLower, t->facialHairLower, 2);
        compositor.addLayer(CharRegion::FaceUpper, t->facialHairUpper, 2);
        const auto hairGeoset = resolver.resolveHairGeoset(appearance.race, appearance.gender, appearance.hairStyle);
        // A style without a geoset entry is treated like one whose showScalp is false: the scalp
        // is then painted into the face regions.
        if (!hairGeoset || !hairGeoset->showScalp) {
            compositor.addLayer(CharRegion::FaceLower, t->scalpLower, 3);
            compositor.addLayer(CharRegion::FaceUpper, t->scalpUpper, 3);
        }
        equipment.addTextureLayers(compositor, appearance.gender, chain);
        // The previous atlas is released just before its replacement is made, so the loop never
        // holds two.
        mg_texture_destroy(&atlas);
        atlas = compositor.compose(chain);
        // The hair is a texture of its own, outside the atlas. It is loaded anew each time and
        // dropped at the end of the iteration.
        std::shared_ptr<tavi::OwnedTexture> hairTexture = kesto::wow::loadBlpTexture(chain, t->hair);
        glFinish();
        benchmark::DoNotOptimize(hairTexture.get());
    }
    // Frees the atlas of the last iteration, also after the break above.
    mg_texture_destroy(&atlas);
    state.counters["layers"] = double(compositor.getLayers().size());
}
BENCHMARK(BM_RecomposeAfterHairColourChange)->Unit(benchmark::kMillisecond);

// The demo human male in helmet, shoulders, axe, shield, quiver, cape, chain shirt, pants,
// boots, gloves and tabard (eleven items, six attached models, eight armour layers), his hair
// style stepping 0, 1, 2, 0, ... one step per iteration.
void appearanceStep(benchmark::State& state, bool wholeRebuild) {
    // Google Benchmark may call a benchmark function several times to settle its iteration count,
    // so this setup can run repeatedly, into the same folder for both variants, but outside the
    // timed loop.
    const std::string folder = (s_scratch.dir / "demo").string();
    qvdemo::DemoSummary summary;
    kesto::wow::MpqChain chain;
    kesto::wow::GameDatabase db;
    {
        QuietStderr quiet;
        bool ok = qvdemo::writeDemoInstallation(folder, &summary);
        // After the first failure the remaining archives are skipped and ok stays false.
        for (const char* name : {"dbc.MPQ", "model.MPQ", "texture.MPQ", "patch.MPQ"})
            ok = ok && chain.addArchive(folder + "/Data/" + name);
        if (!ok || !db.load(chain)) {
            state.SkipWithError("could not write or open the demo installation");
            return;
        }
    }
    using D = qvdemo::DemoItemIndex;
    // Each index looks up both the display id in the summary and the inventory type in
    // DEMO_CHARACTER_ITEMS, so the two must keep the same item order.
    const std::pair<D, CharSlot> worn[] = {
        {qvdemo::DEMO_HELMET, CharSlot::Head},       {qvdemo::DEMO_SHOULDERS, CharSlot::Shoulder},
        {qvdemo::DEMO_AXE, CharSlot::MainHand},      {qvdemo::DEMO_SHIELD, CharSlot::OffHand},
        {qvdemo::DEMO_QUIVER, CharSlot::Quiver},     {qvdemo::DEMO_CAPE, CharSlot::Cape},
        {qvdemo::DEMO_CHAIN_SHIRT, CharSlot::Chest}, {qvdemo::DEMO_PANTS, CharSlot::Pants},
        {qvdemo::DEMO_BOOTS, CharSlot::Boots},       {qvdemo::DEMO_GLOVES, CharSlot::Gloves},
        {qvdemo::DEMO_TABARD, CharSlot::Tabard},
    };
    kesto::character::CharacterModel character(db);
    QuietStderr quiet;
    for (const auto& [index, slot] : worn)
        character.equipItemByDisplayId(slot, summary.characterDisplayIds.at(index),
                                       InventorySlot(qvdemo::DEMO_CHARACTER_ITEMS[index].inventoryType));
    // Requiring exactly six attachments stops the run when an item model is missing; otherwise a
    // lighter character would give times that look too good.
    if (!character.load(1, 0, chain) || character.getAttachments().getAttachments().size() != 6) {
        state.SkipWithError("the dressed demo character did not load");
        return;
    }
    kesto::character::AppearanceOptions a = character.getAppearance();
    for (auto _ : state) {
        // From style 0 the steps are 1, 2, 0, so consecutive iterations always differ in style.
        // The other fields of the copy stay as loaded.
        a.hairStyle = (a.hairStyle + 1) % 3;
        character.setAppearance(a);
        if (wholeRebuild) {
            character.rebuild(chain);
        } else {
            // A hair style affects both the scalp and hair textures and the visible geosets, so
            // the light path needs both calls.
            character.rebuildTextures(chain);
            character.rebuildGeosets();
        }
        glFinish();
        benchmark::DoNotOptimize(character.getSkinTexture().get());
    }
    // Read after the loop, these counts show that the last step still had its layers and
    // attachments.
    state.counters["layers"] = double(character.getCompositor().getLayers().size());
    state.counters["attachments"] = double(character.getAttachments().getAttachments().size());
}

// Passes false for the light path, which leaves the attached models alone.
void BM_AppearanceStepOnDressedCharacter(benchmark::State& state) { appearanceStep(state, false); }
BENCHMARK(BM_AppearanceStepOnDressedCharacter)->Unit(benchmark::kMillisecond);

// The same step through CharacterModel::rebuild, which also reloads the six attached models.
void BM_AppearanceStepWholeRebuild(benchmark::State& state) { appearanceStep(state, true); }
BENCHMARK(BM_AppearanceStepWholeRebuild)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Runs first so that the library takes its own flags out of the arguments.
    benchmark::Initialize(&argc, argv);
    const char* display = std::getenv("DISPLAY");
    // An empty DISPLAY is refused like an unset one, with a hint in place of a failed window.
    if (!display || !*display) {
        std::fprintf(stderr, "bench_character needs an OpenGL display: set DISPLAY (for example run it under Xvfb)\n");
        return 1;
    }
    mg_window_config_t config = {};
    config.title = "bench_character";
    config.width = 64;
    config.height = 64;
    // The benchmarks create textures, so the GL context must exist before any of them runs.
    if (!mg_window_init(&config)) {
        std::fprintf(stderr, "bench_character: could not open an OpenGL 3.3 window on '%s'\n", display);
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The benchmarks keep their GPU objects in local variables, which are gone by now, so the
    // context can close last.
    mg_window_shutdown();
    return 0;
}
