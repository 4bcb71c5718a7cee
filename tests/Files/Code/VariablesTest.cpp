// Variable names and ids, the built-in variable table, the code-locals table
// and operand sizes.
#include "Files/Code/Variables.h"
#include "Files/Code/ObjectMembers.h"
#include "Files/Run/Wiring.h"
#include "Files/Support/Checksum.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{

// The tables under test are process-wide, so this fixture empties them both before and after each
// test. Without that, names left by one test would shift the ids that the next one expects.
class VariablesTest : public ::testing::Test
{
  protected:
    void SetUp() override { Reset(); }
    void TearDown() override
    {
        Reset();
        // One test installs name services for the object model. Removing them here also covers a
        // test body that ends early on a failed ASSERT.
        ObjectMembers_SetVariableNameServices(nullptr);
    }

    static void Reset()
    {
        BuiltinVariable_FreeAll();
        Variable_FreeTables();
        Variable_InitTables(0, 0);
        // The flag decides which list Variable_GetUserName reads. One test turns it off, so it is
        // put back here along with the tables.
        Variable_SetByteCodeVersionFlag(true);
        Code_FreeLocalsTable();
    }

    // Rows are handed out in list order, so a name's position is its built-in id. The null getter
    // and setter make rows that serve only for name lookups.
    static void AddBuiltins(std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            BuiltinVariable_Add(name, nullptr, nullptr);
    }
};

// ---- Registries ----------------------------------------------------------------------

TEST_F(VariablesTest, BuiltinNamesResolveToTheirRowsAndAddNothing)
{
    AddBuiltins({"x", "y", "speed", "direction"});
    EXPECT_EQ(BuiltinVariable_Find("speed"), 2);
    EXPECT_EQ(BuiltinVariable_Find("nope"), -1);
    // A built-in name answers with its row, here 1, and creates no user variable, which is why the
    // user count below stays 0.
    EXPECT_EQ(Variable_FindOrAddId(nullptr, "y"), 1);
    EXPECT_EQ(Variable_UserCount(), 0);
    // Four names fill rows 0 to 3, so 3 is the last valid row, while 4 and -1 fall just outside
    // and give the placeholder name.
    EXPECT_STREQ(Variable_GetName(nullptr, nullptr, 3), "direction");
    EXPECT_STREQ(Variable_GetName(nullptr, nullptr, 4), kUnknownBuiltinVariableName);
    EXPECT_STREQ(BuiltinVariable_GetName(-1), kUnknownBuiltinVariableName);
    EXPECT_EQ(Variable_Resolve("x"), 0);
}

TEST_F(VariablesTest, NewUserIdsCountFromTheBaseAndAreFoundAgain)
{
    const int32_t a = Variable_FindOrAddId(nullptr, "alpha");
    const int32_t b = Variable_FindOrAddId(nullptr, "beta");
    EXPECT_EQ(a, kUserVariableIdBase);
    EXPECT_EQ(b, kUserVariableIdBase + 1);
    EXPECT_EQ(Variable_FindOrAddId(nullptr, "alpha"), a);
    EXPECT_EQ(Variable_FindUserId("beta"), b);
    EXPECT_EQ(Variable_FindMemberId(nullptr, "beta"), b);
    // A plain find reports a missing name as -1 and does not register it, unlike
    // Variable_FindOrAddId.
    EXPECT_EQ(Variable_FindUserId("gamma"), -1);
    EXPECT_STREQ(Variable_GetName(nullptr, nullptr, b), "beta");
    // Two names exist, so place 7 above the base is empty. The 12 on the next line lies below the
    // base and is therefore no user id at all.
    EXPECT_STREQ(Variable_GetUserName(nullptr, nullptr, kUserVariableIdBase + 7), kUnknownVariableName);
    EXPECT_STREQ(Variable_GetUserName(nullptr, nullptr, 12), kUnknownVariableName);
}

