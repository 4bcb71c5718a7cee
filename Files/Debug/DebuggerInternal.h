// Pieces shared by the debugger link's files (Debugger*.cpp); nothing outside
// the link uses them.
#pragma once

#include <cstdint>

struct Thread;
class zkServer;
class zkSocket;

// The interface's server, or null while no interface exists.
zkServer* Debugger_Server();
// One pass of the server: accepts, reads and dispatches requests. Nothing
// without an interface.
void Debugger_ServeOnce();
// Records the time of a tick or of a pass of the wait loop.
void Debugger_NoteTickTime();

// The token check's per-connection state: a logged-in connection waits for
// its token; one connection at a time holds a good one.
void DebuggerToken_Set(const char* token);
void DebuggerToken_Clear();
void DebuggerToken_MarkAwaiting(zkSocket* connection);
// Forgets the connection; true when it was the authenticated one.
bool DebuggerToken_Forget(zkSocket* connection);
bool DebuggerToken_IsAuthenticated(const zkSocket* connection);

// Run state (DebuggerState.cpp).
void Debugger_SetWaitForDebugger(bool wait);
bool Debugger_BreakpointsReceived();
bool Debugger_TakeQuitRequest();
// Back to the state before any interface: nothing connected or requested.
void Debugger_ResetRunState();
// Clears the step's starting line and code (DebuggerStep.cpp).
void Debugger_ForgetStepStart();
void Debugger_ClearBreakRequest();

// The debugger thread's record while it runs, else null.
const Thread* Debugger_ThreadRecord();

// The frame-rate record of Debugger_Tick (a paused game records nothing).
void Debugger_RecordFrameRate();
// Frees the frame-rate history, the message queue and the forward buffer.
void Debugger_FreeRecords();
