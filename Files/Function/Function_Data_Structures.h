// The data-structure family: the six handle tables, the "DsMutex", the
// registration of every ds_* built-in in its binding order, the list and
// map built-ins, the end-of-game sweep and the C-call entry points that the
// rest of the engine, compiled code and extensions use.
//
// Handles: one table per kind; a handle is a slot index; creation reuses the
// lowest free slot; the slot arrays grow 16 slots at a time and never shrink.
// The map table, map contents, list creation and list clearing are guarded
// by the recursive "DsMutex" (taken after "HttpMutex" where both are held);
// the other tables belong to the main thread.
#pragma once

#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/RValue.h"

#include <cstdint>

class CInstance;
class CDS_Map;
class CDS_List;
class CDS_Grid;
class CDS_Stack;
class CDS_Queue;
class CDS_Priority;

// Kinds as ds_exists numbers them (also the table index).
enum DsKind : int32_t
{
    kDsKindMap = 1,
    kDsKindList = 2,
    kDsKindStack = 3,
    kDsKindQueue = 4,
    kDsKindGrid = 5,
    kDsKindPriority = 6,
};
constexpr int32_t kDsKindFirst = kDsKindMap;
constexpr int32_t kDsKindLast = kDsKindPriority;

// Slots added whenever a table is full.
constexpr int32_t kDsTableGrowth = 16;
constexpr int32_t kDsNoHandle = -1;

constexpr const char* kDsBadHandle = "Data structure with index does not exist.";
constexpr const char* kDsBadHandleNumbered = "Data structure with index %d, does not exist";
constexpr const char* kDsInvalidMapForValue = "Invalid map index for value";
constexpr const char* kDsInvalidListForValue = "Invalid list index for value";
constexpr const char* kDsSameMapReplace = "Unable to use same map for replace";
constexpr const char* kDsExpectedArray = "expected array got %s\n";
constexpr const char* kDsListNegativeSet = "LIST %d index is negative (%d)\n";

// ---- Lock -------------------------------------------------------------------

// Makes the "DsMutex" (safe to call more than once; the engine calls it at
// start-up so that no two threads race to make it).
void DsMutex_Init();
// Makes the mutex if needed, then locks it. The token is not used.
void* DsMutex_Lock(void* token);
void* DsMutex_Unlock(void* token);
// The same lock and unlock without the token: the lock the data-structure
// classes take around a nested clear (DsLockHooks, Files/Support/DsValue.h).
void DsMutex_Enter();
void DsMutex_Leave();

class DsMutexScope
{
  public:
    DsMutexScope() { DsMutex_Lock(nullptr); }
    ~DsMutexScope() { DsMutex_Unlock(nullptr); }
    DsMutexScope(const DsMutexScope&) = delete;
    DsMutexScope& operator=(const DsMutexScope&) = delete;
};

// ---- Tables -----------------------------------------------------------------

// Claims the lowest free slot of the kind's table (growing it when none is
// free) and returns its handle; the slot stays null for the caller to fill.
// Map and list tables: take the "DsMutex" around claim and store.
int32_t DsTable_Claim(int32_t kind);
// Stores a structure in a claimed slot.
void DsTable_Store(int32_t kind, int32_t handle, void* structure);
// The structure named by the handle, or null (no report) when the handle is
// outside 0 .. count - 1 or the slot is free. Kind outside 1 .. 6: null.
void* DsTable_Find(int32_t kind, int32_t handle);
// Nulls the slot without destroying anything; returns what it held.
void* DsTable_Take(int32_t kind, int32_t handle);
// The kind's slot array and (in *count) its count.
void** DsTable_Slots(int32_t kind, int32_t* count);
int32_t DsTable_Capacity(int32_t kind);

// Typed lookups without a report.
CDS_Map* DsMap_Find(int32_t handle);
CDS_List* DsList_Find(int32_t handle);
CDS_Stack* DsStack_Find(int32_t handle);
CDS_Queue* DsQueue_Find(int32_t handle);
CDS_Priority* DsPriority_Find(int32_t handle);
CDS_Grid* DsGrid_Find(int32_t handle);

// Typed lookups that report kDsBadHandle (runtime error) for a bad handle.
CDS_Map* DsMap_Resolve(int32_t handle);
CDS_List* DsList_Resolve(int32_t handle);

