// The read sub-commands: status, instances, structs, state, arrays, data
// structures and buffers. Each reads its arguments from the request and
// writes its section; counts are checked against the request before any
// item is read, and handles go through the live-object checks.
#include "Files/Buffer/BufferManager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Array.h"
#include "Files/Code/Instance.h"
#include "Files/Debug/DebugCommandsInternal.h"
#include "Files/Debug/DebugWire.h"
#include "Files/Debug/Debugger.h"
#include "Files/Debug/Profiler.h"
#include "Files/Run/Frame.h"
#include "Files/Runner/GameHeader.h"

#include <algorithm>
#include <cstring>

namespace
{

// Status flags.
constexpr int32_t kStatusFlagProfile = 0x01;
// Works in reverse: setting the bit turns the frame wait off.
constexpr int32_t kStatusFlagNoFrameWait = 0x02;
// Request bytes per item.
constexpr uint32_t kInstanceItemBytes = 4;
// One 64-bit handle.
constexpr uint32_t kStructItemBytes = 8;
// A 64-bit handle and a 32-bit start.
constexpr uint32_t kArrayItemBytes = 12;
// Kind, index and start, 32 bits each.
constexpr uint32_t kDsItemBytes = 12;
// Index and page, 32 bits each.
constexpr uint32_t kBufferItemBytes = 8;

// Selects the form of the status reply: the list of frame rates and the messages are sent only
// when this is true.
bool NewerGameData()
{
    return GameHeader_Get().majorVersion2;
}

// Older game data gets one average. Newer data gets a count, that many rates and the current FPS,
// after which the stored rates are cleared so that the next status starts afresh.
void WriteFrameRates(IBuffer* reply)
{
    if (!NewerGameData())
    {
        DebugWire_S32(reply, Debugger_TakeAverageRate());
        return;
    }
    const float* rates = nullptr;
    const int count = Debugger_FrameRates(&rates);
    DebugWire_U32(reply, uint32_t(count));
    for (int i = 0; i < count; ++i)
        DebugWire_F32(reply, rates[i]);
    DebugWire_S32(reply, Frame_GetFPS());
    Debugger_ClearFrameRates();
}

void WriteMessages(IBuffer* reply)
{
    const int count = Debug_MessageCount();
    const DebuggerMessage* messages = Debug_Messages();
    DebugWire_U16(reply, uint32_t(count));
    for (int i = 0; i < count; ++i)
    {
        const char* text = messages[i].text != nullptr ? messages[i].text : "";
        // The length counts the ending NUL: "ab" is sent as 3 bytes, and a null text as an empty
        // one of 1 byte.
        const int length = int(std::strlen(text)) + 1;
        DebugWire_U16(reply, messages[i].type);
        DebugWire_U32(reply, uint32_t(length));
        DebugWire_Bytes(reply, text, length);
    }
    // Must come after the loop, which still reads the stored texts. Freeing them here means that a
    // message goes out in one status reply only.
    Debug_FreeMessages();
}

// The page of a buffer: page x 1 KB, moved down to the start of the last
// kilobyte when at or past the size; the length clamped to 0 .. 1 KB.
void BufferPage(int32_t size, uint32_t page, int32_t* offset, int32_t* length)
{
    // Worked out in 64 bits, as a large page number times 1024 would overflow 32. With size 2500,
    // page 1 gives offset 1024 and length 1024; page 5 starts past the end, so it moves back to
    // 2048 with length 452. An empty buffer gives 0 and 0.
    int64_t start = int64_t(page) * kDebugBufferPageSize;
    if (start >= size)
        start = size > 0 ? int64_t((size - 1) / kDebugBufferPageSize) * kDebugBufferPageSize : 0;
    *offset = int32_t(start);
    *length = int32_t(std::clamp<int64_t>(size - start, 0, kDebugBufferPageSize));
}

void WriteBuffer(IBuffer* reply, int32_t index, uint32_t page)
{
    IBuffer* buffer = Buffer_Get(index);
    // The reply is not accepted as its own subject: each write to it would change the size and
    // position being reported.
    if (buffer == nullptr || buffer == reply)
    {
        Debug_WriteNoData(reply);
        return;
    }
    int32_t offset = 0, length = 0;
    BufferPage(buffer->m_Size, page, &offset, &length);
    DebugWire_U32(reply, uint32_t(buffer->m_Size));
    DebugWire_U32(reply, uint32_t(buffer->m_Type));
    DebugWire_U32(reply, uint32_t(buffer->m_Alignment));
    DebugWire_U32(reply, uint32_t(buffer->m_Position));
    // The offset actually used, which differs from the requested page when that page lay past the
    // end.
    DebugWire_U32(reply, uint32_t(offset));
    DebugWire_U32(reply, uint32_t(length));
    if (length > 0 && buffer->m_pData != nullptr)
        DebugWire_Bytes(reply, buffer->m_pData + offset, length);
}

void WriteDsPage(IBuffer* reply, uint32_t kind, int32_t index, int32_t start)
{
    switch (kind)
    {
    case kDebugDsList:
        Debug_WriteDsList(reply, index, start);
        break;
    case kDebugDsMap:
        Debug_WriteDsMap(reply, index, start);
        break;
    case kDebugDsStack:
        Debug_WriteDsStack(reply, index, start);
        break;
    case kDebugDsQueue:
        Debug_WriteDsQueue(reply, index, start);
        break;
    case kDebugDsPriority:
        Debug_WriteDsPriority(reply, index, start);
        break;
    case kDebugDsGrid:
        Debug_WriteDsGrid(reply, index, start);
        break;
    // An unknown kind adds nothing, so its item consists only of the fields the caller has already
    // written.
    default:
        break;
    }
}

} // namespace

