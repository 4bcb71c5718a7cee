// The compact tagged form in which values go into and come out of the
// engine's binary buffers: saved games store the global variables this way
// and structs their members. A value is its kind word (u32) and a payload
// that depends on the kind; the flags word is not part of the form.
#pragma once

#include "Files/Code/RValue.h"

#include <cstdint>

class IBuffer;

// The text a string value with no text is written as.
constexpr char kSerialiseMissingText[] = "\x04";
// Runtime error of a load whose global count differs from the running game's.
constexpr const char* kSaveFormatChangedText = "Save game format has changed";

// Writes `value` in the serialised form.
void RValue_WriteToBuffer(const RValue* value, IBuffer* buffer);
// Releases `value`'s old content and reads one serialised value into it. A
// negative array length read from a damaged buffer gives an empty array.
void RValue_ReadFromBuffer(RValue* value, IBuffer* buffer);

// Saved globals: the count (s32), every global slot, the flag list's length
// (s32) and each flag byte as s32.
void Variable_SaveGlobals(IBuffer* buffer);
// Reads them back; a count that differs from the number of global variables
// raises "Save game format has changed" and changes nothing. A negative flag
// list length fails the load.
bool Variable_LoadGlobals(IBuffer* buffer);
// Reads over saved globals without storing them: what Variable_LoadGlobals
// would refuse, this refuses (the changed count with the same runtime
// error), and it answers false when the values run past the buffer's end.
bool Variable_CheckSavedGlobals(IBuffer* buffer);

// The globals' flag list is Variables.h's g_GlobalFlags.

// interface settled
