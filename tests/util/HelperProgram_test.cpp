// Handing a path to the desktop: xdg-open is found on PATH (never in the working directory
// through an empty PATH entry), gets the path as one argument whatever it holds, and the call
// returns while the helper still runs. A fake xdg-open records what it was given.
#include "util/HelperProgram.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/Process.h"
#include "support/TestSupport.h"

namespace {

// A fake xdg-open in its own folder: each argument on a line of `record`, written whole; then,
// as a file manager keeps running, it waits (at most 20 s) for `release` and leaves `ended`.
struct FakeOpener {
    qvtest::TempDir bin, out;
    std::string record = out.str() + "/args.txt";
    std::string release = out.str() + "/release";
    std::string ended = out.str() + "/ended";
    FakeOpener() {
        const std::string script = bin.write("xdg-open", "#!/bin/sh\nPATH=/usr/bin:/bin\n"
                                                         "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                                                             record + ".tmp\"\nmv \"" + record + ".tmp\" \"" + record +
                                                             "\"\ni=0\nwhile [ ! -e \"" + release +
                                                             "\" ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done\n"
                                                             "touch \"" + ended + "\"\n");
        ::chmod(script.c_str(), 0755);
    }
    std::string received(double seconds = 30) const {
        qvtest::waitUntil(seconds, [&] { return std::filesystem::exists(record); });
        return qvtest::readFile(record);
    }
};

}  // namespace

TEST(HelperProgram, OpensAnyPathAsOneArgumentAndReturnsWhileTheHelperRuns) {
    FakeOpener fake;
    qvtest::ScopedEnv path("PATH", fake.bin.str().c_str());
    const struct {
        std::string path, argument;
    } cases[] = {
        {"/home/u/exports/Wolf", "/home/u/exports/Wolf"},
        {"/tmp/a folder; with 'quotes' $(touch pwned) `id` & | >x",
         "/tmp/a folder; with 'quotes' $(touch pwned) `id` & | >x"},
        {"-n relative", "./-n relative"},  // not an option of xdg-open
    };
    for (const auto& c : cases) {
        std::filesystem::remove(fake.record);
        std::filesystem::remove(fake.release);
        std::filesystem::remove(fake.ended);
        ASSERT_TRUE(tavi::util::openWithDesktop(c.path)) << c.path;
        EXPECT_EQ(fake.received(), c.argument + "\n") << c.path;
        EXPECT_FALSE(std::filesystem::exists(fake.ended)) << "the call waited for the helper to end";
        fake.out.write("release", "");
        EXPECT_TRUE(qvtest::waitUntil(30, [&] { return std::filesystem::exists(fake.ended); }));
    }
    EXPECT_FALSE(std::filesystem::exists("pwned"));
    EXPECT_FALSE(std::filesystem::exists("x"));
}

TEST(HelperProgram, WithoutXdgOpenOnPathItSaysSo) {
    FakeOpener fake;
    const std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(fake.bin.path());  // an empty PATH entry would find it here
    const struct {
        const char* what;
        const char* path;
    } cases[] = {{"empty entries only", ":"}, {"no such folders", "/nonexistent:/also/not"}, {"unset", nullptr}};
    for (const auto& c : cases) {
        qvtest::ScopedEnv path("PATH", c.path);
        const tavi::util::Outcome opened = tavi::util::openWithDesktop("/tmp");
        EXPECT_FALSE(opened) << c.what;
        EXPECT_EQ(opened.message(), "xdg-open is not installed (package xdg-utils)") << c.what;
    }
    std::filesystem::current_path(cwd);
    EXPECT_FALSE(std::filesystem::exists(fake.record));
}
