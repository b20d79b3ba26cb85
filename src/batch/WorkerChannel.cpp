#include "batch/WorkerChannel.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace kesto::batch {

using json = nlohmann::json;
using kesto::app::NameSearch;

namespace {

constexpr size_t MAX_MESSAGE_BYTES = 64u << 20;  // a job's result with thousands of files stays far below

const char* const FORM_NAMES[] = {"file", "sheet", "dir", "group"};

json nameJson(const std::optional<PlannedName>& planned) {
    if (!planned) return nullptr;
    const NameSearch& s = planned->search;
    return {{"form", FORM_NAMES[(int)s.form]}, {"path", s.path},      {"meta", s.withMetadata},
            {"tags", s.tags},                  {"ext", s.extension}, {"n", planned->number}};
}

std::optional<PlannedName> nameOf(const json& j, bool& ok) {
    if (j.is_null()) return std::nullopt;
    ok = j.is_object() && j.value("form", "").size() > 0 && j.contains("path") && j["path"].is_string() &&
         j.contains("n") && j["n"].is_number_unsigned() && j.contains("tags") && j["tags"].is_array();
    if (!ok) return std::nullopt;
    PlannedName p;
    const std::string form = j["form"].get<std::string>();
    int f = 0;
    while (f < 4 && form != FORM_NAMES[f]) ++f;
    if (f == 4) {
        ok = false;
        return std::nullopt;
    }
    p.search.form = (NameSearch::Form)f;
    p.search.path = j["path"].get<std::string>();
    p.search.withMetadata = j.value("meta", false);
    p.search.extension = j.value("ext", "");
    for (const json& t : j["tags"]) p.search.tags.push_back(t.is_string() ? t.get<std::string>() : std::string());
    p.number = j["n"].get<unsigned long long>();
    return p;
}

std::string dumped(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

bool WorkerChannel::send(const json& message) {
    const std::string line = dumped(message) + "\n";
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::send(fd, line.data() + done, line.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += (size_t)n;
    }
    return true;
}

void WorkerChannel::takeLines() {
    size_t start = 0;
    for (size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1)
        parsed.push_back(json::parse(pending.begin() + (long)start, pending.begin() + (long)nl, nullptr, false));
    pending.erase(0, start);
}

bool WorkerChannel::readSome(bool wait) {
    char buffer[65536];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, wait ? 0 : MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
    if (n <= 0 || pending.size() > MAX_MESSAGE_BYTES) return false;
    pending.append(buffer, (size_t)n);
    takeLines();
    return true;
}

bool WorkerChannel::receiveAvailable(std::vector<json>& messages) {
    const bool open = readSome(false);
    for (json& m : parsed) messages.push_back(std::move(m));
    parsed.clear();
    return open;
}

std::optional<json> WorkerChannel::receive() {
    while (parsed.empty())
        if (!readSome(true)) return std::nullopt;
    json m = std::move(parsed.front());
    parsed.pop_front();
    return m;
}

json jobMessage(size_t index, const BatchJob& job, const JobNames& names) {
    json list = json::array();
    for (const std::optional<PlannedName>& n : names.exports) list.push_back(nameJson(n));
    return {{"job", index}, {"line", job.line}, {"text", job.text}, {"names", list}};
}

std::optional<std::pair<BatchJob, JobNames>> readJobMessage(const json& m) {
    if (!m.is_object() || !m.contains("text") || !m["text"].is_string() || !m.contains("line") ||
        !m["line"].is_number_integer() || !m.contains("names") || !m["names"].is_array())
        return std::nullopt;
    const JobFile file = parseJobFile(m["text"].get<std::string>());
    if (file.jobs.size() != 1) return std::nullopt;
    std::pair<BatchJob, JobNames> out{file.jobs[0], {}};
    out.first.line = m["line"].get<int>();
    for (const json& n : m["names"]) {
        bool ok = true;
        out.second.exports.push_back(nameOf(n, ok));
        if (!ok) return std::nullopt;
    }
    return out;
}

json resultMessage(size_t index, const WorkerResult& r) {
    json files = json::array();
    for (const ManifestFile& f : r.files) files.push_back({{"path", f.path}, {"bytes", f.bytes}, {"sha256", f.sha256}});
    return {{"done", index},
            {"ok", r.report.ok},
            {"errors", r.report.errors},
            {"written", r.report.written},
            {"files", files},
            {"frames", r.report.doneFrames},
            {"seconds", r.report.seconds}};
}

std::optional<WorkerResult> readResultMessage(const json& m) {
    if (!m.is_object() || !m.contains("ok") || !m["ok"].is_boolean() || !m.contains("errors") ||
        !m["errors"].is_array() || !m.contains("written") || !m["written"].is_array() || !m.contains("files") ||
        !m["files"].is_array())
        return std::nullopt;
    WorkerResult r;
    r.report.ok = m["ok"].get<bool>();
    for (const json& e : m["errors"]) r.report.errors.push_back(e.is_string() ? e.get<std::string>() : std::string());
    for (const json& w : m["written"]) r.report.written.push_back(w.is_string() ? w.get<std::string>() : std::string());
    for (const json& f : m["files"])
        if (f.is_object() && f.value("path", "").size() > 0)
            r.files.push_back({f.value("path", ""), f.value("bytes", uint64_t(0)), f.value("sha256", "")});
    r.report.doneFrames = m.value("frames", 0);
    r.report.seconds = m.value("seconds", 0.0);
    return r;
}

}  // namespace kesto::batch
