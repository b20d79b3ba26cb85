// The loading sequence: one step per frame over archives made with the builders, the data
// folder rule, the stored last path, a damaged archive; the progress screen's arithmetic.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/App.h"
#include "builders/MpqBuilder.h"
#include "support/ImGuiDriver.h"
#include "support/TestSupport.h"

namespace kesto::app {
struct AppTestAccess {
    static void start(App& a, const std::string& folder) { a.startLoading(folder); }
    static void step(App& a) { a.updateLoading(); }
    static bool loading(const App& a) { return a.state == AppState::Loading; }
    static const kesto::ui::LoadingScreen& screen(const App& a) { return a.loadingScreen; }
    static const std::string& dataDir(const App& a) { return a.dataDir; }
    static size_t archives(const App& a) { return a.mpq.archiveCount(); }
    static bool gameDataLoaded(const App& a) { return a.gameDataLoaded; }
    static std::string status(const App& a) { return a.mainUI.status; }
};
}  // namespace kesto::app

using kesto::app::App;
using kesto::app::AppTestAccess;
using kesto::app::MPQ_NAMES;
using kesto::ui::LoadingScreen;

namespace {

void writeArchive(const std::string& path) {
    ASSERT_TRUE(qvtest::MpqBuilder(path).add("Interface\\" + std::filesystem::path(path).stem().string() + ".txt", "x").write())
        << path;
}

struct LoadRun {
    int frames = 0;
    std::vector<float> progress;
    std::vector<std::string> messages;
};

LoadRun loadToEnd(App& app, const std::string& folder) {
    LoadRun r;
    AppTestAccess::start(app, folder);
    while (AppTestAccess::loading(app) && r.frames < 100) {
        AppTestAccess::step(app);
        ++r.frames;
        r.progress.push_back(AppTestAccess::screen(app).progress);
        r.messages.push_back(AppTestAccess::screen(app).message);
    }
    return r;
}

class Loading : public ::testing::Test {
protected:
    Loading() : home("HOME", homeDir.str().c_str()) {}
    qvtest::TempDir homeDir, game;
    qvtest::ScopedEnv home;
};

}  // namespace

TEST_F(Loading, AllTenArchivesRunTwelveEqualStepsInThirteenFrames) {
    for (const auto& name : MPQ_NAMES) writeArchive(game.str() + "/Data/" + name);
    App app({});
    qvtest::StderrCapture err;
    LoadRun r = loadToEnd(app, game.str());
    ASSERT_EQ(r.frames, 13);
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(r.progress[i], (i + 1) / 12.0f, 1e-6f) << i;
    EXPECT_EQ(r.messages[0], "Loading dbc.MPQ...");
    EXPECT_EQ(r.messages[9], "Loading patch-2.MPQ...");
    EXPECT_EQ(r.messages[10], "Loading game database...");
    EXPECT_EQ(r.messages[11], "Scanning archives...");
    EXPECT_EQ(r.messages[12], "Done");
    EXPECT_FLOAT_EQ(r.progress[12], 1.0f);
    EXPECT_TRUE(AppTestAccess::screen(app).finished);
    EXPECT_EQ(AppTestAccess::archives(app), 10u);
    EXPECT_TRUE(AppTestAccess::gameDataLoaded(app));
    std::string log = err.text();
    EXPECT_NE(log.find("[INFO ][App] Starting load from " + game.str() + "/Data (10 MPQs)\n"), std::string::npos);
    EXPECT_NE(log.find("[INFO ][App] Loaded MPQ: interface.MPQ\n"), std::string::npos);
    EXPECT_NE(log.find("[INFO ][App] Game data loaded\n"), std::string::npos);
    EXPECT_NE(log.find("[INFO ][App] Loading complete, entering editor mode\n"), std::string::npos);
}

TEST_F(Loading, OnlyPatchGivesThreeStepsAndTheFolderItselfIsTheDataDir) {
    writeArchive(game.str() + "/patch.MPQ");
    game.write("readme.txt", "not an archive name");
    App app({});
    LoadRun r = loadToEnd(app, game.str());
    ASSERT_EQ(r.frames, 4);
    EXPECT_EQ(AppTestAccess::dataDir(app), game.str());
    EXPECT_EQ(r.messages[0], "Loading patch.MPQ...");
    EXPECT_EQ((int)(100 * r.progress[0]), 33);
    EXPECT_EQ((int)(100 * r.progress[1]), 66);
    EXPECT_EQ((int)(100 * r.progress[2]), 100);
    EXPECT_EQ(r.messages[3], "Done");
}

TEST_F(Loading, DataSubfolderIsPreferredAndTheChosenFolderIsStored) {
    writeArchive(game.str() + "/Data/patch.MPQ");
    writeArchive(game.str() + "/dbc.MPQ");  // beside Data: not looked at
    App app({});
    LoadRun r = loadToEnd(app, game.str());
    EXPECT_EQ(r.frames, 4);
    EXPECT_EQ(AppTestAccess::dataDir(app), game.str() + "/Data");
    EXPECT_EQ(AppTestAccess::archives(app), 1u);
    EXPECT_EQ(qvtest::readFile(homeDir.str() + "/.config/quorvane/last_path.txt"), game.str() + "\n");
}

