// C-call entry points over the data structures: handles and native values
// instead of script argument arrays. Map forms hold the "DsMutex" for their
// whole run; list adds, list reads, stack forms and grid cell access belong
// to the main thread.
#include "Files/Base/Console.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/GC.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Function/Function_Grid.h"
#include "Files/Support/DsGrid.h"
#include "Files/Support/DsList.h"
#include "Files/Support/DsMap.h"
#include "Files/Support/DsStack.h"
#include "Files/Support/DsValue.h"

namespace
{

// Handle, key and value, the argument order DsMap_AddArgs is given.
constexpr int kMapAddArgCount = 3;
// The handle in the first place and at least one value to push.
constexpr int32_t kStackPushMinValues = 2;

// The last value DsStack_PopValue handed out.
RValue s_Popped = {{0}, 0, kRValueUndefined};

// A temporary string value; released by the caller with DsValue_Release.
RValue MakeText(const char* text)
{
    RValue value = RValue_MakeUndefined();
    RValue_InitString(&value, text);
    return value;
}

// Adds key -> value to the map without testing the handle beyond keeping
// inside the table (a bad handle adds nothing and gives 0).
int32_t AddUnchecked(int32_t handle, const RValue* key, const RValue* value)
{
    // Held over both lookup and add, so that no other holder of the mutex can remove the map in
    // between.
    DsMutexScope lock;
    CDS_Map* map = DsMap_Find(handle);
    return map != nullptr ? map->Add(key, value) : 0;
}

// The key exists as a value only for the length of the add and is released here whether or not the
// map was found. The value remains the caller's.
int32_t AddTextKeyUnchecked(int32_t handle, const char* key, const RValue* value)
{
    RValue keyValue = MakeText(key);
    const int32_t added = AddUnchecked(handle, &keyValue, value);
    DsValue_Release(&keyValue);
    return added;
}

// Handle error for a bad map handle; else CDS_Map::Add with a text key.
void AddTextKeyChecked(int32_t handle, const char* key, const RValue* value)
{
    // Taken before the lookup, so the map found is still the same one when the key has been built
    // and the pair is added.
    DsMutexScope lock;
    CDS_Map* map = DsMap_Resolve(handle);
    if (map == nullptr)
        return;
    RValue keyValue = MakeText(key);
    map->Add(&keyValue, value);
    DsValue_Release(&keyValue);
}

// Takes no lock, unlike the map helpers. The value stays the caller's to release, and it is
// dropped when no list is found.
void ListAdd(int32_t handle, const RValue* value)
{
    CDS_List* list = DsList_Resolve(handle);
    if (list != nullptr)
        list->Add(value);
}

// The grid named by the handle for cell access with the checks on: null
// after the handle error or (with the line printed) for a cell outside.
CDS_Grid* CheckedCell(int32_t handle, int32_t x, int32_t y, const char* outOfBounds)
{
    CDS_Grid* grid = DsGrid_Find(handle);
    if (grid == nullptr)
    {
        RaiseRuntimeError("%s", kDsBadHandle);
        return nullptr;
    }
    if (!grid->Contains(x, y))
    {
        // The message is itself the format string, so both the read and the write text must accept
        // these five values in this order.
        g_pConsole->Output(outOfBounds, handle, x, y, grid->GetWidth(), grid->GetHeight());
        return nullptr;
    }
    return grid;
}

// Without the checks the caller promises a live grid and a cell inside it;
// anything else is still kept away from memory outside the table and grid.
CDS_Grid* UncheckedCell(int32_t handle, int32_t x, int32_t y)
{
    CDS_Grid* grid = DsGrid_Find(handle);
    return (grid != nullptr && grid->Contains(x, y)) ? grid : nullptr;
}

} // namespace

// A result of 0 can mean an empty list or no list at all.
int32_t DsList_Size(int32_t handle)
{
    CDS_List* list = DsList_Resolve(handle);
    return list != nullptr ? list->Size() : 0;
}

// The debug switch decides only whether a bad handle or cell is reported; with it off the same
// cases are passed over silently. The result must hold a proper value on entry, since it is
// released before being written.
void DsGrid_GetValue(RValue* result, int32_t handle, int32_t x, int32_t y)
{
    CDS_Grid* grid = Ds_GetDebugChecks() ? CheckedCell(handle, x, y, kDsGridReadOutOfBounds)
                                         : UncheckedCell(handle, x, y);
    // Done even when there is no cell, so a failed read never leaves the previous value behind.
    DsValue_Release(result);
    if (grid != nullptr)
        RValue_CopyFresh(result, grid->Cell(x, y));
}

// Chooses its lookup like DsGrid_GetValue but passes the write message. A bad handle or a cell
// outside the grid changes nothing.
void DsGrid_SetValue(int32_t handle, int32_t x, int32_t y, const RValue* value)
{
    CDS_Grid* grid = Ds_GetDebugChecks() ? CheckedCell(handle, x, y, kDsGridWriteOutOfBounds)
                                         : UncheckedCell(handle, x, y);
    if (grid != nullptr)
        grid->SetCell(x, y, value);
}

