// The vertex format tests' fixture: an empty format table, nothing under
// construction and a registry holding only the vertex format built-ins.
#pragma once

#include "Files/Buffer/VertexFormat.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "support/RuntimeErrorOf.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

class VertexFormatBuiltinsFixture : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        VertexFormat_Reset();
        Builtin_FreeAll();
        VertexFormat_RegisterBuiltins();
        Error_SetSuppressed(false);
    }

    void TearDown() override
    {
        Error_SetSuppressed(false);
        Error_SetRaised(false);
        VertexFormat_Reset();
        Builtin_FreeAll();
    }

    // Calls a built-in with real arguments and gives its numeric result
    // (-99 when it left the result undefined).
    static double Call(const char* name, std::initializer_list<double> numbers = {})
    {
        std::vector<RValue> args;
        for (double x : numbers)
            args.push_back(RValue_MakeReal(x));
        int32_t id = kFunctionIdNone;
        BuiltinRecord* entry = nullptr;
        EXPECT_TRUE(Function_FindByName(name, &id)) << name;
        EXPECT_TRUE(Builtin_Get(id, &entry, nullptr, nullptr)) << name;
        RValue result = RValue_MakeUndefined();
        Builtin_Call(entry, result, nullptr, nullptr, int(args.size()), args.data());
        const double x = RValue_Kind(&result) == kRValueUndefined ? kUndefinedResult : RValue_ToReal(&result);
        RValue_DropRef(&result);
        return x;
    }

    static std::string ErrorOf(const char* name, std::initializer_list<double> numbers = {})
    {
        return RuntimeErrorOf([&] { Call(name, numbers); });
    }

    // begin, the adders named, end: the new format's id.
    static int32_t Build(std::initializer_list<const char*> adders)
    {
        Call("vertex_format_begin");
        for (const char* adder : adders)
            Call(adder);
        return int32_t(Call("vertex_format_end"));
    }

    static constexpr double kUndefinedResult = -99.0;
};