TEST_F(VariablesTest, FindOrAddIdFillsTheFirstFreePlaceButFindOrAddAppends)
{
    // A compiled reference recorded far out leaves free places below it.
    Variable_RecordUserName("far", kUserVariableIdBase + 3);
    // Recording a name at place 3 stretches the list to four places, of which 0, 1 and 2 are still
    // free.
    EXPECT_EQ(Variable_UserCount(), 4);
    EXPECT_EQ(Variable_FindOrAddId(nullptr, "first"), kUserVariableIdBase);
    // Places 1 and 2 are still free here, yet this call goes to the end of the list, place 4. The
    // two functions are not interchangeable where ids matter.
    EXPECT_EQ(Variable_FindOrAdd("appended"), kUserVariableIdBase + 4);
    EXPECT_EQ(Variable_FindUserId("far"), kUserVariableIdBase + 3);
    EXPECT_STREQ(Variable_GetLoadedName(kUserVariableIdBase + 3), "far");
}

TEST_F(VariablesTest, FindOrAddPrefersGlobalsThenUsersThenBuiltins)
{
    AddBuiltins({"x"});
    EXPECT_EQ(Variable_AddGlobalName("score"), 0);
    EXPECT_EQ(Variable_AddGlobalName("lives"), 1);
    const int32_t user = Variable_FindOrAddId(nullptr, "hp");
    EXPECT_EQ(Variable_FindOrAdd("lives"), 1);
    EXPECT_EQ(Variable_FindOrAdd("hp"), user);
    // Globals and built-ins both count from 0, so "x" and "score" share the number 0. An id from
    // here does not by itself tell which of the two tables it belongs to.
    EXPECT_EQ(Variable_FindOrAdd("x"), 0);
    EXPECT_EQ(Variable_FindGlobal("score"), 0);
    EXPECT_EQ(Variable_FindGlobal("hp"), -1);
    // InitTables empties the lists and the map.
    Variable_InitTables(4, 4);
    EXPECT_EQ(Variable_FindGlobal("score"), -1);
    EXPECT_EQ(Variable_FindUserId("hp"), -1);
    EXPECT_EQ(Variable_GlobalCount(), 0);
}

TEST_F(VariablesTest, UserMapDoublesOnThe78thNameAndKeepsEveryName)
{
    // Stops the test before the capacity is read through a null map.
    ASSERT_NE(Variable_UserNameMap(), nullptr);
    EXPECT_EQ(Variable_UserNameMap()->capacity, kNameMapInitialCapacity);
    std::vector<std::string> names;
    for (int i = 0; i < 78; ++i)
    {
        names.push_back("name" + std::to_string(i));
        Variable_FindOrAddId(nullptr, names.back().c_str());
        // With i = 76 the map holds 77 names and is still at 128; the 78th name, i = 77, takes it
        // to 256.
        EXPECT_EQ(Variable_UserNameMap()->capacity, i < 77 ? 128 : 256) << i;
    }
    // Checked only after the doubling, so a name lost or given another id while the map grew would
    // show up here.
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(Variable_FindUserId(names[i].c_str()), kUserVariableIdBase + int32_t(i));
}

TEST_F(VariablesTest, BuiltinLookupComparesNamesNotOnlyHashes)
{
    // Two names whose stored hashes are equal: the lookup of the one that
    // was never registered must not answer with the other's row.
    std::unordered_map<int32_t, std::string> seen;
    std::string first;
    std::string second;
    // Tries v0, v1, v2 and so on until two names share a hash. With a 32-bit hash that spreads
    // well, a pair is likely to turn up within some hundred thousand names.
    for (int i = 0; first.empty(); ++i)
    {
        std::string name = "v" + std::to_string(i);
        const int32_t hash = Hash_Stored(StringKeyHash(name.c_str()));
        // The map keeps the earlier name when the hash is already present, so a failed insert
        // leaves the iterator on the other half of the pair. The generated names all differ, so
        // the match is a true collision.
        auto [it, added] = seen.emplace(hash, name);
        if (!added)
        {
            first = it->second;
            second = name;
        }
    }
    BuiltinVariable_Add(first.c_str(), nullptr, nullptr);
    EXPECT_EQ(BuiltinVariable_Find(first.c_str()), 0);
    EXPECT_EQ(BuiltinVariable_Find(second.c_str()), -1);
    // The unregistered name must become a new user variable. Trusting the hash alone would return
    // row 0, the other name's built-in.
    EXPECT_EQ(Variable_FindOrAddId(nullptr, second.c_str()), kUserVariableIdBase);
}

