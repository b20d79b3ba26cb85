// The settings dialog through real interface frames with simulated mouse and keyboard input:
// which preset is lit, Apply with a typed folder, the check of that folder, Close discarding
// the edits.
#include "ui/SettingsDialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/Settings.h"
#include "support/ImGuiDriver.h"
#include "support/TestSupport.h"
#include "ui/Theme.h"

using kesto::ui::SettingsDialog;
using qvtest::ImGuiDriver;

namespace {

// Drives the settings dialog by clicking and typing, then compares the dialog's working copy with
// the stored settings. Opening loads the stored values into the dialog, clicks and keys change
// that copy alone, and Apply writes it back and fires the callback counted in applied. The driver
// draws the dialog in each frame through a lambda on this fixture, so ui is declared after dialog
// and destroyed before it. Widgets can be found once the dialog has been opened and drawn.
struct SettingsDialogFrames : ::testing::Test {
    kesto::app::Settings settings;
    SettingsDialog dialog;
    int applied = 0;
    ImGuiDriver ui{[this] { dialog.draw(); }};

    void SetUp() override {
        dialog.settings = &settings;
        dialog.onApply = [this] { ++applied; };
    }
    // The window comes into being by being drawn, so frames must run between open() and the
    // lookup. Callers check the result for null before using it.
    ImGuiWindow* openDialog() {
        dialog.open();
        ui.frames(2);
        return ImGuiDriver::window("Settings");
    }
    // The index is passed for widgets identified by a number as well as a label, as the preset
    // buttons are here.
    bool click(ImGuiWindow* win, const char* label, std::optional<int> index = std::nullopt) {
        return ui.click(win, ImGuiDriver::idOf(win, label, index));
    }
    // Vertices of the dialog filled in the accent colour: only a lit preset button uses it.
    static int accentVertices(const ImGuiWindow* win) {
        // Vertices store packed 32-bit colours, so the accent is packed the same way before
        // comparing for equality.
        const ImU32 accent = ImGui::ColorConvertFloat4ToU32(tavi::ui::colors::accent);
        int n = 0;
        for (const ImDrawVert& v : win->DrawList->VtxBuffer) n += v.col == accent;
        return n;
    }
};

}  // namespace

TEST_F(SettingsDialogFrames, OnlyAStoredPresetIsLit) {
    struct Case {
        float stored;
        bool lit;
    };
    // 1.1 and 0.5 match no preset, so no button may light up, yet the dialog must keep the value
    // as stored and not snap it to a neighbour.
    for (Case c : {Case{1.1f, false}, Case{1.25f, true}, Case{3.0f, true}, Case{0.5f, false}}) {
        settings.uiScale = c.stored;
        ImGuiWindow* win = openDialog();
        ASSERT_TRUE(win);
        EXPECT_EQ(dialog.uiScale, c.stored);
        EXPECT_EQ(accentVertices(win) > 0, c.lit) << c.stored;
        // Closes the popup so that the next case opens it afresh and reloads settings.uiScale.
        ASSERT_TRUE(click(win, "Close"));
    }
}

TEST_F(SettingsDialogFrames, ApplyStoresThePresetAndTheFolderWithoutTrailingSlashes) {
    settings.exportDir = "old";
    ImGuiWindow* win = openDialog();
    ASSERT_TRUE(win);
    ASSERT_TRUE(click(win, "1.5x", 3));
    EXPECT_EQ(dialog.uiScale, 1.5f);
    EXPECT_EQ(settings.uiScale, 1.0f) << "a preset applies nothing by itself";
    ASSERT_TRUE(click(win, "##exportdir"));
    // Moves the cursor behind "old", so the typed text is appended wherever the click landed.
    ui.press(ImGuiDriver::KEY_END);
    ui.type("/renders/ /");
    ASSERT_TRUE(click(win, "Apply"));
    EXPECT_EQ(settings.uiScale, 1.5f);
    // The field held "old/renders/ /"; the slash, blank and slash at its end are dropped, while
    // the inner slash stays.
    EXPECT_EQ(settings.exportDir, "old/renders");
    EXPECT_EQ(applied, 1);
    EXPECT_FALSE(dialog.popupOpen);
    // The dialog's own flag and ImGui's popup stack are separate states, and both must say closed.
    EXPECT_TRUE(GImGui->OpenPopupStack.empty());
}

