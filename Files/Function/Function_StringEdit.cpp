// The rebuilding string built-ins: formatting, cutting, inserting, case
// mapping, repetition, filters and the '#' new-line conversion.
#include "Files/Code/ArgReaders.h"
#include "Files/Code/SharedString.h"
#include "Files/Function/Function_String.h"
#include "Files/Function/Function_StringInternal.h"
#include "Files/Support/Utf8.h"
#include "Platform/MemoryManager.h"

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <wctype.h>

using stringfn::CharStart;
using stringfn::TextOut;

namespace
{

// Fields of string_format beyond this many characters are cut to it, so a
// script cannot ask the printer for gigabytes of padding.
constexpr int64_t kFormatFieldLimit = 1 << 20;
// Room of the printf format text built for string_format.
constexpr size_t kFormatSpecSize = 32;
constexpr int32_t kCarriageReturn = 13;
constexpr int32_t kLineFeed = 10;

int64_t ClampField(int64_t value)
{
    if (value > kFormatFieldLimit)
        return kFormatFieldLimit;
    if (value < -kFormatFieldLimit)
        return -kFormatFieldLimit;
    return value;
}

// The locale named by the environment, for the case mappings, without
// touching the process locale (other threads keep theirs). Falls back to the
// "C" locale when the environment names one that is not installed.
class EnvironmentLocale
{
  public:
    EnvironmentLocale()
    {
        m_locale = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
        if (m_locale == static_cast<locale_t>(0))
            m_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    }
    ~EnvironmentLocale()
    {
        if (m_locale != static_cast<locale_t>(0))
            freelocale(m_locale);
    }
    EnvironmentLocale(const EnvironmentLocale&) = delete;
    EnvironmentLocale& operator=(const EnvironmentLocale&) = delete;
    locale_t Get() const { return m_locale; }

