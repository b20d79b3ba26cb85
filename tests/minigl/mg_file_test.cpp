// mg_file_write_atomic: the target holds the old file or the whole new one, never a part, and
// no temporary file stays behind — also when the write fails half-way (a file-size limit) —
// and device nodes are written through, not replaced.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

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
