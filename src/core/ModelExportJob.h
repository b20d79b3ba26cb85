// ModelExportJob: a 3D export of the dispatcher (OBJ, glTF, IMR) as an ExportJob of phases.
// The phases on this thread read the shown model and its textures back into a value (one per
// step: a glTF's meshes and skin, each of its animations, its nodes); the last phase, writing
// the files, runs on the handler's worker pool, so that a front end keeps drawing while PNGs
// are deflated and files synced. The write touches no GL and nothing of the scene, only the
// value. The step that finds the files written sends the export's status line; a failed phase
// or write ends the job with its failure line and leaves nothing of the export on disk.
//
// The dispatcher plans the job (ExportHandler::beginExport) with its phases and its write as
// closures over the value, and with `discard`, which removes what the export put on disk (its
// fresh folder, its file). cancel() waits for a write in flight, then discards; a job destroyed
// unfinished is cancelled. Borrows the handler (its pool and status line) and, through the
// phases, the shown model, which must stay as it is until the phases are done. Main thread,
// GL context current.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/ExportJob.h"

namespace kesto::app {

class ModelExportJob : public ExportJob {
public:
    struct Phase {
        std::string activity;  // for the progress dialog
        std::function<Outcome()> run;
    };
    struct Plan {
        std::string path;         // the main file
        std::string successWhat;  // the status line when done: "<successWhat>: <path>"
        std::vector<Phase> phases;
        std::function<Outcome()> write;  // on the pool: no GL, no scene
        // After a failure or a cancel, with no write in flight; `written`: the write had succeeded.
        std::function<void(bool written)> discard;
    };

    ModelExportJob(ExportHandler& handler, Plan plan);
    ~ModelExportJob() override;

    // Runs up to `units` phases, handing the write to the pool counting as the last; a step
    // while the write is in flight only looks whether it has finished.
    Outcome step(int units = INT_MAX) override;
    void cancel() override;

    std::string activity() const override;
    // The phases done, the write counting as the last once it has finished.
    int unitsDone() const override;
    int unitsTotal() const override { return (int)plan.phases.size() + 1; }
    const char* unitName() const override { return "steps"; }

protected:
    void awaitWorkers() override;

private:
    struct Write;  // shared with the pool's task
    Outcome startWrite();
    // Ends the job when the write has finished; ok while it runs.
    Outcome collectWrite();

    Plan plan;
    size_t next = 0;  // phases done
    std::shared_ptr<Write> writing;
    bool wroteFiles = false;
};

}  // namespace kesto::app
