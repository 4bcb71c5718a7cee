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
// negative array length read from a damaged buffer, or one beyond what the
// rest of the buffer can hold, gives an empty array.
void RValue_ReadFromBuffer(RValue* value, IBuffer* buffer);

// Arrays nested deeper than this in a saved value are taken as damage.
constexpr int kSerialisedMaxNestedArrays = 64;
// Whether the serialised value at the buffer's position lies wholly inside
// its content (the whole size of a wrapping buffer, which it must not wrap
// around), with arrays nested at most kSerialisedMaxNestedArrays deep. Walked
// without reading, so a damaged value is refused before any of its lengths
// sizes an array: each array's elements must be there, not only fit one by
// one. Saved games check every value with it before reading.
bool RValue_SerialisedFits(const IBuffer* buffer);

// Saved globals: the count (s32), every global slot, the flag list's length
// (s32) and each flag byte as s32.
void Variable_SaveGlobals(IBuffer* buffer);
// Reads them back; a count that differs from the number of global variables
// raises "Save game format has changed" and changes nothing. A negative flag
// list length fails the load.
bool Variable_LoadGlobals(IBuffer* buffer);
// Reads over saved globals without storing them: what Variable_LoadGlobals
// would refuse, this refuses (the changed count with the same runtime
// error), and it answers false when a value does not fit
// (RValue_SerialisedFits) or the values run past the buffer's end.
bool Variable_CheckSavedGlobals(IBuffer* buffer);

// The globals' flag list is Variables.h's g_GlobalFlags.

// interface settled
