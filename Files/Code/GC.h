// The generational collector: the five generation records and their root
// sets, the epoch, the gray list and marking, the write barrier that keeps the
// root sets complete, the root stack the barrier reads, the permanent root
// container, the release collector of the background release, and the
// collection pass with its "GC Thread".
//
// Everything here is main-thread only except the release collector (owned by
// the collector thread while it works on a batch) and the two hand-over
// counters.
#pragma once

#include "Files/Code/ZkObjectBase.h"
#include "Platform/MemoryManager.h"

#include <cstdint>

constexpr int32_t kGCGenerationCount = 5;
constexpr int32_t kGCOldestGeneration = kGCGenerationCount - 1;
// generationLimit outside a collection: every generation is traversed.
constexpr int32_t kGCNoGenerationLimit = kGCGenerationCount;
constexpr int32_t kGCFirstEpoch = 1;
constexpr int32_t kGCNoLowIndex = 0x7FFFFFFF;
constexpr int32_t kGCNoHighIndex = -1;
constexpr float kGCInitialGarbageRatio = 4096.0f;

// Pointer set of objects (each maps to itself).
using ObjectSet = HashMap<ZkObjectBase*, ZkObjectBase*, HashPointerKey>;

// Makes room for one more element in a growable array whose capacity doubles
// from 1 (engine allocator). False, with the array unchanged, when memory ran
// out.
template <typename T> bool GC_GrowArray(T*& data, int32_t& capacity, int32_t count)
{
    if (count < capacity)
        return true;
    const int32_t newCapacity = capacity <= 0 ? 1 : capacity * 2;
    void* block = MemoryManager_Realloc(data, sizeof(T) * size_t(newCapacity), __FILE__, __LINE__);
    if (block == nullptr)
        return false;
    data = static_cast<T*>(block);
    capacity = newCapacity;
    return true;
}

// ---- Collector state ---------------------------------------------------------

struct GCState
{
    uint8_t enabled;             // 0: every operation and the barrier do nothing
    uint32_t epoch;              // raised when a mark phase starts
    uint8_t forceNextMark;       // the next Mark ignores the generation limit
    int32_t generationLimit;     // higher generations are not traversed
    int32_t markedCount;         // objects marked in the current phase
    int32_t marking;             // 1 while a mark phase is under way
    int32_t collectedGeneration; // highest generation of the collection under way
};
extern GCState g_GCState;

inline bool GC_IsEnabled()
{
    return g_GCState.enabled != 0;
}
inline uint32_t GC_Epoch()
{
    return g_GCState.epoch;
}
inline bool GC_IsMarking()
{
    return g_GCState.marking != 0;
}

// ---- Generations ---------------------------------------------------------------

struct GCExtraRoots
{
    ZkObjectBase** data;
    int32_t count;
    int32_t capacity;
};

struct GCNameCount
{
    char* text; // own copy, or null
    int32_t count;
};

struct GCNameCounts
{
    GCNameCount* entries;
    int32_t count;
    int32_t capacity;
};

struct GCGeneration
{
    ObjectSet* rootSet; // live when this is the highest generation collected
    GCExtraRoots extraRoots;
    int32_t number;    // 0..4
    int32_t lowIndex;  // kGCNoLowIndex = none
    int32_t highIndex; // kGCNoHighIndex = none
    int32_t lastFrame; // collection counter at its last collection; -1 never
    int32_t markedAtEvent;
    int32_t collectedAtFirst;
    int32_t objectsTouched;
    int32_t objectsCollected;
    float garbageRatio;
    int32_t previousMaxAge;
    int32_t maxAge;
    int32_t nextGeneration;
    int64_t traversalTime; // µs
    GCNameCounts nameCounts;
};

// The record of generation `number` (0..4); the five are set up on first use.
GCGeneration* GC_Generation(int32_t number);

void GCGeneration_Init(GCGeneration* generation);
void GCGeneration_Destroy(GCGeneration* generation);
void GCGeneration_Reset(GCGeneration* generation);
void GCGeneration_AddRoot(GCGeneration* generation, ZkObjectBase* object);
void GCGeneration_RemoveRoot(GCGeneration* generation, ZkObjectBase* object);
bool GCGeneration_FindRoot(GCGeneration* generation, ZkObjectBase* object);
void GCGeneration_AddExtraRoot(GCGeneration* generation, ZkObjectBase* object, bool force);
void GCGeneration_ClearExtraRoots(GCGeneration* generation);
void GCGeneration_ExtendRange(GCGeneration* generation, int32_t index);
void GCGeneration_CountName(GCGeneration* generation, const char* text);
void GCGeneration_ClearNames(GCGeneration* generation);

