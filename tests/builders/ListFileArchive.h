// writeArchiveWithListFile: an MPQ archive whose "(listfile)" holds exactly the given bytes, for
// tests of what a hostile or damaged list file does (blank lines, names no tool would write).
// StormLib writes list files only from the names it was given and refuses "(listfile)" as a
// name, so the bytes are stored under a stand-in name through MpqBuilder and the stand-in's
// hash-table entry is then moved to the slot of "(listfile)" (name hashes and table encryption
// as the MPQ format defines them). Values only; test thread.
//
//   ASSERT_TRUE(qvtest::writeArchiveWithListFile(dir.str() + "/model.MPQ", std::string(1 << 20, '\n')));
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qvtest {

// `files` are added as MpqBuilder adds them (not listed anywhere but in `listBytes`, if there).
// False, with one line on stderr, when the archive cannot be written or patched.
bool writeArchiveWithListFile(const std::string& path, std::string_view listBytes,
                              const std::vector<std::pair<std::string, std::string>>& files = {});

}  // namespace qvtest
