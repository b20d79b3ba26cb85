/*
 * Cuts each submitted band into numbered pieces, deflates them in whatever order the workers reach
 * them, and writes the results strictly by number. Finished pieces meet in a map under one mutex,
 * and whichever worker finds the next number there does the writing for the others. The owner
 * calls open(), then submit() until the rows add up to the height, then commit(); a failed piece
 * only sets a flag, which the commit turns into its result.
 */
#include "exporters/StreamedPng.h"

#include <algorithm>
#include <memory>
#include <new>
#include <utility>

namespace tavi::exporters {

StreamedPng::StreamedPng(tavi::util::WorkerPool* workerPool, size_t budgetBytes)
    : pool(workerPool), budget(budgetBytes) {}

bool StreamedPng::open(const std::string& path, int w, int h) {
    abort();
    width = w;
    height = h;
    rowsSubmitted = piecesSubmitted = 0;
    nextToWrite = 0;
    broken = false;
    if (w <= 0 || h <= 0 || !file.open(path)) return false;
    png = PngAssembler(w, h, [this](const uint8_t* data, size_t size) { return file.write(data, size); });
    if (png.begin()) return true;
    file.abort();
    return false;
}

void StreamedPng::submit(std::vector<uint8_t> rows, int rowCount) {
    const size_t bytes = rows.size();
    const size_t stride = (size_t)width * 4;
    // At width 1000 a row takes 4000 bytes, so a piece holds 262144 / 4000 = 65 rows and a band of
    // 128 rows becomes pieces of 65 and 63. Rows longer than PIECE_BYTES still get one row per
    // piece.
    const int pieceRows = (int)std::max<size_t>(1, PIECE_BYTES / stride);
    const int pieces = rowCount > 0 ? (rowCount + pieceRows - 1) / pieceRows : 0;
    const int firstRow = rowsSubmitted;
    rowsSubmitted += rowCount;
    {
        std::unique_lock<std::mutex> lock(mutex);
        // A band larger than the whole budget passes once nothing is pending; without the first
        // test it would wait forever.
        changed.wait(lock, [&] { return pendingBytes == 0 || pendingBytes + bytes <= budget; });
        pendingBytes += bytes;
        tasksInFlight += pieces;
    }
    // The band's pixels are freed with the last of its pieces; its bytes count as pending until
    // then.
    std::shared_ptr<const std::vector<uint8_t>> held(new std::vector<uint8_t>(std::move(rows)),
                                                     [this, bytes](const std::vector<uint8_t>* band) {
                                                         delete band;
                                                         // Locks the mutex itself, so the last reference must
                                                         // not be dropped by a thread already holding it. The
                                                         // notify at the end of deflatePiece() comes later
                                                         // and wakes a waiting submit().
                                                         std::lock_guard<std::mutex> lock(mutex);
                                                         pendingBytes -= bytes;
                                                     });
    for (int p = 0; p < pieces; ++p) {
        const int first = p * pieceRows, n = std::min(pieceRows, rowCount - first);
        const bool last = firstRow + first + n >= height;
        const int index = piecesSubmitted++;
        // The task hands its reference on, so that none outlives the piece's own call.
        auto task = [this, index, held, first, n, stride, last]() mutable {
            deflatePiece(index, std::move(held), (size_t)first * stride, n, last);
        };
        if (pool)
            pool->submit(std::move(task));
        else
            task();
    }
}

void StreamedPng::deflatePiece(int index, std::shared_ptr<const std::vector<uint8_t>> rows, size_t first,
                               int rowCount, bool last) {
    PngBand band;
    bool skip;
    {
        std::lock_guard<std::mutex> lock(mutex);
        skip = broken;
    }
    const size_t stride = (size_t)width * 4;
    if (!skip && rows->size() >= first + (size_t)rowCount * stride) {
        // An exception leaving here would skip the decrement of tasksInFlight that waitForTasks()
        // depends on, so running out of memory becomes a failed piece instead.
        try {
            band = deflatePngBand(rows->data() + first, width, rowCount, stride, last);
        } catch (const std::bad_alloc&) {
            band = PngBand();
        }
    }
    rows.reset();  // the last piece of a band frees its pixels (outside the lock below)
    std::unique_lock<std::mutex> lock(mutex);
    if (!band.ok) broken = true;
    if (!broken) deflated.emplace(index, std::move(band));
    writeDue(lock);
    // Counted down only after writeDue(), so once the count is zero no worker is still using the
    // file.
    --tasksInFlight;
    changed.notify_all();
}

void StreamedPng::writeDue(std::unique_lock<std::mutex>& lock) {
    if (writing) return;  // that worker will find this band before it stops
    writing = true;
    // If pieces finish in the order 2, 0, 1, piece 2 waits in the map, 0 is written alone, and 1
    // is followed by 2. Each lookup is repeated under the lock to catch pieces stored during the
    // unlocked write.
    for (auto it = deflated.find(nextToWrite); !broken && it != deflated.end(); it = deflated.find(nextToWrite)) {
        PngBand band = std::move(it->second);
        deflated.erase(it);
        lock.unlock();
        const bool ok = png.addBand(band);
        lock.lock();
        if (!ok) broken = true;
        ++nextToWrite;
    }
    if (broken) deflated.clear();
    writing = false;
}

void StreamedPng::waitForTasks() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return tasksInFlight == 0; });
}

bool StreamedPng::failed() {
    std::lock_guard<std::mutex> lock(mutex);
    return broken;
}

bool StreamedPng::commit(bool sync) {
    waitForTasks();
    // The order matters: the first failed test stops the chain, so the rename is reached only with
    // a complete image.
    const bool ok = !broken && file.isOpen() && rowsSubmitted == height && png.finish() && file.commit(sync);
    if (!ok) file.abort();
    return ok;
}

void StreamedPng::abort() {
    waitForTasks();
    file.abort();
    std::lock_guard<std::mutex> lock(mutex);
    deflated.clear();
}

}  // namespace tavi::exporters
