// interface settled
#include "Files/Run/Wiring.h"

// Runs the Wire functions one after another, so that subsystems can call into folders above them
// through function pointers instead of includes. Wire_RuntimeErrorServices, for one, builds a
// whole table and assigns it over the one in place. Nothing is returned or checked, and a new Wire
// function takes effect only once something calls it.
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
    Wire_FontRuntimeServices();
    Wire_DsLockHooks();
    Wire_GraphicsInfoServices();
    Wire_ResourceCountHooks();
    Wire_AssetLookupServices();
    Wire_ResourceSequenceHooks();
    Wire_TextureGroupSpriteServices();
    Wire_GPUTextureLogServices();
    Wire_PlatformServiceHooks();
    Wire_BackgroundBitmapServices();
    Wire_TextFontServices();
    Wire_DrawColourServices();
    Wire_TexturedQuadServices();
    Wire_IOGraphicsServices();
    Wire_SurfaceCameraServices();
    Wire_ViewPortServices();
    Wire_DebugOverlayServices();
}
