// The profiler in the shapes of the engine's service tables.
#include "Files/Debug/Profiler.h"

bool Profiler_Active()
{
    return g_profilingActive.load(std::memory_order_relaxed);
}

void Profiler_PushCode(int32_t codeIndex)
{
    Profiler_Push(kProfilerKindCode, codeIndex);
}

void Profiler_PushBuiltin(int32_t id)
{
    Profiler_Push(kProfilerKindBuiltin, id);
}

void Profiler_PopBuiltin(int32_t)
{
    Profiler_Pop();
}

void Profiler_PushPhase(int32_t phase)
{
    Profiler_Push(kProfilerKindPhase, phase);
}

// The name is the phase table's; the node keeps only kind and id.
void Profiler_PushNamed(int32_t kind, int32_t id, const char*)
{
    Profiler_Push(kind, id);
}

void Profiler_Start(const char* dumpPath, int32_t intervalSeconds)
{
    Profiler_Init(dumpPath, intervalSeconds);
}
