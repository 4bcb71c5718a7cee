/*
 * Carries out the script calls on stacks, queues and priority queues, which scripts know only by
 * number. A typical handler turns its first argument into a structure through the table of that
 * kind, stops if there is none, then calls one method and writes the answer into the result.
 * Templates share the work of creating, destroying and copying among the three kinds, so each
 * handler only supplies the matching class and kind. The tables own the structures from creation
 * until destruction takes them out and deletes them. Where a handler leaves the result alone, the
 * script sees what the caller had put there.
 */
#include "Files/Function/Function_StackQueue.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Support/DsStack.h"
#include "Platform/MemoryManager.h"

// Argument positions shared by every handler.
constexpr int kArgHandle = 0;
// Positions 1 and 2 have several names because their meaning depends on the function: position 1
// is a source handle when copying, a value when adding, and text when reading.
constexpr int kArgSource = 1;
constexpr int kArgValue = 1;
constexpr int kArgText = 1;
constexpr int kArgLegacy = 2;
// Priority comes after the value, in the same place where the read forms look for their legacy
// flag.
constexpr int kArgPriority = 2;

namespace
{

// ---- Handles and results ----------------------------------------------------

// The structure behind a handle; reports the bad-handle error and gives null
// (the caller then changes nothing) when there is none.
template <typename T> T* Sequence_Resolve(int32_t kind, int32_t handle)
{
    // The table gives back an untyped pointer, so the cast is right only when kind and T belong
    // together. Nothing checks that pairing; the small wrappers below fix it once for each class.
    T* structure = static_cast<T*>(DsTable_Find(kind, handle));
    if (structure == nullptr)
    {
        // The message is passed as data to a "%s" format, so a percent sign in it could not be
        // taken for a conversion. Control may come back from here, which is why null is still
        // returned and callers must test for it.
        RaiseRuntimeError("%s", kDsBadHandle);
    }
    return structure;
}

// Ties the stack class to the stack kind, so handlers cannot mix them up.
CDS_Stack* StackArg(const RValue* args, int index)
{
    return Sequence_Resolve<CDS_Stack>(kDsKindStack, ZkGI32(args, index));
}

CDS_Queue* QueueArg(const RValue* args, int index)
{
    return Sequence_Resolve<CDS_Queue>(kDsKindQueue, ZkGI32(args, index));
}

CDS_Priority* PriorityArg(const RValue* args, int index)
{
    return Sequence_Resolve<CDS_Priority>(kDsKindPriority, ZkGI32(args, index));
}

// RValue_Assign takes the address of its source, hence the named local. Handles, sizes and yes or
// no answers all leave through here.
void Result_SetReal(RValue& result, double x)
{
    const RValue real = RValue_MakeReal(x);
    RValue_Assign(&result, &real);
}

void Result_SetUndefined(RValue& result)
{
    const RValue undefined = RValue_MakeUndefined();
    RValue_Assign(&result, &undefined);
}

// A copy of a stored value (one more reference), or undefined for none.
void Result_CopyOf(RValue& result, const RValue* value)
{
    // Look-only methods such as Top and Head return a pointer that is null when there is nothing
    // to show. Handling null here lets their handlers pass the pointer on without a test.
    if (value == nullptr)
    {
        Result_SetUndefined(result);
        return;
    }
    RValue_Assign(&result, value);
}

// The structure's text becomes the result's string; the text is freed.
void Result_TakeText(RValue& result, char* text)
{
    // The string must be set before the buffer is released, since the text is read from it. The
    // caller gives up the buffer by calling this, and it must come from the allocator that ZK_FREE
    // belongs to.
    RValue_SetString(&result, text);
    ZK_FREE(text);
}

// The stack and queue read forms take the flag as an int32 above 0; the
// priority form reads it as a truth value.
bool Legacy_FromInt(int argc, const RValue* args)
{
    // The count is tested first, so the flag's slot is not touched when it was not passed. With
    // argc 2 this gives false; with argc 3 it depends on whether args[2] is above 0.
    return argc > kArgLegacy && ZkGI32(args, kArgLegacy) > 0;
}

bool Legacy_FromBool(int argc, const RValue* args)
{
    // The same guard on the count as above, so a missing flag again means false.
    return argc > kArgLegacy && ZkGB(args, kArgLegacy);
}

// Creation claims the lowest free slot of the kind's table.
template <typename T> int32_t Sequence_Create(int32_t kind)
{
    // Claiming comes first because it supplies the number to store under. With slots 0 and 2 in
    // use the new structure gets 1, so a number the script kept from a destroyed structure may
    // later name a different one.
    const int32_t handle = DsTable_Claim(kind);
    DsTable_Store(kind, handle, new T());
    return handle;
}

// A freed slot reads as a bad handle, so a second destroy reports.
template <typename T> void Sequence_Destroy(int32_t kind, const RValue* args)
{
    const int32_t handle = ZkGI32(args, kArgHandle);
    // Called only for its check and its error report; the pointer itself is fetched again below
    // while the slot is being emptied.
    if (Sequence_Resolve<T>(kind, handle) == nullptr)
    {
        return;
    }
    // DsTable_Take returns an untyped pointer, and the cast back to T is needed for delete to run
    // the right destructor. The table no longer holds the structure by then, so no later lookup
    // can reach the deleted object.
    delete static_cast<T*>(DsTable_Take(kind, handle));
}

// Copy forms test the destination before reading the source.
template <typename T> void Sequence_Copy(int32_t kind, const RValue* args)
{
    // If both handles are bad, only the destination is reported, because the function returns
    // before it looks at the source. Both are looked up under the same kind, so a queue's number
    // cannot serve as the source for a stack.
    T* destination = Sequence_Resolve<T>(kind, ZkGI32(args, kArgHandle));
    if (destination == nullptr)
    {
        return;
    }
    T* source = Sequence_Resolve<T>(kind, ZkGI32(args, kArgSource));
    if (source == nullptr)
    {
        return;
    }
    // Reached only when both structures exist. The source keeps its own handle and stays in the
    // table.
    destination->Assign(source);
}

} // namespace

