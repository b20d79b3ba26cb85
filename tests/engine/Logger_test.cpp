/*
 * Captures stderr to pin down the exact text Logger writes: a severity tag, the name tag, the
 * formatted message and one line break, with messages below the logger's level left out.
 */
#include "engine/Logger.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

using tavi::util::Logger;

namespace {

std::string logAll(const Logger& log) {
    qvtest::StderrCapture cap;
    log.debug("d%d", 1);
    log.info("i%s", "x");
    log.warn("w");
    log.error("e %.1f", 2.5);
    return cap.text();
}

}  // namespace

TEST(Logger, ThresholdsAndPrefixes) {
    // Each step up from 0 to 3 silences one more severity, but errors still appear at level 5. A
    // null name leaves out its brackets altogether, not an empty pair.
    struct Case {
        const char* name;
        int level;
        std::string expected;
    } cases[] = {
        {"Mod", 0, "[DEBUG][Mod] d1\n[INFO ][Mod] ix\n[WARN ][Mod] w\n[ERROR][Mod] e 2.5\n"},
        {"Mod", 1, "[INFO ][Mod] ix\n[WARN ][Mod] w\n[ERROR][Mod] e 2.5\n"},
        {"Mod", 2, "[WARN ][Mod] w\n[ERROR][Mod] e 2.5\n"},
        {"Mod", 3, "[ERROR][Mod] e 2.5\n"},
        {"Mod", 5, "[ERROR][Mod] e 2.5\n"},
        {nullptr, 0, "[DEBUG] d1\n[INFO ] ix\n[WARN ] w\n[ERROR] e 2.5\n"},
    };
    for (const auto& c : cases) {
        Logger log{c.name, c.level};
        EXPECT_EQ(logAll(log), c.expected) << "level " << c.level;
    }
}

TEST(Logger, MessageWithOwnLineBreakGetsExactlyOneMore) {
    Logger log{"MpqArchive", 0};
    qvtest::StderrCapture cap;
    log.warn("two\nlines\n");
    EXPECT_EQ(cap.text(), "[WARN ][MpqArchive] two\nlines\n\n");
}