  private:
    locale_t m_locale = static_cast<locale_t>(0);
};

bool IsLetter(int32_t cp)
{
    return (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z');
}

bool IsDigit(int32_t cp)
{
    return cp >= '0' && cp <= '9';
}

bool IsLetterOrDigit(int32_t cp)
{
    return IsLetter(cp) || IsDigit(cp);
}

// Keeps the characters `keep` accepts, each re-encoded.
template <typename Keep> void Filter(RValue& result, const char* text, Keep keep)
{
    TextOut out(std::strlen(text));
    while (*text != 0)
    {
        const int32_t cp = Utf8_DecodeChar(&text);
        if (keep(cp))
            out.AppendChar(cp);
    }
    out.StoreInto(result);
}

// Maps the code points that `isClass` accepts through `map`, in the
// environment's locale; every character is re-encoded.
void MapCase(RValue& result, const char* text, int (*isClass)(wint_t, locale_t), wint_t (*map)(wint_t, locale_t))
{
    EnvironmentLocale locale;
    auto mapped = [&](int32_t cp) -> int32_t
    {
        if (locale.Get() == static_cast<locale_t>(0) || cp < 0)
            return cp;
        const wint_t w = static_cast<wint_t>(cp);
        return isClass(w, locale.Get()) ? static_cast<int32_t>(map(w, locale.Get())) : cp;
    };
    // First pass sizes the output, the second writes it.
    size_t size = 0;
    for (const char* p = text; *p != 0;)
        size += static_cast<size_t>(Utf8_CharSize(mapped(Utf8_DecodeChar(&p))));
    TextOut out(size);
    for (const char* p = text; *p != 0;)
        out.AppendChar(mapped(Utf8_DecodeChar(&p)));
    out.StoreInto(result);
}

// Copies the characters from `p` to the end of the text, each re-encoded.
void AppendReencoded(TextOut& out, const char* p)
{
    while (*p != 0)
        out.AppendChar(Utf8_DecodeChar(&p));
}

} // namespace

void F_StringFormat(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<3> a(argc, args);
    if (RValue_Kind(&a.values[0]) == kRValueString)
    {
        stringfn::SetResultText(result, RValue_StringText(&a.values[0]));
        return;
    }
    const double value = ZkGR(a, 0);
    const int32_t total = ZkGI32(a, 1);
    const int32_t decimals = ZkGI32(a, 2);
    int64_t width = total < 0 ? 0 : total;
    if (decimals >= 1)
        width = int64_t(total) + decimals + 1;
    const int64_t precision = decimals < 0 ? 0 : decimals;
    char spec[kFormatSpecSize];
    std::snprintf(spec, sizeof(spec), "%%%d.%df", static_cast<int>(ClampField(width)),
                  static_cast<int>(ClampField(precision)));
    stringfn::CNumericScope cLocale;
    // The result is grown to fit: the printer is asked for the length first.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int length = std::snprintf(nullptr, 0, spec, value);
    if (length < 0)
    {
        stringfn::SetResultText(result, "");
        return;
    }
    char* text = static_cast<char*>(ZK_ALLOC(static_cast<size_t>(length) + 1));
    if (text == nullptr)
        return;
    std::snprintf(text, static_cast<size_t>(length) + 1, spec, value);
#pragma GCC diagnostic pop
    stringfn::SetResultText(result, text);
    ZK_FREE(text);
}

void F_StringCopy(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<3> a(argc, args);
    const char* text = ZkGS(a, 0);
    const int32_t index = ZkGI32(a, 1);
    const int32_t count = ZkGI32(a, 2);
    const char* p = CharStart(text, index < 1 ? 0 : int64_t(index) - 1);
    TextOut out(std::strlen(p));
    // A character that decodes to 0 (an overlong zero) also ends the copy.
    for (int32_t taken = 0; taken < count && *p != 0; ++taken)
    {
        const int32_t cp = Utf8_DecodeChar(&p);
        if (cp == 0)
            break;
        out.AppendChar(cp);
    }
    out.StoreInto(result);
}

void F_StringDelete(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<3> a(argc, args);
    const char* text = ZkGS(a, 0);
    const int32_t index = ZkGI32(a, 1);
    const int32_t count = ZkGI32(a, 2);
    const int64_t n = Utf8_Length(text);
    if (count < 1 || index < 1 || index > n)
    {
        stringfn::SetResultText(result, text);
        return;
    }
    const char* cut = CharStart(text, int64_t(index) - 1);
    const int64_t removed = count < n - index + 1 ? count : n - index + 1;
    TextOut out(std::strlen(text));
    out.AppendBytes(text, static_cast<size_t>(cut - text));
    AppendReencoded(out, CharStart(cut, removed));
    out.StoreInto(result);
}

void F_StringInsert(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<3> a(argc, args);
    const char* substring = ZkGS(a, 0);
    const char* text = ZkGS(a, 1);
    const int32_t index = ZkGI32(a, 2);
    const size_t substringLength = std::strlen(substring);
    TextOut out(std::strlen(text) + substringLength);
    // Characters before the index (all of them for an index past the end).
    int64_t before = index < 1 ? 0 : int64_t(index) - 1;
    const char* p = text;
    for (; before > 0 && *p != 0; --before)
        out.AppendChar(Utf8_DecodeChar(&p));
    out.AppendBytes(substring, substringLength);
    AppendReencoded(out, p);
    out.StoreInto(result);
}

void F_StringLower(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<1> a(argc, args);
    const char* text = ZkGS(a, 0);
    MapCase(result, text, iswupper_l, towlower_l);
}

void F_StringUpper(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<1> a(argc, args);
    const char* text = ZkGS(a, 0);
    MapCase(result, text, iswlower_l, towupper_l);
}

void F_StringRepeat(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<2> a(argc, args);
    const char* text = ZkGS(a, 0);
    const int32_t count = ZkGI32(a, 1);
    if (count < 1)
    {
        stringfn::SetResultText(result, "");
        return;
    }
    const size_t length = std::strlen(text);
    size_t bytes = 0;
    // A size that does not fit goes to the allocator's failure path.
    if (__builtin_mul_overflow(length, static_cast<size_t>(count), &bytes) || bytes == SIZE_MAX)
        bytes = SIZE_MAX - 1;
    char* block = static_cast<char*>(ZK_ALLOC_ZEROED(bytes + 1));
    if (block == nullptr)
        return;
    for (int32_t i = 0; i < count && length > 0; ++i)
        std::memcpy(block + size_t(i) * length, text, length);
    stringfn::SetResultText(result, block);
    ZK_FREE(block);
}

void F_StringLetters(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<1> a(argc, args);
    const char* text = ZkGS(a, 0);
    Filter(result, text, IsLetter);
}

void F_StringDigits(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<1> a(argc, args);
    const char* text = ZkGS(a, 0);
    Filter(result, text, IsDigit);
}

void F_StringLettersDigits(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<1> a(argc, args);
    const char* text = ZkGS(a, 0);
    Filter(result, text, IsLetterOrDigit);
}

void F_StringHashToNewline(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<1> a(argc, args);
    const RValue* value = &a.values[0];
    struct Converted
    {
        char* text = nullptr;
        ~Converted() { ZK_FREE(text); }
    } converted;
    const char* text = nullptr;
    if (RValue_Kind(value) == kRValueString)
    {
        text = RValue_StringText(value);
    }
    else
    {
        converted.text = String_FromValue(value);
        text = converted.text != nullptr ? converted.text : "";
    }
    TextOut out(std::strlen(text));
    bool afterBackslash = false;
    for (const char* p = text; *p != 0;)
    {
        const char* start = p;
        const int32_t cp = Utf8_DecodeChar(&p);
        if (cp == '#' && !afterBackslash)
        {
            out.AppendChar(kCarriageReturn);
            out.AppendChar(kLineFeed);
            continue;
        }
        out.AppendBytes(start, static_cast<size_t>(p - start));
        // A kept '#' clears the flag like any character other than '\\'.
        afterBackslash = cp == '\\';
    }
    out.StoreInto(result);
}
