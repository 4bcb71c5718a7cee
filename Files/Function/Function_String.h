// String built-ins: conversion of values to text and the character-based
// examination, cutting, searching and rebuilding of strings. Positions and
// counts that scripts see are in characters counted from 1; only the byte
// functions count bytes.
#pragma once

#include "Files/Code/FunctionRegistry.h"

#include <cstdint>

// Registers the one row "string" (1 argument). The math family registers it
// between "bool" and "int64".
void String_RegisterStringBuiltin();
// Registers the rows "string_format" to "string_hash_to_newline" in their
// fixed order (string_format, chr, ansi_char, ord, string_length, ...).
void String_RegisterBuiltins();

// The handlers, for registrars that list rows themselves.
void F_String(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringFormat(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Chr(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_AnsiChar(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Ord(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringLength(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringPos(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringPosExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringLastPos(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringLastPosExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringCopy(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringCharAt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringOrdAt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringByteLength(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringByteAt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringSetByteAt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringDelete(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringInsert(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringLower(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringUpper(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringRepeat(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringLetters(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringDigits(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringLettersDigits(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringReplace(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringReplaceAll(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringCount(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringHashToNewline(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// Direct entry points of compiled game code (no argument array).
// A new engine text holding the value's text form (that of "string").
char* String_FromValue(const RValue* value);
// The byte at 1-based byte index `index`, clamped to 1..byte length; 0 for the
// empty text.
int32_t String_ByteAt(const char* text, int32_t index);
// Frees *output and stores a new engine text holding up to `count` characters
// of `text` from character `start` (counted from 0), re-encoded; empty when
// start is not below the character count.
void String_CopyInto(char** output, const char* text, int32_t start, int32_t count);
// Replaces *output by a new engine text holding the old output (null counts
// as empty) followed by `text`.
void String_AppendInto(char** output, const char* text);

// interface settled
