// PrepareGame: the preparation steps in their order, the run settings, and a
// failing step that stops the preparation with its message.
#include "Files/Base/Console.h"
#include "Files/Code/CompiledCode.h"
#include "Files/Code/Script.h"
#include "Files/Run/CommandLine.h"
#include "Files/Run/GameState.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/GameDataServices.h"
#include "support/CapturingConsole.h"
#include "support/TestRootContainer.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace
{

// Checks PrepareGame by swapping its services for lambdas that only log their names. The fixture
// clears the log, installs those lambdas and points both consoles at capturing ones before each
// test. The tests then call PrepareGame and compare the log, the console texts and the game state.
// Setting g_FailingStep makes the step of that name report failure, provided its service returns a
// bool.
std::vector<std::string> g_Steps;
const char* g_FailingStep = nullptr;

// Logs the name before deciding the result, so a failing step is still the last entry in g_Steps.
bool Step(const char* name)
{
    g_Steps.emplace_back(name);
    return g_FailingStep == nullptr || std::string(g_FailingStep) != name;
}

void InstallRecordingSteps()
{
    // Starts from the current services, so any member not replaced below keeps its value.
    GamePrepareServices prepare = GameData_PrepareServices();
    // The lambdas without a return drop Step's result, so naming one of them in g_FailingStep has
    // no effect. Only extensions, timelines and sequences can fail.
    prepare.audioInit = [] { Step("audio"); };
    prepare.extensionPrepare = [] { return Step("extensions"); };
    prepare.timelinePrepare = [] { return Step("timelines"); };
    prepare.objectPrepare = [] { Step("objects"); };
    prepare.roomPrepare = [] { Step("rooms"); };
    prepare.sequencesPrepare = [] { return Step("sequences"); };
    prepare.audioGroupsPrepare = [] { Step("audio groups"); };
    prepare.renderStatePush = [] { Step("render state"); };
    prepare.applyTextureFiltering = [] { Step("filtering"); };
    GameData_SetPrepareServices(&prepare);
}

class PrepareGameTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        g_Steps.clear();
        g_FailingStep = nullptr;
        InstallRecordingSteps();
        // The option and both console pointers are globals that outlive the fixture, so they are
        // saved here and put back in TearDown. Otherwise later tests would write to destroyed
        // consoles.
        m_savedAudio = g_RunnerOptions.audioOn;
        m_savedMain = g_pConsole;
        m_savedQuiet = g_pStartupConsole;
        g_pConsole = &m_main;
        g_pStartupConsole = &m_quiet;
    }

    void TearDown() override
    {
        GameData_SetPrepareServices(nullptr);
        g_RunnerOptions.audioOn = m_savedAudio;
        Script_Free();
        // The plain structs' prototype is rooted in this test's container,
        // which goes with the test.
        Object_ReleasePlainStructPrototype();
        g_pConsole = m_savedMain;
        g_pStartupConsole = m_savedQuiet;
    }

    CapturingConsole m_main;
    CapturingConsole m_quiet;
    tagIConsole* m_savedMain = nullptr;
    tagIConsole* m_savedQuiet = nullptr;
    bool m_savedAudio = false;
    // Where the code under test roots its objects.
    TestRootContainer m_roots;
};

TEST_F(PrepareGameTest, RunsEveryStepInOrder)
{
    // The audio groups step runs only with audio on, so the full list below depends on this.
    g_RunnerOptions.audioOn = true;
    // Each starting value differs from the one expected afterwards, so the checks prove that
    // PrepareGame wrote them.
    g_GameState.lives = 3;
    g_GameState.cursorSprite = 5;
    g_GameState.transitionKind = 2;
    g_GameState.stepCount = 99;
    EXPECT_TRUE(PrepareGame());
    EXPECT_EQ(g_Steps, (std::vector<std::string>{"audio", "filtering", "extensions", "timelines", "objects", "rooms",
                                                 "sequences", "audio groups", "render state"}));
    EXPECT_EQ(g_GameState.lives, -1);
    EXPECT_EQ(g_GameState.cursorSprite, -1);
    EXPECT_EQ(g_GameState.transitionKind, 0);
    EXPECT_EQ(g_GameState.stepCount, 0);
    // Progress lines go to the startup console, while failure messages are looked for on the main
    // one.
    EXPECT_EQ(m_quiet.text, "Extension_Prepare() \nScript_Prepare() \nTimeLine_Prepare() \nObject_Prepare() \n"
                            "Room_Prepare() \nInitGraphics() \nFinished PrepareGame() \n");
}

TEST_F(PrepareGameTest, AudioGroupsWaitForAudio)
{
    g_RunnerOptions.audioOn = false;
    EXPECT_TRUE(PrepareGame());
    for (const std::string& step : g_Steps)
        EXPECT_NE(step, "audio groups");
}

TEST_F(PrepareGameTest, AFailingStepShowsItsMessageAndStops)
{
    struct Case
    {
        const char* step;
        const char* message;
        // A step that must not be reached once the named one has failed.
        const char* nextStep;
    };
    const Case cases[] = {
        {"extensions", "Failed to prepare extension packages.", "timelines"},
        {"timelines", "Failed to compile the actions in the time lines.", "objects"},
        {"sequences", "Failed to prepare Sequences", "render state"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.step);
        // One fixture serves all three cases, so the log and the console text are emptied before
        // each run.
        g_Steps.clear();
        m_main.text.clear();
        g_FailingStep = c.step;
        EXPECT_FALSE(PrepareGame());
        EXPECT_EQ(g_Steps.back(), c.step);
        EXPECT_NE(m_main.text.find(c.message), std::string::npos) << m_main.text;
        for (const std::string& step : g_Steps)
            EXPECT_NE(step, c.nextStep);
    }
}

TEST_F(PrepareGameTest, WithoutOwnersThereIsNothingToPrepare)
{
    // Takes out the recording steps that SetUp installed. Preparation must then succeed and leave
    // the main console empty.
    GameData_SetPrepareServices(nullptr);
    EXPECT_TRUE(PrepareGame());
    EXPECT_EQ(m_main.text, "");
}

} // namespace
