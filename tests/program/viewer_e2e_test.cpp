// The viewer end to end, as a newcomer meets it: the demo installation is the last used
// folder, "Load" opens it, the NPCs tab of the browser lists its creatures, and picking the
// first one draws the skinned, animated wolf in the viewport; an idle viewer leaves the
// processor alone, and in small windows the scene stays in the middle of the viewport. Input
// is synthetic (xdotool); every step waits for a log line or for what the window shows, and
// clicks are repeated until they take effect, so that a slow machine only makes the test slower.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "demo/DemoInstallation.h"
#include "program/X11Windows.h"
#include "support/Process.h"
#include "support/TestSupport.h"

namespace {

const std::string QUORVANE = QV_QUORVANE_PATH;

// Window coordinates of the 1280 x 720 layout at interface scale 1.
constexpr int LOAD_X = 640, LOAD_Y = 594;      // "Load" at the foot of the 560 x 520 folder dialog
constexpr int NPC_TAB_X = 74, NPC_TAB_Y = 58;  // "NPCs" tab of the Hierarchy window
constexpr int FIRST_ROW_X = 60, FIRST_ROW_Y = 133;
constexpr int PAUSE_X = 1047, PAUSE_Y = 212;  // "|| Pause" of the Inspector's Animation section
constexpr int LOAD_CAMERA_X = 1190, LOAD_CAMERA_Y = 686;  // "Load Camera" at the Inspector's foot
constexpr int VIEW_X0 = 290, VIEW_X1 = 960, VIEW_Y0 = 70, VIEW_Y1 = 690;  // inside the viewport

std::string findXdotool() {
    for (const char* p : {"/usr/bin/xdotool", "/usr/local/bin/xdotool", "/bin/xdotool"})
        if (std::filesystem::exists(p)) return p;
    return {};
}

struct Screen {
    std::vector<uint8_t> rgb;
    int width = 0, height = 0;
    const uint8_t* at(int x, int y) const { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
};

// Pixels in warm, saturated tints (r > g > b): the wolf's fur. The grid, the clear colour and
// the interface over the viewport are grey; the axes are pure primaries.
bool isWarm(const uint8_t* p) { return p[0] > p[1] + 12 && p[1] > p[2] + 12; }

struct WarmArea {
    int count = 0;
    double centreX = 0;  // mean x of the warm pixels
};

WarmArea warmIn(const Screen& s, int x0, int x1, int y0, int y1) {
    WarmArea a;
    double sumX = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, s.height); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, s.width); ++x)
            if (isWarm(s.at(x, y))) {
                ++a.count;
                sumX += x;
            }
    if (a.count) a.centreX = sumX / a.count;
    return a;
}

int warmPixels(const Screen& s) { return warmIn(s, VIEW_X0, VIEW_X1, VIEW_Y0, VIEW_Y1).count; }

// Processor time (user + system, all threads) the process has used, in seconds.
double cpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');  // the command name may hold spaces
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string f;
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i) {  // fields 14 and 15 of proc(5)
        if (i == 14) utime = std::stoll(f);
        if (i == 15) stime = std::stoll(f);
    }
    return double(utime + stime) / double(::sysconf(_SC_CLK_TCK));
}

// Share of one core the process used over `seconds` of wall time, in per cent.
double cpuPercent(pid_t pid, double seconds) {
    using Clock = std::chrono::steady_clock;
    double c0 = cpuSeconds(pid);
    Clock::time_point t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    double c1 = cpuSeconds(pid);
    double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    return 100.0 * (c1 - c0) / wall;
}

class Viewer {
public:
    Viewer() : xdotool(findXdotool()) {}

    bool click(int x, int y) {
        // Press and release as separate commands so that the frame loop sees the button down.
        std::string w = std::to_string(window);
        return run({"mousemove", "--window", w, std::to_string(x), std::to_string(y)}) &&
               run({"mousedown", "1"}) && run({"sleep", "0.15"}) && run({"mouseup", "1"});
    }
    // The pointer off the window (the screen is larger), so that no motion reaches it.
    bool pointerAway() { return run({"mousemove", "1900", "1070"}); }
    bool resize(int width, int height) {
        return run({"windowsize", std::to_string(window), std::to_string(width), std::to_string(height)});
    }
    Screen screen() const {
        Screen s;
        s.rgb = qvtest::captureWindow(window, &s.width, &s.height);
        return s;
    }

    std::string xdotool;
    unsigned long window = 0;
    std::string logDir;

private:
    bool run(std::vector<std::string> args) {
        args.insert(args.begin(), xdotool);
        qvtest::Process p(args, {}, logDir + "/xdotool.txt");
        auto rc = p.wait(20);
        return rc && *rc == 0;
    }
};

