// UTF-8 text helpers. Every text of the engine is a NUL-terminated UTF-8 byte
// string; these routines decode, encode, count, compare and search it by code
// point.
//
// The decoder is lenient and never rejects a byte sequence: the length of a
// sequence follows from its lead byte alone (see Utf8_SequenceLength) and the
// following bytes give only their low six bits. Every walk uses that one step
// rule, so all routines agree on where characters start. A sequence cut short
// by the terminator counts as one character whose missing bytes are zero; no
// routine ever steps past the terminator because of it.
#pragma once

#include <cstdint>

// Largest number of bytes one encoded character takes.
constexpr int kUtf8MaxCharBytes = 4;

// Length in bytes of the sequence that starts with `lead` (1 to 4).
int Utf8_SequenceLength(unsigned char lead);

// Decodes the character at *cursor and advances the cursor over it. At the
// terminator it gives 0 and moves the cursor one byte on, so callers test the
// byte at the cursor first.
int32_t Utf8_DecodeChar(const char** cursor);
inline int32_t Utf8_DecodeChar(char** cursor)
{
    const char* c = *cursor;
    int32_t cp = Utf8_DecodeChar(&c);
    *cursor = const_cast<char*>(c);
    return cp;
}

// Decodes the character at `text` without moving anything.
int32_t Utf8_PeekChar(const char* text);

// Writes 1 to 4 bytes for `cp` at *cursor and advances it; no terminator.
// The caller provides the room (Utf8_CharSize bytes).
void Utf8_EncodeChar(char** cursor, int32_t cp);

// Bytes Utf8_EncodeChar writes for `cp` (a negative value gives 1).
int Utf8_CharSize(int32_t cp);

// Number of characters before the terminator (0 for a null text).
int Utf8_Length(const char* text);

// Code-point comparisons: the difference of the code points at the first
// mismatch, a terminator counting as 0.
int Utf8_Compare(const char* a, const char* b);
// As Utf8_Compare, with single-byte code points folded through tolower.
int Utf8_CompareNoCase(const char* a, const char* b);
// As Utf8_Compare over at most `count` characters (0 when they all match).
int Utf8_CompareN(const char* a, const char* b, int count);

// Last character of `text` equal to `a` or `b`, or null.
const char* Utf8_FindLastOf(const char* text, int32_t a, int32_t b);
inline char* Utf8_FindLastOf(char* text, int32_t a, int32_t b)
{
    return const_cast<char*>(Utf8_FindLastOf(static_cast<const char*>(text), a, b));
}

// Start of the first occurrence of `needle` in `text`, or null.
const char* Utf8_Find(const char* text, const char* needle);
// Start of the character before `p`, never before `start`: one byte back,
// then over every continuation byte.
const char* Utf8_StepBack(const char* start, const char* p);
// Whether the code points of `needle` appear at `p` (an empty needle always
// matches).
bool Utf8_MatchesAt(const char* p, const char* needle);
inline char* Utf8_Find(char* text, const char* needle)
{
    return const_cast<char*>(Utf8_Find(static_cast<const char*>(text), needle));
}

// A new engine block holding `text` with every character above 127 left out,
// or null for a null or empty text. The caller frees it.
char* Utf8_ToAscii(const char* text);

// Copies `source` with its terminator to `destination`; returns destination.
char* Utf8_Copy(char* destination, const char* source);

// The 16-bit form of a text: one unit per code point holding its low 16 bits,
// and for a code point above 0xFFFF a second unit right after it holding the
// code point shifted right by 16 (not a surrogate pair).
// Number of units of the 16-bit form of `text` (0 for a null text).
int Utf8_CountUnits16(const char* text);
// Writes the 16-bit form of `text` and one zero unit to `out`, which holds at
// least Utf8_CountUnits16(text) + 1 units.
void Utf8_ToUnits16(const char* text, uint16_t* out);
