// WorkerChannel: the messages between quorvane-batch and its worker processes, one JSON object
// per line over a local socket, and the encoding of what they carry (a job with its planned
// names; what the job did). The worker gets its job as text, which reads back as the same job
// (BatchJobs.h), with the job file's line number.
//
//   worker -> parent  {"ready":..., "gl":..., "startup":s, "game":s} | {"fatal":"why"} | {"done":k, ...}
//   parent -> worker  {"job":k, "line":n, "text":"...", "names":[...]}; closing the socket ends it
//
// One channel per socket, used by one thread.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "batch/BatchRunner.h"
#include "batch/Manifest.h"
#include "batch/NamePlan.h"

namespace kesto::batch {

class WorkerChannel {
public:
    explicit WorkerChannel(int fd) : fd(fd) {}

    // The whole message or nothing; false when the other side is gone.
    bool send(const nlohmann::json& message);
    // The next message, waiting for it; nullopt once the other side closed the socket.
    std::optional<nlohmann::json> receive();
    // Reads what the socket holds now (call when poll says it is readable) into `messages`;
    // false once the other side closed it.
    bool receiveAvailable(std::vector<nlohmann::json>& messages);
    int descriptor() const { return fd; }

private:
    // Complete lines of `pending` parsed into `parsed`.
    void takeLines();
    // One read (blocking when `wait`); false once the other side closed the socket.
    bool readSome(bool wait);

    int fd;
    std::string pending;
    std::deque<nlohmann::json> parsed;
};

// What a worker reports of one job: its report and the files it wrote.
struct WorkerResult {
    JobReport report;
    std::vector<ManifestFile> files;
};

nlohmann::json jobMessage(size_t index, const BatchJob& job, const JobNames& names);
// The job and names of a job message; nullopt for one that is not.
std::optional<std::pair<BatchJob, JobNames>> readJobMessage(const nlohmann::json& message);
nlohmann::json resultMessage(size_t index, const WorkerResult& result);
std::optional<WorkerResult> readResultMessage(const nlohmann::json& message);

}  // namespace kesto::batch
