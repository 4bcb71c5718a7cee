// The code chunk (first pass and the conversion of the older instruction
// set), the function references with the code-locals table, and the
// global-initialisation and game-end code lists.
#include "tests/Files/Runner/GameDataCodeTestSupport.h"

#include "Files/Code/CodeRecord.h"
#include "Files/Code/CompiledCode.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/Script.h"
#include "Files/Code/Variables.h"
#include "support/TestRootContainer.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using namespace codechunks;

// ---- The older instruction set ----------------------------------------------------------

struct ConversionCase
{
    const char* what;
    // Instruction words with their operands inline. Both lists have the same length, since the
    // conversion works in place.
    std::vector<uint32_t> before;
    std::vector<uint32_t> after;
};

class OldByteCodeTest : public ::testing::TestWithParam<ConversionCase>
{
};

TEST_P(OldByteCodeTest, ConvertsInPlace)
{
    const ConversionCase& c = GetParam();
    ImageBuilder code;
    const uint32_t at = code.Here();
    for (uint32_t word : c.before)
        code.Word(word);
    // The length is passed in bytes, so two words give 8. It bounds the walk: an operand that
    // would run past it ends the conversion.
    Code_ConvertOldByteCode(code.Bytes().data() + at, uint32_t(c.before.size() * 4));
    for (size_t i = 0; i < c.after.size(); ++i)
        EXPECT_EQ(code.At(at + uint32_t(i) * 4), c.after[i]) << c.what << ", word " << i;
}

// The opcode sits in bits 24 to 28. Old opcodes 0x11 to 0x16 become 0x15 with their kind, the
// opcode minus 0x10, in bits 8 to 15: 0x13ABFF7F has kind 3 and gives 0x15AB037F. Bit 30 announces
// an operand, and bits 16 to 19 give its size: type 0 skips 8 bytes, type 2 skips 4, type 7 none.
// A skipped word must stay as it is even if it looks like an instruction, which is why the
// operands here are 0x11000000.
INSTANTIATE_TEST_SUITE_P(
    Cases, OldByteCodeTest,
    ::testing::Values(
        ConversionCase{"first comparison: kind 1", {0x11000000u}, {0x15000100u}},
        ConversionCase{"last comparison: kind 6", {0x16000000u}, {0x15000600u}},
        ConversionCase{"comparisons 17 to 22 all become 21",
                       {0x12000000u, 0x13000000u, 0x14000000u, 0x15000000u},
                       {0x15000200u, 0x15000300u, 0x15000400u, 0x15000500u}},
        ConversionCase{"a comparison's kind replaces bits 8 to 15 only", {0x13ABFF7Fu}, {0x15AB037Fu}},
        ConversionCase{"the opcode table",
                       {0x00000000u, 0x01000000u, 0x0C000000u, 0x10000000u, 0x17000000u, 0x1E000000u, 0x1F000000u},
                       {0x00000000u, 0x05000000u, 0x10000000u, 0x14000000u, 0x16000000u, 0x1D000000u, 0x1F000000u}},
        ConversionCase{"bits 29 and 31 are kept", {0xA1000000u}, {0xA5000000u}},
        ConversionCase{"an 8-byte operand is skipped",
                       {0x41000000u, 0x11000000u, 0x11000000u, 0x11000000u},
                       {0x45000000u, 0x11000000u, 0x11000000u, 0x15000100u}},
        ConversionCase{"a 4-byte operand is skipped",
                       {0x41020000u, 0x11000000u, 0x11000000u},
                       {0x45020000u, 0x11000000u, 0x15000100u}},
        ConversionCase{"only the type code's low 4 bits count",
                       {0x41F20000u, 0x11000000u, 0x11000000u},
                       {0x45F20000u, 0x11000000u, 0x15000100u}},
        ConversionCase{"a type without an operand", {0x41070000u, 0x11000000u}, {0x45070000u, 0x15000100u}},
        ConversionCase{
            "an operand running past the end stops the walk", {0x41000000u, 0x11000000u}, {0x45000000u, 0x11000000u}}));

