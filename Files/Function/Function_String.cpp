/*
 * Supplies the text buffer and numeric locale scope behind the string built-ins, the handlers for
 * value conversion and single-character or byte access, and the direct entry points that work on
 * plain char pointers. A handler reads its arguments through BuiltinArgs, builds text in a
 * TextOut, a small array or a temporary engine block, and stores it in the result. Value
 * conversion runs through ValueToNewText for both the script handler and the direct call, and byte
 * reads share ByteAtClamped the same way. Character positions are found by walking the UTF-8 text
 * from its start, so their cost grows with the index. The registration functions at the end enter
 * the handlers in the built-in table.
 */
#include "Files/Function/Function_String.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Function/Function_StringInternal.h"
#include "Files/Support/Utf8.h"
#include "Platform/MemoryManager.h"

#include <cstring>

namespace stringfn
{

namespace
{

// Growth of an output text: by half of its size, or to one and a half times
// the size needed when that is more.
constexpr size_t kGrowthDivisor = 2;

} // namespace

TextOut::TextOut(size_t initialCapacity)
{
    // The extra byte holds the terminator, so a capacity of 0 still gives a valid empty text.
    m_capacity = initialCapacity + 1;
    m_text = static_cast<char*>(ZK_ALLOC(m_capacity));
    if (m_text == nullptr)
    {
        m_failed = true;
        m_capacity = 0;
        return;
    }
    m_text[0] = '\0';
}

TextOut::~TextOut()
{
    ZK_FREE(m_text);
}

// With a capacity of 11 and 10 bytes used, 4 more need 15 and the block grows to 16; 20 more need
// 31, which 16 cannot hold, so it grows to 46.
bool TextOut::Reserve(size_t extra)
{
    if (m_failed)
        return false;
    const size_t needed = m_length + extra + 1;
    if (needed <= m_capacity)
        return true;
    size_t grown = m_capacity + m_capacity / kGrowthDivisor;
    if (grown < needed)
        grown = needed + needed / kGrowthDivisor;
    char* block = static_cast<char*>(ZK_REALLOC(m_text, grown));
    // The old block stays in m_text when growing fails, so the destructor still frees it.
    if (block == nullptr)
    {
        m_failed = true;
        return false;
    }
    m_text = block;
    m_capacity = grown;
    return true;
}

// `bytes` must not point into this object's own block, because Reserve may move that block before
// the copy.
void TextOut::AppendBytes(const char* bytes, size_t count)
{
    if (count == 0 || !Reserve(count))
        return;
    std::memcpy(m_text + m_length, bytes, count);
    m_length += count;
    m_text[m_length] = '\0';
}

void TextOut::AppendChar(int32_t cp)
{
    // Room for the longest encoding is reserved up front, since the real size is known only once
    // the encoder has moved the cursor.
    if (!Reserve(kUtf8MaxCharBytes))
        return;
    char* cursor = m_text + m_length;
    Utf8_EncodeChar(&cursor, cp);
    m_length = static_cast<size_t>(cursor - m_text);
    m_text[m_length] = '\0';
}

// The pointer holds until the next append, which may move the block. After a failure the text is
// empty, even if earlier appends had succeeded.
const char* TextOut::Text() const
{
    return m_failed || m_text == nullptr ? "" : m_text;
}

void TextOut::StoreInto(RValue& result) const
{
    RValue_SetString(&result, Text());
}

// An index of 0 or less gives the start of the text.
const char* CharStart(const char* text, int64_t index)
{
    for (int64_t i = 0; i < index && *text != 0; ++i)
        Utf8_DecodeChar(&text);
    return text;
}

namespace
{

// One "C" locale object for every scope; it lives as long as the process.
locale_t CLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

} // namespace

// uselocale switches the calling thread alone and returns the locale it had. A zero m_previous
// means that no switch took place, and the destructor then restores nothing.
CNumericScope::CNumericScope() : m_previous(static_cast<locale_t>(0))
{
    if (CLocale() != static_cast<locale_t>(0))
        m_previous = uselocale(CLocale());
}

CNumericScope::~CNumericScope()
{
    if (m_previous != static_cast<locale_t>(0))
        uselocale(m_previous);
}

void SetResultText(RValue& result, const char* text)
{
    RValue_SetString(&result, text);
}

} // namespace stringfn

using stringfn::SetResultText;
using stringfn::TextOut;