// Writes out the same parameter list as the macro in the header; the two must agree, or the
// definitions would become overloads of the declared functions.
#define ZK_SQ_HANDLER(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
// Quiets warnings about unused parameters. The last cast has no semicolon because the place of use
// supplies it. Handlers that do use argc write out their casts by hand instead.
#define ZK_SQ_UNUSED                                                                                                   \
    (void)self;                                                                                                        \
    (void)other;                                                                                                       \
    (void)argc

// ---- Stack ------------------------------------------------------------------

ZK_SQ_HANDLER(F_DsStackCreate)
{
    ZK_SQ_UNUSED;
    (void)args;
    Result_SetReal(result, Sequence_Create<CDS_Stack>(kDsKindStack));
}

ZK_SQ_HANDLER(F_DsStackDestroy)
{
    ZK_SQ_UNUSED;
    (void)result;
    Sequence_Destroy<CDS_Stack>(kDsKindStack, args);
}

ZK_SQ_HANDLER(F_DsStackClear)
{
    ZK_SQ_UNUSED;
    (void)result;
    // The pointer exists only inside the branch where it is not null. There is no else because
    // StackArg has already reported the bad handle.
    if (CDS_Stack* stack = StackArg(args, kArgHandle))
    {
        stack->Clear();
    }
}

ZK_SQ_HANDLER(F_DsStackCopy)
{
    ZK_SQ_UNUSED;
    (void)result;
    Sequence_Copy<CDS_Stack>(kDsKindStack, args);
}

