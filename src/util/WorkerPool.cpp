/*
 * Workers sleep on one condition variable and take tasks from the front of a deque; the mutex
 * guards the deque and the stopping flag.
 */
#include "util/WorkerPool.h"

#include <sched.h>

namespace tavi::util {

WorkerPool::WorkerPool(int threads) {
    for (int i = 0; i < threads; ++i) workers.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Set under the lock, so that a worker cannot test the old value and then sleep through
        // the notification.
        stopping = true;
    }
    wake.notify_all();
    for (std::thread& t : workers) t.join();
}

void WorkerPool::submit(std::function<void()> task) {
    if (workers.empty()) {
        task();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        queue.push_back(std::move(task));
    }
    wake.notify_one();
}

void WorkerPool::work() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(mutex);
            wake.wait(lock, [this] { return stopping || !queue.empty(); });
            if (queue.empty()) return;  // stopping, and everything queued has run
            task = std::move(queue.front());
            queue.pop_front();
        }
        // Runs with the lock released, so other workers can take tasks meanwhile and a task may
        // itself call submit.
        task();
    }
}

int WorkerPool::availableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
    // hardware_concurrency may return 0 when the count is unknown, hence the fallback to 1.
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? (int)n : 1;
}

}  // namespace tavi::util
