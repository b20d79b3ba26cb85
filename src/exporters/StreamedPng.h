// StreamedPng: a PNG file written band by band while its later rows are still being made. The
// owner hands over bands of rows in order; each is deflated on the worker pool (several at
// once, PngWriter.h) and the bands are written to the file in row order by whichever worker
// finishes the one due next. The file has its temporary name (util/AtomicFile.h) until
// commit() renames it into place.
//
// A band is deflated in pieces of about PIECE_BYTES, each a task of its own, so that the rows
// of one band (the last one above all, which the commit waits for) spread over the workers.
// The pieces depend on the image's width only: the file is the same with any number of
// threads.
//
// Memory: a band's pixels are released as soon as its pieces are deflated. submit() waits while the
// pixels handed over and not yet deflated would exceed the budget (one band always goes
// through), so a fast producer runs at most that far ahead of the encoder.
//
// Owns the temporary file and the bands in flight; borrows the pool (null: every band is
// deflated and written inside submit()), which must outlive it. The owner's thread calls
// everything; the pool's threads only run the object's own tasks. Destroyed or aborted without
// a commit, it waits for its tasks and removes the temporary file.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "exporters/PngWriter.h"
#include "util/AtomicFile.h"
#include "util/WorkerPool.h"

namespace tavi::exporters {

class StreamedPng {
public:
    static constexpr size_t PIECE_BYTES = size_t(256) << 10;

    StreamedPng(tavi::util::WorkerPool* pool, size_t budgetBytes);
    ~StreamedPng() { abort(); }
    StreamedPng(const StreamedPng&) = delete;
    StreamedPng& operator=(const StreamedPng&) = delete;

    // The temporary file beside `path` and the PNG header; false when it cannot be made.
    bool open(const std::string& path, int width, int height);
    // The next `rowCount` rows of the image: top-down RGBA, width * 4 bytes each, in `rows`.
    void submit(std::vector<uint8_t> rows, int rowCount);
    // Waits for every band, ends the file and renames it into place (after an fsync when
    // `sync`); false, with nothing left under either name, when a band failed to deflate or to
    // be written or the rows did not add up to the image.
    bool commit(bool sync);
    // Waits for the tasks in flight and removes the temporary file; safe to repeat.
    void abort();
    // A band has failed already: the commit will fail, and further rows are wasted work.
    bool failed();

private:
    // Piece `index` of the file: `rowCount` rows from `first` in `rows`, shared with the other
    // pieces of its band.
    void deflatePiece(int index, std::shared_ptr<const std::vector<uint8_t>> rows, size_t first, int rowCount,
                      bool last);
    // Writes the bands that are due, in order, unless another worker is doing so.
    void writeDue(std::unique_lock<std::mutex>& lock);
    void waitForTasks();

    tavi::util::WorkerPool* pool;
    size_t budget;
    tavi::util::AtomicFile file;
    PngAssembler png{0, 0, {}};
    int width = 0, height = 0;
    int rowsSubmitted = 0, piecesSubmitted = 0;

    std::mutex mutex;  // guards what follows
    std::condition_variable changed;
    std::map<int, PngBand> deflated;  // finished pieces not yet written, by index
    int nextToWrite = 0;
    int tasksInFlight = 0;
    size_t pendingBytes = 0;  // pixels handed over whose band is not yet deflated
    bool writing = false;     // a worker is writing bands
    bool broken = false;
};

}  // namespace tavi::exporters
