// The instance walks and object queries of the target reads and writes.
// Files/Code sits below the objects and rooms in the layout; this file names
// their functions for the variable accesses.
#include "Files/Code/Variables.h"
#include "Files/Object/Object.h"
#include "Files/Run/Wiring.h"

void Wire_VariableTargetServices()
{
    VariableTargetServices targets = {};
    targets.forEachRoomInstance = Object_ForEachRoomInstance;          // Files/Object
    targets.forEachObjectInstance = Object_ForEachInstance;            // Files/Object
    targets.forEachActivationInstance = Object_ForEachPendingInstance; // Files/Object
    targets.objectName = Object_FindName;                              // Files/Object
    targets.objectDescendsFrom = Object_IndexDescendsFrom;             // Files/Object
    Variable_SetTargetServices(&targets);
}
