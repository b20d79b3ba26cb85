// The job-file grammar: what each load word and export word turns into, quoting and comments,
// and the bad lines, each reported with its number while the good lines around it stay.
#include <gtest/gtest.h>

#include <string>

#include "batch/BatchJobs.h"

using kesto::batch::BatchExport;
using kesto::batch::JobFile;
using kesto::batch::LoadKind;
using kesto::batch::parseJobFile;
using kesto::ui::ExportFormat;
using P = tavi::CameraPresetType;

namespace {

// Feeds job text to parseJobFile and compares the jobs and errors that come back, with no model
// loaded and nothing exported. Good text is checked field by field, from the load word through
// each export's settings to the frame count; bad text by line number and part of the message. The
// tables of cases build one line per row, and their loops read the single export through
// onlyExport. That helper returns an empty static export when there is not exactly one job with
// one export, so a wrong parse shows as failed comparisons instead of an index out of range.
const BatchExport& onlyExport(const JobFile& f) {
    static const BatchExport none;
    if (f.jobs.size() != 1 || f.jobs[0].exports.size() != 1) return none;
    return f.jobs[0].exports[0];
}

}  // namespace

TEST(BatchJobs, LoadWordsCommentsAndQuotes) {
    const JobFile f = parseJobFile(
        "# a comment line\n"
        "\n"
        "model Creature\\Wolf\\Wolf.m2 png   # trailing comment\n"
        "\tnpc 2231 png\r\n"
        "item 25 png\n"
        "character chars/hero.chr png\n"
        "model \"Creature\\Odd Name\\X.m2\" strip anim=\"Stand (var 1)\"\n"
        "character model=Character\\Human\\Male\\HumanMale.m2 race=2 gender=1 skin_color=3 face=4 hair_style=5 "
        "hair_color=6 facial_hair=7 head=10 chest=25 quiver=0 png\n");
    // The streamed text is evaluated only when the assertion fails, so errors[0] is not read from
    // an empty list.
    ASSERT_TRUE(f.errors.empty()) << f.errors[0].line << ": " << f.errors[0].message;
    ASSERT_EQ(f.jobs.size(), 6u);
    EXPECT_EQ(f.jobs[0].line, 3);
    EXPECT_EQ(f.jobs[0].kind, LoadKind::Model);
    EXPECT_EQ(f.jobs[0].path, "Creature\\Wolf\\Wolf.m2");
    // The text is the job as written, less the trailing comment and the blanks before it; for the
    // npc line below, the leading tab and the carriage return go too.
    EXPECT_EQ(f.jobs[0].text, "model Creature\\Wolf\\Wolf.m2 png");
    EXPECT_EQ(f.jobs[1].kind, LoadKind::Npc);
    EXPECT_EQ(f.jobs[1].id, 2231u);
    EXPECT_EQ(f.jobs[1].text, "npc 2231 png");
    EXPECT_EQ(f.jobs[2].kind, LoadKind::Item);
    EXPECT_EQ(f.jobs[2].id, 25u);
    EXPECT_EQ(f.jobs[3].kind, LoadKind::CharacterFile);
    EXPECT_EQ(f.jobs[3].path, "chars/hero.chr");
    // Quotes keep the blank inside one word and are not part of the value. They may also open in
    // the middle of a word, as after anim= below.
    EXPECT_EQ(f.jobs[4].path, "Creature\\Odd Name\\X.m2");
    EXPECT_EQ(f.jobs[4].exports[0].animation, "Stand (var 1)");

    const kesto::app::CharacterConfig& c = f.jobs[5].character;
    EXPECT_EQ(f.jobs[5].kind, LoadKind::Character);
    EXPECT_EQ(c.model, "Character\\Human\\Male\\HumanMale.m2");
    // The seven values all differ, so a key stored in the wrong field shows up.
    EXPECT_EQ(std::vector<uint32_t>({c.race, c.gender, c.skinColor, c.face, c.hairStyle, c.hairColor, c.facialHair}),
              std::vector<uint32_t>({2, 1, 3, 4, 5, 6, 7}));
    EXPECT_EQ(c.itemInSlot(kesto::character::CharSlot::Head), 10u);
    EXPECT_EQ(c.itemInSlot(kesto::character::CharSlot::Chest), 25u);
    EXPECT_EQ(c.equipment.size(), 2u);  // quiver=0 leaves the slot empty, as in a .chr file
}

