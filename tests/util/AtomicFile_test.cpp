// The temporary files that writers leave when they die before their commit: a new run removes
// those of this host whose writer is gone, in the folder and the folders directly inside it,
// and leaves everything else — a live writer's file, another host's, names of other patterns,
// links, and what lies deeper.
#include "util/AtomicFile.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "minigl/mg_file.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// A child process begins an atomic write of `path`, writes a little and stays (until `release`
// is written to) or dies at once without a commit. Returns the temporary file's name.
std::string temporaryOfChild(const std::string& path, int* release) {
    int ready[2], hold[2];
    if (::pipe(ready) != 0 || ::pipe(hold) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        ::close(hold[1]);
        mg_file_atomic_t f;
        if (!mg_file_atomic_begin(&f, path.c_str()) || !mg_file_atomic_write(&f, "part", 4)) ::_exit(1);
        const std::string name = fs::path(f.temp_path).filename().string();
        (void)!::write(ready[1], name.data(), name.size());
        ::close(ready[1]);
        char c;
        if (release) (void)!::read(hold[0], &c, 1);
        ::_exit(0);  // no commit, no abort: the file stays behind as after a kill
    }
    ::close(ready[1]);
    ::close(hold[0]);
    std::string name;
    char buf[256];
    for (ssize_t n; (n = ::read(ready[0], buf, sizeof buf)) > 0;) name.append(buf, size_t(n));
    ::close(ready[0]);
    if (release) {
        *release = hold[1];
    } else {
        ::close(hold[1]);
        ::waitpid(child, nullptr, 0);
    }
    return name;
}

std::vector<std::string> filesBelow(const fs::path& root) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (!e.is_directory() || e.is_symlink()) names.push_back(e.path().lexically_relative(root).string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(AbandonedTemporaryFiles, OnlyThoseOfDeadWritersOnThisHostAreRemoved) {
    qvtest::TempDir dir;
    fs::create_directories(dir.path() / "Wolf" / "deeper");
    const std::string dead = temporaryOfChild(dir.str() + "/Wolf.imr", nullptr);
    const std::string deadInFolder = temporaryOfChild(dir.str() + "/Wolf/Wolf.gltf", nullptr);
    const std::string deadDeeper = temporaryOfChild(dir.str() + "/Wolf/deeper/Wolf.bin", nullptr);
    int release = -1;
    const std::string live = temporaryOfChild(dir.str() + "/Wolf/Wolf.bin", &release);
    ASSERT_FALSE(dead.empty() || deadInFolder.empty() || deadDeeper.empty() || live.empty());
    // The dead writer's name with another host in it: its process cannot be asked.
    const size_t hostAt = dead.find(".qvtmp~") + 7;
    const std::string otherHost = dead.substr(0, hostAt) + "elsewhere" + dead.substr(dead.find('~', hostAt));
    const std::string kept[] = {otherHost, "Wolf.png", "Wolf.png.qvtmp~broken", "link" + dead.substr(4)};
    for (const std::string& name : {kept[0], kept[1], kept[2]}) dir.write(name, "whole");
    fs::create_symlink(dir.str() + "/Wolf.png", dir.path() / kept[3]);

    EXPECT_EQ(tavi::util::removeAbandonedTemporaryFiles(dir.str()), 2u);
    std::vector<std::string> want = {"Wolf/" + live, "Wolf/deeper/" + deadDeeper};
    for (const std::string& name : kept) want.push_back(name);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(filesBelow(dir.path()), want);

    ::close(release);  // the live writer ends now; a later run clears its file too
    ::wait(nullptr);
    EXPECT_EQ(tavi::util::removeAbandonedTemporaryFiles(dir.str()), 1u);
}

// A writer that has ended but is not collected yet (a zombie, as an orphan stays where the
// init of a container does not reap) writes no more: its file goes too.
TEST(AbandonedTemporaryFiles, AWriterThatEndedButIsNotCollectedCountsAsGone) {
    qvtest::TempDir dir;
    const pid_t child = ::fork();
    if (child == 0) {
        mg_file_atomic_t f;
        if (!mg_file_atomic_begin(&f, (dir.str() + "/Wolf.imr").c_str())) ::_exit(1);
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    siginfo_t info = {};
    ASSERT_EQ(::waitid(P_PID, (id_t)child, &info, WEXITED | WNOWAIT), 0);  // ended, left a zombie
    ASSERT_EQ(info.si_status, 0);
    EXPECT_EQ(tavi::util::removeAbandonedTemporaryFiles(dir.str()), 1u);
    EXPECT_TRUE(fs::is_empty(dir.path()));
    ::waitpid(child, nullptr, 0);
}
