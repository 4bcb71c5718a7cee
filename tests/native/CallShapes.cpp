// Every call shape a plain native function can have: 0 to 4 arguments, each
// a double or a text (all 31 mixes), and 5 to 16 doubles; each with a double
// result ("_d") and a text result ("_s"). Names spell the arguments, "n" for a
// number and "t" for a text: zk_shape_ntn_d(double, const char*, double).
// Every entry records its call as "<name>(<arguments>)" and returns the
// checksum of CallShapes.h.
#include "CallShapes.h"

#include <cstdio>
#include <string>

#include "NativeRecord.h"

namespace
{

using N = double;
using T = const char*;

// Together with the text overload below, this lets ShapeCall treat a mixed argument list
// uniformly: the argument's own type selects how it is printed.
void AppendArgument(std::string& line, double value)
{
    char text[64];
    // %g keeps six significant digits, so 1234567 is logged as 1.23457e+06 while the checksum
    // still uses the full value. A test that compares log lines has to expect the shortened form.
    snprintf(text, sizeof(text), "%g", value);
    line += text;
}

void AppendArgument(std::string& line, const char* text)
{
    // Appending a null pointer to a std::string is undefined, so null is handled first. It is
    // written without quotes, which keeps it distinct from a text that spells null.
    if (text == nullptr)
    {
        line += "null";
        return;
    }
    // The quotes make an empty text visible as "" in the log. Quotes inside the text are not
    // escaped.
    line += '"';
    line += text;
    line += '"';
}

double ArgumentValue(double value)
{
    return value;
}

// A text enters the checksum as its byte sum: "ab" gives 97 + 98 = 195. Null and the empty text
// both give 0, so only the log line tells those two apart.
double ArgumentValue(const char* text)
{
    return ZkShape_TextValue(text);
}

// Builds the log line and the checksum in one pass over the arguments. For example,
// zk_shape_nt_d(2, "a") records exactly that text and returns 1 * 2 + 2 * 97 = 196.
template <typename... A> double ShapeCall(const char* name, A... args)
{
    std::string line = name;
    line += '(';
    double sum = 0;
    size_t position = 0;
    // With no arguments the fold below expands to nothing and the lambda is never called, hence
    // maybe_unused. The generic parameter keeps each argument's type, so the right overloads are
    // chosen.
    [[maybe_unused]] auto add = [&](auto arg)
    {
        if (position > 0)
            line += ", ";
        AppendArgument(line, arg);
        // The position advances only here, after the separator test has used it. The comma fold
        // runs left to right, so positions, weights and log order all follow the parameter order.
        sum += ZkShape_Weighted(position++, ArgumentValue(arg));
    };
    (add(args), ...);
    line += ')';
    // The finished line goes through "%s" because a text argument may contain percent signs, which
    // would otherwise be read as format directives.
    NativeRecord("%s", line.c_str());
    return sum;
}

// Wraps ShapeCall, so the call is recorded once, under the "_s" name passed in. The returned
// pointer refers to storage of the calling thread and must not be used after that thread ends.
template <typename... A> const char* ShapeCallText(const char* name, A... args)
{
    // Valid until the next text result of this thread.
    static thread_local char text[64];
    // Seventeen significant digits are enough to read the same double back from the text.
    snprintf(text, sizeof(text), kZkShapeTextFormat, ShapeCall(name, args...));
    return text;
}

} // namespace