// ---- CODE -------------------------------------------------------------------------------------

CompiledCodeLink* NoLinkFill(CompiledCodeLink* record)
{
    // Hands the record back without filling in a code table, so that a link source can be set
    // while nothing is compiled in.
    return record;
}

// Tests start with no link source, so a link record is there only where a test installs one
// itself. The setting outlives a test, so the saved source is put back in TearDown.
class CodeChunkLoadTest : public CodeChunkTest
{
  protected:
    void SetUp() override
    {
        m_savedSource = CompiledCode_LinkSource();
        CompiledCode_SetLinkSource(nullptr);
    }
    void TearDown() override
    {
        CompiledCode_SetLinkSource(m_savedSource);
        CodeChunkTest::TearDown();
    }

    // Two older entries: the first with two comparisons, the second empty.
    GameDataChunk BuildOld(ImageBuilder& image, uint32_t* code)
    {
        const uint32_t name = image.Text("code_a");
        image.Align();
        // An entry's head is two words, the name and the byte length, and the byte code follows
        // directly. So code - 4 is the length word of the first entry, which other tests
        // overwrite.
        const uint32_t entryA = image.Words({name, 8});
        *code = image.Words({0x11000000u, 0x16000000u});
        const uint32_t entryB = image.Words({name, 0});
        // The count comes first, then one offset per entry, so dataOffset + 8 holds the second
        // entry's offset.
        const uint32_t start = image.Words({2, entryA, entryB});
        return ImageBuilder::Chunk("CODE", start, image.Here());
    }

    CompiledCodeLinkSource m_savedSource = nullptr;
};

TEST_F(CodeChunkLoadTest, OlderEntriesAreConvertedNewerOnesLeftAlone)
{
    ImageBuilder image;
    uint32_t code = 0;
    const GameDataChunk chunk = BuildOld(image, &code);
    Load(image);
    // The newer layout goes first. Conversion overwrites the code in the image, so in the other
    // order the old words would be gone before this check could show that they were left alone.
    ASSERT_TRUE(Code_LoadLayout(chunk, true));
    EXPECT_EQ(image.At(code), 0x11000000u);
    ASSERT_TRUE(Code_LoadLayout(chunk, false));
    EXPECT_EQ(image.At(code), 0x15000100u);
    EXPECT_EQ(image.At(code + 4), 0x15000600u);
}

TEST_F(CodeChunkLoadTest, AnEntryOutsideTheImageFailsCleanly)
{
    for (bool nearEnd : {true, false})
    {
        // With Here() - 4 just 4 of the head's 8 bytes lie in the image. 0xFFFFFFFC + 8 wraps to 4
        // in 32 bits, so a bounds check on the plain sum would let it through.
        ImageBuilder image;
        uint32_t code = 0;
        const GameDataChunk chunk = BuildOld(image, &code);
        // The second entry's head would end past the image, or past 4 GB.
        image.Put(chunk.dataOffset + 8, nearEnd ? image.Here() - 4 : 0xFFFFFFFCu);
        Load(image);
        EXPECT_FALSE(Code_LoadLayout(chunk, false)) << nearEnd;
    }
}

TEST_F(CodeChunkLoadTest, ByteCodeRunningPastTheImageFailsCleanly)
{
    ImageBuilder image;
    uint32_t code = 0;
    const GameDataChunk chunk = BuildOld(image, &code);
    // Replaces the first entry's length of 8. The length has to be checked against the image
    // before the conversion starts, or the first comparison would already have been rewritten when
    // the load fails.
    image.Put(code - 4, 0x7FFFFFF0u);
    Load(image);
    EXPECT_FALSE(Code_LoadLayout(chunk, false));
    EXPECT_EQ(image.At(code), 0x11000000u) << "nothing converted";
}