// ---- Root stack ----------------------------------------------------------------

// The objects compiled code and the interpreter are storing into; the top is
// the parent of the barrier of a counted copy. A collection treats them as
// roots: an object that code is storing into is in use.
void GCRoot_Push(ZkObjectBase* object);
void GCRoot_Pop(int32_t n);
ZkObjectBase* GCRoot_Top();
int32_t GCRoot_Count();
ZkObjectBase* GCRoot_At(int32_t index); // 0 = bottom

// Pushes an object for a scope (only when the collector is on, as GCRoot_Push).
class GCRootScope
{
  public:
    explicit GCRootScope(ZkObjectBase* object) : m_pushed(GC_IsEnabled())
    {
        if (m_pushed)
            GCRoot_Push(object);
    }
    ~GCRootScope()
    {
        if (m_pushed)
            GCRoot_Pop(1);
    }
    GCRootScope(const GCRootScope&) = delete;
    GCRootScope& operator=(const GCRootScope&) = delete;

  private:
    bool m_pushed;
};

// ---- Marking and the write barrier --------------------------------------------

struct GCGrayEntry
{
    ZkObjectBase* object;
    uint8_t isValue;
    uint8_t force;
};

struct GCGrayList
{
    GCGrayEntry* entries;
    int32_t count;
    int32_t capacity;
    int32_t processed;
};
extern GCGrayList g_GCGrayList;

void GC_MarkObject(ZkObjectBase* object, bool force);
void GC_MarkRValue(const RValue* value);
void GC_MarkValue(const RValue* value);
void GC_MarkValueObject(const RValue* value, uint32_t* bitmap, int32_t bitCount);

// Growable pointer list of GC_CollectValueObject.
struct GCObjectList
{
    ZkObjectBase** objects;
    int32_t count;
    int32_t capacity;
};
void GC_CollectValueObject(const RValue* value, GCObjectList* list);
void GCObjectList_Free(GCObjectList* list);

// Announces that `parent` now references `child` (both may be null).
void GC_WriteBarrier(ZkObjectBase* parent, ZkObjectBase* child);
void GC_RecordReference(ZkObjectBase* parent, ZkObjectBase* child);

// ---- Release collector ---------------------------------------------------------

// What the background release hands back to the main thread.
struct ReleaseCollector
{
    RValue* cellHead; // released member cells, linked through their first word
    RValue* cellTail;
    int32_t cellCount;
    RValue** values; // string and array values to release on the main thread
    uint8_t* marks;  // 1: recycle the value's cell afterwards
    int32_t valueCapacity;
    int32_t valueCount;
    ZkObjectBase** arrays; // arrays the main thread deletes
    int32_t arrayCapacity;
    int32_t arrayCount;
};

// Appends a string or array value; `recycleCell` puts its cell on the cell
// list once the main thread has released it.
void ReleaseCollector_AddValue(ReleaseCollector* collector, RValue* value, bool recycleCell);
// Appends an array for the main thread to delete.
void ReleaseCollector_AddArray(ReleaseCollector* collector, ZkObjectBase* array);
void ReleaseCollector_Free(ReleaseCollector* collector);
// The collector of the collector thread.
ReleaseCollector* GC_GetReleaseCollector();

// ---- Root container --------------------------------------------------------------

// The permanent root set: prototypes, live instances and engine proxies.
class GCObjectContainer : public ZkObjectBase
{
  public:
    GCObjectContainer();
    ~GCObjectContainer() override;
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    void Release(bool keepSmallMap) override;
    void ReleaseMembersInto(ReleaseCollector* collector, bool keepSmallMap) override;

    void Insert(ZkObjectBase* object);
    void Remove(ZkObjectBase* object);
    bool Contains(ZkObjectBase* object) const;

    ObjectSet* rootSet;
};

// The global object and the root container of the run (null outside one).
extern ZkObjectBase* g_pGlobalObject;
extern GCObjectContainer* g_pRootContainer;

// Roots an object in the root container (asserted to exist: an object
// rooted without one is not kept). Removing a root needs none.
void GC_AddRoot(ZkObjectBase* object);
void GC_RemoveRoot(ZkObjectBase* object);

// The collector's part of loading the game data: generation numbers, the root
// container stored in the global object's member "ObjectContainer", the
// global object in generation 4's root set and the collector thread.
void GC_InstallGlobalObject(ZkObjectBase* globalObject);

