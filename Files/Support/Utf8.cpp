/*
 * Decodes, encodes, compares and searches UTF-8 text one code point at a time. DecodeAt does the
 * work for both Utf8_DecodeChar, which moves the caller's cursor, and Utf8_PeekChar, which does
 * not; the comparisons, searches and conversions are loops over these two. There is no error
 * result for malformed input: a lead byte always gets some length, and a value is built from the
 * bytes that follow. Forward loops test for the terminator before decoding, because decoding at
 * the terminator steps past it.
 */
#include "Files/Support/Utf8.h"

#include <cctype>
#include <cstring>

#include "Platform/MemoryManager.h"

namespace
{

constexpr unsigned char kAsciiLimit = 0x80;
constexpr unsigned char kFourByteMask = 0xF8;
constexpr unsigned char kFourBytePattern = 0xF0;
constexpr unsigned char kThreeByteBit = 0x20;
constexpr unsigned char kContinuationMask = 0xC0;
constexpr unsigned char kContinuationPattern = 0x80;
constexpr int32_t kContinuationBits = 0x3F;
constexpr int kBitsPerContinuation = 6;
constexpr int32_t kLimitOneByte = 0x80;
constexpr int32_t kLimitTwoBytes = 0x800;
constexpr int32_t kLimitThreeBytes = 0x10000;
constexpr int kLargestSingleByte = 0xFF;

// Continuation bytes have the form 10xxxxxx, 0x80 to 0xBF. Utf8_StepBack relies on this to find
// the start of a character.
bool IsContinuation(unsigned char byte)
{
    return (byte & kContinuationMask) == kContinuationPattern;
}

// Value bits the lead byte of a sequence of `length` bytes contributes.
int32_t LeadBits(unsigned char lead, int length)
{
    switch (length)
    {
    case 1:
        return lead;
    case 2:
        return lead & 0x1F;
    case 3:
        return lead & 0x0F;
    default:
        return lead & 0x07;
    }
}

// Decodes one character at `p`; `*bytes` receives how far to step. A
// sequence cut short by the terminator is decoded from the bytes present (the
// missing ones count as zero) and the step stops at the terminator.
int32_t DecodeAt(const unsigned char* p, int* bytes)
{
    // The step is 1 even here, so a caller that decodes without checking for the terminator first
    // leaves the text.
    if (*p == 0)
    {
        *bytes = 1;
        return 0;
    }
    const int length = Utf8_SequenceLength(*p);
    int32_t value = LeadBits(*p, length);
    int present = 1;
    for (int k = 1; k < length; ++k)
    {
        int32_t bits = 0;
        // `present` stops growing at the first zero byte, so the test fails for later k before
        // p[k] is read, and nothing beyond the terminator is touched. E2 82 followed by the
        // terminator gives 0x2080 with a step of 2.
        if (present == k && p[k] != 0)
        {
            bits = p[k] & kContinuationBits;
            ++present;
        }
        value = (value << kBitsPerContinuation) | bits;
    }
    *bytes = present;
    return value;
}

int32_t FoldCase(int32_t cp)
{
    // std::tolower is only defined for unsigned char values and EOF, so larger code points are
    // returned unfolded. What happens to 0x80 to 0xFF depends on the C locale.
    if (cp >= 0 && cp <= kLargestSingleByte)
        return std::tolower(cp);
    return cp;
}

// Walks a and b in step while both have characters and `equal` holds for
// them; gives the difference of the code points where the walk stopped.
// `count` limits the number of characters compared (negative: no limit).
template <typename Equal> int CompareWalk(const char* a, const char* b, int count, Equal equal)
{
    int compared = 0;
    while (*a != 0 && *b != 0 && (count < 0 || compared < count))
    {
        const int32_t ca = Utf8_PeekChar(a);
        const int32_t cb = Utf8_PeekChar(b);
        if (!equal(ca, cb))
            return ca - cb;
        Utf8_DecodeChar(&a);
        Utf8_DecodeChar(&b);
        ++compared;
    }
    // Reaching the limit means equality, even if the next characters differ. Otherwise at least
    // one text has ended and peeks as 0, so the shorter text compares lower and two ended texts
    // give 0.
    if (count >= 0 && compared == count)
        return 0;
    return Utf8_PeekChar(a) - Utf8_PeekChar(b);
}

} // namespace