// Entry points over the tables.
int32_t DsList_AllocIndex();
int32_t DsMap_AllocIndex();
int32_t DsGrid_Create(int32_t width, int32_t height);
CDS_Grid** DsGrid_GetTable(int32_t* count);
CDS_Stack** DsStack_GetTable(int32_t* count);
CDS_Queue** DsQueue_GetTable(int32_t* count);
CDS_Priority** DsPriority_GetTable(int32_t* count);
int32_t DsMap_CountLive(int32_t* count);
int32_t DsList_CountLive(int32_t* count);
int32_t DsStack_CountLive(int32_t* count);
int32_t DsQueue_CountLive(int32_t* count);
int32_t DsGrid_CountLive(int32_t* count);
int32_t DsPriority_CountLive(int32_t* count);
// Handle error and null for a bad handle.
CDS_List* DsList_Get(int32_t handle);

// ---- Flags --------------------------------------------------------------------

// The debug-checks flag (on at start-up). Setting it also swaps the grid
// handlers.
bool Ds_GetDebugChecks();
void Ds_SetDebugChecks(bool on);

// ---- Family -------------------------------------------------------------------

// Registers every ds_* name in the family's binding order.
void DataStructures_RegisterBuiltins();
// End of game: destroys every structure of every kind and sets async_load
// to -1; the tables keep their counts and capacities.
void Ds_FreeAll();

// Where the sweep sets the current event map to -1; installed by the event
// poster. With none installed the sweep only frees the structures.
using DsAsyncLoadReset = void (*)();
void Ds_SetAsyncLoadReset(DsAsyncLoadReset reset);

#define ZK_DS_HANDLER(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

ZK_DS_HANDLER(F_DsSetPrecision);
ZK_DS_HANDLER(F_DsExists);

ZK_DS_HANDLER(F_DsListCreate);
ZK_DS_HANDLER(F_DsListDestroy);
ZK_DS_HANDLER(F_DsListClear);
ZK_DS_HANDLER(F_DsListCopy);
ZK_DS_HANDLER(F_DsListSize);
ZK_DS_HANDLER(F_DsListEmpty);
ZK_DS_HANDLER(F_DsListAdd);
ZK_DS_HANDLER(F_DsListInsert);
ZK_DS_HANDLER(F_DsListReplace);
ZK_DS_HANDLER(F_DsListDelete);
ZK_DS_HANDLER(F_DsListFindIndex);
ZK_DS_HANDLER(F_DsListFindValue);
ZK_DS_HANDLER(F_DsListIsMap);
ZK_DS_HANDLER(F_DsListIsList);
ZK_DS_HANDLER(F_DsListMarkAsList);
ZK_DS_HANDLER(F_DsListMarkAsMap);
ZK_DS_HANDLER(F_DsListSort);
ZK_DS_HANDLER(F_DsListShuffle);
ZK_DS_HANDLER(F_DsListWrite);
ZK_DS_HANDLER(F_DsListRead);
ZK_DS_HANDLER(F_DsListSet);
ZK_DS_HANDLER(F_DsListSetPost);
ZK_DS_HANDLER(F_DsListSetPre);

ZK_DS_HANDLER(F_DsMapCreate);
ZK_DS_HANDLER(F_DsMapDestroy);
ZK_DS_HANDLER(F_DsMapClear);
ZK_DS_HANDLER(F_DsMapCopy);
ZK_DS_HANDLER(F_DsMapSize);
ZK_DS_HANDLER(F_DsMapEmpty);
ZK_DS_HANDLER(F_DsMapAdd);
ZK_DS_HANDLER(F_DsMapSet);
ZK_DS_HANDLER(F_DsMapSetPre);
ZK_DS_HANDLER(F_DsMapSetPost);
ZK_DS_HANDLER(F_DsMapAddList);
ZK_DS_HANDLER(F_DsMapAddMap);
ZK_DS_HANDLER(F_DsMapReplace);
ZK_DS_HANDLER(F_DsMapReplaceList);
ZK_DS_HANDLER(F_DsMapReplaceMap);
ZK_DS_HANDLER(F_DsMapDelete);
ZK_DS_HANDLER(F_DsMapExists);
ZK_DS_HANDLER(F_DsMapKeysToArray);
ZK_DS_HANDLER(F_DsMapValuesToArray);
ZK_DS_HANDLER(F_DsMapFindValue);
ZK_DS_HANDLER(F_DsMapIsMap);
ZK_DS_HANDLER(F_DsMapIsList);
ZK_DS_HANDLER(F_DsMapFindPrevious);
ZK_DS_HANDLER(F_DsMapFindNext);
ZK_DS_HANDLER(F_DsMapFindFirst);
ZK_DS_HANDLER(F_DsMapFindLast);
ZK_DS_HANDLER(F_DsMapWrite);
ZK_DS_HANDLER(F_DsMapRead);

