// The profiler's record and call tree: start-up and shutdown, the flags, and
// the timed nodes that push and pop open and close under the current node.
#include "Files/Debug/Profiler.h"

#include "Files/Code/CodeRecord.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Debug/ProfilerInternal.h"
#include "Files/IO/LoadSave.h"
#include "Files/Runner/GameData.h"
#include "Files/Support/Linux/Timing.h"

#include <climits>
#include <cstring>

// Builds a call tree of timings in one vector whose nodes link to each other by index. Until
// Profiler_Init creates the root, pushes and samples do nothing. Profiler_Push finds or adds a
// child of the current node, makes it current and records a start on the stack; Profiler_Pop adds
// the elapsed time to that node and steps back to the enclosing one. Disabling, pausing or
// shutting down clears g_profilingActive, which callers test before timing.
std::atomic<bool> g_profilingActive{false};

namespace
{

ProfilerState s_profiler;
int64_t (*s_clock)() = nullptr;

// Bytes of the save-area path a bare dump file name is placed at.
constexpr size_t kDumpPathSize = PATH_MAX;

ProfilerNode EmptyNode(uint32_t word)
{
    return ProfilerNode{word, 0, 0, kProfilerNoNode, kProfilerNoNode, 0};
}

std::string DumpPathFor(const char* name)
{
    // A name with a slash is used as given; a bare one goes to the save area, or stays bare when
    // no save path can be made.
    if (strchr(name, '/') != nullptr)
        return name;
    char path[kDumpPathSize];
    if (!LoadSave_MakeSavePath(path, sizeof(path), name))
        return name;
    return path;
}

// Room for one more node: the table doubles when the count reaches capacity - 1.
void ReserveNode()
{
    ProfilerState& p = s_profiler;
    if (int32_t(p.nodes.size()) >= p.nodeCapacity - 1)
    {
        // Growing may move the nodes, so references into the table do not survive this; indices
        // do.
        p.nodeCapacity *= 2;
        p.nodes.reserve(size_t(p.nodeCapacity));
    }
}

void ReserveStackEntry()
{
    ProfilerState& p = s_profiler;
    if (int32_t(p.stack.size()) >= p.stackCapacity)
    {
        p.stackCapacity += kProfilerStackGrowth;
        p.stack.reserve(size_t(p.stackCapacity));
    }
}

void StopFrame()
{
    s_profiler.frameActive = false;
    g_profilingActive.store(false);
}

} // namespace

ProfilerState& Profiler_State()
{
    return s_profiler;
}

uint64_t Profiler_Now()
{
    const int64_t now = s_clock != nullptr ? s_clock() : Timing_Time();
    // A negative time reads as 0, because the cast would turn it into a huge one.
    return now > 0 ? uint64_t(now) : 0;
}

void Profiler_SetClock(int64_t (*clock)())
{
    s_clock = clock;
}

uint32_t Profiler_WireId(const ProfilerNode& node)
{
    return uint32_t(Profiler_NodeId(node) + Profiler_NodeKind(node) * kProfilerWireKindFactor);
}

int32_t Profiler_NodeKind(const ProfilerNode& node)
{
    return int32_t(node.word >> kProfilerKindShift);
}

int32_t Profiler_NodeId(const ProfilerNode& node)
{
    return int32_t(node.word & kProfilerIdMask);
}

void Profiler_ResetNodes()
{
    ProfilerState& p = s_profiler;
    p.frameCount = 0;
    p.frameTimeTotal = 0;
    p.stepTotal = 0;
    p.periodTotal = 0;
    p.stack.clear();
    // Shrinking to the root keeps the reserved memory, so rebuilding the tree can reuse it.
    p.nodes.resize(1);
    p.nodes[kProfilerRootNode] = EmptyNode(0);
    p.currentNode = kProfilerRootNode;
}

void Profiler_Init(const char* dumpPath, int32_t intervalSeconds)
{
    Profiler_Shutdown();
    ProfilerState& p = s_profiler;
    p = ProfilerState{};
    p.initialised = true;
    p.dumpMode = dumpPath != nullptr;
    // Without a dump path, enabled stays false until Profiler_SetEnabled; a dump run is enabled
    // below at once.
    p.streamMode = dumpPath == nullptr && !GameData_IsMajorVersion2();
    p.dumpInterval = intervalSeconds;
    p.builtinCount = Builtin_Count();
    p.codeCount = Code_TableCount();
    p.stackCapacity = kProfilerStackStart;
    p.stack.reserve(size_t(p.stackCapacity));
    p.nodeCapacity = kProfilerNodesStart;
    p.nodes.reserve(size_t(p.nodeCapacity));
    p.nodes.push_back(EmptyNode(0));
    if (p.streamMode)
    {
        p.streamCapacity = kProfilerStreamStart;
        p.stream.reserve(size_t(p.streamCapacity));
    }
    if (p.dumpMode)
    {
        p.enabled = true;
        p.dumpPath = DumpPathFor(dumpPath);
    }
    g_profilingActive.store(false);
}

