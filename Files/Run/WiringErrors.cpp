// The runtime-error path's services. Files/Code sits below the event
// dispatch, the rooms, the input and the platform layer in the layout; this
// file names their functions for the error report and the abort.
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SpecialBuiltins.h"
#include "Files/Code/VMInterfaces.h"
#include "Files/Debug/Debugger.h"
#include "Files/Extension/Extension.h"
#include "Files/IO/IO_Input.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Run/Event.h"
#include "Files/Run/EventNames.h"
#include "Files/Run/InstanceCommands.h"
#include "Files/Run/Runner.h"
#include "Files/Run/Wiring.h"
#include "Files/TimeLine/TimeLine.h"
#include "Linux/VorluneM.h"

void Wire_RuntimeErrorServices()
{
    RuntimeErrorServices errors = {};
    errors.getCurrentEvent = Error_GetCurrentEvent;             // Files/Run
    errors.getCurrentRoom = Room_CurrentIndex;                  // Files/Room
    errors.eventTypeGetName = Event_LongName;                   // Files/Run
    errors.objectName = Object_Name;                            // Files/Object
    errors.roomGetName = Room_GetName;                          // Files/Room
    errors.timeLineGetName = TimeLine_GetName;                  // Files/TimeLine
    errors.setRoomChangeCode = Runner_SetRoomChangeCode;        // Files/Run
    errors.setExitCode = GameEnd_SetExitCode;                   // Files/Run
    errors.getVMContext = VM_GetErrorContext;                   // Files/Code
    errors.stopVM = VM_StopRun;                                 // Files/Code
    errors.callUnhandledHandler = Special_CallUnhandledHandler; // Files/Code
    errors.ioClear = IO_Clear;                                  // Files/IO
    errors.platformGameAborted = Platform_GameAborted;          // Linux
    errors.codeErrorDialogRun = CodeErrorDialog_RunForErrors;   // Files/Extension
    errors.debuggerTakeError = Debugger_TakeError;              // Files/Debug
    RuntimeError_Services() = errors;
}