TEST(BatchJobs, ExportWordsAndTheirSettings) {
    // One row is the words after the load part and everything they should produce. A setting that
    // a row does not name is expected at its default, so a row also shows that its words change
    // nothing else.
    struct Case {
        const char* exports;
        ExportFormat format;
        // The defaults are 128, 16, 4 and 1. The two modes follow the kind word along with the
        // format: gltf gives 0, animated 1 and anim-only 2, while imr gives 0, static 1 and
        // anim-only 2.
        int cellSize, frames, directions, supersample, gltfMode, imrMode;
        // isometric is true unless the row says frontal, and meta is true unless it says no-meta.
        bool grid, isometric, ortho, meta, allAnims;
        const char* anim;
        // Empty when the row names no camera. Preset names are matched without regard to case, as
        // the lower-case threequarterbackleft row shows.
        std::optional<P> camera;
        // The images that the export renders, which need not equal frames: a png counts 1 although
        // frames stays 16, a strip counts its frames, and a sheet multiplies by directions, so 8 x
        // 16 = 128 and, with the default 4 directions, 4 x 2 = 8.
        int frameCount;
    };
    const Case cases[] = {
        {"png", ExportFormat::Png, 128, 16, 4, 1, 0, 0, false, true, false, true, false, "", {}, 1},
        {"png size=256 camera=IsometricSE supersample=4 ortho", ExportFormat::Png, 256, 16, 4, 4, 0, 0, false, true,
         true, true, false, "", P::IsometricSE, 1},
        {"png camera=threequarterbackleft", ExportFormat::Png, 128, 16, 4, 1, 0, 0, false, true, false, true, false,
         "", P::ThreeQuarterBackLeft, 1},
        {"strip frames=16 size=128 anim=Walk grid", ExportFormat::Strip, 128, 16, 4, 1, 0, 0, true, true, false, true,
         false, "Walk", {}, 16},
        {"strip frames=3 no-meta camera=Front", ExportFormat::Strip, 128, 3, 4, 1, 0, 0, false, true, false, false,
         false, "", P::Front, 3},
        {"sheet dirs=8 frames=16 size=128 anim=Walk ortho", ExportFormat::Batch, 128, 16, 8, 1, 0, 0, false, true, true,
         true, false, "Walk", {}, 128},
        {"sheet frontal frames=2 supersample=2", ExportFormat::Batch, 128, 2, 4, 2, 0, 0, false, false, false, true,
         false, "", {}, 8},
        {"gltf", ExportFormat::GltfStatic, 128, 16, 4, 1, 0, 0, false, true, false, true, false, "", {}, 1},
        {"gltf animated all-anims", ExportFormat::GltfAnimated, 128, 16, 4, 1, 1, 0, false, true, false, true, true, "",
         {}, 1},
        {"gltf anim-only anim=Run", ExportFormat::GltfAnimOnly, 128, 16, 4, 1, 2, 0, false, true, false, true, false,
         "Run", {}, 1},
        {"obj scale=2.5", ExportFormat::Obj, 128, 16, 4, 1, 0, 0, false, true, false, true, false, "", {}, 1},
        {"imr", ExportFormat::ImrFull, 128, 16, 4, 1, 0, 0, false, true, false, true, false, "", {}, 1},
        {"imr static", ExportFormat::ImrStatic, 128, 16, 4, 1, 0, 1, false, true, false, true, false, "", {}, 1},
        {"imr anim-only", ExportFormat::ImrAnimOnly, 128, 16, 4, 1, 0, 2, false, true, false, true, false, "", {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exports);
        // The load part is the same in each row, so a difference can only come from the export
        // words.
        const JobFile f = parseJobFile(std::string("model A.m2 ") + c.exports + "\n");
        ASSERT_TRUE(f.errors.empty()) << f.errors[0].message;
        const BatchExport& e = onlyExport(f);
        EXPECT_EQ(e.settings.format, c.format);
        EXPECT_EQ(e.settings.cellSize, c.cellSize);
        EXPECT_EQ(e.settings.frames, c.frames);
        EXPECT_EQ(e.settings.directions, c.directions);
        EXPECT_EQ(e.settings.supersample, c.supersample);
        EXPECT_EQ(e.settings.gltfMode, c.gltfMode);
        EXPECT_EQ(e.settings.imrMode, c.imrMode);
        EXPECT_EQ(e.settings.gridLayout, c.grid);
        EXPECT_EQ(e.settings.isometric, c.isometric);
        EXPECT_EQ(e.settings.orthographic, c.ortho);
        EXPECT_EQ(e.settings.writeSheetMetadata, c.meta);
        EXPECT_EQ(e.settings.gltfAllAnimations, c.allAnims);
        EXPECT_EQ(e.animation, c.anim);
        EXPECT_EQ(e.camera, c.camera);
        EXPECT_EQ(e.frameCount(), c.frameCount);
    }
    // Several exports on one line, each with its own settings.
    const JobFile f = parseJobFile("model A.m2 png size=64 strip size=32 frames=4 sheet gltf obj imr\n");
    ASSERT_EQ(f.jobs.size(), 1u);
    ASSERT_EQ(f.jobs[0].exports.size(), 6u);
    EXPECT_EQ(f.jobs[0].exports[0].settings.cellSize, 64);
    EXPECT_EQ(f.jobs[0].exports[1].settings.cellSize, 32);
    // The strip before it set 32 and 4 frames; the sheet is back at 128 and 16, so settings do not
    // carry over from one export to the next.
    EXPECT_EQ(f.jobs[0].exports[2].settings.cellSize, 128);
    EXPECT_EQ(f.jobs[0].exports[2].settings.frames, 16);
}

TEST(BatchJobs, AnimatedWordsAndTheirSettings) {
    using kesto::ui::AnimatedType;
    struct Case {
        const char* exports;
        AnimatedType type;
        // directions here is the animated export's own count, 1 by default, and not the sheet's. A
        // loop left out is 0, and 65535 is the largest accepted value.
        int frames, cellSize, directions, loop, supersample;
        // The rows with frontal or isometric also give dirs=, because without it those words are
        // refused, as the table of bad lines shows.
        bool dither, isometric, ortho;
        const char* anim;
        std::optional<P> camera;
        // Frames times directions: 4 x 8 = 32 for the third row and 16 x 4 = 64 for the last,
        // where frames is the default.
        int frameCount;
    };
    const Case cases[] = {
        {"webp", AnimatedType::WebP, 16, 128, 1, 0, 1, false, true, false, "", {}, 16},
        {"gif frames=12 size=96 anim=Walk camera=IsometricSE supersample=2 loop=3 dither ortho", AnimatedType::Gif, 12,
         96, 1, 3, 2, true, true, true, "Walk", P::IsometricSE, 12},
        {"webp dirs=8 frames=4 frontal loop=65535", AnimatedType::WebP, 4, 128, 8, 65535, 1, false, false, false, "", {},
         32},
        {"gif dirs=4 isometric", AnimatedType::Gif, 16, 128, 4, 0, 1, false, true, false, "", {}, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exports);
        const JobFile f = parseJobFile(std::string("model A.m2 ") + c.exports + "\n");
        ASSERT_TRUE(f.errors.empty()) << f.errors[0].message;
        const BatchExport& e = onlyExport(f);
        EXPECT_EQ(e.settings.format, ExportFormat::Animated);
        EXPECT_EQ(e.settings.animatedType, c.type);
        EXPECT_EQ(e.settings.frames, c.frames);
        EXPECT_EQ(e.settings.cellSize, c.cellSize);
        EXPECT_EQ(e.settings.animatedDirections, c.directions);
        EXPECT_EQ(e.settings.directions, 4) << "the sheet's own setting stays";
        EXPECT_EQ(e.settings.loopCount, c.loop);
        EXPECT_EQ(e.settings.supersample, c.supersample);
        EXPECT_EQ(e.settings.gifDither, c.dither);
        EXPECT_EQ(e.settings.isometric, c.isometric);
        EXPECT_EQ(e.settings.orthographic, c.ortho);
        EXPECT_EQ(e.animation, c.anim);
        EXPECT_EQ(e.camera, c.camera);
        EXPECT_EQ(e.frameCount(), c.frameCount);
    }
}

TEST(BatchJobs, BadLinesAreReportedWithTheirNumberAndTheOthersStay) {
    struct Case {
        // A std::string because two rows hold a NUL byte, where a C string would end. Those rows
        // pass their length: 10 characters, the NUL and 5 more make 16, and the NUL is reported at
        // column 11, counted from 1.
        std::string line;
        const char* message;  // part of the report
    };
    // Limits are tried from just outside, such as 7 and 2049 for a size from 8 to 2048. A number
    // must fill its whole value, so 12px and 1.5x are refused. Where two words clash, the later
    // one is named, which is why camera and dirs appear in both orders. An export word straight
    // after model is not taken for the path.
    const Case cases[] = {
        {"modle A.m2 png", "unknown word 'modle'"},
        // A NUL byte would cut the name short wherever it meets a C string: refused.
        {std::string("model A.m2\0x png", 16), "a NUL byte at column 11"},
        {std::string("\0", 1), "a NUL byte at column 1"},
        // The carriage return is a blank: the comment after it starts, and anim= is empty.
        {"npc 2 imr anim=\r#", "anim= needs an animation name"},
        {"model A.m2 pgn", "unknown word 'pgn' (exports are"},
        {"model A.m2", "nothing to export"},
        {"model", "model needs an archive path"},
        {"model png", "model needs an archive path"},
        {"npc wolf png", "bad number 'wolf' for npc"},
        {"npc 0 png", "bad number '0' for npc"},
        {"item 99999999999 png", "bad number '99999999999' for item"},
        {"item png", "item needs an id"},
        {"character png", "character needs a .chr file or key=value settings"},
        {"character race=1 png", "character needs model=<archive path>"},
        {"character model=A.m2 race=x png", "bad number 'x' in race="},
        {"character model=A.m2 hat=3 png", "unknown character key 'hat'"},
        {"character model=A.m2 race=1 race=2 png", "race is given twice"},
        {"model A.m2 png size=7", "bad number '7' in size= (a whole number from 8 to 2048)"},
        {"model A.m2 png size=2049", "bad number '2049' in size="},
        {"model A.m2 png size=12px", "bad number '12px' in size="},
        {"model A.m2 strip frames=0", "bad number '0' in frames= (a whole number from 1 to 128)"},
        {"model A.m2 sheet dirs=6", "bad number '6' in dirs= (4 or 8)"},
        {"model A.m2 png supersample=3", "bad number '3' in supersample= (1, 2 or 4)"},
        {"model A.m2 obj scale=20", "bad number '20' in scale="},
        {"model A.m2 obj scale=1.5x", "bad number '1.5x' in scale="},
        {"model A.m2 png camera=Sideways", "unknown camera 'Sideways'"},
        {"model A.m2 png grid", "unknown setting 'grid' for png"},
        {"model A.m2 png size", "size needs a value"},
        {"model A.m2 strip grid=1", "grid takes no value"},
        {"model A.m2 png size=64 size=32", "size is given twice"},
        {"model A.m2 gltf static animated", "'animated' conflicts with an earlier word"},
        {"model A.m2 sheet isometric frontal", "'frontal' conflicts"},
        {"model A.m2 strip anim=", "anim= needs an animation name"},
        {"model A.m2 webp dither", "unknown setting 'dither' for webp"},
        {"model A.m2 gif grid", "unknown setting 'grid' for gif"},
        {"model A.m2 gif loop=65536", "bad number '65536' in loop= (a whole number from 0 to 65535)"},
        {"model A.m2 webp loop", "loop needs a value"},
        {"model A.m2 webp dirs=2", "bad number '2' in dirs= (4 or 8)"},
        {"model A.m2 webp camera=Front dirs=4", "'dirs' conflicts with an earlier word"},
        {"model A.m2 gif dirs=8 camera=Front", "'camera' conflicts with an earlier word"},
        {"model A.m2 webp frontal png", "webp: isometric and frontal choose the views of dirs="},
        {"model A.m2 gif isometric", "gif: isometric and frontal choose the views of dirs="},
        {"model \"Creature\\Open.m2 png", "a quote is not closed"},
    };
    std::string text = "model Good.m2 png\n";
    for (const Case& c : cases) text += c.line + "\n";
    text += "model AlsoGood.m2 png";  // no newline at the end
    const JobFile f = parseJobFile(text);
    // Each bad line must give exactly one error, in file order; the loop below pairs errors and
    // rows by index and depends on it.
    ASSERT_EQ(f.errors.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].line);
        EXPECT_EQ(f.errors[i].line, (int)i + 2);
        EXPECT_NE(f.errors[i].message.find(cases[i].message), std::string::npos) << f.errors[i].message;
    }
    ASSERT_EQ(f.jobs.size(), 2u);
    EXPECT_EQ(f.jobs[0].path, "Good.m2");
    // This line follows the row with the unclosed quote, so an open quote must end with its line
    // and not swallow the next one.
    EXPECT_EQ(f.jobs[1].path, "AlsoGood.m2");
    EXPECT_EQ(f.jobs[1].line, (int)std::size(cases) + 2);
}

