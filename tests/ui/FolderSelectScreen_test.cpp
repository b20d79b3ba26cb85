// The folder-selection dialog: the validity rule, the scan of usual places, the in-dialog
// browser and the buttons, driven through a real ImGui context with simulated input.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "support/TestSupport.h"
#include "ui/FolderSelectScreen.h"
#include "ui/Theme.h"
#include "support/ImGuiDriver.h"

using kesto::ui::FolderSelectScreen;
namespace fs = std::filesystem;

namespace {

// ImGui hashes a label only from its "###" on, so the popup's identity is "###FolderSelect" and
// the words before it are just the visible title.
constexpr const char* POPUP = "Open WoW Folder###FolderSelect";

// Keeps every test away from a real picker (zenity would open a window and block) and from
// the machine's own installations; restores the working directory.
class FolderSelect : public ::testing::Test {
protected:
    // Both guards read paths out of temporary directories, so those must already exist here; they
    // do because members are built in declaration order, whatever order this list has.
    FolderSelect() : noPicker("PATH", emptyBin.str().c_str()), home("HOME", fakeHome.str().c_str()) {
        oldCwd = fs::current_path();
        // The working directory sits two levels down, so that a test can also place folders beside
        // it, in "parent", where the scan finds ".vscode".
        fs::create_directories(work.path() / "parent/cwd");
        fs::current_path(work.path() / "parent/cwd");
    }
    // The destructor body runs before the members are destroyed, so the process has left `work` by
    // the time that directory object goes away.
    ~FolderSelect() override { fs::current_path(oldCwd); }

    // Keep these above the two environment guards: the guards are built from their paths, and
    // destruction in reverse order ends the guards first.
    qvtest::TempDir emptyBin, fakeHome, work;
    qvtest::ScopedEnv noPicker, home;
    fs::path oldCwd;
};

}  // namespace

TEST_F(FolderSelect, ValidateWowDirTable) {
    // Each folder holds one arrangement of archives. The rule that comes out: a regular file
    // ending in .mpq, in either case, directly in the folder or in its "Data" subfolder.
    qvtest::TempDir d;
    d.write("data/Data/dbc.MPQ", "x");
    d.write("upper/DATA/dbc.MPQ", "x");   // only "Data" is looked at
    d.write("direct/patch.MPQ", "x");
    d.write("lower/model.mpq", "x");
    d.write("bak/patch.mpq.bak", "x");
    d.write("deep/sub/folder/dbc.MPQ", "x");  // no recursion
    fs::create_directories(d.path() / "dirnamed/fake.mpq");  // a folder, not a file
    // A path to an archive itself must be refused too: the argument has to be a folder, and an
    // empty or missing path is simply false.
    std::string file = d.write("file.mpq", "x");
    struct Case {
        std::string path;
        bool valid;
    } cases[] = {
        {d.str() + "/data", true},  {d.str() + "/upper", false},  {d.str() + "/direct", true},
        {d.str() + "/lower", true}, {d.str() + "/bak", false},    {d.str() + "/deep", false},
        {d.str() + "/dirnamed", false}, {file, false},            {"", false},
        {d.str() + "/missing", false},
    };
    for (const auto& c : cases) EXPECT_EQ(FolderSelectScreen::validateWowDir(c.path), c.valid) << c.path;
}

