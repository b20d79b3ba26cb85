// The log file beside the standard error stream: made afresh with its folder, every line in
// both places while it lives, the standard error stream alone before and after, and a file
// that cannot be made leaves the log working.
#include "util/LogFile.h"

#include <gtest/gtest.h>

#include <string>

#include "support/TestSupport.h"
#include "util/Logger.h"

namespace {
const tavi::util::Logger LOG{"Test", 1};
}  // namespace

TEST(LogFile, HoldsThisRunsLinesBesideTheStandardErrorStream) {
    qvtest::TempDir dir;
    const std::string path = dir.str() + "/state/quorvane/quorvane.log";
    dir.write("state/quorvane/quorvane.log", "a line of the previous run\n");
    qvtest::StderrCapture err;
    LOG.info("before");
    {
        tavi::util::LogFile file(path);
        ASSERT_TRUE(file.isOpen());
        EXPECT_EQ(file.path(), path);
        EXPECT_EQ(qvtest::readFile(path), "") << "the previous run's lines are gone";
        LOG.info("one %d", 1);
        LOG.warn("two");
        EXPECT_EQ(qvtest::readFile(path), "[INFO ][Test] one 1\n[WARN ][Test] two\n") << "flushed line by line";
    }
    LOG.info("after");
    EXPECT_EQ(qvtest::readFile(path), "[INFO ][Test] one 1\n[WARN ][Test] two\n");
    EXPECT_EQ(err.text(), "[INFO ][Test] before\n[INFO ][Test] one 1\n[WARN ][Test] two\n[INFO ][Test] after\n");
}

TEST(LogFile, AFileThatCannotBeMadeLeavesTheStandardErrorStream) {
    qvtest::TempDir dir;
    const std::string blocker = dir.write("file", "x");  // a file where the folder would go
    for (const std::string& path : {blocker + "/quorvane.log", std::string()}) {
        qvtest::StderrCapture err;
        tavi::util::LogFile file(path);
        EXPECT_FALSE(file.isOpen()) << path;
        LOG.info("still here");
        const std::string text = err.text();
        EXPECT_NE(text.find("[INFO ][Test] still here\n"), std::string::npos) << text;
        EXPECT_EQ(text.find("Cannot write the log file") != std::string::npos, !path.empty()) << text;
    }
}
