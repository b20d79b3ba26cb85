/*
 * Turns job records and name plans into JSON lines and back, and measures the files they name.
 * manifestLine and planLine produce the text that ManifestWriter appends; parseManifest reverses
 * this and checks the type and range of the fields it keeps. describeFiles supplies the paths,
 * sizes and digests of a record, while filesStillThere later compares sizes only and does not hash
 * again. Both kinds of line carry the same format key, and the presence of "plan" tells them
 * apart.
 */
#include "batch/Manifest.h"

#include <fcntl.h>
#include <nettle/sha2.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>

namespace kesto::batch {

namespace fs = std::filesystem;
using tavi::util::Outcome;

namespace {

constexpr const char* FORMAT_KEY = "quorvane_batch_manifest";
// parseManifest compares for equality, so a new number here makes it refuse every manifest written
// with the old one.
constexpr int FORMAT_VERSION = 1;

// Job text comes from outside: bytes that are no UTF-8 become U+FFFD in the record (such a job
// then differs from its record and runs again on resume).
std::string dumped(const nlohmann::ordered_json& value) {
    // Indent -1 keeps the value on one line, and newlines inside strings come out escaped, so the
    // reader can split the text at newlines. The default error handler would throw on bytes that
    // are not UTF-8.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Only lower case passes, the form sha256OfFile writes: 32 bytes at two digits each.
bool isHexDigest(const std::string& s) {
    return s.size() == 64 && std::all_of(s.begin(), s.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// Looks at whole path components of the text, so "a..b/x.png" passes and "a/../x.png" does not.
// The path need not exist.
bool safeRelative(const std::string& path) {
    const fs::path p(path);
    return !path.empty() && !p.is_absolute() &&
           std::none_of(p.begin(), p.end(), [](const fs::path& part) { return part == ".."; });
}

std::optional<ManifestFile> fileOf(const nlohmann::json& f) {
    if (!f.is_object()) return std::nullopt;
    const auto path = f.find("path"), bytes = f.find("bytes"), sha = f.find("sha256");
    // The types are checked before get, which throws on a wrong one. A negative or fractional byte
    // count is not an unsigned number and is refused.
    if (path == f.end() || !path->is_string() || bytes == f.end() || !bytes->is_number_unsigned() ||
        sha == f.end() || !sha->is_string())
        return std::nullopt;
    ManifestFile file{path->get<std::string>(), bytes->get<uint64_t>(), sha->get<std::string>()};
    // A record names files below the output folder, never outside it.
    if (!safeRelative(file.path) || !isHexDigest(file.sha256)) return std::nullopt;
    return file;
}

std::optional<int> lineNumber(const nlohmann::json& j) {
    const auto number = j.find("line");
    if (number == j.end() || !number->is_number_integer()) return std::nullopt;
    const int64_t n = number->get<int64_t>();
    if (n < 1 || n > INT32_MAX) return std::nullopt;
    return (int)n;
}

// On false, the entries before the bad one are already in `into`; parseManifest then discards its
// whole contents.
bool planOf(const nlohmann::json& plan, std::vector<ManifestPlanEntry>& into) {
    if (!plan.is_array()) return false;
    for (const nlohmann::json& e : plan) {
        if (!e.is_object() || !e.contains("job") || !e["job"].is_string() || !e.contains("files") ||
            !e["files"].is_array())
            return false;
        const std::optional<int> line = lineNumber(e);
        if (!line) return false;
        ManifestPlanEntry entry{*line, e["job"].get<std::string>(), {}};
        for (const nlohmann::json& f : e["files"]) {
            if (!f.is_string() || !safeRelative(f.get<std::string>())) return false;
            entry.files.push_back(f.get<std::string>());
        }
        into.push_back(std::move(entry));
    }
    return true;
}

std::optional<ManifestRecord> recordOf(const nlohmann::json& j) {
    const auto job = j.find("job"), status = j.find("status"), files = j.find("files"),
               seconds = j.find("seconds"), error = j.find("error");
    const std::optional<int> n = lineNumber(j);
    if (!n || job == j.end() || !job->is_string() ||
        status == j.end() || !status->is_string() || files == j.end() || !files->is_array() ||
        seconds == j.end() || !seconds->is_number() || error == j.end() || !error->is_string())
        return std::nullopt;
    const std::string state = status->get<std::string>();
    // Any other status refuses the record, so `done` below can be a plain comparison.
    if (state != "done" && state != "failed") return std::nullopt;
    ManifestRecord r;
    r.line = *n;
    r.job = job->get<std::string>();
    r.done = state == "done";
    r.seconds = seconds->get<double>();
    r.error = error->get<std::string>();
    for (const nlohmann::json& f : *files) {
        std::optional<ManifestFile> file = fileOf(f);
        if (!file) return std::nullopt;
        r.files.push_back(std::move(*file));
    }
    return r;
}

}  // namespace

std::string manifestLine(const ManifestRecord& r) {
    nlohmann::ordered_json j;
    j[FORMAT_KEY] = FORMAT_VERSION;
    j["line"] = r.line;
    j["job"] = r.job;
    j["status"] = r.done ? "done" : "failed";
    j["files"] = nlohmann::ordered_json::array();
    for (const ManifestFile& f : r.files) j["files"].push_back({{"path", f.path}, {"bytes", f.bytes}, {"sha256", f.sha256}});
    // Rounds to milliseconds: 0.41234 becomes 412.34, then 412, then 0.412.
    j["seconds"] = std::round(r.seconds * 1000.0) / 1000.0;
    j["error"] = r.error;
    return dumped(j) + "\n";
}

std::string planLine(const std::vector<ManifestPlanEntry>& planned) {
    nlohmann::ordered_json j;
    j[FORMAT_KEY] = FORMAT_VERSION;
    j["plan"] = nlohmann::ordered_json::array();
    for (const ManifestPlanEntry& e : planned) j["plan"].push_back({{"line", e.line}, {"job", e.job}, {"files", e.files}});
    return dumped(j) + "\n";
}

std::optional<ManifestContents> parseManifest(const std::string& text, std::string& error) {
    ManifestContents contents;
    size_t pos = 0;
    int number = 0;
    // Handles only text that ends in a newline: "A\nB\nC" parses A and B and leaves C. An empty
    // text gives empty contents and no error, but an empty line is refused.
    for (size_t nl; (nl = text.find('\n', pos)) != std::string::npos; pos = nl + 1) {
        ++number;
        // With exceptions off, bad JSON gives a discarded value, which is no object and so fails
        // the test below.
        const nlohmann::json j = nlohmann::json::parse(text.begin() + (long)pos, text.begin() + (long)nl, nullptr, false);
        const auto format = j.is_object() ? j.find(FORMAT_KEY) : j.end();
        bool ours = j.is_object() && format != j.end() && format->is_number_integer() &&
                    format->get<int64_t>() == FORMAT_VERSION;
        if (ours && j.contains("plan")) {
            // Entries are added to those of earlier plan lines, since several runs may have
            // appended to one file.
            ours = planOf(j["plan"], contents.planned);
        } else if (ours) {
            std::optional<ManifestRecord> r = recordOf(j);
            ours = r.has_value();
            if (r) contents.records.push_back(std::move(*r));
        }
        if (!ours) {
            error = "line " + std::to_string(number) + " is no record of a quorvane-batch manifest";
            return std::nullopt;
        }
    }
    return contents;  // what follows the last newline was cut off mid-line
}

std::string sha256OfFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    sha256_ctx ctx;
    sha256_init(&ctx);
    // Reading in pieces of 64 KiB keeps memory use independent of the file's size.
    std::vector<uint8_t> buffer(1u << 16);
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        // A read interrupted by a signal is repeated. Any other error clears `ok`, so the digest
        // of a partly read file is never returned; 0 is the end of the file.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        sha256_update(&ctx, (size_t)n, buffer.data());
    }
    ::close(fd);
    if (!ok) return {};
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&ctx, sizeof digest, digest);
    static const char HEX[] = "0123456789abcdef";
    std::string hex;
    for (uint8_t b : digest) {
        // High half first: 0x9f gives "9", then "f".
        hex += HEX[b >> 4];
        hex += HEX[b & 15];
    }
    return hex;
}

std::vector<ManifestFile> describeFiles(const std::vector<std::string>& written, const std::string& outDir) {
    std::vector<std::string> paths;
    for (const std::string& w : written) {
        std::error_code ec;
        // symlink_status does not follow links, so a link to a folder is kept as one path and not
        // walked. A missing path also lands in the list and is dropped when file_size fails below.
        if (!fs::is_directory(fs::symlink_status(w, ec))) {
            paths.push_back(w);
            continue;
        }
        // increment reports through `ec` where ++ would throw; an error ends the walk and keeps
        // the files found so far.
        for (fs::recursive_directory_iterator it(w, ec), end; !ec && it != end; it.increment(ec))
            if (it->is_regular_file(ec)) paths.push_back(it->path().string());
    }
    // Directory order is unspecified; sorting gives the same record for the same files.
    std::sort(paths.begin(), paths.end());
    std::vector<ManifestFile> files;
    // Both sides are made canonical before the comparison, otherwise a link in the output folder's
    // path could yield names that begin with "..".
    const fs::path root = fs::weakly_canonical(outDir);
    for (const std::string& p : paths) {
        std::error_code ec;
        const uint64_t bytes = fs::file_size(p, ec);
        if (ec) continue;
        files.push_back({fs::weakly_canonical(p).lexically_relative(root).generic_string(), bytes, sha256OfFile(p)});
    }
    return files;
}

// A record without files passes. An error while reading a file's state counts as the file being
// gone.
bool filesStillThere(const ManifestRecord& record, const std::string& outDir) {
    for (const ManifestFile& f : record.files) {
        std::error_code ec;
        const fs::path p = fs::path(outDir) / f.path;
        if (!fs::is_regular_file(p, ec) || fs::file_size(p, ec) != f.bytes || ec) return false;
    }
    return true;
}

ManifestWriter::~ManifestWriter() {
    if (fd >= 0) ::close(fd);
}

Outcome ManifestWriter::open(const std::string& file) {
    path = file;
    // There is no O_TRUNC, so the records of earlier runs stay. O_APPEND puts each write at the
    // current end of the file, also when another process has added lines.
    fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return Outcome::failure("cannot write the manifest " + file + ": " + std::strerror(errno));
    return Outcome::ok();
}

Outcome ManifestWriter::appendLine(const std::string& line) {
    size_t done = 0;
    // Goes round again only after an interruption or a short write: if 300 of 500 bytes were
    // taken, the next call writes the last 200.
    while (done < line.size()) {
        const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write of 0 bytes also counts as a failure, since repeating it might never end.
        if (n <= 0) return Outcome::failure("cannot write the manifest " + path + ": " + std::strerror(errno));
        done += (size_t)n;
    }
    return Outcome::ok();
}

}  // namespace kesto::batch
