// What the runner's start-up and shutdown ask of subsystems that own the
// game's running state, its drawing and its other tables. Wire_RunnerServices
// (Files/Run/Wiring.h) fills it; a null member means that owner has nothing
// to do, never that it did something.
#pragma once

#include <cstdint>

// Tables of other subsystems that shutdown releases, in release order. The
// runner's own releases (the built-in registry, the rooms, the instance-id
// map, the objects, the built-in variables, the game-data image, buffers,
// data structures and the collector) sit between them at their fixed places.
enum RunnerRelease : int32_t
{
    kReleaseGestures,
    kReleasePlatformBuiltins,
    kReleaseSockets,
    kReleaseSequences,
    kReleaseHighScoresSave, // written to its file when it changed
    // the built-in registry
    kReleaseMotionGrids,
    kReleasePersistentInstances,
    // the rooms, the instance-id map and the objects
    kReleaseParticles,
    kReleaseSprites,
    kReleaseVertexFormats,
    kReleaseGraphicsBackEnd,
    kReleaseBackgrounds,
    kReleaseTextures,
    kReleaseScripts,
    // the built-in variables
    kReleaseFonts,
    kReleaseText,
    kReleaseOpenFiles,
    kReleaseTimelines,
    // the game-data image
    kReleaseRemoteDebugger,
    kReleaseGraphicsLayer,
    kReleaseDisplayMode,
    kReleaseSplashImage,
    // Sounds made from buffers point at the buffers' bytes: they go first.
    kReleaseBufferSounds,
    // buffers, the collector, data structures
    kRunnerReleaseCount
};

struct RunnerServices
{
    // ---- Runner_Initialise, in its order -----------------------------------------
    // The native extensions' start state.
    void (*initExtensions)();
    // The view ports.
    void (*initViewPorts)();
    // The particle tables.
    void (*initParticles)();
    // The path tables.
    void (*initPaths)();
    // The high-score table.
    void (*initHighScores)();
    // Registers the camera and view built-ins.
    void (*registerCameraBuiltins)();

    // ---- Runner_StartUp -----------------------------------------------------------
    // The graphics start with the header's window size and flags (renderer,
    // then the background and sprite textures); false stops the start-up.
    // Without it the drawing size simply follows the window.
    bool (*graphicsStart)(int32_t width, int32_t height, int32_t flags);
    // The particle shape textures.
    void (*createParticleTextures)();
    // Starts the remote debugger when the command line asked for it.
    void (*startRemoteDebugger)();
    // Clears the interpreter's breakpoint table.
    void (*clearBreakpoints)();
    // Skeleton-animation errors counted while loading; the last error's text
    // through `lastError`. Without it there are none.
    int32_t (*skeletonErrorCount)(const char** lastError);

    // ---- DoTheWork and the end of the game ------------------------------------------
    // Starts the first room and the running game. Without it no room runs:
    // the frame only clears the window.
    void (*runStart)();
    // Ends the running game (room end, extensions' final functions, audio,
    // collection) before the runner clears its running flag.
    void (*runEndGame)();
    // Writes the profile when a dump file was named.
    void (*profilerWriteDump)();
    // Drops the profiler's tree and buffers once the dump is written.
    void (*profilerShutdown)();

    // ---- Shutdown -----------------------------------------------------------------
    void (*release[kRunnerReleaseCount])();
};

// The wired hooks; tests set members of their own.
RunnerServices& Runner_Services();

// interface settled
