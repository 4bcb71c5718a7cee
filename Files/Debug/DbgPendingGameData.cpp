// Scaffolding: the debugger's game-data replies are not built yet. Every function here
// stops the process; the branch that builds them deletes this file.
#include "Files/Debug/DebugGameData.h"

#include <cstdlib>

namespace
{
[[noreturn]] void Pending()
{
    std::abort();
}
} // namespace

void Debug_SendGameData(zkSocket*, IBuffer*)
{
    Pending();
}
void Debug_SendZkDebug(zkSocket*, IBuffer*)
{
    Pending();
}
void Debug_FormatRValue(const RValue*, tagIConsole*)
{
    Pending();
}
void Debug_WriteByteBlock(IBuffer*, const uint8_t*, int)
{
    Pending();
}
int Debug_MarkIndexSent(int32_t)
{
    Pending();
}
