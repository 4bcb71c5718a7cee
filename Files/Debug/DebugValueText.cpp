// The text form of a value, as the instance dump and the debugger show it.
// The whole kind word decides: a kind word with flag bits above the kind is
// not a kind this text knows.
#include <cinttypes>
#include <cmath>
#include <cstdint>

#include "Files/Base/Console.h"
#include "Files/Code/Array.h"
#include "Files/Code/RValue.h"
#include "Files/Code/SharedString.h"
#include "Files/Debug/DebugGameData.h"

namespace
{

// Elements of an array shown before " ... ".
constexpr int32_t kValueTextArrayElements = 30;
// Arrays nested deeper than this are shown as "{ ... }": an array may hold
// itself, and the text must end.
constexpr int kValueTextMaxDepth = 16;
constexpr const char* kValueTextUnknown = "UNKNOWN TYPE!!!";

void FormatValue(const RValue* value, tagIConsole* printer, int depth);

// A real that equals its nearest integer and fits an int32 prints as one;
// anything else (fractions, numbers beyond int32, infinities, NaN) as "%f".
void FormatReal(double value, tagIConsole* printer)
{
    const double whole = std::nearbyint(value);
    if (value == whole && whole >= double(INT32_MIN) && whole <= double(INT32_MAX))
        printer->Output("%d", static_cast<int32_t>(whole));
    else
        printer->Output("%f", value);
}

void FormatArray(const RValue* value, tagIConsole* printer, int depth)
{
    RefDynamicArrayOfRValue* array = RValue_GetArray(value);
    if (depth >= kValueTextMaxDepth)
    {
        printer->Output("{ ... }");
        return;
    }
    const int32_t length = array != nullptr ? Array_Length(array) : 0;
    const int32_t shown = length < kValueTextArrayElements ? length : kValueTextArrayElements;
    printer->Output("{ ");
    for (int32_t i = 0; i < shown; ++i)
    {
        if (i > 0)
            printer->Output(" ,");
        FormatValue(Array_ElementAt(array, i), printer, depth + 1);
    }
    if (length > kValueTextArrayElements)
        printer->Output(" ... ");
    printer->Output(" }");
}

void FormatValue(const RValue* value, tagIConsole* printer, int depth)
{
    switch (value->kind)
    {
    case kRValueReal:
        FormatReal(value->val, printer);
        break;
    case kRValueString:
        printer->Output("\"%s\"", RValue_StringText(value));
        break;
    case kRValueArray:
        FormatArray(value, printer, depth);
        break;
    case kRValuePtr:
        printer->Output("%p", value->ptr);
        break;
    case kRValueUndefined:
        printer->Output("undefined");
        break;
    case kRValueObject:
        printer->Output("[[Object %p]]", value->ptr);
        break;
    case kRValueInt32:
        printer->Output("%d", value->v32);
        break;
    case kRValueInt64:
        printer->Output("%" PRId64, value->v64);
        break;
    case kRValueBool:
        printer->Output("%s", value->val != 0.0 ? "true" : "false");
        break;
    case kRValueIterator:
        printer->Output("iterator");
        break;
    case kRValueUnset:
        printer->Output("unset");
        break;
    default:
        printer->Output("%s", kValueTextUnknown);
        break;
    }
}

} // namespace

void Debug_FormatRValue(const RValue* value, tagIConsole* printer)
{
    if (value == nullptr || printer == nullptr)
        return;
    FormatValue(value, printer, 0);
}