ZK_SQ_HANDLER(F_DsStackSize)
{
    ZK_SQ_UNUSED;
    if (CDS_Stack* stack = StackArg(args, kArgHandle))
    {
        // On a bad handle this line is skipped and the result keeps what the caller put in it, not
        // a size of 0.
        Result_SetReal(result, stack->Size());
    }
}

ZK_SQ_HANDLER(F_DsStackEmpty)
{
    ZK_SQ_UNUSED;
    if (CDS_Stack* stack = StackArg(args, kArgHandle))
    {
        Result_SetReal(result, stack->Empty() ? 1.0 : 0.0);
    }
}

// The handle alone is an error even for a live stack.
ZK_SQ_HANDLER(F_DsStackPush)
{
    (void)self;
    (void)other;
    (void)result;
    // Looks in the table directly instead of through StackArg, which would report on its own. That
    // way a short call and a bad handle share the single report below.
    const int32_t handle = ZkGI32(args, kArgHandle);
    CDS_Stack* stack = static_cast<CDS_Stack*>(DsTable_Find(kDsKindStack, handle));
    if (argc < 2 || stack == nullptr)
    {
        RaiseRuntimeError("%s", kDsBadHandle);
        return;
    }
    // Pushes in call order, so the last argument ends on top: for a handle followed by 5, 6, 7,
    // argc is 4, i runs from 1 to 3, and 7 goes in last.
    for (int i = kArgValue; i < argc; ++i)
    {
        stack->Push(&args[i]);
    }
}

ZK_SQ_HANDLER(F_DsStackPop)
{
    ZK_SQ_UNUSED;
    if (CDS_Stack* stack = StackArg(args, kArgHandle))
    {
        // Pop writes the removed value straight into the result. False means there was nothing to
        // remove, and undefined is set in its place.
        if (!stack->Pop(&result))
        {
            Result_SetUndefined(result);
        }
    }
}

ZK_SQ_HANDLER(F_DsStackTop)
{
    ZK_SQ_UNUSED;
    if (CDS_Stack* stack = StackArg(args, kArgHandle))
    {
        Result_CopyOf(result, stack->Top());
    }
}

ZK_SQ_HANDLER(F_DsStackWrite)
{
    ZK_SQ_UNUSED;
    if (CDS_Stack* stack = StackArg(args, kArgHandle))
    {
        Result_TakeText(result, stack->WriteToString());
    }
}

ZK_SQ_HANDLER(F_DsStackRead)
{
    (void)self;
    (void)other;
    (void)result;
    // Text and flag are read before the handle is resolved, so a bad handle is reported only after
    // both have been converted.
    const char* text = ZkGS(args, kArgText);
    const bool legacy = Legacy_FromInt(argc, args);
    if (CDS_Stack* stack = StackArg(args, kArgHandle))
    {
        stack->ReadFromString(text, legacy);
    }
}

// ---- Queue ------------------------------------------------------------------

ZK_SQ_HANDLER(F_DsQueueCreate)
{
    ZK_SQ_UNUSED;
    (void)args;
    Result_SetReal(result, Sequence_Create<CDS_Queue>(kDsKindQueue));
}

ZK_SQ_HANDLER(F_DsQueueDestroy)
{
    ZK_SQ_UNUSED;
    (void)result;
    Sequence_Destroy<CDS_Queue>(kDsKindQueue, args);
}

ZK_SQ_HANDLER(F_DsQueueClear)
{
    ZK_SQ_UNUSED;
    (void)result;
    if (CDS_Queue* queue = QueueArg(args, kArgHandle))
    {
        queue->Clear();
    }
}

ZK_SQ_HANDLER(F_DsQueueCopy)
{
    ZK_SQ_UNUSED;
    (void)result;
    Sequence_Copy<CDS_Queue>(kDsKindQueue, args);
}

ZK_SQ_HANDLER(F_DsQueueSize)
{
    ZK_SQ_UNUSED;
    if (CDS_Queue* queue = QueueArg(args, kArgHandle))
    {
        Result_SetReal(result, queue->Size());
    }
}

