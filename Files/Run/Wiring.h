// The wiring between subsystems. Every services table is filled by one Wire
// function, one line per member naming the folder that owns the function;
// a member set to null there names the subsystem, still to be built, that
// fills it. Runner_Initialise calls Wiring_Install once, before anything
// reads a table, so the order of the Wire calls does not matter. Tests that
// want one table as the running game has it call its Wire function.
#pragma once

void Wiring_Install();

void Wire_StepServices();
void Wire_RunnerServices();
void Wire_VariableTargetServices();
void Wire_RuntimeErrorServices();
void Wire_ScriptServices();
void Wire_OsQueryServices();
void Wire_InputEventServices();
void Wire_OptionsServices();
void Wire_GameHeaderServices();

// The frame and the room transitions (WiringFrame.cpp).
void Wire_FrameServices();
void Wire_RoomTransitionServices();

// The rooms, their drawing, their layers and the event dispatch's room
// (WiringRoom.cpp).
void Wire_RoomServices();
void Wire_RoomDrawServices();
void Wire_LayerServices();
void Wire_EventRoomServices();

// The instance record, the instance loop and the built-in instance variables
// (WiringInstance.cpp).
void Wire_InstanceGameLoopServices();
void Wire_InstanceLoopServices();
void Wire_InstanceVariableServices();

// The drawing's, the assets' and the built-in library's services
// (WiringGraphics.cpp).
void Wire_FontRuntimeServices();
void Wire_DsLockHooks();
void Wire_GraphicsInfoServices();
void Wire_ResourceCountHooks();
void Wire_AssetLookupServices();
void Wire_ResourceSequenceHooks();
void Wire_TextureGroupSpriteServices();
void Wire_GPUTextureLogServices();
void Wire_PlatformServiceHooks();
void Wire_BackgroundBitmapServices();
void Wire_TextFontServices();
void Wire_DrawColourServices();
void Wire_TexturedQuadServices();
void Wire_IOGraphicsServices();
void Wire_SurfaceCameraServices();
void Wire_ViewPortServices();
void Wire_DebugOverlayServices();
