// The map built-ins. Maps are also built on other threads, so every handler
// holds the "DsMutex" from before its first argument is read until it
// returns.
#include "Files/Code/Array.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Support/DsMap.h"
#include "Files/Support/DsText.h"
#include "Files/Support/DsValue.h"
#include "Platform/MemoryManager.h"

#include <cmath>

namespace
{

constexpr int kArrayArgIndex = 1;
constexpr int kLegacyArgIndex = 2;
// Clears the top four bits of a kind word: 0x40000001 becomes 0x00000001.
constexpr uint32_t kKeepKindAndLowFlags = 0x0FFFFFFFu;

// Takes no lock itself, so the caller must already hold the mutex and keep it for as long as it
// uses the returned map.
CDS_Map* MapArg(RValue* args)
{
    return DsMap_Resolve(ZkGI32(args, 0));
}

// Strips the marks from a local value, so the map's own pair stays marked and the script receives
// a plain value.
void CopyWithoutMarks(RValue& result, const RValue* value)
{
    DsValue_Release(&result);
    RValue plain = *value;
    plain.kind &= kRValueKindMask;
    RValue_CopyFresh(&result, &plain);
}

// Null writes nothing: the result stays as the caller received it, and that is what stands for a
// missing key or value.
void CopyOrUndefined(RValue& result, const RValue* value)
{
    if (value != nullptr)
        CopyWithoutMarks(result, value);
}

// The add forms: the third argument must be a plain real naming a live
// structure of `kind`; it then carries `mark` into the map.
void AddNested(RValue& result, RValue* args, int32_t kind, uint32_t mark, const char* invalid)
{
    result = RValue_MakeReal(0);
    CDS_Map* map = MapArg(args);
    if (map == nullptr)
        return;
    RValue* nested = &args[2];
    // The whole kind word is compared, without masking, so an integer kind or a real with extra
    // bits set is refused. ReplaceNested is looser here.
    const bool plainReal = nested->kind == kRValueReal;
    // A fraction is cut towards zero for the lookup: 3.9 checks handle 3, and -0.5 becomes
    // negative zero, which passes the range test as handle 0. The stored number itself is not
    // rewritten.
    const double truncated = plainReal ? std::trunc(nested->val) : -1.0;
    // The range is tested before the cast because converting an out-of-range double to int32_t is
    // undefined. NaN fails both comparisons and so ends in the error too.
    const bool inRange = plainReal && truncated >= 0 && truncated < static_cast<double>(INT32_MAX);
    if (!inRange || DsTable_Find(kind, static_cast<int32_t>(truncated)) == nullptr)
    {
        RaiseRuntimeError("%s", invalid);
        return;
    }
    // The argument itself takes the mark, as the caller's array shows after.
    nested->kind = mark;
    // Any nonzero answer from Add is reported as 1; otherwise the 0 set at the top stands.
    if (map->Add(&args[1], nested) != 0)
        result = RValue_MakeReal(1);
}

// The replace forms accept any number kind for the nested handle.
void ReplaceNested(RValue& result, RValue* args, int32_t kind, uint32_t mark, const char* invalid)
{
    result = RValue_MakeReal(0);
    // Kept in a variable because the self-nesting test below compares it with the nested handle.
    const int32_t mapHandle = ZkGI32(args, 0);
    CDS_Map* map = DsMap_Resolve(mapHandle);
    if (map == nullptr)
        return;
    const int32_t nestedHandle = ZkGI32(args, 2);
    // The kind is part of the test because maps and lists have separate tables: list 3 may go into
    // map 3, but map 3 may not replace a value in itself. The liveness test below would not catch
    // this, since the map is live.
    if (kind == kDsKindMap && nestedHandle == mapHandle)
    {
        RaiseRuntimeError("%s", kDsSameMapReplace);
        return;
    }
    if (DsTable_Find(kind, nestedHandle) == nullptr)
    {
        RaiseRuntimeError("%s", invalid);
        return;
    }
    RValue* nested = &args[2];
    // Replaces the top four bits with the mark and keeps the rest, so an integer argument is still
    // stored as an integer. The caller's argument is changed, as in AddNested.
    nested->kind = (nested->kind & kKeepKindAndLowFlags) | mark;
    result = RValue_MakeReal(map->Replace(&args[1], nested));
}

// Keys (or values) in iteration order appended to the result array.
void ToArray(RValue& result, int argc, RValue* args, bool keys)
{
    CDS_Map* map = MapArg(args);
    if (map == nullptr)
        return;
    // Next slot to write. It stays 0 when no array is passed; the first stored item then goes to
    // slot 0 of the result, and an empty map leaves the result unwritten.
    int32_t position = 0;
    if (argc > kArrayArgIndex)
    {
        const RValue* array = &args[kArrayArgIndex];
        if (RValue_Kind(array) != kRValueArray)
        {
            RaiseRuntimeError(kDsExpectedArray, RValue_KindName(array));
            return;
        }
        // The result starts from the passed array and the items go behind its present content:
        // with a length of 3, the first item lands in slot 3.
        DsValue_Release(&result);
        RValue_CopyFresh(&result, array);
        position = Array_Length(RValue_GetArray(array));
    }
    const DsMapTable* table = map->Table();
    // The mask is the highest bucket index, hence the <=: a mask of 7 means buckets 0 to 7. Within
    // a bucket the chain is followed to its end.
    for (int32_t b = 0; b <= table->mask; ++b)
        for (const DsMapEntry* entry = table->buckets[b].first; entry != nullptr; entry = entry->next)
        {
            RValue item = keys ? entry->pair->key : entry->pair->value;
            // Nested maps and lists come out as plain handles; the pair in the map keeps its mark.
            item.kind &= kRValueKindMask;
            Variable_SetSlot(&result, &item, nullptr, position++);
        }
}

} // namespace

