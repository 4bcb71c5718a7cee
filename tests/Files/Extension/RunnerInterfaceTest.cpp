// The runner interface as a library sees it: its layout, a table with every
// entry but 31 set, and the test library's initialisation entry called with it.
#include "Files/Extension/ZkRunnerInterface.h"

#include <dlfcn.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Files/Base/Console.h"
#include "native/NativeRecord.h"
#include "support/CapturingConsole.h"

namespace
{

// Checks the function table a native library receives, first by layout and null slots, then by
// calling two entries of the loaded test library. The table is read as a plain run of pointers, so
// a slot number alone finds an entry whatever its field type. The library tests load the shared
// object, look up an entry by symbol name, clear the library's log, make the call and compare the
// logged text. One of them also swaps the global console for a capturing one while the call runs.
void* EntryAt(const ZkRunnerInterface& table, size_t slot)
{
    void* entry = nullptr;
    memcpy(&entry, reinterpret_cast<const char*>(&table) + slot * sizeof(void*), sizeof(entry));
    return entry;
}

// Slots come back in ascending order, so the result compares directly with an expected list; a
// table without nulls gives an empty one.
std::vector<size_t> NullSlots(const ZkRunnerInterface& table)
{
    std::vector<size_t> nulls;
    for (size_t slot = 0; slot < kZkRunnerInterfaceSlots; ++slot)
    {
        if (EntryAt(table, slot) == nullptr)
            nulls.push_back(slot);
    }
    return nulls;
}

// The loaded test library; closed at the end of the test.
class TestLibrary
{
  public:
    // RTLD_NOW makes an unresolved function fail here, not at its first call. A failed load leaves
    // the handle null, and Symbol then answers null for every name.
    TestLibrary() : m_handle(dlopen(ZK_TEST_NATIVE_LIBRARY, RTLD_NOW | RTLD_LOCAL)) {}
    ~TestLibrary()
    {
        if (m_handle != nullptr)
            dlclose(m_handle);
    }
    // A copy would close the same handle a second time.
    TestLibrary(const TestLibrary&) = delete;
    TestLibrary& operator=(const TestLibrary&) = delete;

    void* Symbol(const char* name) const { return m_handle != nullptr ? dlsym(m_handle, name) : nullptr; }
    std::string Log() const
    {
        // The header's declaration is used only for its type, so the test binary needs no link to
        // the library.
        auto log = reinterpret_cast<decltype(&zktest_log)>(Symbol("zktest_log"));
        return log != nullptr ? log() : "<no log>";
    }
    void ClearLog() const
    {
        if (auto clear = reinterpret_cast<decltype(&zktest_log_clear)>(Symbol("zktest_log_clear")))
            clear();
    }

  private:
    void* m_handle;
};

class ConsoleScope
{
  public:
    // The old pointer is saved in the initialiser, before the body overwrites the global.
    ConsoleScope() : m_saved(g_pConsole) { g_pConsole = &console; }
    ~ConsoleScope() { g_pConsole = m_saved; }
    ConsoleScope(const ConsoleScope&) = delete;
    ConsoleScope& operator=(const ConsoleScope&) = delete;
    CapturingConsole console;

  private:
    tagIConsole* m_saved;
};

} // namespace

TEST(RunnerInterfaceLayout, EightyNineEntriesOfEightBytes)
{
    EXPECT_EQ(sizeof(ZkRunnerInterface), 712u);
    struct Row
    {
        size_t offset;
        size_t slot;
    };
    const Row rows[] = {
        {offsetof(ZkRunnerInterface, DebugConsoleOutput), 0}, {offsetof(ZkRunnerInterface, RaiseRuntimeError), 3},
        {offsetof(ZkRunnerInterface, ReadArgBool), 8},        {offsetof(ZkRunnerInterface, ReadArgString), 16},
        {offsetof(ZkRunnerInterface, ValueToReal), 18},       {offsetof(ZkRunnerInterface, MakeRealArray), 29},
        {offsetof(ZkRunnerInterface, reserved31), 31},        {offsetof(ZkRunnerInterface, FunctionFindByName), 32},
        {offsetof(ZkRunnerInterface, ImageLoadProcess), 36},  {offsetof(ZkRunnerInterface, ImageLoadMakeUserData), 38},
        {offsetof(ZkRunnerInterface, CreateMutex), 41},       {offsetof(ZkRunnerInterface, DsMapCreate), 47},
        {offsetof(ZkRunnerInterface, BufferGetContent), 51},  {offsetof(ZkRunnerInterface, BufferSetContent), 52},
        {offsetof(ZkRunnerInterface, codeErrorBlock), 54},    {offsetof(ZkRunnerInterface, asyncRequestCounter), 55},
        {offsetof(ZkRunnerInterface, Base64Encode), 65},      {offsetof(ZkRunnerInterface, ValueKindName), 71},
        {offsetof(ZkRunnerInterface, DsMapAddBool), 72},      {offsetof(ZkRunnerInterface, StructCreate), 75},
        {offsetof(ZkRunnerInterface, StructAddString), 80},   {offsetof(ZkRunnerInterface, DirectoryExists), 84},
        {offsetof(ZkRunnerInterface, SavePrefix), 88},
    };
    // A field added or removed shifts every later one: SavePrefix, slot 88, has to start at 704,
    // the last eight of the 712 bytes.
    for (const Row& row : rows)
        EXPECT_EQ(row.offset, row.slot * sizeof(void*)) << "entry " << row.slot;
}

TEST(RunnerInterfaceFill, EveryEntryButThirtyOneIsSet)
{
    ZkRunnerInterface table;
    // Starting from non-zero bytes, the reserved slot reads null only if the fill function writes
    // it.
    memset(&table, 0xA5, sizeof(table));
    Extension_FillRunnerInterface(&table);
    EXPECT_EQ(NullSlots(table), std::vector<size_t>{kZkRunnerInterfaceNullSlot});
}

TEST(RunnerInterfaceFill, TestLibraryInitialiseSeesTheWholeTable)
{
    TestLibrary library;
    using Initialise = void (*)(const ZkRunnerInterface*, unsigned long);
    // The entry has C++ linkage, so dlsym needs the mangled name, which encodes the parameter
    // types: a changed signature makes the lookup fail.
    auto initialise = reinterpret_cast<Initialise>(library.Symbol("_Z21ZkExtensionInitialisePK17ZkRunnerInterfacem"));
    ASSERT_NE(initialise, nullptr) << dlerror();
    library.ClearLog();
    ZkRunnerInterface table;
    Extension_FillRunnerInterface(&table);
    ConsoleScope capture;
    initialise(&table, sizeof(table));
    EXPECT_EQ(library.Log(), "ZkExtensionInitialise size=712\nZkExtensionInitialise null=31\n");
    EXPECT_EQ(capture.console.text, "test extension: runner interface of 712 bytes\n");
}

TEST(RunnerInterfaceFill, TestLibraryPreGraphicsEntryRecordsItsArgument)
{
    TestLibrary library;
    // An unmangled name carries no parameter types, so this cast has to be kept in step with the
    // entry by hand.
    auto entry = reinterpret_cast<void (*)(const char*)>(library.Symbol("PreGraphicsInitialisation"));
    ASSERT_NE(entry, nullptr) << dlerror();
    library.ClearLog();
    entry("first");
    // An empty argument still gets its own line, with nothing between the brackets.
    entry("");
    EXPECT_EQ(library.Log(), "PreGraphicsInitialisation(first)\nPreGraphicsInitialisation()\n");
}