TEST_F(CodeChunkLoadTest, TheFirstPassRecordsEntriesOnlyWithoutCompiledCode)
{
    ImageBuilder image;
    uint32_t code = 0;
    const GameDataChunk chunk = BuildOld(image, &code);
    Load(image);
    EXPECT_FALSE(Code_ChunkPresent());
    ASSERT_TRUE(Code_FirstPassVersion(chunk, 14));
    EXPECT_TRUE(Code_ChunkPresent());
    EXPECT_TRUE(CodeData_HasChunk());
    EXPECT_EQ(CodeData_EntryCount(), 2);
    // Freeing has to clear both the presence flag and the recorded entries, because the later
    // passes in this test start from that state.
    GameDataCode_Free();
    EXPECT_FALSE(CodeData_HasChunk());
    EXPECT_FALSE(Code_ChunkPresent());

    // A link record without a code table compiles nothing in: the program
    // runs the entries' byte code.
    CompiledCode_SetLinkSource(&NoLinkFill);
    CompiledCodeLink noTable = {};
    CompiledCode_Install(&noTable);
    ASSERT_TRUE(Code_FirstPassVersion(chunk, 14));
    EXPECT_TRUE(CodeData_HasChunk()) << "a link record without a code table";
    GameDataCode_Free();

    // The row's null function is not called here; a table with a count of 1 is enough to make the
    // first pass treat the program as compiled.
    CompiledCodeEntry table[] = {{"vls_Script_a", CompiledFunction_FromScript(nullptr), nullptr}};
    CompiledCodeLink withTable = {};
    withTable.codeCount = 1;
    withTable.codeTable = table;
    CompiledCode_Install(&withTable);
    ASSERT_TRUE(Code_FirstPassVersion(chunk, 14));
    // The installed record is held by pointer, and both it and its table are locals, so it must be
    // taken out before the test returns.
    CompiledCode_Install(nullptr);
    EXPECT_TRUE(Code_ChunkPresent()) << "the chunk is there";
    EXPECT_FALSE(CodeData_HasChunk()) << "but with a code table its entries are not recorded";
}

// The code records made for rooms and placements are bound to the image's
// code; freeing the code frees them, so that a restart's load starts an
// empty table instead of keeping the last game's records.
TEST_F(CodeChunkLoadTest, FreeingTheCodeFreesTheCodeTable)
{
    ImageBuilder image;
    uint32_t code = 0;
    const GameDataChunk chunk = BuildOld(image, &code);
    Load(image);
    ASSERT_TRUE(Code_FirstPassVersion(chunk, 14));
    // The baseline is taken after the first pass, so the comparisons below count the added record
    // alone, whatever was listed before.
    const int32_t listed = Code_ListCount();
    const int32_t index = Code_Add(1);
    ASSERT_NE(Code_GetByIndex(index), nullptr);
    EXPECT_EQ(Code_ListCount(), listed + 1);
    // The record must go from the table and from the list together, so both counts and the lookup
    // by index are checked afterwards.
    GameDataCode_Free();
    EXPECT_EQ(Code_TableCount(), 0);
    EXPECT_EQ(Code_GetByIndex(index), nullptr);
    EXPECT_EQ(Code_ListCount(), listed);
}

TEST_F(CodeChunkLoadTest, AnEntryCountBeyondTheChunkFailsTheFirstPass)
{
    ImageBuilder image;
    // Three offsets would need 12 bytes after the count, and the chunk has 8. The first pass must
    // then record no entries, and the later load refuses the same count.
    const uint32_t start = image.Words({3, 0, 0});
    const GameDataChunk chunk = ImageBuilder::Chunk("CODE", start, image.Here());
    Load(image);
    EXPECT_FALSE(Code_FirstPassVersion(chunk, 17));
    EXPECT_FALSE(CodeData_HasChunk());
    EXPECT_FALSE(Code_LoadLayout(chunk, false));
}

