// interface settled
#include "Files/Run/Wiring.h"

void Wiring_Install()
{
    Wire_StepServices();
    Wire_RunnerServices();
    Wire_VariableTargetServices();
    Wire_RuntimeErrorServices();
    Wire_ScriptServices();
    Wire_OsQueryServices();
    Wire_InputEventServices();
    Wire_OptionsServices();
    Wire_GameHeaderServices();
    Wire_FrameServices();
    Wire_RoomTransitionServices();
    Wire_RoomServices();
    Wire_RoomDrawServices();
    Wire_LayerServices();
    Wire_EventRoomServices();
    Wire_InstanceGameLoopServices();
    Wire_InstanceLoopServices();
    Wire_InstanceVariableServices();
    Wire_CallServices();
    Wire_CodeServices();
    Wire_FunctionCallServices();
    Wire_FunctionLookupHooks();
    Wire_InstanceRoomServices();
    Wire_InstanceAssetServices();
    Wire_InstancePhysicsServices();
    Wire_InstanceCodeServices();
    Wire_VariableNameServices();
    Wire_InterpreterTryServices();
    Wire_VariableInterpreterServices();
    Wire_ObjectModelServices();
    Wire_GlobalVariableServices();
    Wire_GameVariableServices();
}
