// The pickers are replaced by a fake script put first on PATH: it records the argument vector
// it was given (NUL-separated), prints QV_FAKE_OUT and exits with QV_FAKE_RC.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/TestSupport.h"
#include "ui/NativeDialogs.h"

using namespace tavi::util;

namespace {

// Stands in for a desktop file picker so the dialog functions can be run without a screen. A test
// builds a FakePicker under the tool name it wants found, puts a FakeRun around it to set the
// environment, and calls a dialog function. The return value then shows how the script's output
// and exit status were read, and args() shows the command line that was built. The script and its
// argument record share one temporary folder.
class FakePicker {
public:
    // PATH holds just the temporary folder and a folder that does not exist, so a picker installed
    // on the machine cannot be found by mistake.
    explicit FakePicker(const char* name) : path(dir.str() + ":/nonexistent-folder") {
        // The redirection truncates the record on each run, so one test can call several dialogs
        // and read each call's arguments in turn. An unset or empty QV_FAKE_RC counts as 0.
        std::string script = dir.write(name,
                                       "#!/bin/sh\n"
                                       "for a in \"$0\" \"$@\"; do printf '%s\\000' \"$a\"; done > \"$QV_FAKE_ARGS\"\n"
                                       "printf '%s' \"$QV_FAKE_OUT\"\n"
                                       "exit \"${QV_FAKE_RC:-0}\"\n");
        ::chmod(script.c_str(), 0755);
        argsFile = dir.str() + "/args";
    }
    // Arguments of the last run, argv[0] dropped (it is the script's own path).
    std::vector<std::string> args() const {
        std::string raw = qvtest::readFile(argsFile);
        std::vector<std::string> out;
        size_t pos = 0;
        while (pos < raw.size()) {
            // NUL ends each argument, so blanks and newlines inside one survive. For "a\0bc\0" the
            // first pass finds z = 1 and takes "a", the second starts at 2, finds 4 and takes
            // "bc", and pos = 5 ends the loop.
            size_t z = raw.find('\0', pos);
            out.push_back(raw.substr(pos, z - pos));
            pos = z + 1;
        }
        // Erasing from an empty vector is undefined, hence the check for an empty record.
        if (!out.empty()) out.erase(out.begin());
        return out;
    }
    // Must stay declared before path: members are constructed in declaration order, and the
    // initializer of path reads dir.
    qvtest::TempDir dir;
    std::string path;
    std::string argsFile;
};

struct FakeRun {
    FakeRun(const FakePicker& fake, const char* out, const char* rc)
        : pathEnv("PATH", fake.path.c_str()), argsEnv("QV_FAKE_ARGS", fake.argsFile.c_str()),
          outEnv("QV_FAKE_OUT", out), rcEnv("QV_FAKE_RC", rc) {}
    qvtest::ScopedEnv pathEnv, argsEnv, outEnv, rcEnv;
};

const std::vector<FileFilter> CAMERA = {{"Camera Files", "*.cam"}, {"Images", "*.png; *.jpg"}};

}  // namespace

TEST(NativeDialogs, ZenityReceivesTitleFolderAndFiltersAsSeparateArguments) {
    FakePicker fake("zenity");
    FakeRun run(fake, "/home/u/cam.cam\n", "0");
    // The start folder has to gain a trailing slash, and an "All Files" filter follows the
    // caller's own.
    EXPECT_EQ(openFileDialog("Load Camera Settings", CAMERA, "/home/u/exports"), "/home/u/cam.cam");
    EXPECT_EQ(fake.args(), (std::vector<std::string>{"--file-selection", "--title=Load Camera Settings",
                                                     "--filename=/home/u/exports/", "--file-filter=Camera Files | *.cam",
                                                     "--file-filter=Images | *.png *.jpg", "--file-filter=All Files | *"}));

    // An empty folder leaves out --filename altogether, and an empty filter list still yields "All
    // Files".
    EXPECT_EQ(saveFileDialog("Save", {}, ""), "/home/u/cam.cam");
    EXPECT_EQ(fake.args(), (std::vector<std::string>{"--file-selection", "--title=Save", "--save", "--confirm-overwrite",
                                                     "--file-filter=All Files | *"}));

    // A folder that already ends in a slash must not get a second one, and choosing a folder takes
    // no filters.
    EXPECT_EQ(openFolderDialog("Pick", "/opt/wow/"), "/home/u/cam.cam");
    EXPECT_EQ(fake.args(),
              (std::vector<std::string>{"--file-selection", "--title=Pick", "--directory", "--filename=/opt/wow/"}));
}

