// Shared by the debugger's command files: the sub-command readers, the
// watch evaluation and the line a dropped request leaves.
#pragma once

#include "Files/Debug/DebugCommands.h"

#include <cstdint>

class IBuffer;

// Printed (with the command and the reason) for a request that failed a
// check; nothing is sent for it.
constexpr const char* kDebugRequestDroppedText = "Debugger request %u dropped: %s\n";
constexpr const char* kDebugUnknownCommandText = "ProcessDebugPacket called with unknown command %d\n";
constexpr const char* kDebugUnknownSubCommandText = "Debug_ReadCommand: unknown command %d\n";
constexpr const char* kDebugQuitText = "Got Debugger quit command\n";
// A buffer page: 1 KB.
constexpr int32_t kDebugBufferPageSize = 1024;
// The value type of an element set that carries a string (else an f64).
constexpr uint32_t kDebugSetValueString = 1;
// The data-structure kinds of the wire (sub-commands 13 and 17).
enum DebugDsKind : uint32_t
{
    kDebugDsList = 0,
    kDebugDsMap = 1,
    kDebugDsStack = 2,
    kDebugDsQueue = 3,
    kDebugDsPriority = 4,
    kDebugDsGrid = 5,
};

// Sub-commands (each reads its arguments and writes its section; a failed
// check fails the request).
void Debug_ReadStatus(IBuffer* reply, DebugRequest* request);
void Debug_ReadInstances(IBuffer* reply, DebugRequest* request);
void Debug_ReadStructs(IBuffer* reply, DebugRequest* request);
void Debug_ReadWatches(IBuffer* reply, DebugRequest* request);
void Debug_ReadState(IBuffer* reply, DebugRequest* request);
void Debug_ReadArrays(IBuffer* reply, DebugRequest* request);
void Debug_ReadDataStructures(IBuffer* reply, DebugRequest* request);
void Debug_ReadBuffers(IBuffer* reply, DebugRequest* request);
void Debug_SetDsElement(IBuffer* reply, DebugRequest* request);
void Debug_ReadTextures(IBuffer* reply, DebugRequest* request);

// Drops the root of the instance that runs expressions while no byte code
// runs (the collector frees it); the next evaluation makes a new one.
void Debug_ReleaseScratchInstance();

// A count of items of at least `itemBytes` bytes each that the rest of the
// request can hold; false (and the request failed) otherwise.
bool Debug_CountFits(DebugRequest* request, uint32_t count, uint32_t itemBytes);
// Reads an s32 count of such items; false (and the request failed) when it
// is missing, negative or more than the rest of the request can hold.
bool Debug_ReadSignedCount(DebugRequest* request, uint32_t itemBytes, int32_t* count);
// Used bytes as the status and state replies send them: the memory figure
// less the debugger's own buffers.
void Debug_WriteMemoryFigures(IBuffer* reply);
