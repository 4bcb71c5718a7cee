// The remote debugger's side of other subsystems: the networking layer's
// debugger hooks and what the modal dialogs use of the debugger.
#include "Files/Debug/Debugger.h"
#include "Files/Debug/InputQuery.h"
#include "Files/Networking/Network.h"
#include "Files/Run/Wiring.h"

void Wire_NetworkDebuggerHooks()
{
    NetworkDebuggerHooks hooks = {};
    hooks.loggedIn = Debugger_OnLoggedIn;         // Files/Debug
    hooks.disconnected = Debugger_OnDisconnected; // Files/Debug
    hooks.packet = Debugger_OnPacket;             // Files/Debug
    hooks.accepted = Debugger_OnAccepted;         // Files/Debug
    hooks.ended = Debugger_OnEnded;               // Files/Debug
    Network_SetDebuggerHooks(hooks);
}

void Wire_InputQueryServices()
{
    InputQueryServices dialogs = {};
    dialogs.debuggerConnected = Debugger_IsConnected;   // Files/Debug
    dialogs.debuggerStartThread = Debugger_StartThread; // Files/Debug
    dialogs.debuggerStopThread = Debugger_StopThread;   // Files/Debug
    InputQuery_SetServices(&dialogs);
}
