// The frame's and the room transitions' services. Files/Run sits below the
// graphics, rooms, effects, collisions and audio in the layout; this file
// names their functions for the frame and the transitions.
#include "Files/Debug/Debugger.h"
#include "Files/Debug/Profiler.h"
#include "Files/Extension/Extension.h"
#include "Files/Run/Wiring.h"

#include "Files/Graphics/Camera.h"
#include "Files/Graphics/GraphicsInstall.h"
#include "Files/Graphics/RenderState.h"
#include "Files/IO/Gamepad.h"
#include "Files/IO/IO_Input.h"
#include "Files/Object/SpatialIndex.h"
#include "Files/Particle/ParticleEffect.h"
#include "Files/Particle/ParticleSystemLayer.h"
#include "Files/Room/RoomViews.h"
#include "Files/Run/Frame.h"
#include "Files/Run/RoomTransition.h"
#include "Files/Shader/EffectsManager.h"
#include "Files/Sound/Audio_Main.h"
#include "Platform/MemoryManager.h"

void Wire_FrameServices()
{
    FrameServices frame = {};
    frame.audioTick = Audio_Tick;                                // Files/Sound
    frame.profilerBeginFrame = Profiler_BeginFrame;              // Files/Debug
    frame.profilerEndFrame = Profiler_EndFrame;                  // Files/Debug
    frame.profilerOwnTime = Profiler_Overhead;                   // Files/Debug
    frame.profilerIsOn = Profiler_Active;                        // Files/Debug
    frame.profilerBeginStep = Profiler_BeginStep;                // Files/Debug
    frame.profilerEndStep = Profiler_EndStep;                    // Files/Debug
    frame.profilerPushPhase = Profiler_PushPhase;                // Files/Debug
    frame.profilerPop = Profiler_Pop;                            // Files/Debug
    frame.debuggerTick = Debugger_Tick;                          // Files/Debug
    frame.debuggerMessage = Debug_QueueMessageText;              // Files/Debug
    frame.debuggerOnGameRestart = Debugger_ReinsertAfterRestart; // Files/Debug
    frame.allocationTraceMarker = MemoryManager_TraceMarker;     // Platform
    frame.drawVirtualKeys = VirtualKeys_Draw;                    // Files/IO
    frame.gamepadReportConnected = Gamepad_ReportConnected;      // Files/IO
    Frame_SetServices(&frame);
    // The step's input update polls the pads; the input's end shuts them.
    IO_SetGamepadHooks(Gamepad_Poll, Gamepad_Shutdown); // Files/IO
}

void Wire_RoomTransitionServices()
{
    RoomTransitionServices transitions = {};
    transitions.effectsManagerInit = EffectsManager_Init;                // Files/Shader
    transitions.renderStateRestart = Graphics_RestartRenderState;        // Files/Graphics
    transitions.extensionRunInit = Extension_RunInitFunctions;           // Files/Extension
    transitions.extensionRunFinal = Extension_RunFinalFunctions;         // Files/Extension
    transitions.profilerStart = Profiler_Start;                          // Files/Debug
    transitions.debuggerWaitForConnection = Debugger_WaitingForDebugger; // Files/Debug
    transitions.allocatorMemoryReport = Run_ReportMemory;                // Files/Run
    transitions.layerEffectsRoomStart = EffectsManager_RoomStart;        // Files/Shader
    transitions.layerEffectsRoomEnd = EffectsManager_RoomEnd;            // Files/Shader
    transitions.layerEffectsClear = EffectsManager_Shutdown;             // Files/Shader
    transitions.camerasRoomEnd = Camera_RoomEnd;                         // Files/Graphics
    transitions.camerasRoomStart = Camera_RoomStart;                     // Files/Graphics
    transitions.particlesClearEffects = Effect_Clear;                    // Files/Particle
    transitions.particlesRoomEnd = ParticleSystems_RoomEnd;              // Files/Particle
    transitions.particlesRoomStart = ParticleSystems_RoomStart;          // Files/Particle
    transitions.virtualKeysClear = VirtualKeys_ClearStates;              // Files/IO
    transitions.spatialIndexReset = SpatialIndex_Reset;                  // Files/Object
    transitions.spatialIndexRebuild = SpatialIndex_Rebuild;              // Files/Object
    transitions.spatialIndexExists = SpatialIndex_Exists;                // Files/Object
    transitions.spatialIndexAdd = SpatialIndex_AddInstance;              // Files/Object
    transitions.applyWindowSize = Room_ApplyWindowSize;                  // Files/Room
    transitions.audioStopAll = Audio_StopAllNow;                         // Files/Sound
    transitions.renderStateInit = RenderState_Init;                      // Files/Graphics
    RoomTransition_SetServices(&transitions);
}
