// The real executable as a user meets it: without a display, and under the test display
// closed by a WM_DELETE_WINDOW message as a window manager would send it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "program/X11Windows.h"
#include "support/Process.h"
#include "support/TestSupport.h"

namespace {

// Starts the built program as a child process with a temporary HOME and judges it from outside: by
// its exit code, its error output and the windows it shows on the X display. One test takes the
// display away and expects a failure exit; the others find a window by title and size, close it
// with a message and expect exit code 0. The title is shared by the splash and the main window, so
// the size tells them apart.
const std::string QUORVANE = QV_QUORVANE_PATH;

}  // namespace

TEST(Program, WithoutADisplayExitsOneWithTheErrorLine) {
    qvtest::TempDir home;
    std::string log = home.str() + "/stderr.txt";
    qvtest::Process p({QUORVANE}, {{"HOME", home.str()}, {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}},
                      log);
    ASSERT_TRUE(p.started());
    auto rc = p.wait(60);
    ASSERT_TRUE(rc.has_value()) << "the program did not exit";
    EXPECT_EQ(*rc, 1);
    // The newline in the searched text requires the message to end there.
    EXPECT_NE(qvtest::readFile(log).find("[ERROR][App] Failed to initialize window\n"), std::string::npos)
        << qvtest::readFile(log);
}

TEST(Program, OpensItsWindowAndClosesWhenTheWindowManagerAsks) {
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display && *display) << "this test needs an X display (scripts/test.sh starts Xvfb)";
    qvtest::TempDir home;
    std::string log = home.str() + "/stderr.txt";
    qvtest::Process p({QUORVANE}, {{"HOME", home.str()}}, log);
    ASSERT_TRUE(p.started());

    std::optional<qvtest::X11WindowInfo> win;
    // The wait also ends when the program exits, since wait(0) only polls, so an early crash fails
    // at once instead of after 60 seconds. That is why the assertion below checks the window as
    // well.
    bool opened = qvtest::waitUntil(60, [&] {
        win = qvtest::findWindow("Quorvane", 1280, 720);
        return win.has_value() || p.wait(0).has_value();
    });
    ASSERT_TRUE(opened && win) << "no 1280x720 window titled Quorvane appeared\n" << qvtest::readFile(log);
    // The window can be visible before this line is written, so the log is polled too.
    EXPECT_TRUE(qvtest::waitUntil(30, [&] {
        return qvtest::readFile(log).find("[INFO ][App] Window initialized 1280x720") != std::string::npos;
    })) << qvtest::readFile(log);

    ASSERT_TRUE(qvtest::sendDeleteWindow(win->id));
    auto rc = p.wait(60);
    ASSERT_TRUE(rc.has_value()) << "the program did not exit after WM_DELETE_WINDOW";
    EXPECT_EQ(*rc, 0) << qvtest::readFile(log);
}

TEST(Program, ShowsTheSplashInItsOwnWindowBeforeTheMainWindow) {
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display && *display) << "this test needs an X display (scripts/test.sh starts Xvfb)";
    qvtest::TempDir home;
    std::string log = home.str() + "/stderr.txt";
    qvtest::Process p({QUORVANE}, {{"HOME", home.str()}}, log);
    ASSERT_TRUE(p.started());

    bool splash = qvtest::waitUntil(60, [&] {
        return qvtest::findWindow("Quorvane", 750, 500).has_value() || p.wait(0).has_value();
    });
    // Looked up again because the wait may have ended through an exit instead of a window.
    ASSERT_TRUE(splash && qvtest::findWindow("Quorvane", 750, 500)) << "no 750x500 splash window\n"
                                                                     << qvtest::readFile(log);
    std::optional<qvtest::X11WindowInfo> win;
    ASSERT_TRUE(qvtest::waitUntil(60, [&] {
        win = qvtest::findWindow("Quorvane", 1280, 720);
        return win.has_value() || p.wait(0).has_value();
    }) && win) << qvtest::readFile(log);
    // Checked once, without waiting: the splash has to be gone by the time the main window is
    // found.
    EXPECT_FALSE(qvtest::findWindow("Quorvane", 750, 500)) << "the splash window is still open";

    ASSERT_TRUE(qvtest::sendDeleteWindow(win->id));
    auto rc = p.wait(60);
    ASSERT_TRUE(rc.has_value());
    EXPECT_EQ(*rc, 0) << qvtest::readFile(log);
}