TEST(NativeDialogs, HostileTitleAndFolderArriveUnchangedAsOneArgument) {
    FakePicker fake("zenity");
    FakeRun run(fake, "/x\n", "0");
    const std::string title = "It's \"quoted\"; rm -rf / $(touch pwned) `id`";
    const std::string folder = "/tmp/a folder; with 'quotes'";
    ASSERT_TRUE(openFolderDialog(title, folder));
    auto args = fake.args();
    // Stops the test here on a wrong count, since the lines below index up to args[3].
    ASSERT_EQ(args.size(), 4u);
    EXPECT_EQ(args[1], "--title=" + title);
    EXPECT_EQ(args[3], "--filename=" + folder + "/");
    EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST(NativeDialogs, KdialogIsUsedWhenZenityIsMissing) {
    FakePicker fake("kdialog");
    FakeRun run(fake, "/srv/file.cam\n", "0");
    EXPECT_EQ(openFileDialog("Load", CAMERA, ""), "/srv/file.cam");
    // The start folder is positional and the filters come after it, so an empty folder is sent as
    // "." to keep its place. All filters travel in one argument, one "patterns|label" per line.
    EXPECT_EQ(fake.args(), (std::vector<std::string>{"--title", "Load", "--getopenfilename", ".",
                                                     "*.cam|Camera Files\n*.png *.jpg|Images\n*|All Files"}));
    ASSERT_TRUE(saveFileDialog("Save", {}, "/srv"));
    EXPECT_EQ(fake.args(), (std::vector<std::string>{"--title", "Save", "--getsavefilename", "/srv", "*|All Files"}));
    ASSERT_TRUE(openFolderDialog("Dir", "/srv"));
    EXPECT_EQ(fake.args(), (std::vector<std::string>{"--title", "Dir", "--getexistingdirectory", "/srv"}));
}

TEST(NativeDialogs, OutputAndExitStatusHandling) {
    struct Case {
        const char* out;
        const char* rc;
        std::optional<std::string> expected;
    } cases[] = {
        {"/a b/c.cam\n", "0", "/a b/c.cam"},  // path with a blank, newline stripped
        {"/no/newline", "0", "/no/newline"},
        {"/crlf\r\n", "0", "/crlf"},
        {"/first\n/second\n", "0", "/first"},
        {"", "0", std::nullopt},  // nothing chosen
        {"\n", "0", std::nullopt},
        {"/cancelled\n", "1", std::nullopt},  // zenity's cancel status
        {"/error\n", "5", std::nullopt},
    };
    FakePicker fake("zenity");
    for (const auto& c : cases) {
        // Built anew for each case, so every run gets its own output and exit status.
        FakeRun run(fake, c.out, c.rc);
        // A non-zero status discards the path even though the script printed one.
        EXPECT_EQ(openFileDialog("t", {}, ""), c.expected) << c.out << " rc " << c.rc;
    }
}

TEST(NativeDialogs, NoPickerOnPathGivesEmptyResults) {
    qvtest::TempDir empty;
    // A non-executable file of the right name does not count as a picker.
    empty.write("zenity", "#!/bin/sh\necho /should/not/run\n");
    // Replaces the whole PATH, leaving the non-executable file as the sole candidate.
    qvtest::ScopedEnv path("PATH", empty.str().c_str());
    EXPECT_EQ(findPicker().kind, PickerKind::None);
    EXPECT_FALSE(openFileDialog("t", {}, ""));
    EXPECT_FALSE(saveFileDialog("t", {}, ""));
    EXPECT_FALSE(openFolderDialog("t", ""));
    qvtest::ScopedEnv noPath("PATH", nullptr);
    EXPECT_FALSE(openFolderDialog("t", ""));
}
