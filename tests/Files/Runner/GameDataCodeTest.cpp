// The string table, the variable chunk in both layouts and the use chains
// through the byte code.
#include "tests/Files/Runner/GameDataCodeTestSupport.h"

#include "Files/Code/Calls.h"
#include "Files/Code/Variables.h"
#include "Files/Code/ZkObjectBase.h"
#include "Files/Run/Wiring.h"

#include <gtest/gtest.h>

namespace
{

using namespace codechunks;

// A getter that reports no value; the tests need the variable's index, not its contents.
bool ReadNothing(CInstance*, int32_t, RValue*)
{
    return false;
}

// A built-in variable's index, registering it when the binary has none.
int32_t BuiltinIndex(const char* name)
{
    // Looks first, so that a variable the binary already has keeps its index and is not added a
    // second time.
    if (BuiltinVariable_Find(name) < 0)
        BuiltinVariable_Add(name, &ReadNothing, nullptr);
    return BuiltinVariable_Find(name);
}

// ---- STRG ---------------------------------------------------------------------------

class StringTableTest : public CodeChunkTest
{
};

TEST_F(StringTableTest, EntriesAreReadInPlaceWithTheirLengths)
{
    ImageBuilder image;
    const uint32_t hello = image.Entry("hello");
    const uint32_t empty = image.Entry("");
    const uint32_t start = image.Words({2, hello, empty});
    const GameDataChunk chunk = ImageBuilder::Chunk("STRG", start, image.Here());
    Load(image);
    ASSERT_TRUE(Strings_FirstPass(chunk));
    ASSERT_EQ(Strings_Count(), 2);
    // Starts at 99 so that a length the call did not write would show.
    uint32_t length = 99;
    EXPECT_STREQ(Strings_Get(0, &length), "hello");
    EXPECT_EQ(length, 5u);
    // The pointer must lie in the image itself, 4 bytes past the entry's offset, where the length
    // word ends. The string is not copied, so it is valid no longer than the image.
    EXPECT_EQ(Strings_Get(0, nullptr), reinterpret_cast<const char*>(image.Bytes().data() + hello + 4));
    EXPECT_STREQ(Strings_Get(1, &length), "");
    EXPECT_EQ(length, 0u);
    // Index 2 is one past the last entry and gives null with a length of 0. A caller that does not
    // want the length may pass null for it, with a bad index too.
    EXPECT_EQ(Strings_Get(2, &length), nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(Strings_Get(-1, nullptr), nullptr);
    GameDataCode_Free();
    EXPECT_EQ(Strings_Count(), 0);
}

struct BadStringCase
{
    const char* what;
    uint32_t count;      // table count word
    uint32_t lengthWord; // the entry's length word
    uint32_t entryShift; // added to the entry offset
};

class BadStringTableTest : public CodeChunkTest, public ::testing::WithParamInterface<BadStringCase>
{
};

TEST_P(BadStringTableTest, FailsTheLoadAndRecordsNothing)
{
    const BadStringCase& c = GetParam();
    ImageBuilder image;
    // A correct entry is the length 3, then "abc" and its NUL, listed once. Each case departs from
    // that in a single value, so the failure can be put down to it.
    const uint32_t entry = image.Word(c.lengthWord);
    image.Text("abc");
    image.Align();
    const uint32_t start = image.Words({c.count, entry + c.entryShift});
    const GameDataChunk chunk = ImageBuilder::Chunk("STRG", start, image.Here());
    Load(image);
    EXPECT_FALSE(Strings_FirstPass(chunk)) << c.what;
    EXPECT_EQ(Strings_Count(), 0) << c.what;
}

// A count of 3 needs three offsets where one is present. With length 2 the byte after the text is
// 'c' instead of the NUL that must stand there. The shift of 0x10000 moves the offset past the end
// of the small image.
INSTANTIATE_TEST_SUITE_P(Cases, BadStringTableTest,
                         ::testing::Values(BadStringCase{"count beyond the chunk", 3, 3, 0},
                                           BadStringCase{"length beyond the image", 1, 0x7FFFFFF0u, 0},
                                           BadStringCase{"no NUL where the length ends", 1, 2, 0},
                                           BadStringCase{"entry outside the image", 1, 3, 0x10000}));

// ---- VARI -------------------------------------------------------------------------------

// Byte code of instruction/operand pairs; each use's operand word is at use + 4.
constexpr uint32_t kPush = 0xC0000000u;

class VariablesChunkTest : public CodeChunkTest
{
  protected:
    void SetUp() override { Variable_InitTables(0, 0); }
    void TearDown() override
    {
        CodeChunkTest::TearDown();
        Variable_FreeTables();
    }
};

TEST_F(VariablesChunkTest, AChunkShorterThan32BytesRegistersNothing)
{
    // Registered beforehand so that its absence later shows that even a chunk too short to read
    // empties the tables, although the load reports success.
    Variable_FindOrAdd("left_over");
    ImageBuilder image;
    const uint32_t name = image.Text("never");
    image.Align();
    const uint32_t code = image.Words({kPush, 0xA8000000u});
    // 28 bytes that would name a variable with one use in either layout.
    const uint32_t start = image.Words({1, 1, 1, name, 1, code, 0});
    const GameDataChunk chunk = ImageBuilder::Chunk("VARI", start, image.Here());
    Load(image);
    // The older layout's records are 12 bytes, so these 28 bytes could hold two of them. The lower
    // bound of 32 bytes applies to that layout all the same.
    for (bool newLayout : {true, false})
    {
        EXPECT_TRUE(VARI_LoadLayout(chunk, newLayout));
        EXPECT_EQ(Variable_FindUserId("left_over"), -1) << "the tables were emptied";
        EXPECT_EQ(Variable_FindUserId("never"), -1);
        EXPECT_EQ(Variable_UserCount(), 0);
        EXPECT_EQ(Variable_LoadedCount(), 0);
        EXPECT_EQ(image.At(code + 4), 0xA8000000u);
        EXPECT_EQ(VARI_GlobalCount(), 0) << "no counts recorded";
        EXPECT_EQ(VARI_InstanceCount(), 0);
    }
}

TEST_F(VariablesChunkTest, NewerLayoutRecordsCountsRegistersNamesAndPatchesChains)
{
    ImageBuilder image;
    const uint32_t alpha = image.Text("alpha");
    const uint32_t beta = image.Text("beta");
    const uint32_t gamma = image.Text("gamma");
    image.Align();
    const uint32_t code = image.Here();
    // A use's operand holds the distance to the next use in its low 28 bits, counted from the use
    // and not from the operand. For alpha, code + 16 is next. For beta, which starts at code + 24,
    // 0x0FFFFFF0 is -16 and leads back to code + 8. A last use's operand is replaced without being
    // followed, so its old bits do not matter.
    image.Words({kPush, 0xA0000000u | 16,         // alpha, first use: next is 16 further
                 kPush, 0x58000000u | 0x1234,     // beta, last use
                 kPush, 0x07FFFFFFu,              // alpha, last use
                 kPush, 0x30000000u | 0x0FFFFFF0, // beta, first use: next is 16 back
                 kPush, 0x12345678u});            // not a use
    // The counts come first: 3 globals, 0 instances, 5 locals. Five-word records follow, with the
    // name first and the number of uses and the first use last; the two words between them do not
    // affect the outcome. A name of 0 ends the list before the chunk does.
    const uint32_t start = image.Words({3, 0, 5});
    image.Words({alpha, 0xDEAD, 0xBEEF, 2, code});
    image.Words({beta, 0, 0, 2, code + 24});
    image.Words({0, 0, 0, 0, 0});
    image.Words({gamma, 0, 0, 0, 0}); // after the end record: never read
    const GameDataChunk chunk = ImageBuilder::Chunk("VARI", start, image.Here());
    Load(image);

    ASSERT_TRUE(VARI_LoadLayout(chunk, true));
    const int32_t alphaId = Variable_FindUserId("alpha");
    const int32_t betaId = Variable_FindUserId("beta");
    ASSERT_GE(alphaId, kUserVariableIdBase);
    ASSERT_GE(betaId, kUserVariableIdBase);
    EXPECT_EQ(Variable_FindUserId("gamma"), -1);
    EXPECT_EQ(image.At(code + 4), 0xA0000000u | uint32_t(alphaId)) << "top 5 bits kept";
    EXPECT_EQ(image.At(code + 12), 0x58000000u | uint32_t(betaId));
    EXPECT_EQ(image.At(code + 20), 0x00000000u | uint32_t(alphaId)) << "bits 27 and below replaced";
    // Bit 27 serves twice: it is the sign of the 28-bit distance and also one of the five kept
    // bits. So 0x3FFFFFF0 becomes 0x38000000 with the id below it.
    EXPECT_EQ(image.At(code + 28), 0x38000000u | uint32_t(betaId));
    EXPECT_EQ(image.At(code + 36), 0x12345678u);

    EXPECT_EQ(VARI_GlobalCount(), 3);
    EXPECT_EQ(VARI_InstanceCount(), kVariDefaultInstanceCount) << "0 stands for 2";
    EXPECT_EQ(VARI_LocalCount(), 5);
    EXPECT_EQ(ZkObjectBase_NewObjectSlotCount(), kVariDefaultInstanceCount);
    // The wiring changes services shared by the whole program, so they are saved here and put back
    // at the end.
    const CallServices savedCalls = Call_Services();
    Wire_CallServices();
    ASSERT_NE(Call_Services().localSlotCount, nullptr);
    EXPECT_EQ(Call_Services().localSlotCount(), 5);
    EXPECT_EQ(VARI_ChunkOffset(), start);
    EXPECT_EQ(VARI_ChunkWords(), chunk.length / 4);

    // Freeing takes the counts back as well. The wired function reads the current local count, so
    // it goes from 5 to 0 without being wired again, and new objects return to their default size.
    GameDataCode_Free();
    EXPECT_EQ(VARI_LocalCount(), 0);
    EXPECT_EQ(Call_Services().localSlotCount(), 0);
    Call_Services() = savedCalls;
    EXPECT_EQ(ZkObjectBase_NewObjectSlotCount(), kObjectDefaultNewSlotCount);
}

TEST_F(VariablesChunkTest, TheInstanceCountSizesNewObjects)
{
    ImageBuilder image;
    // Eight words, 32 bytes, are the shortest chunk that is read. The name of 0 right after the
    // counts ends the list at once, so the counts are recorded without any variable.
    const uint32_t start = image.Words({0, 7, 0, 0, 0, 0, 0, 0});
    const GameDataChunk chunk = ImageBuilder::Chunk("VARI", start, image.Here());
    Load(image);
    ASSERT_TRUE(VARI_LoadLayout(chunk, true));
    EXPECT_EQ(VARI_InstanceCount(), 7);
    EXPECT_EQ(ZkObjectBase_NewObjectSlotCount(), 7);
}

TEST_F(VariablesChunkTest, CountsNoGameCouldHaveFailTheLoad)
{
    for (uint32_t slot = 0; slot < 3; ++slot)
    {
        ImageBuilder image;
        const uint32_t start = image.Words({1, 1, 1, 0, 0, 0, 0, 0});
        // Raises one count just past the limit and leaves the other two at 1, so that each of the
        // three is shown to be checked.
        image.Put(start + slot * 4, kGameDataVariableCountLimit + 1);
        const GameDataChunk chunk = ImageBuilder::Chunk("VARI", start, image.Here());
        Load(image);
        EXPECT_FALSE(VARI_LoadLayout(chunk, true)) << "count " << slot;
        // A refused chunk must not change the size of new objects.
        EXPECT_EQ(ZkObjectBase_NewObjectSlotCount(), kObjectDefaultNewSlotCount);
        GameDataCode_Free();
    }
}

TEST_F(VariablesChunkTest, OlderLayoutResolvesNamesAndUses29BitDistances)
{
    // Has to come before the load, so that the name is found as a built-in variable and gets its
    // index instead of a user id.
    const int32_t xIndex = BuiltinIndex("x");
    ImageBuilder image;
    const uint32_t x = image.Text("x");
    const uint32_t delta = image.Text("delta");
    image.Align();
    const uint32_t code = image.Here();
    // -8 in 29 bits; read as 28 bits it would be a long way forward.
    image.Words({kPush, 0x38000000u,               // x, last use
                 kPush, 0xF0000000u | 0x1FFFFFF8u, // x, first use
                 kPush, 0x08000000u});             // delta, only use
    // No counts here, just three-word records: name, number of uses, first use. The chain of x
    // starts at code + 8, whose operand has 0x1FFFFFF8 in its low 29 bits; that is -8 and leads
    // back to code.
    const uint32_t start = image.Words({x, 2, code + 8, delta, 1, code + 16});
    // A tail shorter than a record is not read.
    const GameDataChunk chunk = ImageBuilder::Chunk("VARI", start, image.Here() + 8);
    // These 8 bytes raise the chunk from 24 to 32 bytes, the least that is read, and are too few
    // for another 12-byte record.
    image.Words({0, 0});
    Load(image);

    ASSERT_TRUE(VARI_LoadLayout(chunk, false));
    EXPECT_EQ(image.At(code + 4), 0x38000000u | uint32_t(xIndex)) << "a built-in name gets its index";
    EXPECT_EQ(image.At(code + 12), 0xF8000000u | uint32_t(xIndex));
    const int32_t deltaId = Variable_FindLoadedName("delta");
    ASSERT_GE(deltaId, kUserVariableIdBase);
    EXPECT_EQ(image.At(code + 20), 0x08000000u | uint32_t(deltaId));
    EXPECT_EQ(VARI_GlobalCount(), 0) << "the older layout has no counts";
}

TEST_F(VariablesChunkTest, AnUnknownNameFailsTheLoadWithTheMessage)
{
    ImageBuilder image;
    // In the newer layout a name of 0 would end the list. The older layout has no end record, so
    // the first name is looked up and fails, and the message has nothing between its last space
    // and the newline.
    const uint32_t start = image.Words({0, 0, 0, 0, 0, 0, 0, 0});
    const GameDataChunk chunk = ImageBuilder::Chunk("VARI", start, image.Here());
    Load(image);
    testing::internal::CaptureStdout();
    const bool loaded = VARI_LoadLayout(chunk, false);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(loaded);
    EXPECT_NE(output.find("Error on load\nUnable to find variable \n"), std::string::npos) << output;
}

TEST_F(VariablesChunkTest, AUseOutsideTheImageFailsCleanly)
{
    ImageBuilder image;
    const uint32_t name = image.Text("far");
    image.Align();
    const uint32_t start = image.Words({0, 0, 0});
    const uint32_t record = image.Words({name, 0, 0, 1, 0});
    image.Words({0, 0, 0, 0, 0});
    const GameDataChunk chunk = ImageBuilder::Chunk("VARI", start, image.Here());
    Load(image);
    const std::vector<uint8_t> before = image.Bytes();
    // The operand needs 4 bytes at use + 4. From Here() - 6 it would start 2 bytes before the end
    // of the image, and from Here() past it. 0xFFFFFFFE + 4 wraps to 2 in 32 bits, so the sum
    // alone would look like an offset inside the image.
    for (uint32_t firstUse : {image.Here() - 6, image.Here(), 0xFFFFFFFEu})
    {
        image.Put(record + 16, firstUse);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(VARI_LoadLayout(chunk, true)) << firstUse;
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_NE(output.find("bad game data: VARI"), std::string::npos) << output;
        // Undoes the test's own change, so that the comparison shows whether the failed load wrote
        // anything.
        image.Put(record + 16, 0);
        EXPECT_EQ(image.Bytes(), before);
    }
}

// ---- Use chains -----------------------------------------------------------------------------

class UseChainTest : public CodeChunkTest
{
};

TEST_F(UseChainTest, AChainOfLengthZeroPatchesNothing)
{
    ImageBuilder image;
    image.Words({kPush, 0x11111111u});
    Load(image);
    const std::vector<uint8_t> before = image.Bytes();
    GameDataReader reader = GameDataReader_ForImage();
    for (const UseChainRule& rule : {kVariableChainNew, kVariableChainOld, kFunctionChainNew, kFunctionChainOld})
    {
        // With a count of 0 the start is not checked either: 0xFFFFFFF0 lies far outside the
        // image, yet the call succeeds and the reader is not marked as failed.
        EXPECT_TRUE(GameData_PatchUseChain(&reader, 0xFFFFFFF0u, 0, 42, rule));
        EXPECT_TRUE(GameData_PatchUseChain(&reader, kImageLead, 0, 42, rule));
    }
    EXPECT_FALSE(reader.failed);
    EXPECT_EQ(image.Bytes(), before);
}

struct ChainCase
{
    const char* what;
    UseChainRule rule;
    uint32_t firstOperand; // old operand of the first use; the second use is 16 on
    // False when the distance leads out of the image; the walk then fails with the first use
    // already patched.
    bool reachesSecond;
    uint32_t patchedFirst; // with id 0x0ABCDEF1
};

class UseChainRuleTest : public CodeChunkTest, public ::testing::WithParamInterface<ChainCase>
{
};

// Two uses 16 bytes apart, operand word at +4 (or at +0 for the newer
// function chain); the id has bits above 27 set, which the variable rules drop.
TEST_P(UseChainRuleTest, DistanceWidthAndKeptBitsFollowTheRule)
{
    const ChainCase& c = GetParam();
    // Bit 27 of this id is set and lies outside the variable rules' value mask: 0x0ABCDEF1 &
    // 0x07FFFFFF is 0x02BCDEF1. The function rules store the whole id.
    constexpr int32_t kId = 0x0ABCDEF1;
    ImageBuilder image;
    const uint32_t use = image.Here();
    // Six words are 24 bytes, just enough for the second use's operand at use + 20.
    image.Words({0, 0, 0, 0, 0, 0});
    image.Put(use + c.rule.wordOffset, c.firstOperand);
    image.Put(use + 16 + c.rule.wordOffset, 0x55555555u);
    Load(image);
    GameDataReader reader = GameDataReader_ForImage();
    // The link to the next use is in the very word that gets patched, so the distance has to be
    // read before the id is written. A walk that fails at the second use does not restore the
    // first.
    EXPECT_EQ(GameData_PatchUseChain(&reader, use, 2, kId, c.rule), c.reachesSecond) << c.what;
    EXPECT_EQ(image.At(use + c.rule.wordOffset), c.patchedFirst) << c.what;
    if (c.reachesSecond)
    {
        // The filler 0x55555555 shows which old bits survive. Under the newer variable rule its
        // top five bits give 0x50000000, and with the id the word becomes 0x52BCDEF1.
        EXPECT_EQ(image.At(use + 16 + c.rule.wordOffset), (0x55555555u & c.rule.keepMask) | (kId & c.rule.valueMask))
            << c.what;
    }
}

// The first two cases share the operand 0x10000010. In 28 bits it is 16 and reaches the second
// use; in 29 bits its top bit is the sign, so it points far back before the image. 0xE0000010 has
// bit 28 clear and is 16 for the older rule as well. For functions the whole word is the distance,
// and 0xFFFF0000 is -65536.
INSTANTIATE_TEST_SUITE_P(
    Rules, UseChainRuleTest,
    ::testing::Values(
        ChainCase{"newer variables: bit 28 is not part of the distance", kVariableChainNew, 0x10000010u, true,
                  0x10000000u | (0x0ABCDEF1u & 0x07FFFFFFu)},
        ChainCase{"older variables: bit 28 is part of the distance", kVariableChainOld, 0x10000010u, false,
                  0x10000000u | (0x0ABCDEF1u & 0x07FFFFFFu)},
        ChainCase{"older variables: plain distance", kVariableChainOld, 0xE0000010u, true,
                  0xE0000000u | (0x0ABCDEF1u & 0x07FFFFFFu)},
        ChainCase{"newer functions: the whole word, at the use itself", kFunctionChainNew, 16u, true, 0x0ABCDEF1u},
        ChainCase{"older functions: the whole word, at use + 4", kFunctionChainOld, 16u, true, 0x0ABCDEF1u},
        ChainCase{"functions: a negative distance before the image", kFunctionChainNew, 0xFFFF0000u, false,
                  0x0ABCDEF1u}));

TEST_F(UseChainTest, ACountLargerThanTheImageCouldHoldFailsAtOnce)
{
    ImageBuilder image;
    const uint32_t use = image.Words({0, 0}); // distance 0: the chain loops on itself
    Load(image);
    GameDataReader reader = GameDataReader_ForImage();
    // The first step finds distance 0 and writes 7 over it, then the second patches the same word
    // again and stops, as the last use's distance is not followed.
    EXPECT_TRUE(GameData_PatchUseChain(&reader, use, 2, 7, kFunctionChainOld)) << "a short loop ends by its count";
    // So large a count is refused and marks the reader as failed, unlike a count of 0. Without a
    // bound, a chain that leads back to itself could keep the load busy for billions of steps.
    EXPECT_FALSE(GameData_PatchUseChain(&reader, use, 0xFFFFFFFFu, 7, kFunctionChainOld));
    EXPECT_TRUE(reader.failed);
}

} // namespace
