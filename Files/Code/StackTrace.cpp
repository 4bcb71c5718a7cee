/*
 * Turns the chain of call records that compiled functions keep in their own stack frames into text
 * for error reports and scripts. Only the address of the chain's head pointer is stored, so each
 * query reads the head afresh and sees the calls running at that moment. Until an address is set
 * the stack reads as empty. The records are only read here, never changed.
 */
#include "Files/Code/StackTrace.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/SharedString.h"
#include "Platform/MemoryManager.h"

#include <cstdio>
#include <cstring>

namespace
{

StackTraceFrame** s_headAddress = nullptr;

const char* Frame_Name(const StackTraceFrame* frame)
{
    return frame->functionName != nullptr ? frame->functionName : "";
}

// One record's text in a new engine block, or null when memory ran out.
char* Frame_MakeLine(const StackTraceFrame* frame)
{
    const char* name = Frame_Name(frame);
    if (frame->line < 0)
    {
        size_t length = strlen(name);
        auto* text = static_cast<char*>(ZK_ALLOC(length + 1));
        if (text != nullptr)
            memcpy(text, name, length + 1);
        return text;
    }
    // The first pass has no buffer and only measures; the length leaves out the terminator, hence
    // the extra byte below.
    int length = snprintf(nullptr, 0, kStackTraceLineFormat, name, frame->line);
    if (length < 0)
        return nullptr;
    auto* text = static_cast<char*>(ZK_ALLOC(static_cast<size_t>(length) + 1));
    if (text != nullptr)
        snprintf(text, static_cast<size_t>(length) + 1, kStackTraceLineFormat, name, frame->line);
    return text;
}

// "name:line+1" for a known line, the bare name otherwise, in a new string
// value.
void Frame_MakeCallstackText(RValue* out, const StackTraceFrame* frame)
{
    const char* name = Frame_Name(frame);
    if (frame->line < 0)
    {
        RValue_InitString(out, name);
        out->flags = 0;
        return;
    }
    const long long shownLine = static_cast<long long>(frame->line) + 1;
    int length = snprintf(nullptr, 0, "%s:%lld", name, shownLine);
    // A failed measurement counts as length 0, which leaves a one-byte block holding an empty
    // text.
    auto* text = static_cast<char*>(ZK_ALLOC(static_cast<size_t>(length < 0 ? 0 : length) + 1));
    if (text != nullptr)
        snprintf(text, static_cast<size_t>(length < 0 ? 0 : length) + 1, "%s:%lld", name, shownLine);
    RValue_InitString(out, text);
    out->flags = 0;
    if (text != nullptr)
        ZK_FREE(text);
}

} // namespace

void StackTrace_SetHeadAddress(StackTraceFrame** headAddress)
{
    s_headAddress = headAddress;
}

StackTraceFrame** StackTrace_GetHeadAddress()
{
    return s_headAddress;
}

StackTraceFrame* StackTrace_Head()
{
    return s_headAddress != nullptr ? *s_headAddress : nullptr;
}

int StackTrace_Count()
{
    int count = 0;
    for (const StackTraceFrame* frame = StackTrace_Head(); frame != nullptr; frame = frame->previous)
        ++count;
    return count;
}

char** StackTrace_CollectLines(int* count)
{
    *count = 0;
    int frames = StackTrace_Count();
    if (frames == 0)
        return nullptr;
    auto* lines = static_cast<char**>(ZK_ALLOC_ZEROED(sizeof(char*) * static_cast<size_t>(frames)));
    if (lines == nullptr)
        return nullptr;
    int i = 0;
    // A record whose text could not be allocated leaves a null entry that is still counted, so
    // callers must check each one.
    for (const StackTraceFrame* frame = StackTrace_Head(); frame != nullptr && i < frames; frame = frame->previous)
        lines[i++] = Frame_MakeLine(frame);
    *count = i;
    return lines;
}

void StackTrace_FreeLines(char** lines, int count)
{
    if (lines == nullptr)
        return;
    for (int i = 0; i < count; ++i)
    {
        if (lines[i] != nullptr)
            ZK_FREE(lines[i]);
    }
    ZK_FREE(lines);
}

void debug_get_callstack(RValue& result, CInstance* /*self*/, CInstance* /*other*/, int argc, RValue* args)
{
    const int32_t limit = argc > 0 ? ZkGI32(args, 0) : kDebugCallstackDefaultLimit;
    const int32_t frames = StackTrace_Count();
    // Clamps the limit to 0..frames: with 5 records, a limit of 2 shows 2, -3 shows none and 100
    // shows 5. The closing 0 comes on top, so an empty stack still gives one element.
    const int32_t shown = limit < frames ? (limit > 0 ? limit : 0) : frames;

    RefDynamicArrayOfRValue* array = Array_New();
    const StackTraceFrame* frame = StackTrace_Head();
    for (int32_t i = 0; i < shown && frame != nullptr; ++i, frame = frame->previous)
    {
        RValue text;
        Frame_MakeCallstackText(&text, frame);
        Array_PushValue(array, &text);
        RValue_DropRef(&text);
    }
    const RValue end = RValue_MakeReal(0.0);
    Array_PushValue(array, &end);

    // The old value is released before the fields are overwritten; after that its reference could
    // no longer be reached.
    if (RValue_IsRefKind(RValue_Kind(&result)))
        RValue_DropRef(&result);
    result.v64 = 0;
    result.ptr = array;
    result.flags = 0;
    result.kind = kRValueArray;
}
