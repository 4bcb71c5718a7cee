// The list built-ins. Only creation and clearing take the "DsMutex"; the
// other handlers run on the main thread without it.
#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Base/Console.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Support/DsList.h"
#include "Files/Support/DsText.h"
#include "Files/Support/DsValue.h"
#include "Platform/MemoryManager.h"

namespace
{

// What MarkAs returns when the list does not resolve or the position has no entry.
constexpr double kMarkOutsideList = -1.0;
// Args index of the optional legacy flag, so argc must be at least 3 before it is read.
constexpr int32_t kLegacyArgIndex = 2;

// Null means the handler has no list to work on. Callers test for it and stop, leaving the result
// as it stands at that point.
CDS_List* ListArg(RValue* args)
{
    return DsList_Resolve(ZkGI32(args, 0));
}

// The result becomes a copy of `value` whose kind word keeps only the kind.
void CopyWithoutMarks(RValue& result, const RValue* value)
{
    DsValue_Release(&result);
    // The mask is applied to a local value, so the entry inside the list keeps its marks.
    RValue plain = *value;
    plain.kind &= kRValueKindMask;
    RValue_CopyFresh(&result, &plain);
}

// With no list or no entry the result is not written at all; false is given just for an entry that
// exists and lacks the mark.
void IsMarked(RValue& result, RValue* args, uint32_t mark)
{
    CDS_List* list = ListArg(args);
    if (list == nullptr)
        return;
    const RValue* entry = list->GetValue(ZkGI32(args, 1));
    if (entry != nullptr)
        result = RValue_MakeBool((entry->kind & mark) != 0);
}

// Sets the mark on the entry in place, then returns that entry's value with the mark stripped. The
// caller sees the plain value, while a later IsMarked on the same position sees the mark.
void MarkAs(RValue& result, RValue* args, uint32_t mark)
{
    // Written first so that both early returns below hand back -1.
    result = RValue_MakeReal(kMarkOutsideList);
    CDS_List* list = ListArg(args);
    if (list == nullptr)
        return;
    RValue* entry = list->GetValue(ZkGI32(args, 1));
    if (entry == nullptr)
        return;
    // OR keeps the kind bits, which still tell how the value is read, and any mark set before.
    entry->kind |= mark;
    CopyWithoutMarks(result, entry);
}

} // namespace

void F_DsListCreate(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    result = RValue_MakeReal(DsList_Create());
}

// Raises an error for a handle outside the table, but accepts a handle inside it whose slot is
// already free.
void F_DsListDestroy(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t handle = ZkGI32(args, 0);
    int32_t count = 0;
    // Called for the slot count alone. With a count of 4, handles 0 to 3 pass the test below,
    // while -1 and 4 raise the error.
    DsTable_Slots(kDsKindList, &count);
    if (handle < 0 || handle >= count)
    {
        RaiseRuntimeError("%s", kDsBadHandle);
        return;
    }
    CDS_List* list = DsList_Find(handle);
    if (list == nullptr)
        return; // a freed slot: nothing to do
    // The order matters. Begin reads the stamp out of the list, so it must come before the delete.
    // The slot is emptied after the delete, so the handle stays occupied while the destructor
    // runs. The pointer DsTable_Take might hand back is dead by then and is ignored.
    DsDestruction_Enter();
    DsDestruction_Begin(list->DestructionStamp(), kDsStructureList);
    delete list;
    DsTable_Take(kDsKindList, handle);
    DsDestruction_Leave();
}

void F_DsListClear(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Taken before the handle is resolved, so lookup and clearing form one locked step.
    DsMutexScope lock;
    CDS_List* list = ListArg(args);
    if (list != nullptr)
        list->Clear();
}

// The first argument is the list written to, the second the one read from. If the destination
// fails to resolve, the source handle is not looked at.
void F_DsListCopy(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CDS_List* destination = ListArg(args);
    if (destination == nullptr)
        return;
    CDS_List* source = DsList_Resolve(ZkGI32(args, 1));
    if (source != nullptr)
        destination->Assign(source);
}

void F_DsListSize(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // A list that does not resolve reports size 0, whereas F_DsListEmpty leaves its result
    // unwritten in that case.
    result = RValue_MakeReal(0);
    CDS_List* list = ListArg(args);
    if (list != nullptr)
        result = RValue_MakeReal(list->Size());
}

