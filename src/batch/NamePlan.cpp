/*
 * Predicts the name search each export will make, gives it a number whose paths are free, and
 * later holds the export to that number. planNames builds the searches with exportSearch and keeps
 * one set of taken paths across all jobs. PlannedChooser compares the search an exporter really
 * makes with the predicted one and uses the planned number only when they are equal. exportSearch
 * must therefore change together with the naming in the exporters, or planned exports end in a
 * mismatch.
 */
#include "batch/NamePlan.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "core/ExportDispatch.h"
#include "exporters/AnimatedImage.h"

namespace kesto::batch {

namespace fs = std::filesystem;
using kesto::app::NameSearch;
using kesto::ui::ExportFormat;

namespace {

bool existsAt(const std::string& path) {
    // The link itself is examined, so a dangling symbolic link also counts as a taken name.
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// The name of the animation the export plays as the file names carry it ("_Walk", "_anim" for
// a model without names). Nullopt when the model lacks the named one.
std::optional<std::string> animationSuffix(const BatchExport& e, const std::vector<std::string>& animations) {
    const std::optional<size_t> index = exportAnimationIndex(animations, e.animation);
    if (!index) return std::nullopt;
    // With no animation named the index is 0 even for an empty list, hence the bound check before
    // the read.
    return kesto::app::animationNameSuffix(*index < animations.size() ? animations[*index] : std::string());
}

// Saves asking for a model's animation names when no export needs them. For the remaining exports
// an empty list does no harm: they name no animation, get index 0, and their file names leave the
// suffix out.
bool wantsAnimationNames(const BatchJob& job) {
    return std::any_of(job.exports.begin(), job.exports.end(), [](const BatchExport& e) {
        return !e.animation.empty() || e.settings.format == ExportFormat::Animated ||
               e.settings.format == ExportFormat::ImrAnimOnly;
    });
}

}  // namespace

std::optional<size_t> exportAnimationIndex(const std::vector<std::string>& names, const std::string& wanted) {
    if (wanted.empty()) return 0;
    const auto same = [&wanted](const std::string& name) {
        // The sizes must match first, because std::equal reads as many characters of `wanted` as
        // `name` has. "walk" in Stand, Walk, WALK gives 1. The casts are needed since tolower is
        // undefined for negative values other than EOF.
        return name.size() == wanted.size() && std::equal(name.begin(), name.end(), wanted.begin(), [](char x, char y) {
                   return std::tolower((unsigned char)x) == std::tolower((unsigned char)y);
               });
    };
    const auto found = std::find_if(names.begin(), names.end(), same);
    if (found == names.end()) return std::nullopt;
    return size_t(found - names.begin());
}

std::optional<NameSearch> exportSearch(const BatchExport& e, const std::string& dir, const std::string& modelPath,
                                       const std::vector<std::string>& animations) {
    const std::optional<std::string> suffix = animationSuffix(e, animations);
    if (!suffix) return std::nullopt;  // the runner refuses the export before it names anything
    const std::string base = dir + "/" + kesto::app::resolveBaseName(modelPath);
    const kesto::ui::ExportSettings& s = e.settings;
    switch (s.format) {
        case ExportFormat::Png: return NameSearch{NameSearch::Form::File, base + ".png", false, {}, {}};
        case ExportFormat::Strip:
            return NameSearch{NameSearch::Form::Sheet, base + "_strip.png", s.writeSheetMetadata, {}, {}};
        case ExportFormat::Batch:
            return NameSearch{NameSearch::Form::Sheet, base + "_batch.png", s.writeSheetMetadata, {}, {}};
        case ExportFormat::Animated: {
            const auto format = s.animatedType == kesto::ui::AnimatedType::Gif ? tavi::exporters::AnimatedFormat::Gif
                                                                                : tavi::exporters::AnimatedFormat::WebP;
            // All directions of one animated export form a single search and so share one number.
            // One direction or fewer gets a single empty tag, not an empty list.
            NameSearch search{NameSearch::Form::Group, base + *suffix, false, {},
                              tavi::exporters::animatedExtension(format)};
            if (s.animatedDirections <= 1) search.tags = {""};
            else
                for (tavi::CameraPresetType preset :
                     kesto::app::ExportHandler::batchDirections(s.isometric, s.animatedDirections))
                    search.tags.push_back(kesto::app::directionTag(preset));
            return search;
        }
        case ExportFormat::Obj:
        case ExportFormat::GltfStatic:
        case ExportFormat::GltfAnimated:
        // The folder is named after the model alone, but an animation the model lacks has already
        // returned nullopt above.
        case ExportFormat::GltfAnimOnly: return NameSearch{NameSearch::Form::Dir, base, false, {}, {}};
        case ExportFormat::ImrFull:
        case ExportFormat::ImrStatic: return NameSearch{NameSearch::Form::File, base + ".imr", false, {}, {}};
        case ExportFormat::ImrAnimOnly:
            return NameSearch{NameSearch::Form::File, base + *suffix + ".imr", false, {}, {}};
        default: return std::nullopt;
    }
}

// Paths are spelled as `dir`, a slash and the name, just as exportSearch does, because planNames
// compares them as text. Both need the same `dir` string: "/out" and "/out/" would never match.
std::set<std::string> pathsIn(const std::string& dir) {
    std::set<std::string> paths;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        paths.insert(dir + "/" + it->path().filename().string());
    return paths;
}

std::vector<JobNames> planNames(const std::vector<BatchJob>& jobs, ModelFacts& facts, const std::string& dir,
                                std::set<std::string> taken) {
    std::vector<JobNames> plan;
    plan.reserve(jobs.size());
    for (const BatchJob& job : jobs) {
        JobNames names;
        const std::string model = facts.shownPath(job);
        const std::vector<std::string> animations =
            !model.empty() && wantsAnimationNames(job) ? facts.animationNames(model) : std::vector<std::string>();
        for (const BatchExport& e : job.exports) {
            std::optional<NameSearch> search = model.empty() ? std::nullopt : exportSearch(e, dir, model, animations);
            if (!search) {
                // The empty entry keeps the index in names.exports equal to the index in
                // job.exports.
                names.exports.emplace_back();
                continue;
            }
            PlannedName planned{std::move(*search), 0};
            // A number fits only if every path of its variant is free. When number 0 of Wolf's png
            // is on disk and number 1 is free, the first such export gets 1 and enters it in
            // `taken`, so a second export of the same model starts at 0 again and moves past 1.
            for (;; ++planned.number) {
                const std::vector<std::string> paths = planned.search.variant(planned.number);
                if (std::none_of(paths.begin(), paths.end(), [&](const std::string& p) { return taken.count(p); })) {
                    taken.insert(paths.begin(), paths.end());
                    break;
                }
            }
            names.exports.push_back(std::move(planned));
        }
        plan.push_back(std::move(names));
    }
    return plan;
}

PlannedChooser::PlannedChooser(bool replaceTaken) : replace(replaceTaken) {
    // The callback holds `this`, so the object must stay at one address, which the deleted copy
    // operations ensure, and the destructor must remove the callback.
    kesto::app::setNameChooser([this](const NameSearch& search) { return choose(search); });
}

PlannedChooser::~PlannedChooser() { kesto::app::setNameChooser({}); }

// Needed before each export: a plan answers one search, and a problem once set stays until this
// call clears it.
void PlannedChooser::beginExport(const std::optional<PlannedName>& planned) {
    current = planned;
    used = false;
    given.clear();
    problem.clear();
}

std::vector<std::string> PlannedChooser::choose(const NameSearch& search) {
    std::vector<std::string> paths;
    // Three cases are refused: an export with no planned name, a second search within one export,
    // and a search that differs from the prediction.
    if (!current || used || !(current->search == search)) {
        problem = "its file names are not the ones planned for it (" + fs::path(search.path).filename().string() + ")";
    } else {
        paths = search.variant(current->number);
        if (!replace)
            for (const std::string& p : paths)
                if (existsAt(p)) {
                    problem = fs::path(p).filename().string() + " appeared in the output folder after the run began";
                    break;
                }
    }
    used = true;
    // The exporter still gets usable paths after a problem; the caller learns of it through
    // mismatch().
    if (!problem.empty()) paths = kesto::app::firstFreeOnDisk(search);  // nothing is written over
    // `existed` is recorded here, before the export has written to the path.
    for (const std::string& p : paths) given.push_back({p, existsAt(p)});
    return paths;
}

}  // namespace kesto::batch
