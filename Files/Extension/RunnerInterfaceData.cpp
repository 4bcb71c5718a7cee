// The runner interface's data-structure, buffer and event entries. Handles
// are checked here: a handle naming nothing adds, copies or clears nothing.
#include <cstring>

#include "Files/Buffer/BufferManager.h"
#include "Files/Code/SharedString.h"
#include "Files/Extension/RunnerInterface.h"
#include "Files/Extension/RunnerInterfaceSlots.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/IO/Async.h"
#include "Files/Run/Frame.h"
#include "Files/Run/Runner.h"
#include "Files/Support/DsList.h"
#include "Platform/Thread.h"

namespace
{

// Lets a native library work on maps, lists, buffers and events through integer handles. The map
// adds that take a value wrap it in an RValue where needed and meet in MapAdd, which checks the
// pointers, takes the data-structure lock and runs the add under a guard. A guarded call that
// raises leaves its error for the native call's caller and gives the library a fallback. Buffer
// contents are copied in and out under the frame's buffer mutex, while the last three functions
// work on the buffer object itself.
constexpr int32_t kUnknownBuffer = -1;

// False stands for three outcomes: a null key or value, an add that returned 0, and an add that
// raised. Only the last leaves a pending error.
bool MapAdd(int32_t map, const char* key, const RValue* value)
{
    if (key == nullptr || value == nullptr)
        return false;
    // Declared outside the guard, so the lock is still held while a raised error is caught and
    // kept, and is released on return either way.
    DsMutexScope lock;
    return RunnerInterface_Guard(false, [&] { return DsMap_AddValueUnchecked(map, key, value) != 0; });
}

} // namespace

void RunnerInterface_PostEvent(int32_t mapId, int eventKind)
{
    RunnerInterface_GuardVoid([&] { Async_PostEvent(mapId, eventKind); });
}

void RunnerInterface_PostEventWithBuffer(int32_t mapId, int32_t bufferId, int eventKind)
{
    RunnerInterface_GuardVoid([&] { Async_PostEventWithBuffer(mapId, bufferId, eventKind); });
}

bool RunnerInterface_DsMapAddReal(int32_t map, const char* key, double value)
{
    const RValue number = RValue_MakeReal(value);
    return MapAdd(map, key, &number);
}

bool RunnerInterface_DsMapAddString(int32_t map, const char* key, const char* text)
{
    // The number adapters pass a plain RValue; a text goes into a HeldValue, which lives until
    // MapAdd has returned.
    HeldValue value;
    RValue_InitString(&value.value, text);
    return MapAdd(map, key, &value.value);
}

bool RunnerInterface_DsMapAddInt64(int32_t map, const char* key, int64_t value)
{
    const RValue number = RValue_MakeInt64(value);
    return MapAdd(map, key, &number);
}

bool RunnerInterface_DsMapAddBool(int32_t map, const char* key, bool value)
{
    const RValue truth = RValue_MakeBool(value);
    return MapAdd(map, key, &truth);
}

bool RunnerInterface_DsMapAddValue(int32_t map, const char* key, const RValue* value)
{
    return MapAdd(map, key, value);
}

int32_t RunnerInterface_DsListCreate()
{
    // If the creation raises, the library gets kDsNoHandle.
    return RunnerInterface_Guard(kDsNoHandle, [] { return DsList_Create(); });
}

void RunnerInterface_DsMapAddList(int32_t map, const char* key, int32_t list)
{
    if (key != nullptr)
        RunnerInterface_GuardVoid([&] { DsMap_AddList(map, key, list); });
}

void RunnerInterface_DsListAddMap(int32_t list, int32_t map)
{
    RunnerInterface_GuardVoid([&] { DsList_AddMap(list, map); });
}

void RunnerInterface_DsMapClear(int32_t map)
{
    RunnerInterface_GuardVoid([&] { DsMap_Clear(map); });
}

void RunnerInterface_DsListClear(int32_t list)
{
    RunnerInterface_GuardVoid([&] { DsList_Clear(list); });
}

void RunnerInterface_DsListAddValue(int32_t list, const RValue* value)
{
    if (value == nullptr)
        return;
    // The lock spans both the lookup and the add. Taken only for the add, it would let another
    // thread remove the list after DsList_Find had returned its pointer.
    DsMutexScope lock;
    if (CDS_List* found = DsList_Find(list))
        RunnerInterface_GuardVoid([&] { found->Add(value); });
}

void RunnerInterface_DsMapDestroy(int32_t map)
{
    // An unknown handle ends here, so destroying a map twice does not reach DsMap_Destroy a second
    // time.
    if (DsMap_Get(map) != nullptr)
        RunnerInterface_GuardVoid([&] { DsMap_Destroy(map); });
}

// The copies run under the frame's buffer mutex, so another thread's copy
// never meets a buffer the frame is changing.
bool RunnerInterface_BufferGetContent(int32_t buffer, void** outBlock, int32_t* outLength)
{
    MutexLock lock(&g_pBufferMutex, kFrameMutexName);
    IBuffer* found = Buffer_Get(buffer);
    void* block = nullptr;
    int32_t length = 0;
    if (found != nullptr && found->m_pData != nullptr)
    {
        // The smaller of the two sizes bounds the copy: with 100 used of 256 it is 100 bytes, and
        // with a used size of 300 it is 256, so the memcpy stays inside the buffer's block.
        length = found->m_UsedSize < found->m_Size ? found->m_UsedSize : found->m_Size;
        if (length > 0)
        {
            block = Code_MemAlloc(size_t(length));
            memcpy(block, found->m_pData, size_t(length));
        }
        else
            length = 0;
    }
    // Each output may be null, and each one given is written on every path, with null and 0 when
    // there was nothing to copy.
    if (outBlock != nullptr)
        *outBlock = block;
    if (outLength != nullptr)
        *outLength = length;
    return found != nullptr;
}

int32_t RunnerInterface_BufferSetContent(int32_t buffer, int32_t offset, const void* bytes, int32_t length, bool grow,
                                         bool wrap)
{
    MutexLock lock(&g_pBufferMutex, kFrameMutexName);
    IBuffer* found = Buffer_Get(buffer);
    if (found == nullptr)
        return kUnknownBuffer;
    // The whole source is copied, from its position 0, to `offset` in the buffer. An error raised
    // on the way gives the same -1 as an unknown handle, but also stays pending.
    return RunnerInterface_Guard(kUnknownBuffer, [&]
                                 { return found->CopyMemory(bytes, length, 0, length, offset, grow, wrap, false); });
}

int32_t RunnerInterface_BufferCreate(int32_t size, int32_t type, int32_t alignment)
{
    return RunnerInterface_Guard(kBufferNoIndex, [&] { return Buffer_Create(size, type, alignment); });
}

IBuffer* RunnerInterface_BufferOfIndex(int32_t buffer)
{
    return Buffer_Get(buffer);
}

int32_t RunnerInterface_BufferPosition(IBuffer* buffer)
{
    // Null is accepted here and in BufferData, so the result of BufferOfIndex can be passed on
    // without a check.
    return buffer != nullptr ? buffer->m_Position : 0;
}

void* RunnerInterface_BufferData(IBuffer* buffer)
{
    return buffer != nullptr ? buffer->m_pData : nullptr;
}