void F_DsListEmpty(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CDS_List* list = ListArg(args);
    if (list != nullptr)
        result = RValue_MakeReal(list->Empty());
}

void F_DsListAdd(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // The handle is not read unless at least one value follows it. With argc 1 the list stays
    // null, so the function ends after the error even if raising it returns.
    CDS_List* list = argc >= 2 ? ListArg(args) : nullptr;
    if (argc < 2)
        RaiseRuntimeError("%s", kDsBadHandle);
    if (list == nullptr)
        return;
    // Values are appended in argument order: argc 4 adds args[1], args[2] and args[3].
    for (int i = 1; i < argc; ++i)
        list->Add(&args[i]);
}

void F_DsListInsert(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CDS_List* list = ListArg(args);
    if (list != nullptr)
        list->Insert(ZkGI32(args, 1), &args[2]);
}

void F_DsListReplace(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CDS_List* list = ListArg(args);
    if (list != nullptr)
        list->Replace(ZkGI32(args, 1), &args[2]);
}

void F_DsListDelete(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CDS_List* list = ListArg(args);
    if (list != nullptr)
        list->Delete(ZkGI32(args, 1));
}

void F_DsListFindIndex(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CDS_List* list = ListArg(args);
    if (list != nullptr)
        result = RValue_MakeReal(list->FindIndex(&args[1]));
}

void F_DsListFindValue(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CDS_List* list = ListArg(args);
    if (list == nullptr)
        return;
    const RValue* entry = list->GetValue(ZkGI32(args, 1));
    if (entry != nullptr)
        CopyWithoutMarks(result, entry);
}

void F_DsListIsMap(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    IsMarked(result, args, kDsMarkMap);
}

void F_DsListIsList(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    IsMarked(result, args, kDsMarkList);
}

void F_DsListMarkAsList(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    MarkAs(result, args, kDsMarkList);
}

void F_DsListMarkAsMap(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    MarkAs(result, args, kDsMarkMap);
}

void F_DsListSort(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CDS_List* list = ListArg(args);
    if (list != nullptr)
        list->Sort(ZkGB(args, 1));
}

void F_DsListShuffle(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CDS_List* list = ListArg(args);
    if (list != nullptr)
        list->Shuffle();
}

void F_DsListWrite(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CDS_List* list = ListArg(args);
    if (list == nullptr)
        return;
    // DsText_WriteList allocates the text and this handler frees it, after RValue_SetString has
    // put it into the result.
    char* text = nullptr;
    DsText_WriteList(list, &text);
    RValue_SetString(&result, text);
    ZK_FREE(text);
}

void F_DsListRead(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CDS_List* list = ListArg(args);
    if (list == nullptr)
        return;
    // The argc test comes first so that a two-argument call never reads past its arguments; such a
    // call is not legacy, nor is a flag of 0 or less.
    const bool legacy = argc > kLegacyArgIndex && ZkGI32(args, kLegacyArgIndex) > 0;
    DsText_ReadList(list, ZkGS(args, 1), legacy);
}

void F_DsListSet(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t handle = ZkGI32(args, 0);
    CDS_List* list = DsList_Resolve(handle);
    if (list == nullptr)
        return;
    const int32_t position = ZkGI32(args, 1);
    // A negative position is reported on the console and dropped without a runtime error, so the
    // script carries on and the list is unchanged.
    if (position < 0)
    {
        g_pConsole->Output(kDsListNegativeSet, handle, position);
        return;
    }
    list->Set(position, &args[2], nullptr);
}

// The result is passed into Set, which decides what is written there.
void F_DsListSetPost(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CDS_List* list = ListArg(args);
    if (list != nullptr)
        list->Set(ZkGI32(args, 1), &args[2], &result);
}

// Returns a copy of the value just given, not what the list held before. An unresolved list leaves
// the result untouched.
void F_DsListSetPre(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CDS_List* list = ListArg(args);
    if (list == nullptr)
        return;
    list->Set(ZkGI32(args, 1), &args[2], nullptr);
    DsValue_Release(&result);
    RValue_CopyFresh(&result, &args[2]);
}
