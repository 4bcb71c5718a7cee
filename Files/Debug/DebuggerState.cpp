// The debugger's run state: connected, paused, quit and restart requests,
// the wait-for-debugger flag, the breakpoint-list flag and the pending error
// text. Flags the debugger thread may change while the main thread waits in
// a modal dialog are atomic.
#include "Files/Debug/Debugger.h"

#include "Files/Base/Console.h"
#include "Files/Debug/Breakpoints.h"
#include "Files/Debug/DebuggerInternal.h"
#include "Files/Debug/Profiler.h"
#include "Files/Run/Frame.h"
#include "Files/Run/GameState.h"
#include "Files/Run/InstanceCommands.h"
#include "Platform/MemoryManager.h"

#include <atomic>
#include <cstring>

namespace
{
std::atomic<bool> s_connected{false};
std::atomic<bool> s_quitRequested{false};
std::atomic<bool> s_restartPending{false};
std::atomic<bool> s_waitForDebugger{false};
std::atomic<bool> s_breakpointsReceived{false};
char* s_pendingError = nullptr; // MemoryManager block

// The paused byte is the game state's, which the frame loop reads.
std::atomic_ref<bool> Paused()
{
    return std::atomic_ref<bool>(g_GameState.debuggerPaused);
}
} // namespace

bool Debugger_IsConnected()
{
    return s_connected.load();
}

void Debugger_SetConnected(bool connected)
{
    s_connected.store(connected);
    g_pConsole->Output(connected ? "Debugger connected\n" : "Debugger disconnected\n");
    if (connected)
        return;
    Debugger_SetFrameWait(true);
    Profiler_SetEnabled(false);
}

void Debugger_SetPaused(bool paused)
{
    Profiler_SetPaused(paused);
    Debugger_SetPausedState(paused);
}

// The step's starting line and code go with every change of the paused
// byte; the step kind stays.
void Debugger_SetPausedState(bool paused)
{
    Paused().store(paused);
    Debugger_ForgetStepStart();
}

bool Debugger_IsPaused()
{
    return Paused().load();
}

bool Debugger_WaitingForDebugger()
{
    return s_waitForDebugger.load();
}

void Debugger_SetWaitForDebugger(bool wait)
{
    s_waitForDebugger.store(wait);
}

bool Debugger_BreakpointsReceived()
{
    return s_breakpointsReceived.load();
}

void Debugger_SetBreakpointsReceived()
{
    s_breakpointsReceived.store(true);
}

void Debugger_ClearBreakpoints()
{
    Breakpoints_Clear();
}

void Debugger_SetBreakpoint(uint32_t* address, bool on, uint32_t conditionLength, uint8_t* condition)
{
    if (on)
    {
        Breakpoint_Add(address, conditionLength, condition);
        return;
    }
    ZK_FREE(condition);
    Breakpoint_Remove(address);
}

void Debugger_RestartGame()
{
    s_restartPending.store(true);
    Breakpoints_Restore();
    Command_GameRestart();
    if (Debugger_IsPaused())
        Debugger_SetPaused(false);
}

bool Debugger_RestartPending()
{
    return s_restartPending.load();
}

void Debugger_ReinsertAfterRestart()
{
    if (!Debugger_InterfaceExists() || !s_restartPending.exchange(false))
        return;
    Breakpoints_Insert();
}

void Debugger_Quit()
{
    s_quitRequested.store(true);
    g_pConsole->Output("Got Debugger quit command\n");
}

bool Debugger_TakeQuitRequest()
{
    return s_quitRequested.exchange(false);
}

void Debugger_SetFrameWait(bool on)
{
    g_FrameState.roomSpeedWait = on ? 1 : 0;
}

const char* Debugger_PendingError()
{
    return s_pendingError;
}

void Debugger_SetPendingError(const char* text)
{
    Debugger_ClearPendingError();
    if (text == nullptr)
        return;
    const size_t length = strlen(text);
    s_pendingError = static_cast<char*>(ZK_ALLOC(length + 1));
    memcpy(s_pendingError, text, length + 1);
}

void Debugger_ClearPendingError()
{
    ZK_FREE(s_pendingError);
    s_pendingError = nullptr;
}

bool Debugger_TakeError(const char* text)
{
    if (!Debugger_IsConnected())
        return false;
    Debugger_SetPendingError(text);
    Debugger_SetStepKind(kDebuggerStepNone);
    Debugger_WaitWhilePaused();
    Debugger_ClearPendingError();
    return true;
}

// Without an interface nothing could resume the game or end a step.
void Debugger_ResetRunState()
{
    Debugger_SetPausedState(false);
    Debugger_SetStepKind(kDebuggerStepNone);
    s_connected.store(false);
    s_quitRequested.store(false);
    s_restartPending.store(false);
    s_waitForDebugger.store(false);
    s_breakpointsReceived.store(false);
    Debugger_ClearPendingError();
}
