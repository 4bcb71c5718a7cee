/*
 * Wraps the C library's number readers, counting a number as read once one character was consumed,
 * so trailing text is ignored and "12abc" reads as 12. The String_To forms run these parsers, pass
 * failure back through a flag and raise a runtime error only when asked to.
 */
#include "Files/Code/StringParse.h"

#include "Files/Code/RuntimeError.h"

#include <cstdint>
#include <cstdlib>
#include <strings.h>

bool String_ParseReal(const char* text, double* out)
{
    char* end = nullptr;
    *out = strtod(text, &end);
    return end != text;
}

bool String_ParseInt32(const char* text, int32_t* out)
{
    char* end = nullptr;
    // Where long has 64 bits, "3000000000" arrives whole here and is cut to 2147483647 below.
    long n = strtol(text, &end, 10);
    // A 32-bit long saturates at the 32-bit limits; so does this reading.
    if (n > INT32_MAX)
        n = INT32_MAX;
    if (n < INT32_MIN)
        n = INT32_MIN;
    *out = int32_t(n);
    return end != text;
}

bool String_ParseInt64(const char* text, int64_t* out)
{
    char* end = nullptr;
    *out = strtoll(text, &end, 10);
    return end != text;
}

bool String_ParseBool(const char* text, bool* out)
{
    double x = 0.0;
    if (String_ParseReal(text, &x))
    {
        *out = x > 0.5;
        return true;
    }
    *out = false;
    // The words must match in full, so "true " fails although "1 " reads as true.
    if (strcasecmp(text, "true") == 0)
    {
        *out = true;
        return true;
    }
    return strcasecmp(text, "false") == 0;
}

double String_ToReal(const char* text, bool report, bool* failed)
{
    double x = 0.0;
    *failed = !String_ParseReal(text, &x);
    if (*failed && report)
        RaiseRuntimeError("unable to convert string \"%s\" to float", text);
    // After an unreported failure this is 0, because strtod returns 0 when it converts nothing.
    return x;
}

int32_t String_ToBool(const char* text, bool report, bool* failed)
{
    bool b = false;
    *failed = !String_ParseBool(text, &b);
    if (*failed && report)
        RaiseRuntimeError("unable to convert string \"%s\" to bool", text);
    return b ? 1 : 0;
}

int64_t String_ToInt64(const char* text, bool report, bool* failed)
{
    int64_t n = 0;
    *failed = !String_ParseInt64(text, &n);
    if (*failed && report)
        RaiseRuntimeError("unable to convert string \"%s\" to int64", text);
    return n;
}