// ---- FUNC -----------------------------------------------------------------------------------

void NothingBuiltin(RValue&, CInstance*, CInstance*, int, RValue*) {}

constexpr const char* kKnownFunction = "codechunks_known_function";

// The function's id, registered for the test (a filler first, so that the
// id is above 0 even in an empty registry).
int32_t KnownFunctionId()
{
    // Looks the name up first, because the registry outlives a single test and a further caller
    // would otherwise register the name again.
    int32_t id = kFunctionIdNone;
    if (!Function_FindByName(kKnownFunction, &id))
    {
        Builtin_Register("codechunks_filler", &NothingBuiltin, 0, 0);
        id = Builtin_Register(kKnownFunction, &NothingBuiltin, 0, 0);
    }
    return id;
}

class FunctionChunkTest : public CodeChunkTest
{
};

TEST_F(FunctionChunkTest, NewerLayoutPatchesCallsAndReadsTheCodeLocals)
{
    const int32_t id = KnownFunctionId();
    ASSERT_GE(id, 1);
    ImageBuilder image;
    const uint32_t name = image.Text(kKnownFunction);
    const uint32_t codeName = image.Text("code_a");
    const uint32_t localName = image.Text("counter");
    image.Align();
    // The uses are at calls and calls + 16. The first word, 16, is the distance from one to the
    // next, and 0x33333333 is the operand of the last use, which is replaced but not followed.
    const uint32_t calls = image.Words({16, 0xC0000000u, 0x22222222u, 0xC0000000u, 0x33333333u});
    // A record count, then one record: name, number of uses, first use. The code-locals table
    // follows directly in the next words, with one entry that has one local; the local's name
    // comes after a word of its own.
    const uint32_t start = image.Words({1, name, 2, calls});
    image.Words({1, 1, codeName, 0, localName});
    const GameDataChunk chunk = ImageBuilder::Chunk("FUNC", start, image.Here());
    Load(image);
    ASSERT_TRUE(Function_LoadReferencesLayout(chunk, true));
    EXPECT_EQ(image.At(calls), uint32_t(id)) << "the word at the use itself";
    EXPECT_EQ(image.At(calls + 16), uint32_t(id));
    // The word after the use must stay as it was; replacing it is what the older layout does.
    EXPECT_EQ(image.At(calls + 4), 0xC0000000u);
    ASSERT_EQ(g_CodeLocalsCount, 1);
    EXPECT_STREQ(g_pCodeLocals[0].codeName, "code_a");
    ASSERT_EQ(g_pCodeLocals[0].count, 1);
    EXPECT_STREQ(g_pCodeLocals[0].localNames[0], "counter");
    GameDataCode_Free();
    EXPECT_EQ(g_CodeLocalsCount, 0);
}

TEST_F(FunctionChunkTest, OlderLayoutPatchesTheWordAfterEachUse)
{
    const int32_t id = KnownFunctionId();
    ImageBuilder image;
    const uint32_t name = image.Text(kKnownFunction);
    image.Align();
    // Here the distance is in the word after the use. The first use, at calls, has 8 at calls + 4
    // and so leads to calls + 8, whose operand is at calls + 12. That last operand is overwritten
    // without being followed, because the count of 2 has run out.
    const uint32_t calls = image.Words({0xDA000000u, 8, 0xDA000000u, 0x44444444u});
    // This layout has no record count in front and no code-locals table behind, so the chunk
    // starts with the name itself.
    const uint32_t start = image.Words({name, 2, calls});
    const GameDataChunk chunk = ImageBuilder::Chunk("FUNC", start, image.Here());
    Load(image);
    ASSERT_TRUE(Function_LoadReferencesLayout(chunk, false));
    EXPECT_EQ(image.At(calls), 0xDA000000u);
    EXPECT_EQ(image.At(calls + 4), uint32_t(id));
    EXPECT_EQ(image.At(calls + 12), uint32_t(id));
}

