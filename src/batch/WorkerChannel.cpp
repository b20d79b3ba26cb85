/*
 * Turns jobs and their results into JSON lines and back, and moves those lines over a socket
 * descriptor. Sending serialises one value and writes it with a newline; receiving gathers bytes
 * in `pending`, cuts them at newlines and queues the parsed values in `parsed`, which the blocking
 * and the non-blocking receive both draw from. The message builders write paths and other free
 * text as hex, and the matching readers check the shape before use, giving nullopt for a message
 * that does not fit.
 */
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

// Indexed by the number of a NameSearch::Form when writing and turned back into one by position
// when reading, so the order must follow that enum, and nameOf's bound of 4 must follow the length
// of this list.
const char* const FORM_NAMES[] = {"file", "sheet", "dir", "group"};

// Text of any bytes (job lines and paths are outside input, not always UTF-8, which JSON
// strings must be) as hex digits, and back; nullopt for a string that is no such hex.
std::string hex(const std::string& bytes) {
    static const char DIGITS[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out += DIGITS[c >> 4];
        out += DIGITS[c & 15];
    }
    return out;
}

// Two digits make one byte: "2f41" gives 2 * 16 + 15 = 47, '/', then 4 * 16 + 1 = 65, 'A'. Only
// the lowercase digits hex() writes are accepted, and an odd length is refused first, so s[i + 1]
// stays inside the string.
std::optional<std::string> unhex(const json& j) {
    if (!j.is_string()) return std::nullopt;
    const std::string& s = j.get_ref<const std::string&>();
    if (s.size() % 2) return std::nullopt;
    const auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
    std::string out;
    for (size_t i = 0; i < s.size(); i += 2) {
        const int hi = digit(s[i]), lo = digit(s[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += char(hi * 16 + lo);
    }
    return out;
}

json hexList(const std::vector<std::string>& list) {
    json out = json::array();
    for (const std::string& s : list) out.push_back(hex(s));
    return out;
}

// On failure `into` keeps the items decoded before the bad one, so callers drop the whole object.
bool unhexList(const json& j, std::vector<std::string>& into) {
    if (!j.is_array()) return false;
    for (const json& item : j) {
        std::optional<std::string> s = unhex(item);
        if (!s) return false;
        into.push_back(std::move(*s));
    }
    return true;
}

json nameJson(const std::optional<PlannedName>& planned) {
    if (!planned) return nullptr;
    const NameSearch& s = planned->search;
    return {{"form", FORM_NAMES[(int)s.form]}, {"path", hex(s.path)},      {"meta", s.withMetadata},
            {"tags", hexList(s.tags)},         {"ext", hex(s.extension)}, {"n", planned->number}};
}

// An empty result has two meanings, told apart by `ok`: true for a JSON null, an export with no
// planned name, and false for an entry that does not fit.
std::optional<PlannedName> nameOf(const json& j, bool& ok) {
    ok = j.is_null();
    if (!j.is_object() || !j.contains("form") || !j.contains("n") || !j["n"].is_number_unsigned()) return std::nullopt;
    PlannedName p;
    const std::string form = j["form"].is_string() ? j["form"].get<std::string>() : std::string();
    int f = 0;
    while (f < 4 && form != FORM_NAMES[f]) ++f;
    // A missing key becomes a JSON null here, which unhex refuses, so path and ext are required,
    // as tags are below.
    std::optional<std::string> path = unhex(j.value("path", json())), ext = unhex(j.value("ext", json()));
    if (f == 4 || !path || !ext || !unhexList(j.value("tags", json()), p.search.tags)) return std::nullopt;
    p.search.form = (NameSearch::Form)f;
    p.search.path = std::move(*path);
    p.search.extension = std::move(*ext);
    p.search.withMetadata = j.value("meta", false);
    p.number = j["n"].get<unsigned long long>();
    ok = true;
    return p;
}

// The replace handler substitutes bytes that are not UTF-8, where the default one would throw.
// Line breaks inside strings come out escaped, so the newline send adds is the only one in a
// message.
std::string dumped(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

bool WorkerChannel::send(const json& message) {
    const std::string line = dumped(message) + "\n";
    size_t done = 0;
    while (done < line.size()) {
        // A stream socket may take only part of the line, so `done` moves on by what was accepted.
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE.
        const ssize_t n = ::send(fd, line.data() + done, line.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += (size_t)n;
    }
    return true;
}

// A line that is not valid JSON is queued as a discarded value, not thrown; it is no object, so
// the message readers refuse it. The tail after the last newline stays in `pending` for the next
// read.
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
    // Between reads `pending` holds one unfinished line, so the limit bounds a single message;
    // past it the channel is treated as closed.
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
    // A read can succeed without completing a line, hence the loop. Lines already queued are given
    // out before the socket is read again.
    while (parsed.empty())
        if (!readSome(true)) return std::nullopt;
    json m = std::move(parsed.front());
    parsed.pop_front();
    return m;
}

json jobMessage(size_t index, const BatchJob& job, const JobNames& names) {
    json list = json::array();
    // An export without a planned name still takes its place, as null, so positions match on the
    // other side.
    for (const std::optional<PlannedName>& n : names.exports) list.push_back(nameJson(n));
    return {{"job", index}, {"line", job.line}, {"text", hex(job.text)}, {"names", list}};
}

std::optional<std::pair<BatchJob, JobNames>> readJobMessage(const json& m) {
    if (!m.is_object() || !m.contains("line") || !m["line"].is_number_integer() || !m.contains("names") ||
        !m["names"].is_array())
        return std::nullopt;
    const std::optional<std::string> text = unhex(m.value("text", json()));
    if (!text) return std::nullopt;
    // The text is read as a job file of its own and must give exactly one job; the line number is
    // then taken from the message, since this text does not carry its place in the real job file.
    const JobFile file = parseJobFile(*text);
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
    for (const ManifestFile& f : r.files)
        files.push_back({{"path", hex(f.path)}, {"bytes", f.bytes}, {"sha256", f.sha256}});
    return {{"done", index},
            {"ok", r.report.ok},
            {"errors", hexList(r.report.errors)},
            {"written", hexList(r.report.written)},
            {"files", files},
            {"frames", r.report.doneFrames},
            {"seconds", r.report.seconds}};
}

std::optional<WorkerResult> readResultMessage(const json& m) {
    WorkerResult r;
    // The object test has to come first: value() throws on anything that is not an object.
    if (!m.is_object() || !m.contains("ok") || !m["ok"].is_boolean() || !m.contains("files") || !m["files"].is_array() ||
        !unhexList(m.value("errors", json()), r.report.errors) || !unhexList(m.value("written", json()), r.report.written))
        return std::nullopt;
    r.report.ok = m["ok"].get<bool>();
    for (const json& f : m["files"]) {
        std::optional<std::string> path = f.is_object() ? unhex(f.value("path", json())) : std::nullopt;
        if (!path || !f.contains("bytes") || !f["bytes"].is_number_unsigned() || !f.contains("sha256") ||
            !f["sha256"].is_string())
            return std::nullopt;
        r.files.push_back({std::move(*path), f["bytes"].get<uint64_t>(), f["sha256"].get<std::string>()});
    }
    r.report.doneFrames = m.value("frames", 0);
    r.report.seconds = m.value("seconds", 0.0);
    return r;
}

}  // namespace kesto::batch
