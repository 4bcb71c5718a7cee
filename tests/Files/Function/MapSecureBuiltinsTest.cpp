// The machine-bound secure forms of a ds_map, to a file and to a buffer.
#include "Files/Function/Function_MapSecure.h"

#include "Files/Base/Console.h"
#include "Files/Buffer/BufferManager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/IO/LoadSave.h"
#include "Files/Runner/Base64.h"
#include "Files/Support/DsMap.h"
#include "Platform/MemoryManager.h"

#include "tests/Files/Function/GameBuiltinCall.h"
#include "tests/support/CapturingConsole.h"
#include "tests/support/FileAreaSandbox.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using gamebuiltins::GameCall;

namespace
{

// Calls the four ds_map_secure builtins by name and checks that a saved map reads back under the
// machine identity that wrote it and is refused under another. A save turns the map into JSON,
// then base64, and puts a hex tag made from the identity in front; a load gives a new map handle,
// or -1 on refusal. The fixture installs an identity callback that reads s_identity, so a test
// changes machine by assigning that pointer between calls.
constexpr const char* kThisMachine = "0123456789abcdef0123456789abcdef\n";
constexpr const char* kOtherMachine = "fedcba9876543210fedcba9876543210\n";
const char* s_identity = kThisMachine;

char* StandInIdentity()
{
    // Hands out a duplicate because s_identity points at a string literal, which must not be
    // written to or freed.
    return String_Duplicate(s_identity);
}

std::string ErrorOf(const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const ZkVLSException& e)
    {
        return e.Message();
    }
    return "<none>";
}

class MapSecureTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_areas.Enter("securegame"));
        GetSavePrefix();
        m_saved = g_pConsole;
        g_pConsole = &m_console;
        s_identity = kThisMachine;
        DsMap_SetSecureIdentitySource(StandInIdentity);
        // Both tables are emptied before the four rows go in; the other way round would drop the
        // rows just registered.
        Ds_FreeAll();
        Builtin_FreeAll();
        Builtin_Register("ds_map_secure_save", F_DsMapSecureSave, 2, 0);
        Builtin_Register("ds_map_secure_load", F_DsMapSecureLoad, 1, 0);
        Builtin_Register("ds_map_secure_load_buffer", F_DsMapSecureLoadBuffer, 1, 0);
        Builtin_Register("ds_map_secure_save_buffer", F_DsMapSecureSaveBuffer, 2, 0);
    }
    void TearDown() override
    {
        Builtin_FreeAll();
        Ds_FreeAll();
        // Buffers made through NewBuffer are deleted here, so they go away even when a failed
        // ASSERT leaves the test early.
        for (int32_t buffer : m_buffers)
            Buffer_Delete(buffer);
        DsMap_SetSecureIdentitySource(nullptr);
        g_pConsole = m_saved;
        m_areas.Leave();
    }

    static double Real(const char* name, Args&& args)
    {
        // The kind check does not stop the test, so a wrong kind is reported under the builtin's
        // name and the value is still returned.
        RValue result = GameCall(name, static_cast<Args&&>(args));
        EXPECT_EQ(RValue_Kind(&result), kRValueReal) << name;
        return result.val;
    }
    // A map with "name" = "hero" and "level" = 3.
    static int32_t SampleMap()
    {
        const int32_t map = DsMap_Create();
        DsMap_AddString(map, "name", "hero");
        DsMap_AddReal(map, "level", 3);
        return map;
    }
    // The handle must name a live map, since the lookup result is used at once. Reals come back as
    // std::to_string writes them, so 3 reads "3.000000".
    static std::string Value(int32_t map, const char* key)
    {
        RValue k = RValue_MakeUndefined();
        RValue_InitString(&k, key);
        DsMapPair* pair = DsMap_Find(map)->Find(&k);
        // The key is released before the missing-pair return, so both paths drop it.
        RValue_DropRef(&k);
        if (pair == nullptr)
            return "<missing>";
        if (RValue_Kind(&pair->value) == kRValueString)
            return RValue_StringText(&pair->value);
        return std::to_string(pair->value.val);
    }
    int32_t NewBuffer(int size, int type)
    {
        const int32_t buffer = Buffer_Create(size, type, 1);
        m_buffers.push_back(buffer);
        return buffer;
    }

    TestFileAreas m_areas;
    CapturingConsole m_console;
    tagIConsole* m_saved = nullptr;
    std::vector<int32_t> m_buffers;
};

TEST_F(MapSecureTest, TagIsStableLowerHexAndMachineBound)
{
    // One byte more than the tag, for the closing zero.
    char a[kMapSecureTagLength + 1];
    char b[kMapSecureTagLength + 1];
    DsMap_SecureTagOf(kThisMachine, a);
    DsMap_SecureTagOf(kThisMachine, b);
    EXPECT_STREQ(a, b);
    EXPECT_EQ(strlen(a), size_t(kMapSecureTagLength));
    EXPECT_EQ(std::string(a).find_first_not_of("0123456789abcdef"), std::string::npos);
    DsMap_SecureTagOf(kOtherMachine, b);
    EXPECT_STRNE(a, b);
    // The tag never holds the identity text itself.
    EXPECT_EQ(std::string(a).find("0123456789abcdef0123"), std::string::npos);
}

