/*
 * Composes job-file lines as text, then parses each with parseJobFile and drops it when the result
 * differs from the job meant. The quoting here can stay simple because that check has the last
 * word. Exports on their own go through the same parser behind a dummy "item 1".
 */
#include "batch/JobLines.h"

#include <algorithm>

namespace kesto::batch {

namespace {

// Bytes from 0x80 up pass, so UTF-8 names are accepted. Without the cast a signed char such as
// 0xC3 would be negative and count as a control character.
bool writable(const std::string& text) {
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F || c == '"';
    });
}

// The line's single job has this load and the exports that the same exports alone give.
bool readsBack(const std::string& line, LoadKind kind, const std::string& path, uint32_t id,
               const std::string& exports) {
    const JobFile file = parseJobFile(line);
    std::string error;
    const std::optional<std::vector<BatchExport>> wanted = parseListedExports(exports, error);
    if (file.jobs.size() != 1 || !file.errors.empty() || !wanted) return false;
    const BatchJob& job = file.jobs[0];
    // Comparing the sizes here keeps the index in range for both lists below.
    if (job.kind != kind || job.path != path || job.id != id || job.exports.size() != wanted->size()) return false;
    for (size_t i = 0; i < wanted->size(); ++i)
        if (job.exports[i].word != (*wanted)[i].word || job.exports[i].animation != (*wanted)[i].animation) return false;
    return true;
}

}  // namespace

std::optional<std::vector<BatchExport>> parseListedExports(const std::string& exports, std::string& error) {
    const JobFile file = parseJobFile("item 1 " + exports);
    if (!file.errors.empty() || file.jobs.size() != 1) {
        // A newline in the text can give a second job without any error, as in "png\nitem 2 png".
        error = file.errors.empty() ? "the exports are more than one line" : file.errors[0].message;
        return std::nullopt;
    }
    return file.jobs[0].exports;
}

std::optional<std::string> modelJobLine(const std::string& path, const std::string& exports) {
    if (path.empty() || !writable(path)) return std::nullopt;
    // The path a b.m2 with exports png becomes: model "a b.m2" png.
    const bool quoted = path.find_first_of(" \t#") != std::string::npos;
    const std::string line = "model " + (quoted ? "\"" + path + "\"" : path) + " " + exports;
    if (!readsBack(line, LoadKind::Model, path, 0, exports)) return std::nullopt;
    return line;
}

std::optional<std::string> idJobLine(const char* load, uint32_t id, const std::string& name,
                                     const std::string& exports) {
    if (!writable(name)) return std::nullopt;
    const bool npc = std::string(load) == "npc";
    const std::string line = std::string(load) + " " + std::to_string(id) + " " + exports + "  # " + name;
    if (!readsBack(line, npc ? LoadKind::Npc : LoadKind::Item, {}, id, exports)) return std::nullopt;
    return line;
}

}  // namespace kesto::batch
