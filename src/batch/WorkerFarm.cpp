/*
 * Runs a list of jobs on child processes, each tied to the parent by a socket pair, from one poll
 * loop in the calling thread. A turn of the loop hands jobs to ready, idle workers, waits until a
 * channel has data or closes, applies the messages read and then starts the replacements asked
 * for. A job leaves the loop through its answer or through the loss of its worker; both raise
 * `finished`, and the loop ends when that reaches the number of jobs. Closing a worker's channel
 * is what tells it to end.
 */
#include "batch/WorkerFarm.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "batch/BatchWorker.h"

namespace kesto::batch {

namespace {

using json = nlohmann::json;

// A null channel marks a worker already closed or lost; it stays in the list until waitAndRead
// erases it, so loops over the list skip it.
struct Worker {
    pid_t pid = -1;
    std::unique_ptr<WorkerChannel> channel;
    bool ready = false;
    bool busy = false;
    size_t job = 0;
};

// fork + exec of `argv` with the worker's side of a fresh socket on WORKER_CHANNEL_FD.
bool startWorker(const std::vector<std::string>& argv, Worker& w) {
    int sockets[2];
    // Close-on-exec keeps the parent's ends out of workers started later; a copy held there would
    // keep the other worker from seeing its channel close.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) return false;
    // Built before the fork, because allocating memory in the child is not async-signal-safe.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {  // only async-signal-safe calls until exec
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);  // the parent died before the line above
        // dup2 clears close-on-exec on the copy but does nothing when both numbers are equal, so
        // in that case the flag is cleared by hand.
        if (sockets[1] == WORKER_CHANNEL_FD) ::fcntl(WORKER_CHANNEL_FD, F_SETFD, 0);
        else ::dup2(sockets[1], WORKER_CHANNEL_FD);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(sockets[1]);
    if (pid < 0) {
        ::close(sockets[0]);
        return false;
    }
    // Success means only that the fork worked: a failed exec shows up later as a closed channel
    // and exit code 127.
    w.pid = pid;
    w.channel = std::make_unique<WorkerChannel>(sockets[0]);
    return true;
}

// How a finished worker ended, in a few words; reaps it.
std::string endOf(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        const char* name = ::sigdescr_np(sig);
        return "signal " + std::to_string(sig) + (name ? std::string(", ") + name : std::string());
    }
    return "exit code " + std::to_string(WEXITSTATUS(status));
}

}  // namespace

class WorkerFarm::Impl {
public:
    Impl(const std::vector<std::string>& argv, const FarmEvents& events) : argv(argv), events(events) {}
    ~Impl() { finish(); }

    void start(int workers) {
        count = workers;
        for (int i = 0; i < count; ++i) spawn();
    }

    std::string run(const std::vector<FarmJob>& work) {
        jobs = work;
        std::string failure;
        while (finished < jobs.size()) {
            // The list can empty with jobs left, for example when the last worker went before its
            // job reached it. Workers are then started one at a time until the start failures pass
            // the limit: with a count of 4 that is 2 * 4 + 2 = 10, so the eleventh ends the run.
            if (workers.empty()) {
                // Workers that keep ending before they are ready will not run the rest either.
                if (everReady && left() && startFailures <= 2 * count + 2 && spawn()) continue;
                failure = fatal.empty() ? "the worker processes ended before they were ready" : fatal;
                break;
            }
            handOut();
            waitAndRead();
            // Started only after the passes over `workers`, since growing the vector during one
            // would invalidate the reference in use.
            for (; replacements > 0; --replacements) spawn();
        }
        finish();
        return failure;
    }

    // Every worker told to end (its channel closed) and collected.
    void finish() {
        // All channels are closed before the first wait, so the workers can wind down side by
        // side. Calling this again, as the destructor does after a run, finds both lists empty.
        for (Worker& w : workers) closeWorker(w);
        workers.clear();
        for (pid_t pid : ending) endOf(pid);
        ending.clear();
    }

private:
    bool spawn() {
        Worker w;
        if (!startWorker(argv, w)) return false;
        workers.push_back(std::move(w));
        return true;
    }

    bool left() const { return next < jobs.size() || !returned.empty(); }