TEST_F(FolderSelect, ScanFindsFakeInstallationsInOrderAndHonoursHome) {
    fakeHome.write("WoW/Data/dbc.MPQ", "x");
    fakeHome.write("Games/world-of-warcraft/patch.mpq", "x");
    fakeHome.write("Desktop/World of Warcraft/readme.txt", "x");  // no archives: left out
    fakeHome.write(".wine/drive_c/Program Files (x86)/World of Warcraft/Data/model.MPQ", "x");
    // "b" is written before "a", yet "a" is expected first below, so the result cannot come from
    // the order of creation.
    work.write("parent/.vscode/b/x.MPQ", "x");
    work.write("parent/.vscode/a/Data/x.MPQ", "x");
    work.write("parent/.vscode/c/none.txt", "x");
    work.write("parent/cwd/Data/patch.MPQ", "x");

    FolderSelectScreen s;
    s.scanForInstallations();
    std::vector<std::string> labels;
    // rfind with position 0 can only match at the start, which makes this a prefix test. Entries
    // under /opt depend on the machine and would make the expected list differ between machines.
    for (const auto& d : s.detectedInstallations())
        if (d.label.rfind("/opt/", 0) != 0) labels.push_back(d.label);  // the machine's own
    EXPECT_EQ(labels, (std::vector<std::string>{"Current directory: cwd", "Wine: Program Files (x86)/World of Warcraft",
                                                "Lutris: Games/world-of-warcraft", "~/WoW", ".vscode/a", ".vscode/b"}));
    // Checked on the unfiltered list: the working directory comes first even when the machine has
    // entries of its own under /opt.
    EXPECT_EQ(s.detectedInstallations()[0].path, (work.path() / "parent/cwd").string());

    // This inner guard hides the fixture's HOME until the test ends. Of the six labels, the three
    // found through HOME must vanish and the other three must stay.
    qvtest::ScopedEnv noHome("HOME", nullptr);
    // Scanning a second time on the same object also shows that a scan replaces the earlier
    // results; appended ones would show up as duplicates.
    s.scanForInstallations();
    labels.clear();
    for (const auto& d : s.detectedInstallations())
        if (d.label.rfind("/opt/", 0) != 0) labels.push_back(d.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"Current directory: cwd", ".vscode/a", ".vscode/b"}));
}

TEST_F(FolderSelect, SetLastUsedPathValidatesOnlyWhenValid) {
    std::string wow = fakeHome.str() + "/WoW";
    fakeHome.write("WoW/Data/dbc.MPQ", "x");
    FolderSelectScreen s;
    s.setLastUsedPath("/nowhere");
    EXPECT_FALSE(s.isValid());
    // A remembered path that fails the check is not reported as an error: the message stays empty.
    EXPECT_EQ(s.statusMessage(), "");
    s.setLastUsedPath(wow);
    EXPECT_TRUE(s.isValid());
    // This wording, with the version, belongs to the remembered path; a path typed, picked or
    // browsed to gets the shorter "Valid WoW installation found".
    EXPECT_EQ(s.statusMessage(), "Valid WoW 1.12.1 installation found");
    s.setLastUsedPath("/nowhere");  // an invalid path leaves the state as it was
    EXPECT_TRUE(s.isValid());
    EXPECT_EQ(std::string(s.path()), "/nowhere");
    // 700 characters are cut to 511, which is what a 512-byte buffer holds beside its terminating
    // zero.
    s.setLastUsedPath(std::string(700, 'a'));
    EXPECT_EQ(std::string(s.path()).size(), 511u);
}

TEST_F(FolderSelect, LoadClosesTheDialogEvenWithoutACallback) {
    fakeHome.write("WoW/Data/dbc.MPQ", "x");
    FolderSelectScreen s;
    s.setLastUsedPath(fakeHome.str() + "/WoW");
    s.open();
    qvtest::ImGuiDriver ui([&] { s.draw(); });
    // A popup needs a few frames before it is open and laid out, and the simulated mouse can only
    // hit what has been laid out.
    ui.frames(3);
    ASSERT_TRUE(s.isOpen());
    ImGuiWindow* win = ui.window(POPUP);
    ASSERT_TRUE(win && win->Active);
    ASSERT_TRUE(ui.click(win, ui.idOf(win, "Load")));
    EXPECT_FALSE(s.isOpen());
    EXPECT_FALSE(win->Active);

    // Reopened, with a callback: it receives the path.
    std::string chosen;
    // `win` can be used again after reopening, because ImGui keeps a closed window's object and
    // only clears its Active flag.
    s.onFolderSelected = [&](const std::string& p) { chosen = p; };
    s.open();
    ui.frames(3);
    ASSERT_TRUE(ui.click(win, ui.idOf(win, "Load")));
    EXPECT_EQ(chosen, fakeHome.str() + "/WoW");
    EXPECT_FALSE(s.isOpen());
}

