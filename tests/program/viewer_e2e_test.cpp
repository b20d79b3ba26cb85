// The viewer end to end, as a newcomer meets it: the demo installation is the last used
// folder, "Load" opens it, the NPCs tab of the browser lists its creatures, and picking the
// first one draws the skinned, animated wolf in the viewport; the demo character is opened from
// the Files tab, restyled and dressed through the character panel, and a dressed NPC shows its
// clothes; a dressed character saved in one session is restored by loading it in the next; an
// idle viewer leaves the processor alone, and in small windows the scene stays in the middle of
// the viewport; the mouse turns the scene only from the scene, and the export folder and the
// log file open on the desktop; a large spritesheet exports behind a progress dialog while the
// window keeps drawing, Cancel leaves nothing, and run to its end it writes what the batch tool
// writes. Input is synthetic (xdotool); every step waits for a log line or
// for what the window shows, and clicks are repeated until they take effect, so that a slow
// machine only makes the test slower.
#include <gtest/gtest.h>
#include <stb_image.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "demo/DemoCharacter.h"
#include "demo/DemoInstallation.h"
#include "program/X11Windows.h"
#include "support/Process.h"
#include "support/TestSupport.h"

namespace {

const std::string QUORVANE = QV_QUORVANE_PATH;

// Window coordinates of the 1280 x 720 layout at interface scale 1.
constexpr int LOAD_X = 640, LOAD_Y = 594;      // "Load" at the foot of the 560 x 520 folder dialog
constexpr int FILES_TAB_X = 28, NPC_TAB_X = 74, TAB_Y = 58;  // "Files" and "NPCs" tabs of the Hierarchy window
constexpr int FIRST_ROW_X = 60, FIRST_ROW_Y = 133;
constexpr int VIEW_X0 = 290, VIEW_X1 = 960, VIEW_Y0 = 70, VIEW_Y1 = 690;  // inside the viewport
constexpr int SEARCH_X = 140, SEARCH_Y = 81;                                 // the browser's search field
// Inspector, "Character" section, with a character shown.
constexpr int APPEARANCE_TAB_X = 1062, EQUIPMENT_TAB_X = 1148, CHAR_TAB_Y = 86;
constexpr int HAIR_STYLE_NEXT_X = 1251, HAIR_STYLE_NEXT_Y = 162;  // ">" of "Hair Style"
constexpr int ITEM_ID_X = 1090, EQUIP_X = 1228, EQUIP_Y = 378;    // "Equip by Item ID:" field and button
constexpr int FILE_MENU_X = 21, FILE_MENU_Y = 10, LOAD_CHARACTER_Y = 76, SAVE_CHARACTER_Y = 94, MENU_ITEM_X = 64;
constexpr int OPEN_EXPORT_FOLDER_Y = 53;                    // File > "Open Export Folder"
constexpr int HELP_MENU_X = 98, OPEN_LOG_X = 115, OPEN_LOG_Y = 53;  // Help > "Open Log"
constexpr int HIERARCHY_EMPTY_X = 140, HIERARCHY_EMPTY_Y = 500;   // below the NPC list's rows
constexpr int SAVE_NAME_X = 628, SAVE_NAME_Y = 368, SAVE_BUTTON_X = 576, SAVE_BUTTON_Y = 393;  // "Save Character" popup
constexpr int PAUSE_X = 1047, PAUSE_Y = 212;  // "|| Pause" of the Inspector's Animation section
constexpr int LOAD_CAMERA_X = 1190, LOAD_CAMERA_Y = 686;  // "Load Camera" at the Inspector's foot
constexpr int FIRST_CONFIG_X = 494, FIRST_CONFIG_Y = 282, LOAD_CONFIG_X = 532, LOAD_CONFIG_Y = 485;  // load popup
// The Export section, the Inspector's last, with the Inspector scrolled as far down as it goes.
constexpr int INSPECTOR_X = 1120, INSPECTOR_Y = 400;
constexpr int BATCH_TAB_X = 1104, BATCH_TAB_Y = 432;  // while the Image tab is open
// The Batch tab's controls; a chosen radio button or preset shows the accent colour where given.
constexpr int FOUR_DIRECTIONS_X = 990, EIGHT_DIRECTIONS_X = 1090, DIRECTIONS_Y = 336;
constexpr int PRESET_256_X = 1124, PRESET_Y = 493;
constexpr int CUSTOM_CELL_X = 1150, CUSTOM_CELL_Y = 514, CUSTOM_CELL_SHOWN_X = 1249;  // accent: a custom size
constexpr int SUPERSAMPLE_1X_X = 990, SUPERSAMPLE_4X_X = 1080, SUPERSAMPLE_Y = 586;
constexpr int EXPORT_BUTTON_X = 1120, EXPORT_BUTTON_Y = 673;
constexpr int SCENE_EMPTY_X = 640, SCENE_EMPTY_Y = 100;  // the scene's sky, no window over it
// The export progress dialog, centred: the top row of its bar (no text over it) and Cancel.
constexpr int BAR_X0 = 428, BAR_X1 = 852, BAR_Y = 363, CANCEL_X = 639, CANCEL_Y = 426;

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

// The interface's accent colour (a chosen radio button, a lit button, a progress bar's fill).
bool isAccent(const uint8_t* p) { return p[0] > 150 && p[1] > 120 && p[2] < 110; }

// Pixels of the progress dialog's bar that are filled; 0 while no dialog is up.
int barFill(const Screen& s) {
    int n = 0;
    for (int x = BAR_X0; s.width == 1280 && x < BAR_X1; ++x) n += isAccent(s.at(x, BAR_Y));
    return n;
}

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
        // Press and release as separate commands so that the frame loop sees the button down,
        // after a pause over the target: a tab takes a press only where it was hovered before.
        std::string w = std::to_string(window);
        return run({"mousemove", "--window", w, std::to_string(x), std::to_string(y)}) && run({"sleep", "0.15"}) &&
               run({"mousedown", "1"}) && run({"sleep", "0.15"}) && run({"mouseup", "1"});
    }
    // A drag with `button` from (x, y) by (dx, dy) as fast as the X server takes it: the pointer
    // arrives, the button goes down, the pointer moves in steps and the button comes up, most of
    // it between two frames.
    bool drag(int button, int x, int y, int dx, int dy) {
        const std::string b = std::to_string(button), w = std::to_string(window);
        std::vector<std::string> args = {"mousemove", "--window", w, std::to_string(x), std::to_string(y),
                                         "mousedown", b};
        constexpr int STEPS = 10;
        for (int i = 1; i <= STEPS; ++i)
            for (const std::string& a : {std::string("mousemove"), std::string("--window"), w,
                                         std::to_string(x + dx * i / STEPS), std::to_string(y + dy * i / STEPS)})
                args.push_back(a);
        args.push_back("mouseup");
        args.push_back(b);
        return run(args);
    }
    // Types into the field under keyboard focus, as fast as the X server takes it: the
    // interface hands keystrokes that come within one frame on over the following ones.
    bool type(const std::string& text) { return run({"type", "--delay", "0", text}); }
    bool key(const std::string& name) { return run({"key", name}); }
    bool selectAll() { return key("ctrl+a"); }
    bool moveTo(int x, int y) {
        return run({"mousemove", "--window", std::to_string(window), std::to_string(x), std::to_string(y)});
    }
    // Notches of the wheel, down, with the pointer at (x, y).
    bool wheelDown(int x, int y, int notches) {
        return moveTo(x, y) && run({"click", "--repeat", std::to_string(notches), "--delay", "10", "5"});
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

bool contains(const std::string& log, const std::string& text) { return log.find(text) != std::string::npos; }

bool sameViewport(const Screen& a, const Screen& b) {
    if (a.width != 1280 || b.width != 1280) return false;
    for (int y = VIEW_Y0; y < VIEW_Y1; ++y)
        for (int x = VIEW_X0; x < VIEW_X1; ++x)
            if (!std::equal(a.at(x, y), a.at(x, y) + 3, b.at(x, y))) return false;
    return true;
}

// Pixels of the viewport close to a colour (each channel within 40).
int pixelsNear(const Screen& s, int r, int g, int b) {
    int n = 0;
    for (int y = VIEW_Y0; y < VIEW_Y1; ++y)
        for (int x = VIEW_X0; x < VIEW_X1; ++x) {
            const uint8_t* p = s.at(x, y);
            if (std::abs(p[0] - r) < 40 && std::abs(p[1] - g) < 40 && std::abs(p[2] - b) < 40) ++n;
        }
    return n;
}

// The program started in a fresh HOME whose last folder is the demo installation, its window
// found and the folder loaded through the folder dialog's "Load".
class Session {
public:
    explicit Session(const qvtest::TempDir& home) : home(home), logPath(home.str() + "/stderr.txt") {
        v.logDir = home.str();
        demo = home.str() + "/Quorvane Demo";
    }
    std::string log() const { return qvtest::readFile(logPath); }

    void writeDemo() {
        ASSERT_TRUE(qvdemo::writeDemoInstallation(demo, &summary));
        ASSERT_FALSE(summary.npcIds.empty());
        home.write(".config/quorvane/last_path.txt", demo + "\n");
    }

    // Starts the viewer and loads the last folder.
    void startAndLoad() {
        const char* display = std::getenv("DISPLAY");
        ASSERT_TRUE(display && *display) << "this test needs an X display (scripts/test.sh starts Xvfb)";
        ASSERT_FALSE(v.xdotool.empty()) << "xdotool is missing (scripts/setup.sh installs it)";
        std::filesystem::remove(logPath);
        std::map<std::string, std::optional<std::string>> env = extraEnv;
        env["HOME"] = home.str();
        process = std::make_unique<qvtest::Process>(std::vector<std::string>{QUORVANE}, env, logPath);
        ASSERT_TRUE(process->started());

        std::optional<qvtest::X11WindowInfo> win;
        ASSERT_TRUE(qvtest::waitUntil(90, [&] {
            win = qvtest::findWindow("Quorvane", 1280, 720);
            return (win && contains(log(), "Window initialized 1280x720")) || process->wait(0).has_value();
        }) && win) << "the main window did not appear\n" << log();
        v.window = win->id;

        // The folder dialog shows the last path as valid: its "Load" button is lit in the accent colour.
        ASSERT_TRUE(qvtest::waitUntil(60, [&] {
            Screen s = v.screen();
            if (s.width != 1280) return false;
            const uint8_t* px = s.at(LOAD_X, LOAD_Y);
            return px[0] > 150 && px[1] > 120 && px[2] < 110;
        })) << "the folder dialog with an enabled Load button did not appear\n" << log();

        ASSERT_TRUE(qvtest::waitUntil(90, [&] {
            if (contains(log(), "Loading complete, entering editor mode")) return true;
            if (!contains(log(), "Starting load from")) v.click(LOAD_X, LOAD_Y);
            return false;
        })) << log();
        EXPECT_TRUE(contains(log(), "[INFO ][App] Starting load from " + demo + "/Data (4 MPQs)")) << log();
    }

    // The viewport once it stands still: the first picture that is the same half a second later
    // (longer than a frame of a playing model); none within `seconds`.
    std::optional<Screen> settledViewport(double seconds = 30) {
        Screen a = v.screen();
        std::optional<Screen> still;
        qvtest::waitUntil(seconds, [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            Screen b = v.screen();
            if (sameViewport(a, b)) still = b;
            a = std::move(b);
            return still.has_value();
        });
        return still;
    }
    // The animation paused (the Animation section's button, again when the model still moves
    // well after the click).
    void pause() {
        ASSERT_TRUE(qvtest::waitUntil(60, [&] {
            v.click(PAUSE_X, PAUSE_Y);
            v.pointerAway();
            return settledViewport(10).has_value();
        })) << "the animation did not pause\n" << log();
    }
    // Waits for a frame drawn after all input so far: the pointer is brought over the Pause
    // button and its hover shade looked for there. Input reaches the program in order, so that
    // frame shows what everything before it did.
    bool caughtUp() {
        const Screen unhovered = v.screen();
        v.moveTo(PAUSE_X, PAUSE_Y);
        return qvtest::waitUntil(30, [&] {
            const Screen s = v.screen();
            if (s.width != 1280 || unhovered.width != 1280) return false;
            for (int y = PAUSE_Y - 4; y <= PAUSE_Y + 4; ++y)
                for (int x = PAUSE_X - 10; x <= PAUSE_X + 10; ++x)
                    if (!std::equal(s.at(x, y), s.at(x, y) + 3, unhovered.at(x, y))) return true;
            return false;
        });
    }

    // Picks the first creature of the NPCs tab.
    void showFirstNpc() {
        ASSERT_TRUE(qvtest::waitUntil(90, [&] {
            if (contains(log(), "Model loaded: ")) return true;
            v.click(NPC_TAB_X, TAB_Y);
            v.click(FIRST_ROW_X, FIRST_ROW_Y);
            return qvtest::waitUntil(2, [&] { return contains(log(), "Model loaded: "); });
        })) << "picking the first NPC loaded no model\n" << log();
    }

    // Clicks (again, as a user would) until `done` holds; false when it never did.
    bool clickUntil(int x, int y, const std::function<bool()>& done, double seconds = 60) {
        return qvtest::waitUntil(seconds, [&] {
            if (done()) return true;
            v.click(x, y);
            return qvtest::waitUntil(2, done);
        });
    }

    // Asks the window to close, again every few seconds; the exit code.
    std::optional<int> close() {
        std::optional<int> rc;
        for (int attempt = 0; attempt < 12 && !rc; ++attempt) {
            if (!qvtest::sendDeleteWindow(v.window)) break;
            rc = process->wait(5);
        }
        return rc;
    }

    // Replaces the text of the field at (x, y): a click into it, Ctrl+A and the new text at
    // once, which the interface takes in that order. Under load the click can land before the
    // field is drawn there, so callers that check the outcome retry.
    void enterText(int x, int y, const std::string& text) {
        v.click(x, y);
        v.selectAll();
        if (text.empty())
            v.key("BackSpace");
        else
            v.type(text);
    }
    // The browser's tab at `tabX` chosen, its search set to `text` and its first row clicked,
    // again until `done` holds. The search is emptied afterwards (the tabs share it).
    bool searchAndPick(int tabX, const std::string& text, const std::function<bool()>& done, double seconds = 90) {
        const bool ok = qvtest::waitUntil(seconds, [&] {
            if (done()) return true;
            v.click(tabX, TAB_Y);
            enterText(SEARCH_X, SEARCH_Y, text);
            v.click(FIRST_ROW_X, FIRST_ROW_Y);
            return qvtest::waitUntil(4, done);
        });
        enterText(SEARCH_X, SEARCH_Y, "");
        return ok;
    }
    // The Files tab's search for "HumanMale.m2" lists the one body under its count line.
    void openDemoCharacter() {
        ASSERT_TRUE(searchAndPick(FILES_TAB_X, "HumanMale.m2", logHas(HUMAN_MALE_LOADED)))
            << "the Files tab's search did not open HumanMale.m2\n" << log();
    }
    // Equipment tab, the item id typed into "Equip by Item ID:", "Equip"; done when the
    // attachment `loadedLine` names is loaded.
    void equipById(uint32_t itemId, const std::string& loadedLine) {
        ASSERT_TRUE(v.click(EQUIPMENT_TAB_X, CHAR_TAB_Y));
        ASSERT_TRUE(qvtest::waitUntil(60, [&] {
            if (contains(log(), loadedLine)) return true;
            enterText(ITEM_ID_X, EQUIP_Y, std::to_string(itemId));
            v.click(EQUIP_X, EQUIP_Y);
            return qvtest::waitUntil(2, logHas(loadedLine));
        })) << "equipping item " << itemId << " by its id did nothing\n" << log();
    }
    std::function<bool()> logHas(const std::string& text) const {
        return [this, text] { return contains(log(), text); };
    }

    static inline const std::string HUMAN_MALE_LOADED =
        "[INFO ][ModelLoader] Character loaded: race 1, sex 0, Character\\Human\\Male\\HumanMale.m2";
    static inline const std::string HELMET_LOADED =
        "Loaded attachment: Item\\ObjectComponents\\Head\\Demo_Helm_Horned_HuM.m2";

    const qvtest::TempDir& home;
    const std::string logPath;
    std::string demo;
    qvdemo::DemoSummary summary;
    Viewer v;
    std::map<std::string, std::optional<std::string>> extraEnv;  // set before startAndLoad
    std::unique_ptr<qvtest::Process> process;
};

}  // namespace

