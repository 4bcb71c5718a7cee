// The base of every collected script object: structs, instances, arrays,
// function and method objects, weak references, property and accessor
// objects, the collector's root container and the engine's proxies.
//
// Every live collected object is registered in the object-slot table, which
// gives it a small integer (its slot index) so the collector can mark with one
// bit per object. Plain objects (structs, accessors, properties) are recycled
// per object kind; every other kind destroys itself when it is freed.
#pragma once

#include "Files/Code/RValue.h"
#include "Platform/Hash.h"

#include <cstdint>

class ZkObjectBase;
class CWeakRef;
struct ReleaseCollector;

// Object kinds; one recycle list and one freed list per kind.
enum ObjectKind : int32_t
{
    kObjectKindStruct = 0, // plain struct, the global object, "Locals"
    kObjectKindInstance = 1,
    kObjectKindAccessor = 2,
    kObjectKindScriptRef = 3, // function and method objects
    kObjectKindProperty = 4,
    kObjectKindArray = 5,
    kObjectKindWeakRef = 6,
    kObjectKindContainer = 7, // root container and the engine proxies
    kObjectKindSequence = 8,
    kObjectKindSequenceInstance = 9,
    kObjectKindSequenceTrack = 10,
    kObjectKindAnimCurve = 11,
    kObjectKindAnimCurveChannel = 12,
    kObjectKindCurvePoint = 13,
    kObjectKindKeyframeStore = 14,
    kObjectKindKeyframe = 15,
    kObjectKindTrackKey = 16,
    kObjectKindUnused17 = 17,
    kObjectKindTrackEvalNode = 18,
    kObjectKindUnused19 = 19,
    kObjectKindNineSlice = 20,
    kObjectKindFilterHost = 21,
    kObjectKindEffectInstance = 22,
};
constexpr int32_t kObjectKindCount = 23;

// Bits of ZkObjectBase::flags.
constexpr uint32_t kObjectFlagExtensible = 0x1u;  // member setters store only when set
constexpr uint32_t kObjectFlagDisposed = 0x2u;    // the dispose method has run
constexpr uint32_t kObjectFlagMethod = 0x4u;      // set on some method objects
constexpr uint32_t kObjectFlagGrayQueued = 0x10u; // on the collector's gray list

// The flags word of a new or recycled object.
constexpr uint32_t kObjectInitialFlags = kObjectFlagExtensible;

// Member map: variable id -> member cell (an RValue with a stable address).
using MemberMap = HashMap<int32_t, RValue*, HashIntKey>;

// Class callbacks of the property model. A null callback defers to the first
// non-null one up the prototype chain.
using ObjectGetCallback = void (*)(ZkObjectBase* object, RValue* out, const char* name);
using ObjectDeleteCallback = void (*)(ZkObjectBase* object, RValue* out, const char* name, bool strict);
using ObjectDefineCallback = int32_t (*)(ZkObjectBase* object, const char* name, RValue* value, bool throwOnFail);

// Native getter and setter of a "Property" object: (self, value, index).
using PropertyGetter = void (*)(ZkObjectBase* self, RValue* out, int64_t index);
using PropertySetter = void (*)(ZkObjectBase* self, const RValue* value, int64_t index);

// One row of a class's native property table (ZkObjectBase::InitClass).
struct ObjectPropertyRow
{
    const char* name;
    PropertyGetter getter;
    PropertySetter setter;
};

// The eleven virtual operations, in slot order:
//   0 destructor, 1 deleting destructor (the C++ virtual destructor and
//   `delete`), 2 GetMemberForRead, 3 GetMemberForWrite, 4 Mark, 5 MarkThis,
//   6 MarkChildren, 7 Release, 8 ReleaseMembersInto, 9 ClearWeakRefs,
//   10 GetDisposer.
// Objects are made with `new` (the engine allocator, zero-filled) and die
// through `delete`, Release or ReleaseMembersInto; never on the stack.
class ZkObjectBase
{
  public:
    // All fields null or 0 except slotCount = slotCapacity = `slotCount`,
    // slotIndex -1, flags 1, defaultSlotKind, creationEpoch = current epoch.
    // Does not register the object (see ZkObjectBase_Register).
    ZkObjectBase(int32_t slotCount, uint32_t defaultSlotKind);
    ZkObjectBase(const ZkObjectBase&) = delete;
    ZkObjectBase& operator=(const ZkObjectBase&) = delete;