// Moves to the lead byte of the character before `p`, skipping continuation bytes. It does not go
// before `start`, even if the byte there is a continuation byte.
const char* Utf8_StepBack(const char* start, const char* p)
{
    if (p <= start)
        return start;
    --p;
    while (p > start && IsContinuation(static_cast<unsigned char>(*p)))
        --p;
    return p;
}

// True when the text at `p` begins with `needle`; an empty needle matches anywhere. Checking `p`
// for its terminator first keeps the decode from stepping past the end.
bool Utf8_MatchesAt(const char* p, const char* needle)
{
    while (*needle != 0)
    {
        if (*p == 0)
            return false;
        if (Utf8_DecodeChar(&p) != Utf8_DecodeChar(&needle))
            return false;
    }
    return true;
}

int Utf8_SequenceLength(unsigned char lead)
{
    if (lead < kAsciiLimit)
        return 1;
    // This test must come before the three-byte one, because four-byte leads such as 0xF0 also
    // have bit 0x20 set.
    if ((lead & kFourByteMask) == kFourBytePattern)
        return 4;
    if ((lead & kThreeByteBit) != 0)
        return 3;
    return 2;
}

int32_t Utf8_DecodeChar(const char** cursor)
{
    int bytes = 0;
    const int32_t value = DecodeAt(reinterpret_cast<const unsigned char*>(*cursor), &bytes);
    *cursor += bytes;
    return value;
}

int32_t Utf8_PeekChar(const char* text)
{
    int bytes = 0;
    return DecodeAt(reinterpret_cast<const unsigned char*>(text), &bytes);
}

// Writes one to four bytes and moves the cursor past them, without adding a terminator; the caller
// provides the room. For example, 0x20AC is written as E2 82 AC.
void Utf8_EncodeChar(char** cursor, int32_t cp)
{
    // As unsigned, a negative value is large and takes the four-byte branch instead of passing as
    // ASCII.
    const uint32_t u = static_cast<uint32_t>(cp);
    unsigned char* out = reinterpret_cast<unsigned char*>(*cursor);
    int written = 0;
    if (u < static_cast<uint32_t>(kLimitOneByte))
    {
        out[written++] = static_cast<unsigned char>(u);
    }
    else if (u < static_cast<uint32_t>(kLimitTwoBytes))
    {
        out[written++] = static_cast<unsigned char>(0xC0 + (u >> 6));
        out[written++] = static_cast<unsigned char>(0x80 | (u & 0x3F));
    }
    else if (u < static_cast<uint32_t>(kLimitThreeBytes))
    {
        out[written++] = static_cast<unsigned char>(0xE0 + (u >> 12));
        out[written++] = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
        out[written++] = static_cast<unsigned char>(0x80 | (u & 0x3F));
    }
    else
    {
        out[written++] = static_cast<unsigned char>(0xF0 | ((u >> 18) & 0x07));
        out[written++] = static_cast<unsigned char>(0x80 | ((u >> 12) & 0x3F));
        out[written++] = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
        out[written++] = static_cast<unsigned char>(0x80 | (u & 0x3F));
    }
    *cursor += written;
}

// Uses the same limits as Utf8_EncodeChar, so the size of 0x20AC is 3.
int Utf8_CharSize(int32_t cp)
{
    if (cp < kLimitOneByte)
        return 1;
    if (cp < kLimitTwoBytes)
        return 2;
    if (cp < kLimitThreeBytes)
        return 3;
    return kUtf8MaxCharBytes;
}

int Utf8_Length(const char* text)
{
    if (text == nullptr)
        return 0;
    int count = 0;
    while (*text != 0)
    {
        Utf8_DecodeChar(&text);
        ++count;
    }
    return count;
}

int Utf8_Compare(const char* a, const char* b)
{
    return CompareWalk(a, b, -1, [](int32_t x, int32_t y) { return x == y; });
}