TEST_F(Loading, AnArchiveThatFailsToOpenIsWarnedAboutAndTheRestLoad) {
    writeArchive(game.str() + "/dbc.MPQ");
    game.write("model.MPQ", "this is not an archive");
    game.write("texture.MPQ", "");
    writeArchive(game.str() + "/patch.MPQ");
    App app({});
    qvtest::StderrCapture err;
    LoadRun r = loadToEnd(app, game.str());
    EXPECT_EQ(r.frames, 7);
    EXPECT_EQ(AppTestAccess::archives(app), 2u);
    EXPECT_NE(err.text().find("[WARN ][App] Failed to open MPQ: model.MPQ\n"), std::string::npos) << err.text();
    // The status bar says so after the load instead of "Ready"; the next load starts afresh.
    EXPECT_EQ(AppTestAccess::status(app), "Failed to open MPQ: model.MPQ, texture.MPQ");
    qvtest::TempDir good;
    writeArchive(good.str() + "/dbc.MPQ");
    loadToEnd(app, good.str());
    EXPECT_EQ(AppTestAccess::status(app), "Ready");
}

TEST_F(Loading, NoArchivesStillRunTheTableAndInterfaceSteps) {
    App app({});
    LoadRun r = loadToEnd(app, game.str());
    EXPECT_EQ(r.frames, 3);
    EXPECT_EQ(r.messages[0], "Loading game database...");
}

TEST_F(Loading, ASecondFolderIsAppendedToTheChain) {
    writeArchive(game.str() + "/dbc.MPQ");
    qvtest::TempDir second;
    writeArchive(second.str() + "/Data/patch.MPQ");
    writeArchive(second.str() + "/Data/model.MPQ");
    App app({});
    EXPECT_EQ(loadToEnd(app, game.str()).frames, 4);
    LoadRun r = loadToEnd(app, second.str());
    EXPECT_EQ(r.frames, 5);
    EXPECT_NEAR(r.progress[0], 0.25f, 1e-6f);  // the screen starts again from zero
    EXPECT_EQ(AppTestAccess::archives(app), 3u);
    EXPECT_EQ(qvtest::readFile(homeDir.str() + "/.config/quorvane/last_path.txt"), second.str() + "\n");
}

TEST(LoadingWithoutHome, NoConfigurationFilesAreWritten) {
    qvtest::TempDir cwd, game;
    writeArchive(game.str() + "/patch.MPQ");
    auto old = std::filesystem::current_path();
    std::filesystem::current_path(cwd.path());
    {
        qvtest::ScopedEnv noHome("HOME", nullptr);
        App app({});
        EXPECT_EQ(loadToEnd(app, game.str()).frames, 4);
    }
    std::filesystem::current_path(old);
    EXPECT_TRUE(std::filesystem::is_empty(cwd.path()));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(game.path()), {}), 1);
}

TEST(LoadingScreen, StepArithmetic) {
    LoadingScreen s;
    EXPECT_EQ(s.message, "Initializing...");
    s.setTotalSteps(0);  // at least one step
    EXPECT_EQ(s.totalSteps, 1);
    s.advance("a");
    s.advance("b");  // more steps than announced: the bar stays full
    EXPECT_FLOAT_EQ(s.progress, 1.0f);
    EXPECT_EQ(s.message, "b");
    s.finish();
    EXPECT_EQ(s.message, "Done");
    EXPECT_TRUE(s.finished);
    s.reset();
    EXPECT_EQ(s.totalSteps, 1);
    EXPECT_EQ(s.currentStep, 0);
    EXPECT_FALSE(s.finished);
    EXPECT_EQ(s.message, "Initializing...");
}

TEST(LoadingScreen, DotsCycleThreeTimesASecond) {
    struct Case {
        double t;
        int dots;
    } cases[] = {{0.0, 0}, {0.34, 1}, {0.67, 2}, {1.0, 3}, {1.34, 0}, {2.0, 2}};
    for (const auto& c : cases) EXPECT_EQ(LoadingScreen::dotCount(c.t), c.dots) << c.t;
}

TEST(LoadingScreen, DrawsAFullWindowWithoutDecorations) {
    LoadingScreen s;
    s.setTotalSteps(3);
    s.advance("Loading dbc.MPQ...");
    qvtest::ImGuiDriver ui([&] { s.draw(); }, 1280, 720);
    ui.frames(2);
    ImGuiWindow* w = ui.window("##loading");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->Pos.x, 0);
    EXPECT_EQ(w->Size.x, 1280);
    EXPECT_EQ(w->Size.y, 720);
    EXPECT_TRUE(w->Flags & ImGuiWindowFlags_NoTitleBar);
    EXPECT_TRUE(w->Flags & ImGuiWindowFlags_NoBackground);
}