    // Slot 0: releases every member cell (back on the global cell free list)
    // and frees the map, releases and frees the slot array, clears and frees
    // the weak-reference array, and gives the object-slot back when the object
    // still holds one.
    virtual ~ZkObjectBase();
    // Slot 2: member value for reading (own, else the prototype's, else a new
    // own cell); a "Property" member reads as its getter's result.
    virtual RValue* GetMemberForRead(int32_t id);
    // Slot 3: own member value for writing; shadows the prototype's member.
    virtual RValue* GetMemberForWrite(int32_t id);
    // Slot 4: marks the object and queues its children; false when the
    // object was not marked (above the generation limit, or marked already).
    virtual bool Mark(uint32_t* bitmap, int32_t bitCount);
    // Slot 5: marks the object only.
    virtual bool MarkThis(uint32_t* bitmap, int32_t bitCount);
    // Slot 6: MarkThis on the prototype and on every object member.
    virtual bool MarkChildren(uint32_t* bitmap, int32_t bitCount);
    // Slot 7: ClearWeakRefs, then ReleaseMembers without a collector. Kinds
    // other than 0, 2 and 4 (and 3, which is deleted by GC_FreeObject) also
    // destroy themselves here in their overrides.
    virtual void Release(bool keepSmallMap);
    // Slot 8: ReleaseMembers handing strings, arrays and cells to `collector`
    // (collector thread).
    virtual void ReleaseMembersInto(ReleaseCollector* collector, bool keepSmallMap);
    // Slot 9: clears the target of every weak reference to this object.
    virtual void ClearWeakRefs();
    // Slot 10: `out` becomes unset, or a counted copy of the own member
    // "@@Dispose@@" while the game runs. Returns `out`.
    virtual RValue* GetDisposer(RValue* out);

    // ---- Members (ObjectMembers.cpp) ----
    void CreateMemberMap();
    RValue* FindOrAddMember(int32_t id);
    RValue* FindMember(int32_t id);
    RValue* FindMemberByName(const char* name);
    RValue* GetOrAddMemberByName(const char* name);
    bool HasMember(const char* name);
    void SetMemberBool(const char* name, bool value, uint32_t propertyFlags);
    void SetMemberInt(const char* name, int32_t value, uint32_t propertyFlags);
    void SetMemberReal(const char* name, double value, uint32_t propertyFlags);
    void SetMemberInt64(const char* name, int64_t value, uint32_t propertyFlags);
    void SetMemberString(const char* name, const char* text, uint32_t propertyFlags);
    void SetMemberPointer(const char* name, void* pointer, uint32_t propertyFlags);
    void SetMemberNull(const char* name, uint32_t propertyFlags);
    void SetMemberObject(const char* name, ZkObjectBase* object, uint32_t propertyFlags);
    void SetMemberValue(const char* name, const RValue* value, uint32_t propertyFlags);
    ZkObjectBase* SetMemberProperty(const char* name, bool unbound, PropertyGetter getter, PropertySetter setter,
                                    uint32_t propertyFlags);
    void InitClass(ZkObjectBase** prototypeCache, const char* className, const char* prototypeClassName,
                   const ObjectPropertyRow* rows, int32_t rowCount);
    static void CopyMembers(ZkObjectBase* destination, const ZkObjectBase* source);
    void ReleaseMembers(bool keepSmallMap, ReleaseCollector* collector);

    // ---- Weak references (WeakRef.cpp) ----
    void AddWeakRef(CWeakRef* weakRef);
    void RemoveWeakRef(CWeakRef* weakRef);

