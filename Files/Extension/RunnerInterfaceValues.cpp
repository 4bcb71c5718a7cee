// The runner interface's console, memory, value and struct entries.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/Calls.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/Script.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/ZkObjectBase.h"
#include "Files/Extension/RunnerInterface.h"
#include "Files/Extension/RunnerInterfaceSlots.h"

namespace
{

// Struct members set through the interface carry no property bits.
constexpr uint32_t kStructMemberFlags = 0;

// The console writes at most kConsoleBufferSize - 1 characters per call.
constexpr size_t kConsoleChunk = kConsoleBufferSize - 1;

// Drops the reference a value holds, if its kind has one, and leaves it undefined, so a second
// release finds nothing to drop. The kind is read first, so the value must already be initialised:
// raw memory could look like a reference.
void ReleaseInto(RValue* value)
{
    if (RValue_IsRefKind(RValue_Kind(value)))
        RValue_DropRef(value);
    *value = RValue_MakeUndefined();
}

// Gives the object behind a struct value, or null for a null value, another kind or an empty
// pointer. The StructAdd entries rely on that null to do nothing. No reference is taken here, so
// the pointer is good only while the value keeps its object.
ZkObjectBase* StructOf(RValue* value)
{
    if (value == nullptr || RValue_Kind(value) != kRValueObject || value->ptr == nullptr)
        return nullptr;
    return static_cast<ZkObjectBase*>(value->ptr);
}

// Writes a text of any length through the console in whole pieces.
void OutputLong(const char* text, size_t length)
{
    // One character more than a chunk, for the terminator added to each piece.
    char piece[kConsoleChunk + 1];
    for (size_t start = 0; start < length; start += kConsoleChunk)
    {
        // The last piece takes what is left: with a chunk of n, a text of 2n + 5 characters goes
        // out as n, n and 5. A length of 0 writes nothing.
        const size_t count = length - start < kConsoleChunk ? length - start : kConsoleChunk;
        memcpy(piece, text + start, count);
        piece[count] = '\0';
        // The text goes through "%s" because it is already formatted; a percent sign in it would
        // otherwise be read as a directive.
        g_pConsole->Output("%s", piece);
    }
}

} // namespace

void RunnerInterface_DebugOutput(const char* format, ...)
{
    if (format == nullptr)
        return;
    char text[kRunnerInterfaceConsoleBufferSize];
    va_list args;
    va_start(args, format);
    // vsnprintf stops at the buffer size and still terminates the text, so an overlong line loses
    // its end instead of overrunning the buffer.
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    g_pConsole->Output("%s", text);
}

void RunnerInterface_ReleaseOutput(const char* format, ...)
{
    if (format == nullptr)
        return;
    va_list args;
    va_start(args, format);
    va_list measure;
    // The text is formatted twice, once to measure and once to write. A va_list cannot be reused
    // after vsnprintf has walked it, so the measuring pass gets its own copy.
    va_copy(measure, args);
    // With a null buffer of size 0 nothing is written; the result is the full length without the
    // terminator, or negative when formatting fails.
    const int length = vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    // An empty text and a failed measurement both end here with no output and no allocation.
    if (length > 0)
    {
        char* text = static_cast<char*>(Code_MemAlloc(size_t(length) + 1));
        vsnprintf(text, size_t(length) + 1, format, args);
        // The console limits each call, so a long text has to be sent in pieces.
        OutputLong(text, size_t(length));
        Code_MemFree(text);
    }
    va_end(args);
}

void RunnerInterface_ShowMessage(const char* text)
{
    ShowMessage(text != nullptr ? text : "");
}

void RunnerInterface_RaiseError(const char* format, ...)
{
    char text[kRuntimeErrorMessageSize];
    // Needed for a null format, which skips vsnprintf: the error is then still raised, with an
    // empty message.
    text[0] = '\0';
    if (format != nullptr)
    {
        va_list args;
        va_start(args, format);
        vsnprintf(text, sizeof(text), format, args);
        va_end(args);
    }
    // The message is complete before the guard is entered, and "%s" keeps percent signs in it from
    // being formatted again.
    RunnerInterface_GuardVoid([&] { RaiseRuntimeError("%s", text); });
}

// The allocator reports a failed allocation as a runtime error.
void* RunnerInterface_MemAlloc(size_t size)
{
    return RunnerInterface_Guard(static_cast<void*>(nullptr), [&] { return Code_MemAlloc(size); });
}