bool contains(const std::string& log, const char* text) { return log.find(text) != std::string::npos; }

// The viewer started with the demo installation as its last used folder.
class ViewerEndToEnd : public ::testing::Test {
protected:
    void startViewer() {
        const char* display = std::getenv("DISPLAY");
        ASSERT_TRUE(display && *display) << "this test needs an X display (scripts/test.sh starts Xvfb)";
        ASSERT_FALSE(v.xdotool.empty()) << "xdotool is missing (scripts/setup.sh installs it)";
        v.logDir = home.str();
        demo = home.str() + "/Quorvane Demo";
        qvdemo::DemoSummary summary;
        ASSERT_TRUE(qvdemo::writeDemoInstallation(demo, &summary));
        ASSERT_FALSE(summary.npcIds.empty());
        home.write(".config/quorvane/last_path.txt", demo + "\n");

        log = home.str() + "/stderr.txt";
        env["HOME"] = home.str();
        p = std::make_unique<qvtest::Process>(std::vector<std::string>{QUORVANE}, env, log);
        ASSERT_TRUE(p->started());
        std::optional<qvtest::X11WindowInfo> win;
        ASSERT_TRUE(qvtest::waitUntil(90, [&] {
            win = qvtest::findWindow("Quorvane", 1280, 720);
            return (win && contains(logText(), "Window initialized 1280x720")) || p->wait(0).has_value();
        }) && win) << "the main window did not appear\n" << logText();
        v.window = win->id;
    }

    // Clicks the dialog's "Load" until the demo has loaded.
    void loadDemo() {
        ASSERT_TRUE(qvtest::waitUntil(90, [&] {
            if (contains(logText(), "Loading complete, entering editor mode")) return true;
            if (!contains(logText(), "Starting load from")) v.click(LOAD_X, LOAD_Y);
            return false;
        })) << logText();
    }

    // Picks the first creature of the NPCs tab.
    void showFirstNpc() {
        ASSERT_TRUE(qvtest::waitUntil(90, [&] {
            if (contains(logText(), "Model loaded: ")) return true;
            v.click(NPC_TAB_X, NPC_TAB_Y);
            v.click(FIRST_ROW_X, FIRST_ROW_Y);
            return qvtest::waitUntil(2, [&] { return contains(logText(), "Model loaded: "); });
        })) << "picking the first NPC loaded no model\n" << logText();
    }

    void closeViewer() {
        // Asked again every few seconds, as a user would click the close button again.
        std::optional<int> rc;
        for (int attempt = 0; attempt < 12 && !rc; ++attempt) {
            ASSERT_TRUE(qvtest::sendDeleteWindow(v.window));
            rc = p->wait(5);
        }
        ASSERT_TRUE(rc.has_value()) << "the program did not exit\n" << logText();
        EXPECT_EQ(*rc, 0) << logText();
    }

    std::string logText() const { return qvtest::readFile(log); }

    Viewer v;
    qvtest::TempDir home;
    std::map<std::string, std::optional<std::string>> env;  // of the viewer, besides HOME
    std::string demo, log;
    std::unique_ptr<qvtest::Process> p;
};

}  // namespace

TEST_F(ViewerEndToEnd, LoadsTheDemoInstallationAndDrawsACreature) {
    ASSERT_NO_FATAL_FAILURE(startViewer());

    // The folder dialog shows the last path as valid: its "Load" button is lit in the accent colour.
    ASSERT_TRUE(qvtest::waitUntil(60, [&] {
        Screen s = v.screen();
        if (s.width != 1280) return false;
        const uint8_t* px = s.at(LOAD_X, LOAD_Y);
        return px[0] > 150 && px[1] > 120 && px[2] < 110;
    })) << "the folder dialog with an enabled Load button did not appear\n" << logText();

    ASSERT_NO_FATAL_FAILURE(loadDemo());
    EXPECT_TRUE(contains(logText(), ("[INFO ][App] Starting load from " + demo + "/Data (4 MPQs)").c_str()))
        << logText();

    // The dialog has closed; the viewport shows the grid alone.
    EXPECT_TRUE(qvtest::waitUntil(30, [&] { return warmPixels(v.screen()) == 0; }))
        << "something warm is drawn before a model is shown";

    ASSERT_NO_FATAL_FAILURE(showFirstNpc());
    EXPECT_TRUE(contains(logText(), "[INFO ][ModelLoader] Model loaded: DemoWolf (")) << logText();
    EXPECT_TRUE(contains(logText(), "Creature skin 0 set: Creature\\DemoWolf\\DemoWolfSkinBrown.blp (64x64)"))
        << logText();

    int warm = 0;
    EXPECT_TRUE(qvtest::waitUntil(30, [&] {
        warm = warmPixels(v.screen());
        return warm > 2000;
    })) << "the viewport shows no textured model (" << warm << " warm pixels)";
    closeViewer();
}

