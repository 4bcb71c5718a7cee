// Reading numbers and truth values out of texts: the parsers every value
// conversion shares, and the reporting forms the comparisons use.
#pragma once

#include <cstdint>

// Each parser succeeds when it takes at least one character; `out` receives
// what the standard library read (0 when nothing).
bool String_ParseReal(const char* text, double* out);
bool String_ParseInt32(const char* text, int32_t* out);
bool String_ParseInt64(const char* text, int64_t* out);
// A number that parses is true above 0.5; otherwise "true" or "false" in any
// case; anything else fails.
bool String_ParseBool(const char* text, bool* out);

// The same readings; `*failed` tells whether the text did not read, and with
// `report` set that raises "unable to convert string \"%s\" to float" (bool,
// int64).
double String_ToReal(const char* text, bool report, bool* failed);
int32_t String_ToBool(const char* text, bool report, bool* failed);
int64_t String_ToInt64(const char* text, bool report, bool* failed);
