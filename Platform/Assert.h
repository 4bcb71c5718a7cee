// Run-time assertions and structure validators.
//
// Both are compiled into the sanitizer build (ZK_SANITIZE, which defines
// ZK_ASSERTIONS) and compiled out everywhere else, where neither the
// condition nor the validator is evaluated: they never change what a release
// build does. A broken one prints the file, the line and the condition's text
// (or the rule the validator found broken) on standard error and aborts, so
// that the sanitizer run and ctest report it.
//
// A validator is an expression that walks a structure and gives null when
// the structure keeps its rules, else the text of the first rule it found
// broken. Validators are plain functions, built in every build, so tests can
// run them on broken fixtures; only their calls through ZK_VALIDATE go away.
#pragma once

#if defined(ZK_ASSERTIONS)
constexpr bool kZkAssertions = true;
#else
constexpr bool kZkAssertions = false;
#endif

// Prints "<file>:<line>: assertion failed: <what>" on standard error and
// aborts.
[[noreturn]] void ZkAssert_Fail(const char* file, int line, const char* what);

#if defined(ZK_ASSERTIONS)
#define ZK_ASSERT(condition)                                                                                           \
    (static_cast<bool>(condition) ? static_cast<void>(0) : ZkAssert_Fail(__FILE__, __LINE__, #condition))
#define ZK_VALIDATE(validator)                                                                                         \
    do                                                                                                                 \
    {                                                                                                                  \
        if (const char* zkBrokenRule = (validator))                                                                    \
            ZkAssert_Fail(__FILE__, __LINE__, zkBrokenRule);                                                           \
    } while (false)
#else
// Not evaluated; sizeof keeps the expression checked by the compiler and its
// names used.
#define ZK_ASSERT(condition) static_cast<void>(sizeof(!(condition)))
#define ZK_VALIDATE(validator) static_cast<void>(sizeof(validator))
#endif
