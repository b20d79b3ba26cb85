// WorkerPool: a fixed set of worker threads that run submitted tasks in the order they were
// submitted (several at once, one per thread). The exports hand it the work that needs no GL
// context, deflating and writing files, while the GL thread renders on. Tasks must not throw
// and must not wait for tasks submitted after them; whoever needs a task's result waits for it
// by its own means (a counter and condition variable beside the data). A pool of zero threads
// runs every task at once inside submit(), on the caller's thread.
//
// Owns its threads: the destructor runs what is queued, then joins them. submit() from any
// thread, the constructor and destructor from the owner's.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tavi::util {

class WorkerPool {
public:
    explicit WorkerPool(int threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void submit(std::function<void()> task);
    int threads() const { return (int)workers.size(); }

    // The cores this process may run on (its affinity mask, so that taskset counts), at least 1.
    static int availableCores();

private:
    void work();

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> queue;
    bool stopping = false;
    std::vector<std::thread> workers;
};

}  // namespace tavi::util
