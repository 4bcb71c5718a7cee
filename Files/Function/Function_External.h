// external_define, external_call and external_free: scripts bind a function
// of a native library of the game's bundle, call it and unload the library.
// Registered by the misc family. Main thread only.
#pragma once

#include "Files/Code/RValue.h"

class CInstance;

// external_define(library, name, call kind, result type, n, n argument
// types): the leading arguments before the argument types.
constexpr int kExternalDefineFixedArgs = 5;
// Argument and result types as scripts give them: 1 a text, anything else a
// number.
constexpr int32_t kExternalScriptTypeText = 1;
// The result of a failed define and of a call with a negative index.
constexpr double kExternalScriptFailed = -1;

constexpr const char* kExternalDefineArgCountError = "Wrong number of arguments to external_define()";
constexpr const char* kExternalDefineTooManyArgs = "DLL functions can have at most 16 arguments";
constexpr const char* kExternalDefineTextArgs = "DLL functions with more than 4 arguments cannot have string arguments";
constexpr const char* kExternalDefineFailed = "Error defining an external function.";

void F_ExternalDefine(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ExternalCall(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ExternalFree(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
