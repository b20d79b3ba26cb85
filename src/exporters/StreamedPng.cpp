#include "exporters/StreamedPng.h"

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
    rowsSubmitted = bandsSubmitted = 0;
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
    const int index = bandsSubmitted++;
    rowsSubmitted += rowCount;
    const bool last = rowsSubmitted >= height;
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return pendingBytes == 0 || pendingBytes + bytes <= budget; });
        pendingBytes += bytes;
        ++tasksInFlight;
    }
    // The task owns the rows; a copy of the std::function must stay cheap, so they are moved in
    // through a shared holder.
    auto held = std::make_shared<std::vector<uint8_t>>(std::move(rows));
    const auto task = [this, index, held, rowCount, last] { deflateBand(index, std::move(*held), rowCount, last); };
    if (pool)
        pool->submit(task);
    else
        task();
}

void StreamedPng::deflateBand(int index, std::vector<uint8_t> rows, int rowCount, bool last) {
    PngBand band;
    bool skip;
    {
        std::lock_guard<std::mutex> lock(mutex);
        skip = broken;
    }
    const size_t bytes = rows.size();
    if (!skip && rows.size() >= (size_t)rowCount * (size_t)width * 4) {
        try {
            band = deflatePngBand(rows.data(), width, rowCount, (size_t)width * 4, last);
        } catch (const std::bad_alloc&) {
            band = PngBand();
        }
    }
    std::vector<uint8_t>().swap(rows);
    std::unique_lock<std::mutex> lock(mutex);
    pendingBytes -= bytes;
    if (!band.ok) broken = true;
    if (!broken) deflated.emplace(index, std::move(band));
    writeDue(lock);
    --tasksInFlight;
    changed.notify_all();
}

void StreamedPng::writeDue(std::unique_lock<std::mutex>& lock) {
    if (writing) return;  // that worker will find this band before it stops
    writing = true;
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
