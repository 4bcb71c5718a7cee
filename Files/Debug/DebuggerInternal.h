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

// The token check's per-connection state: one connection at a time holds a
// good token.
void DebuggerToken_Set(const char* token);
void DebuggerToken_Clear();
// Forgets the connection; true when it was the authenticated one.
bool DebuggerToken_Forget(zkSocket* connection);
bool DebuggerToken_IsAuthenticated(const zkSocket* connection);

// The connections without their token yet (DebuggerConnections.cpp) and
// whether each has logged in; the deadline counts from the socket's accept
// time on the network's clock (Network_Now).
void DebuggerConnections_Accepted(zkSocket* connection);
void DebuggerConnections_LoggedIn(zkSocket* connection);
bool DebuggerConnections_IsLoggedIn(const zkSocket* connection);
// The connection sent a good token: no deadline, the network's own limit.
void DebuggerConnections_Authenticated(zkSocket* connection);
void DebuggerConnections_Forget(const zkSocket* connection);
void DebuggerConnections_Clear();
// Closes (and logs) every connection of the server whose token is later than
// kDebuggerTokenDeadlineUs; forgets connections the server no longer holds.
void DebuggerConnections_CloseLate(zkServer& server);
// Logs every connection the server still holds as ended with it.
void DebuggerConnections_LogServerStop(const zkServer& server);
// One line for the end of a connection, naming its peer: "refused" when the
// runner let it go before its token, "ended" otherwise.
void Debugger_LogConnectionEnd(const zkSocket* connection, bool refused, const char* reason);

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
