// The debugger interface and its server: the start (loopback only, with the
// shared token), the per-frame tick, the wait loops and the end.
#include "Files/Debug/Debugger.h"

#include "Files/Base/Console.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Debug/Breakpoints.h"
#include "Files/Debug/DebugGameData.h"
#include "Files/Debug/DebuggerInternal.h"
#include "Files/Networking/Sockets/zkServer.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/RunnerOptions.h"
#include "Files/Support/Linux/Timing.h"
#include "Linux/VorluneM.h"
#include "Platform/Thread.h"

#include <netinet/in.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr int32_t kHighestPort = 65535;
// The wait loops sleep this long between passes, so a paused game does not
// keep a processor busy.
constexpr int kWaitPassSleepMs = 1;

zkServer* s_server = nullptr;
std::atomic<int64_t> s_lastTickTime{0};

// True when the token's length is within bounds; else a line says which
// bound it misses.
bool TokenUsable(const char* token)
{
    const size_t length = token != nullptr ? strlen(token) : 0;
    const bool tooShort = length < static_cast<size_t>(kDebuggerMinTokenLength);
    if (!tooShort && length <= static_cast<size_t>(kDebuggerMaxTokenLength))
        return true;
    g_pConsole->Output("Debugger not started: %s must hold a token of %s %d characters\n", kDebuggerTokenVariable,
                       tooShort ? "at least" : "at most", tooShort ? kDebuggerMinTokenLength : kDebuggerMaxTokenLength);
    return false;
}

// Up to kDebuggerPortTries ports from `port` upward; true once one listens.
bool Listen(zkServer* server, int32_t port)
{
    for (int attempt = 0; attempt < kDebuggerPortTries; ++attempt, ++port)
    {
        g_pConsole->Output("Creating Debugger server port:%d\n", port);
        if (server->Start(eSocketType_tcp, port, kServerMaxClients, true, INADDR_LOOPBACK) == 0)
        {
            g_pConsole->Output("[DbgServer]%d\n", port);
            return true;
        }
    }
    return false;
}
} // namespace

bool Debugger_Start(int32_t port, bool waitForDebugger)
{
    if (s_server != nullptr)
    {
        g_pConsole->Output("m_Debugger already set\n");
        return false;
    }
    const char* token = getenv(kDebuggerTokenVariable);
    if (!TokenUsable(token))
        return false;
    if (port <= 0 || port > kHighestPort)
        port = kDebuggerDefaultPort;
    auto* server = new zkServer(false);
    if (!Listen(server, port))
    {
        g_pConsole->Output("Debugger not started: no port from %d to %d could be used\n", port,
                           port + kDebuggerPortTries - 1);
        delete server;
        return false;
    }
    DebuggerToken_Set(token);
    s_server = server;
    // A game that waits for its debugger is paused until the debugger
    // resumes it: the tick clears the wait only then.
    Debugger_SetWaitForDebugger(waitForDebugger);
    if (waitForDebugger)
        Debugger_SetPausedState(true);
    return true;
}

bool Debugger_InterfaceExists()
{
    return s_server != nullptr;
}

zkServer* Debugger_Server()
{
    return s_server;
}

void Debugger_DestroyInterface()
{
    if (Debugger_ThreadRecord() != nullptr)
        Debugger_StopThread();
    if (s_server != nullptr)
        DebuggerConnections_LogServerStop(*s_server);
    delete s_server;
    s_server = nullptr;
    DebuggerToken_Clear();
    Debugger_ResetRunState();
    Debugger_FreeRecords();
    Debug_FreeSentMarks();
}

void Debugger_ServeOnce()
{
    if (s_server == nullptr)
        return;
    s_server->Process();
    NetworkLock lock;
    DebuggerConnections_CloseLate(*s_server);
}

void Debugger_NoteTickTime()
{
    s_lastTickTime.store(Timing_Time());
}

void Debugger_Tick()
{
    if (s_server == nullptr)
        return;
    Debugger_NoteTickTime();
    Breakpoints_Restore();
    Debugger_ServeOnce();
    Breakpoints_Insert();
    if (Debugger_WaitingForDebugger() && !Debugger_IsPaused())
        Debugger_SetWaitForDebugger(false);
    if (!Debugger_IsPaused())
        Debugger_RecordFrameRate();
    if (!Debugger_IsConnected() && Debugger_TakeQuitRequest())
    {
        g_pConsole->Output("Killing debug server\n");
        Debugger_DestroyInterface();
    }
}

// Serves the connection while paused. Without a connected debugger nothing
// could resume the game: the loop is not entered.
int Debugger_WaitWhilePaused()
{
    Debugger_ClearBreakRequest();
    if (s_server == nullptr || !Debugger_IsConnected())
        return 0;
    Debugger_SetPausedState(true);
    for (;;)
    {
        Debugger_NoteTickTime();
        Platform_ProcessMessages(0);
        Debugger_ServeOnce();
        if (Debugger_StepKind() >= 0)
            return 1;
        if (!Debugger_IsPaused())
            return 0;
        Thread_SleepMs(kWaitPassSleepMs);
    }
}

// Script preparation has said that it waits.
void Debugger_WaitForConnection()
{
    while (s_server != nullptr && (Debugger_WaitingForDebugger() || !Debugger_BreakpointsReceived()))
    {
        Debugger_Tick();
        Thread_SleepMs(kWaitPassSleepMs);
    }
}

int Debugger_Send(zkSocket* connection, IBuffer* reply)
{
    if (connection == nullptr || reply == nullptr || reply->m_pData == nullptr || reply->m_Position <= 0 ||
        reply->m_Position > reply->m_Size)
        return 0;
    return connection->Send(reply->m_pData, reply->m_Position);
}

int32_t Debugger_ServerBufferSize()
{
    return s_server != nullptr ? s_server->m_debuggerBufferSize : 0;
}

void Debug_InitRemoteInterface()
{
    if (g_RunnerOptions.debugger)
        Debugger_Start(GameHeader_DebuggerPort(), g_RunnerOptions.debuggerWait);
}
