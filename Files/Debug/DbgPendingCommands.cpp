// Scaffolding: the debugger's commands are not built yet. Every function here
// stops the process; the branch that builds them deletes this file.
#include "Files/Debug/DebugCommands.h"

#include <cstdlib>

namespace
{
[[noreturn]] void Pending()
{
    std::abort();
}
} // namespace

bool DebugRequest::ReadU32(uint32_t*)
{
    Pending();
}
bool DebugRequest::ReadS32(int32_t*)
{
    Pending();
}
bool DebugRequest::ReadU64(uint64_t*)
{
    Pending();
}
bool DebugRequest::ReadF64(double*)
{
    Pending();
}
bool DebugRequest::ReadString(std::string*)
{
    Pending();
}
bool DebugRequest::ReadBytes(const uint8_t**, uint32_t)
{
    Pending();
}
void ProcessDebugPacket(zkSocket*, IBuffer*, const uint8_t*, int)
{
    Pending();
}
bool Debugger_EvaluateCondition(const uint8_t*, uint32_t)
{
    Pending();
}
void Debugger_ReplyCommand(uint32_t, zkSocket*, IBuffer*, const uint8_t*, int)
{
    Pending();
}
void Debug_ReadCommand(uint32_t, IBuffer*, DebugRequest*)
{
    Pending();
}
void Debugger_ReplyPing(zkSocket*, IBuffer*)
{
    Pending();
}
void Debugger_SetBreakpoints(const uint8_t*, int)
{
    Pending();
}