void Debug_WriteMemoryFigures(IBuffer* reply)
{
    int32_t used = 0;
    int64_t freeBytes = 0;
    Debug_GetMemoryFigures(&used, &freeBytes);
    // The debugger's share is the forward capacity, the reply's whole size and the server buffer,
    // summed in 64 bits. With 1000000 bytes used and a share of 300000, the figure sent is 700000.
    const int64_t own = int64_t(Debug_ForwardCapacity()) + reply->m_Size + Debugger_ServerBufferSize();
    DebugWire_U32(reply, uint32_t(int64_t(used) - own));
    DebugWire_U64(reply, uint64_t(freeBytes));
}

void Debug_ReadStatus(IBuffer* reply, DebugRequest* request)
{
    uint32_t tag = 0;
    int32_t flags = 0;
    // Both arguments are read before anything is written, so a short request adds nothing to the
    // reply.
    if (!request->ReadU32(&tag) || !request->ReadS32(&flags))
        return;
    DebugWire_U32(reply, Debugger_IsPaused() ? 1 : 0);
    // Sent back exactly as it was received.
    DebugWire_U32(reply, tag);
    WriteFrameRates(reply);
    Debug_WriteMemoryFigures(reply);
    if (NewerGameData())
        WriteMessages(reply);
    Debug_WriteConsoleText(reply);
    // Both switches are set anew by every status request, so a clear bit undoes an earlier one.
    // Flags 1 turn profiling and the frame wait on; flags 2 turn both off; flags 3 profile without
    // the wait. They take effect before the profiler's data is written.
    Profiler_SetEnabled((flags & kStatusFlagProfile) != 0);
    Debugger_SetFrameWait((flags & kStatusFlagNoFrameWait) == 0);
    Profiler_WriteData(reply);
}

void Debug_ReadInstances(IBuffer* reply, DebugRequest* request)
{
    uint32_t count = 0;
    // Ten ids need 40 more bytes in the request. Since this has been checked, the reads in the
    // loop can ignore their results.
    if (!request->ReadU32(&count) || !Debug_CountFits(request, count, kInstanceItemBytes))
        return;
    DebugWire_U32(reply, count);
    for (uint32_t i = 0; i < count; ++i)
    {
        int32_t id = 0;
        request->ReadS32(&id);
        DebugWire_U32(reply, uint32_t(id));
        // Negative ids are not looked up and are reported as not found. The 0 that follows the id
        // then ends the item, so a reader must test it before expecting instance data.
        CInstance* instance = id >= 0 ? g_InstanceIdMap.Find(id) : nullptr;
        DebugWire_U32(reply, instance != nullptr ? 1 : 0);
        if (instance != nullptr)
            Debug_WriteInstance(reply, instance);
    }
}

