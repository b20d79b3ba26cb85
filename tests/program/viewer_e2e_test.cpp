// The viewer end to end, as a newcomer meets it: the demo installation is the last used
// folder, "Load" opens it, the NPCs tab of the browser lists its creatures, and picking the
// first one draws the skinned, animated wolf in the viewport. Input is synthetic (xdotool);
// every step waits for a log line or for what the window shows, and clicks are repeated
// until they take effect, so that a slow machine only makes the test slower.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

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

// Pixels of the viewport in warm, saturated tints (r > g > b): the wolf's fur. The grid,
// the clear colour and the interface over the viewport are grey; the axes are pure primaries.
int warmPixels(const Screen& s) {
    int n = 0;
    for (int y = VIEW_Y0; y < VIEW_Y1; ++y)
        for (int x = VIEW_X0; x < VIEW_X1; ++x) {
            const uint8_t* p = s.at(x, y);
            if (p[0] > p[1] + 12 && p[1] > p[2] + 12) ++n;
        }
    return n;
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

}  // namespace

TEST(ViewerEndToEnd, LoadsTheDemoInstallationAndDrawsACreature) {
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display && *display) << "this test needs an X display (scripts/test.sh starts Xvfb)";
    Viewer v;
    ASSERT_FALSE(v.xdotool.empty()) << "xdotool is missing (scripts/setup.sh installs it)";

    qvtest::TempDir home;
    v.logDir = home.str();
    const std::string demo = home.str() + "/Quorvane Demo";
    qvdemo::DemoSummary summary;
    ASSERT_TRUE(qvdemo::writeDemoInstallation(demo, &summary));
    ASSERT_FALSE(summary.npcIds.empty());
    home.write(".config/quorvane/last_path.txt", demo + "\n");

    const std::string log = home.str() + "/stderr.txt";
    qvtest::Process p({QUORVANE}, {{"HOME", home.str()}}, log);
    ASSERT_TRUE(p.started());
    auto logText = [&] { return qvtest::readFile(log); };

    std::optional<qvtest::X11WindowInfo> win;
    ASSERT_TRUE(qvtest::waitUntil(90, [&] {
        win = qvtest::findWindow("Quorvane", 1280, 720);
        return (win && contains(logText(), "Window initialized 1280x720")) || p.wait(0).has_value();
    }) && win) << "the main window did not appear\n" << logText();
    v.window = win->id;

    // The folder dialog shows the last path as valid: its "Load" button is lit in the accent colour.
    ASSERT_TRUE(qvtest::waitUntil(60, [&] {
        Screen s = v.screen();
        if (s.width != 1280) return false;
        const uint8_t* px = s.at(LOAD_X, LOAD_Y);
        return px[0] > 150 && px[1] > 120 && px[2] < 110;
    })) << "the folder dialog with an enabled Load button did not appear\n" << logText();

    ASSERT_TRUE(qvtest::waitUntil(90, [&] {
        if (contains(logText(), "Loading complete, entering editor mode")) return true;
        if (!contains(logText(), "Starting load from")) v.click(LOAD_X, LOAD_Y);
        return false;
    })) << logText();
    EXPECT_TRUE(contains(logText(), ("[INFO ][App] Starting load from " + demo + "/Data (4 MPQs)").c_str()))
        << logText();

    // The dialog has closed; the viewport shows the grid alone.
    EXPECT_TRUE(qvtest::waitUntil(30, [&] { return warmPixels(v.screen()) == 0; }))
        << "something warm is drawn before a model is shown";

    ASSERT_TRUE(qvtest::waitUntil(90, [&] {
        if (contains(logText(), "Model loaded: ")) return true;
        v.click(NPC_TAB_X, NPC_TAB_Y);
        v.click(FIRST_ROW_X, FIRST_ROW_Y);
        return qvtest::waitUntil(2, [&] { return contains(logText(), "Model loaded: "); });
    })) << "picking the first NPC loaded no model\n" << logText();
    EXPECT_TRUE(contains(logText(), "[INFO ][ModelLoader] Model loaded: DemoWolf (")) << logText();
    EXPECT_TRUE(contains(logText(), "Creature skin 0 set: Creature\\DemoWolf\\DemoWolfSkinBrown.blp (64x64)"))
        << logText();

    int warm = 0;
    EXPECT_TRUE(qvtest::waitUntil(30, [&] {
        warm = warmPixels(v.screen());
        return warm > 2000;
    })) << "the viewport shows no textured model (" << warm << " warm pixels)";

    // Asked again every few seconds, as a user would click the close button again.
    std::optional<int> rc;
    for (int attempt = 0; attempt < 12 && !rc; ++attempt) {
        ASSERT_TRUE(qvtest::sendDeleteWindow(v.window));
        rc = p.wait(5);
    }
    ASSERT_TRUE(rc.has_value()) << "the program did not exit\n" << logText();
    EXPECT_EQ(*rc, 0) << logText();
}
