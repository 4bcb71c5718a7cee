// Member cells and their pool, and the services of the variable registry and
// the property model that member lookups by name need.
//
// A member cell is one RValue standing alone in memory, so its address stays
// valid while the member map grows; compiled code keeps RValue pointers across
// calls that add members. Cells come from 1 MiB pages of a fixed-size pool and
// are recycled through a global free list; they are never freed.
#pragma once

#include "Files/Code/ZkObjectBase.h"

#include <cstdint>

using MemberCell = RValue;

// Property bits of a member cell's flags word.
constexpr uint32_t kMemberEnumerable = 0x1u;
constexpr uint32_t kMemberConfigurable = 0x2u;
constexpr uint32_t kMemberWritable = 0x4u;

// The whole-value index of a slot read (no array element).
constexpr int64_t kWholeValueIndex = INT64_C(-2147483648);

// Registers the pool's free-bytes hook with the allocator (first allocation).
void CellPool_SetUp();
// A free cell of the pool, else a new page's last cell.
RValue* CellPool_NewCell();
// Head of the global cell free list, else CellPool_NewCell.
RValue* CellPool_Pop();
// Onto the collector's cell list, or the global list without one. The global
// free count grows in both cases (see CellPool_AddToFreeCount for the
// collector thread's cells).
void CellPool_Push(RValue* cell, ReleaseCollector* collector);
// Splices a collector's cell list at the head of the global free list and
// counts its cells (main thread).
void CellPool_SpliceFromCollector(ReleaseCollector* collector);
// Free cells: pool free cells + global free list.
int32_t CellPool_GlobalFreeCount();
int32_t CellPool_PoolFreeCount();
int32_t CellPool_PoolUsedCount();
// Bytes of free cells: (pool free cells + global free list count) * 16.
uint64_t GC_FreeCellBytes();
// Walks the pool's free list; a stray cell stops the process.
void CellPool_Validate();

// ---- Services of the variable registry and the property model ------------------

// The variable registry (names <-> ids), filled by Wire_VariableNameServices
// (Files/Run/Wiring.h). Each entry may be null: a null entry finds nothing
// (-1, or a null name), so lookups by name answer "no member".
struct VariableNameServices
{
    int32_t (*findMemberId)(const char* name);        // id or -1
    int32_t (*findOrAddId)(const char* name);         // id, registering the name
    int32_t (*findBuiltinVariable)(const char* name); // built-in index or -1
    const char* (*getName)(int32_t id);               // name or null
};
void ObjectMembers_SetVariableNameServices(const VariableNameServices* services);
const VariableNameServices& ObjectMembers_VariableNameServices();
int32_t Variable_LookupMemberId(const char* name);
int32_t Variable_LookupOrAddId(const char* name);
int32_t Variable_LookupBuiltin(const char* name);
const char* Variable_LookupName(int32_t id);

// The property model and the compiled-code interface, filled by
// Wire_ObjectModelServices (Files/Run/Wiring.h): property objects, plain
// struct set-up, the default class callbacks, slot reads through properties,
// named lookup along the prototype chain and function calls. Null entries are
// "not available": the code paths that need them do nothing.
struct ObjectModelServices
{
    // A "Property" object (owner may be null).
    ZkObjectBase* (*newProperty)(ZkObjectBase* owner, PropertyGetter getter, PropertySetter setter);
    // Makes an object a plain struct.
    void (*initPlainStruct)(ZkObjectBase* object);
    ObjectGetCallback defaultGet;
    ObjectDeleteCallback defaultDelete;
    ObjectDefineCallback defaultDefine;
    // A new struct (no prototype, extensible) for a class prototype.
    ZkObjectBase* (*newStruct)();
    // The member `name` along the prototype chain into `out` (no reference
    // added); false when absent.
    bool (*getChainMember)(ZkObjectBase* object, const char* name, RValue* out);
    // Calls a function value with `self` and no arguments.
    void (*callFunction)(const RValue* function, ZkObjectBase* self);
    // Native function object made from a built-in handler (struct toString).
    ZkObjectBase* (*newNativeFunction)(void (*handler)(RValue* result, ZkObjectBase* self), int32_t argumentCount);
};
void ObjectMembers_SetModelServices(const ObjectModelServices* services);
const ObjectModelServices* ObjectMembers_ModelServices();

// True for an object value whose object is a function object (kind 3).
bool RValue_IsFunctionObject(const RValue* value);
// Calls `function` with `self` through the model services; false when no
// call path is available.
bool ObjectMembers_CallFunction(const RValue* function, ZkObjectBase* self);

// The native "toString" of class prototypes: the default text of a struct.
void Struct_DefaultToString(RValue* result, ZkObjectBase* self);

// interface settled
