// The engine-wide data-structure tables: one handle table per kind, the
// "DsMutex" that guards the shared ones, and the entry points over them that
// the built-ins, event producers, extensions and the debugger use.
//
// Handles: one table per kind; a handle is a slot index; creation reuses the
// lowest free slot, which a set of the free slots finds in a few steps
// however many structures exist (Platform/FreeIndexSet.h); the slot arrays
// grow 16 slots at a time and never shrink.
// The map table, map contents, list creation and list clearing are guarded
// by the recursive "DsMutex" (taken after "HttpMutex" where both are held);
// the other tables belong to the main thread.
#pragma once

#include <cstdint>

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

// ---- End of game ------------------------------------------------------------

// Where the end-of-game sweep (Ds_FreeAll) sets the current event map to -1;
// installed by the event poster. Null until one is installed.
using DsAsyncLoadReset = void (*)();
void Ds_SetAsyncLoadReset(DsAsyncLoadReset reset);
DsAsyncLoadReset Ds_GetAsyncLoadReset();

// interface settled
