// Scaffolding: the breakpoint table and the break instruction are not built yet. Every function here
// stops the process; the branch that builds them deletes this file.
#include "Files/Debug/Breakpoints.h"

#include <cstdlib>

namespace
{
[[noreturn]] void Pending()
{
    std::abort();
}
} // namespace

void Breakpoints_Reset()
{
    Pending();
}
void Breakpoints_Clear()
{
    Pending();
}
void Breakpoint_Add(uint32_t*, uint32_t, uint8_t*)
{
    Pending();
}
BreakpointSlot* Breakpoint_Find(const uint32_t*)
{
    Pending();
}
void Breakpoint_Remove(const uint32_t*)
{
    Pending();
}
void Breakpoints_Restore()
{
    Pending();
}
const BreakpointSlot* Breakpoints_Table()
{
    Pending();
}
uint32_t* Debug_CodeWordFromHandle(uint64_t)
{
    Pending();
}
uint64_t Debug_CodeHandle(const uint32_t*)
{
    Pending();
}
void Debug_HandleBreak(VMExecState*)
{
    Pending();
}
