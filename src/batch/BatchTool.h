// BatchTool: the command line of quorvane-batch.
//
//   quorvane-batch --game <folder> --out <folder> <job file> [--threads N]
//   quorvane-batch --game <folder> --list models|npcs|items [filter]
//
// Checks the arguments and the game folder before anything else, opens a hidden window for the
// OpenGL context that the renderer and the exporters need (under Xvfb on a server), runs the
// jobs through a BatchRunner and closes the window. Exit codes: 0 when every job succeeded, 1
// when a job failed or a line of the job file was skipped, 2 when the run could not start (bad
// arguments, no game folder or no archives in it, an unreadable job file or output folder, no
// OpenGL context), with one error line.
// Main thread; owns the window for the duration of the call.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace kesto::batch {

// args without the program name; `out` and `err` are the standard streams in the program.
int runBatchTool(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace kesto::batch