// Folding only decides whether the walk goes on; the value returned at a mismatch is the
// difference of the unfolded code points.
int Utf8_CompareNoCase(const char* a, const char* b)
{
    return CompareWalk(a, b, -1, [](int32_t x, int32_t y) { return FoldCase(x) == FoldCase(y); });
}

int Utf8_CompareN(const char* a, const char* b, int count)
{
    if (count == 0)
        return 0;
    // CompareWalk takes a negative count as no limit, so it is handled here, by comparing just the
    // first characters.
    if (count < 0)
        return Utf8_PeekChar(a) - Utf8_PeekChar(b);
    return CompareWalk(a, b, count, [](int32_t x, int32_t y) { return x == y; });
}

const char* Utf8_FindLastOf(const char* text, int32_t a, int32_t b)
{
    if (text == nullptr)
        return nullptr;
    // Walks backwards from the terminator, so the first hit is the last occurrence. Callers
    // looking for a single character pass it as both `a` and `b`.
    const char* p = text + std::strlen(text);
    while (p > text)
    {
        p = Utf8_StepBack(text, p);
        const int32_t cp = Utf8_PeekChar(p);
        if (cp == a || cp == b)
            return p;
    }
    return nullptr;
}

const char* Utf8_Find(const char* text, const char* needle)
{
    if (text == nullptr || needle == nullptr || *text == 0)
        return nullptr;
    // Advancing by whole characters keeps a match from starting inside a multi-byte sequence. An
    // empty needle matches at the start, but an empty text gives null for any needle.
    for (const char* p = text; *p != 0; Utf8_DecodeChar(&p))
    {
        if (Utf8_MatchesAt(p, needle))
            return p;
    }
    return nullptr;
}

char* Utf8_ToAscii(const char* text)
{
    if (text == nullptr || *text == 0)
        return nullptr;
    // Characters outside ASCII are dropped, so the result never needs more than the source's byte
    // count plus the terminator. The caller owns the block.
    char* result = static_cast<char*>(ZK_ALLOC(std::strlen(text) + 1));
    if (result == nullptr)
        return nullptr;
    char* out = result;
    while (*text != 0)
    {
        const int32_t cp = Utf8_DecodeChar(&text);
        if (cp < kLimitOneByte)
            *out++ = static_cast<char>(cp);
    }
    *out = 0;
    return result;
}

// The destination must have room for the source and its terminator, and the two must not overlap,
// as strcpy requires.
char* Utf8_Copy(char* destination, const char* source)
{
    return std::strcpy(destination, source);
}

namespace
{

constexpr uint32_t kUnit16Limit = 0x10000;
constexpr int kUnit16Bits = 16;
constexpr uint32_t kUnit16Mask = 0xFFFF;

// Walks the code points of the 16-bit form: up to the terminator or the
// first character that decodes to 0 (an overlong zero ends the text too).
template <typename Emit> void WalkUnits16(const char* text, Emit emit)
{
    if (text == nullptr)
        return;
    while (*text != 0)
    {
        const uint32_t cp = static_cast<uint32_t>(Utf8_DecodeChar(&text));
        if (cp == 0)
            return;
        // The low 16 bits go out first, and the upper bits follow as a second unit when there are
        // any: 0x1F600 gives 0xF600, then 0x0001.
        emit(static_cast<uint16_t>(cp & kUnit16Mask));
        if (cp >= kUnit16Limit)
            emit(static_cast<uint16_t>((cp >> kUnit16Bits) & kUnit16Mask));
    }
}

} // namespace

// Shares its walk with Utf8_ToUnits16, so the count matches the units written there. The
// terminator is not counted: the output buffer needs one unit more.
int Utf8_CountUnits16(const char* text)
{
    int count = 0;
    WalkUnits16(text, [&count](uint16_t) { ++count; });
    return count;
}

void Utf8_ToUnits16(const char* text, uint16_t* out)
{
    // `out` is captured by reference, so it has moved past the last unit when the terminator is
    // stored. A null text writes just the terminator.
    WalkUnits16(text, [&out](uint16_t unit) { *out++ = unit; });
    *out = 0;
}
