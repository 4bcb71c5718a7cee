// The remote debugger's link and run control: the interface and its server,
// the connection and its token, the per-frame service, pausing and stepping,
// the wait loop, the thread that serves the connection while a modal dialog
// blocks the main thread, the message queue and the console forwarding.
//
// Off unless asked for: "-debugger" (or "-debuggerwait", which also makes the
// game wait for the debugger) starts the server on 127.0.0.1 only, and only
// with a shared token of 16 to 256 characters in ZK_DEBUGGER_TOKEN. After
// the engine's login, the first debugger packet of a connection must be
// command 22 carrying the token as a debugger string; anything else closes
// the connection. Until then a connection may send nothing longer than the
// longest token request, and it must send its token within a deadline. Each
// connection's end is logged with its peer and the reason.
#pragma once

#include <cstdint>

class IBuffer;
class zkSocket;
struct VMExecState;
enum class NetworkDebuggerEnd;

constexpr const char* kDebuggerTokenVariable = "ZK_DEBUGGER_TOKEN";
constexpr int kDebuggerMinTokenLength = 16;
constexpr int kDebuggerMaxTokenLength = 256;
// Command 22's bytes before the token's text: magic, 44, the total length,
// the command, and the text's length word.
constexpr int32_t kDebuggerTokenRequestHead = 20;
// The most a connection may send in one packet before its token: the
// longest token request (the text's NUL included). It also bounds what one
// read of such a connection takes.
constexpr int32_t kDebuggerPreTokenPacketLimit = kDebuggerTokenRequestHead + kDebuggerMaxTokenLength + 1;
// A connection that has not sent a good token this long after it was
// accepted (on the network's clock) is closed, so connections that say
// nothing cannot hold the slots. Shorter than the login deadline every
// server keeps (kNetworkPreLoginDeadlineUs), since it takes the login too.
constexpr int64_t kDebuggerTokenDeadlineUs = 5000000;
constexpr int32_t kDebuggerDefaultPort = 6502;
constexpr int kDebuggerPortTries = 5;

// Step kinds.
constexpr int32_t kDebuggerStepNone = -1;
constexpr int32_t kDebuggerStepInto = 0;
constexpr int32_t kDebuggerStepOver = 1;
constexpr int32_t kDebuggerStepOut = 2;

// Message types of the queue.
constexpr uint16_t kDebuggerMessageDialog = 1;
constexpr uint16_t kDebuggerMessageGameFlow = 2;
constexpr uint16_t kDebuggerMessageGraphics = 4;

struct DebuggerMessage
{
    uint16_t type;
    char* text; // MemoryManager block
};

// Set-up. Debugger_Start is what "-debugger" leads to at game start: it
// makes the interface and starts the server (port: the header's, five tries
// upward) when a usable token is there; false (and a line saying why)
// otherwise.
bool Debugger_Start(int32_t port, bool waitForDebugger);
bool Debugger_InterfaceExists();
void Debugger_DestroyInterface();

// Per frame and from other parts.
void Debugger_Tick();
void Debugger_ReinsertAfterRestart();
bool Debugger_IsConnected();
void Debugger_SetConnected(bool connected);
void Debugger_StartThread();
void Debugger_StopThread();
int Debugger_WaitWhilePaused();
void Debug_QueueMessage(uint16_t type, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Debug_ForwardConsoleText(const char* text);
void Debug_GetMemoryFigures(int32_t* used, int64_t* freeBytes);
void Debugger_ClearBreakpoints();
void Debugger_SetPaused(bool paused);
void Debugger_SetPausedState(bool paused);
bool Debugger_IsPaused();
bool Debugger_WaitingForDebugger();

// Stepping (the debug loop asks Debugger_StepBreaks at each code unit).
void Debugger_Step(int32_t kind);
int32_t Debugger_StepKind();
void Debugger_SetStepKind(int32_t kind);
bool Debugger_StepBreaks(VMExecState* state);
bool Debugger_TakeBreakRequest();

// Commands' bodies and state the replies read.
void Debugger_RestartGame();
bool Debugger_RestartPending();
void Debugger_Quit();
void Debugger_SetFrameWait(bool on);
void Debugger_SetBreakpoint(uint32_t* address, bool on, uint32_t conditionLength, uint8_t* condition);
void Debugger_SetBreakpointsReceived();
int Debugger_Send(zkSocket* connection, IBuffer* reply);
int32_t Debugger_ServerBufferSize();
int Debug_MessageCount();
const DebuggerMessage* Debug_Messages();
void Debug_FreeMessages();
// The forwarded console text (null when none) and its buffer's capacity.
const char* Debug_ForwardedText(int* length);
void Debug_ClearForwardedText();
int Debug_ForwardCapacity();
const char* Debugger_PendingError();
void Debugger_SetPendingError(const char* text);
void Debugger_ClearPendingError();
// Frame-rate history (newer game data) and the average (older data).
int Debugger_FrameRates(const float** rates);
void Debugger_ClearFrameRates();
int32_t Debugger_TakeAverageRate();

// The connection's token: true when the packet is to be dispatched (the
// connection is authenticated); command 22 itself and anything refused
// return false (a refused connection is logged and closed).
bool Debugger_AcceptPacket(zkSocket* connection, const uint8_t* packet, int length);

// Start-up ("Debug Init Remote Interface"): Debugger_Start with the header's
// debugger port when "-debugger" or "-debuggerwait" was given; nothing else.
void Debug_InitRemoteInterface();
// Script preparation's wait for the debugger: ticks until the wait flag is
// clear and a breakpoint list has arrived.
void Debugger_WaitForConnection();
// The error display while connected: the text becomes the pending error, the
// game waits until the debugger resumes; false (nothing done) when no
// debugger is connected.
bool Debugger_TakeError(const char* text);
// A message of another subsystem (kind and finished text); queued only while
// an interface exists.
void Debug_QueueMessageText(int32_t type, const char* text);
// The networking layer's debugger hooks (NetworkDebuggerHooks): an accepted
// connection gets the limit and the deadline of one without its token; a
// login marks it awaiting its token; a packet passes the token check before
// ProcessDebugPacket; every end the server sees is logged with its reason;
// the authenticated connection's end clears the breakpoints, resumes and
// disconnects.
void Debugger_OnAccepted(zkSocket* connection);
void Debugger_OnLoggedIn(zkSocket* connection);
void Debugger_OnPacket(zkSocket* connection, IBuffer* reply, const uint8_t* packet, int length);
void Debugger_OnEnded(zkSocket* connection, NetworkDebuggerEnd reason);
void Debugger_OnDisconnected(zkSocket* connection);

// interface settled