    void handOut() {
        for (Worker& w : workers) {
            if (!w.ready || w.busy || !w.channel) continue;
            // Jobs still running elsewhere are no reason to keep this worker: if their worker dies
            // they are reported as lost, not run again.
            if (next >= jobs.size() && returned.empty()) {
                closeWorker(w);  // nothing left for it
                continue;
            }
            if (!returned.empty()) {
                w.job = returned.back();
                returned.pop_back();
            } else {
                w.job = next++;
            }
            // A worker gone before it got the job leaves it to another; its end is seen by poll.
            if (w.channel->send(jobMessage(w.job, *jobs[w.job].job, *jobs[w.job].names))) w.busy = true;
            else returned.push_back(w.job);
        }
    }

    // It ends on the closed channel; reaped at the end of the run.
    void closeWorker(Worker& w) {
        if (!w.channel) return;
        ::close(w.channel->descriptor());
        w.channel.reset();
        // Waiting for the process here would stall the loop while other workers still run.
        ending.push_back(w.pid);
    }

    void waitAndRead() {
        std::vector<pollfd> fds;
        for (const Worker& w : workers)
            if (w.channel) fds.push_back({w.channel->descriptor(), POLLIN, 0});
        // An interrupted poll also ends up here; the run loop simply comes round again.
        if (fds.empty() || ::poll(fds.data(), fds.size(), -1) < 0) {
            std::erase_if(workers, [](const Worker& w) { return !w.channel; });
            return;
        }
        for (Worker& w : workers) {
            if (!w.channel) continue;
            std::vector<json> messages;
            // Tried on each open channel, whatever poll said of it: the read does not block, and a
            // quiet one yields nothing.
            const bool open = w.channel->receiveAvailable(messages);
            // Messages are applied before the loss, so a worker that answered and then ended has
            // its job counted as done.
            for (const json& m : messages) take(w, m);
            if (!open) lose(w);
        }
        std::erase_if(workers, [](const Worker& w) { return !w.channel; });
    }

    void take(Worker& w, const json& m) {
        if (m.is_object() && m.contains("ready")) {
            w.ready = everReady = true;
            if (events.onReady) events.onReady(m.value("gl", ""), m.value("startup", 0.0), m.value("game", 0.0));
        } else if (m.is_object() && m.contains("fatal")) {
            fatal = m.value("fatal", "");
        } else if (std::optional<WorkerResult> r = readResultMessage(m); r && w.busy) {
            // An answer counts only while a job is out, so a second one cannot raise `finished`
            // again.
            w.busy = false;
            ++finished;
            if (events.onDone) events.onDone(w.job, *r);
        }
    }

    void lose(Worker& w) {
        ::close(w.channel->descriptor());
        w.channel.reset();
        // Reaped at once, so this pid must not go to `ending` too, where it would be waited for
        // twice.
        const std::string why = endOf(w.pid);
        if (!w.ready) ++startFailures;
        if (!w.busy) return;
        ++finished;
        if (events.onLost) events.onLost(w.job, why);
        if (left()) ++replacements;
    }

    // A copy of the list, but the jobs and names it points to must outlive the run.
    std::vector<FarmJob> jobs;
    const std::vector<std::string> argv;
    const FarmEvents events;
    int count = 0;
    std::vector<Worker> workers;
    std::vector<pid_t> ending;     // channels closed, not yet reaped
    std::vector<size_t> returned;  // jobs whose worker was gone before it got them
    // `next` is the first job not yet taken from the list; `finished` counts answered and lost
    // jobs alike.
    size_t next = 0, finished = 0;
    int replacements = 0, startFailures = 0;
    bool everReady = false;
    std::string fatal;
};

WorkerFarm::WorkerFarm(const std::vector<std::string>& argv, const FarmEvents& events)
    : impl(std::make_unique<Impl>(argv, events)) {}

// Defined here, where Impl is complete, as the deleter of unique_ptr needs.
WorkerFarm::~WorkerFarm() = default;

void WorkerFarm::start(int workers) { impl->start(workers); }

std::string WorkerFarm::run(const std::vector<FarmJob>& jobs) { return impl->run(jobs); }

std::string ownExecutable() {
    char path[4096];
    // readlink adds no terminator; asking for one byte less than the buffer leaves room for it.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    path[n] = '\0';
    return path;
}

}  // namespace kesto::batch