void F_DsMapCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    DsMutexScope lock;
    // The argument is read before a slot is claimed, so a reader's error
    // leaves the table as it was.
    const int32_t buckets = argc == 1 ? ZkGI32(args, 0) : kDsMapDefaultBuckets;
    // The argument counts as a bucket count just when it is the sole one. Building the map before
    // a slot is claimed also means that a throwing constructor leaves no slot without a map.
    CDS_Map* map = new CDS_Map(buckets);
    // Claiming the index and storing the map must stay under one lock, so that no other thread
    // meets the slot in between.
    const int32_t handle = DsMap_AllocIndex();
    DsTable_Store(kDsKindMap, handle, map);
    result = RValue_MakeReal(handle);
}

void F_DsMapDestroy(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    DsMutexScope lock;
    const int32_t handle = ZkGI32(args, 0);
    int32_t count = 0;
    DsTable_Slots(kDsKindMap, &count);
    // A handle outside the table is an error, while a free slot inside it is passed over quietly
    // further down.
    if (handle < 0 || handle >= count)
    {
        RaiseRuntimeError("%s", kDsBadHandle);
        return;
    }
    CDS_Map* map = DsMap_Find(handle);
    if (map == nullptr)
        return; // a freed slot: nothing to do
    // Begin needs the stamp from the living map, so it precedes the delete. The slot is given up
    // last, which keeps the handle occupied while the map's destructor runs.
    DsDestruction_Enter();
    DsDestruction_Begin(map->DestructionStamp(), kDsStructureMap);
    delete map;
    DsTable_Take(kDsKindMap, handle);
    DsDestruction_Leave();
}

void F_DsMapClear(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    DsMutexScope lock;
    CDS_Map* map = MapArg(args);
    if (map != nullptr)
        map->Clear();
}

void F_DsMapCopy(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    DsMutexScope lock;
    CDS_Map* destination = MapArg(args);
    if (destination == nullptr)
        return;
    CDS_Map* source = DsMap_Resolve(ZkGI32(args, 1));
    if (source != nullptr)
        destination->Assign(source);
}

// With no map the result is left unwritten, unlike F_DsListSize, which reports 0.
void F_DsMapSize(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DsMutexScope lock;
    CDS_Map* map = MapArg(args);
    if (map != nullptr)
        result = RValue_MakeReal(map->Size());
}

void F_DsMapEmpty(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DsMutexScope lock;
    CDS_Map* map = MapArg(args);
    if (map != nullptr)
        result = RValue_MakeReal(map->Empty());
}

// Locks for itself, so it can be called from outside a handler. The result is 0 when the map does
// not resolve, else the number Add returns.
void DsMap_AddArgs(RValue& result, RValue* args)
{
    DsMutexScope lock;
    result = RValue_MakeReal(0);
    CDS_Map* map = MapArg(args);
    if (map != nullptr)
        result = RValue_MakeReal(map->Add(&args[1], &args[2]));
}

void F_DsMapAdd(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DsMap_AddArgs(result, args);
}

void F_DsMapSet(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    DsMutexScope lock;
    CDS_Map* map = MapArg(args);
    if (map != nullptr)
        map->Set(&args[1], &args[2], nullptr);
}

void F_DsMapSetPre(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DsMutexScope lock;
    // The result is filled before the map is resolved, so the given value comes back even when
    // there is no map to store it in. F_DsListSetPre copies after its Set and returns nothing in
    // that case.
    DsValue_Release(&result);
    RValue_CopyFresh(&result, &args[2]);
    CDS_Map* map = MapArg(args);
    if (map != nullptr)
        map->Set(&args[1], &args[2], nullptr);
}

