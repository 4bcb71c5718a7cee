// The wiring between subsystems. Every services table is filled by one Wire
// function, one line per member naming the folder that owns the function;
// a member set to null there names the subsystem, still to be built, that
// fills it. Runner_Initialise calls Wiring_Install once, before anything
// reads a table, so the order of the Wire calls does not matter. Tests that
// want one table as the running game has it call its Wire function.
#pragma once

void Wiring_Install();

void Wire_StepServices();
// The rooms' state writer and reader for saved games.
void Wire_SavedGameServices();
void Wire_RunnerServices();
void Wire_VariableTargetServices();
void Wire_RuntimeErrorServices();
void Wire_ScriptServices();
void Wire_OsQueryServices();
void Wire_InputEventServices();
void Wire_OptionsServices();
void Wire_GameHeaderServices();

// The networking layer's debugger hooks and the dialogs' debugger services
// (WiringDebug.cpp).
void Wire_NetworkDebuggerHooks();
void Wire_InputQueryServices();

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

// The asset tables and their loading, layer and path drawing, the collisions
// and the object iteration, the event dispatch's timelines and sequences, the
// instance commands, and the audio engine and its voices (WiringAssets.cpp).
void Wire_LayerDrawServices();
void Wire_CollisionSkeletonServices();
void Wire_PathServices();
void Wire_EventSequenceServices();
// What sequence evaluation uses of the runner and of the sequences.
void Wire_SequenceEvalServices();
void Wire_EventTimelineServices();
void Wire_ObjectRoomServices();
void Wire_InstanceCommandServices();
void Wire_GameDataTableServices();
void Wire_GamePrepareServices();
void Wire_GameDataTextureServices();
// The particle shapes' look-up after each load of the embedded images.
void Wire_EmbeddedImageHooks();
void Wire_AudioVoiceServices();
void Wire_AudioEngineServices();
// One sound module's members of those two tables, left as they are otherwise,
// for fixtures that run some modules for real and stand in for the rest.
void Wire_AudioVoiceMembers();
void Wire_AudioOggMembers();
void Wire_AudioGroupMembers();
void Wire_SpriteCollisionServices();
void Wire_SpriteServices();
// The script run-time: calls, code records, function objects and lookups,
// the instance record's other tables, the object model, the variable
// accesses and the built-in variables (WiringCode.cpp).
void Wire_CallServices();
void Wire_CodeServices();
void Wire_FunctionCallServices();
void Wire_FunctionLookupHooks();
void Wire_InstanceRoomServices();
// The collector's question whether a room is current (its extra roots are
// asked for only then).
void Wire_CollectorHooks();
void Wire_InstanceAssetServices();
void Wire_InstancePhysicsServices();
// The bodies behind the phy_ instance variables.
void Wire_PhysicsBodyServices();
void Wire_InstanceCodeServices();
void Wire_VariableNameServices();
void Wire_InterpreterTryServices();
void Wire_VMServices();
void Wire_VariableInterpreterServices();
void Wire_ObjectModelServices();
void Wire_GlobalVariableServices();
void Wire_GameVariableServices();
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
// The vertex batch's way to the vertex format table, and vls_release_mode's
// re-binding of the vertex writers.
void Wire_VertexFormatHooks();