TEST_F(FunctionChunkTest, AnUnknownNameFailsTheLoadWithTheMessage)
{
    ImageBuilder image;
    const uint32_t name = image.Text("codechunks_no_such_function");
    image.Align();
    // The record has no uses, yet its name is still looked up, so an unknown function fails the
    // load even where there is nothing to patch.
    const uint32_t start = image.Words({1, name, 0, 0, 0});
    const GameDataChunk chunk = ImageBuilder::Chunk("FUNC", start, image.Here());
    Load(image);
    for (bool newLayout : {true, false})
    {
        // The older layout reads the count word as a name offset: also unknown.
        testing::internal::CaptureStdout();
        const bool loaded = Function_LoadReferencesLayout(chunk, newLayout);
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(loaded);
        EXPECT_NE(output.find("Error on load\nUnable to find function "), std::string::npos) << output;
        // The intended name is read as a name in the newer layout alone, so the full message is
        // expected just there.
        if (newLayout)
        {
            EXPECT_NE(output.find("Unable to find function codechunks_no_such_function\n"), std::string::npos);
        }
    }
}

TEST_F(FunctionChunkTest, ARecordCountBeyondTheChunkOrAUseOutsideTheImageFails)
{
    // Makes sure the name is registered, so that neither failure below can come from an unknown
    // function.
    KnownFunctionId();
    ImageBuilder image;
    const uint32_t name = image.Text(kKnownFunction);
    image.Align();
    // A count of 2 needs 24 bytes of records, and 12 follow.
    const uint32_t start = image.Words({2, name, 1, 0});
    const GameDataChunk chunk = ImageBuilder::Chunk("FUNC", start, image.Here());
    Load(image);
    EXPECT_FALSE(Function_LoadReferencesLayout(chunk, true));
    // The count now matches the single record. The word at start + 12 is its first use, set to the
    // offset just past the image, where no operand can be read.
    image.Put(start, 1);
    image.Put(start + 12, image.Here());
    EXPECT_FALSE(Function_LoadReferencesLayout(chunk, true));
}

// ---- GLOB and VLEN ------------------------------------------------------------------------------

std::vector<int32_t>& RunRows()
{
    // Shared by the script functions and the tests. The static outlives a test, so SetUp clears
    // it; rows from an earlier test would otherwise count as runs.
    static std::vector<int32_t> rows;
    return rows;
}

// Makes a separate function for each row number. A call appends its own row, which makes the order
// of the calls visible, and hands the result back unchanged.
template <int32_t Row> RValue* GlobalScript(CInstance*, CInstance*, RValue* result, int32_t, RValue**)
{
    RunRows().push_back(Row);
    return result;
}

// The rows stand in the order of their numbers, so code id 2 in a list runs GlobalScript<2> and
// appends 2.
CompiledCodeEntry g_InitTable[] = {
    {"vls_GlobalScript_zero", CompiledFunction_FromScript(&GlobalScript<0>), nullptr},
    {"vls_GlobalScript_one", CompiledFunction_FromScript(&GlobalScript<1>), nullptr},
    {"vls_GlobalScript_two", CompiledFunction_FromScript(&GlobalScript<2>), nullptr},
};

class CodeListTest : public CodeChunkTest
{
  protected:
    void SetUp() override
    {
        // The count has to match the table, since ids in the lists are checked against it: with 3
        // rows the ids 0 to 2 are in range.
        m_link.codeCount = 3;
        m_link.codeTable = g_InitTable;
        CompiledCode_Install(&m_link);
        RunRows().clear();
    }
    void TearDown() override
    {
        Script_Free();
        // The plain structs' prototype is rooted in this test's container,
        // which goes with the test.
        Object_ReleasePlainStructPrototype();
        // The installed record is a member of the fixture, so it is taken out before the fixture
        // is destroyed.
        CompiledCode_Install(nullptr);
        CodeChunkTest::TearDown();
    }