void* RunnerInterface_MemRealloc(void* block, size_t size)
{
    return RunnerInterface_Guard(static_cast<void*>(nullptr), [&] { return Code_MemRealloc(block, size); });
}

char* RunnerInterface_StringDuplicate(const char* text)
{
    return RunnerInterface_Guard(static_cast<char*>(nullptr), [&] { return String_Duplicate(text); });
}

bool RunnerInterface_ReadBool(const RValue* args, int index)
{
    return RunnerInterface_Guard(false, [&] { return ZkGB(args, index); });
}

float RunnerInterface_ReadFloat(const RValue* args, int index)
{
    return RunnerInterface_Guard(0.0f, [&] { return ZkGF(args, index); });
}

double RunnerInterface_ReadReal(const RValue* args, int index)
{
    return RunnerInterface_Guard(0.0, [&] { return ZkGR(args, index); });
}

int32_t RunnerInterface_ReadInt32(const RValue* args, int index)
{
    return RunnerInterface_Guard(int32_t(0), [&] { return ZkGI32(args, index); });
}

uint32_t RunnerInterface_ReadUint32(const RValue* args, int index)
{
    return RunnerInterface_Guard(uint32_t(0), [&] { return ZkGU32(args, index); });
}

int64_t RunnerInterface_ReadInt64(const RValue* args, int index)
{
    return RunnerInterface_Guard(int64_t(0), [&] { return ZkGI64(args, index); });
}

void* RunnerInterface_ReadPointer(const RValue* args, int index)
{
    return RunnerInterface_Guard(static_cast<void*>(nullptr), [&] { return ZkGPtr(args, index); });
}

int32_t RunnerInterface_ReadNumberOrPointer(const RValue* args, int index)
{
    // The value given to the guard is -1 here, not the zero, false or null of the other argument
    // readers.
    return RunnerInterface_Guard(int32_t(-1), [&] { return ZkGNumberOrPtr(args, index); });
}

const char* RunnerInterface_ReadString(const RValue* args, int index)
{
    return RunnerInterface_Guard(static_cast<const char*>(nullptr), [&] { return ZkGS(args, index); });
}

bool RunnerInterface_ToBool(const RValue* value)
{
    return RunnerInterface_Guard(false, [&] { return RValue_ToBool(value); });
}

double RunnerInterface_ToReal(const RValue* value)
{
    // Null is answered here, and a real is read straight from its field, so only the other kinds
    // go through the guarded conversion.
    if (value == nullptr)
        return 0.0;
    if (RValue_Kind(value) == kRValueReal)
        return value->val;
    return RunnerInterface_Guard(0.0, [&] { return RValue_ToReal(value); });
}

intptr_t RunnerInterface_ToPointer(const RValue* value)
{
    return RunnerInterface_Guard(intptr_t(0), [&] { return RValue_ToPointer(value); });
}

int64_t RunnerInterface_ToInt64(const RValue* value)
{
    return RunnerInterface_Guard(int64_t(0), [&] { return RValue_ToInt64(value); });
}

int32_t RunnerInterface_ToInt32(const RValue* value)
{
    return RunnerInterface_Guard(int32_t(0), [&] { return RValue_ToInt32(value); });
}

int32_t RunnerInterface_Hash(const RValue* value)
{
    return RunnerInterface_Guard(int32_t(0), [&] { return RValue_Hash(value); });
}

bool RunnerInterface_SetSlot(RValue* slot, const RValue* value, ZkObjectBase* owner, int32_t index)
{
    return RunnerInterface_Guard(false, [&] { return Variable_SetSlot(slot, value, owner, index); });
}

bool RunnerInterface_GetSlot(RValue* out, RValue* slot, ZkObjectBase* owner, int32_t index, bool forWrite, bool grow)
{
    return RunnerInterface_Guard(false, [&] { return Variable_GetSlot(out, slot, owner, index, forWrite, grow); });
}

void RunnerInterface_CopyValue(RValue* destination, const RValue* source)
{
    // Copying a value onto itself is skipped, so the assignment never has to release the value it
    // is about to read.
    if (destination == nullptr || source == nullptr || destination == source)
        return;
    RunnerInterface_GuardVoid([&] { RValue_Assign(destination, source); });
}

