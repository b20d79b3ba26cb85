// ExportJob: one export of the dispatcher as work done a little at a time, so that a front end
// with a window can keep drawing while it runs. step(n) does up to n units of the export (cells
// rendered, or one phase of a 3D export each) and returns; run() steps it to the end, as the
// batch tool and ExportHandler::handleExport do. While it runs a job says what it writes, what
// it does now, how far it is and for how long it has run, for a progress dialog. It ends with
// the export's one status line (ExportHandler's), sent by the step that ends it; cancel() ends
// it without one and removes whatever it had written, its temporary files included.
//
// Each step poses the shown model as its units need and puts it back, and restores the GL state
// it changes, so that between steps the scene and the viewport are untouched; a job's files are
// the same however its units are divided among the steps, provided nothing changes the scene
// in between. Work that needs neither the GL context nor the scene (encoding an animation,
// writing a 3D export's files) may run on the handler's worker pool meanwhile: step() never
// waits for it (a step may then do nothing), run() does.
//
// Made by ExportHandler::beginExport (and its kinds); borrows the handler and the shown model,
// which must outlive it and must not change while it runs. Main thread, GL context current.
#pragma once

#include <chrono>
#include <climits>
#include <string>

#include "util/Outcome.h"

namespace kesto::app {

class ExportHandler;

class ExportJob {
public:
    using Outcome = tavi::util::Outcome;

    virtual ~ExportJob() = default;
    ExportJob(const ExportJob&) = delete;
    ExportJob& operator=(const ExportJob&) = delete;

    // Up to `units` more units; ok while running or done, the failure when it failed.
    virtual Outcome step(int units = INT_MAX) = 0;
    // step() until finished, waiting for the worker pool between steps; the export's result.
    Outcome run();
    // Ends the job with the failure "cancelled" and removes what it wrote; safe to repeat.
    virtual void cancel() = 0;
    bool finished() const { return over; }
    Outcome result() const { return outcome; }

    // The main file the export writes (the PNG, the first animated file, the .obj, .gltf or
    // .imr), an absolute path; empty for a job refused before it began.
    const std::string& target() const { return targetPath; }
    // What the job does now, a few words for the progress dialog ("Rendering cells").
    virtual std::string activity() const = 0;
    virtual int unitsDone() const = 0;
    virtual int unitsTotal() const = 0;
    // What the units are, plural, for "12 of 64 cells".
    virtual const char* unitName() const { return "cells"; }
    double elapsedSeconds() const;

protected:
    explicit ExportJob(ExportHandler& handler);
    // Blocks until work handed to the pool has moved on; run() calls it between steps that
    // leave the job unfinished.
    virtual void awaitWorkers() {}
    // End the job: the success line "<what>: <path><more>", or the failure line for `why`.
    Outcome succeed(const std::string& what, const std::string& path, const std::string& more = {});
    Outcome fail(const std::string& why);
    // End the job as cancelled (no status line).
    void stopCancelled();

    ExportHandler& handler;
    std::string targetPath;

private:
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    Outcome outcome;
    bool over = false;
};

}  // namespace kesto::app
