// Scaffolding: the profiler are not built yet. Every function here
// stops the process; the branch that builds them deletes this file.
#include "Files/Debug/Profiler.h"
#include "Files/Debug/ProfilerPhases.h"

#include <cstdlib>

namespace
{
// Being noreturn, it can stand as the whole body of a function with a return type, such as
// Profiler_Overhead.
[[noreturn]] void Pending()
{
    std::abort();
}
} // namespace

// A real definition, unlike the functions around it: other code can read the flag without ending
// the process, and finds false until something stores to it. Being atomic, it can be read on one
// thread while another writes it.
std::atomic<bool> g_profilingActive{false};
void Profiler_Init(const char*, int32_t)
{
    Pending();
}
void Profiler_Push(int32_t, int32_t)
{
    Pending();
}
void Profiler_Pop()
{
    Pending();
}
void Profiler_AddSample(int32_t, int32_t, int64_t)
{
    Pending();
}
void Profiler_BeginFrame()
{
    Pending();
}
void Profiler_BeginStep()
{
    Pending();
}
void Profiler_EndStep()
{
    Pending();
}
void Profiler_EndFrame()
{
    Pending();
}
int64_t Profiler_Overhead()
{
    Pending();
}
void Profiler_SetEnabled(bool)
{
    Pending();
}
void Profiler_SetPaused(bool)
{
    Pending();
}
bool Profiler_IsEnabled()
{
    Pending();
}
void Profiler_WriteData(IBuffer*)
{
    Pending();
}
void Profiler_Dump()
{
    Pending();
}
void Profiler_DumpAtEnd()
{
    Pending();
}
void Profiler_Shutdown()
{
    Pending();
}
void Profiler_ClearFlags()
{
    Pending();
}
const char* Profiler_PhaseName(int32_t)
{
    Pending();
}
const char* Profiler_PlatformName(int32_t)
{
    Pending();
}
