// The export progress dialog through real interface frames: the file, what the export does,
// the count and the time it has run are shown; Cancel calls back and the dialog stays until its
// record says the export ended; the elapsed time reads in seconds, then minutes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/ImGuiDriver.h"
#include "ui/ExportProgressDialog.h"

using qvtest::ImGuiDriver;

TEST(ExportProgressDialog, ShowsTheFileTheCountAndTheTimeAndStaysUntilTheExportEnds) {
    kesto::ui::ExportProgressDialog dialog;
    int cancels = 0;
    dialog.onCancel = [&] { ++cancels; };
    dialog.progress = {true, "/home/me/exports/DemoWolf/DemoWolf_batch.png", "Rendering cells", 37, 128, "cells", 3.24};
    ImGuiDriver driver([&] { dialog.draw(); });
    driver.frames(3);
    const ImGuiWindow* window = ImGuiDriver::window(kesto::ui::ExportProgressDialog::TITLE);
    ASSERT_TRUE(window && window->Active);
    const std::string drawn = ImGuiDriver::glyphsDrawnBy(window);
    for (const char* text : {"WritingDemoWolf_batch.png", "/home/me/exports/DemoWolf", "Renderingcells", "37of128cells",
                             "Elapsed3.2s", "Cancel"})
        EXPECT_NE(drawn.find(text), std::string::npos) << text << " in " << drawn;

    ASSERT_TRUE(driver.click(window, ImGuiDriver::idOf(window, "Cancel")));
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(GImGui->OpenPopupStack.Size, 1) << "open until the record says the export ended";
    dialog.progress.running = false;
    driver.frames(2);
    EXPECT_EQ(GImGui->OpenPopupStack.Size, 0);
    dialog.progress.running = true;
    driver.frames(2);
    EXPECT_EQ(GImGui->OpenPopupStack.Size, 1) << "the next export opens it again";
}

TEST(ExportProgressDialog, ElapsedTimeReadsInTenthsOfSecondsThenInMinutes) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0.0, "0.0 s"},         {0.44, "0.4 s"},          {12.06, "12.1 s"},      {59.94, "59.9 s"},
        {59.96, "1 min 00 s"},  {65.2, "1 min 05 s"},     {3600.0, "60 min 00 s"}, {-1.0, "0.0 s"},
        {std::nan(""), "0.0 s"},
    };
    for (const auto& c : cases) {
        char text[32];
        kesto::ui::formatElapsed(c.seconds, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.seconds;
    }
}