TEST_F(FolderSelect, LoadIsDisabledForAnInvalidPathAndEnterValidates) {
    fakeHome.write("WoW/Data/dbc.MPQ", "x");
    FolderSelectScreen s;
    bool called = false;
    s.onFolderSelected = [&](const std::string&) { called = true; };
    s.open();
    qvtest::ImGuiDriver ui([&] { s.draw(); });
    ui.frames(3);
    ImGuiWindow* win = ui.window(POPUP);
    ASSERT_TRUE(win);
    // The result of the click is deliberately not asserted; what counts is that neither the
    // callback ran nor the dialog closed.
    ui.click(win, ui.idOf(win, "Load"));  // drawn disabled: a click does nothing
    EXPECT_FALSE(called);
    EXPECT_TRUE(s.isOpen());

    ASSERT_TRUE(ui.click(win, ui.idOf(win, "##path")));
    ui.type("/no/such/place");
    ui.press(qvtest::ImGuiDriver::KEY_ENTER);
    EXPECT_FALSE(s.isValid());
    EXPECT_EQ(s.statusMessage(), "No such folder");

    // Enter left the field: click into it again, go to the end and erase the old text.
    ASSERT_TRUE(ui.click(win, ui.idOf(win, "##path")));
    ui.press(qvtest::ImGuiDriver::KEY_END);
    // 14 is the length of "/no/such/place", one Backspace for each character. Change both
    // together, or the assertion on the empty path fails.
    for (int i = 0; i < 14; ++i) ui.press(qvtest::ImGuiDriver::KEY_BACKSPACE);
    EXPECT_EQ(std::string(s.path()), "");
    ui.type((fakeHome.str() + "/WoW").c_str());
    ui.press(qvtest::ImGuiDriver::KEY_ENTER);
    // Read before the validity checks so that a failure tells lost key strokes apart from a wrong
    // verdict on the right path.
    EXPECT_EQ(std::string(s.path()), fakeHome.str() + "/WoW");
    EXPECT_TRUE(s.isValid());
    EXPECT_EQ(s.statusMessage(), "Valid WoW installation found");
}

// A path checked and then edited must not be loaded as it now stands; taking the edit back
// makes it loadable again at once, without Enter.
TEST_F(FolderSelect, EditingACheckedPathChecksItAgain) {
    fakeHome.write("WoW/Data/dbc.MPQ", "x");
    const std::string wow = fakeHome.str() + "/WoW";
    FolderSelectScreen s;
    std::vector<std::string> loaded;
    s.onFolderSelected = [&](const std::string& p) { loaded.push_back(p); };
    s.open();
    qvtest::ImGuiDriver ui([&] { s.draw(); });
    ui.frames(3);
    ImGuiWindow* win = ui.window(POPUP);
    ASSERT_TRUE(ui.click(win, ui.idOf(win, "##path")));
    ui.type(wow.c_str());
    ui.press(qvtest::ImGuiDriver::KEY_ENTER);
    ASSERT_TRUE(s.isValid());

    ASSERT_TRUE(ui.click(win, ui.idOf(win, "##path")));
    // A click puts the cursor wherever the mouse hit the text, so End is needed for the next key
    // to act on the last character.
    ui.press(qvtest::ImGuiDriver::KEY_END);
    // Turns ".../WoW" into ".../WoW2", a folder that does not exist. The verdict must change with
    // this one key, with no Enter.
    ui.type("2");
    EXPECT_EQ(std::string(s.path()), wow + "2");
    EXPECT_FALSE(s.isValid());
    EXPECT_EQ(s.statusMessage(), "No such folder");
    ui.click(win, ui.idOf(win, "Load"));  // disabled now
    EXPECT_TRUE(loaded.empty());
    EXPECT_TRUE(s.isOpen());

    ASSERT_TRUE(ui.click(win, ui.idOf(win, "##path")));
    ui.press(qvtest::ImGuiDriver::KEY_END);
    ui.press(qvtest::ImGuiDriver::KEY_BACKSPACE);
    EXPECT_TRUE(s.isValid());
    EXPECT_EQ(s.statusMessage(), "Valid WoW installation found");
    ASSERT_TRUE(ui.click(win, ui.idOf(win, "Load")));
    // Exactly one entry: the earlier click on the disabled button left nothing behind, and the
    // path loaded is the one without the "2".
    EXPECT_EQ(loaded, std::vector<std::string>{wow});
}

