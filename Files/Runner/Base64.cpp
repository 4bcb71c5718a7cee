/*
 * Turns bytes into Base64 text and back by way of a 24-bit group, which holds three bytes or four
 * 6-bit values. Encoding fills the group from the top and pads a short tail; decoding shifts
 * characters in from the bottom and flushes after every fourth. The decoder and the size query
 * share one character lookup, so both treat the same characters as data.
 */
#include "Files/Runner/Base64.h"

#include <cstring>

namespace
{

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kPad = '=';
constexpr int kNotInAlphabet = -1;

int SextetOf(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return kNotInAlphabet;
}

// Counts the byte even when it no longer fits, so the caller must clamp the count afterwards. The
// cast keeps just the low 8 bits, which lets callers pass a shifted group unmasked.
void PutByte(uint8_t* out, size_t capacity, size_t* written, uint32_t value)
{
    if (*written < capacity)
        out[*written] = static_cast<uint8_t>(value);
    ++*written;
}

} // namespace

void Base64_Encode(const void* bytes, size_t length, char* out)
{
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    size_t o = 0;
    for (size_t i = 0; i < length; i += 3)
    {
        const size_t left = length - i;
        uint32_t group = static_cast<uint32_t>(in[i]) << 16;
        if (left > 1)
            group |= static_cast<uint32_t>(in[i + 1]) << 8;
        if (left > 2)
            group |= in[i + 2];
        // The bytes 4D 61 make the group 4D6100, whose sextets 19, 22 and 4 give "TWE" and then
        // one pad.
        out[o++] = kAlphabet[(group >> 18) & 63];
        out[o++] = kAlphabet[(group >> 12) & 63];
        out[o++] = left > 1 ? kAlphabet[(group >> 6) & 63] : kPad;
        out[o++] = left > 2 ? kAlphabet[group & 63] : kPad;
    }
    out[o] = '\0';
}

size_t Base64_Decode(const char* text, size_t capacity, uint8_t* out, bool terminate)
{
    size_t written = 0;
    uint32_t group = 0;
    int sextets = 0;
    for (const char* p = text; *p != '\0'; ++p)
    {
        const int s = SextetOf(*p);
        if (s == kNotInAlphabet)
            break;
        group = (group << 6) | static_cast<uint32_t>(s);
        if (++sextets == 4)
        {
            PutByte(out, capacity, &written, group >> 16);
            PutByte(out, capacity, &written, group >> 8);
            PutByte(out, capacity, &written, group);
            group = 0;
            sextets = 0;
        }
    }
    // A final group of 2 or 3 characters gives 1 or 2 bytes.
    if (sextets == 2)
        PutByte(out, capacity, &written, group >> 4);
    else if (sextets == 3)
    {
        // Three sextets hold 18 bits: two bytes and 2 spare low bits, which are dropped.
        PutByte(out, capacity, &written, group >> 10);
        PutByte(out, capacity, &written, group >> 2);
    }
    if (written > capacity)
        written = capacity;
    if (terminate && written < capacity)
        out[written] = '\0';
    return written;
}

size_t Base64_DecodedSize(const char* text)
{
    const size_t n = strlen(text);
    if (n == 0)
        return 0;
    // Rounds up, so an unpadded tail counts as a group; earlier groups count as 3 bytes each,
    // unread.
    const size_t groups = (n + 3) / 4;
    size_t size = 3 * (groups - 1);
    // The second, third and fourth characters of the last group, up to a '='.
    const size_t last = 4 * (groups - 1);
    // Starts at the second character because one sextet alone completes no byte.
    for (size_t i = last + 1; i < last + 4 && i < n; ++i)
    {
        if (text[i] == kPad || SextetOf(text[i]) == kNotInAlphabet)
            break;
        ++size;
    }
    return size;
}
