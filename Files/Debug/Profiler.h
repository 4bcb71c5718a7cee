// The profiler: where each frame's time goes, as a call tree of timed nodes
// (frame phases, code units, built-in calls). "-profiledump <file> <seconds>"
// writes a text report at that interval and once more at game end; a remote
// debugger switches it on and reads the tree in its status replies. Main
// thread only, except that the debugger thread's start and stop set the
// paused byte.
#pragma once

#include <atomic>
#include <cstdint>

class IBuffer;

// Node kinds; a node's wire and report id is id + kind * 100000.
constexpr int32_t kProfilerKindBuiltin = 0;
constexpr int32_t kProfilerKindCode = 1;
constexpr int32_t kProfilerKindPhase = 6;
constexpr int32_t kProfilerWireIdStep = 100000;

// Set while a profiled frame runs; every instrumented caller tests it before
// Profiler_Push and Profiler_Pop.
extern std::atomic<bool> g_profilingActive;

// Game start (only when the header's first byte is 0): a dump path (null for
// none; a bare name goes to the save area) and the dump interval in seconds.
void Profiler_Init(const char* dumpPath, int32_t intervalSeconds);
void Profiler_Push(int32_t kind, int32_t id);
void Profiler_Pop();
void Profiler_AddSample(int32_t kind, int32_t id, int64_t microseconds);
void Profiler_BeginFrame();
void Profiler_BeginStep();
void Profiler_EndStep();
void Profiler_EndFrame();
// Microseconds push and pop spent in the current frame.
int64_t Profiler_Overhead();
void Profiler_SetEnabled(bool enabled);
void Profiler_SetPaused(bool paused);
bool Profiler_IsEnabled();
// The status reply's profiler section.
void Profiler_WriteData(IBuffer* reply);
void Profiler_Dump();
void Profiler_DumpAtEnd();
void Profiler_Shutdown();
void Profiler_ClearFlags();

// The forms the engine's service tables call (Files/Run/Wiring*.cpp).
bool Profiler_Active();
void Profiler_PushCode(int32_t codeIndex);
void Profiler_PushBuiltin(int32_t id);
void Profiler_PopBuiltin(int32_t id);
void Profiler_PushPhase(int32_t phase);
void Profiler_PushNamed(int32_t kind, int32_t id, const char* name);
// The game start's call: the dump file (or null) and the interval in seconds.
void Profiler_Start(const char* dumpPath, int32_t intervalSeconds);

// interface settled