// Load follows the text as it is typed, with no Enter; while the text names no game folder
// the line under the field says why.
TEST_F(FolderSelect, TheTypedPathIsCheckedAsItIsTypedAndTheLineSaysWhyNot) {
    fakeHome.write("WoW/Data/dbc.MPQ", "x");
    fakeHome.write("Flat/patch.MPQ", "x");
    fakeHome.write("NoData/WoW.exe", "x");
    fakeHome.write("Upper/DATA/dbc.MPQ", "x");
    fakeHome.write("Empty/Data/readme.txt", "x");
    fakeHome.write("Backup/Data/dbc.MPQ.bak", "x");
    const std::string file = fakeHome.write("file.MPQ", "x");
    const std::string h = fakeHome.str();
    // The messages follow the order of the questions: does it exist, is it a folder, has it a
    // "Data" folder, are there archives in it. Archives directly in the folder, as in "Flat", are
    // enough without any "Data".
    const struct {
        std::string path;
        const char* line;
        bool loads;
    } cases[] = {
        {h + "/WoW", "Valid WoW installation found", true},
        {h + "/Flat", "Valid WoW installation found", true},
        {h + "/Nowhere", "No such folder", false},
        {file, "Not a folder", false},
        {h + "/NoData", "No Data folder in it", false},
        {h + "/Upper", "No Data folder in it", false},
        {h + "/Empty", "No archives (.MPQ files) in its Data folder", false},
        {h + "/Backup", "No archives (.MPQ files) in its Data folder", false},
    };
    // One screen and one driver serve all the cases, so each case starts from the text and the
    // state the previous one left.
    FolderSelectScreen s;
    std::vector<std::string> loaded;
    s.onFolderSelected = [&](const std::string& p) { loaded.push_back(p); };
    qvtest::ImGuiDriver ui([&] { s.draw(); });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The cases that load close the dialog and the others leave it open, so this call has to
        // work in both situations.
        s.open();
        ui.frames(3);
        ImGuiWindow* win = ui.window(POPUP);
        ASSERT_TRUE(ui.click(win, ui.idOf(win, "##path")));
        ui.press(qvtest::ImGuiDriver::KEY_END);
        // The length is taken once, before the first key, because path() shrinks with each
        // Backspace. One key per byte is right only while the paths are plain ASCII.
        for (size_t i = std::strlen(s.path()); i > 0; --i) ui.press(qvtest::ImGuiDriver::KEY_BACKSPACE);
        ASSERT_STREQ(s.path(), "");
        EXPECT_EQ(s.statusMessage(), "") << "an empty field is not wrong yet";
        ui.type(c.path.c_str());
        EXPECT_EQ(s.statusMessage(), c.line);
        EXPECT_EQ(s.isValid(), c.loads);
        // Emptied for each case, so that the comparison after the click sees only what this click
        // delivered.
        loaded.clear();
        ui.click(win, ui.idOf(win, "Load"));
        EXPECT_EQ(loaded, c.loads ? std::vector<std::string>{c.path} : std::vector<std::string>{});
        // The dialog closes exactly when the path was loaded; after a refused click it stays open
        // for a correction.
        EXPECT_EQ(s.isOpen(), !c.loads);
    }
}

TEST_F(FolderSelect, LoadChecksTheFolderAgain) {
    fakeHome.write("WoW/Data/dbc.MPQ", "x");
    FolderSelectScreen s;
    s.setLastUsedPath(fakeHome.str() + "/WoW");
    ASSERT_TRUE(s.isValid());
    // The folder goes after it was accepted, so the earlier verdict is out of date. The click on
    // Load has to look at the disk again: no callback, an open dialog and the reason in the
    // message.
    fs::remove_all(fakeHome.path() / "WoW");  // gone while the dialog was open
    bool called = false;
    s.onFolderSelected = [&](const std::string&) { called = true; };
    s.open();
    qvtest::ImGuiDriver ui([&] { s.draw(); });
    ui.frames(3);
    ImGuiWindow* win = ui.window(POPUP);
    ASSERT_TRUE(ui.click(win, ui.idOf(win, "Load")));
    EXPECT_FALSE(called);
    EXPECT_TRUE(s.isOpen());
    EXPECT_FALSE(s.isValid());
    EXPECT_EQ(s.statusMessage(), "No such folder");
}

namespace {
// Interface scale for one test: the layout sizes, the style sizes and the font together.
struct ScaleForTest {
    // Style and IO belong to the current ImGui context, so one must exist before this is
    // constructed; the test therefore declares it after the driver.
    explicit ScaleForTest(float s) {
        tavi::ui::setInterfaceScale(s);
        ImGui::GetStyle().ScaleAllSizes(s);
        ImGui::GetIO().FontGlobalScale = s;
    }
    // Puts back only the theme's own scale; the style sizes and the font scale are left as they
    // are in the ImGui context.
    ~ScaleForTest() { tavi::ui::setInterfaceScale(1.0f); }
};
}  // namespace

