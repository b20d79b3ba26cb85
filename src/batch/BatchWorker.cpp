/*
 * Serves jobs over one channel to the parent process. The GL context opens first, then the game
 * folder, and after the "ready" message a loop receives a job, runs it and sends its result before
 * taking the next. A start that fails sends "fatal" in place of "ready" and ends with code 2.
 */
#include "batch/BatchWorker.h"

#include <chrono>
#include <cstdio>

#include "batch/BatchGl.h"
#include "batch/BatchRunner.h"
#include "batch/WorkerChannel.h"
#include "core/GameFolder.h"

namespace kesto::batch {

namespace {

using Clock = std::chrono::steady_clock;

// Jobs until the parent closes the channel; false when a message is no job.
bool serveJobs(WorkerChannel& channel, BatchRunner& runner, const BatchArguments& args) {
    while (std::optional<nlohmann::json> message = channel.receive()) {
        std::optional<std::pair<BatchJob, JobNames>> job = readJobMessage(*message);
        // The false travels back to runWorker, which turns it into exit code 2.
        if (!job) return false;
        WorkerResult result;
        result.report = runner.runPlanned(job->first, job->second, args.replace);
        result.files = describeFiles(result.report.written, args.out);
        // A failed send is treated like a channel the parent closed: the loop ends with true and
        // the exit code is 0.
        if (!channel.send(resultMessage(message->value("job", size_t(0)), result))) return true;
    }
    return true;
}

}  // namespace

int runWorker(const BatchArguments& args) {
    const Clock::time_point start = Clock::now();
    WorkerChannel channel(WORKER_CHANNEL_FD);
    const BatchGl gl = openBatchGl(args.gl);
    if (!gl.ok) {
        channel.send({{"fatal", gl.failure}});
        return 2;
    }
    bool served = true;
    std::FILE* quiet = std::fopen("/dev/null", "w");  // the parent prints the progress lines
    {
        BatchRunner runner(quiet, stderr);  // destroyed before the context: its GPU objects need it
        runner.setWorkerThreads(args.threads);
        runner.setJobFolders(args.jobFile, args.out);
        const Clock::time_point opening = Clock::now();
        if (!runner.openGame(kesto::app::planGameFolder(args.game))) {
            channel.send({{"fatal", "no game archive could be opened in " + args.game}});
            served = false;
        } else {
            // One reading serves both durations, so "startup" includes "game": with start at 0 s,
            // opening at 0.3 s and now at 1.5 s they are 1.5 and 1.2.
            const Clock::time_point now = Clock::now();
            channel.send({{"ready", true},
                          {"gl", gl.description},
                          {"startup", std::chrono::duration<double>(now - start).count()},
                          {"game", std::chrono::duration<double>(now - opening).count()}});
            served = serveJobs(channel, runner, args);
        }
    }
    if (quiet) std::fclose(quiet);
    closeBatchGl(gl);
    return served ? 0 : 2;
}

}  // namespace kesto::batch
