// The dispatch of debugger requests: the command table, the reply frame of
// the read commands (magic, length patched last, command, sections), the
// ping and the breakpoint list.
#include "Files/Base/Console.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Debug/Breakpoints.h"
#include "Files/Debug/DebugCommandsInternal.h"
#include "Files/Debug/DebugGameData.h"
#include "Files/Debug/DebugWire.h"
#include "Files/Debug/Debugger.h"
#include "Files/Runner/GameHeader.h"
#include "Platform/MemoryManager.h"

#include <cstring>
#include <vector>

namespace
{

// Bytes of a breakpoint entry without its condition: u64 address, u32 on.
constexpr uint32_t kBreakpointEntryBytes = 12;

// The command is 0 when the header itself could not be read, since no command number is known
// then.
void Dropped(uint32_t command, const char* reason)
{
    g_pConsole->Output(kDebugRequestDroppedText, command, reason);
}

// Reads the four header words; false for a request shorter than them.
bool ReadHeader(DebugRequest* request, uint32_t* command)
{
    uint32_t magic = 0, headerWord = 0, length = 0;
    // The order of the reads is the wire order, and the && chain stops at the first word that is
    // not there. Only the command goes back to the caller; the other three words are read to move
    // past them.
    return request->ReadU32(&magic) && request->ReadU32(&headerWord) && request->ReadU32(&length) &&
           request->ReadU32(command);
}

// Magic, the length word to patch, the command (none for command 21).
int BeginReply(IBuffer* reply, uint32_t command)
{
    DebugWire_U32(reply, kDebugPacketMagicWord);
    // The place of the length word has to be kept until EndReplyAndSend, because the sections that
    // decide the length are still to be written.
    const int lengthAt = DebugWire_BeginCount(reply);
    DebugWire_U32(reply, command);
    return lengthAt;
}

void EndReplyAndSend(zkSocket* connection, IBuffer* reply, int lengthAt)
{
    // The length is the buffer's position after the last section, so it must be patched in after
    // all sections are written and before the send.
    DebugWire_EndCount(reply, lengthAt, static_cast<uint32_t>(reply->m_Position));
    Debugger_Send(connection, reply);
}

void Step(const uint8_t* packet, int length)
{
    DebugRequest request(packet, length);
    uint32_t command = 0;
    int32_t kind = 0;
    // The kind is compared only once it has been read, and both ends of the range are accepted.
    if (!ReadHeader(&request, &command) || !request.ReadS32(&kind) || kind < kDebuggerStepNone ||
        kind > kDebuggerStepOut)
    {
        Dropped(kDebugCmdStep, "bad step kind");
        return;
    }
    Debugger_Step(kind);
}

// One parsed list entry. The condition is borrowed from the request and is not freed through this
// struct; CopyCondition makes the block that can be handed on.
struct BreakpointEntry
{
    uint32_t* word; // null: the handle names no instruction start
    bool on;
    uint32_t conditionLength;
    const uint8_t* condition;
};

// Reads the whole list before anything changes, so that a list that does
// not fit the request changes nothing.
bool ReadBreakpoints(DebugRequest* request, std::vector<BreakpointEntry>* entries)
{
    uint32_t command = 0, count = 0;
    // The count is checked against the bytes left before it is used to reserve memory, so 10
    // entries need at least 120 bytes after the count.
    if (!ReadHeader(request, &command) || !request->ReadU32(&count) ||
        !Debug_CountFits(request, count, kBreakpointEntryBytes))
        return false;
    // With conditions, an entry also carries a length word and that many bytes. The check above
    // covers only the 12 fixed bytes, so the reads in the loop must still be tested.
    const bool withConditions = GameHeader_Get().majorVersion2;
    entries->reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        uint64_t handle = 0;
        uint32_t on = 0;
        BreakpointEntry entry = {nullptr, false, 0, nullptr};
        if (!request->ReadU64(&handle) || !request->ReadU32(&on))
            return false;
        if (withConditions &&
            (!request->ReadU32(&entry.conditionLength) || !request->ReadBytes(&entry.condition, entry.conditionLength)))
            return false;
        // A handle that resolves to null does not fail the list; the entry is kept and skipped
        // later.
        entry.word = Debug_CodeWordFromHandle(handle);
        entry.on = on != 0;
        entries->push_back(entry);
    }
    return true;
}