    // Fields, in this order; every observable one is 32 bits wide.
    RValue* slots;           // dense slot array indexed by variable id, or null
    ZkObjectBase* next;      // recycle list / freed list link
    ZkObjectBase* prev;      // recycle list back link
    ZkObjectBase* prototype; // or null
    const char* className;   // not owned
    ObjectGetCallback getMember;
    ObjectDeleteCallback deleteMember;
    ObjectDefineCallback defineMember;
    MemberMap* members;  // created on first use
    CWeakRef** weakRefs; // weak references that point here
    int32_t weakRefCount;
    int32_t slotCount;
    uint32_t flags;
    int32_t slotCapacity;
    int32_t textWalk;
    uint32_t markEpoch;
    int32_t generation; // 0..4
    uint32_t creationEpoch;
    int32_t slotIndex;        // -1 when not registered
    int32_t kind;             // ObjectKind
    uint32_t defaultSlotKind; // kRValueUnset or kRValueUndefined
    int32_t reserved;
};

// ---- Allocation and recycling ----------------------------------------------

// A plain object of `objectKind` (recycled when one waits), registered, with
// `count` dense slots when `denseSlots` is set.
ZkObjectBase* ZkObjectBase_Alloc(int32_t count, uint32_t defaultSlotKind, int32_t objectKind, bool denseSlots);
// Registration of a constructed object: takes a slot, joins the allocation
// generation (widening its index range while the collector is on) and stamps
// the creation epoch. Subclass constructors call this.
void ZkObjectBase_Register(ZkObjectBase* object);
// Gives the object's slot back when it has one; slotIndex becomes -1.
void ZkObjectBase_Unregister(ZkObjectBase* object);

// Main-thread free of an unreachable object.
void GC_FreeObject(ZkObjectBase* object, bool keepSmallMap);
// Collector-thread release of an unreachable, already unregistered object.
void GC_ReleaseInBackground(ZkObjectBase* object, bool keepSmallMap, ReleaseCollector* collector);
// Deletes every object on the recycle lists.
void GC_FreeRecycleLists();
// Deletes recycled objects while `spareMicroseconds` last; returns what is left.
int64_t GC_DrainRecycleLists(int64_t spareMicroseconds);
// Head of the recycle list of a kind (tests and the pass).
ZkObjectBase* GC_RecycleListHead(int32_t objectKind);
// Collector thread: pushes on the freed list of the object's kind.
void GC_PushFreed(ZkObjectBase* object);
// Main thread, thread idle: splices every freed list onto its recycle list.
void GC_SpliceFreedLists();

// The generation new objects join (4 while the game data loads, else 0).
int32_t GC_AllocGeneration();
void GC_SetAllocGeneration(int32_t generation);

// ---- Object-slot table -------------------------------------------------------

constexpr int32_t kObjectSlotTableInitialCapacity = 128;

// Takes a free index for `object` (never inside the collected range), stores
// the object there and sets its slotIndex. Returns the index.
int32_t ObjectSlotTable_TakeSlot(ZkObjectBase* object);
// Gives an index back: entry null, index pushed on the free-index stack.
void ObjectSlotTable_GiveBack(int32_t index);
int32_t ObjectSlotTable_Capacity();
int32_t ObjectSlotTable_UsedCount();
// Entry at `index`, or null (free or out of range).
ZkObjectBase* ObjectSlotTable_Get(int32_t index);
// Moves the object at `from` to the empty entry `to` (compaction).
void ObjectSlotTable_Move(int32_t from, int32_t to);
// Empties the free-index stack (its indices are stale after compaction).
void ObjectSlotTable_ClearFreeStack();
// The collected range [low, high); both 0 when no collection runs.
void ObjectSlotTable_SetCollectedRange(int32_t low, int32_t high);
int32_t ObjectSlotTable_CollectedLow();
int32_t ObjectSlotTable_CollectedHigh();

// Slot count of new structs, function objects, instances and the root
// container: the second count of the variables chunk's header as the loader
// stores it (2 when that is 0, and before any game data is loaded).
constexpr int32_t kObjectDefaultNewSlotCount = 2;
void ZkObjectBase_SetNewObjectSlotCount(int32_t count);
int32_t ZkObjectBase_NewObjectSlotCount();

// ---- Hooks filled by later subsystems -----------------------------------------

// Whether the game is running (the run flag of the game loop); dispose methods
// are looked up only while it is. Null (the default) reads as not running.
void ZkObjectBase_SetGameRunningQuery(bool (*query)());
bool ZkObjectBase_IsGameRunning();

// interface settled
