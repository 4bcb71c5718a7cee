// The external-call built-ins: they check the script's arguments and hand
// over to the native-call layer (Files/Extension/External.h).
#include "Files/Function/Function_External.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Extension/External.h"

namespace
{

// Argument positions.
constexpr int kArgLibrary = 0;
constexpr int kArgName = 1;
constexpr int kArgCallKind = 2;
constexpr int kArgResultType = 3;
constexpr int kArgCount = 4;
constexpr int kArgIndex = 0;
constexpr int kArgFreeLibrary = 0;

// Releases a counted value before overwriting it, as a plain assignment would lose the reference.
// It can be called repeatedly on one result: F_ExternalDefine stores the failure value first and
// the index at the end.
void SetResult(RValue& result, double value)
{
    if (RValue_IsRefKind(RValue_Kind(&result)))
        RValue_DropRef(&result);
    result = RValue_MakeReal(value);
}

// Any type other than text counts as a number. The same rule serves the arguments and the result.
int32_t KindOfType(int32_t type)
{
    return type == kExternalScriptTypeText ? kExternalArgText : kExternalArgNumber;
}

// The argument marks of a define that passed the checks; false after the
// runtime error of the first one that fails.
bool ReadArgumentKinds(int32_t n, const RValue* types, int32_t* kinds)
{
    // Must come before the loop, because the caller's `kinds` array has room for just
    // kExternalMaxArgs marks.
    if (n > kExternalMaxArgs)
    {
        RaiseRuntimeError("%s", kExternalDefineTooManyArgs);
        return false;
    }
    for (int32_t i = 0; i < n; i++)
    {
        const int32_t type = ZkGI32(types, i);
        // Long argument lists may not mix types: once n exceeds kExternalMaxMixedArgs, every type
        // has to be 0.
        if (n > kExternalMaxMixedArgs && type != 0)
        {
            RaiseRuntimeError("%s", kExternalDefineTextArgs);
            return false;
        }
        kinds[i] = KindOfType(type);
    }
    return true;
}

} // namespace

void F_ExternalDefine(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Stored first, so that each early return below reports failure without setting it again.
    SetResult(result, kExternalScriptFailed);
    // Guards the fixed argument reads that follow.
    if (argc < kExternalDefineFixedArgs)
    {
        RaiseRuntimeError("%s", kExternalDefineArgCountError);
        return;
    }
    const char* library = ZkGS(args, kArgLibrary);
    const char* name = ZkGS(args, kArgName);
    const int32_t callKind = ZkGI32(args, kArgCallKind);
    const int32_t resultType = ZkGI32(args, kArgResultType);
    const int32_t n = ZkGI32(args, kArgCount);
    // Added in 64 bits, so a huge n cannot overflow. Together with the check above, a match also
    // means that n is not negative.
    if (int64_t(argc) != int64_t(n) + kExternalDefineFixedArgs)
    {
        RaiseRuntimeError("%s", kExternalDefineArgCountError);
        return;
    }
    int32_t kinds[kExternalMaxArgs] = {};
    if (!ReadArgumentKinds(n, args + kExternalDefineFixedArgs, kinds))
        return;
    const int32_t index = External_Define(library, name, callKind, n, kinds, KindOfType(resultType));
    // A negative index is the native layer's sign of failure; others go to the script, which
    // passes them to external_call.
    if (index < 0)
    {
        RaiseRuntimeError("%s", kExternalDefineFailed);
        return;
    }
    SetResult(result, double(index));
}

void F_ExternalCall(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    // No index at all is taken as a negative one: nothing is called.
    const int32_t index = argc > 0 ? ZkGI32(args, kArgIndex) : -1;
    if (index < 0)
    {
        SetResult(result, kExternalScriptFailed);
        return;
    }
    // The index is stripped off, so the native function sees only its own arguments: argc 4 passes
    // on 3. The result is left for External_Call to fill.
    External_Call(self, other, index, argc - 1, args + 1, &result);
}

void F_ExternalFree(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1)
        return;
    const char* library = ZkGS(args, kArgFreeLibrary);
    if (library != nullptr)
        External_Free(library);
}
