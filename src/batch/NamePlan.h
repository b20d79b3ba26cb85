// NamePlan: the output names of a whole job list, decided before any job runs, so that they do
// not depend on how many worker processes run the jobs or in which order those finish, and two
// workers never reach for one name. Each export makes one free-name search
// (kesto::app::NameSearch); the plan predicts it from the job and the model it shows, and
// numbers the searches in job order, each at the first number whose paths are neither taken at
// the start nor given to an earlier search — the rule a single run follows as it goes. A job
// or export that fails keeps its numbers: the names of the jobs after it stay the same.
//
// While a worker runs a planned job, a PlannedChooser answers the exports' searches with the
// plan's numbers and says when a search is not the predicted one or a name was taken since.
// Plain values; the chooser is installed for the calling thread's exports (main thread).
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "batch/BatchJobs.h"
#include "core/ExportNaming.h"

namespace kesto::batch {

// What the plan needs to know of a job's model that only the game folder can say.
class ModelFacts {
public:
    virtual ~ModelFacts() = default;
    // Archive path of the model the job shows (a character's body, the default body for
    // armour); empty when it shows none.
    virtual std::string shownPath(const BatchJob& job) = 0;
    // The model's animation names as the animation panel lists them; none when it has none.
    virtual std::vector<std::string> animationNames(const std::string& modelPath) = 0;
};

struct PlannedName {
    kesto::app::NameSearch search;
    unsigned long long number = 0;
};

// One entry per export of the job, in order; none for an export that names no file (it fails
// before: the model lacks the animation it names).
struct JobNames {
    std::vector<std::optional<PlannedName>> exports;
};

// The animation an export plays, of a model's animation names as the animation panel lists
// them: the one named `wanted` (ASCII case ignored; the first of that name), or the first when
// `wanted` is empty; nullopt when no animation has that name.
std::optional<size_t> exportAnimationIndex(const std::vector<std::string>& names, const std::string& wanted);

// The search an export of a job showing `modelPath` makes in `dir` (an absolute folder).
std::optional<kesto::app::NameSearch> exportSearch(const BatchExport& e, const std::string& dir,
                                                   const std::string& modelPath,
                                                   const std::vector<std::string>& animations);

// The paths directly inside an (absolute) folder, where exports put their files and folders:
// what a plan starts from when the names a folder holds are taken.
std::set<std::string> pathsIn(const std::string& dir);

// Every search of `jobs` numbered in order against `taken` (paths), which gets the answers.
std::vector<JobNames> planNames(const std::vector<BatchJob>& jobs, ModelFacts& facts, const std::string& dir,
                                std::set<std::string> taken);

// Installs itself as the name chooser for its lifetime.
class PlannedChooser {
public:
    // replace: a planned name already there is written over (a sharded run's folder); else a
    // name taken since the plan is refused.
    explicit PlannedChooser(bool replace);
    ~PlannedChooser();
    PlannedChooser(const PlannedChooser&) = delete;
    PlannedChooser& operator=(const PlannedChooser&) = delete;

    // The planned name of the export about to run (none: it should name no file).
    void beginExport(const std::optional<PlannedName>& planned);

    struct Answer {
        std::string path;
        bool existed = false;  // the path was there when it was given out
    };
    // Paths given out since beginExport.
    const std::vector<Answer>& answers() const { return given; }
    // Why the export's names are not the planned ones; empty when they are.
    const std::string& mismatch() const { return problem; }

private:
    std::vector<std::string> choose(const kesto::app::NameSearch& search);

    bool replace;
    std::optional<PlannedName> current;
    bool used = false;
    std::vector<Answer> given;
    std::string problem;
};

}  // namespace kesto::batch
