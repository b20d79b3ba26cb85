// Settings file grammar, range checks and the safe write; the last-path file; HOME unset.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include "core/ConfigManager.h"
#include "core/Settings.h"
#include "support/TestSupport.h"

using kesto::app::ConfigManager;
using kesto::app::Settings;

// Feeds small texts to Settings and ConfigManager and compares the resulting fields, or the bytes
// on disk, with literal expectations. Tests that touch files work in their own temporary folder,
// so counting its entries also shows whether a save left anything extra. A value that is refused
// shows up as the default scale of 1, while load itself still reports success, because its result
// tells whether the file could be read. Two tests change state of the whole process, the file-size
// limit with its signal and the working directory, and put it back or move it on before they end.
TEST(Settings, ScaleIsAcceptedOnlyWithinHalfToThree) {
    struct Case {
        const char* text;
        float expected;
    } cases[] = {
        {"ui_scale = 4\n", 1.0f},      {"ui_scale = 0.25\n", 1.0f}, {"ui_scale=0.5\n", 0.5f},
        {"ui_scale   =   3\n", 3.0f},  {"ui_scale = 3.01\n", 1.0f}, {"ui_scale = abc\n", 1.0f},
        {"ui_scale = 1.5x\n", 1.5f},   {"# ui_scale = 2\n", 1.0f},  {" # ui_scale = 2\n", 1.0f},
        {"ui_scale 2\n", 1.0f},        {"UI_SCALE = 2\n", 1.0f},    {"ui_scale = 2", 2.0f},
        {"ui_scale = 2\r\n", 2.0f},
    };
    qvtest::TempDir dir;
    for (const auto& c : cases) {
        // A new object for each text, so the 1.0 expected after a refused value is the default and
        // cannot be left over from the case before, such as the 3 that precedes 3.01.
        Settings s;
        ASSERT_TRUE(s.load(dir.write("settings.txt", c.text))) << c.text;
        EXPECT_FLOAT_EQ(s.uiScale, c.expected) << c.text;
    }
}

TEST(Settings, ExportDirIsTrimmedAndCommentsWithEqualsAreSkipped) {
    qvtest::TempDir dir;
    Settings s;
    ASSERT_TRUE(s.load(dir.write("settings.txt",
                                 "# export_dir = /commented\n"
                                 "  export_dir   =   /data/my renders  \n"
                                 " #export_dir = /blank-then-hash\n"
                                 "unknown = 7\n\n")));
    // Only the ends are trimmed: the space inside "my renders" belongs to the folder name.
    EXPECT_EQ(s.exportDir, "/data/my renders");
    EXPECT_FLOAT_EQ(s.uiScale, 1.0f);
}

// A file edited into CRLF line ends: the "\r" used to end up in the folder name.
TEST(Settings, CrlfLineEndsAreNotPartOfTheValues) {
    Settings s;
    s.parse("# Quorvane settings\r\nexport_dir = /data/renders \r\nui_scale = 1.25\r\n\r\n");
    EXPECT_EQ(s.exportDir, "/data/renders");
    EXPECT_FLOAT_EQ(s.uiScale, 1.25f);
    s.parse("export_dir = /a\rb\n");  // a "\r" inside a value is the value's own
    EXPECT_EQ(s.exportDir, "/a\rb");
}

TEST(Settings, MissingFileOrEmptyPathKeepsValues) {
    qvtest::TempDir dir;
    Settings s;
    // Neither value is the default, so a load that reset the fields before failing would be
    // noticed.
    s.uiScale = 2.0f;
    s.exportDir = "x";
    EXPECT_FALSE(s.load(""));
    EXPECT_FALSE(s.load(dir.str() + "/nope.txt"));
    EXPECT_FLOAT_EQ(s.uiScale, 2.0f);
    EXPECT_EQ(s.exportDir, "x");
}

