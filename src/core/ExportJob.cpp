/*
 * Carries the part of an export job that is common to all kinds: stepping it to its end and
 * recording how it ended. Success and failure take their outcome from the handler, while a
 * cancelled job sets its own.
 */
#include "core/ExportJob.h"

#include "core/ExportDispatch.h"

namespace kesto::app {

using tavi::util::Outcome;

ExportJob::ExportJob(ExportHandler& h) : handler(h) {}

Outcome ExportJob::run() {
    while (!over) {
        step();
        // Since step() does not wait for the pool, the loop would spin without this.
        if (!over) awaitWorkers();
    }
    return outcome;
}

double ExportJob::elapsedSeconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

Outcome ExportJob::succeed(const std::string& what, const std::string& path, const std::string& more) {
    over = true;
    outcome = handler.done(what, path, more);
    return outcome;
}

Outcome ExportJob::fail(const std::string& why) {
    over = true;
    outcome = handler.failed(why);
    return outcome;
}

void ExportJob::stopCancelled() {
    over = true;
    outcome = Outcome::failure("cancelled");
}

}  // namespace kesto::app
