// Room changes, game end and game restart: each only stores the pending
// room-change code; the frame acts on it at its end.
#include "Files/Base/Console.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/CodeRecord.h"
#include "Files/Code/GC.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Room/Room.h"
#include "Files/Run/Frame.h"
#include "Files/Run/GameState.h"
#include "Files/Run/InstanceCommands.h"
#include "Files/Run/InstanceCommandsInternal.h"
#include "Files/Run/Runner.h"
#include "Files/Runner/GameDataCode.h"

namespace
{
constexpr int32_t kTransitionNone = 0;

struct GameEndState
{
    int32_t exitCode;
    bool running; // the game-end code units run
    bool listRun; // they ran in this run; they run at most once
};
GameEndState g_GameEnd = {};

bool GameIsEnding()
{
    return g_run.RoomChangeCode == kRoomChangeEndGame || g_run.RoomChangeCode == kRoomChangeAbort;
}

bool RefuseWhileEnding()
{
    if (!GameIsEnding())
        return false;
    g_pConsole->Output("%s", kCommandRoomChangeWhileExiting);
    return true;
}

// Stores the target; a target that names no room raises the error and,
// when errors are suppressed, ends the game instead.
void StoreTarget(int32_t room)
{
    g_run.RoomChangeCode = room;
    g_GameState.transitionKind = kTransitionNone;
    if (Room_IsValid(room))
        return;
    RaiseRuntimeError("%s%d", kCommandErrorNoRoom, g_run.RoomChangeCode);
    g_run.RoomChangeCode = kRoomChangeAbort;
}

// Moving past an end of the room order.
void RefuseMove(const char* message)
{
    RaiseRuntimeError("%s", message);
    g_run.RoomChangeCode = kRoomChangeAbort;
}

// Deletes the code unit whatever way its run ends.
struct CodeUnitOwner
{
    CCode* code;
    ~CodeUnitOwner() { delete code; }
};

void RunGameEndCode(int32_t codeId)
{
    CodeUnitOwner unit{new CCode(codeId)};
    auto* global = reinterpret_cast<CInstance*>(g_pGlobalObject);
    RValue result = RValue_MakeUndefined();
    CCode_Execute(global, global, unit.code, &result);
    RValue_DropRef(&result);
}

bool DebuggerRestartInProgress()
{
    const InstanceCommandServices& services = Commands_Services();
    return services.debuggerRestartInProgress != nullptr && services.debuggerRestartInProgress();
}
} // namespace

// ---- Room changes ------------------------------------------------------------------------

void Command_RoomGoto(int32_t room)
{
    if (RefuseWhileEnding())
        return;
    StoreTarget(room);
}

void Command_RoomGotoPrevious()
{
    const int32_t current = Room_CurrentIndex();
    if (current == Room_First())
    {
        RefuseMove(kCommandErrorBeforeFirstRoom);
        return;
    }
    if (RefuseWhileEnding())
        return;
    StoreTarget(Room_Previous(current));
}

void Command_RoomGotoNext()
{
    const int32_t current = Room_CurrentIndex();
    if (current == Room_Last())
    {
        RefuseMove(kCommandErrorAfterLastRoom);
        return;
    }
    if (RefuseWhileEnding())
        return;
    StoreTarget(Room_Next(current));
}

void Command_RoomRestart()
{
    if (RefuseWhileEnding())
        return;
    StoreTarget(Room_CurrentIndex());
}

int32_t Command_RoomPrevious(int32_t room)
{
    if (!Room_IsValid(room) || room == Room_First())
        return kCommandFailed;
    return Room_Previous(room);
}

int32_t Command_RoomNext(int32_t room)
{
    if (!Room_IsValid(room) || room == Room_Last())
        return kCommandFailed;
    return Room_Next(room);
}

// ---- Game end and restart ---------------------------------------------------------------------

void Command_GameEndRequest(int32_t argumentCount, const RValue* arguments)
{
    if (argumentCount >= 1 && arguments != nullptr)
        g_GameEnd.exitCode = ZkGI32(arguments, 0);
    if (g_GameEnd.running)
        return;
    g_pConsole->Output(kCommandGameEndLine, g_GameEnd.exitCode);
    Command_GameEnd();
}

void Command_GameEnd()
{
    if (DebuggerRestartInProgress())
        return;
    // Cleared however the units end: an error escaping them must not leave
    // game_end refusing for the rest of the run.
    struct RunningMark
    {
        RunningMark() { g_GameEnd.running = true; }
        ~RunningMark() { g_GameEnd.running = false; }
    } running;
    if (!g_GameEnd.listRun)
    {
        // Marked first: a game_end from inside these units finds the list
        // already taken.
        g_GameEnd.listRun = true;
        const int32_t count = GameEnd_Count();
        for (int32_t i = 0; i < count; ++i)
            RunGameEndCode(GameEnd_CodeId(i));
    }
    g_run.RoomChangeCode = kRoomChangeEndGame;
}

void Command_GameRestart()
{
    g_run.RoomChangeCode = kRoomChangeRestart;
    const FrameServices& frame = Frame_Services();
    if (frame.debuggerMessage != nullptr)
        frame.debuggerMessage(kDebuggerMessageGameRestarted, kCommandDebuggerRestartText);
}

int32_t GameEnd_GetExitCode()
{
    return g_GameEnd.exitCode;
}

void GameEnd_SetExitCode(int32_t code)
{
    g_GameEnd.exitCode = code;
}

void GameEndState_Reset()
{
    g_GameEnd = GameEndState{};
}