// With the in-dialog browser open the dialog still holds the whole Load button, at every
// interface scale; "Browse" is as wide as its caption.
TEST_F(FolderSelect, TheBrowserLeavesRoomForTheLoadButtonAndBrowseFits) {
    fakeHome.write("WoW/Data/dbc.MPQ", "x");
    // Subfolders give the browser rows to show, since the height it takes from the dialog is what
    // this test is about.
    for (const char* sub : {"Interface", "WTF", "Logs"}) fs::create_directories(fakeHome.path() / "WoW" / sub);
    for (float scale : {1.0f, 1.5f}) {
        FolderSelectScreen s;
        s.setLastUsedPath(fakeHome.str() + "/WoW");
        std::string chosen;
        s.onFolderSelected = [&](const std::string& p) { chosen = p; };
        s.open();
        qvtest::ImGuiDriver ui([&] { s.draw(); });
        ScaleForTest scaleForTest(scale);
        ui.frames(3);
        ImGuiWindow* win = ui.window(POPUP);
        ASSERT_TRUE(ui.click(win, ui.idOf(win, "Browse"))) << scale;
        ASSERT_TRUE(s.isBrowsing()) << scale;
        ui.frames(2);
        // ScrollMax.y is how far the content reaches beyond the visible height, so zero means that
        // everything fits without scrolling.
        EXPECT_EQ(win->ScrollMax.y, 0.0f) << "the dialog's contents overflow at scale " << scale;
        auto browse = ui.hoverRect(win, ui.idOf(win, "Browse"));
        ASSERT_TRUE(browse) << scale;
        // The caption needs its text width plus the frame padding on both sides. The extra pixel
        // allows for rounding of positions.
        EXPECT_GE(browse->GetWidth() + 1.0f, ImGui::CalcTextSize("Browse").x + 2 * ImGui::GetStyle().FramePadding.x)
            << scale;
        auto load = ui.hoverRect(win, ui.idOf(win, "Load"));
        ASSERT_TRUE(load) << scale;
        // The height must grow with the scale: at 1.5 the button needs 28 * 1.5 = 42 pixels, so at
        // least 41 must be measured.
        EXPECT_GE(load->GetHeight() + 1.0f, 28.0f * scale) << "Load is cut off at scale " << scale;
        ASSERT_TRUE(ui.click(win, ui.idOf(win, "Load"))) << scale;
        EXPECT_EQ(chosen, fakeHome.str() + "/WoW") << scale;
    }
}

TEST_F(FolderSelect, DetectedButtonFillsThePath) {
    fakeHome.write("Games/world-of-warcraft/patch.mpq", "x");
    FolderSelectScreen s;
    s.open();
    qvtest::ImGuiDriver ui([&] { s.draw(); });
    ui.frames(3);
    ImGuiWindow* win = ui.window(POPUP);
    auto& det = s.detectedInstallations();
    ASSERT_FALSE(det.empty());
    // The working directory holds no archives in this test, so the entry that comes first in the
    // scan test is absent and this one leads the list.
    ASSERT_EQ(det[0].label, "Lutris: Games/world-of-warcraft");
    // The third argument is the row's index, which is part of the button's ID along with its
    // label; the subfolder rows further down are addressed the same way.
    ASSERT_TRUE(ui.click(win, ui.idOf(win, det[0].label.c_str(), 0)));
    EXPECT_EQ(std::string(s.path()), fakeHome.str() + "/Games/world-of-warcraft");
    EXPECT_TRUE(s.isValid());
    EXPECT_EQ(s.statusMessage(), "Valid WoW installation found");
}