// Gives null for an entry that is switched off, for an empty condition and for a failed
// allocation.
uint8_t* CopyCondition(const BreakpointEntry& entry)
{
    if (!entry.on || entry.conditionLength == 0)
        return nullptr;
    // The block comes from the memory manager because the breakpoint table releases conditions
    // with ZK_FREE.
    auto* copy = static_cast<uint8_t*>(ZK_ALLOC(entry.conditionLength));
    if (copy != nullptr)
        std::memcpy(copy, entry.condition, entry.conditionLength);
    return copy;
}

} // namespace

bool Debug_CountFits(DebugRequest* request, uint32_t count, uint32_t itemBytes)
{
    // The product is taken in 64 bits. A count of 2147483648 with 12-byte items is 25769803776,
    // which is refused; in 32 bits it would wrap to 0 and pass.
    if (static_cast<uint64_t>(count) * itemBytes > static_cast<uint64_t>(request->Remaining()))
    {
        // Marking the request as failed lets Debugger_ReplyCommand drop the reply even when the
        // reader in between returns nothing.
        request->Fail();
        return false;
    }
    return true;
}

bool Debug_ReadSignedCount(DebugRequest* request, uint32_t itemBytes, int32_t* count)
{
    if (!request->ReadS32(count))
        return false;
    // Tested before the cast below, which would turn -1 into 4294967295.
    if (*count < 0)
    {
        request->Fail();
        return false;
    }
    return Debug_CountFits(request, uint32_t(*count), itemBytes);
}

// Only the header is read here. Handlers that need more get the whole packet and parse it again
// from the start. With a null reply the commands that answer are ignored, while pause, resume,
// step, breakpoints, restart and quit still act.
void ProcessDebugPacket(zkSocket* connection, IBuffer* reply, const uint8_t* packet, int length)
{
    DebugRequest request(packet, length);
    uint32_t command = 0;
    if (!ReadHeader(&request, &command))
    {
        Dropped(0, "shorter than its header");
        return;
    }
    switch (command)
    {
    case kDebugCmdGameData:
        if (reply != nullptr)
            Debug_SendGameData(connection, reply);
        return;
    case kDebugCmdPause:
        Debugger_SetPaused(true);
        return;
    case kDebugCmdResume:
        Debugger_SetPaused(false);
        return;
    case kDebugCmdStep:
        Step(packet, length);
        return;
    case kDebugCmdBreakpoints:
        Debugger_SetBreakpoints(packet, length);
        return;
    case kDebugCmdRestart:
        Debugger_RestartGame();
        return;
    case kDebugCmdPing:
        if (reply != nullptr)
            Debugger_ReplyPing(connection, reply);
        return;
    case kDebugCmdQuit:
        g_pConsole->Output("%s", kDebugQuitText);
        Debugger_Quit();
        return;
    case kDebugCmdDebugFile:
        if (reply != nullptr)
            Debug_SendZkDebug(connection, reply);
        return;
    case kDebugCmdStatus:
    case kDebugCmdInstances:
    case kDebugCmdStructs:
    case kDebugCmdWatches:
    case kDebugCmdState:
    case kDebugCmdArrays:
    case kDebugCmdDataStructures:
    case kDebugCmdBuffers:
    case kDebugCmdSetDsElement:
    case kDebugCmdTextures:
    case kDebugCmdMany:
        if (reply != nullptr)
            Debugger_ReplyCommand(command, connection, reply, packet, length);
        return;
    default:
        // Command 22 (the token) is taken before requests are dispatched.
        g_pConsole->Output(kDebugUnknownCommandText, static_cast<int>(command));
        return;
    }
}