// The plain number owns no memory, so there is nothing to release after the add; only the text key
// made further down needs it.
int32_t DsMap_AddReal(int32_t handle, const char* key, double real)
{
    const RValue value = RValue_MakeReal(real);
    return AddTextKeyUnchecked(handle, key, &value);
}

// Two temporary strings are involved: the value is released here, the key inside
// AddTextKeyUnchecked.
int32_t DsMap_AddString(int32_t handle, const char* key, const char* text)
{
    RValue value = MakeText(text);
    const int32_t added = AddTextKeyUnchecked(handle, key, &value);
    DsValue_Release(&value);
    return added;
}

// Keeps the number as an integer. As a real it would be exact only up to 2^53: 9007199254740993
// would turn into 9007199254740992.
int32_t DsMap_AddInt64Unchecked(int32_t handle, const char* key, int64_t value)
{
    const RValue number = RValue_MakeInt64(value);
    return AddTextKeyUnchecked(handle, key, &number);
}

int32_t DsMap_AddValueUnchecked(int32_t handle, const char* key, const RValue* value)
{
    return AddTextKeyUnchecked(handle, key, value);
}

int32_t DsMap_AddRealPair(int32_t handle, double key, double value)
{
    const RValue keyValue = RValue_MakeReal(key);
    const RValue number = RValue_MakeReal(value);
    return AddUnchecked(handle, &keyValue, &number);
}

// The text comes before the key in the parameter list, the reverse of the other map forms.
int32_t DsMap_AddRealKeyText(int32_t handle, const char* text, double key)
{
    const RValue keyValue = RValue_MakeReal(key);
    RValue value = MakeText(text);
    const int32_t added = AddUnchecked(handle, &keyValue, &value);
    DsValue_Release(&value);
    return added;
}

// Gives 0 for a bad handle like AddUnchecked, but also raises an error that names the handle.
int32_t DsMap_AddKeyValue(int32_t handle, const RValue* key, const RValue* value)
{
    DsMutexScope lock;
    CDS_Map* map = DsMap_Find(handle);
    if (map == nullptr)
    {
        RaiseRuntimeError(kDsBadHandleNumbered, handle);
        return 0;
    }
    return map->Add(key, value);
}

int32_t DsMap_Create()
{
    // Covers both claiming the index and storing the map, so no other thread holding the mutex can
    // meet an index that is claimed but still empty.
    DsMutexScope lock;
    const int32_t handle = DsMap_AllocIndex();
    DsTable_Store(kDsKindMap, handle, new CDS_Map(kDsMapDefaultBuckets));
    return handle;
}

void DsMap_Clear(int32_t handle)
{
    DsMutexScope lock;
    CDS_Map* map = DsMap_Resolve(handle);
    if (map != nullptr)
        map->Clear();
}

// Stored as a real, not as an integer kind; a double holds every 32-bit integer exactly.
void DsMap_AddInt(int32_t handle, const char* key, int32_t value)
{
    const RValue number = RValue_MakeReal(value);
    AddTextKeyChecked(handle, key, &number);
}

void DsMap_AddDouble(int32_t handle, const char* key, double value)
{
    const RValue number = RValue_MakeReal(value);
    AddTextKeyChecked(handle, key, &number);
}

void DsMap_AddInt64(int32_t handle, const char* key, int64_t value)
{
    const RValue number = RValue_MakeInt64(value);
    AddTextKeyChecked(handle, key, &number);
}

// Only the address goes into the value; nothing it points to is copied here, so its lifetime
// remains the caller's concern.
void DsMap_AddPointer(int32_t handle, const char* key, void* value)
{
    const RValue pointer = RValue_MakePtr(value);
    AddTextKeyChecked(handle, key, &pointer);
}

void DsMap_AddText(int32_t handle, const char* key, const char* text)
{
    RValue value = MakeText(text);
    DsMap_AddValue(handle, key, &value);
    DsValue_Release(&value);
}

// Goes through the script built-in by building its argument array, so the handle travels as a
// real. The third argument is a plain structure copy that shares any string with the caller's
// value. It must therefore not be released here; only the key made in this function is.
void DsMap_AddValue(int32_t handle, const char* key, const RValue* value)
{
    RValue args[kMapAddArgCount] = {RValue_MakeReal(handle), MakeText(key), *value};
    RValue result = RValue_MakeUndefined();
    DsMap_AddArgs(result, args);
    DsValue_Release(&args[1]);
}