void Profiler_Shutdown()
{
    if (!s_profiler.initialised)
        return;
    StopFrame();
    s_profiler = ProfilerState{};
}

void Profiler_ClearFlags()
{
    ProfilerState& p = s_profiler;
    p.initialised = false;
    p.enabled = false;
    p.paused = false;
    StopFrame();
}

void Profiler_SetEnabled(bool enabled)
{
    s_profiler.enabled = enabled;
    if (!enabled)
        StopFrame();
}

void Profiler_SetPaused(bool paused)
{
    s_profiler.paused = paused;
    if (paused)
        StopFrame();
}

bool Profiler_IsEnabled()
{
    return s_profiler.enabled;
}

// Only the current node's children are searched, so the same code called from two parents gets two
// nodes. A new child goes after the last sibling, which keeps the order of first calls.
int32_t Profiler_FindOrAddChild(int32_t kind, int32_t id)
{
    ProfilerState& p = s_profiler;
    // Kind and id share one word, so one comparison matches both; the mask keeps an oversized id
    // out of the kind's bits.
    const uint32_t word = (uint32_t(id) & kProfilerIdMask) | uint32_t(kind) << kProfilerKindShift;
    int32_t last = kProfilerNoNode;
    for (int32_t child = p.nodes[size_t(p.currentNode)].firstChild; child != kProfilerNoNode;
         child = p.nodes[size_t(child)].nextSibling)
    {
        if (p.nodes[size_t(child)].word == word)
            return child;
        last = child;
    }
    ReserveNode();
    const int32_t index = int32_t(p.nodes.size());
    p.nodes.push_back(EmptyNode(word));
    if (last == kProfilerNoNode)
        p.nodes[size_t(p.currentNode)].firstChild = index;
    else
        p.nodes[size_t(last)].nextSibling = index;
    return index;
}

void Profiler_Push(int32_t kind, int32_t id)
{
    ProfilerState& p = s_profiler;
    if (p.nodes.empty())
        return;
    const uint64_t t0 = Profiler_Now();
    const int32_t node = Profiler_FindOrAddChild(kind, id);
    p.currentNode = node;
    ReserveStackEntry();
    // The start is moved back by the overhead so far and Profiler_Pop subtracts the later total,
    // so just the overhead added in between is removed. With overhead 10 and a push at 1000 the
    // start is 990; if the push takes 4, a pop at 1104 gives 1104 - 14 - 990 = 100.
    p.stack.push_back(ProfilerEntry{kind, id, node, 0, t0 - p.overhead});
    p.overhead += Profiler_Now() - t0;
}

void Profiler_Pop()
{
    ProfilerState& p = s_profiler;
    // A pop without its push (a frame stopped in between) changes nothing.
    if (p.stack.empty())
        return;
    const ProfilerEntry entry = p.stack.back();
    p.stack.pop_back();
    const uint32_t elapsed = uint32_t(Profiler_Now() - p.overhead - entry.start);
    ProfilerNode& node = p.nodes[size_t(entry.node)];
    node.frameTime += elapsed;
    node.calls += 1;
    node.total += elapsed;
    p.currentNode = p.stack.empty() ? kProfilerRootNode : p.stack.back().node;
}

void Profiler_AddSample(int32_t kind, int32_t id, int64_t microseconds)
{
    if (!g_profilingActive.load() || s_profiler.nodes.empty())
        return;
    const uint32_t elapsed = microseconds <= 0 ? 0 : microseconds >= UINT32_MAX ? UINT32_MAX : uint32_t(microseconds);
    // The index is worked out before the reference is taken, so growth of the table cannot leave
    // it dangling. The current node and the stack stay as they are.
    ProfilerNode& node = s_profiler.nodes[size_t(Profiler_FindOrAddChild(kind, id))];
    node.frameTime += elapsed;
    node.calls += 1;
    node.total += elapsed;
}