// ---- Collection pass (GCPass.cpp) --------------------------------------------------

struct GCSettings
{
    int64_t timeBudget;        // µs of marking per step
    int32_t previousUsedCount; // -1 = none yet
    float rateSmoothing;
    float rateMultiplier;
    uint8_t backgroundRelease;
    int32_t clockCheckInterval; // a power of two
    uint8_t wantedBackgroundRelease;
    uint8_t scriptEnabled;
    int32_t policyMinObjects;
    int64_t policyMinTime;
    float policyRatioGrowth;
    float policyCollectedRatioLimit;
    float policyRatioFallLimit;
    float policyTimeGrowthLimit;
    float policySurvivorRatioLimit;
    double threadFastFall;
    double threadSlowRise;
};
extern GCSettings g_GCSettings;

struct GCPassState
{
    int32_t nextGeneration;
    int32_t collectionCounter;
    int32_t lastGenerationCollected;
    uint8_t collectRequested;
    uint8_t finished;
    float objectRate;
};
extern GCPassState g_GCPassState;

// The collection entry point: -1 continues or starts the automatic
// collection, 0..4 collects generations 0..n to completion.
void GC_Collect(int32_t generation);
void GC_CollectAndDispose();
void GC_CollectGenerations(int32_t k, int32_t counter, bool mustFinish);
// Takes back what the collector thread released (the values and arrays it
// left to the main thread) and empties the hand-over list. The thread appends
// to those lists while it releases a batch, so this first waits for a batch
// still in flight (GC_ThreadWait): a collection kicks one at its end, and the
// game's end or restart may come before the thread has taken it.
void GC_ProcessBackgroundResults();
void GC_QueueDispose(ZkObjectBase* object);
void GC_RunDisposeQueue();
void GC_ResetGenerations();
void GC_ReleaseGlobalRoots();

// Script-facing settings (the gc_* built-ins sit on these).
void GC_RequestCollect();               // gc_collect
void GC_SetScriptEnabled(bool enabled); // gc_enable
bool GC_IsScriptEnabled();
void GC_SetTargetFrameTime(int64_t microseconds);
int64_t GC_GetTargetFrameTime();
void GC_SetWantedBackgroundRelease(bool on); // "MultithreadGCOn"/"MultithreadGCOff"
void GC_SetHeadless(bool headless);          // -headless: no final collection

// The mark bitmap of the pass (one bit per slot-table entry).
uint32_t* GC_MarkBitmap();
int32_t GC_MarkBitmapBits();

// ---- Collector thread (GCThread.cpp) ----------------------------------------------

void GC_ThreadStart();
void GC_ThreadStop();
bool GC_ThreadIsRunning();
bool GC_ThreadIsIdle();
void GC_ThreadWait();
void GC_ThreadKick();
void GC_QueueForThread(ZkObjectBase* object);
int32_t GC_ThreadBatchTime(); // µs of the thread's last batch
// The hand-over list (main thread, while the thread is idle).
int32_t GC_HandOverCount();
void GC_ClearHandOver();
// The game's frame rate as the thread paces itself by it (the main thread
// publishes it at every collection call).
void GC_PublishFrameRate(double framesPerSecond);
// Runs the released batch on the calling thread; the thread's loop and tests
// without a thread use it.
void GC_ThreadReleaseBatch();

// ---- Hooks filled by later subsystems ------------------------------------------

// Adds the engine's internal instances (and other extra roots) for a
// collection of `generation`; called while a room is current.
using GCExtraRootsCallback = void (*)(GCGeneration* generation);
constexpr int32_t kGCMaxCallbacks = 16;
bool GC_AddExtraRootsCallback(GCExtraRootsCallback callback);
void GC_RemoveExtraRootsCallback(GCExtraRootsCallback callback);
// Whether a room is current (extra roots are added only then). Null: no room.
void GC_SetRoomCurrentQuery(bool (*query)());
// GC_RemoveRoot on an instance first drops its physics object through this.
void GC_SetInstanceRootRemovedHook(void (*hook)(ZkObjectBase* instance));
// GC_ReleaseGlobalRoots clears the references other subsystems keep (scope
// chain head, object and function prototypes, cached ids) through these.
bool GC_AddGlobalRootsReleaseCallback(void (*callback)());
// The pass runs the registered callbacks through these.
void GC_RunExtraRootsCallbacks(GCGeneration* generation);
void GC_RunGlobalRootsReleaseCallbacks();

// interface settled