ZK_SQ_HANDLER(F_DsQueueEmpty)
{
    ZK_SQ_UNUSED;
    if (CDS_Queue* queue = QueueArg(args, kArgHandle))
    {
        Result_SetReal(result, queue->Empty() ? 1.0 : 0.0);
    }
}

// Unlike the stack's push, the handle alone quietly does nothing.
ZK_SQ_HANDLER(F_DsQueueEnqueue)
{
    (void)self;
    (void)other;
    (void)result;
    // The handle is checked whatever the argument count, so a bad one is still reported when no
    // values follow it.
    CDS_Queue* queue = QueueArg(args, kArgHandle);
    if (queue == nullptr)
    {
        return;
    }
    // With argc 1 the loop starts at its own limit and adds nothing. A handle with three values
    // gives argc 4 and three calls, in the order written.
    for (int i = kArgValue; i < argc; ++i)
    {
        queue->Enqueue(&args[i]);
    }
}

ZK_SQ_HANDLER(F_DsQueueDequeue)
{
    ZK_SQ_UNUSED;
    if (CDS_Queue* queue = QueueArg(args, kArgHandle))
    {
        // Follows the stack's pop: the queue fills the result itself, and only a false return
        // leads to undefined.
        if (!queue->Dequeue(&result))
        {
            Result_SetUndefined(result);
        }
    }
}

ZK_SQ_HANDLER(F_DsQueueHead)
{
    ZK_SQ_UNUSED;
    if (CDS_Queue* queue = QueueArg(args, kArgHandle))
    {
        Result_CopyOf(result, queue->Head());
    }
}

ZK_SQ_HANDLER(F_DsQueueTail)
{
    ZK_SQ_UNUSED;
    if (CDS_Queue* queue = QueueArg(args, kArgHandle))
    {
        // Like Head, this only looks: the script gets a copy and the queue keeps its value.
        Result_CopyOf(result, queue->Tail());
    }
}

ZK_SQ_HANDLER(F_DsQueueWrite)
{
    ZK_SQ_UNUSED;
    if (CDS_Queue* queue = QueueArg(args, kArgHandle))
    {
        Result_TakeText(result, queue->WriteToString());
    }
}

ZK_SQ_HANDLER(F_DsQueueRead)
{
    (void)self;
    (void)other;
    (void)result;
    const char* text = ZkGS(args, kArgText);
    const bool legacy = Legacy_FromInt(argc, args);
    if (CDS_Queue* queue = QueueArg(args, kArgHandle))
    {
        queue->ReadFromString(text, legacy);
    }
}

// ---- Priority queue -----------------------------------------------------------

ZK_SQ_HANDLER(F_DsPriorityCreate)
{
    ZK_SQ_UNUSED;
    (void)args;
    // Handles are numbered per kind, so the same number can name a stack, a queue and a priority
    // queue at once; only the function called decides which is meant.
    Result_SetReal(result, Sequence_Create<CDS_Priority>(kDsKindPriority));
}

ZK_SQ_HANDLER(F_DsPriorityDestroy)
{
    ZK_SQ_UNUSED;
    (void)result;
    Sequence_Destroy<CDS_Priority>(kDsKindPriority, args);
}

ZK_SQ_HANDLER(F_DsPriorityClear)
{
    ZK_SQ_UNUSED;
    (void)result;
    if (CDS_Priority* priority = PriorityArg(args, kArgHandle))
    {
        priority->Clear();
    }
}

ZK_SQ_HANDLER(F_DsPriorityCopy)
{
    ZK_SQ_UNUSED;
    (void)result;
    Sequence_Copy<CDS_Priority>(kDsKindPriority, args);
}

ZK_SQ_HANDLER(F_DsPrioritySize)
{
    ZK_SQ_UNUSED;
    if (CDS_Priority* priority = PriorityArg(args, kArgHandle))
    {
        Result_SetReal(result, priority->Size());
    }
}

