// The interaction and misc families' tests: the registry holding those two
// families (and this platform's device rows) for data of the newer or the
// older format, calls by name, and reading struct results.
#pragma once

#include "tests/Files/Function/GameBuiltinCall.h"
#include "tests/support/CapturingConsole.h"
#include "tests/support/GameDataChunkAt.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/Variables.h"
#include "Files/Code/ZkObjectBase.h"
#include "Files/Function/Function_Interaction.h"
#include "Files/Function/Function_Misc.h"
#include "Files/IO/IO_Input.h"
#include "Files/Run/Wiring.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/GameHeader.h"
#include "tools/gamedata/GameDataWriter.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace misctest
{

using gamebuiltins::GameCall;
using gamebuiltins::RealOf;

constexpr uint32_t kNewerFormat = 2;
constexpr uint32_t kOlderFormat = 1;

// The device rows another family registers; here only so they can be called
// by name.
inline void RegisterDeviceRows()
{
    const BuiltinRow rows[] = {
        {"device_mouse_check_button", F_DeviceMouseCheckButton, 2},
        {"device_mouse_check_button_pressed", F_DeviceMouseCheckButtonPressed, 2},
        {"device_mouse_raw_x", F_DeviceMouseRawX, 1},
        {"device_mouse_raw_y", F_DeviceMouseRawY, 1},
        {"device_mouse_x_to_gui", F_DeviceMouseXToGui, 1},
        {"device_mouse_y_to_gui", F_DeviceMouseYToGui, 1},
        {"virtual_key_add", F_VirtualKeyAdd, 5},
        {"virtual_key_show", F_VirtualKeyShow, 1},
        {"virtual_key_hide", F_VirtualKeyHide, 1},
        {"virtual_key_delete", F_VirtualKeyDelete, 1},
    };
    Builtin_RegisterRows(rows, false);
}

// Reads a header of the given major version, then leaves the interaction
// and misc families alone in the registry (in that order).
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
    // What registering every family writes (the gamepad start, for one) is
    // not what these tests read.
    CapturingConsole registration;
    tagIConsole* const console = g_pConsole;
    g_pConsole = &registration;
    const bool read = GameHeader_FirstPass(TestGameData_ChunkAt(image, writer.ChunkOffset("GEN8")));
    g_pConsole = console;
    ASSERT_TRUE(read) << registration.text;
    g_GameDataImage = saved;
    ASSERT_EQ(GameData_IsMajorVersion2(), majorVersion >= kNewerFormat);
    // Struct member names come from the user-variable name list.
    Variable_InitTables(0, 0);
    Variable_SetByteCodeVersionFlag(true);
    Wire_VariableNameServices();
    Builtin_FreeAll();
    Interaction_RegisterBuiltins();
    Misc_RegisterBuiltins();
    RegisterDeviceRows();
}

inline int32_t IdOf(const char* name)
{
    int32_t id = kFunctionIdNone;
    return Function_FindByName(name, &id) ? id : kFunctionIdNone;
}

// A built-in's result, released when it goes.
struct Result
{
    RValue value = RValue_MakeUndefined();
    Result() = default;
    explicit Result(RValue v) : value(v) {}
    ~Result()
    {
        if (RValue_IsRefKind(RValue_Kind(&value)))
            RValue_DropRef(&value);
    }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    double Real() const { return RealOf(value); }
    std::string Text() const
    {
        return RValue_Kind(&value) == kRValueString ? RValue_StringText(&value) : "<not a string>";
    }
    // A member of a struct result; null when absent or not a struct.
    const RValue* Member(const char* name) const
    {
        if (RValue_Kind(&value) != kRValueObject || value.ptr == nullptr)
            return nullptr;
        auto* object = static_cast<ZkObjectBase*>(value.ptr);
        // FindMemberByName would add a cell for a name the object lacks.
        return object->HasMember(name) ? object->FindMemberByName(name) : nullptr;
    }
};

inline double Call(const char* name, Args&& args)
{
    Result result(GameCall(name, static_cast<Args&&>(args)));
    return result.Real();
}

// The message of the runtime error the call raises, or "<no error>".
inline std::string ErrorOf(const char* name, Args&& args)
{
    try
    {
        Result result(GameCall(name, static_cast<Args&&>(args)));
    }
    catch (const ZkVLSException& e)
    {
        return e.Message();
    }
    return "<no error>";
}

} // namespace misctest
