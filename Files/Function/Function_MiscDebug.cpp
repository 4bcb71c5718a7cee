// debug_event: commands to the allocator, the interpreter, the collector and
// the debug switches, by text prefix, and the resource report.
#include "Files/Function/Function_Misc.h"

#include "Files/Base/Console.h"
#include "Files/Buffer/BufferManager.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Calls.h"
#include "Files/Code/GC.h"
#include "Files/Code/ObjectMembers.h"
#include "Files/Code/ZkObjectBase.h"
#include "Files/Font/Font.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Function/Function_MiscInternal.h"
#include "Files/Graphics/Surface.h"
#include "Files/Motion/MotionGrid.h"
#include "Files/Path/Path.h"
#include "Files/Room/Room.h"
#include "Files/Run/InstanceCommands.h"
#include "Files/Runner/RunnerOptions.h"
#include "Files/Sprite/Sprite.h"
#include "Platform/MemoryManager.h"

#include <cstring>

// Turns a text into at most one action. The handler traces the text, makes an empty struct as the
// result, scans the prefix table and hands the first match to RunCommand, then passes the text on
// to the debugger queue whether or not a row matched. Switch commands set a flag or call the
// collector, while the memory dump and the resource report fill the struct, so its members depend
// on the command. The report walks slot tables for live counts and highest used indexes, and takes
// other totals from counting functions or from the installed hooks.
DebugSwitches g_DebugSwitches = {false, false};

