// Tests of native calls: a private bundle holding copies of the native test
// library (tests/native/) under the names a test needs, a capturing console,
// and the library's call log read back through its exported functions.
// Every native-call record is dropped (and its libraries closed) before and
// after each test, and the "-ext" switch is off.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Files/Base/Console.h"
#include "Files/Extension/External.h"
#include "support/CapturingConsole.h"
#include "support/FileAreaSandbox.h"

class NativeLibraryTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        External_Reset();
        External_SetPlainCallsDisabled(false);
        ASSERT_TRUE(m_areas.Enter("native_call_test"));
        m_savedConsole = g_pConsole;
        g_pConsole = &m_console;
    }

    void TearDown() override
    {
        External_Reset();
        External_SetPlainCallsDisabled(false);
        g_pConsole = m_savedConsole;
        m_areas.Leave();
    }

    // The test library copied to `path` (directories made as needed).
    static void CopyLibraryTo(const std::filesystem::path& path)
    {
        std::filesystem::create_directories(path.parent_path());
        std::filesystem::copy_file(ZK_TEST_NATIVE_LIBRARY, path, std::filesystem::copy_options::overwrite_existing);
    }

    // The test library in the bundle under `name`.
    void AddToBundle(const std::string& name) const { CopyLibraryTo(m_areas.BundleDir() / name); }

    // The call log of the library a defined function belongs to; "<no
    // library>" when the function's library is not loaded.
    static std::string LogOf(int32_t index)
    {
        const ExternalFunction* function = External_GetFunction(index);
        if (function == nullptr || function->library == nullptr)
            return "<no library>";
        using LogFn = const char* (*)();
        auto log = reinterpret_cast<LogFn>(dlsym(function->library, "zktest_log"));
        return log != nullptr ? log() : "<no log>";
    }

    static void ClearLogOf(int32_t index)
    {
        const ExternalFunction* function = External_GetFunction(index);
        ASSERT_NE(function, nullptr);
        ASSERT_NE(function->library, nullptr);
        using ClearFn = void (*)();
        auto clear = reinterpret_cast<ClearFn>(dlsym(function->library, "zktest_log_clear"));
        ASSERT_NE(clear, nullptr);
        clear();
    }

    // Whether the process has the library at `path` loaded.
    static bool IsLoaded(const std::filesystem::path& path)
    {
        void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        if (handle == nullptr)
            return false;
        dlclose(handle);
        return true;
    }

    // How many times `needle` occurs in the console text.
    size_t ConsoleCount(const std::string& needle) const
    {
        size_t count = 0;
        for (size_t at = m_console.text.find(needle); at != std::string::npos;
             at = m_console.text.find(needle, at + needle.size()))
            count++;
        return count;
    }

    TestFileAreas m_areas;
    CapturingConsole m_console;
    tagIConsole* m_savedConsole = nullptr;
};
