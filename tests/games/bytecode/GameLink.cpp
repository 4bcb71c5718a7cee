// The byte-code test program: a link record without a code table, so the
// runner runs the byte code of the game data's code entries. It names no
// variables or functions; the game data's own VARI and FUNC chunks do.
#include "Files/Code/CompiledCode.h"

namespace
{

StackTraceFrame* s_StackHead = nullptr;
NameRef* s_VariableRefs[] = {nullptr};
NameRef* s_FunctionRefs[] = {nullptr};

} // namespace

CompiledCodeLink* GameCode_FillLinkRecord(CompiledCodeLink* record)
{
    record->embeddedData = nullptr;
    record->embeddedDataSize = 0;
    record->globalVariableCount = 0;
    record->userVariableCount = 0;
    record->codeCount = 0;
    record->variableRefs = s_VariableRefs;
    record->functionRefs = s_FunctionRefs;
    record->codeTable = nullptr;
    record->stackTraceHead = &s_StackHead;
    return record;
}