TEST_F(VariablesTest, TheTableRefusesThe501stRow)
{
    for (int i = 0; i < kBuiltinVariableMaxRows; ++i)
        BuiltinVariable_Add(("b" + std::to_string(i)).c_str(), nullptr, nullptr);
    // The refusal is reported on stdout. Capture starts after the table is full, so the text
    // checked below comes from the one extra call.
    testing::internal::CaptureStdout();
    BuiltinVariable_Add("one_too_many", nullptr, nullptr);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("INTERNAL ERROR: Adding too many variables"), std::string::npos);
    EXPECT_EQ(BuiltinVariable_Count(), kBuiltinVariableMaxRows);
    EXPECT_EQ(BuiltinVariable_Find("one_too_many"), -1);
    // The last row that fits keeps its name and index after the refused call.
    EXPECT_EQ(BuiltinVariable_Find("b499"), 499);
}

TEST_F(VariablesTest, ReRegisteringANameMovesItsIndex)
{
    AddBuiltins({"a", "b", "a"});
    // "a" was added as row 0 and again as row 2. The name now leads to the later row, but the
    // earlier row is not reused, so the count is 3.
    EXPECT_EQ(BuiltinVariable_Find("a"), 2);
    EXPECT_EQ(BuiltinVariable_Count(), 3);
    BuiltinVariable_FreeAll();
    EXPECT_EQ(BuiltinVariable_Find("a"), -1);
    EXPECT_EQ(BuiltinVariable_Count(), 0);
}

TEST_F(VariablesTest, ScopeKind3NeverNamesAUserVariable)
{
    AddBuiltins({"x"});
    const int32_t id = Variable_FindOrAddId(nullptr, "u");
    EXPECT_EQ(Variable_FindIdForScope("u", kVariableScopeNoUser), -1);
    EXPECT_EQ(Variable_FindIdForScope("x", kVariableScopeNoUser), 0);
    // The list skips 3, the scope kind in the test's name that hides user variables. Built-ins
    // stay visible under that kind, as the check on "x" shows.
    for (int32_t scope : {0, 1, 2, 4})
        EXPECT_EQ(Variable_FindIdForScope("u", scope), id) << scope;
    EXPECT_EQ(Variable_FindIdForScope("unknown", 0), -1);
}

TEST_F(VariablesTest, OlderDataNamesUserVariablesThroughTheLoadedList)
{
    // With the flag off, user ids are named from the loaded list, which is kept apart from the
    // user list.
    Variable_SetByteCodeVersionFlag(false);
    const int32_t a = Variable_AddLoadedName("loadedA");
    EXPECT_EQ(a, kUserVariableIdBase);
    EXPECT_EQ(Variable_AddLoadedName("loadedB"), kUserVariableIdBase + 1);
    EXPECT_EQ(Variable_AddLoadedName("loadedA"), a);
    EXPECT_EQ(Variable_FindLoadedName("loadedB"), kUserVariableIdBase + 1);
    EXPECT_EQ(Variable_FindLoadedName("missing"), -1);
    // Resolving an unknown name in this mode appends it to the loaded list, giving it the third
    // place.
    EXPECT_EQ(Variable_Resolve("loadedC"), kUserVariableIdBase + 2);
    // This name goes into the user list, not the loaded one. The loaded list therefore still ends
    // at place 2, and place 3 has no name below.
    Variable_FindOrAddId(nullptr, "userOnly");
    EXPECT_STREQ(Variable_GetUserName(nullptr, nullptr, kUserVariableIdBase + 1), "loadedB");
    EXPECT_STREQ(Variable_GetUserName(nullptr, nullptr, kUserVariableIdBase + 3), kUnknownVariableName);
    Variable_SetByteCodeVersionFlag(true);
    // The same id named "loadedA" in the other mode; turning the flag on switches the lookup to
    // the user list, whose first entry is "userOnly".
    EXPECT_STREQ(Variable_GetUserName(nullptr, nullptr, kUserVariableIdBase), "userOnly");
}

TEST_F(VariablesTest, AnIdBeyondTheListIsNamedThroughTheMap)
{
    Variable_RegisterUserName("mapped", kUserVariableIdBase + 50);
    EXPECT_EQ(Variable_FindUserId("mapped"), kUserVariableIdBase + 50);
    EXPECT_STREQ(Variable_GetUserName(nullptr, nullptr, kUserVariableIdBase + 50), "mapped");
    // Registering a known name again replaces its id, so the lookup gives 51 above the base and no
    // longer 50.
    Variable_RegisterUserName("mapped", kUserVariableIdBase + 51);
    EXPECT_EQ(Variable_FindUserId("mapped"), kUserVariableIdBase + 51);
}

