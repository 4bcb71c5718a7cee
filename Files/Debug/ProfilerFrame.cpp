// The profiler's frame bracket: the frame and step times, the per-frame
// stream record for the debugger and the dump at the set interval.
#include "Files/Debug/Profiler.h"
#include "Files/Debug/ProfilerInternal.h"
#include "Files/Debug/ProfilerPhases.h"

namespace
{

// The overhead of the last profiled frame, which the frame loop subtracts
// from the time already spent before it waits.
uint64_t s_previousOverhead = 0;

uint32_t Low32(uint64_t value)
{
    return uint32_t(value);
}

// Room for one more record: the stream doubles while it has fewer free words
// than 3 x node count + 3.
void ReserveStream(ProfilerState& p, size_t nodeCount)
{
    const size_t needed = kProfilerStreamNodeWords * nodeCount + kProfilerStreamHeadWords;
    while (size_t(p.streamCapacity) - p.stream.size() < needed)
        p.streamCapacity = p.streamCapacity > 0 ? p.streamCapacity * 2 : kProfilerStreamStart;
    p.stream.reserve(size_t(p.streamCapacity));
}

// Frame time, step time and node count; then, when there is more than the
// root, per node its wire id, its time this frame (then cleared) and its
// first child (low 16 bits) with its next sibling (high 16 bits).
void AppendStreamRecord(ProfilerState& p, uint64_t frameTime)
{
    const size_t count = p.nodes.size();
    ReserveStream(p, count);
    p.stream.push_back(Low32(frameTime));
    p.stream.push_back(Low32(p.stepTime));
    p.stream.push_back(uint32_t(count));
    if (count <= 1)
        return;
    for (ProfilerNode& node : p.nodes)
    {
        p.stream.push_back(Profiler_WireId(node));
        p.stream.push_back(node.frameTime);
        node.frameTime = 0;
        p.stream.push_back((uint32_t(node.firstChild) & 0xFFFFu) | uint32_t(node.nextSibling) << 16);
    }
}

void DumpWhenDue(ProfilerState& p, uint64_t now)
{
    if (!p.dumpMode || p.dumpInterval <= 0)
        return;
    bool dumped = false;
    if (p.lastDumpTime != 0 && now - p.lastDumpTime >= uint64_t(p.dumpInterval) * kProfilerMicrosPerSecond)
    {
        Profiler_Dump();
        dumped = true;
    }
    if (p.lastDumpTime == 0 || dumped)
        p.lastDumpTime = now;
}

} // namespace

void Profiler_BeginFrame()
{
    ProfilerState& p = Profiler_State();
    if (!p.initialised || !p.enabled || p.paused)
    {
        p.frameStart = 0;
        g_profilingActive.store(false);
        return;
    }
    p.frameActive = true;
    g_profilingActive.store(true);
    s_previousOverhead = p.overhead;
    p.overhead = 0;
    p.stack.clear();
    p.currentNode = kProfilerRootNode;
    const uint64_t now = Profiler_Now();
    if (p.frameStart != 0)
        p.periodTotal += now - p.frameStart;
    p.frameStart = now;
}

int64_t Profiler_Overhead()
{
    return g_profilingActive.load() ? int64_t(s_previousOverhead) : 0;
}

void Profiler_BeginStep()
{
    ProfilerState& p = Profiler_State();
    p.stepTime = 0;
    p.stepStart = Profiler_Now() - p.overhead;
    Profiler_Push(kProfilerKindPhase, kPhaseDoAStep);
}

void Profiler_EndStep()
{
    ProfilerState& p = Profiler_State();
    Profiler_Pop();
    p.stepTime = Profiler_Now() - (p.stepStart + p.overhead);
    p.stepTotal += p.stepTime;
}

void Profiler_EndFrame()
{
    ProfilerState& p = Profiler_State();
    p.frameActive = false;
    if (!g_profilingActive.load())
        return;
    const uint64_t now = Profiler_Now();
    const uint64_t frameTime = now - p.frameStart - p.overhead;
    p.frameCount += 1;
    p.frameTimeTotal += frameTime;
    if (p.streamMode)
        AppendStreamRecord(p, frameTime);
    DumpWhenDue(p, now);
    // Pushes between frames belong to no frame.
    g_profilingActive.store(false);
}
