// Scaffolding: the debugger's wire writers are not built yet. Every function here
// stops the process; the branch that builds them deletes this file.
#include "Files/Debug/DebugWire.h"

#include <cstdlib>

namespace
{
// Because this does not return, functions such as Debug_ObjectHandle need no dummy result after
// the call. Taking the attribute away would leave them running off their end without a value,
// which is undefined behaviour if reached.
[[noreturn]] void Pending()
{
    // The process ends abnormally here, without unwinding the stack, so a caller cannot catch this
    // or carry on with a partly written buffer.
    std::abort();
}
} // namespace

void DebugWire_U8(IBuffer*, uint32_t)
{
    Pending();
}
void DebugWire_U16(IBuffer*, uint32_t)
{
    Pending();
}
void DebugWire_U32(IBuffer*, uint32_t)
{
    Pending();
}
void DebugWire_S32(IBuffer*, int32_t)
{
    Pending();
}
void DebugWire_F32(IBuffer*, double)
{
    Pending();
}
void DebugWire_F64(IBuffer*, double)
{
    Pending();
}
void DebugWire_U64(IBuffer*, uint64_t)
{
    Pending();
}
void DebugWire_Bytes(IBuffer*, const void*, int)
{
    Pending();
}
void DebugWire_U32FromReal(IBuffer*, double)
{
    Pending();
}
// Works as a pair with DebugWire_EndCount. BeginReply in DebugCommands.cpp keeps the int returned
// here, and EndReplyAndSend passes it back as the place of the length word once the length is
// known.
int DebugWire_BeginCount(IBuffer*)
{
    Pending();
}
void DebugWire_EndCount(IBuffer*, int, uint32_t)
{
    Pending();
}
uint64_t Debug_ObjectHandle(const void*)
{
    Pending();
}
// A handle that names nothing does not give null here: the call ends the process before the handle
// is looked at, so it cannot serve as a test for whether an object is alive.
ZkObjectBase* Debug_LiveObject(uint64_t)
{
    Pending();
}
RefDynamicArrayOfRValue* Debug_LiveArray(uint64_t)
{
    Pending();
}
void Debug_WriteString(IBuffer*, const char*)
{
    Pending();
}
void Debug_WriteShortString(IBuffer*, const char*)
{
    Pending();
}
void Debug_WriteValue(IBuffer*, const RValue*)
{
    Pending();
}
void Debug_WriteObjectRef(IBuffer*, ZkObjectBase*)
{
    Pending();
}
void Debug_WriteMembersById(IBuffer*, ZkObjectBase*, bool)
{
    Pending();
}
void Debug_WriteInstanceVariables(IBuffer*, CInstance*, bool, int32_t)
{
    Pending();
}
void Debug_WriteMembersByName(IBuffer*, ZkObjectBase*, bool)
{
    Pending();
}
void Debug_WriteInstance(IBuffer*, CInstance*)
{
    Pending();
}
void Debug_WriteGlobals(IBuffer*, bool)
{
    Pending();
}
void Debug_WriteCallStack(IBuffer*, VMExecState*, bool)
{
    Pending();
}
void Debug_WriteState(IBuffer*, int32_t)
{
    Pending();
}
void Debug_WriteSummary(IBuffer*, int32_t)
{
    Pending();
}
void Debug_WriteDsList(IBuffer*, int32_t, int32_t)
{
    Pending();
}
void Debug_WriteDsStack(IBuffer*, int32_t, int32_t)
{
    Pending();
}
void Debug_WriteDsQueue(IBuffer*, int32_t, int32_t)
{
    Pending();
}
void Debug_WriteDsPriority(IBuffer*, int32_t, int32_t)
{
    Pending();
}
void Debug_WriteDsMap(IBuffer*, int32_t, int32_t)
{
    Pending();
}
void Debug_WriteDsGrid(IBuffer*, int32_t, int32_t)
{
    Pending();
}
void Debug_WriteDsTableSizes(IBuffer*)
{
    Pending();
}
void Debug_WriteRoomInstances(IBuffer*, bool)
{
    Pending();
}
void Debug_WriteGraphicsState(IBuffer*, bool)
{
    Pending();
}
void Debug_WriteTextures(IBuffer*, bool)
{
    Pending();
}
void Debug_WriteConsoleText(IBuffer*)
{
    Pending();
}
void Debug_WritePendingError(IBuffer*)
{
    Pending();
}
void Debug_WriteNoData(IBuffer*)
{
    Pending();
}
const char* GetCallStackText()
{
    Pending();
}
