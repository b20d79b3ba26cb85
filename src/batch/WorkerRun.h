// WorkerRun: the parent's side of a batch run. Given the checked job file, it picks the jobs of
// its shard (--shard K/N: the jobs whose index i in the file, from 0, has i mod N = K - 1) and
// those a manifest does not list as done (--resume), plans every output name before any work
// is handed out (NamePlan.h: against what the output folder holds at the start, or, with
// --shard, from the job list alone so that shards started at any time agree), runs the jobs on
// worker processes (WorkerFarm.h), and prints one progress line per job in job order, the
// error lines, and the summary, as a single run does. Each job's manifest record is appended
// as it ends.
// Main thread; needs no GL context (the workers make their own).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "batch/BatchArguments.h"
#include "batch/BatchJobs.h"
#include "batch/Manifest.h"

namespace kesto::batch {

// Exit code: 0 when every job of the run succeeded, 1 when one failed or a line was skipped,
// 2 when the run could not start. `earlier` holds what --resume's manifest says.
int runOnWorkerProcesses(const BatchArguments& args, const JobFile& file, const ManifestContents& earlier,
                         ManifestWriter* manifest, std::FILE* out, std::FILE* err);

}  // namespace kesto::batch
