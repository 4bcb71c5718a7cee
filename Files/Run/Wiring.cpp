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
    Wire_LayerDrawServices();
    Wire_CollisionSkeletonServices();
    Wire_PathServices();
    Wire_EventSequenceServices();
    Wire_EventTimelineServices();
    Wire_ObjectRoomServices();
    Wire_InstanceCommandServices();
    Wire_GameDataTableServices();
    Wire_GamePrepareServices();
    Wire_GameDataTextureServices();
    Wire_AudioVoiceServices();
    Wire_AudioEngineServices();
    Wire_SpriteCollisionServices();
    Wire_SpriteServices();
}