#undef ZK_DS_HANDLER

// ---- Entry points for compiled code, extensions and event producers ------

// Builds a map from `count` entries of (const char* key, double real,
// const char* text or null) and registers it; callable from any thread.
int32_t DsMap_CreateWithValues(int32_t count, ...);
// One entry as DsMap_CreateWithValues makes it: 1 added, 0 key present.
int32_t DsMap_AddPair(CDS_Map* map, const char* key, const char* text, double real);

int32_t DsMap_AddRealChecked(int32_t handle, const char* key, double real);
int32_t DsMap_AddStringChecked(int32_t handle, const char* key, const char* text);
int32_t DsMap_AddBoolChecked(int32_t handle, const char* key, uint32_t value);
// Null for a handle outside 0 .. capacity - 1; the slot is read under the lock.
CDS_Map* DsMap_Get(int32_t handle);
void DsMap_Destroy(int32_t handle);
void DsList_Destroy(int32_t handle);

int32_t DsList_Size(int32_t handle);
void DsGrid_GetValue(RValue* result, int32_t handle, int32_t x, int32_t y);
void DsGrid_SetValue(int32_t handle, int32_t x, int32_t y, const RValue* value);
int32_t DsMap_AddReal(int32_t handle, const char* key, double real);
int32_t DsMap_AddString(int32_t handle, const char* key, const char* text);
int32_t DsMap_AddInt64Unchecked(int32_t handle, const char* key, int64_t value);
int32_t DsMap_AddValueUnchecked(int32_t handle, const char* key, const RValue* value);
int32_t DsMap_AddRealPair(int32_t handle, double key, double value);
int32_t DsMap_AddRealKeyText(int32_t handle, const char* text, double key);
int32_t DsMap_AddKeyValue(int32_t handle, const RValue* key, const RValue* value);
int32_t DsMap_Create();
void DsMap_Clear(int32_t handle);
void DsMap_AddInt(int32_t handle, const char* key, int32_t value);
void DsMap_AddDouble(int32_t handle, const char* key, double value);
void DsMap_AddInt64(int32_t handle, const char* key, int64_t value);
void DsMap_AddPointer(int32_t handle, const char* key, void* value);
void DsMap_AddText(int32_t handle, const char* key, const char* text);
void DsMap_AddValue(int32_t handle, const char* key, const RValue* value);
void DsMap_AddList(int32_t handle, const char* key, int32_t listHandle);
// The body of ds_map_add: args {map handle, key, value}.
void DsMap_AddArgs(RValue& result, RValue* args);
int32_t DsList_Create();
void DsList_Clear(int32_t handle);
void DsList_AddInt(int32_t handle, int32_t value);
void DsList_AddDouble(int32_t handle, double value);
void DsList_AddInt64(int32_t handle, int64_t value);
void DsList_AddString(int32_t handle, const char* text);
void DsList_AddMap(int32_t handle, int32_t mapHandle);
double DsList_GetReal(int32_t handle, int32_t position);
// A new empty stack's handle.
int32_t DsStack_Create();
// values[0] is the stack handle; every later value is pushed. Fewer than two
// values, or a bad handle, give the handle error.
void DsStack_PushValues(int32_t count, RValue** values);
// Pops into one process-wide value (main thread) and gives its address; an
// empty stack gives it undefined. Handle error and null for a bad handle.
// The value stays valid until the next pop.
RValue* DsStack_PopValue(int32_t handle);
const char* DsList_GetString(int32_t handle, int32_t position);

// interface settled
