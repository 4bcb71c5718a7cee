// Shared by the text drawing files.
#pragma once

#include <cstdint>

// The text with legacy line breaks converted, decoded into a new
// zero-terminated code-point array (engine allocator, with one spare zero
// after the terminator); its length in *outLength.
uint32_t* TextCodes_Decode(const char* text, int32_t* outLength);