TEST_F(FolderSelect, BrowseWithoutPickerOpensTheBrowserWhichListsAtMostAHundred) {
    qvtest::TempDir big;
    for (int i = 0; i < 150; ++i) {
        char name[16];
        // Names are made in descending order, f149 first and f000 last, so the ascending list
        // expected below must come from sorting.
        std::snprintf(name, sizeof name, "f%03d", 149 - i);
        fs::create_directories(big.path() / name);
    }
    // Neither the hidden folder nor the plain file may be listed, which is why exactly 150 entries
    // are expected.
    fs::create_directories(big.path() / ".hidden");
    big.write("file.txt", "x");
    // Adds an archive to f042, which the loop has already made, so it is the one subfolder that
    // passes the check.
    big.write("f042/Data/dbc.MPQ", "x");

    FolderSelectScreen s;
    s.setLastUsedPath(big.str());  // an existing path: the browser starts there
    s.open();
    qvtest::ImGuiDriver ui([&] { s.draw(); });
    ui.frames(3);
    ImGuiWindow* win = ui.window(POPUP);
    ASSERT_TRUE(ui.click(win, ui.idOf(win, "Browse")));
    ASSERT_TRUE(s.isBrowsing());
    EXPECT_EQ(s.browseFolder(), big.str());
    // All 150 folders are kept in the entries; the limit of a hundred applies only to the rows
    // drawn.
    ASSERT_EQ(s.browseEntries().size(), 150u);
    EXPECT_EQ(s.browseEntries().front().name, "f000/");
    EXPECT_EQ(s.browseEntries().back().name, "f149/");

    // The list region holds the parent row and 100 folder rows, not 150.
    ImGuiWindow* list = ui.childWindow(win, "##dirlist");
    ASSERT_TRUE(list);
    float row = ImGui::GetTextLineHeight() + ImGui::GetStyle().ItemSpacing.y;
    // 101 rows have 100 gaps between them, hence one spacing less. Half a row of tolerance still
    // tells 101 rows from 100 or 102, and far more from the 151 that an unlimited list would have.
    EXPECT_NEAR(list->ContentSize.y, 101 * row - ImGui::GetStyle().ItemSpacing.y, row * 0.5f);

    // Into a valid folder: the path field follows.
    ASSERT_TRUE(ui.click(list, ui.idOf(list, "f000/", 0)));
    // f000 is empty, so entering it moves the browser but the check fails.
    EXPECT_EQ(s.browseFolder(), big.str() + "/f000");
    EXPECT_FALSE(s.isValid());
    ASSERT_TRUE(ui.click(list, ui.idOf(list, ".. (parent)")));
    EXPECT_EQ(s.browseFolder(), big.str());
    // Row 42 lies below the visible part of the list: scroll it into view first.
    list->Scroll.y = 30 * row;
    // A scroll position set from outside takes effect when the list is next drawn, and only then
    // can the mouse reach the row.
    ui.frames(2);
    ASSERT_TRUE(ui.click(list, ui.idOf(list, "f042/", 42)));
    EXPECT_EQ(s.browseFolder(), big.str() + "/f042");
    // Walking into a folder that passes the check is enough: path, verdict and message are all set
    // without "Use this folder".
    EXPECT_TRUE(s.isValid());
    EXPECT_EQ(std::string(s.path()), big.str() + "/f042");
    EXPECT_EQ(s.statusMessage(), "Valid WoW installation found");

    // Browse again (still no picker) closes the browser.
    ASSERT_TRUE(ui.click(win, ui.idOf(win, "Browse")));
    EXPECT_FALSE(s.isBrowsing());
}