uint32_t RunnerInterface_ValueKind(const RValue* value)
{
    // A null pointer reports the undefined kind, in line with RunnerInterface_KindName.
    return value != nullptr ? RValue_Kind(value) : uint32_t(kRValueUndefined);
}

void RunnerInterface_FreeValue(RValue* value)
{
    if (value != nullptr)
        ReleaseInto(value);
}

void RunnerInterface_SetString(RValue* value, const char* text)
{
    if (value != nullptr)
        RunnerInterface_GuardVoid([&] { RValue_SetString(value, text); });
}

void RunnerInterface_MakeRealArray(RValue* result, int32_t count, const double* numbers)
{
    if (result == nullptr)
        return;
    // The old content is released before the array is made, so `result` must hold an initialised
    // value, even if only undefined.
    ReleaseInto(result);
    RefDynamicArrayOfRValue* array = Array_New();
    // Null `numbers` or a count of 0 or less skips the loop, and `result` becomes an empty array,
    // not undefined.
    for (int32_t i = 0; numbers != nullptr && i < count; ++i)
    {
        const RValue number = RValue_MakeReal(numbers[i]);
        Array_PushValue(array, &number);
    }
    *result = RValue_MakeKind(kRValueArray);
    // The pointer is set last because the assignment before it replaces the whole value.
    result->ptr = array;
}

int32_t RunnerInterface_ScriptFindByName(const char* name)
{
    return name != nullptr ? Script_FindByName(name) : -1;
}

bool RunnerInterface_FunctionFindByName(const char* name, int32_t* id)
{
    // Starting from kFunctionIdNone means `*id` gets a defined value even when the lookup stores
    // nothing.
    int32_t found = kFunctionIdNone;
    const bool known = Function_FindByName(name, &found);
    // `id` may be null when the caller only wants to know whether the name exists.
    if (id != nullptr)
        *id = found;
    return known;
}

const char* RunnerInterface_KindName(const RValue* value)
{
    // A local undefined value takes the place of a null pointer, so the caller gets that kind's
    // name.
    const RValue undefined = RValue_MakeUndefined();
    return RValue_KindName(value != nullptr ? value : &undefined);
}

void RunnerInterface_StructCreate(RValue* value)
{
    if (value == nullptr)
        return;
    // Releasing first keeps the old reference from being lost when the new struct is written over
    // it. The same rule applies as for arrays: the value must be initialised before the call.
    ReleaseInto(value);
    RunnerInterface_GuardVoid([&] { RValue_NewStruct(value); });
}

void RunnerInterface_StructAddBool(RValue* structure, const char* name, bool value)
{
    // The object is looked up once and tested together with the name, so a wrong kind or a null
    // name is a silent no-op, not an error. The other StructAdd entries follow the same pattern.
    if (ZkObjectBase* object = StructOf(structure); object != nullptr && name != nullptr)
        RunnerInterface_GuardVoid([&] { object->SetMemberBool(name, value, kStructMemberFlags); });
}

void RunnerInterface_StructAddReal(RValue* structure, const char* name, double value)
{
    if (ZkObjectBase* object = StructOf(structure); object != nullptr && name != nullptr)
        RunnerInterface_GuardVoid([&] { object->SetMemberReal(name, value, kStructMemberFlags); });
}

void RunnerInterface_StructAddInt(RValue* structure, const char* name, int32_t value)
{
    if (ZkObjectBase* object = StructOf(structure); object != nullptr && name != nullptr)
        RunnerInterface_GuardVoid([&] { object->SetMemberInt(name, value, kStructMemberFlags); });
}

void RunnerInterface_StructAddValue(RValue* structure, const char* name, const RValue* value)
{
    // Here the member's value arrives by pointer, so it is tested for null as well.
    if (ZkObjectBase* object = StructOf(structure); object != nullptr && name != nullptr && value != nullptr)
        RunnerInterface_GuardVoid([&] { object->SetMemberValue(name, value, kStructMemberFlags); });
}

void RunnerInterface_StructAddString(RValue* structure, const char* name, const char* text)
{
    // Only the object and the name are tested; `text` is handed to SetMemberString as it came.
    if (ZkObjectBase* object = StructOf(structure); object != nullptr && name != nullptr)
        RunnerInterface_GuardVoid([&] { object->SetMemberString(name, text, kStructMemberFlags); });
}
