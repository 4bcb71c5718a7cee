// Scaffolding: the debugger link and run control are not built yet. Every function here
// stops the process; the branch that builds them deletes this file.
#include "Files/Debug/Debugger.h"

#include <cstdlib>

namespace
{
// The noreturn attribute lets the functions below that return a value end in this call without a
// return statement, because control cannot reach their closing brace. The anonymous namespace
// keeps the name local to this source, so another source can have its own Pending without a clash
// at link time.
[[noreturn]] void Pending()
{
    // abort runs neither destructors nor atexit handlers, so cleanup that callers rely on at scope
    // exit does not happen.
    std::abort();
}
} // namespace

bool Debugger_Start(int32_t, bool)
{
    Pending();
}
bool Debugger_InterfaceExists()
{
    Pending();
}
void Debugger_DestroyInterface()
{
    Pending();
}
void Debugger_Tick()
{
    Pending();
}
void Debugger_ReinsertAfterRestart()
{
    Pending();
}
bool Debugger_IsConnected()
{
    Pending();
}
void Debugger_SetConnected(bool)
{
    Pending();
}
void Debugger_StartThread()
{
    Pending();
}
void Debugger_StopThread()
{
    Pending();
}
int Debugger_WaitWhilePaused()
{
    Pending();
}
// The variable arguments are left unread: no va_list is started and the format string is not
// looked at.
void Debug_QueueMessage(uint16_t, const char*, ...)
{
    Pending();
}
void Debug_ForwardConsoleText(const char*)
{
    Pending();
}
void Debug_GetMemoryFigures(int32_t*, int64_t*)
{
    Pending();
}
void Debugger_ClearBreakpoints()
{
    Pending();
}
void Debugger_SetPaused(bool)
{
    Pending();
}
void Debugger_SetPausedState(bool)
{
    Pending();
}
bool Debugger_IsPaused()
{
    Pending();
}
bool Debugger_WaitingForDebugger()
{
    Pending();
}
void Debugger_Step(int32_t)
{
    Pending();
}
int32_t Debugger_StepKind()
{
    Pending();
}
void Debugger_SetStepKind(int32_t)
{
    Pending();
}
bool Debugger_StepBreaks(VMExecState*)
{
    Pending();
}
bool Debugger_TakeBreakRequest()
{
    Pending();
}
void Debugger_RestartGame()
{
    Pending();
}
bool Debugger_RestartPending()
{
    Pending();
}
void Debugger_Quit()
{
    Pending();
}
void Debugger_SetFrameWait(bool)
{
    Pending();
}
// The condition block is neither stored nor freed here, since the process ends inside the call.
void Debugger_SetBreakpoint(uint32_t*, bool, uint32_t, uint8_t*)
{
    Pending();
}
void Debugger_SetBreakpointsReceived()
{
    Pending();
}
int Debugger_Send(zkSocket*, IBuffer*)
{
    Pending();
}
int32_t Debugger_ServerBufferSize()
{
    Pending();
}
int Debug_MessageCount()
{
    Pending();
}
const DebuggerMessage* Debug_Messages()
{
    Pending();
}
void Debug_FreeMessages()
{
    Pending();
}
const char* Debug_ForwardedText(int*)
{
    Pending();
}
void Debug_ClearForwardedText()
{
    Pending();
}
int Debug_ForwardCapacity()
{
    Pending();
}
const char* Debugger_PendingError()
{
    Pending();
}
void Debugger_SetPendingError(const char*)
{
    Pending();
}
void Debugger_ClearPendingError()
{
    Pending();
}
// The caller's pointer is left unwritten and no count comes back, so there is no empty result to
// test for.
int Debugger_FrameRates(const float**)
{
    Pending();
}
void Debugger_ClearFrameRates()
{
    Pending();
}
int32_t Debugger_TakeAverageRate()
{
    Pending();
}
bool Debugger_AcceptPacket(zkSocket*, const uint8_t*, int)
{
    Pending();
}
