/*
 * Fills the link record of a test game and holds the stack-trace head that its units share. The
 * log name is set on the way, before the game's code can log.
 */
#include "games/support/TestGameLink.h"

#include "games/support/ScriptCalls.h"

StackTraceFrame* g_TestGameStackHead = nullptr;

namespace
{

// Holds just the terminating null, so a game without references still gives the record a valid,
// empty list.
NameRef* s_VariableRefs[] = {nullptr};
NameRef* s_FunctionRefs[] = {nullptr};

} // namespace

CompiledCodeLink* TestGame_FillLinkRecord(CompiledCodeLink* record, CompiledCodeEntry* table, int32_t count,
                                          const char* logName, const TestGameRefs& refs)
{
    ScriptCalls_SetLogName(logName);
    record->embeddedData = nullptr;
    record->embeddedDataSize = 0;
    record->globalVariableCount = refs.globalVariableCount;
    record->userVariableCount = refs.userVariableCount;
    record->codeCount = count;
    record->variableRefs = refs.variableRefs != nullptr ? refs.variableRefs : s_VariableRefs;
    record->functionRefs = refs.functionRefs != nullptr ? refs.functionRefs : s_FunctionRefs;
    record->codeTable = table;
    record->stackTraceHead = &g_TestGameStackHead;
    return record;
}
