// A registry holding the file family alone and a private pair of file areas,
// for the tests of the file, file-system and INI functions.
#pragma once

#include "tests/Files/Function/GameBuiltinCall.h"
#include "tests/support/CapturingConsole.h"
#include "tests/support/FileAreaSandbox.h"

#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Function/Function_File.h"
#include "Files/Function/Function_Ini.h"

#include <gtest/gtest.h>

#include <string>

namespace filebuiltins
{

using gamebuiltins::RealOf;

class FileBuiltinsTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_areas.Enter("FileGame"));
        Builtin_FreeAll();
        File_RegisterBuiltins();
        m_oldConsole = g_pConsole;
        g_pConsole = &m_console;
    }

    void TearDown() override
    {
        g_pConsole = m_oldConsole;
        File_CloseTextFiles();
        File_CloseBinaryFilesAtShutdown();
        Ini_Discard();
        Builtin_FreeAll();
        m_areas.Leave();
    }

    static RValue Result(const char* name, Args&& args)
    {
        return gamebuiltins::GameCall(name, static_cast<Args&&>(args));
    }

    // Calls for the effect; the result is released.
    static void Call(const char* name, Args&& args)
    {
        RValue result = Result(name, static_cast<Args&&>(args));
        if (RValue_IsRefKind(RValue_Kind(&result)))
            RValue_DropRef(&result);
    }

    // The text of a string result (released), or "<kind>" for another kind.
    static std::string Text(RValue value)
    {
        if (RValue_Kind(&value) != kRValueString)
            return std::string("<") + RValue_KindName(&value) + ">";
        std::string text = RValue_StringText(&value);
        RValue_DropRef(&value);
        return text;
    }

    static double Real(const char* name, Args&& args) { return RealOf(Result(name, static_cast<Args&&>(args))); }
    static std::string Str(const char* name, Args&& args) { return Text(Result(name, static_cast<Args&&>(args))); }

    // The message of the runtime error the call raises, or "" when none.
    static std::string ErrorOf(const char* name, Args&& args)
    {
        try
        {
            Call(name, static_cast<Args&&>(args));
        }
        catch (const ZkVLSException& e)
        {
            return e.Message();
        }
        return "";
    }

    void Bundle(const std::string& name, const std::string& bytes)
    {
        TestFileAreas::WriteFile(m_areas.BundleDir() / name, bytes);
    }
    void Save(const std::string& name, const std::string& bytes)
    {
        TestFileAreas::WriteFile(m_areas.SaveDir() / name, bytes);
    }
    std::string SavedBytes(const std::string& name) const { return TestFileAreas::ReadFile(m_areas.SaveDir() / name); }
    bool SaveHas(const std::string& name) const { return std::filesystem::exists(m_areas.SaveDir() / name); }

    TestFileAreas m_areas;
    CapturingConsole m_console;
    tagIConsole* m_oldConsole = nullptr;
};

} // namespace filebuiltins
