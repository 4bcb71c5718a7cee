// Calling the game family's built-ins by name through the registry, as
// compiled code does.
#pragma once

#include "tests/Files/Function/BuiltinArgs.h"

#include "Files/Code/FunctionRegistry.h"
#include "Files/Function/Function_Game.h"

#include <gtest/gtest.h>

namespace gamebuiltins
{

// The registry holds the game family alone while it lives.
class GameRegistry
{
  public:
    GameRegistry()
    {
        Builtin_FreeAll();
        Game_RegisterBuiltins();
    }
    ~GameRegistry() { Builtin_FreeAll(); }
    GameRegistry(const GameRegistry&) = delete;
    GameRegistry& operator=(const GameRegistry&) = delete;
};

// The built-in's result; undefined (and a test failure) for an unknown name.
inline RValue GameCall(const char* name, CInstance* self, CInstance* other, Args&& args)
{
    RValue result = RValue_MakeUndefined();
    int32_t id = kFunctionIdNone;
    EXPECT_TRUE(Function_FindByName(name, &id)) << name;
    BuiltinRecord* entry = nullptr;
    if (Builtin_Get(id, &entry, nullptr, nullptr))
        Builtin_Call(entry, result, self, other, args.Count(), args.Data());
    return result;
}

inline RValue GameCall(const char* name, CInstance* self, Args&& args)
{
    return GameCall(name, self, self, static_cast<Args&&>(args));
}

inline RValue GameCall(const char* name, Args&& args)
{
    return GameCall(name, nullptr, nullptr, static_cast<Args&&>(args));
}

// The real a result holds (NaN for any other kind).
inline double RealOf(const RValue& value)
{
    return RValue_Kind(&value) == kRValueReal ? value.val : __builtin_nan("");
}

} // namespace gamebuiltins
