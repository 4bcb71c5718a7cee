// The debug-checks flag, the family's registration in its binding order and
// the end-of-game sweep.
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Function/Function_MapSecure.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Function/Function_Grid.h"
#include "Files/Function/Function_StackQueue.h"
#include "Files/Support/DsGrid.h"
#include "Files/Support/DsList.h"
#include "Files/Support/DsMap.h"
#include "Files/Support/DsStack.h"
#include "Files/Support/DsValue.h"

#include <atomic>
#include <cmath>
#include <cstring>

namespace
{

constexpr int32_t kBuiltinFlag = 0;
constexpr const char* kPriorityPrefix = "ds_priority_";

// Atomic, so it can be read without holding the DsMutex. Change it only through Ds_SetDebugChecks,
// which also passes the setting on to the grid code.
std::atomic<bool> s_DebugChecks{true};

// One more than the highest handle the kind's table ever gave out.
int32_t TableCount(int32_t kind)
{
    // Preset to 0, so the count is defined even if the call leaves it unwritten.
    int32_t count = 0;
    DsTable_Slots(kind, &count);
    return count;
}

// Takes each handle out of the table and deletes the object as a T. The cast is unchecked, so T
// must be the type stored under that kind. A slot that yields null needs no test, because deleting
// a null pointer does nothing.
template <typename T> void DestroyAll(int32_t kind)
{
    // The count is read again on every pass, so a table that grew during the loop would still be
    // covered to its end.
    for (int32_t i = 0; i < TableCount(kind); ++i)
        delete static_cast<T*>(DsTable_Take(kind, i));
}

// Calls a destroy built-in as a script would, with the handle as one real argument, and drops the
// result. Both instance pointers are null, so a handler passed here must not use them.
void RunDestroyHandler(BuiltinHandler destroy, int32_t handle)
{
    RValue result = RValue_MakeUndefined();
    RValue argument = RValue_MakeReal(handle);
    destroy(result, nullptr, nullptr, 1, &argument);
}

// Turns each entry of the shared list into a table row, with the name made into a string, so
// names, handlers and argument counts are kept in one place.
#define ZK_DS_STACKQUEUE_ROW(name, handler, argc) {#name, handler, argc},
const BuiltinRow kStackQueueRows[] = {ZK_STACKQUEUE_BUILTINS(ZK_DS_STACKQUEUE_ROW)};
#undef ZK_DS_STACKQUEUE_ROW

// The stack and queue rows (priority ones excluded) or the priority rows, in
// their listed order.
void RegisterStackQueueRows(bool priority)
{
    const size_t prefixLength = std::strlen(kPriorityPrefix);
    for (const BuiltinRow& row : kStackQueueRows)
    {
        // Compares just the 12 characters of the prefix: "ds_priority_add" matches,
        // "ds_stack_push" does not. Calling the function once with false and once with true
        // therefore registers each row exactly once.
        const bool isPriority = std::strncmp(row.name, kPriorityPrefix, prefixLength) == 0;
        if (isPriority == priority)
            Builtin_Register(row.name, row.handler, row.argumentCount, kBuiltinFlag);
    }
}

const BuiltinRow kHeadRows[] = {
    {"ds_set_precision", F_DsSetPrecision, 1},
    {"ds_exists", F_DsExists, 2},
};

// An argument count of -1 marks a built-in that takes a varying number of arguments. Row order is
// part of the family's binding order, so a name inserted here moves the ones after it.
const BuiltinRow kListAndMapRows[] = {
    {"ds_list_create", F_DsListCreate, 0},
    {"ds_list_destroy", F_DsListDestroy, 1},
    {"ds_list_clear", F_DsListClear, 1},
    {"ds_list_copy", F_DsListCopy, 2},
    {"ds_list_size", F_DsListSize, 1},
    {"ds_list_empty", F_DsListEmpty, 1},
    {"ds_list_add", F_DsListAdd, -1},
    {"ds_list_insert", F_DsListInsert, 3},
    {"ds_list_replace", F_DsListReplace, 3},
    {"ds_list_delete", F_DsListDelete, 2},
    {"ds_list_find_index", F_DsListFindIndex, 2},
    {"ds_list_find_value", F_DsListFindValue, 2},
    {"ds_list_is_map", F_DsListIsMap, 2},
    {"ds_list_is_list", F_DsListIsList, 2},
    {"ds_list_mark_as_list", F_DsListMarkAsList, 2},
    {"ds_list_mark_as_map", F_DsListMarkAsMap, 2},
    {"ds_list_sort", F_DsListSort, 2},
    {"ds_list_shuffle", F_DsListShuffle, 1},
    {"ds_list_write", F_DsListWrite, 1},
    {"ds_list_read", F_DsListRead, 2},
    {"ds_list_set", F_DsListSet, 3},
    {"ds_list_set_post", F_DsListSetPost, 3},
    {"ds_list_set_pre", F_DsListSetPre, 3},
    {"ds_map_create", F_DsMapCreate, 0},
    {"ds_map_destroy", F_DsMapDestroy, 1},
    {"ds_map_clear", F_DsMapClear, 1},
    {"ds_map_copy", F_DsMapCopy, 2},
    {"ds_map_size", F_DsMapSize, 1},
    {"ds_map_empty", F_DsMapEmpty, 1},
    {"ds_map_add", F_DsMapAdd, 3},
    {"ds_map_set", F_DsMapSet, 3},
    {"ds_map_set_pre", F_DsMapSetPre, 3},
    {"ds_map_set_post", F_DsMapSetPost, 3},
    {"ds_map_add_list", F_DsMapAddList, 3},
    {"ds_map_add_map", F_DsMapAddMap, 3},
    {"ds_map_replace", F_DsMapReplace, 3},
    {"ds_map_replace_list", F_DsMapReplaceList, 3},
    {"ds_map_replace_map", F_DsMapReplaceMap, 3},
    {"ds_map_delete", F_DsMapDelete, 2},
    {"ds_map_exists", F_DsMapExists, 2},
    {"ds_map_keys_to_array", F_DsMapKeysToArray, -1},
    {"ds_map_values_to_array", F_DsMapValuesToArray, -1},
    {"ds_map_find_value", F_DsMapFindValue, 2},
    {"ds_map_is_map", F_DsMapIsMap, 2},
    {"ds_map_is_list", F_DsMapIsList, 2},
    {"ds_map_find_previous", F_DsMapFindPrevious, 2},
    {"ds_map_find_next", F_DsMapFindNext, 2},
    {"ds_map_find_first", F_DsMapFindFirst, 1},
    {"ds_map_find_last", F_DsMapFindLast, 1},
    {"ds_map_write", F_DsMapWrite, 1},
    {"ds_map_read", F_DsMapRead, 2},
    {"ds_map_secure_save", F_DsMapSecureSave, 2},
    {"ds_map_secure_load", F_DsMapSecureLoad, 1},
    {"ds_map_secure_load_buffer", F_DsMapSecureLoadBuffer, 1},
    {"ds_map_secure_save_buffer", F_DsMapSecureSaveBuffer, 2},
};

} // namespace