void Debugger_ReplyCommand(uint32_t command, zkSocket* connection, IBuffer* reply, const uint8_t* packet, int length)
{
    DebugRequest request(packet, length);
    uint32_t headerCommand = 0;
    // The result can be ignored because ProcessDebugPacket has already read a header from the same
    // bytes; the call is needed to move the reader to the first argument.
    ReadHeader(&request, &headerCommand);
    const int lengthAt = BeginReply(reply, command);
    if (command == kDebugCmdMany)
    {
        int32_t count = 0;
        // Each sub-command takes at least its own word.
        if (request.ReadS32(&count) && count >= 0 && Debug_CountFits(&request, uint32_t(count), 4))
        {
            DebugWire_U32(reply, uint32_t(count));
            // Sub-commands share one reader, so each must consume exactly its own arguments for
            // the next to start in the right place. The first failure ends the loop.
            for (int32_t i = 0; i < count && !request.Failed(); ++i)
            {
                int32_t subCommand = 0;
                if (!request.ReadS32(&subCommand))
                    break;
                // The sub-command word goes in front of its section, and stays there alone if the
                // sub-command is unknown.
                DebugWire_U32(reply, uint32_t(subCommand));
                Debug_ReadCommand(uint32_t(subCommand), reply, &request);
            }
        }
        else
            request.Fail();
    }
    else
        Debug_ReadCommand(command, reply, &request);
    // Failure is tested after the sections are written, so a partly built reply may be in the
    // buffer; it is not sent.
    if (request.Failed())
    {
        Dropped(command, "a count, length or offset does not fit the request");
        return;
    }
    EndReplyAndSend(connection, reply, lengthAt);
}

// Writes one section without any frame. kDebugCmdMany is not a case here, so a batch inside a
// batch ends in the default branch and cannot recurse.
void Debug_ReadCommand(uint32_t subCommand, IBuffer* reply, DebugRequest* request)
{
    switch (subCommand)
    {
    case kDebugCmdStatus:
        Debug_ReadStatus(reply, request);
        return;
    case kDebugCmdInstances:
        Debug_ReadInstances(reply, request);
        return;
    case kDebugCmdStructs:
        Debug_ReadStructs(reply, request);
        return;
    case kDebugCmdWatches:
        Debug_ReadWatches(reply, request);
        return;
    case kDebugCmdState:
        Debug_ReadState(reply, request);
        return;
    case kDebugCmdArrays:
        Debug_ReadArrays(reply, request);
        return;
    case kDebugCmdDataStructures:
        Debug_ReadDataStructures(reply, request);
        return;
    case kDebugCmdPing:
        Debug_WriteNoData(reply);
        return;
    case kDebugCmdBuffers:
        Debug_ReadBuffers(reply, request);
        return;
    case kDebugCmdSetDsElement:
        Debug_SetDsElement(reply, request);
        return;
    case kDebugCmdTextures:
        Debug_ReadTextures(reply, request);
        return;
    default:
        g_pConsole->Output(kDebugUnknownSubCommandText, static_cast<int>(subCommand));
        return;
    }
}

void Debugger_ReplyPing(zkSocket* connection, IBuffer* reply)
{
    const int lengthAt = BeginReply(reply, kDebugCmdPing);
    Debug_WriteNoData(reply);
    EndReplyAndSend(connection, reply, lengthAt);
}

void Debugger_SetBreakpoints(const uint8_t* packet, int length)
{
    DebugRequest request(packet, length);
    std::vector<BreakpointEntry> entries;
    if (!ReadBreakpoints(&request, &entries))
    {
        Dropped(kDebugCmdBreakpoints, "the breakpoint list does not fit the request");
        return;
    }
    // Reached only when the whole list has been parsed, and also for an empty list.
    Debugger_SetBreakpointsReceived();
    // A handle that names no instruction start of live byte code is ignored.
    for (const BreakpointEntry& entry : entries)
    {
        if (entry.word == nullptr)
            continue;
        uint8_t* condition = CopyCondition(entry);
        // The length is forced to 0 when there is no copy, so a null condition never travels with
        // a nonzero length.
        Debugger_SetBreakpoint(entry.word, entry.on, condition != nullptr ? entry.conditionLength : 0, condition);
    }
}
