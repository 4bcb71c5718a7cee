// The options file's pre-graphics libraries, called in the test library:
// every section that names one calls its entry point, in the order of the
// sections in the file, with the section's argument or the empty text.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Files/Base/Console.h"
#include "Files/IO/LoadSave.h"
#include "Files/Run/Runner.h"
#include "Files/Runner/GameDataFile.h"
#include "Files/Support/IniFile.h"
#include "Platform/MemoryManager.h"
#include "support/CapturingConsole.h"
#include "support/FileAreaSandbox.h"

namespace
{

constexpr size_t kBundlePathSize = 1024;

using LogReader = const char* (*)();
using LogClearer = void (*)();

class OptionsPreGraphics : public testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_areas.Enter("options_pregraphics_test"));
        m_saved = g_pConsole;
        g_pConsole = &m_console;
        // The platform section may name the window; the name the process had
        // comes back afterwards.
        m_savedDisplayName = g_run.Settings.pIniDisplayName;
        g_run.Settings.pIniDisplayName = nullptr;
        std::filesystem::create_directories(m_areas.BundleDir());
        std::filesystem::copy_file(ZK_TEST_NATIVE_LIBRARY, m_areas.BundleDir() / "libpre.so");
        // Opened through the path the loader makes of the name, the test gets
        // the instance the loader calls, whose call log it reads: the loader
        // keeps what it opened, and an instance an earlier test left under
        // that path is the one both get.
        char path[kBundlePathSize] = "";
        ASSERT_TRUE(LoadSave_MakeBundlePath(path, sizeof(path), "libpre.so"));
        m_library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_library, nullptr) << dlerror();
        m_log = reinterpret_cast<LogReader>(dlsym(m_library, "zktest_log"));
        auto clear = reinterpret_cast<LogClearer>(dlsym(m_library, "zktest_log_clear"));
        ASSERT_NE(m_log, nullptr);
        ASSERT_NE(clear, nullptr);
        clear();
    }
    void TearDown() override
    {
        g_pConsole = m_saved;
        ZK_FREE(g_run.Settings.pIniDisplayName);
        g_run.Settings.pIniDisplayName = m_savedDisplayName;
        if (m_library != nullptr)
            dlclose(m_library);
        m_areas.Leave();
    }

    TestFileAreas m_areas;
    CapturingConsole m_console;
    tagIConsole* m_saved = nullptr;
    char* m_savedDisplayName = nullptr;
    void* m_library = nullptr;
    LogReader m_log = nullptr;
};

TEST_F(OptionsPreGraphics, EverySectionCallsItsLibraryInFileOrderWithTheEmptyTextForAMissingArgument)
{
    IniFile ini;
    ASSERT_TRUE(ini.OpenFromString("[First]\nPreGraphicsInitFile=libpre.so\nPreGraphicsInitArg=one\n"
                                   "[Linux]\nDisplayName=Pre\n"
                                   "[Second]\nPreGraphicsInitFile=pre.so\n"
                                   "[Third]\nPreGraphicsInitArg=ignored without a file\n"));
    Options_ReadPlatform(&ini);
    EXPECT_EQ(std::string(m_log()), "PreGraphicsInitialisation(one)\nPreGraphicsInitialisation()\n") << m_console.text;
}

TEST_F(OptionsPreGraphics, ALibraryOutsideTheBundleIsNeverCalled)
{
    const std::string absolute = (m_areas.BundleDir() / "libpre.so").string();
    IniFile ini;
    ASSERT_TRUE(ini.OpenFromString(("[A]\nPreGraphicsInitFile=" + absolute + "\nPreGraphicsInitArg=abs\n" +
                                    "[B]\nPreGraphicsInitFile=../assets/libpre.so\nPreGraphicsInitArg=up\n")
                                       .c_str()));
    Options_ReadPlatform(&ini);
    EXPECT_EQ(std::string(m_log()), "");
    EXPECT_NE(m_console.text.find("Refusing to load native library " + absolute), std::string::npos);
    EXPECT_NE(m_console.text.find("Refusing to load native library ../assets/libpre.so"), std::string::npos);
}

} // namespace
