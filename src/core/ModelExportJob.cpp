/*
 * Advances an export on the caller's thread one phase at a time, then hands the file write to the
 * worker pool and polls for its result. Both threads share one Write record, whose outcome is
 * stored under its mutex before done is set. A failed phase or write runs discard before the job
 * is failed, and cancelling first blocks until a write in flight has ended.
 */
#include "core/ModelExportJob.h"

#include <condition_variable>
#include <mutex>
#include <utility>

#include "core/ExportDispatch.h"
#include "core/GlStateGuard.h"

namespace kesto::app {

using tavi::util::Outcome;

struct ModelExportJob::Write {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    Outcome outcome;
};

ModelExportJob::ModelExportJob(ExportHandler& h, Plan p) : ExportJob(h), plan(std::move(p)) { targetPath = plan.path; }

ModelExportJob::~ModelExportJob() {
    if (!finished()) cancel();
}

Outcome ModelExportJob::step(int units) {
    if (finished()) return result();
    if (writing) return collectWrite();
    // With 3 phases, step(3) runs them all and the next step hands over the write; step(4) does
    // both in one call.
    for (int n = 0; n < units; ++n) {
        if (next == plan.phases.size()) return startWrite();
        Outcome ran;
        {
            GlStateGuard glState;  // a texture read-back binds what it reads
            ran = plan.phases[next].run();
        }
        if (!ran) {
            if (plan.discard) plan.discard(false);
            return fail(ran.message());
        }
        ++next;
    }
    return Outcome::ok();
}

Outcome ModelExportJob::startWrite() {
    writing = std::make_shared<Write>();
    // The task captures the shared record and a copy of the write closure, not the job, so the
    // record outlives the job's own pointer to it.
    handler.workerPool()->submit([state = writing, write = plan.write] {
        const Outcome written = write ? write() : Outcome::failure("nothing to write");
        std::lock_guard<std::mutex> lock(state->mutex);
        state->outcome = written;
        state->done = true;
        state->changed.notify_all();
    });
    return collectWrite();
}

Outcome ModelExportJob::collectWrite() {
    Outcome written;
    {
        std::lock_guard<std::mutex> lock(writing->mutex);
        if (!writing->done) return Outcome::ok();
        written = writing->outcome;
    }
    writing.reset();
    if (!written) {
        if (plan.discard) plan.discard(false);
        return fail(written.message());
    }
    wroteFiles = true;
    return succeed(plan.successWhat, plan.path);
}

void ModelExportJob::awaitWorkers() {
    if (!writing) return;
    std::unique_lock<std::mutex> lock(writing->mutex);
    writing->changed.wait(lock, [this] { return writing->done; });
}

void ModelExportJob::cancel() {
    if (writing) {
        awaitWorkers();
        // Read without the lock: awaitWorkers saw done under it, and the task changes nothing
        // afterwards.
        wroteFiles = (bool)writing->outcome;
        writing.reset();
    }
    if (plan.discard) plan.discard(wroteFiles);
    wroteFiles = false;
    stopCancelled();
}

std::string ModelExportJob::activity() const {
    return next < plan.phases.size() ? plan.phases[next].activity : std::string("Writing the files");
}

int ModelExportJob::unitsDone() const { return (int)next + (finished() && result() ? 1 : 0); }

}  // namespace kesto::app