TEST(ViewerEndToEnd, LoadsTheDemoInstallationAndDrawsACreature) {
    qvtest::TempDir home;
    Session session(home);
    ASSERT_NO_FATAL_FAILURE(session.writeDemo());
    ASSERT_NO_FATAL_FAILURE(session.startAndLoad());
    Viewer& v = session.v;
    auto logText = [&] { return session.log(); };

    // The dialog has closed; the viewport shows the grid alone.
    EXPECT_TRUE(qvtest::waitUntil(30, [&] { return warmPixels(v.screen()) == 0; }))
        << "something warm is drawn before a model is shown";

    ASSERT_TRUE(qvtest::waitUntil(90, [&] {
        if (contains(logText(), "Model loaded: ")) return true;
        v.click(NPC_TAB_X, TAB_Y);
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

    const std::optional<int> rc = session.close();
    ASSERT_TRUE(rc.has_value()) << "the program did not exit\n" << logText();
    EXPECT_EQ(*rc, 0) << logText();
}

// HumanMale.m2 found in the Files tab; the Appearance tab's "Hair Style" ">"; a
// helmet by its item id in the Equipment tab; the NPCs tab searched for "Reveler" and the man
// picked: he stands there in his helmet, shoulders, tabard, gloves, trousers and boots.
TEST(ViewerEndToEnd, OpensRestylesAndDressesTheDemoCharacterAndShowsADressedNpc) {
    qvtest::TempDir home;
    Session session(home);
    ASSERT_NO_FATAL_FAILURE(session.writeDemo());
    ASSERT_NO_FATAL_FAILURE(session.startAndLoad());
    Viewer& v = session.v;
    auto logHas = [&](const std::string& text) { return session.logHas(text); };

    ASSERT_NO_FATAL_FAILURE(session.openDemoCharacter());
    EXPECT_TRUE(contains(session.log(), "[INFO ][CharacterModel] Character loaded: HumanMale (race 1, sex 0)"));
    int skin = 0;
    EXPECT_TRUE(qvtest::waitUntil(30, [&] {
        skin = pixelsNear(v.screen(), 236, 196, 164);
        return skin > 3000;
    })) << "the bare character in his light skin (" << skin << " pixels)";

    ASSERT_TRUE(v.click(APPEARANCE_TAB_X, CHAR_TAB_Y));
    ASSERT_TRUE(session.clickUntil(HAIR_STYLE_NEXT_X, HAIR_STYLE_NEXT_Y,
                                   logHas("[INFO ][App] Appearance changed: skin=0 face=0 hair=1/0 facial=0"), 30))
        << "hair style 1 was not chosen\n" << session.log();

    const uint32_t helmet = session.summary.characterItemIds.at(qvdemo::DEMO_HELMET);
    ASSERT_NE(helmet, 0u);
    const int ironBefore = pixelsNear(v.screen(), 150, 150, 160);  // the grid has some of this grey
    ASSERT_NO_FATAL_FAILURE(session.equipById(helmet, Session::HELMET_LOADED));
    int iron = 0;
    EXPECT_TRUE(qvtest::waitUntil(20, [&] {
        iron = pixelsNear(v.screen(), 150, 150, 160);
        return iron > ironBefore + 800;
    })) << "the iron helmet is not seen (" << ironBefore << " grey pixels before, " << iron << " after)";

    ASSERT_TRUE(v.click(NPC_TAB_X, TAB_Y));
    const std::string dressed = "Applied NPC appearance: skin=1 face=2 hair=2/2 facial=2, extraId=101";
    ASSERT_TRUE(session.searchAndPick(NPC_TAB_X, "Reveler", logHas(dressed)))
        << "picking Human Male Winter Reveler dressed no one\n" << session.log();
    int tabard = 0, rightShoulder = 0, leftShoulder = 0;
    EXPECT_TRUE(qvtest::waitUntil(30, [&] {
        const Screen s = v.screen();
        tabard = pixelsNear(s, 30, 60, 150);
        rightShoulder = pixelsNear(s, 210, 40, 40);
        leftShoulder = pixelsNear(s, 50, 90, 220);
        return tabard > 4000 && rightShoulder > 400 && leftShoulder > 400;
    })) << "the NPC's clothes are not seen: " << tabard << " tabard, " << rightShoulder << " right and "
        << leftShoulder << " left shoulder pixels";
    EXPECT_FALSE(contains(session.log(), "[ERROR]")) << session.log();

    const std::optional<int> rc = session.close();
    ASSERT_TRUE(rc.has_value()) << "the program did not exit\n" << session.log();
    EXPECT_EQ(*rc, 0) << session.log();
}

// The helmeted man with hair style 1 saved as "hero" (File > Save Character..., a name, Enter)
// into the export folder of the settings; the viewer closed and started again; File > Load
// Character..., "hero", "Load": the same man, helmet and hair style, is shown again.
TEST(ViewerEndToEnd, ADressedCharacterSavedInOneSessionIsRestoredInTheNext) {
    qvtest::TempDir home;
    home.write(".config/quorvane/settings.txt", "# Quorvane settings\nui_scale = 1\nexport_dir = " + home.str() + "/out\n");
    const std::string saved = home.str() + "/out/characters/hero.chr";
    uint32_t helmet = 0;
    {
        Session session(home);
        ASSERT_NO_FATAL_FAILURE(session.writeDemo());
        helmet = session.summary.characterItemIds.at(qvdemo::DEMO_HELMET);
        ASSERT_NE(helmet, 0u);
        ASSERT_NO_FATAL_FAILURE(session.startAndLoad());
        Viewer& v = session.v;
        ASSERT_NO_FATAL_FAILURE(session.openDemoCharacter());
        ASSERT_TRUE(v.click(APPEARANCE_TAB_X, CHAR_TAB_Y));
        ASSERT_TRUE(session.clickUntil(HAIR_STYLE_NEXT_X, HAIR_STYLE_NEXT_Y,
                                       session.logHas("Appearance changed: skin=0 face=0 hair=1/0 facial=0"), 30))
            << session.log();
        ASSERT_NO_FATAL_FAILURE(session.equipById(helmet, Session::HELMET_LOADED));

        ASSERT_TRUE(qvtest::waitUntil(60, [&] {
            if (std::filesystem::exists(saved)) return true;
            v.click(FILE_MENU_X, FILE_MENU_Y);
            v.click(MENU_ITEM_X, SAVE_CHARACTER_Y);
            // The popup's name field keeps the last name typed, and a click outside the popup
            // takes the keyboard from it; so every attempt clicks into the field, replaces its
            // text and presses "Save" (where no popup is open, these land on the viewport).
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            session.enterText(SAVE_NAME_X, SAVE_NAME_Y, "hero");
            v.click(SAVE_BUTTON_X, SAVE_BUTTON_Y);
            return qvtest::waitUntil(2, [&] { return std::filesystem::exists(saved); });
        })) << "the save popup wrote no hero.chr; its folder holds:" << [&] {
            std::string names;
            std::error_code ec;
            for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(saved).parent_path(), ec))
                names += " " + e.path().filename().string();
            return names;
        }() << "\n" << session.log();
        const std::string text = qvtest::readFile(saved);
        const std::string lines[] = {"model = Character\\Human\\Male\\HumanMale.m2\n", "race = 1\n", "hair_style = 1\n",
                                     "head = " + std::to_string(helmet) + "\n", "chest = 0\n"};
        for (const std::string& line : lines)
            EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
        const std::optional<int> rc = session.close();
        ASSERT_TRUE(rc.has_value()) << "the program did not exit\n" << session.log();
        EXPECT_EQ(*rc, 0);
    }

    Session again(home);
    ASSERT_NO_FATAL_FAILURE(again.startAndLoad());
    Viewer& v = again.v;
    const int ironBefore = pixelsNear(v.screen(), 150, 150, 160);
    ASSERT_TRUE(qvtest::waitUntil(60, [&] {
        if (contains(again.log(), "[INFO ][App] Loaded config: hero")) return true;
        v.click(FILE_MENU_X, FILE_MENU_Y);
        v.click(MENU_ITEM_X, LOAD_CHARACTER_Y);
        v.click(FIRST_CONFIG_X, FIRST_CONFIG_Y);
        v.click(LOAD_CONFIG_X, LOAD_CONFIG_Y);
        return qvtest::waitUntil(2, again.logHas("[INFO ][App] Loaded config: hero"));
    })) << "loading \"hero\" did nothing\n" << again.log();
    const std::string log = again.log();
    EXPECT_TRUE(contains(log, Session::HUMAN_MALE_LOADED)) << log;
    EXPECT_TRUE(contains(log, Session::HELMET_LOADED)) << log;
    EXPECT_FALSE(contains(log, "[ERROR]")) << log;
    int iron = 0;
    EXPECT_TRUE(qvtest::waitUntil(20, [&] {
        iron = pixelsNear(v.screen(), 150, 150, 160);
        return iron > ironBefore + 800;
    })) << "the restored man wears no helmet (" << ironBefore << " grey pixels before, " << iron << " after)";
    const std::optional<int> rc = again.close();
    ASSERT_TRUE(rc.has_value()) << "the program did not exit\n" << again.log();
    EXPECT_EQ(*rc, 0);
}

// With nothing moving the viewer waits for input instead of drawing frame after frame: with
// no model, and with a model whose animation is paused. The bound is loose on purpose (an
// idle viewer uses next to nothing; one that keeps drawing on software OpenGL uses whole cores).
TEST(ViewerEndToEnd, AnIdleViewerLeavesTheProcessorAlone) {
    qvtest::TempDir home;
    Session session(home);
    Viewer& v = session.v;
    auto logText = [&] { return session.log(); };
    constexpr double MEASURE_SECONDS = 3.0, BOUND_PERCENT = 30.0;
    // A file picker that takes a second to answer with a camera file from far away.
    const std::string camFile = home.write("far.cam", "distance = 40\n");
    const std::string picker = home.write("bin/zenity", "#!/bin/sh\nsleep 1\nprintf '%s\\n' '" + camFile + "'\n");
    ASSERT_EQ(::chmod(picker.c_str(), 0755), 0);
    const char* path = std::getenv("PATH");
    session.extraEnv["PATH"] = home.str() + "/bin:" + (path ? path : "/usr/bin:/bin");
    ASSERT_NO_FATAL_FAILURE(session.writeDemo());
    ASSERT_NO_FATAL_FAILURE(session.startAndLoad());
    ASSERT_TRUE(v.pointerAway());
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double noModel = cpuPercent(session.process->id(), MEASURE_SECONDS);
    std::printf("idle CPU, editor without a model: %.1f %% of one core\n", noModel);
    EXPECT_LT(noModel, BOUND_PERCENT);

    ASSERT_NO_FATAL_FAILURE(session.showFirstNpc());
    ASSERT_NO_FATAL_FAILURE(session.pause());
    const double paused = cpuPercent(session.process->id(), MEASURE_SECONDS);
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
    const std::optional<int> rc = session.close();
    ASSERT_TRUE(rc.has_value()) << "the program did not exit\n" << logText();
    EXPECT_EQ(*rc, 0) << logText();
}

// In a 900 x 600 window the model sits in the middle of the viewport between the side windows
// (not of the whole window); at 500 x 300 the side windows shrink and it is still in view.
TEST(ViewerEndToEnd, TheSceneStaysInTheMiddleOfTheViewportInSmallWindows) {
    qvtest::TempDir home;
    Session session(home);
    Viewer& v = session.v;
    ASSERT_NO_FATAL_FAILURE(session.writeDemo());
    ASSERT_NO_FATAL_FAILURE(session.startAndLoad());
    ASSERT_NO_FATAL_FAILURE(session.showFirstNpc());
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
    const std::optional<int> rc = session.close();
    ASSERT_TRUE(rc.has_value()) << "the program did not exit\n" << session.log();
    EXPECT_EQ(*rc, 0) << session.log();
}

// A left drag that starts in the scene turns it; one that starts on the Hierarchy window and
// runs into the scene does not. File > Open Export Folder and Help > Open Log hand the export
// folder and the log file ($HOME/.local/state/quorvane/quorvane.log, this run's lines) to the
// desktop's opener: here a fake xdg-open on PATH that writes down what it was given.
TEST(ViewerEndToEnd, TheMouseTurnsTheSceneAndTheExportFolderAndTheLogOpenOnTheDesktop) {
    qvtest::TempDir home;
    Session session(home);
    Viewer& v = session.v;
    const std::string out = home.str() + "/renders", opened = home.str() + "/opened.txt";
    home.write(".config/quorvane/settings.txt", "ui_scale = 1\nexport_dir = " + out + "\n");
    std::filesystem::create_directories(out);
    const std::string opener =
        home.write("bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened + "'\n");
    ASSERT_EQ(::chmod(opener.c_str(), 0755), 0);
    const char* path = std::getenv("PATH");
    session.extraEnv["PATH"] = home.str() + "/bin:" + (path ? path : "/usr/bin:/bin");
    ASSERT_NO_FATAL_FAILURE(session.writeDemo());
    ASSERT_NO_FATAL_FAILURE(session.startAndLoad());
    ASSERT_NO_FATAL_FAILURE(session.showFirstNpc());
    ASSERT_NO_FATAL_FAILURE(session.pause());
    std::optional<Screen> before = session.settledViewport();
    ASSERT_TRUE(before);

    ASSERT_TRUE(v.drag(1, HIERARCHY_EMPTY_X, HIERARCHY_EMPTY_Y, 450, -100));
    ASSERT_TRUE(session.caughtUp()) << "the Pause button never showed the pointer over it\n" << session.log();
    EXPECT_TRUE(sameViewport(*before, v.screen())) << "a drag that began on the Hierarchy window turned the scene";

    ASSERT_TRUE(v.drag(1, (VIEW_X0 + VIEW_X1) / 2, (VIEW_Y0 + VIEW_Y1) / 2, 200, 0));
    EXPECT_TRUE(qvtest::waitUntil(30, [&] { return !sameViewport(*before, v.screen()); }))
        << "a left drag in the scene did not turn it";

    const std::string log = home.str() + "/.local/state/quorvane/quorvane.log";
    EXPECT_TRUE(qvtest::waitUntil(60, [&] {
        if (contains(qvtest::readFile(opened), out + "\n")) return true;
        v.click(FILE_MENU_X, FILE_MENU_Y);
        v.click(MENU_ITEM_X, OPEN_EXPORT_FOLDER_Y);
        return qvtest::waitUntil(2, [&] { return contains(qvtest::readFile(opened), out + "\n"); });
    })) << "File > Open Export Folder opened nothing: " << qvtest::readFile(opened) << "\n" << session.log();
    EXPECT_TRUE(qvtest::waitUntil(60, [&] {
        if (contains(qvtest::readFile(opened), log + "\n")) return true;
        v.click(HELP_MENU_X, FILE_MENU_Y);
        v.click(OPEN_LOG_X, OPEN_LOG_Y);
        return qvtest::waitUntil(2, [&] { return contains(qvtest::readFile(opened), log + "\n"); });
    })) << "Help > Open Log opened nothing: " << qvtest::readFile(opened) << "\n" << session.log();
    const std::string logged = qvtest::readFile(log);
    EXPECT_TRUE(contains(logged, "[INFO ][App] Window initialized 1280x720\n")) << logged;
    EXPECT_TRUE(contains(logged, "[INFO ][ModelLoader] Model loaded: DemoWolf (")) << logged;

    const std::optional<int> rc = session.close();
    ASSERT_TRUE(rc.has_value()) << "the program did not exit\n" << session.log();
    EXPECT_EQ(*rc, 0) << session.log();
}

namespace {

struct Decoded {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

Decoded decodePng(const std::string& path) {
    Decoded d;
    int n = 0;
    stbi_uc* data = stbi_load(path.c_str(), &d.width, &d.height, &n, 4);
    if (!data) return d;
    d.rgba.assign(data, data + (size_t)d.width * (size_t)d.height * 4);
    stbi_image_free(data);
    return d;
}

std::vector<std::string> entriesOf(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(folder, ec), end; it != end; it.increment(ec))
        names.push_back(std::filesystem::relative(it->path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace

// The Timber Wolf as an 8-direction, 16-frame spritesheet of 1024-pixel cells, 4x supersampled:
// the progress dialog comes up and its bar grows (the window keeps drawing while the export
// runs), Cancel ends it and leaves nothing in the export folder. With 256-pixel cells and no
// supersampling the sheet runs to its end and writes what the batch tool writes for the same
// sheet: the PNG, pixel for pixel, and its description, byte for byte.
TEST(ViewerEndToEnd, ALargeSheetExportsBehindAProgressDialogThatCancels) {
    qvtest::TempDir home;
    const std::string out = home.str() + "/out";
    home.write(".config/quorvane/settings.txt", "ui_scale = 1\nexport_dir = " + out + "\n");
    Session session(home);
    Viewer& v = session.v;
    ASSERT_NO_FATAL_FAILURE(session.writeDemo());
    ASSERT_NO_FATAL_FAILURE(session.startAndLoad());
    ASSERT_NO_FATAL_FAILURE(session.showFirstNpc());
    const auto accentAt = [&](int x, int y) {
        const Screen s = v.screen();
        return s.width == 1280 && isAccent(s.at(x, y));
    };
    const auto scrollInspectorDown = [&] { v.wheelDown(INSPECTOR_X, INSPECTOR_Y, 30); };
    // Clicks (again) until the accent colour shows at (x, y), with the pointer over the empty
    // scene: a hovered button shows the hover colour instead (and the interface keeps the last
    // position inside the window as the pointer's).
    const auto choose = [&](int x, int y) {
        return session.clickUntil(x, y, [&] { return v.moveTo(SCENE_EMPTY_X, SCENE_EMPTY_Y) && accentAt(x, y); }, 30);
    };

    ASSERT_TRUE(qvtest::waitUntil(60, [&] {
        scrollInspectorDown();
        if (accentAt(FOUR_DIRECTIONS_X, DIRECTIONS_Y) || accentAt(EIGHT_DIRECTIONS_X, DIRECTIONS_Y)) return true;
        v.click(BATCH_TAB_X, BATCH_TAB_Y);
        return false;
    })) << "the Export section's Batch tab did not open\n" << session.log();
    ASSERT_TRUE(choose(EIGHT_DIRECTIONS_X, DIRECTIONS_Y));
    ASSERT_TRUE(choose(SUPERSAMPLE_4X_X, SUPERSAMPLE_Y));
    ASSERT_TRUE(qvtest::waitUntil(30, [&] {
        if (accentAt(CUSTOM_CELL_SHOWN_X, CUSTOM_CELL_Y)) return true;
        session.enterText(CUSTOM_CELL_X, CUSTOM_CELL_Y, "1024");
        v.key("Return");
        return qvtest::waitUntil(2, [&] { return accentAt(CUSTOM_CELL_SHOWN_X, CUSTOM_CELL_Y); });
    })) << "the custom cell size was not taken";

    const std::string started = "[INFO ][App] Export started: " + out + "/DemoWolf_batch.png (128 cells)";
    ASSERT_TRUE(session.clickUntil(EXPORT_BUTTON_X, EXPORT_BUTTON_Y, session.logHas(started), 30)) << session.log();
    int fill = 0, later = 0;
    ASSERT_TRUE(qvtest::waitUntil(30, [&] { return (fill = barFill(v.screen())) > 0; }))
        << "no progress dialog with a filling bar\n" << session.log();
    EXPECT_TRUE(qvtest::waitUntil(30, [&] { return (later = barFill(v.screen())) > fill; }))
        << "the bar stands at " << fill << " pixels: the window does not draw while the export runs";
    ASSERT_TRUE(session.clickUntil(CANCEL_X, CANCEL_Y, session.logHas("[INFO ][App] Export cancelled"), 30))
        << session.log();
    EXPECT_TRUE(qvtest::waitUntil(10, [&] { return barFill(v.screen()) == 0; })) << "the dialog stays up";
    EXPECT_FALSE(contains(session.log(), "Batch exported")) << session.log();
    EXPECT_TRUE(entriesOf(out).empty()) << ::testing::PrintToString(entriesOf(out));

    ASSERT_TRUE(choose(PRESET_256_X, PRESET_Y));
    ASSERT_TRUE(choose(SUPERSAMPLE_1X_X, SUPERSAMPLE_Y));
    ASSERT_TRUE(session.clickUntil(EXPORT_BUTTON_X, EXPORT_BUTTON_Y,
                                   [&] { return occurrences(session.log(), started) == 2; }, 30))
        << session.log();
    const std::string exported = "Batch exported: " + out + "/DemoWolf_batch.png (4096x2048, 128 cells)";
    ASSERT_TRUE(qvtest::waitUntil(120, session.logHas(exported))) << session.log();
    EXPECT_TRUE(qvtest::waitUntil(10, [&] { return barFill(v.screen()) == 0; })) << "the dialog stays up";
    EXPECT_EQ(entriesOf(out), (std::vector<std::string>{"DemoWolf_batch.json", "DemoWolf_batch.png"}));

    const std::string jobs = home.write("sheet.jobs", "npc 69 sheet dirs=8 frames=16 size=256\n");
    const std::string batchOut = home.str() + "/batch";
    qvtest::Process batch({QV_BATCH_PATH, "--game", session.demo, "--out", batchOut, jobs}, {},
                          home.str() + "/batch.txt", home.str() + "/batch-out.txt");
    ASSERT_TRUE(batch.started());
    EXPECT_EQ(batch.wait(120), std::optional<int>(0)) << qvtest::readFile(home.str() + "/batch.txt");
    const Decoded viewer = decodePng(out + "/DemoWolf_batch.png"), tool = decodePng(batchOut + "/DemoWolf_batch.png");
    EXPECT_EQ(viewer.width, 4096);
    EXPECT_EQ(viewer.height, 2048);
    EXPECT_EQ(tool.width, viewer.width);
    EXPECT_TRUE(viewer.rgba == tool.rgba) << "the pixels differ from the batch tool's";
    EXPECT_EQ(qvtest::readFile(out + "/DemoWolf_batch.json"), qvtest::readFile(batchOut + "/DemoWolf_batch.json"));

    const std::optional<int> rc = session.close();
    ASSERT_TRUE(rc.has_value()) << "the program did not exit\n" << session.log();
    EXPECT_EQ(*rc, 0) << session.log();
}
