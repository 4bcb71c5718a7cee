// The link record of a test game: every unit pushes its frame on one shared
// stack-trace head, and a game hands its code table to
// TestGame_FillLinkRecord from its GameCode_FillLinkRecord:
//
//   void Thing_Draw(CInstance* self, CInstance* other) { ... }
//   ZK_EVENT_UNIT(Thing_Draw)                 // defines vls_Object_Thing_Draw
//   CompiledCodeEntry s_CodeTable[] = {ZK_UNIT_ROW(Thing_Draw)};
//   CompiledCodeLink* GameCode_FillLinkRecord(CompiledCodeLink* record)
//   {
//       return TestGame_FillLinkRecord(record, s_CodeTable, "thing");
//   }
//
// The game data names each event unit "vls_Object_<name>".
#pragma once

#include "Files/Code/CompiledCode.h"
#include "Files/Code/Instance.h"
#include "Files/Code/StackTrace.h"

#include <cstddef>
#include <cstdint>

// The head of the chain of running units' frames, for the link record.
extern StackTraceFrame* g_TestGameStackHead;

// The event unit vls_Object_<name>: runs name(self, other) inside its frame.
#define ZK_EVENT_UNIT(name)                                                                                            \
    void vls_Object_##name(CInstance* self, CInstance* other)                                                          \
    {                                                                                                                  \
        StackTraceScope frame(&g_TestGameStackHead, "vls_Object_" #name, 0);                                           \
        name(self, other);                                                                                             \
    }

// The code-table row of the event unit ZK_EVENT_UNIT(name) defined.
#define ZK_UNIT_ROW(name)                                                                                              \
    {                                                                                                                  \
        "vls_Object_" #name, CompiledFunction_FromEvent(vls_Object_##name), nullptr                                    \
    }

// The variable and function references a game binds (each list ends with
// null) and its variable counts; none by default.
struct TestGameRefs
{
    NameRef** variableRefs = nullptr;
    NameRef** functionRefs = nullptr;
    int32_t globalVariableCount = 0;
    int32_t userVariableCount = 0;
};

// Fills the record for a game of `count` units, no embedded data and the
// references `refs` names; `logName` starts the lines the script calls log
// ("<logName>: no built-in ..."). Returns the record.
CompiledCodeLink* TestGame_FillLinkRecord(CompiledCodeLink* record, CompiledCodeEntry* table, int32_t count,
                                          const char* logName, const TestGameRefs& refs = {});

template <size_t N>
CompiledCodeLink* TestGame_FillLinkRecord(CompiledCodeLink* record, CompiledCodeEntry (&table)[N], const char* logName,
                                          const TestGameRefs& refs = {})
{
    return TestGame_FillLinkRecord(record, table, static_cast<int32_t>(N), logName, refs);
}