// PARAMS arrives in its own parentheses, so its commas do not split it into several macro
// arguments. __VA_OPT__ drops the comma when no arguments follow: ZK_SHAPE(0, ()) calls
// ShapeCall("zk_shape_0_d"). C linkage keeps the exported names exactly as spelled.
#define ZK_SHAPE(suffix, PARAMS, ...)                                                                                  \
    extern "C" double zk_shape_##suffix##_d PARAMS                                                                     \
    {                                                                                                                  \
        return ShapeCall("zk_shape_" #suffix "_d" __VA_OPT__(, ) __VA_ARGS__);                                         \
    }                                                                                                                  \
    extern "C" const char* zk_shape_##suffix##_s PARAMS                                                                \
    {                                                                                                                  \
        return ShapeCallText("zk_shape_" #suffix "_s" __VA_OPT__(, ) __VA_ARGS__);                                     \
    }

// The suffix and the types are given separately and must agree, because the compiler does not
// compare them: ZK_SHAPE2(nt, N, T) pairs "nt" with (N a0, T a1).
#define ZK_SHAPE1(s, A) ZK_SHAPE(s, (A a0), a0)
#define ZK_SHAPE2(s, A, B) ZK_SHAPE(s, (A a0, B a1), a0, a1)
#define ZK_SHAPE3(s, A, B, C) ZK_SHAPE(s, (A a0, B a1, C a2), a0, a1, a2)
#define ZK_SHAPE4(s, A, B, C, D) ZK_SHAPE(s, (A a0, B a1, C a2, D a3), a0, a1, a2, a3)

// No arguments: zk_shape_0_d and zk_shape_0_s.
ZK_SHAPE(0, ())

ZK_SHAPE1(n, N)
ZK_SHAPE1(t, T)

ZK_SHAPE2(nn, N, N)
ZK_SHAPE2(nt, N, T)
ZK_SHAPE2(tn, T, N)
ZK_SHAPE2(tt, T, T)

ZK_SHAPE3(nnn, N, N, N)
ZK_SHAPE3(nnt, N, N, T)
ZK_SHAPE3(ntn, N, T, N)
ZK_SHAPE3(ntt, N, T, T)
ZK_SHAPE3(tnn, T, N, N)
ZK_SHAPE3(tnt, T, N, T)
ZK_SHAPE3(ttn, T, T, N)
ZK_SHAPE3(ttt, T, T, T)

ZK_SHAPE4(nnnn, N, N, N, N)
ZK_SHAPE4(nnnt, N, N, N, T)
ZK_SHAPE4(nntn, N, N, T, N)
ZK_SHAPE4(nntt, N, N, T, T)
ZK_SHAPE4(ntnn, N, T, N, N)
ZK_SHAPE4(ntnt, N, T, N, T)
ZK_SHAPE4(nttn, N, T, T, N)
ZK_SHAPE4(nttt, N, T, T, T)
ZK_SHAPE4(tnnn, T, N, N, N)
ZK_SHAPE4(tnnt, T, N, N, T)
ZK_SHAPE4(tntn, T, N, T, N)
ZK_SHAPE4(tntt, T, N, T, T)
ZK_SHAPE4(ttnn, T, T, N, N)
ZK_SHAPE4(ttnt, T, T, N, T)
ZK_SHAPE4(tttn, T, T, T, N)
ZK_SHAPE4(tttt, T, T, T, T)

// 5 to 16 doubles: zk_doubles_<count>_d and _s.
#define ZK_P5 N a0, N a1, N a2, N a3, N a4
#define ZK_A5 , a0, a1, a2, a3, a4
#define ZK_P6 ZK_P5, N a5
#define ZK_A6 ZK_A5, a5
#define ZK_P7 ZK_P6, N a6
#define ZK_A7 ZK_A6, a6
#define ZK_P8 ZK_P7, N a7
#define ZK_A8 ZK_A7, a7
#define ZK_P9 ZK_P8, N a8
#define ZK_A9 ZK_A8, a8
#define ZK_P10 ZK_P9, N a9
#define ZK_A10 ZK_A9, a9
#define ZK_P11 ZK_P10, N a10
#define ZK_A11 ZK_A10, a10
#define ZK_P12 ZK_P11, N a11
#define ZK_A12 ZK_A11, a11
#define ZK_P13 ZK_P12, N a12
#define ZK_A13 ZK_A12, a12
#define ZK_P14 ZK_P13, N a13
#define ZK_A14 ZK_A13, a13
#define ZK_P15 ZK_P14, N a14
#define ZK_A15 ZK_A14, a14
#define ZK_P16 ZK_P15, N a15
#define ZK_A16 ZK_A15, a15

#define ZK_DOUBLES(count)                                                                                              \
    extern "C" double zk_doubles_##count##_d(ZK_P##count)                                                              \
    {                                                                                                                  \
        return ShapeCall("zk_doubles_" #count "_d" ZK_A##count);                                                       \
    }                                                                                                                  \
    extern "C" const char* zk_doubles_##count##_s(ZK_P##count)                                                         \
    {                                                                                                                  \
        return ShapeCallText("zk_doubles_" #count "_s" ZK_A##count);                                                   \
    }

ZK_DOUBLES(5)
ZK_DOUBLES(6)
ZK_DOUBLES(7)
ZK_DOUBLES(8)
ZK_DOUBLES(9)
ZK_DOUBLES(10)
ZK_DOUBLES(11)
ZK_DOUBLES(12)
ZK_DOUBLES(13)
ZK_DOUBLES(14)
ZK_DOUBLES(15)
ZK_DOUBLES(16)
