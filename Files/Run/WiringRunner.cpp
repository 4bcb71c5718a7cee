// The runner's start-up, game and shutdown services. Files/Run sits below the
// graphics, assets and the built-in library in the layout; this file names
// their functions for the runner.
#include "Files/Debug/Profiler.h"
#include "Files/Extension/Extension.h"
#include "Files/Run/Wiring.h"

#include "Files/Animation/SkeletonServices.h"
#include "Files/Background/Background.h"
#include "Files/Buffer/VertexFormat.h"
#include "Files/Code/Script.h"
#include "Files/Debug/Debugger.h"
#include "Files/Font/Font.h"
#include "Files/Function/Function_File.h"
#include "Files/Function/Function_Network.h"
#include "Files/Graphics/CameraBuiltins.h"
#include "Files/Graphics/GraphicsInstall.h"
#include "Files/Graphics/TextDraw.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics/ViewPort.h"
#include "Files/Input/Gestures.h"
#include "Files/Motion/MotionGrid.h"
#include "Files/Particle/ParticleDraw.h"
#include "Files/Particle/ParticleSystemLayer.h"
#include "Files/Path/Path.h"
#include "Files/Run/RoomTransition.h"
#include "Files/Run/Run_Score.h"
#include "Files/Run/RunnerServices.h"
#include "Files/Sound/AudioQueue.h"
#include "Files/Sprite/Sprite.h"
#include "Files/TimeLine/SequenceManager.h"
#include "Files/TimeLine/TimeLine.h"
#include "Linux/VorluneM.h"

// Builds the runner's one table of start-up, game and shutdown functions and stores it in a single
// assignment. The first group holds named hooks for starting, running and ending the game; the
// second is an array of release functions with one slot per shutdown stage. None of these
// functions runs here. The table has to be stored before the runner starts, because its
// initialisation goes through the same table as its shutdown.
void Wire_RunnerServices()
{
    // Clears the named hooks and the whole release array. A release stage that gets no line below
    // therefore holds null, just like the display mode stage, which is set to null explicitly.
    RunnerServices runner = {};
    runner.initExtensions = Extension_Init;                        // Files/Extension
    runner.initViewPorts = ViewPort_InitAll;                       // Files/Graphics
    runner.initParticles = Particles_Reset;                        // Files/Particle
    // Paths are initialised by the function that frees them all, so start-up begins from an empty
    // set. That function therefore has to cope with being called when no path has been loaded yet.
    runner.initPaths = Path_FreeAll;                               // Files/Path
    runner.initHighScores = HighScore_Reset;                       // Files/Run
    runner.registerCameraBuiltins = Camera_RegisterBuiltins;       // Files/Graphics
    runner.graphicsStart = Graphics_StartWithAssets;               // Files/Graphics
    runner.createParticleTextures = ParticleShapes_CreateTextures; // Files/Particle
    runner.startRemoteDebugger = Debug_InitRemoteInterface;        // Files/Debug
    runner.clearBreakpoints = Debugger_ClearBreakpoints;           // Files/Debug
    runner.skeletonErrorCount = Skeleton_StartupErrorCount;        // Files/Animation
    runner.runStart = Run_Start;                                   // Files/Run
    runner.runEndGame = Run_EndGameRooms;                          // Files/Run
    // Writing the dump and shutting the profiler down are separate hooks. The dump needs the
    // collected data, so it has to be called before the shutdown.
    runner.profilerWriteDump = Profiler_DumpAtEnd;                 // Files/Debug
    runner.profilerShutdown = Profiler_Shutdown;                   // Files/Debug

    // The constant in the brackets picks the slot, so the order of these lines does not set the
    // order of release. Moving a line changes nothing; changing the constants' values moves the
    // stage within the array. A new stage needs a constant, room in the array and a line here.
    runner.release[kReleaseGestures] = Gestures_Shutdown;                         // Files/Input
    runner.release[kReleasePlatformBuiltins] = Extension_Init;                    // Files/Extension
    runner.release[kReleaseSockets] = Network_Shutdown;                           // Files/Function
    runner.release[kReleaseSequences] = Sequences_FreeAll;                        // Files/TimeLine
    // High scores are reset at start-up through initHighScores and closed through this slot, so
    // both ends of their life are wired in this function.
    runner.release[kReleaseHighScoresSave] = HighScore_Shutdown;                  // Files/Run
    runner.release[kReleaseMotionGrids] = MotionGrid_FreeAll;                     // Files/Motion
    runner.release[kReleasePersistentInstances] = Run_ReleasePersistentInstances; // Files/Run
    runner.release[kReleaseParticles] = Particles_Shutdown;                       // Files/Particle
    runner.release[kReleaseSprites] = Sprite_Shutdown;                            // Files/Sprite
    runner.release[kReleaseVertexFormats] = VertexFormat_Reset;                   // Files/Buffer
    // The back end and the graphics layer have separate slots, with Graphics_ReleaseLayer further
    // down. Keep them apart, since merging them would remove the chance to release other resources
    // between the two.
    runner.release[kReleaseGraphicsBackEnd] = Graphics_ReleaseBackEnd;            // Files/Graphics
    runner.release[kReleaseBackgrounds] = Background_Shutdown;                    // Files/Background
    runner.release[kReleaseTextures] = Texture_DeleteAllAtExit;                   // Files/Graphics
    runner.release[kReleaseScripts] = Script_Free;                                // Files/Code
    runner.release[kReleaseFonts] = Font_Shutdown;                                // Files/Font
    runner.release[kReleaseText] = Text_Shutdown;                                 // Files/Graphics
    runner.release[kReleaseOpenFiles] = File_CloseBinaryFilesAtShutdown;          // Files/Function
    runner.release[kReleaseTimelines] = TimeLine_FreeAll;                         // Files/TimeLine
    runner.release[kReleaseRemoteDebugger] = Debugger_DestroyInterface;           // Files/Debug
    runner.release[kReleaseGraphicsLayer] = Graphics_ReleaseLayer;                // Files/Graphics
    // Code that walks the array has to skip this null entry instead of calling it. The slot stays
    // so that the constant still has a place and the stages around it keep their indices.
    runner.release[kReleaseDisplayMode] = nullptr;                                // none: the mode is only read
    runner.release[kReleaseSplashImage] = Splash_Release;                         // Linux
    runner.release[kReleaseBufferSounds] = AudioQueue_FreeAll;                    // Files/Sound
    // The finished table replaces the old one as a whole, so hooks left from an earlier wiring do
    // not survive in members that are unset here.
    Runner_Services() = runner;
}