// With nothing moving the viewer waits for input instead of drawing frame after frame: with
// no model, and with a model whose animation is paused. The bound is loose on purpose (an
// idle viewer uses next to nothing; one that keeps drawing on software OpenGL uses whole cores).
TEST_F(ViewerEndToEnd, AnIdleViewerLeavesTheProcessorAlone) {
    constexpr double MEASURE_SECONDS = 3.0, BOUND_PERCENT = 30.0;
    // A file picker that takes a second to answer with a camera file from far away.
    const std::string camFile = home.write("far.cam", "distance = 40\n");
    const std::string picker = home.write("bin/zenity", "#!/bin/sh\nsleep 1\nprintf '%s\\n' '" + camFile + "'\n");
    ASSERT_EQ(::chmod(picker.c_str(), 0755), 0);
    const char* path = std::getenv("PATH");
    env["PATH"] = home.str() + "/bin:" + (path ? path : "/usr/bin:/bin");
    ASSERT_NO_FATAL_FAILURE(startViewer());
    ASSERT_NO_FATAL_FAILURE(loadDemo());
    ASSERT_TRUE(v.pointerAway());
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double noModel = cpuPercent(p->id(), MEASURE_SECONDS);
    std::printf("idle CPU, editor without a model: %.1f %% of one core\n", noModel);
    EXPECT_LT(noModel, BOUND_PERCENT);

    ASSERT_NO_FATAL_FAILURE(showFirstNpc());
    // Pause, and make sure the model stands still (a second click would play it again).
    auto still = [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        Screen a = v.screen();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        Screen b = v.screen();
        if (a.width != 1280 || b.width != 1280) return false;
        for (int y = VIEW_Y0; y < VIEW_Y1; ++y)
            for (int x = VIEW_X0; x < VIEW_X1; ++x)
                if (!std::equal(a.at(x, y), a.at(x, y) + 3, b.at(x, y))) return false;
        return true;
    };
    ASSERT_TRUE(qvtest::waitUntil(60, [&] {
        v.click(PAUSE_X, PAUSE_Y);
        v.pointerAway();
        return still();
    })) << "the animation did not pause\n" << logText();
    const double paused = cpuPercent(p->id(), MEASURE_SECONDS);
    std::printf("idle CPU, editor with a paused model: %.1f %% of one core\n", paused);
    EXPECT_LT(paused, BOUND_PERCENT);

    // What a slow dialog chose reaches the scene in the frames after it, although no input
    // follows (the pointer stays where it clicked): the camera moves far away.
    const int near = warmPixels(v.screen());
    ASSERT_GT(near, 2000);
    ASSERT_TRUE(v.click(LOAD_CAMERA_X, LOAD_CAMERA_Y));
    int far = near;
    EXPECT_TRUE(qvtest::waitUntil(15, [&] {
        far = warmPixels(v.screen());
        return far < near / 4;
    })) << "the loaded camera did not reach the idle viewport (" << near << " warm pixels, then " << far << ")\n"
        << logText();
    closeViewer();
}

// In a 900 x 600 window the model sits in the middle of the viewport between the side windows
// (not of the whole window); at 500 x 300 the side windows shrink and it is still in view.
TEST_F(ViewerEndToEnd, TheSceneStaysInTheMiddleOfTheViewportInSmallWindows) {
    ASSERT_NO_FATAL_FAILURE(startViewer());
    ASSERT_NO_FATAL_FAILURE(loadDemo());
    ASSERT_NO_FATAL_FAILURE(showFirstNpc());
    const struct {
        int width, height;
        int left, right;  // side windows: 280 and 310, or 70 % of the width shared 280 : 310
    } cases[] = {
        {900, 600, 280, 310},
        {500, 300, 166, 183},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(v.resize(c.width, c.height));
        const double middle = c.left + (c.width - c.left - c.right) / 2.0;
        WarmArea area;
        EXPECT_TRUE(qvtest::waitUntil(30, [&] {
            Screen s = v.screen();
            if (s.width != c.width || s.height != c.height) return false;
            area = warmIn(s, c.left, c.width - c.right, 30, c.height - 25);
            return area.count > 200 && std::abs(area.centreX - middle) < 4.0;
        })) << c.width << "x" << c.height << ": " << area.count << " warm pixels around x " << area.centreX
            << ", the viewport's middle is " << middle;
    }
    closeViewer();
}