ZK_SQ_HANDLER(F_DsPriorityEmpty)
{
    ZK_SQ_UNUSED;
    if (CDS_Priority* priority = PriorityArg(args, kArgHandle))
    {
        Result_SetReal(result, priority->Empty() ? 1.0 : 0.0);
    }
}

ZK_SQ_HANDLER(F_DsPriorityAdd)
{
    ZK_SQ_UNUSED;
    (void)result;
    if (CDS_Priority* priority = PriorityArg(args, kArgHandle))
    {
        // Passes the addresses of the script's own arguments, value first. For ds_priority_add(q,
        // "a", 5) that is args[1] holding "a" and args[2] holding 5. There is no test of argc
        // here; the handler relies on the registered count of 3.
        priority->Add(&args[kArgValue], &args[kArgPriority]);
    }
}

ZK_SQ_HANDLER(F_DsPriorityChangePriority)
{
    ZK_SQ_UNUSED;
    (void)result;
    if (CDS_Priority* priority = PriorityArg(args, kArgHandle))
    {
        priority->ChangePriority(&args[kArgValue], &args[kArgPriority]);
    }
}

ZK_SQ_HANDLER(F_DsPriorityFindPriority)
{
    ZK_SQ_UNUSED;
    if (CDS_Priority* priority = PriorityArg(args, kArgHandle))
    {
        // Searches by value, not by position. A null from the lookup reaches the script as
        // undefined.
        Result_CopyOf(result, priority->FindPriority(&args[kArgValue]));
    }
}

ZK_SQ_HANDLER(F_DsPriorityDeleteValue)
{
    ZK_SQ_UNUSED;
    (void)result;
    if (CDS_Priority* priority = PriorityArg(args, kArgHandle))
    {
        priority->DeleteValue(&args[kArgValue]);
    }
}

ZK_SQ_HANDLER(F_DsPriorityDeleteMin)
{
    ZK_SQ_UNUSED;
    if (CDS_Priority* priority = PriorityArg(args, kArgHandle))
    {
        // The result is filled by DeleteMin alone. There is no fallback here as in the stack's
        // pop, so the method itself decides what the script receives.
        priority->DeleteMin(&result);
    }
}

ZK_SQ_HANDLER(F_DsPriorityFindMin)
{
    ZK_SQ_UNUSED;
    if (CDS_Priority* priority = PriorityArg(args, kArgHandle))
    {
        Result_CopyOf(result, priority->FindMin());
    }
}

ZK_SQ_HANDLER(F_DsPriorityDeleteMax)
{
    ZK_SQ_UNUSED;
    if (CDS_Priority* priority = PriorityArg(args, kArgHandle))
    {
        priority->DeleteMax(&result);
    }
}

ZK_SQ_HANDLER(F_DsPriorityFindMax)
{
    ZK_SQ_UNUSED;
    if (CDS_Priority* priority = PriorityArg(args, kArgHandle))
    {
        Result_CopyOf(result, priority->FindMax());
    }
}

ZK_SQ_HANDLER(F_DsPriorityWrite)
{
    ZK_SQ_UNUSED;
    if (CDS_Priority* priority = PriorityArg(args, kArgHandle))
    {
        Result_TakeText(result, priority->WriteToString());
    }
}

ZK_SQ_HANDLER(F_DsPriorityRead)
{
    (void)self;
    (void)other;
    (void)result;
    const char* text = ZkGS(args, kArgText);
    // The flag goes through Legacy_FromBool here and through Legacy_FromInt for stacks and queues.
    // The two are not interchangeable: the integer form treats -1 as unset because it is not above
    // 0.
    const bool legacy = Legacy_FromBool(argc, args);
    if (CDS_Priority* priority = PriorityArg(args, kArgHandle))
    {
        priority->ReadFromString(text, legacy);
    }
}
