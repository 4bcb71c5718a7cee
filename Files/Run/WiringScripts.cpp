// The script layer's services. Files/Code sits below the runner in the
// layout; this file names the runner's functions for the scripts.
#include "Files/Code/RuntimeError.h"
#include "Files/Code/Script.h"
#include "Files/Debug/Debugger.h"
#include "Files/Run/Runner.h"
#include "Files/Run/Wiring.h"

void Wire_ScriptServices()
{
    ScriptServices scripts = {};
    scripts.getPendingRoomChange = Runner_RoomChangeCode;           // Files/Run
    scripts.debuggerWaitRequested = Debugger_WaitingForDebugger;    // Files/Debug
    scripts.debuggerWaitForConnection = Debugger_WaitForConnection; // Files/Debug
    scripts.interpreterLastError = Error_LastText;                  // Files/Code
    Script_Services() = scripts;
}
