// JobLines: job-file lines written for listed entries (--list ... --as-jobs "<exports>"), so
// that a whole game's job file is one command. A line is printed only when it reads back
// (parseJobFile) as the job it stands for: a model path is quoted when it holds a blank or a
// "#"; an entry whose name cannot be written in the grammar (a control character, a double
// quote, a path that is an export word) gets no line. NPC and item lines carry the entry's
// name as a comment. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "batch/BatchJobs.h"

namespace kesto::batch {

// The exports of --as-jobs checked as a job line's exports; nullopt with the reason in `error`.
std::optional<std::vector<BatchExport>> parseListedExports(const std::string& exports, std::string& error);

// "model <path> <exports>"; nullopt when the path cannot be written as one word of a job line.
std::optional<std::string> modelJobLine(const std::string& path, const std::string& exports);
// "npc <id> <exports>  # <name>" (load "npc" or "item"); nullopt when the name cannot stand in
// a comment of a job line.
std::optional<std::string> idJobLine(const char* load, uint32_t id, const std::string& name,
                                     const std::string& exports);

}  // namespace kesto::batch