// Paths show whole while hovered: a subfolder row cut off at the list's edge (as its full path)
// and a detected installation (whose caption hides its path).
TEST_F(FolderSelect, CutOffPathsShowWholeInATooltip) {
    fakeHome.write("Games/world-of-warcraft/patch.mpq", "x");
    const std::string longName(90, 'n');
    // The long name is nested in itself: the browser starts in the outer folder, and its only row
    // is the inner one.
    fs::create_directories(fakeHome.path() / longName / longName);
    fs::create_directories(fakeHome.path() / "short");
    FolderSelectScreen s;
    s.setLastUsedPath(fakeHome.str() + "/" + longName);
    s.open();
    qvtest::ImGuiDriver ui([&] { s.draw(); });
    ui.frames(3);
    ImGuiWindow* win = ui.window(POPUP);
    // The tooltip's width while the mouse rests on the item; 0 for none.
    auto tooltipOver = [&](ImGuiWindow* w, ImGuiID id) {
        // The helper counts on find() leaving the mouse on the item, so that the frame drawn next
        // shows the tooltip.
        EXPECT_TRUE(ui.find(w, id)) << "the item is not on screen";
        ui.frame();
        const ImGuiWindow* tip = ui.window("##Tooltip_00");
        // The Active test matters because ImGui keeps the tooltip's window after it is hidden,
        // still with its old size. ContentSize leaves out the window padding, so it can be
        // compared with a text width.
        const float width = tip && tip->Active ? tip->ContentSize.x : 0.0f;
        // The mouse leaves the item and two frames pass, so that no tooltip carries over into the
        // next measurement.
        ImGui::GetIO().MousePos = ImVec2(-1, -1);
        ui.frames(2);
        return width;
    };
    const std::string lutris = fakeHome.str() + "/Games/world-of-warcraft";
    // The expected width is that of the full path, not of the caption, so a tooltip that merely
    // repeated the caption would fail.
    EXPECT_NEAR(tooltipOver(win, ui.idOf(win, "Lutris: Games/world-of-warcraft", 0)),
                ImGui::CalcTextSize(lutris.c_str()).x, 1.0f);

    ASSERT_TRUE(ui.click(win, ui.idOf(win, "Browse")));
    ASSERT_TRUE(s.isBrowsing());
    ImGuiWindow* list = ui.childWindow(win, "##dirlist");
    ASSERT_TRUE(list);
    const std::string inner = s.browseFolder() + "/" + longName;
    EXPECT_NEAR(tooltipOver(list, ui.idOf(list, (longName + "/").c_str(), 0)), ImGui::CalcTextSize(inner.c_str()).x,
                1.0f);
    ASSERT_TRUE(ui.click(list, ui.idOf(list, ".. (parent)")));
    ASSERT_EQ(s.browseFolder(), fakeHome.str());
    const auto& entries = s.browseEntries();
    // The row's ID contains its index, so the index is looked up. Here the rows are "Games/", the
    // long name and "short/", which gives 2.
    const auto shortRow =
        std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.name == "short/"; });
    ASSERT_NE(shortRow, entries.end());
    EXPECT_EQ(tooltipOver(list, ui.idOf(list, "short/", int(shortRow - entries.begin()))), 0.0f) << "the row fits";
}

TEST_F(FolderSelect, BrowserStartsAtRootWithoutHomeAndUseThisFolderValidates) {
    // With neither a path in the field nor a HOME, the browser has nothing to start from but the
    // root.
    qvtest::ScopedEnv noHome("HOME", nullptr);
    FolderSelectScreen s;
    s.open();
    qvtest::ImGuiDriver ui([&] { s.draw(); });
    ui.frames(3);
    ImGuiWindow* win = ui.window(POPUP);
    ASSERT_TRUE(ui.click(win, ui.idOf(win, "Browse")));
    ASSERT_TRUE(s.isBrowsing());
    EXPECT_EQ(s.browseFolder(), "/");
    ASSERT_TRUE(ui.click(win, ui.idOf(win, "Use this folder")));
    EXPECT_EQ(std::string(s.path()), "/");
    // "Use this folder" takes over even an unsuitable folder, then checks it and gives the reason.
    // This relies on the root of the machine holding no archives and no "Data" folder.
    EXPECT_EQ(s.statusMessage(), "No Data folder in it");
}

TEST_F(FolderSelect, BrowseUsesTheNativePickerWhenThereIsOne) {
    fakeHome.write("WoW/Data/dbc.MPQ", "x");
    // PATH points at this directory, so the file written here becomes the picker that is found. It
    // needs nothing else from PATH: /bin/sh is named in full and printf is built into the shell.
    // It prints the chosen path with a newline, as a picker does.
    std::string script = emptyBin.write("zenity", "#!/bin/sh\nprintf '%s\\n' \"$QV_PICKED\"\n");
    ::chmod(script.c_str(), 0755);
    std::string picked = fakeHome.str() + "/WoW";
    // The script reads its answer from the environment it inherits, so this has to be set before
    // the click starts it.
    qvtest::ScopedEnv answer("QV_PICKED", picked.c_str());
    FolderSelectScreen s;
    s.open();
    qvtest::ImGuiDriver ui([&] { s.draw(); });
    ui.frames(3);
    ImGuiWindow* win = ui.window(POPUP);
    ASSERT_TRUE(ui.click(win, ui.idOf(win, "Browse")));
    EXPECT_FALSE(s.isBrowsing());
    // Equal to the path without the newline the script printed, so the end of the line must be
    // stripped from the picker's output.
    EXPECT_EQ(std::string(s.path()), picked);
    EXPECT_TRUE(s.isValid());
    EXPECT_EQ(s.statusMessage(), "Valid WoW installation found");
}