void F_DsMapSetPost(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DsMutexScope lock;
    CDS_Map* map = MapArg(args);
    // Set receives the result and decides what to write there; without a map it stays unwritten.
    if (map != nullptr)
        map->Set(&args[1], &args[2], &result);
}

void F_DsMapAddList(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DsMutexScope lock;
    AddNested(result, args, kDsKindList, kDsMarkList, kDsInvalidListForValue);
}

void F_DsMapAddMap(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DsMutexScope lock;
    AddNested(result, args, kDsKindMap, kDsMarkMap, kDsInvalidMapForValue);
}

void F_DsMapReplace(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DsMutexScope lock;
    // Default for a map that does not resolve; otherwise the number from Replace takes its place.
    result = RValue_MakeReal(0);
    CDS_Map* map = MapArg(args);
    if (map != nullptr)
        result = RValue_MakeReal(map->Replace(&args[1], &args[2]));
}

void F_DsMapReplaceList(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DsMutexScope lock;
    ReplaceNested(result, args, kDsKindList, kDsMarkList, kDsInvalidListForValue);
}

void F_DsMapReplaceMap(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DsMutexScope lock;
    ReplaceNested(result, args, kDsKindMap, kDsMarkMap, kDsInvalidMapForValue);
}

void F_DsMapDelete(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    DsMutexScope lock;
    CDS_Map* map = MapArg(args);
    if (map != nullptr)
        map->Delete(&args[1]);
}

void F_DsMapExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DsMutexScope lock;
    CDS_Map* map = MapArg(args);
    if (map != nullptr)
        result = RValue_MakeReal(map->Exists(&args[1]));
}

void F_DsMapKeysToArray(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    DsMutexScope lock;
    ToArray(result, argc, args, true);
}

void F_DsMapValuesToArray(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    DsMutexScope lock;
    ToArray(result, argc, args, false);
}

void F_DsMapFindValue(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DsMutexScope lock;
    CDS_Map* map = MapArg(args);
    if (map == nullptr)
        return;
    // Find returns a pointer into the map, so the copy is made while the lock is still held.
    const DsMapPair* pair = map->Find(&args[1]);
    CopyOrUndefined(result, pair != nullptr ? &pair->value : nullptr);
}

namespace
{
// Unlike the other helpers here it takes the mutex itself, which is why the two handlers below
// have no lock of their own. A missing key leaves the result unwritten rather than false.
void IsMarked(RValue& result, RValue* args, uint32_t mark)
{
    DsMutexScope lock;
    CDS_Map* map = MapArg(args);
    if (map == nullptr)
        return;
    const DsMapPair* pair = map->Find(&args[1]);
    if (pair != nullptr)
        result = RValue_MakeBool((pair->value.kind & mark) != 0);
}
} // namespace

void F_DsMapIsMap(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    IsMarked(result, args, kDsMarkMap);
}

void F_DsMapIsList(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    IsMarked(result, args, kDsMarkList);
}

// The previous, next, first and last lookups share one pattern: the returned pointer is copied
// under the lock, and null leaves the result as it came.
void F_DsMapFindPrevious(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DsMutexScope lock;
    CDS_Map* map = MapArg(args);
    if (map != nullptr)
        CopyOrUndefined(result, map->FindPrevious(&args[1]));
}

void F_DsMapFindNext(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DsMutexScope lock;
    CDS_Map* map = MapArg(args);
    if (map != nullptr)
        CopyOrUndefined(result, map->FindNext(&args[1]));
}

void F_DsMapFindFirst(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DsMutexScope lock;
    CDS_Map* map = MapArg(args);
    if (map != nullptr)
        CopyOrUndefined(result, map->FindFirst());
}

void F_DsMapFindLast(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DsMutexScope lock;
    CDS_Map* map = MapArg(args);
    if (map != nullptr)
        CopyOrUndefined(result, map->FindLast());
}

void F_DsMapWrite(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DsMutexScope lock;
    CDS_Map* map = MapArg(args);
    if (map == nullptr)
        return;
    // Allocated by DsText_WriteMap and freed here once the result has been set from it.
    char* text = nullptr;
    DsText_WriteMap(map, &text);
    RValue_SetString(&result, text);
    ZK_FREE(text);
}

void F_DsMapRead(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    DsMutexScope lock;
    CDS_Map* map = MapArg(args);
    if (map == nullptr)
        return;
    const char* text = ZkGS(args, 1);
    if (argc > kLegacyArgIndex)
        (void)ZkGI32(args, kLegacyArgIndex); // read as the other forms do; no effect on maps
    DsText_ReadMap(map, text);
}
