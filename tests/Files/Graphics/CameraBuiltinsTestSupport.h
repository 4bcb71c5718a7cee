// Calling the camera and view built-ins through the built-in registry in
// tests: by name, with the result released afterwards.
#pragma once

#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/RuntimeError.h"
#include "tests/Files/Function/BuiltinArgs.h"

#include <gtest/gtest.h>

#include <string>

namespace camerabuiltintest
{

// What Result::Real gives for a result that is not a real.
constexpr double kNotAReal = -999.0;

// A built-in's result, released when it goes.
struct Result
{
    RValue value = RValue_MakeUndefined();
    ~Result()
    {
        if (RValue_IsRefKind(RValue_Kind(&value)))
            RValue_DropRef(&value);
    }
    double Real() const { return RValue_Kind(&value) == kRValueReal ? value.val : kNotAReal; }
};

inline void CallInto(Result& result, const char* name, Args& args)
{
    int32_t id = kFunctionIdNone;
    ASSERT_TRUE(Function_FindByName(name, &id)) << name;
    BuiltinRecord* entry = nullptr;
    ASSERT_TRUE(Builtin_Get(id, &entry, nullptr, nullptr));
    Builtin_Call(entry, result.value, nullptr, nullptr, args.Count(), args.Data());
}

inline double CallReal(const char* name, Args&& args)
{
    Result result;
    CallInto(result, name, args);
    return result.Real();
}

inline double CallReal(const char* name)
{
    return CallReal(name, Args{});
}

// The error text a call raises, or "<no error>".
inline std::string ErrorOf(const char* name, Args&& args)
{
    try
    {
        Result result;
        CallInto(result, name, args);
    }
    catch (const ZkVLSException& e)
    {
        return e.Message();
    }
    return "<no error>";
}

} // namespace camerabuiltintest