namespace
{

constexpr int32_t kLargestSingleByteChar = 127;
constexpr int32_t kSingleByteCharMask = 0x7F;
constexpr int32_t kByteMask = 0xFF;
// Initial room of a value's text form.
constexpr size_t kValueTextInitialSize = 64;
constexpr const char* kSetByteAtRangeError = "string_set_byte_at : index beyond end of string";

// The value's text form, as a new engine text; null when memory ran out.
// The text is freed when a runtime error leaves the conversion.
char* ValueToNewText(const RValue* value)
{
    // The guard owns the block until the conversion is done. RValue_ToText gets the address of
    // guard.text, so whichever block it leaves there is the one that gets freed.
    struct Guard
    {
        char* text;
        ~Guard() { ZK_FREE(text); }
    } guard{static_cast<char*>(ZK_ALLOC(kValueTextInitialSize))};
    if (guard.text == nullptr)
        return nullptr;
    guard.text[0] = '\0';
    int position = 0;
    int capacity = static_cast<int>(kValueTextInitialSize);
    stringfn::CNumericScope cLocale;
    RValue_ToText(&position, &guard.text, &capacity, value);
    char* text = guard.text;
    // Clearing the guard hands the block to the caller, who must release it with ZK_FREE.
    guard.text = nullptr;
    return text;
}

// For "abc", index 0 gives 97 (the first byte) and index 9 gives 99 (the last).
int32_t ByteAtClamped(const char* text, int32_t index)
{
    const size_t length = std::strlen(text);
    if (length == 0)
        return 0;
    int64_t at = index;
    if (at < 1)
        at = 1;
    if (at > static_cast<int64_t>(length))
        at = static_cast<int64_t>(length);
    // Without the unsigned cast, bytes from 128 up could come out negative.
    return static_cast<unsigned char>(text[at - 1]);
}

// A one-character string of the character at 1-based `index` (below 1 means
// 1); null past the end.
const char* CharAtIndex(const char* text, int32_t index)
{
    const int64_t from = index < 1 ? 0 : int64_t(index) - 1;
    const char* p = stringfn::CharStart(text, from);
    // The pointer leads into `text` itself, with the remaining characters after it, so callers
    // decode just one character from it.
    return *p == 0 ? nullptr : p;
}

} // namespace

void F_String(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<1> a(argc, args);
    char* text = ValueToNewText(&a.values[0]);
    SetResultText(result, text != nullptr ? text : "");
    ZK_FREE(text);
}

void F_Chr(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<1> a(argc, args);
    const int32_t n = ZkGI32(a, 0);
    char bytes[kUtf8MaxCharBytes + 1] = {};
    // Negative numbers take this branch too: -1 masks to 127. A masked value of 0 gives the empty
    // string.
    if (n <= kLargestSingleByteChar)
    {
        bytes[0] = static_cast<char>(n & kSingleByteCharMask);
    }
    else
    {
        char* cursor = bytes;
        Utf8_EncodeChar(&cursor, n);
        *cursor = '\0';
    }
    SetResultText(result, bytes);
}

// Keeps the low 8 bits as one raw byte: 233 gives the single byte 0xE9, where F_Chr gives the
// two-byte UTF-8 form. 256 masks to 0 and gives the empty string.
void F_AnsiChar(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<1> a(argc, args);
    const int32_t n = ZkGI32(a, 0);
    const char bytes[2] = {static_cast<char>(n & kByteMask), '\0'};
    SetResultText(result, bytes);
}

void F_Ord(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<1> a(argc, args);
    const char* text = ZkGS(a, 0);
    // The empty string gives 0, whereas F_StringOrdAt reports a missing character as -1.
    result = RValue_MakeReal(*text == 0 ? 0.0 : double(Utf8_PeekChar(text)));
}

void F_StringLength(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<1> a(argc, args);
    const char* text = ZkGS(a, 0);
    result = RValue_MakeReal(double(Utf8_Length(text)));
}

void F_StringByteLength(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<1> a(argc, args);
    const char* text = ZkGS(a, 0);
    result = RValue_MakeReal(double(std::strlen(text)));
}

void F_StringCharAt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<2> a(argc, args);
    const char* text = ZkGS(a, 0);
    const int32_t index = ZkGI32(a, 1);
    const char* p = CharAtIndex(text, index);
    TextOut out(kUtf8MaxCharBytes);
    // Past the end nothing is appended, and the result is the empty string.
    if (p != nullptr)
        out.AppendChar(Utf8_PeekChar(p));
    out.StoreInto(result);
}

void F_StringOrdAt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<2> a(argc, args);
    const char* text = ZkGS(a, 0);
    const int32_t index = ZkGI32(a, 1);
    const char* p = CharAtIndex(text, index);
    result = RValue_MakeReal(p == nullptr ? -1.0 : double(Utf8_PeekChar(p)));
}

void F_StringByteAt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<2> a(argc, args);
    const char* text = ZkGS(a, 0);
    const int32_t index = ZkGI32(a, 1);
    result = RValue_MakeReal(double(ByteAtClamped(text, index)));
}