namespace
{

constexpr int kArgText = 0;
constexpr uint32_t kStatMemberFlags = kMemberEnumerable | kMemberConfigurable | kMemberWritable;

ResourceCountHooks g_ResourceHooks = {};

enum DebugCommand
{
    kCommandDumpMemory,
    kCommandCheckGLError,
    kCommandVMTraceOn,
    kCommandVMTraceOff,
    kCommandBadRefsIgnore,
    kCommandBadRefsCrash,
    kCommandMultithreadGCOn,
    kCommandMultithreadGCOff,
    kCommandOutputDebugOn,
    kCommandOutputDebugOff,
    kCommandBreakOnError,
    kCommandResourceCounts,
};

// The length decides the match and may be shorter than the name: "DumpMemory" compares 6
// characters, so "DumpMe" is enough. "MultithreadGCOff" compares 15 and still differs from
// "MultithreadGCOn" at the last one, f against n. Whatever follows the compared part is ignored.
struct DebugCommandRow
{
    const char* prefix;
    size_t length; // leading characters compared
    DebugCommand command;
};

// Compared in this order; the first match wins.
constexpr DebugCommandRow kCommands[] = {
    {"DumpMemory", 6, kCommandDumpMemory},
    {"CheckGLError", 12, kCommandCheckGLError},
    {"VMTraceOn", 9, kCommandVMTraceOn},
    {"VMTraceOff", 10, kCommandVMTraceOff},
    {"VMBadRefsIgnore", 15, kCommandBadRefsIgnore},
    {"VMBadRefsCrash", 14, kCommandBadRefsCrash},
    {"MultithreadGCOn", 15, kCommandMultithreadGCOn},
    {"MultithreadGCOff", 15, kCommandMultithreadGCOff},
    {"OutputDebugOn", 13, kCommandOutputDebugOn},
    {"OutputDebugOff", 14, kCommandOutputDebugOff},
    {"BreakOnError", 12, kCommandBreakOnError},
    {"ResourceCounts", 14, kCommandResourceCounts},
};

// Callback for MemoryManager_DumpMemory. The user pointer must be the result struct that
// RunCommand passes along, since it is cast back unchecked; a figure above the int64 range would
// be stored as negative.
void StoreFigure(void* user, const char* key, uint64_t value)
{
    static_cast<ZkObjectBase*>(user)->SetMemberInt64(key, static_cast<int64_t>(value), kStatMemberFlags);
}

struct TableCount
{
    int32_t count;
    int32_t maxIndex; // -1: none in use
};

// Holes are not counted but do not end the walk: slots {a, null, b} give count 2 and maxIndex 2.
// The index only climbs, so the last occupied slot seen is the highest.
TableCount CountSlots(void** slots, int32_t length)
{
    TableCount result = {0, -1};
    for (int32_t i = 0; i < length; ++i)
    {
        if (slots[i] == nullptr)
            continue;
        ++result.count;
        result.maxIndex = i;
    }
    return result;
}

TableCount CountDs(int32_t kind)
{
    // The map and list tables are guarded by "DsMutex".
    DsMutexScope lock;
    int32_t length = 0;
    void** slots = DsTable_Slots(kind, &length);
    // The walk finishes before the lock is released at return, so the slots pointer is not used
    // outside it. A null table reports as empty, {0, -1}.
    return slots != nullptr ? CountSlots(slots, length) : TableCount{0, -1};
}

// Same count as CountSlots for tables reached through an accessor. The length must cover the whole
// table, not the number of live entries, or high indexes would be missed.
template <typename Getter> TableCount CountByGetter(int32_t length, Getter get)
{
    TableCount result = {0, -1};
    for (int32_t i = 0; i < length; ++i)
    {
        if (get(i) == nullptr)
            continue;
        ++result.count;
        result.maxIndex = i;
    }
    return result;
}

int32_t Ask(int32_t (*hook)())
{
    return hook != nullptr ? hook() : 0;
}

struct TableLine
{
    const char* line;
    const char* countMember;
    const char* maxIndexMember;
};

void StoreTable(ZkObjectBase* result, const TableLine& row, const TableCount& count)
{
    g_pConsole->Output(row.line, count.count);
    result->SetMemberInt(row.countMember, count.count, kStatMemberFlags);
    result->SetMemberInt(row.maxIndexMember, count.maxIndex, kStatMemberFlags);
}

void ReportResourceCounts(ZkObjectBase* result)
{
    g_pConsole->Output("Resource Counts\n");
    const TableLine dsLines[] = {
        {"DS Lists: %d\n", "listCount", "listMaxIndex"},
        {"DS Maps: %d\n", "mapCount", "mapMaxIndex"},
        {"DS Queues: %d\n", "queueCount", "queueMaxIndex"},
        {"DS Grids: %d\n", "gridCount", "gridMaxIndex"},
        {"DS Priority: %d\n", "priorityCount", "priorityMaxIndex"},
        {"DS Stacks: %d\n", "stackCount", "stackMaxIndex"},
    };
    // Paired by position with dsLines, so a new kind needs an entry at the same place in both; the
    // loop length comes from this array.
    const int32_t dsKinds[] = {kDsKindList, kDsKindMap, kDsKindQueue, kDsKindGrid, kDsKindPriority, kDsKindStack};
    for (size_t i = 0; i < sizeof(dsKinds) / sizeof(dsKinds[0]); ++i)
        StoreTable(result, dsLines[i], CountDs(dsKinds[i]));

    int32_t gridLength = 0;
    MotionGrid_CountLive(&gridLength);
    StoreTable(result, {"MP Grids: %d\n", "mpGridCount", "mpGridMaxIndex"},
               CountByGetter(gridLength, [](int32_t i) { return MotionGrid_Get(i); }));
    // Skipped when there is no current room. Unlike the tables above, this and the next three
    // totals are printed without adding members.
    if (Room_Current() != nullptr)
        g_pConsole->Output("Instances: %d\n", Command_ActiveInstanceCount());
    g_pConsole->Output("Sprites: %d\n", Sprite_CountUsed());
    g_pConsole->Output("Surfaces: %d\n", Surface_CountLive());
    g_pConsole->Output("Paths: %d\n", Path_CountLive());

    int32_t bufferLength = 0;
    Buffer_CountLive(&bufferLength);
    const TableCount buffers = CountByGetter(bufferLength, [](int32_t i) { return Buffer_Get(i); });
    g_pConsole->Output("Buffers: %d\n", buffers.count);
    result->SetMemberInt("bufferCount", buffers.count, kStatMemberFlags);
    result->SetMemberInt("bufferMaxIndex", buffers.maxIndex, kStatMemberFlags);

    g_pConsole->Output("Fonts: %d\n", Font_CountLoaded());
    g_pConsole->Output("Rooms: %d\n", Room_CountUsed());
    g_pConsole->Output("Timelines: %d\n", Ask(g_ResourceHooks.timelines));
    g_pConsole->Output("Audio Emitters: %d\n", Ask(g_ResourceHooks.audioEmitters));
    g_pConsole->Output("Particle Systems: %d\n", Ask(g_ResourceHooks.particleSystems));
    g_pConsole->Output("Particle Types: %d\n", Ask(g_ResourceHooks.particleTypes));
    g_pConsole->Output("Particle Emitters: %d\n", Ask(g_ResourceHooks.particleEmitters));
}

// Only the memory dump and the resource report touch the struct; after other commands the script
// gets it empty.
void RunCommand(DebugCommand command, ZkObjectBase* result)
{
    switch (command)
    {
    case kCommandDumpMemory:
        MemoryManager_DumpMemory(StoreFigure, result);
        break;
    case kCommandCheckGLError:
        break;
    case kCommandVMTraceOn:
    case kCommandVMTraceOff:
        // An On and Off pair shares one body, and the comparison yields the new state: for
        // VMTraceOff it is false and clears the switch.
        g_RunnerOptions.vmTrace = command == kCommandVMTraceOn;
        break;
    case kCommandBadRefsIgnore:
    case kCommandBadRefsCrash:
        g_DebugSwitches.ignoreBadReferences = command == kCommandBadRefsIgnore;
        break;
    case kCommandMultithreadGCOn:
    case kCommandMultithreadGCOff:
        GC_SetWantedBackgroundRelease(command == kCommandMultithreadGCOn);
        break;
    case kCommandOutputDebugOn:
    case kCommandOutputDebugOff:
        g_RunnerOptions.outputDebugString = command == kCommandOutputDebugOn;
        break;
    case kCommandBreakOnError:
        g_DebugSwitches.breakOnError = true;
        break;
    case kCommandResourceCounts:
        ReportResourceCounts(result);
        break;
    }
}

} // namespace

const ResourceCountHooks& Misc_ResourceCountHooks()
{
    return g_ResourceHooks;
}

void Misc_SetResourceCountHooks(const ResourceCountHooks* hooks)
{
    g_ResourceHooks = hooks != nullptr ? *hooks : ResourceCountHooks{};
}

void F_DebugEvent(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<1> given(argc, args);
    const char* given0 = ZkGS(given, kArgText);
    // A null text becomes an empty one, which matches no row, since every row compares at least 6
    // characters.
    const char* text = given0 != nullptr ? given0 : "";
    // The text goes in as an argument, not as the format, so percent signs from the script stay
    // plain characters.
    MemoryManager_TraceEvent("%s", text);
    RValue_NewStruct(&result);
    auto* object = static_cast<ZkObjectBase*>(result.ptr);
    GCRootScope root(object);
    for (const DebugCommandRow& row : kCommands)
    {
        if (strncmp(text, row.prefix, row.length) != 0)
            continue;
        RunCommand(row.command, object);
        break;
    }
    Misc_QueueDebugText(text);
}
