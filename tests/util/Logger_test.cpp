/*
 * Checks the logger's text, its level threshold and its replaceable sink. The text checks capture
 * stderr around the calls and compare whole lines, while the thread test installs a sink of its
 * own that collects them. The sink is set by a free function and not per logger, so a test that
 * sets one puts the default back with a null sink; otherwise later captures would miss the lines.
 */
#include "util/Logger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/TestSupport.h"

using tavi::util::Logger;

namespace {

// Sends one message per level, so the returned text shows which levels pass the threshold and that
// the arguments are formatted.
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

// Lines made on several threads at once reach the sink whole and each exactly once.
TEST(Logger, LinesFromSeveralThreadsArriveWhole) {
    std::vector<std::string> lines;
    tavi::util::setLogSink([&lines](std::string_view line) { lines.emplace_back(line); });
    const std::string longWord(2000, 'x');  // past the formatter's stack buffer
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &longWord] {
            Logger log{"Pool", 1};
            for (int i = 0; i < 200; ++i) log.info("thread %d line %d %s", t, i, i % 50 == 0 ? longWord.c_str() : "");
        });
    // Joining first means no thread can still call the sink or use longWord when the sink is
    // dropped and lines is read.
    for (std::thread& th : threads) th.join();
    tavi::util::setLogSink(nullptr);

    ASSERT_EQ(lines.size(), 800u);
    std::set<std::string> seen;
    for (const std::string& line : lines) {
        int t = -1, i = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "[INFO ][Pool] thread %d line %d", &t, &i), 2) << line.substr(0, 80);
        EXPECT_EQ(line.back(), '\n');
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
        EXPECT_EQ(line.size() > 2000, i % 50 == 0) << line.substr(0, 80);
        seen.insert(line.substr(0, 40));
    }
    EXPECT_EQ(seen.size(), 800u);
}

TEST(Logger, EmptySinkRestoresTheStandardErrorStream) {
    tavi::util::setLogSink([](std::string_view) {});
    tavi::util::setLogSink(nullptr);
    Logger log{"Back", 1};
    qvtest::StderrCapture cap;
    log.warn("here");
    EXPECT_EQ(cap.text(), "[WARN ][Back] here\n");
}