    // Both lists have the same layout, a count followed by that many code ids, so one builder
    // serves them and a test can hand one chunk to both loaders.
    GameDataChunk Build(ImageBuilder& image, const char* tag, std::initializer_list<uint32_t> words)
    {
        const uint32_t start = image.Words(words);
        return ImageBuilder::Chunk(tag, start, image.Here());
    }

    CompiledCodeLink m_link = {};
    // Where the code under test roots its objects.
    TestRootContainer m_roots;
};

TEST_F(CodeListTest, GlobalInitialisationIdsRunInListOrder)
{
    ImageBuilder image;
    // A count of 3, then the ids 2, 0, 2. The repeated id must run twice, and the order is that of
    // the list, not that of the table.
    const GameDataChunk chunk = Build(image, "GLOB", {3, 2, 0, 2});
    Load(image);
    ASSERT_TRUE(GlobalInit_Load(chunk));
    ASSERT_TRUE(Script_Prepare());
    EXPECT_EQ(RunRows(), (std::vector<int32_t>{2, 0, 2}));
    EXPECT_EQ(Script_GlobalInitCount(), 3);
}

TEST_F(CodeListTest, GameEndIdsAreKept)
{
    ImageBuilder image;
    // The second id is row 2 with bit 31 set. The loader keeps the word whole, so a caller has to
    // mask the flag off before using the id as a row.
    const GameDataChunk chunk = Build(image, "VLEN", {2, 1, 0x80000002u});
    Load(image);
    ASSERT_TRUE(GameEnd_Load(chunk));
    ASSERT_EQ(GameEnd_Count(), 2);
    EXPECT_EQ(GameEnd_CodeId(0), 1);
    EXPECT_EQ(GameEnd_CodeId(1), int32_t(0x80000002u)) << "the flag bit stays with the id";
    // Positions 2 and -1 lie outside the two kept ids, and the answer is the none id instead of a
    // read beyond the list.
    EXPECT_EQ(GameEnd_CodeId(2), kCodeIdNone);
    EXPECT_EQ(GameEnd_CodeId(-1), kCodeIdNone);
    GameDataCode_Free();
    EXPECT_EQ(GameEnd_Count(), 0);
}

TEST_F(CodeListTest, ACountBeyondTheChunkFailsBothLists)
{
    ImageBuilder image;
    // Four ids are announced and two are present. A failed load must not keep the ids that did
    // fit.
    const GameDataChunk chunk = Build(image, "GLOB", {4, 0, 1});
    Load(image);
    EXPECT_FALSE(GlobalInit_Load(chunk));
    EXPECT_FALSE(GameEnd_Load(chunk));
    EXPECT_EQ(GameEnd_Count(), 0);
}

TEST_F(CodeListTest, AnIdOutsideTheCompiledTableFailsInDebugBuilds)
{
#ifdef NDEBUG
    // GTEST_SKIP returns from the test, so the checks below run just where NDEBUG is not defined.
    GTEST_SKIP() << "checked in debug builds only";
#endif
    ImageBuilder image;
    // The table has rows 0 to 2, so 3 is the bad id. kCodeIdNone is accepted: it is still in the
    // list when the last load succeeds.
    const GameDataChunk chunk = Build(image, "VLEN", {3, 0, uint32_t(kCodeIdNone), 3});
    Load(image);
    EXPECT_FALSE(GameEnd_Load(chunk));
    EXPECT_EQ(GameEnd_Count(), 0);
    EXPECT_FALSE(GlobalInit_Load(chunk));
    // The word at dataOffset + 12 is the third id, after the count and two ids. Without bit 31,
    // 0x80000002 is 2, the last row.
    image.Put(chunk.dataOffset + 12, 0x80000002u);
    EXPECT_TRUE(GameEnd_Load(chunk)) << "bit 31 is a flag, not part of the position";
}

} // namespace
