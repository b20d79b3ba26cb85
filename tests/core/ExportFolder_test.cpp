// Where exports go as the user is told it: absolute paths from the working directory, and the
// check of a chosen export folder (a writable folder, or one that can be made in one).
#include "core/ExportFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/Settings.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using kesto::app::checkExportFolder;

namespace {

struct InTempCwd : ::testing::Test {
    qvtest::TempDir dir;
    fs::path saved = fs::current_path();
    std::string cwd;
    void SetUp() override {
        fs::current_path(dir.path());
        cwd = fs::current_path().string();
    }
    void TearDown() override { fs::current_path(saved); }
};

}  // namespace

TEST_F(InTempCwd, PathsAreAbsoluteFromTheWorkingDirectory) {
    const struct {
        std::string given, absolute;
    } cases[] = {
        {"exports/Wolf", cwd + "/exports/Wolf"},   {"a/./b/../c/", cwd + "/a/c"},
        {"/srv/renders/", "/srv/renders"},         {"/srv//x/./y", "/srv/x/y"},
        {"", cwd},                                 {"/", "/"},
    };
    for (const auto& c : cases) EXPECT_EQ(kesto::app::absoluteExportPath(c.given), c.absolute) << c.given;
    EXPECT_EQ(kesto::app::workingFolder(), cwd);
    kesto::app::Settings s;
    EXPECT_EQ(kesto::app::exportRoot(s), cwd + "/exports");
    s.exportDir = "out";
    EXPECT_EQ(kesto::app::exportRoot(s), cwd + "/out");
}

TEST_F(InTempCwd, AChosenFolderMustBeWritableOrMadeInAWritableOne) {
    dir.write("taken", "x");
    fs::create_directories(dir.path() / "locked");
    ::chmod((dir.path() / "locked").c_str(), 0555);
    // root writes into any folder: for it a locked folder is a usable one.
    const bool root = ::geteuid() == 0;
    const struct {
        std::string dir, why;  // why: empty when usable
    } cases[] = {
        {"", ""},  // the default folder, made in the working directory
        {cwd, ""},
        {"new/deeper/still", ""},
        {"taken", "it is a file, not a folder"},
        {"taken/inside", "cannot be made: " + cwd + "/taken is a file"},
        {"locked", root ? "" : "the folder is not writable"},
        {"locked/new", root ? "" : "cannot be made: " + cwd + "/locked is not writable"},
    };
    for (const auto& c : cases) {
        const tavi::util::Outcome check = checkExportFolder(c.dir);
        EXPECT_EQ(check.isOk(), c.why.empty()) << c.dir;
        EXPECT_EQ(check.message(), c.why) << c.dir;
    }
    EXPECT_FALSE(fs::exists(dir.path() / "new")) << "a check makes nothing";
    ::chmod((dir.path() / "locked").c_str(), 0755);
}
