// WorkerFarm: whole jobs handed to worker processes (BatchWorker.h), one job at a time to
// each idle worker, in job order. A worker that ends while it runs a job (a crash, a kill)
// fails that job alone: the farm reports it and starts a replacement while jobs are left. A
// worker that ends before it is ready is not replaced; when none becomes ready the run cannot
// start. Workers are started from an argument vector (fork and exec, no shell) with their
// channel on descriptor 3, standard input and output on /dev/null, the standard error stream
// shared; each dies with the parent (the kernel sends it SIGKILL).
// Main thread; the events are called on it, in the order things happen.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "batch/WorkerChannel.h"

namespace kesto::batch {

struct FarmJob {
    const BatchJob* job = nullptr;
    const JobNames* names = nullptr;
};

struct FarmEvents {
    // Each worker, once: its GL context, the seconds from its start to ready and those of them
    // spent opening the game folder (archives and tables).
    std::function<void(const std::string& gl, double startupSeconds, double gameSeconds)> onReady;
    std::function<void(size_t index, const WorkerResult& result)> onDone;
    // The worker running job `index` ended before it answered; `why` says how ("signal 9").
    std::function<void(size_t index, const std::string& why)> onLost;
};

class WorkerFarm {
public:
    WorkerFarm(const std::vector<std::string>& argv, const FarmEvents& events);
    ~WorkerFarm();
    WorkerFarm(const WorkerFarm&) = delete;
    WorkerFarm& operator=(const WorkerFarm&) = delete;

    // Starts the workers, which get ready (GL context, game folder) while the caller prepares
    // the jobs.
    void start(int workers);
    // Runs every job; empty, or why no worker could start (a worker's own words when it said).
    // Once per farm.
    std::string run(const std::vector<FarmJob>& jobs);

private:
    class Impl;
    std::unique_ptr<Impl> impl;
};

// The path of the running program, to start its workers from.
std::string ownExecutable();

}  // namespace kesto::batch
