// Native code is loaded from the game's bundle only: absolute names, names
// that climb with ".." and copies in the save area are refused, for defines
// and for the options file's library entry alike, and nothing is loaded.
#include "Files/Extension/External.h"

#include <gtest/gtest.h>

#include <string>

#include "Files/Extension/Extension_LibraryEntry.h"
#include "support/NativeTestLibrary.h"

namespace
{

constexpr const char* kRefused = "Refusing to load native library ";

using ExternalLoadSafetyTest = NativeLibraryTest;

int32_t DefineNumbers(const std::string& library)
{
    return External_Define(library.c_str(), "zk_shape_0_d", kExternalCallPlain0, 0, nullptr, kExternalArgNumber);
}

TEST_F(ExternalLoadSafetyTest, NamesOutsideTheBundleAreRefusedBeforeAnythingIsTried)
{
    // A real library at each place the names point to.
    const std::filesystem::path outside = m_areas.Root() / "work" / "libout.so";
    CopyLibraryTo(outside);
    const std::string absolute = outside.string();
    const struct
    {
        std::string name;
    } cases[] = {{absolute}, {"../libout.so"}, {"sub/../../libout.so"}, {"\\libout.so"}};
    for (const auto& c : cases)
    {
        m_console.text.clear();
        EXPECT_EQ(DefineNumbers(c.name), -1) << c.name;
        EXPECT_EQ(Extension_CallLibraryEntry(c.name.c_str(), "zk_shape_0_d", ""), kLibraryEntryMissing) << c.name;
        EXPECT_EQ(ConsoleCount(kRefused + c.name + ":"), 2u) << m_console.text;
        EXPECT_EQ(ConsoleCount("error trying to load"), 0u) << "no variant is tried: " << m_console.text;
    }
    EXPECT_FALSE(IsLoaded(outside));
    EXPECT_FALSE(IsLoaded(ZK_TEST_NATIVE_LIBRARY));
    EXPECT_EQ(External_Count(), 0);
}

TEST_F(ExternalLoadSafetyTest, TheSaveAreaIsNeverSearched)
{
    const std::filesystem::path saved = m_areas.SaveDir() / "libsaved.so";
    CopyLibraryTo(saved);
    EXPECT_EQ(DefineNumbers("libsaved.so"), -1);
    EXPECT_EQ(Extension_CallLibraryEntry("libsaved.so", "zk_shape_0_d", ""), kLibraryEntryMissing);
    // Each loader tries the name twice (as given and as the first variant).
    EXPECT_EQ(ConsoleCount("Refusing to load native library libsaved.so: its copy in the save area"), 4u)
        << m_console.text;
    EXPECT_NE(m_console.text.find("error trying to load assets/libsaved.so - "), std::string::npos) << m_console.text;
    EXPECT_EQ(m_console.text.find(saved.string()), std::string::npos) << "the save copy is never tried";
    EXPECT_FALSE(IsLoaded(saved));
    // The same name in the bundle loads from there.
    AddToBundle("libsaved.so");
    const int32_t index = DefineNumbers("libsaved.so");
    ASSERT_GE(index, 0);
    EXPECT_STREQ(External_GetFunction(index)->libraryPath, "assets/libsaved.so");
    EXPECT_FALSE(IsLoaded(saved));
}

TEST_F(ExternalLoadSafetyTest, TheLibraryEntryAndTheDefinesShareOneLoader)
{
    // The entry keeps its library loaded for good, and the loader finds a
    // loaded library by its relative name: every run takes a name of its own.
    static int run = 0;
    const std::string stem = "entry" + std::to_string(run++);
    AddToBundle("lib" + stem + "_linux.so");
    // The entry finds the variant and calls the plain entry point with the text.
    ASSERT_EQ(Extension_CallLibraryEntry((stem + ".so").c_str(), "zk_shape_t_d", "hello"), kLibraryEntryCalled);
    const int32_t index = DefineNumbers(stem + ".so");
    ASSERT_GE(index, 0);
    EXPECT_EQ(LogOf(index), "zk_shape_t_d(\"hello\")\n");
    // Each loader tried the name, the name again (the first variant), then
    // "lib<stem>.so" and "<stem>_linux.so" before the library.
    EXPECT_EQ(ConsoleCount("error trying to load assets/" + stem + ".so - "), 4u) << m_console.text;
    EXPECT_EQ(ConsoleCount("error trying to load"), 8u) << m_console.text;
    // A library already defined is reused by the entry: the same log.
    ClearLogOf(index);
    ASSERT_EQ(Extension_CallLibraryEntry(("lib" + stem + "_linux.so").c_str(), "zk_runner_sum", "x"),
              kLibraryEntryCalled);
    EXPECT_EQ(LogOf(index), "zk_runner_sum(argc=1, self=null, other=null)\n");
}

} // namespace
