// The searching string built-ins: positions of a substring, occurrence
// counts and replacement. Candidate positions are character starts and
// results are 1-based character indexes.
#include "Files/Code/ArgReaders.h"
#include "Files/Function/Function_String.h"
#include "Files/Function/Function_StringInternal.h"
#include "Files/Support/Utf8.h"

#include <cstring>

using stringfn::CharStart;
using stringfn::TextOut;

namespace
{

// Returned by the position searches when nothing matches.
constexpr double kNotFound = 0.0;

// 1-based index of the first match at or after `from` (whose index is
// `number`), or 0.
int64_t FirstMatchFrom(const char* from, int64_t number, const char* needle)
{
    for (const char* p = from; *p != 0; Utf8_DecodeChar(&p), ++number)
    {
        if (Utf8_MatchesAt(p, needle))
            return number;
    }
    return 0;
}

// The backward search of the last-position built-ins: examines the character
// at 1-based index max(p, 1), numbered p, and moves back one character at a
// time, the number dropping with it. Gives the number at the match, or the
// number reached after moving back past the first character.
int64_t LastMatchFrom(const char* text, int64_t p, const char* needle)
{
    int64_t index = p < 1 ? 1 : p;
    int64_t number = p;
    const char* at = CharStart(text, index - 1);
    for (;;)
    {
        if (Utf8_MatchesAt(at, needle))
            return number;
        if (index <= 1)
            return number - 1;
        at = Utf8_StepBack(text, at);
        --index;
        --number;
    }
}

// Builds the text with the first occurrence (or every occurrence) of
// `needle` replaced. Text before a replacement passes through the decoder and
// the encoder; after the single replacement of the first form the rest is
// copied as it is.
void Replace(RValue& result, const char* text, const char* needle, const char* replacement, bool all)
{
    const size_t textLength = std::strlen(text);
    const size_t needleLength = std::strlen(needle);
    if (needleLength == 0)
    {
        stringfn::SetResultText(result, text);
        return;
    }
    const size_t replacementLength = std::strlen(replacement);
    TextOut out(textLength);
    const char* p = text;
    while (*p != 0)
    {
        if (std::strncmp(p, needle, needleLength) == 0)
        {
            out.AppendBytes(replacement, replacementLength);
            p += needleLength;
            if (!all)
            {
                out.AppendBytes(p, std::strlen(p));
                break;
            }
            continue;
        }
        out.AppendChar(Utf8_DecodeChar(&p));
    }
    out.StoreInto(result);
}

} // namespace

void F_StringPos(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<2> a(argc, args);
    const char* needle = ZkGS(a, 0);
    const char* text = ZkGS(a, 1);
    if (*needle == 0 || *text == 0)
    {
        result = RValue_MakeReal(kNotFound);
        return;
    }
    result = RValue_MakeReal(double(FirstMatchFrom(text, 1, needle)));
}

void F_StringPosExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<3> a(argc, args);
    const char* needle = ZkGS(a, 0);
    const char* text = ZkGS(a, 1);
    const int32_t start = ZkGI32(a, 2);
    if (start < 0 || start >= Utf8_Length(text))
    {
        result = RValue_MakeReal(kNotFound);
        return;
    }
    result = RValue_MakeReal(double(FirstMatchFrom(CharStart(text, start), int64_t(start) + 1, needle)));
}

void F_StringLastPos(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<2> a(argc, args);
    const char* needle = ZkGS(a, 0);
    const char* text = ZkGS(a, 1);
    const int n = Utf8_Length(text);
    if (n == 0)
    {
        result = RValue_MakeReal(kNotFound);
        return;
    }
    result = RValue_MakeReal(double(LastMatchFrom(text, n, needle)));
}

void F_StringLastPosExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<3> a(argc, args);
    const char* needle = ZkGS(a, 0);
    const char* text = ZkGS(a, 1);
    const int32_t start = ZkGI32(a, 2);
    const int64_t n = Utf8_Length(text);
    const int64_t m = Utf8_Length(needle);
    if (start < 0 || m > n)
    {
        result = RValue_MakeReal(kNotFound);
        return;
    }
    const int64_t last = n - m + 1;
    const int64_t p = start < last ? start : last;
    result = RValue_MakeReal(double(LastMatchFrom(text, p, needle)));
}

void F_StringCount(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<2> a(argc, args);
    const char* needle = ZkGS(a, 0);
    const char* text = ZkGS(a, 1);
    int64_t count = 0;
    // After each match the scan resumes one character after its start, so
    // overlapping occurrences all count.
    for (const char* p = text; *p != 0; Utf8_DecodeChar(&p))
    {
        if (Utf8_MatchesAt(p, needle))
            ++count;
    }
    result = RValue_MakeReal(double(count));
}

void F_StringReplace(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<3> a(argc, args);
    const char* text = ZkGS(a, 0);
    const char* needle = ZkGS(a, 1);
    const char* replacement = ZkGS(a, 2);
    Replace(result, text, needle, replacement, false);
}

void F_StringReplaceAll(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<3> a(argc, args);
    const char* text = ZkGS(a, 0);
    const char* needle = ZkGS(a, 1);
    const char* replacement = ZkGS(a, 2);
    Replace(result, text, needle, replacement, true);
}
