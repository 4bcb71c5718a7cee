// The debugger's static description of the game (command 2): a header, the
// version section, then the code units, objects, scripts, names, rooms and
// timelines, each after its tag. Built on the thread that serves the
// debugger.
#include "Files/Debug/DebugGameData.h"

#include <cstdint>

#include "Files/Base/Console.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/CodeRecord.h"
#include "Files/Code/VM.h"
#include "Files/Debug/Breakpoints.h"
#include "Files/Debug/DebugCommands.h"
#include "Files/Debug/DebugGameDataInternal.h"
#include "Files/Debug/DebugWire.h"
#include "Files/Debug/Debugger.h"
#include "Files/Function/Function_OS.h"

namespace
{

// The version section's length: tag, length, system code.
constexpr uint32_t kVersionSectionLength = 16;

// The first section after the command word. Unlike the later sections, it carries its own length
// next to the tag.
void WriteVersion(IBuffer* reply)
{
    DebugWire_U32(reply, kDebugTagVersion);
    DebugWire_U32(reply, kVersionSectionLength);
    DebugWire_U32(reply, static_cast<uint32_t>(GetOsType()));
}

} // namespace

uint64_t DebugGame_CodeHandle(const CCode* code)
{
    // Each pointer on the way to the byte code is tested, so callers can pass the null of a
    // missing unit and get 0.
    if (code == nullptr || code->byteCode == nullptr || code->byteCode->code == nullptr)
        return 0;
    return Debug_CodeHandle(reinterpret_cast<const uint32_t*>(code->byteCode->code));
}

int32_t DebugGame_CodeIndex(const CCode* code)
{
    return code != nullptr ? code->index : -1;
}

void Debug_WriteCodeList(IBuffer* reply)
{
    // The list is walked once and the units are counted on the way, so the count's place is kept
    // here and filled in after the loop.
    const int countAt = DebugWire_BeginCount(reply);
    uint32_t written = 0;
    for (const CCode* code = Code_ListHead(); code != nullptr; code = code->next)
    {
        // Each unit goes out with its own index, so a reader need not rely on the order of the
        // list.
        DebugWire_U32(reply, static_cast<uint32_t>(code->index));
        Debug_WriteString(reply, code->name);
        ++written;
    }
    DebugWire_EndCount(reply, countAt, written);
    // The second figure is the buffer's m_Size, not the write position from which the packet
    // length is taken.
    g_pConsole->Output("%d code buffers added (%d)\n", static_cast<int>(written), static_cast<int>(reply->m_Size));
}

// Rewinds the reply, then writes the magic word, the length, the command and the sections in a
// fixed order. Each section writer starts where the one before it stopped, so a tag must stay
// directly before its writer. A null reply returns without sending.
void Debug_SendGameData(zkSocket* connection, IBuffer* reply)
{
    if (reply == nullptr)
        return;
    reply->Seek(kBufferSeekStart, 0);
    DebugWire_U32(reply, kDebugPacketMagicWord);
    const int lengthAt = DebugWire_BeginCount(reply);
    DebugWire_U32(reply, kDebugCmdGameData);
    WriteVersion(reply);
    DebugWire_U32(reply, kDebugTagCode);
    Debug_WriteCodeList(reply);
    DebugWire_U32(reply, kDebugTagObjects);
    Debug_WriteObjects(reply);
    DebugWire_U32(reply, kDebugTagScripts);
    Debug_WriteScripts(reply);
    DebugWire_U32(reply, kDebugTagNames);
    Debug_WriteNames(reply);
    DebugWire_U32(reply, kDebugTagRooms);
    Debug_WriteRoomCodes(reply);
    DebugWire_U32(reply, kDebugTagTimelines);
    Debug_WriteTimelines(reply);
    // As the reply was rewound to 0, the position now equals the bytes written, magic word and
    // length field included. It must be read after the last section and before the send.
    DebugWire_EndCount(reply, lengthAt, static_cast<uint32_t>(reply->m_Position));
    Debugger_Send(connection, reply);
}
