// A small compiled game for the tests: two scripts, one event and one method,
// written the way the ahead-of-time compiler writes game code. Every id it
// uses comes from its name references, filled in at load time.
#pragma once

#include "Files/Code/CompiledCode.h"

namespace testgame
{

// Variable references: one global, a built-in, one with a pre-assigned user
// id and one plain user variable.
extern NameRef g_RefScore;
extern NameRef g_RefX;
extern NameRef g_RefHp;
extern NameRef g_RefSpeed;
// Function references: both scripts, a built-in and a name that names
// nothing.
extern NameRef g_FnOuter;
extern NameRef g_FnInner;
extern NameRef g_FnAdd;
extern NameRef g_FnUnknown;
// The code units' own id references.
extern NameRef g_IdOuter;
extern NameRef g_IdInner;
extern NameRef g_IdStep;
extern NameRef g_IdMethod;

extern CompiledCodeEntry g_CodeTable[];
extern StackTraceFrame* g_StackHead;

constexpr int32_t kCodeOuter = 0;
constexpr int32_t kCodeInner = 1;
constexpr int32_t kCodeStep = 2;
constexpr int32_t kCodeMethod = 3;
constexpr int32_t kCodeCount = 4;
constexpr int32_t kGlobalCount = 1;
constexpr int32_t kUserCount = 4;
// The pre-assigned user id of g_RefHp.
constexpr int32_t kHpUserId = 100002;

// Lines the units are on when they call on or fail.
constexpr int32_t kStepCallLine = 2;
constexpr int32_t kOuterCallLine = 4;
constexpr int32_t kInnerFailLine = 7;

// The built-in the game calls: (a, b) -> a + b.
constexpr const char* kAddBuiltinName = "game_test_add";

// What the step event hands to scr_outer and what it got back.
extern double g_StepInput;
extern double g_StepOutput;
// What the method last returned.
extern int32_t g_MethodCalls;

} // namespace testgame