void F_StringSetByteAt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<3> a(argc, args);
    const char* text = ZkGS(a, 0);
    const int32_t index = ZkGI32(a, 1);
    const int32_t byte = ZkGI32(a, 2);
    const size_t length = std::strlen(text);
    TextOut out(length);
    out.AppendBytes(text, length);
    // Testing for less than 1 first keeps a negative index from turning into a huge size_t.
    if (index < 1 || static_cast<size_t>(index) > length)
    {
        RaiseRuntimeError("%s", kSetByteAtRangeError);
        // If the error call returns, the script gets the text unchanged.
        out.StoreInto(result);
        return;
    }
    char* bytes = const_cast<char*>(out.Text());
    // After a failed build Text() gives a string literal, which must not be written to.
    if (!out.Failed())
        bytes[index - 1] = static_cast<char>(byte & kByteMask);
    // A zero byte ends the string there: the result is copied up to it.
    out.StoreInto(result);
}

char* String_FromValue(const RValue* value)
{
    return ValueToNewText(value);
}

int32_t String_ByteAt(const char* text, int32_t index)
{
    return ByteAtClamped(text != nullptr ? text : "", index);
}

// "hello" with start 1 and count 3 gives "ell". A negative start counts as 0, and a count below 1
// gives an empty text.
void String_CopyInto(char** output, const char* text, int32_t start, int32_t count)
{
    if (text == nullptr)
        text = "";
    TextOut out(0);
    const char* p = stringfn::CharStart(text, start < 0 ? 0 : start);
    for (int32_t taken = 0; taken < count && *p != 0; ++taken)
    {
        const int32_t cp = Utf8_DecodeChar(&p);
        if (cp == 0)
            break;
        out.AppendChar(cp);
    }
    // The copy is made before *output is freed, so `text` may be the old output itself.
    char* copy = String_Duplicate(out.Text());
    ZK_FREE(*output);
    *output = copy;
}

void String_AppendInto(char** output, const char* text)
{
    const char* head = *output != nullptr ? *output : "";
    const char* tail = text != nullptr ? text : "";
    const size_t headLength = std::strlen(head);
    const size_t tailLength = std::strlen(tail);
    char* joined = static_cast<char*>(ZK_ALLOC(headLength + tailLength + 1));
    // When memory runs out, *output keeps its old text.
    if (joined == nullptr)
        return;
    std::memcpy(joined, head, headLength);
    // The extra byte copies the tail's terminator. Freeing the old output comes after both copies,
    // because head, and possibly tail, points into it.
    std::memcpy(joined + headLength, tail, tailLength + 1);
    ZK_FREE(*output);
    *output = joined;
}

namespace
{

// The family's rows after "string", in their fixed order (the order fixes the
// ids).
constexpr BuiltinRow kStringRows[] = {
    {"string_format", F_StringFormat, 3},
    {"chr", F_Chr, 1},
    {"ansi_char", F_AnsiChar, 1},
    {"ord", F_Ord, 1},
    {"string_length", F_StringLength, 1},
    {"string_pos", F_StringPos, 2},
    {"string_pos_ext", F_StringPosExt, 3},
    {"string_last_pos", F_StringLastPos, 2},
    {"string_last_pos_ext", F_StringLastPosExt, 3},
    {"string_copy", F_StringCopy, 3},
    {"string_char_at", F_StringCharAt, 2},
    {"string_ord_at", F_StringOrdAt, 2},
    {"string_byte_length", F_StringByteLength, 1},
    {"string_byte_at", F_StringByteAt, 2},
    {"string_set_byte_at", F_StringSetByteAt, 3},
    {"string_delete", F_StringDelete, 3},
    {"string_insert", F_StringInsert, 3},
    {"string_lower", F_StringLower, 1},
    {"string_upper", F_StringUpper, 1},
    {"string_repeat", F_StringRepeat, 2},
    {"string_letters", F_StringLetters, 1},
    {"string_digits", F_StringDigits, 1},
    {"string_lettersdigits", F_StringLettersDigits, 1},
    {"string_replace", F_StringReplace, 3},
    {"string_replace_all", F_StringReplaceAll, 3},
    {"string_count", F_StringCount, 2},
    {"string_hash_to_newline", F_StringHashToNewline, 1},
};

} // namespace

void String_RegisterStringBuiltin()
{
    Builtin_Register("string", F_String, 1, 0);
}

// "string" is not among these rows, so the whole family needs String_RegisterStringBuiltin as
// well.
void String_RegisterBuiltins()
{
    Builtin_RegisterRows(kStringRows);
}
