// The GPU family's tests: the registry holding the GPU family alone, for data
// of the newer or the older format, and reading array results.
#pragma once

#include "tests/Files/Graphics/CameraBuiltinsTestSupport.h"
#include "tests/support/GameDataChunkAt.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Function/Function_GPU.h"
#include "Files/Graphics/RenderState.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/GameHeader.h"
#include "tools/gamedata/GameDataWriter.h"

#include <gtest/gtest.h>

#include <vector>

namespace gputest
{

using camerabuiltintest::CallInto;
using camerabuiltintest::CallReal;
using camerabuiltintest::ErrorOf;
using camerabuiltintest::Result;

constexpr uint32_t kNewerFormat = 2;
constexpr uint32_t kOlderFormat = 1;

// Reads a header of the given major version (its first pass, which also
// registers every family), then leaves the GPU family alone in the registry
// with a fresh render state, matrix stack and light tables.
inline void UseFormat(uint32_t majorVersion)
{
    GameDataHeader header;
    header.majorVersion = majorVersion;
    CGameDataWriter writer;
    writer.SetHeader(header);
    static std::vector<uint8_t> image;
    image = writer.Build();
    const GameDataImage saved = g_GameDataImage;
    g_GameDataImage = {image.data(), uint32_t(image.size())};
    ASSERT_TRUE(GameHeader_FirstPass(TestGameData_ChunkAt(image, writer.ChunkOffset("GEN8"))));
    g_GameDataImage = saved;
    ASSERT_EQ(GameData_IsMajorVersion2(), majorVersion >= kNewerFormat);
    Builtin_FreeAll();
    RenderState_Construct();
    ScriptLights_Reset();
    Gpu_RegisterBuiltins();
}

class GpuBuiltinTest : public ::testing::Test
{
  protected:
    void SetUp() override { UseFormat(kNewerFormat); }
    void TearDown() override
    {
        Builtin_FreeAll();
        RenderState_Construct();
        ScriptLights_Reset();
        GameHeader_Reset();
    }
};

inline bool Registered(const char* name)
{
    int32_t id = kFunctionIdNone;
    return Function_FindByName(name, &id);
}

// The reals of an array result; empty for any other kind.
inline std::vector<double> RealsOf(const RValue& value)
{
    std::vector<double> out;
    RefDynamicArrayOfRValue* array = RValue_GetArray(&value);
    if (array == nullptr)
        return out;
    for (int32_t i = 0; i < Array_Length(array); ++i)
        out.push_back(RValue_ToReal(Array_ElementAt(array, i)));
    return out;
}

inline std::vector<double> CallArray(const char* name, Args&& args)
{
    Result result;
    CallInto(result, name, args);
    return RealsOf(result.value);
}

// A new array value of the given reals (the caller's Args releases it).
inline RValue A(const std::vector<double>& values)
{
    RValue value = RValue_MakeUndefined();
    RefDynamicArrayOfRValue* array = Array_New();
    value.ptr = array;
    value.kind = kRValueArray;
    for (double x : values)
    {
        const RValue entry = RValue_MakeReal(x);
        Array_PushValue(array, &entry);
    }
    return value;
}

} // namespace gputest
