// Base64 text of bytes and back (the standard alphabet with '=' padding, no
// line breaks). Used by the buffer, map and networking built-ins.
#pragma once

#include <cstddef>
#include <cstdint>

// Characters Base64_Encode writes for `length` bytes, the NUL included.
constexpr size_t Base64_EncodedCapacity(size_t length)
{
    return 4 * ((length + 2) / 3) + 1;
}

// Writes the NUL-terminated encoding into `out`, which holds at least
// Base64_EncodedCapacity(length) characters. A length of 0 gives "".
void Base64_Encode(const void* bytes, size_t length, char* out);

// Decodes until the end of the text, a '=' or the first character outside the
// alphabet, writing at most `capacity` bytes; with `terminate` a NUL follows the
// data when there is room for it. Returns the number of data bytes written.
size_t Base64_Decode(const char* text, size_t capacity, uint8_t* out, bool terminate);

// The number of bytes a text decodes to, from the length of the text and the
// alphabet characters of its last group.
size_t Base64_DecodedSize(const char* text);
// interface settled