TEST_F(VariablesTest, InstalledServicesAnswerTheObjectModel)
{
    AddBuiltins({"x"});
    // The Variable_Lookup calls below go through the installed services, and must give the same
    // ids and names as the tables themselves.
    Wire_VariableNameServices();
    const int32_t id = Variable_LookupOrAddId("member");
    EXPECT_EQ(id, kUserVariableIdBase);
    EXPECT_EQ(Variable_LookupMemberId("member"), id);
    EXPECT_EQ(Variable_LookupBuiltin("x"), 0);
    EXPECT_STREQ(Variable_LookupName(id), "member");
}

// ---- Built-in getters and setters --------------------------------------------------------

struct BuiltinCall
{
    CInstance* instance;
    int32_t index;
    double value;
};
// The getter and setter are plain function pointers and cannot carry state, so they log their
// calls here. A test that uses them has to clear the log first.
std::vector<BuiltinCall> g_Calls;

bool TestGetter(CInstance* instance, int32_t index, RValue* out)
{
    g_Calls.push_back({instance, index, 0.0});
    *out = RValue_MakeReal(42.0);
    return true;
}

bool TestSetter(CInstance* instance, int32_t index, RValue* value)
{
    g_Calls.push_back({instance, index, value->val});
    return true;
}

TEST_F(VariablesTest, BuiltinGetAndSetCallTheRowsFunctions)
{
    g_Calls.clear();
    BuiltinVariable_Add("rw", TestGetter, TestSetter);
    BuiltinVariable_Add("ro", TestGetter, nullptr);
    // canSet follows from whether a setter was passed when the row was added.
    EXPECT_EQ(BuiltinVariable_Row(0)->canSet, 1);
    EXPECT_EQ(BuiltinVariable_Row(1)->canSet, 0);
    // A made-up address is enough, because the test functions only record the pointer and never
    // look through it.
    auto* fake = reinterpret_cast<CInstance*>(uintptr_t(0x1000));
    RValue out = RValue_MakeReal(1.0);
    Variable_GetBuiltin(fake, 0, 7, &out);
    EXPECT_EQ(RValue_Kind(&out), kRValueReal);
    EXPECT_EQ(out.val, 42.0);
    ASSERT_EQ(g_Calls.size(), 1u);
    EXPECT_EQ(g_Calls[0].instance, fake);
    EXPECT_EQ(g_Calls[0].index, 7);

    // Unknown rows and ids above the built-in range leave out unset.
    for (int32_t id : {5, 10000, 100000})
    {
        // Only rows 0 and 1 exist. On the first pass out still holds 42.0 from the getter, so an
        // unset result shows that the call cleared it.
        Variable_GetBuiltin(fake, id, 0, &out);
        EXPECT_EQ(RValue_Kind(&out), kRValueUnset) << id;
    }
    RValue value = RValue_MakeReal(3.0);
    Variable_SetBuiltin(fake, 0, 2, &value);
    Variable_SetBuiltin(fake, 1, 2, &value); // no setter: nothing
    Variable_SetBuiltin(fake, 10000, 2, &value);
    // One get and one set were logged; the row without a setter and the unknown id added nothing.
    ASSERT_EQ(g_Calls.size(), 2u);
    EXPECT_EQ(g_Calls[1].value, 3.0);
    EXPECT_EQ(g_Calls[1].index, 2);
}

TEST_F(VariablesTest, FreeAllAlsoFreesTheGlobalsFlagList)
{
    // New flag bytes start at zero, and freeing the built-ins must drop both the pointer and the
    // length of this list.
    ASSERT_TRUE(GlobalFlags_Resize(3));
    EXPECT_EQ(g_GlobalFlags.bytes[2], 0);
    BuiltinVariable_FreeAll();
    EXPECT_EQ(g_GlobalFlags.bytes, nullptr);
    EXPECT_EQ(g_GlobalFlags.length, 0);
}

// ---- Operand sizes and the code-locals table -----------------------------------------------

