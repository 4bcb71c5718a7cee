// The data-structure family: the registration of every ds_* built-in in its
// binding order, the list and map built-ins, the debug-checks flag, the
// end-of-game sweep and the C-call entry points that compiled code and
// extensions use. The handle tables and the "DsMutex" are in
// Files/Support/DsTables.h, the event producers' map services in
// Files/Support/AsyncMaps.h.
#pragma once

#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/RValue.h"
#include "Files/Support/AsyncMaps.h"
#include "Files/Support/DsTables.h"

#include <cstdint>

class CInstance;

// ---- Flags --------------------------------------------------------------------

// The debug-checks flag (on at start-up). Setting it also swaps the grid
// handlers.
bool Ds_GetDebugChecks();
void Ds_SetDebugChecks(bool on);

// ---- Family -------------------------------------------------------------------

// Registers every ds_* name in the family's binding order.
void DataStructures_RegisterBuiltins();
// End of game: destroys every structure of every kind and sets async_load
// to -1 through the reset installed with Ds_SetAsyncLoadReset (with none
// installed it only frees the structures); the tables keep their counts and
// capacities.
void Ds_FreeAll();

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
