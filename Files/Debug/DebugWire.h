// The debugger's wire: little-endian primitives appended to a reply buffer,
// the value encoding, and the writers of the game's state (values, objects,
// instances, the call stack, globals, data structures, rooms, graphics,
// textures). Runs on the thread that serves the debugger.
//
// Handles: arrays, structs and code are sent as u64 handles (their
// addresses). A handle the debugger sends back is used only when it names a
// live object of the collector (Debug_LiveObject / Debug_LiveArray); anything
// else gets the not-found marker.
#pragma once

#include <cstdint>

class CInstance;
class IBuffer;
class RefDynamicArrayOfRValue;
class ZkObjectBase;
struct RValue;
struct VMExecState;

constexpr uint32_t kDebugNoData = 0xFFFFFFFFu;
constexpr int kDebugPageSize = 50;
constexpr int kDebugGridPageCells = 400;

// Primitives (each advances the write position).
void DebugWire_U8(IBuffer* buffer, uint32_t value);
void DebugWire_U16(IBuffer* buffer, uint32_t value);
void DebugWire_U32(IBuffer* buffer, uint32_t value);
void DebugWire_S32(IBuffer* buffer, int32_t value);
void DebugWire_F32(IBuffer* buffer, double value);
void DebugWire_F64(IBuffer* buffer, double value);
void DebugWire_U64(IBuffer* buffer, uint64_t value);
void DebugWire_Bytes(IBuffer* buffer, const void* bytes, int length);
// A u32 written from a double: negative numbers in two's complement.
void DebugWire_U32FromReal(IBuffer* buffer, double value);
// A patched count: BeginCount writes u32 0 and returns its position;
// EndCount writes `count` there and seeks back to the end.
int DebugWire_BeginCount(IBuffer* buffer);
void DebugWire_EndCount(IBuffer* buffer, int position, uint32_t count);

// Handles.
uint64_t Debug_ObjectHandle(const void* object);
ZkObjectBase* Debug_LiveObject(uint64_t handle);
RefDynamicArrayOfRValue* Debug_LiveArray(uint64_t handle);

// Writers.
void Debug_WriteString(IBuffer* buffer, const char* text);
void Debug_WriteShortString(IBuffer* buffer, const char* text);
void Debug_WriteValue(IBuffer* buffer, const RValue* value);
void Debug_WriteObjectRef(IBuffer* buffer, ZkObjectBase* object);
void Debug_WriteMembersById(IBuffer* buffer, ZkObjectBase* object, bool flag);
void Debug_WriteInstanceVariables(IBuffer* buffer, CInstance* instance, bool flag, int32_t idOffset);
void Debug_WriteMembersByName(IBuffer* buffer, ZkObjectBase* object, bool flag);
void Debug_WriteInstance(IBuffer* buffer, CInstance* instance);
void Debug_WriteGlobals(IBuffer* buffer, bool flag);
void Debug_WriteCallStack(IBuffer* buffer, VMExecState* state, bool flag);
void Debug_WriteState(IBuffer* buffer, int32_t flags);
void Debug_WriteSummary(IBuffer* buffer, int32_t flags);
void Debug_WriteDsList(IBuffer* buffer, int32_t index, int32_t start);
void Debug_WriteDsStack(IBuffer* buffer, int32_t index, int32_t start);
void Debug_WriteDsQueue(IBuffer* buffer, int32_t index, int32_t start);
void Debug_WriteDsPriority(IBuffer* buffer, int32_t index, int32_t start);
void Debug_WriteDsMap(IBuffer* buffer, int32_t index, int32_t start);
void Debug_WriteDsGrid(IBuffer* buffer, int32_t index, int32_t start);
void Debug_WriteDsTableSizes(IBuffer* buffer);
void Debug_WriteRoomInstances(IBuffer* buffer, bool flag);
void Debug_WriteGraphicsState(IBuffer* buffer, bool flag);
void Debug_WriteTextures(IBuffer* buffer, bool flag);
void Debug_WriteConsoleText(IBuffer* buffer);
void Debug_WritePendingError(IBuffer* buffer);
void Debug_WriteNoData(IBuffer* buffer);
// The empty text: error objects ask for call-stack text through it.
const char* GetCallStackText();

// interface settled
