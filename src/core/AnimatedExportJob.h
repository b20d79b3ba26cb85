// AnimatedExportJob: the animated export of the dispatcher (one animated WebP or GIF from the
// current view, or one per direction of a spritesheet) as an ExportJob whose units are the
// cells a strip of the same settings holds. Each step renders a few cells into the frames of
// the view being drawn (posing the model for each and putting it back); a view whose frames
// are all drawn is encoded on the handler's worker pool while the next view is drawn, at most
// one encoding at a time, so that memory holds the frames of two views at most. The step that
// finds the last file encoded writes them all under temporary names and renames them together
// (a failure leaves none of them) and sends the export's status line. Nothing is on disk
// before that step, so cancel() drops the frames (an encoding in flight finishes into
// nothing), or, after it, removes the files.
//
// The dispatcher plans it (ExportHandler::beginExport) with the views, frame times and
// encoder options decided up front; the files' free names are found when they are written.
// Borrows the handler (its exporter, pool and status line), the player, renderer and draw
// callback, which must outlive it. Main thread, GL context current.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/ExportJob.h"
#include "exporters/AnimatedImage.h"
#include "exporters/SpriteExporter.h"

namespace tavi {
class AnimationPlayer;
class ModelRenderer;
}  // namespace tavi

namespace kesto::app {

class AnimatedExportJob : public ExportJob {
public:
    struct View {
        std::string tag;  // direction of a sheet row; empty for the current view
        mg_mat4 viewProjection;
    };
    struct Plan {
        std::vector<View> views;
        int frames = 1, cellSize = 1, supersample = 1;
        uint32_t durationMs = 0;  // the frames are spread over it as a strip's are
        tavi::exporters::AnimationOptions options;
        tavi::exporters::DrawCallback draw;
        tavi::AnimationPlayer* player = nullptr;
        tavi::ModelRenderer* renderer = nullptr;
        // dir/base_<animation>: a file is "<stem>[_<tag>]<ext>", numbered when that is taken.
        std::string stem;
    };

    AnimatedExportJob(ExportHandler& handler, Plan plan);

    Outcome step(int cells = INT_MAX) override;
    void cancel() override;

    std::string activity() const override;
    int unitsDone() const override { return next; }
    int unitsTotal() const override { return (int)plan.views.size() * plan.frames; }

protected:
    void awaitWorkers() override;

private:
    struct Encoding;  // shared with the pool's task
    // Takes a finished encoding's file; false when it has no bytes.
    bool collectEncoded();
    void encodeView();
    Outcome writeFiles();

    Plan plan;
    int next = 0;  // cells rendered
    tavi::exporters::AnimationFrames clip;  // the view being drawn
    std::vector<tavi::exporters::AnimationFile> files;  // one per view, as encoded
    std::vector<std::string> paths;    // one per view, chosen once when the job is made
    std::vector<std::string> written;  // the paths, once written
    std::shared_ptr<Encoding> encoding;  // the view on the pool, if any
};

}  // namespace kesto::app
