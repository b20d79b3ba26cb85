// BatchWorker: the worker process of a batch run (quorvane-batch --worker ...), started by
// WorkerFarm with its channel on file descriptor 3. It makes its own GL context, opens the
// game folder once, says it is ready, then runs one job at a time as the parent hands them
// out, with the names planned for them, and answers each with what it did (the files with
// their sizes and SHA-256). Its log lines go to the standard error stream it inherited; it
// ends when the parent closes the channel (or dies: the kernel ends it then).
// Main thread of its own process.
#pragma once

#include "batch/BatchArguments.h"

namespace kesto::batch {

// The file descriptor a worker's channel is on.
inline constexpr int WORKER_CHANNEL_FD = 3;

// Exit code: 0 after the parent closed the channel, 2 when it could not start.
int runWorker(const BatchArguments& args);

}  // namespace kesto::batch