void DsMap_AddList(int32_t handle, const char* key, int32_t listHandle)
{
    DsMutexScope lock;
    CDS_Map* map = DsMap_Resolve(handle);
    if (map == nullptr)
        return;
    // Both handles are tested before anything is built, so an invalid list leaves the map as it
    // was.
    if (DsList_Find(listHandle) == nullptr)
    {
        RaiseRuntimeError("%s", kDsInvalidListForValue);
        return;
    }
    RValue marked = RValue_MakeReal(listHandle);
    // The mark is an extra bit in the kind; the number itself is still the list handle. It tells
    // an entry that stands for a list from an ordinary number of the same value.
    marked.kind |= kDsMarkList;
    RValue keyValue = MakeText(key);
    map->Add(&keyValue, &marked);
    DsValue_Release(&keyValue);
}

int32_t DsList_Create()
{
    DsMutexScope lock;
    const int32_t handle = DsList_AllocIndex();
    DsTable_Store(kDsKindList, handle, new CDS_List());
    return handle;
}

void DsList_Clear(int32_t handle)
{
    DsMutexScope lock;
    CDS_List* list = DsList_Resolve(handle);
    if (list != nullptr)
        list->Clear();
}

void DsList_AddInt(int32_t handle, int32_t value)
{
    const RValue number = RValue_MakeReal(value);
    ListAdd(handle, &number);
}

void DsList_AddDouble(int32_t handle, double value)
{
    const RValue number = RValue_MakeReal(value);
    ListAdd(handle, &number);
}

void DsList_AddInt64(int32_t handle, int64_t value)
{
    const RValue number = RValue_MakeInt64(value);
    ListAdd(handle, &number);
}

void DsList_AddString(int32_t handle, const char* text)
{
    RValue value = MakeText(text);
    ListAdd(handle, &value);
    DsValue_Release(&value);
}

// The map handle is not tested, in contrast to the list handle in DsMap_AddList.
void DsList_AddMap(int32_t handle, int32_t mapHandle)
{
    DsMutexScope lock;
    CDS_List* list = DsList_Resolve(handle);
    if (list == nullptr)
        return;
    const RValue number = RValue_MakeReal(mapHandle);
    list->Add(&number);
    // The mark is set on the stored entry after the add: with three entries before, the size is
    // now 4 and the new one sits at position 3.
    RValue* last = list->GetValue(list->Size() - 1);
    if (last != nullptr)
        last->kind |= kDsMarkMap;
}

// Gives 0 for a missing list, a missing entry and an entry without a number, so callers cannot
// tell these from a stored 0.
double DsList_GetReal(int32_t handle, int32_t position)
{
    CDS_List* list = DsList_Resolve(handle);
    if (list == nullptr)
        return 0;
    const RValue* entry = list->GetValue(position);
    if (entry == nullptr)
        return 0;
    // Any other kind reads as its number, or 0 when it has none.
    RValue plain = *entry;
    // Strips marks such as the one DsList_AddMap sets, so an entry for map 7 reads as 7. This
    // works on a copy, and the entry in the list keeps its mark.
    plain.kind &= kRValueKindMask;
    double number = 0;
    return RValue_NumberOf(&plain, &number) ? number : 0;
}

// Numbers are not turned into text; they give null, as does a missing list or entry. No copy is
// made here, so callers should not keep the pointer beyond the life of the entry.
const char* DsList_GetString(int32_t handle, int32_t position)
{
    CDS_List* list = DsList_Resolve(handle);
    if (list == nullptr)
        return nullptr;
    const RValue* entry = list->GetValue(position);
    if (entry == nullptr || RValue_Kind(entry) != kRValueString)
        return nullptr;
    return RValue_StringText(entry);
}

int32_t DsStack_Create()
{
    const int32_t handle = DsTable_Claim(kDsKindStack);
    DsTable_Store(kDsKindStack, handle, new CDS_Stack());
    return handle;
}

// The count includes the handle in values[0]. A count of 3 pushes values[1] and then values[2], so
// the last argument ends up on top.
void DsStack_PushValues(int32_t count, RValue** values)
{
    // A short count, a null array and a null first element all end in the same error as an unknown
    // handle, before values[0] is read.
    CDS_Stack* stack = (count >= kStackPushMinValues && values != nullptr && values[0] != nullptr)
                           ? DsStack_Find(RValue_ToInt32(values[0]))
                           : nullptr;
    if (stack == nullptr)
    {
        RaiseRuntimeError("%s", kDsBadHandle);
        return;
    }
    for (int32_t i = 1; i < count; ++i)
        stack->Push(values[i]);
}

// The pointer leads to one shared value that the next successful pop, on whichever stack,
// overwrites. Callers copy what they want to keep and do not release it. A bad handle leaves the
// earlier value untouched.
RValue* DsStack_PopValue(int32_t handle)
{
    CDS_Stack* stack = DsStack_Find(handle);
    if (stack == nullptr)
    {
        RaiseRuntimeError("%s", kDsBadHandle);
        return nullptr;
    }
    // Frees what the previous pop handed out; without this its string would be lost when the new
    // value is written over it.
    DsValue_Release(&s_Popped);
    stack->Pop(&s_Popped);
    return &s_Popped;
}
