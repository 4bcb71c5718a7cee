// The profiler's record, shared by its files (Profiler.cpp: tree and flags,
// ProfilerFrame.cpp: the frame bracket and stream, ProfilerData.cpp: the
// debugger's status section, ProfilerDump.cpp: the text report). Tests reach
// it to check the tree and to drive the clock.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

constexpr int32_t kProfilerNoNode = -1;
constexpr int32_t kProfilerRootNode = 0;
// A node word: bits 0 to 27 the id, bits 28 to 31 the kind.
constexpr int kProfilerKindShift = 28;
constexpr uint32_t kProfilerIdMask = 0x0FFFFFFFu;
constexpr int32_t kProfilerWireKindFactor = 100000;
// The call stack starts with room for 10 entries and grows by 10.
constexpr int32_t kProfilerStackStart = 10;
constexpr int32_t kProfilerStackGrowth = 10;
// The node table starts with room for 128 nodes and doubles.
constexpr int32_t kProfilerNodesStart = 128;
// The stream starts with room for 32768 words and doubles.
constexpr int32_t kProfilerStreamStart = 32768;
// Stream words per node, and the frame record's head (frame time, step time,
// node count).
constexpr int32_t kProfilerStreamNodeWords = 3;
constexpr int32_t kProfilerStreamHeadWords = 3;
constexpr int64_t kProfilerMicrosPerSecond = 1000000;

struct ProfilerNode
{
    uint32_t word; // id | kind << 28
    uint64_t calls;
    uint64_t total; // µs
    int32_t firstChild;
    int32_t nextSibling;
    uint32_t frameTime; // µs this frame; cleared when the stream record is written
};

struct ProfilerEntry
{
    int32_t kind;
    int32_t id;
    int32_t node;
    int32_t reserved;
    uint64_t start; // push time minus the overhead at push
};

struct ProfilerState
{
    uint64_t overhead = 0;
    std::vector<ProfilerEntry> stack;
    int32_t stackCapacity = 0;
    std::vector<ProfilerNode> nodes;
    int32_t nodeCapacity = 0;
    bool initialised = false;
    bool enabled = false;
    bool paused = false;
    bool frameActive = false;
    bool streamMode = false;
    bool dumpMode = false;
    std::string dumpPath;
    uint64_t lastDumpTime = 0;
    std::vector<std::string> codeNames;
    bool codeNamesBuilt = false;
    int32_t dumpInterval = 0;
    int32_t frameCount = 0;
    int32_t builtinCount = 0;
    int32_t codeCount = 0;
    uint64_t frameStart = 0;
    uint64_t frameTimeTotal = 0;
    uint64_t periodTotal = 0;
    uint64_t stepStart = 0;
    uint64_t stepTime = 0;
    uint64_t stepTotal = 0;
    int32_t currentNode = kProfilerRootNode;
    std::vector<uint32_t> stream;
    int32_t streamCapacity = 0;
};

ProfilerState& Profiler_State();

// µs of the profiler's clock (the monotonic clock unless a test set one).
uint64_t Profiler_Now();
// Tests: a clock in place of the monotonic one; null restores it.
void Profiler_SetClock(int64_t (*clock)());

// The child of the current node with that kind and id, added (and linked as
// the last child) when there is none. Returns its index.
int32_t Profiler_FindOrAddChild(int32_t kind, int32_t id);
// Frame count and totals 0, the stack emptied, the node table back to the
// root alone, current node 0.
void Profiler_ResetNodes();
// The node's wire and report id: id + kind * 100000.
uint32_t Profiler_WireId(const ProfilerNode& node);
int32_t Profiler_NodeKind(const ProfilerNode& node);
int32_t Profiler_NodeId(const ProfilerNode& node);
// One report line: formatted into at most 1021 characters, then a line end.
void Profiler_WriteLine(std::FILE* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
