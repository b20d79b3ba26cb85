// BatchTool: the command line of quorvane-batch (BatchArguments.h has its forms).
//
// Checks the arguments, the game folder, the job file and a manifest to resume from before
// anything else, then runs the jobs on worker processes (WorkerRun.h), each with its own
// OpenGL context (BatchGl.h: EGL without a display, or a hidden window), or lists what a game
// folder holds. Exit codes: 0 when every job succeeded, 1 when a job failed or a line of the
// job file was skipped, 2 when the run could not start (bad arguments, no game folder or no
// archives in it, an unreadable job file, manifest or output folder, no OpenGL context), with
// one error line.
// Main thread.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace kesto::batch {

// args without the program name; `out` and `err` are the standard streams in the program.
int runBatchTool(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace kesto::batch
