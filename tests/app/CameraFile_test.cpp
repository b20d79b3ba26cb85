// The camera file name the save dialog's choice becomes.
#include <gtest/gtest.h>

#include "app/App.h"

using kesto::app::cameraFilePath;

// The suffix match needs the dot and is case-sensitive: "cam" becomes "cam.cam", "/tmp/v.CAM"
// gains ".cam", but a bare ".cam" stays.
TEST(CameraFiles, CamIsAppendedUnlessThePathEndsWithIt) {
    struct Case {
        const char* chosen;
        const char* saved;
    } cases[] = {{"/tmp/view", "/tmp/view.cam"}, {"/tmp/view.cam", "/tmp/view.cam"}, {"cam", "cam.cam"},
                 {".cam", ".cam"},                {"/tmp/v.CAM", "/tmp/v.CAM.cam"}};
    // The chosen path is streamed so a failure names its row.
    for (const auto& c : cases) EXPECT_EQ(cameraFilePath(c.chosen), c.saved) << c.chosen;
}