TEST_F(MapSecureTest, SaveWritesTagThenBase64OfTheJsonWithItsZero)
{
    const int32_t map = SampleMap();
    EXPECT_EQ(Real("ds_map_secure_save", Args{R(map), S("save/secure.dat")}), 0.0);
    const std::string file = TestFileAreas::ReadFile(m_areas.SaveDir() / "save" / "secure.dat");
    // Stops here on a file no longer than its tag, since the checks below need a payload after it.
    ASSERT_GT(file.size(), size_t(kMapSecureTagLength));
    char tag[kMapSecureTagLength + 1];
    DsMap_SecureTagOf(kThisMachine, tag);
    EXPECT_EQ(file.substr(0, kMapSecureTagLength), tag);
    const std::string encoded = file.substr(kMapSecureTagLength);
    // Base64 text decodes to fewer bytes than it has characters, so a buffer of the encoded size
    // is large enough.
    std::vector<uint8_t> decoded(encoded.size());
    const size_t length = Base64_Decode(encoded.c_str(), decoded.size(), decoded.data(), false);
    ASSERT_GT(length, 0u);
    // The payload ends with the zero of the JSON text, which is what lets the string below be
    // built from a bare pointer.
    EXPECT_EQ(decoded[length - 1], 0);
    const std::string json(reinterpret_cast<const char*>(decoded.data()));
    EXPECT_NE(json.find("\"name\": \"hero\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"level\": 3.0"), std::string::npos) << json;
}

TEST_F(MapSecureTest, LoadGivesANewMapWithTheSameEntries)
{
    const int32_t map = SampleMap();
    Real("ds_map_secure_save", Args{R(map), S("secure.dat")});
    const int32_t loaded = int32_t(Real("ds_map_secure_load", Args{S("secure.dat")}));
    ASSERT_GE(loaded, 0);
    // The first map is still alive, so a different handle shows that the load made a map of its
    // own.
    EXPECT_NE(loaded, map);
    EXPECT_EQ(Value(loaded, "name"), "hero");
    EXPECT_EQ(Value(loaded, "level"), std::to_string(3.0));
}

TEST_F(MapSecureTest, AFreedHandleSavesAnEmptyObject)
{
    const int32_t map = SampleMap();
    // The handle is stale from here on; saving it raises nothing and writes an object that loads
    // as a map of size 0, not as -1.
    DsMap_Destroy(map);
    Real("ds_map_secure_save", Args{R(map), S("empty.dat")});
    const int32_t loaded = int32_t(Real("ds_map_secure_load", Args{S("empty.dat")}));
    ASSERT_GE(loaded, 0);
    EXPECT_EQ(DsMap_Find(loaded)->Size(), 0);
    EXPECT_EQ(m_console.text, "");
}

TEST_F(MapSecureTest, LoadRefusesOtherMachinesAndDamagedFiles)
{
    Real("ds_map_secure_save", Args{R(SampleMap()), S("secure.dat")});
    s_identity = kOtherMachine;
    EXPECT_EQ(Real("ds_map_secure_load", Args{S("secure.dat")}), -1.0);
    // Back to the first identity, so the refusals below come from the file and not from the
    // machine.
    s_identity = kThisMachine;
    EXPECT_EQ(Real("ds_map_secure_load", Args{S("missing.dat")}), -1.0);

    char tag[kMapSecureTagLength + 1];
    DsMap_SecureTagOf(kThisMachine, tag);
    // The first 40 characters of a correct tag with no payload after them.
    TestFileAreas::WriteFile(m_areas.SaveDir() / "short.dat", std::string(tag, 40));
    EXPECT_EQ(Real("ds_map_secure_load", Args{S("short.dat")}), -1.0);
    char notJson[64];
    // Nine bytes are the eight letters and their zero, as in a real save. Tag and base64 are both
    // valid, so the content itself is what gets refused.
    Base64_Encode("not json", 9, notJson);
    TestFileAreas::WriteFile(m_areas.SaveDir() / "bad.dat", std::string(tag) + notJson);
    EXPECT_EQ(Real("ds_map_secure_load", Args{S("bad.dat")}), -1.0);
    EXPECT_EQ(m_console.text, "");
}

TEST_F(MapSecureTest, BufferRoundTrip)
{
    const int32_t buffer = NewBuffer(16, 1); // grows
    EXPECT_EQ(Real("ds_map_secure_save_buffer", Args{R(SampleMap()), R(buffer)}), 0.0);
    IBuffer* stored = Buffer_Get(buffer);
    ASSERT_NE(stored, nullptr);
    EXPECT_GT(stored->m_Position, kMapSecureTagLength);
    // The save leaves the position behind its data, so the buffer is rewound before it is read.
    stored->Seek(0, 0);
    const int32_t loaded = int32_t(Real("ds_map_secure_load_buffer", Args{R(buffer)}));
    ASSERT_GE(loaded, 0);
    EXPECT_EQ(Value(loaded, "name"), "hero");

    s_identity = kOtherMachine;
    // Rewound again, so that the changed identity is the one difference from the load that worked.
    stored->Seek(0, 0);
    EXPECT_EQ(Real("ds_map_secure_load_buffer", Args{R(buffer)}), -1.0);
}

TEST_F(MapSecureTest, BufferHandlesThatNameNothing)
{
    EXPECT_EQ(Real("ds_map_secure_load_buffer", Args{R(42)}), -1.0);
    // An unknown buffer makes a save raise an error, while a load just gives -1. No map exists
    // here either, but the message names the buffer.
    EXPECT_EQ(ErrorOf([] { Real("ds_map_secure_save_buffer", Args{R(0), R(42)}); }), "Illegal Buffer Index 42");
}

} // namespace
