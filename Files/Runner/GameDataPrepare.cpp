// PrepareGame: after the main pass, every subsystem prepares what it loaded,
// in a fixed order; a step that fails shows its message and stops the start.
#include "Files/Base/Console.h"
#include "Files/Code/Script.h"
#include "Files/Option/Options.h"
#include "Files/Run/GameState.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/GameDataServices.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/RunnerOptions.h"
#include "Files/Support/Linux/Timing.h"
#include "Linux/X11Window.h"

namespace
{

// Takes a loaded game through its last steps before it can run: audio start, run settings, then
// the preparation of each subsystem. Most steps are hooks in the table kept here, which has to be
// filled before PrepareGame. Steps that return bool can stop the sequence, while void ones cannot.
// What earlier steps did is not undone when a later one fails.
GamePrepareServices s_GamePrepareServices = {};

} // namespace

void GameData_SetPrepareServices(const GamePrepareServices* services)
{
    s_GamePrepareServices = services != nullptr ? *services : GamePrepareServices{};
}

const GamePrepareServices& GameData_PrepareServices()
{
    return s_GamePrepareServices;
}

namespace
{

constexpr int kCursorDefault = 0;
constexpr int kCursorNone = -1;
constexpr int32_t kNoCursorSprite = -1;
constexpr int32_t kLivesUnset = -1;

void Call(void (*hook)())
{
    if (hook != nullptr)
        hook();
}

// A preparation step that can fail: shows `message` and answers false.
bool Prepare(bool (*step)(), const char* message)
{
    // A null step counts as success, and testing for it first keeps it from being called.
    if (step == nullptr || step())
        return true;
    ShowMessage(message);
    return false;
}

void ApplyRunSettings()
{
    if (GameData_IsMajorVersion2())
    {
        if (Options_Services().drawSetColour != nullptr)
            Options_Services().drawSetColour(Options_DrawColour());
        // Without a speed set in the header, g_GameTimer keeps the settings it already has.
        if (GameHeader_Get().gameSpeedSet)
            FrameTimer_Init(&g_GameTimer, GameHeader_GameSpeed());
    }
    g_GameState.transitionKind = 0;
    g_GameState.lives = kLivesUnset;
    g_GameState.cursorSprite = kNoCursorSprite;
    g_GameState.stepCount = 0;
    Window_SetCursor(Options_ShowsCursor() ? kCursorDefault : kCursorNone);
    Call(s_GamePrepareServices.applyTextureFiltering);
}

} // namespace

bool PrepareGame()
{
    // Called even when audio is switched off; only the audio groups further down depend on
    // audioOn.
    Call(s_GamePrepareServices.audioInit);
    ApplyRunSettings();
    // The progress lines are written before their step and whether or not a hook is set, so the
    // last line in the log shows how far the preparation came.
    g_pStartupConsole->Output("Extension_Prepare() \n");
    if (!Prepare(s_GamePrepareServices.extensionPrepare, "Failed to prepare extension packages."))
        return false;
    g_pStartupConsole->Output("Script_Prepare() \n");
    if (!Prepare(Script_Prepare, "Failed to compile the scripts."))
        return false;
    g_pStartupConsole->Output("TimeLine_Prepare() \n");
    if (!Prepare(s_GamePrepareServices.timelinePrepare, "Failed to compile the actions in the time lines."))
        return false;
    g_pStartupConsole->Output("Object_Prepare() \n");
    Call(s_GamePrepareServices.objectPrepare);
    g_pStartupConsole->Output("Room_Prepare() \n");
    Call(s_GamePrepareServices.roomPrepare);
    if (!Prepare(s_GamePrepareServices.sequencesPrepare, "Failed to prepare Sequences"))
        return false;
    // Skipping the groups matches the main pass, which skips the AGRP chunk when audio is off.
    if (g_RunnerOptions.audioOn)
        Call(s_GamePrepareServices.audioGroupsPrepare);
    g_pStartupConsole->Output("InitGraphics() \n");
    Call(s_GamePrepareServices.renderStatePush);
    g_pStartupConsole->Output("Finished PrepareGame() \n");
    return true;
}
