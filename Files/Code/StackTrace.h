// The script call stack of compiled game code: a chain of small records that
// live in the compiled functions' own stack frames, innermost first. The
// compiled code owns the head pointer; the runner only keeps its address
// (handed over in the compiled code's link record) and reads the chain to
// name the running functions in error reports.
#pragma once

#include "Files/Code/RValue.h"

#include <cstdint>

class CInstance;

struct StackTraceFrame
{
    StackTraceFrame* previous; // the caller's record, null for the outermost
    const char* functionName;  // e.g. "vls_Script_scr_windowSetup"; never freed
    int32_t line;              // the line being executed; negative: not known
};

// A record whose line is below this shows its bare function name.
constexpr int32_t kStackTraceNoLine = -1;
// Text of one record with a known line, as error reports print it.
constexpr const char* kStackTraceLineFormat = "%s (line %d)";

// Address of the compiled code's head pointer, or null when the program
// carries no compiled code (the stack is then empty).
void StackTrace_SetHeadAddress(StackTraceFrame** headAddress);
StackTraceFrame** StackTrace_GetHeadAddress();
// The innermost record, or null.
StackTraceFrame* StackTrace_Head();
// Number of records from the head to the outermost.
int StackTrace_Count();

// One new engine-allocated text per record, innermost first: the name alone
// for a negative line, else "%s (line %d)". Returns null with *count 0 for an
// empty stack. Free with StackTrace_FreeLines.
char** StackTrace_CollectLines(int* count);
// Frees every text that is not null, then the table.
void StackTrace_FreeLines(char** lines, int count);

// The built-in debug_get_callstack ([max]): registered with argument count
// 0; an argument given anyway is the limit (default 100). The result is an
// array of min(limit, records) + 1 elements: "name:line+1" per record from
// the head (the bare name for a negative line), then the number 0.
constexpr int32_t kDebugCallstackDefaultLimit = 100;
constexpr int32_t kDebugCallstackArgCount = 0;
void debug_get_callstack(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// Entry and exit of a compiled function. The record lives in the caller's
// frame; popping restores the head to the record's previous entry, so a pop
// is correct even when inner records were skipped by an exception.
inline void StackTrace_Push(StackTraceFrame** head, StackTraceFrame* frame, const char* functionName, int32_t line)
{
    frame->previous = *head;
    frame->functionName = functionName;
    frame->line = line;
    *head = frame;
}

inline void StackTrace_Pop(StackTraceFrame** head, const StackTraceFrame* frame)
{
    *head = frame->previous;
}

// Push on construction, pop on every exit, unwinding by an exception
// included. Not copyable: the record's address is in the chain.
class StackTraceScope
{
  public:
    StackTraceScope(StackTraceFrame** head, const char* functionName, int32_t line) : m_head(head)
    {
        StackTrace_Push(m_head, &m_frame, functionName, line);
    }
    ~StackTraceScope() { StackTrace_Pop(m_head, &m_frame); }
    StackTraceScope(const StackTraceScope&) = delete;
    StackTraceScope& operator=(const StackTraceScope&) = delete;

    void SetLine(int32_t line) { m_frame.line = line; }
    const StackTraceFrame& Frame() const { return m_frame; }

  private:
    StackTraceFrame** m_head;
    StackTraceFrame m_frame;
};