void Debug_ReadStructs(IBuffer* reply, DebugRequest* request)
{
    uint32_t count = 0;
    if (!request->ReadU32(&count) || !Debug_CountFits(request, count, kStructItemBytes))
        return;
    DebugWire_U32(reply, count);
    for (uint32_t i = 0; i < count; ++i)
    {
        uint64_t handle = 0;
        request->ReadU64(&handle);
        DebugWire_U64(reply, handle);
        // The handle is a plain number from the request, perhaps of an object that has since gone,
        // so it is looked up among the live objects before it is used as a pointer.
        ZkObjectBase* object = Debug_LiveObject(handle);
        DebugWire_U32(reply, object != nullptr ? 1 : 0);
        if (object != nullptr)
            Debug_WriteMembersByName(reply, object, true);
    }
}

void Debug_ReadState(IBuffer* reply, DebugRequest* request)
{
    int32_t flags = 0;
    if (!request->ReadS32(&flags))
        return;
    // Read once, so the flag sent and the branch taken agree. While the game runs, the reply holds
    // just the summary; the memory figures and full state are sent only when it is paused.
    const bool paused = Debugger_IsPaused();
    DebugWire_U32(reply, paused ? 1 : 0);
    if (!paused)
    {
        Debug_WriteSummary(reply, flags);
        return;
    }
    Debug_WriteMemoryFigures(reply);
    Debug_WriteState(reply, flags);
}

void Debug_ReadArrays(IBuffer* reply, DebugRequest* request)
{
    uint32_t count = 0;
    if (!request->ReadU32(&count) || !Debug_CountFits(request, count, kArrayItemBytes))
        return;
    DebugWire_U32(reply, count);
    for (uint32_t i = 0; i < count; ++i)
    {
        uint64_t handle = 0;
        int32_t start = 0; // read and not used
        request->ReadU64(&handle);
        request->ReadS32(&start);
        RefDynamicArrayOfRValue* array = Debug_LiveArray(handle);
        // An unknown handle or an array without elements counts as length 0. The item keeps its
        // layout and no value is read.
        const int32_t length = array != nullptr && array->elements != nullptr ? array->length : 0;
        DebugWire_U64(reply, handle);
        // The length goes out twice with a 0 between, followed by all the elements from the first
        // one on.
        DebugWire_U32(reply, uint32_t(length));
        DebugWire_U32(reply, 0);
        DebugWire_U32(reply, uint32_t(length));
        for (int32_t e = 0; e < length; ++e)
            Debug_WriteValue(reply, &array->elements[e]);
    }
}

void Debug_ReadDataStructures(IBuffer* reply, DebugRequest* request)
{
    uint32_t count = 0;
    if (!request->ReadU32(&count) || !Debug_CountFits(request, count, kDsItemBytes))
        return;
    DebugWire_U32(reply, count);
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t kind = 0, index = 0;
        int32_t start = 0;
        request->ReadU32(&kind);
        request->ReadU32(&index);
        request->ReadS32(&start);
        DebugWire_U32(reply, kind);
        DebugWire_U32(reply, index);
        // A negative start is shown as 0 in the reply.
        DebugWire_U32(reply, uint32_t(start < 0 ? 0 : start));
        WriteDsPage(reply, kind, int32_t(index), start);
    }
}

void Debug_ReadBuffers(IBuffer* reply, DebugRequest* request)
{
    int32_t count = 0;
    // This count is signed, so the helper also refuses negative values before the cast below could
    // turn one into a huge number.
    if (!Debug_ReadSignedCount(request, kBufferItemBytes, &count))
        return;
    DebugWire_U32(reply, uint32_t(count));
    for (int32_t i = 0; i < count; ++i)
    {
        int32_t index = 0;
        uint32_t page = 0;
        request->ReadS32(&index);
        request->ReadU32(&page);
        // The index is written even when no such buffer exists, so a reader can tell which item
        // the no-data mark belongs to.
        DebugWire_U32(reply, uint32_t(index));
        WriteBuffer(reply, index, page);
    }
}