TEST(CodeTypeSizeTest, OnlyTheLowFourBitsCount)
{
    const int32_t expected[16] = {8, 4, 4, 8, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int32_t t = 0; t < 16; ++t)
    {
        EXPECT_EQ(Code_TypeSize(t), expected[t]) << t;
        // Setting bit 4 must not change the size. For example, 0x13 keeps 3 in its low four bits
        // and so has size 8, like type 3.
        EXPECT_EQ(Code_TypeSize(t | 0x10), expected[t]) << t;
    }
    EXPECT_EQ(Code_TypeSize(0x13), 8);
}

class CodeLocalsTest : public ::testing::Test
{
  protected:
    void TearDown() override { Code_FreeLocalsTable(); }

    // Appends a text to the image and gives its offset.
    uint32_t Text(const char* text)
    {
        // Taken before the text is appended. Offsets stay valid when the vector grows, whereas
        // pointers into it might not.
        const uint32_t offset = uint32_t(m_image.size());
        m_image.insert(m_image.end(), text, text + strlen(text) + 1);
        return offset;
    }
    void Word(uint32_t word)
    {
        // Words are stored lowest byte first, so 0x01020304 is appended as 04, 03, 02, 01.
        for (int i = 0; i < 4; ++i)
            m_table.push_back(uint8_t(word >> (8 * i)));
    }

    std::vector<uint8_t> m_image = {0xEE}; // offset 0 names nothing
    std::vector<uint8_t> m_table;
};

TEST_F(CodeLocalsTest, EntriesKeepNamesInPairOrder)
{
    const uint32_t code = Text("vls_Script_move");
    const uint32_t a = Text("dx");
    const uint32_t b = Text("dy");
    // The table starts with the number of entries. Each entry is a count of locals, the offset of
    // the code's name, then one pair of index and name offset per local.
    Word(2);
    Word(2); // locals of entry 0
    Word(code);
    Word(9); // the pair's own index is not kept
    Word(b);
    Word(4);
    Word(a);
    Word(1); // entry 1: one local without a name, no code name
    Word(0);
    Word(0);
    Word(0);
    Code_LoadLocalsTable(m_table.data(), m_table.size(), m_image.data(), m_image.size());
    ASSERT_EQ(g_CodeLocalsCount, 2);
    EXPECT_STREQ(g_pCodeLocals[0].codeName, "vls_Script_move");
    ASSERT_EQ(g_pCodeLocals[0].count, 2);
    // The pairs carry indexes 9 and 4, but names are stored in the order read, so "dy" comes
    // first.
    EXPECT_STREQ(g_pCodeLocals[0].localNames[0], "dy");
    EXPECT_STREQ(g_pCodeLocals[0].localNames[1], "dx");
    EXPECT_EQ(g_pCodeLocals[1].codeName, nullptr);
    ASSERT_EQ(g_pCodeLocals[1].count, 1);
    EXPECT_EQ(g_pCodeLocals[1].localNames[0], nullptr);
}

TEST_F(CodeLocalsTest, TruncatedOrOutOfRangeDataIsRefusedSafely)
{
    const uint32_t code = Text("code");
    Word(3); // claims three entries
    Word(1);
    Word(code);
    Word(0);
    Word(uint32_t(m_image.size() + 100)); // name past the image
    Word(1000000);                        // second entry claims more locals than the data holds
    Word(code);
    Code_LoadLocalsTable(m_table.data(), m_table.size(), m_image.data(), m_image.size());
    // The first entry is complete and stays, with its bad name offset read as no name. The second
    // claims a million locals, so loading ends there despite the count of three.
    ASSERT_EQ(g_CodeLocalsCount, 1);
    EXPECT_STREQ(g_pCodeLocals[0].codeName, "code");
    EXPECT_EQ(g_pCodeLocals[0].localNames[0], nullptr);

    // A text without its terminator inside the image names nothing.
    std::vector<uint8_t> image = {0, 'a', 'b'};
    m_table.clear();
    Word(1);
    Word(0);
    // Offset 1 lies inside the three-byte image, but no zero byte follows "ab" before its end.
    Word(1);
    Code_LoadLocalsTable(m_table.data(), m_table.size(), image.data(), image.size());
    ASSERT_EQ(g_CodeLocalsCount, 1);
    EXPECT_EQ(g_pCodeLocals[0].codeName, nullptr);

    // Two bytes cannot hold even the entry count, and the table from the previous load must not
    // remain.
    Code_LoadLocalsTable(m_table.data(), 2, image.data(), image.size());
    EXPECT_EQ(g_CodeLocalsCount, 0);
}

} // namespace