TEST_F(SettingsDialogFrames, CloseKeepsTheSettingsAndTheNextOpenReloadsThem) {
    settings.uiScale = 1.25f;
    settings.exportDir = "kept";
    ImGuiWindow* win = openDialog();
    ASSERT_TRUE(win);
    ASSERT_TRUE(click(win, "2x", 5));
    ASSERT_TRUE(click(win, "##exportdir"));
    // Where the text lands in the field does not matter, because Close throws the edit away.
    ui.type("more");
    ASSERT_TRUE(click(win, "Close"));
    EXPECT_EQ(settings.uiScale, 1.25f);
    EXPECT_EQ(settings.exportDir, "kept");
    EXPECT_EQ(applied, 0);
    EXPECT_TRUE(GImGui->OpenPopupStack.empty());
    // Reopening must overwrite the abandoned 2x and the typed text with the stored values.
    openDialog();
    EXPECT_EQ(dialog.uiScale, 1.25f);
    EXPECT_STREQ(dialog.exportDir, "kept");
}

// The line under the folder field tells where exports go (the default folder is in the
// working directory, the folder the viewer was started from) or why they cannot go to the
// typed folder; Apply waits for a folder that can be used.
TEST_F(SettingsDialogFrames, TheFolderIsCheckedAsItIsTypedAndApplyWaitsForAUsableOne) {
    qvtest::TempDir dir;
    const std::filesystem::path savedCwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    // Read back from the system instead of taken from dir, since the working directory may be
    // reported with symbolic links resolved, and the expected lines must match that spelling.
    const std::string cwd = std::filesystem::current_path().string();
    // A plain file, used below both as the chosen folder and as the parent of one.
    dir.write("taken", "x");
    const struct {
        const char* typed;
        std::string line;
        bool applies;
    } cases[] = {
        {"", "Leave empty to use exports/ and characters/ in the folder the viewer was started from: " + cwd + ".",
         true},
        {"renders/", "Exports go to " + cwd + "/renders, saved characters to " + cwd + "/renders/characters.", true},
        {"taken", "Cannot export there: it is a file, not a folder.", false},
        {"taken/renders", "Cannot export there: cannot be made: " + cwd + "/taken is a file.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        settings.exportDir = "kept";
        applied = 0;
        ImGuiWindow* win = openDialog();
        ASSERT_TRUE(win);
        EXPECT_EQ(dialog.folderNote(),
                  "Exports go to " + cwd + "/kept, saved characters to " + cwd + "/kept/characters.")
            << "checked as the dialog opens";
        ASSERT_TRUE(click(win, "##exportdir"));
        ui.press(ImGuiDriver::KEY_END);
        // Four presses erase the four letters of "kept"; a longer starting value would need more.
        for (int i = 0; i < 4; ++i) ui.press(ImGuiDriver::KEY_BACKSPACE);
        ui.type(c.typed);
        // Checked before Apply is clicked: typing alone must update the note.
        EXPECT_EQ(dialog.folderNote(), c.line);
        EXPECT_EQ(dialog.folderUsable(), c.applies);
        // The result is not asserted because in the unusable cases the click is expected to have
        // no effect; the checks below decide.
        click(win, "Apply");
        EXPECT_EQ(applied, c.applies ? 1 : 0);
        // An accepted folder is stored trimmed, so "renders/" becomes "renders"; a refused one
        // leaves "kept".
        EXPECT_EQ(settings.exportDir, c.applies ? kesto::ui::trimExportDir(c.typed) : "kept");
        // A refused Apply leaves the popup open, and it must be closed before the next case opens
        // it again.
        if (dialog.popupOpen) {
            ASSERT_TRUE(click(win, "Close"));
        }
    }
    // Leaves the temporary folder before dir is destroyed at the end of the scope.
    std::filesystem::current_path(savedCwd);
}

TEST(SettingsDialog, ExportDirLosesEveryTrailingSlashAndSpace) {
    struct Case {
        const char* typed;
        const char* stored;
    };
    // "out// /" loses four characters, "/ /" shrinks to nothing, and leading or inner blanks stay
    // because they can belong to a folder name.
    for (Case c : {Case{"/data/out/", "/data/out"}, Case{"out// /", "out"}, Case{"  out", "  out"}, Case{"/ /", ""},
                   Case{"a b", "a b"}, Case{"", ""}})
        EXPECT_EQ(kesto::ui::trimExportDir(c.typed), c.stored) << c.typed;
}

// Without a record "Apply" only fires the callback and closes.
TEST(SettingsDialog, ApplyWithoutSettingsOnlyCallsBack) {
    // A local dialog instead of the fixture, whose SetUp would attach a settings record.
    SettingsDialog dialog;
    int applied = 0;
    dialog.onApply = [&] { ++applied; };
    ImGuiDriver ui([&] { dialog.draw(); });
    dialog.open();
    ui.frames(2);
    ImGuiWindow* win = ImGuiDriver::window("Settings");
    ASSERT_TRUE(win);
    ASSERT_TRUE(ui.click(win, ImGuiDriver::idOf(win, "Apply")));
    EXPECT_EQ(applied, 1);
    EXPECT_FALSE(dialog.popupOpen);
}
