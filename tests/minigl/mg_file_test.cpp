// mg_file_write_atomic: the target holds the old file or the whole new one, never a part, and
// no temporary file stays behind — also when the write fails half-way (a file-size limit) —
// and device nodes are written through, not replaced.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "minigl/mg_file.h"
#include "support/TestSupport.h"

namespace {

bool write(const std::string& path, const std::string& bytes) {
    return mg_file_write_atomic(path.c_str(), bytes.data(), bytes.size()) != 0;
}

size_t entries(const qvtest::TempDir& dir) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++n;
    return n;
}

}  // namespace

TEST(MgFileWriteAtomic, ReplacesWholeFilesAndLeavesNothingBehindOnFailure) {
    qvtest::TempDir dir;
    const std::string path = dir.str() + "/sheet.png";
    ASSERT_TRUE(write(path, "first"));
    ASSERT_TRUE(write(path, "second, longer"));
    EXPECT_EQ(qvtest::readFile(path), "second, longer");
    struct stat st = {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_EQ(entries(dir), 1u);

    EXPECT_FALSE(write(dir.str() + "/missing/folder/x.png", "x"));
    EXPECT_FALSE(write(dir.str(), "a folder is not replaced"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.path()));
    EXPECT_EQ(mg_file_write_atomic(nullptr, "x", 1), 0);
    EXPECT_EQ(mg_file_write_atomic("", "x", 1), 0);

    // A write that fails after its first 64 KiB: the old file stays whole.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    signal(SIGXFSZ, SIG_IGN);  // the write then fails with EFBIG instead of ending the process
    struct rlimit limited = saved;
    limited.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const bool bigWritten = write(path, std::string(1 << 20, 'x'));
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    signal(SIGXFSZ, SIG_DFL);
    EXPECT_FALSE(bigWritten);
    EXPECT_EQ(qvtest::readFile(path), "second, longer");
    EXPECT_EQ(entries(dir), 1u);
}

// Regression: renaming the finished temporary file over /dev/full replaced the device itself
// (as root) instead of failing like a full disk.
TEST(MgFileWriteAtomic, DevicesAreWrittenThroughNotReplaced) {
    EXPECT_EQ(mg_file_write_atomic("/dev/full", "x", 1), 0);
    struct stat st = {};
    ASSERT_EQ(::stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(mg_file_write_atomic("/dev/null", "x", 1), 1);
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// A file written in pieces exists only under its temporary name until the commit; the name
// says which host and process made it; an abort, or a commit after a failed write, leaves
// nothing and keeps the old file.
TEST(MgFileAtomic, PiecesAppearWholeUnderTheFinalNameOnlyAtTheCommit) {
    qvtest::TempDir dir;
    const std::string path = dir.str() + "/strip.png";
    ASSERT_TRUE(write(path, "old"));
    mg_file_atomic_t f = {};
    ASSERT_EQ(mg_file_atomic_begin(&f, path.c_str()), 1);
    EXPECT_EQ(mg_file_atomic_write(&f, "ab", 2), 1);
    EXPECT_EQ(mg_file_atomic_write(&f, "cd", 2), 1);
    EXPECT_EQ(qvtest::readFile(path), "old");
    ASSERT_EQ(entries(dir), 2u);
    const std::string temp = std::filesystem::path(f.temp_path).filename().string();
    char host[64];
    long pid = 0;
    ASSERT_EQ(mg_file_temporary_owner(temp.c_str(), host, sizeof host, &pid), 1) << temp;
    EXPECT_EQ(pid, long(::getpid()));
    EXPECT_GT(std::strlen(host), 0u);
    EXPECT_EQ(mg_file_atomic_commit(&f, 0), 1);
    EXPECT_EQ(qvtest::readFile(path), "abcd");
    EXPECT_EQ(entries(dir), 1u);

    ASSERT_EQ(mg_file_atomic_begin(&f, path.c_str()), 1);
    mg_file_atomic_write(&f, "partial", 7);
    mg_file_atomic_abort(&f);
    mg_file_atomic_abort(&f);  // twice is harmless
    ASSERT_EQ(mg_file_atomic_begin(&f, path.c_str()), 1);
    EXPECT_EQ(mg_file_atomic_write(&f, nullptr, 3), 0);  // a failed write fails the commit
    EXPECT_EQ(mg_file_atomic_commit(&f, 1), 0);
    EXPECT_EQ(qvtest::readFile(path), "abcd");
    EXPECT_EQ(entries(dir), 1u);
}

TEST(MgFileAtomic, TemporaryNamesAreReadBackAndNothingElseIs) {
    const struct {
        const char* name;
        bool ours;
        const char* host;
        long pid;
    } cases[] = {
        {"Wolf.png.qvtmp~build-7~4242~a1B2c3", true, "build-7", 4242},
        {"a b.json.qvtmp~h~1~XXXXXX", true, "h", 1},
        {"Wolf.png", false, "", 0},
        {".qvtmp~h~1~abcdef", false, "", 0},           // no file name before the mark
        {"x.qvtmp~h~12a~abcdef", false, "", 0},         // the pid is not a number
        {"x.qvtmp~h~12~abc", false, "", 0},             // not mkstemp's six characters
        {"x.qvtmp~~12~abcdef", false, "", 0},           // no host
        {"x.tmp-abcdef", false, "", 0},                 // another writer's pattern
    };
    for (const auto& c : cases) {
        char host[16] = "unchanged";
        long pid = -1;
        EXPECT_EQ(mg_file_temporary_owner(c.name, host, sizeof host, &pid), c.ours ? 1 : 0) << c.name;
        if (!c.ours) continue;
        EXPECT_STREQ(host, c.host) << c.name;
        EXPECT_EQ(pid, c.pid) << c.name;
    }
}