// A carriage return inside a line separates words like a blank, also inside quotes, so that no
// word, and no job's text printed back, holds one; the text reads back as the same job.
TEST(BatchJobs, CarriageReturnsInsideALineAreBlanks) {
    const struct {
        // The whole input for one parse, and only the middle row ends in a newline.
        const char* line;
        const char* path;
        const char* animation;
        // The job as it should be printed back. In the last row the leading carriage return goes,
        // the one inside the quotes becomes a blank, and the one before # lets the comment start,
        // so that nothing after strip remains.
        const char* text;
    } cases[] = {
        {"model A.m2\rstrip", "A.m2", "", "model A.m2 strip"},
        {"model A.m2 strip anim=\"Stand\r(var 1)\"\r\r\n", "A.m2", "Stand (var 1)", "model A.m2 strip anim=\"Stand (var 1)\""},
        {"\rmodel \"B\rC.m2\" strip\r# x\r", "B C.m2", "", "model \"B C.m2\" strip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const JobFile f = parseJobFile(c.line);
        ASSERT_TRUE(f.errors.empty()) << f.errors[0].message;
        ASSERT_EQ(f.jobs.size(), 1u);
        EXPECT_EQ(f.jobs[0].path, c.path);
        EXPECT_EQ(onlyExport(f).animation, c.animation);
        EXPECT_EQ(f.jobs[0].text, c.text);
        // The printed text has to keep its quotes for this to work: without them B C.m2 would
        // split at the blank and the path would come back as B.
        const JobFile again = parseJobFile(f.jobs[0].text);
        ASSERT_EQ(again.jobs.size(), 1u);
        EXPECT_EQ(again.jobs[0].path, c.path);
    }
}
