// Job files of any content: parsing never fails badly; every job and every reported line has a
// line number of its own; each job has an export and only settings the panel allows (an
// animated file's views, loop count and dithering included); no text a job keeps holds a
// carriage return or a NUL byte; a job's own text, read again, gives the same job.
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>

#include "batch/BatchJobs.h"

using namespace kesto::batch;

static bool clean(const std::string& s) { return s.find_first_of(std::string("\r\0", 2)) == std::string::npos; }

static bool sameExports(const BatchJob& a, const BatchJob& b) {
    if (a.exports.size() != b.exports.size()) return false;
    for (size_t i = 0; i < a.exports.size(); ++i) {
        const BatchExport& x = a.exports[i];
        const BatchExport& y = b.exports[i];
        const kesto::ui::ExportSettings &s = x.settings, &t = y.settings;
        if (x.word != y.word || x.animation != y.animation || x.camera != y.camera || s.format != t.format ||
            s.cellSize != t.cellSize || s.frames != t.frames || s.directions != t.directions ||
            s.supersample != t.supersample || s.scale != t.scale || s.gridLayout != t.gridLayout ||
            s.isometric != t.isometric || s.orthographic != t.orthographic ||
            s.writeSheetMetadata != t.writeSheetMetadata || s.gltfAllAnimations != t.gltfAllAnimations ||
            s.animatedType != t.animatedType || s.animatedDirections != t.animatedDirections ||
            s.loopCount != t.loopCount || s.gifDither != t.gifDither)
            return false;
    }
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const JobFile file = parseJobFile(text);
    std::set<int> lines;
    const int lineCount = 1 + (int)std::count(text.begin(), text.end(), '\n');
    for (const JobFileError& e : file.errors)
        if (e.line < 1 || e.line > lineCount || !lines.insert(e.line).second || e.message.empty()) std::abort();
    for (const BatchJob& job : file.jobs) {
        if (job.line < 1 || job.line > lineCount || !lines.insert(job.line).second || job.exports.empty()) std::abort();
        if (!clean(job.text) || !clean(job.path) || !clean(job.character.model)) std::abort();
        for (const BatchExport& e : job.exports) {
            if (!clean(e.animation)) std::abort();
            const kesto::ui::ExportSettings& s = e.settings;
            if (s.cellSize < 8 || s.cellSize > 2048 || s.frames < 1 || s.frames > 128 ||
                (s.directions != 4 && s.directions != 8) ||
                (s.supersample != 1 && s.supersample != 2 && s.supersample != 4) ||
                !(s.scale >= 0.1f && s.scale <= 10.0f) ||
                (int)s.format < 0 || (int)s.format > 10 || e.frameCount() < 1 || e.frameCount() > 1024)
                std::abort();
            // An animated file: one view or a sheet's directions, a 16-bit loop count, dithering
            // only for GIF; the other exports keep the animated defaults.
            const bool animated = s.format == kesto::ui::ExportFormat::Animated;
            const bool gif = s.animatedType == kesto::ui::AnimatedType::Gif;
            if ((s.animatedDirections != 1 && s.animatedDirections != 4 && s.animatedDirections != 8) ||
                s.loopCount < 0 || s.loopCount > 65535 || (s.gifDither && !(animated && gif)) ||
                (!animated && (gif || s.animatedDirections != 1 || s.loopCount != 0)) ||
                (animated && e.camera && s.animatedDirections != 1) ||
                (animated && !s.isometric && s.animatedDirections == 1) || (animated && (gif ? e.word != "gif" : e.word != "webp")))
                std::abort();
        }
        if (job.kind == LoadKind::Character) {
            if (job.character.model.empty()) std::abort();
            for (const auto& [slot, item] : job.character.equipment)
                if ((int)slot >= kesto::character::CHAR_SLOT_COUNT || item == 0) std::abort();
        }
        const JobFile again = parseJobFile(job.text);
        if (again.jobs.size() != 1 || !again.errors.empty()) std::abort();
        const BatchJob& b = again.jobs[0];
        if (b.kind != job.kind || b.path != job.path || b.id != job.id || b.character.model != job.character.model ||
            b.character.equipment != job.character.equipment || !sameExports(job, b))
            std::abort();
    }
    return 0;
}