// ---- Flags ----------------------------------------------------------------------------

bool Ds_GetDebugChecks()
{
    // Pairs with the release store in the setter: a thread that sees the new value also sees what
    // the setting thread wrote before it.
    return s_DebugChecks.load(std::memory_order_acquire);
}

void Ds_SetDebugChecks(bool on)
{
    s_DebugChecks.store(on, std::memory_order_release);
    DsGrid_SetChecking(on);
}

// ---- Family ---------------------------------------------------------------------------

void DataStructures_RegisterBuiltins()
{
    // The mutex is set up before any name is bound, since handlers such as F_DsExists lock it.
    DsMutex_Init();
    Builtin_RegisterRows(kHeadRows);
    // The stack and queue rows go in before the lists and maps, the priority rows after them,
    // which is why one table is registered in two passes.
    RegisterStackQueueRows(false);
    Builtin_RegisterRows(kListAndMapRows);
    RegisterStackQueueRows(true);
    Builtin_RegisterRows(DsGrid_Builtins());
}

void Ds_FreeAll()
{
    // Held for the whole sweep, including the handler calls below, so a destroy handler that locks
    // the same mutex needs it to be re-entrant.
    DsMutexScope lock;
    // Maps and lists go through their own built-ins rather than a plain delete, so whatever else
    // those do on destruction happens here too. Every handle below the count is passed, even one
    // already destroyed: with a count of 3, handles 0, 1 and 2 are all tried.
    for (int32_t i = 0; i < TableCount(kDsKindMap); ++i)
        RunDestroyHandler(F_DsMapDestroy, i);
    for (int32_t i = 0; i < TableCount(kDsKindList); ++i)
        RunDestroyHandler(F_DsListDestroy, i);
    DestroyAll<CDS_Stack>(kDsKindStack);
    DestroyAll<CDS_Queue>(kDsKindQueue);
    DestroyAll<CDS_Grid>(kDsKindGrid);
    DestroyAll<CDS_Priority>(kDsKindPriority);
    const DsAsyncLoadReset reset = Ds_GetAsyncLoadReset();
    if (reset != nullptr)
        reset();
}

// ---- Built-ins of the family itself -----------------------------------------------------

void F_DsSetPrecision(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // The sign is dropped, so -0.001 sets the same precision as 0.001.
    Ds_SetPrecision(std::fabs(ZkGR(args, 0)));
}

void F_DsExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DsMutexScope lock;
    // Scripts pass the handle first and the kind second, the reverse of the order DsTable_Find
    // takes.
    const int32_t handle = ZkGI32(args, 0);
    const int32_t kind = ZkGI32(args, 1);
    result = RValue_MakeReal(DsTable_Find(kind, handle) != nullptr ? 1.0 : 0.0);
}