TEST(Settings, SaveWritesTheExactFormatAndReadsBack) {
    qvtest::TempDir dir;
    std::string path = dir.str() + "/a/b/settings.txt";  // parents are created
    Settings s;
    EXPECT_TRUE(s.save(path));
    // With an empty exportDir no export_dir line is written at all, and the scale is printed as 1,
    // without decimals.
    EXPECT_EQ(qvtest::readFile(path), "# Quorvane settings\nui_scale = 1\n");
    s.uiScale = 1.25f;
    s.exportDir = "D:/renders";
    EXPECT_TRUE(s.save(path));
    EXPECT_EQ(qvtest::readFile(path), "# Quorvane settings\nui_scale = 1.25\nexport_dir = D:/renders\n");
    Settings back;
    ASSERT_TRUE(back.load(path));
    EXPECT_FLOAT_EQ(back.uiScale, 1.25f);
    EXPECT_EQ(back.exportDir, "D:/renders");
    // Only the target file remains: no temporary left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() / "a/b"), {}), 1);
}

// A write that fails halfway (the file-size limit stops it after a few bytes) must leave the
// previous settings file whole and no temporary file behind.
TEST(Settings, FailedWriteLeavesTheOldFileIntact) {
    qvtest::TempDir dir;
    std::string path = dir.write("settings.txt", "# Quorvane settings\nui_scale = 2\n");
    Settings s;
    // Makes the text far longer than the 16 bytes allowed below, so the write cannot complete.
    s.exportDir = std::string(4096, 'x');

    // Exceeding the limit raises SIGXFSZ, which ends the process by default; when it is ignored
    // the write returns an error instead, and save can report it.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit oldLimit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &oldLimit), 0);
    rlimit small = oldLimit;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again afterwards.
    small.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool saved = s.save(path);
    // Restored before the checks, since the limit holds for every file the process writes, not
    // just this one.
    setrlimit(RLIMIT_FSIZE, &oldLimit);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved);
    EXPECT_EQ(qvtest::readFile(path), "# Quorvane settings\nui_scale = 2\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(Settings, FailedWriteWhereTheFolderCannotBeCreated) {
    qvtest::TempDir dir;
    // A regular file stands where the parent folder would have to be, so creating that folder
    // fails whatever the user's permissions are.
    std::string blocker = dir.write("file", "not a folder");
    Settings s;
    EXPECT_FALSE(s.save(blocker + "/settings.txt"));
    EXPECT_EQ(qvtest::readFile(blocker), "not a folder");
}

TEST(ConfigManager, LastPathRoundTripAndCarriageReturn) {
    qvtest::TempDir dir;
    ConfigManager cm;
    cm.init(dir.str() + "/cfg/last_path.txt", dir.str() + "/cfg/settings.txt");
    EXPECT_EQ(cm.loadLastPath(), "");
    cm.saveLastPath("/games/World of Warcraft");
    EXPECT_EQ(qvtest::readFile(dir.str() + "/cfg/last_path.txt"), "/games/World of Warcraft\n");
    EXPECT_EQ(cm.loadLastPath(), "/games/World of Warcraft");

    dir.write("cfg/last_path.txt", "  /mnt/wow \r\nsecond line\n");
    // Only the first line counts. Its trailing space and "\r" are dropped but the leading spaces
    // stay, unlike settings values, which are trimmed at both ends.
    EXPECT_EQ(cm.loadLastPath(), "  /mnt/wow");
}

TEST(ConfigManager, StatusGoesToTheCallbackWhenSet) {
    ConfigManager cm;
    // onStatus is still empty here, and calling an empty std::function would throw, so setStatus
    // has to check it first.
    cm.setStatus("ignored without a callback");
    std::string got;
    cm.onStatus = [&](const std::string& t) { got = t; };
    cm.setStatus("hello");
    EXPECT_EQ(got, "hello");
}

TEST(ConfigManager, WithoutPathsNothingIsReadOrWritten) {
    qvtest::TempDir dir;
    // A stray write to a relative path would now land in this empty folder, where the count at the
    // end finds it.
    std::filesystem::current_path(dir.path());
    ConfigManager cm;  // never initialised: the state without HOME
    EXPECT_FALSE(cm.loadSettings());
    EXPECT_FLOAT_EQ(cm.settings.uiScale, 1.0f);
    EXPECT_TRUE(cm.settings.exportDir.empty());
    cm.settings.uiScale = 2.0f;
    cm.saveSettings();
    cm.saveLastPath("/x");
    EXPECT_EQ(cm.loadLastPath(), "");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 0);
    // The working directory is shared by the whole process, so later tests would otherwise start
    // in this test's folder.
    std::filesystem::current_path("/");
}
