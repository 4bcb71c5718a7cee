// The extension chunk read back from writer-built game data: every field of
// packages, files and functions, the look-ups over them, and chunks that are
// truncated or lie about their offsets and counts.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>

#include "Files/Base/Console.h"
#include "Files/Extension/Extension.h"
#include "Files/Runner/GameData.h"
#include "tests/support/CapturingConsole.h"
#include "tests/support/GameDataChunkAt.h"
#include "tests/tools/WriterTestUtil.h"
#include "tools/gamedata/GameDataWriter.h"

namespace
{

// Builds an extension chunk with the game data writer, sometimes damages it, loads it, and checks
// either the resulting tables or a clean refusal. Build makes the image and notes where the chunk
// lies; Load publishes the image in g_GameDataImage and hands the chunk to the loader. Damage
// therefore goes in between, through Put, at places found by following the offsets stored in the
// image. Those offsets count from the start of the image, not of the chunk.
constexpr uint32_t kChunkHead = 8;

GameDataExtensionFunction Function(const std::string& name, int32_t id, std::vector<int32_t> types)
{
    GameDataExtensionFunction function;
    function.name = name;
    // The external name differs from the name so that a loader mixing up the two fields is caught.
    function.externalName = name + "_native";
    function.id = id;
    function.argTypes = std::move(types);
    return function;
}

// Two packages around an empty slot; the first has a library file and a
// script file, the second one file whose function takes any arguments.
GameDataExtensions SamplePackages()
{
    GameDataExtensionFile library;
    library.fileName = "libsample.so";
    library.initFunction = "sample_init";
    library.finalFunction = "sample_final";
    library.kind = 1;
    GameDataExtensionFunction mixed = Function("sample_mixed", 3, {2, 1, 1, 2});
    mixed.kind = 12;
    mixed.returnType = 1;
    library.functions = {mixed, Function("sample_add", 7, {2, 2})};
    GameDataExtensionFile scripts;
    scripts.fileName = "sample.vls";
    scripts.kind = 2;
    GameDataExtensionPackage first;
    first.name = "Sample";
    first.secondText = "second";
    first.thirdText = "third";
    // The empty slot sits between two files, so the script file must keep index 2 and not move up.
    first.files = {library, std::nullopt, scripts};

    GameDataExtensionFunction any = Function("other_any", 4, {});
    any.argCount = -1;
    any.kind = 11;
    // The same name as in the first package but another id, which lets the look-up test tell which
    // of the two was found.
    GameDataExtensionFunction again = Function("sample_add", 9, {2});
    GameDataExtensionFile other;
    other.fileName = "other.so";
    other.functions = {any, again};
    GameDataExtensionPackage second;
    second.name = "Other";
    second.files = {other};
    return {first, std::nullopt, second};
}

class ExtensionLoad : public testing::Test
{
  protected:
    void SetUp() override
    {
        m_saved = g_pConsole;
        g_pConsole = &m_console;
        Extension_Init();
    }
    void TearDown() override
    {
        // The packages are dropped first, then the global image is cleared, because it points into
        // m_image, which goes away with the fixture.
        Extension_Init();
        g_GameDataImage = {nullptr, 0};
        g_pConsole = m_saved;
    }

    // Replaces the whole image and both offsets, so bytes changed before this call are lost and
    // offsets read earlier no longer hold.
    void Build(const GameDataExtensions& packages)
    {
        CGameDataWriter writer;
        writer.SetExtensions(packages);
        m_image = writer.Build();
        m_chunk = writer.ChunkOffset("EXTN");
        m_data = m_chunk + kChunkHead;
    }

    bool Load()
    {
        // Set anew on each load, because Build may have moved the vector's memory since the last
        // one.
        g_GameDataImage = {m_image.data(), uint32_t(m_image.size())};
        return Extension_Load(TestGameData_ChunkAt(m_image, m_chunk));
    }

    // Writes the lowest byte first: 0x12345678 becomes 78 56 34 12. at throws if the word would
    // run past the image.
    void Put(uint32_t at, uint32_t value)
    {
        for (uint32_t i = 0; i < 4; ++i)
            m_image.at(at + i) = uint8_t(value >> (8 * i));
    }

    // File offsets of the records of the sample's first package.
    uint32_t Package() const { return ImageU32(m_image, m_data + 4); }
    // A package record has three text words, then the file count at 12 and the first file's offset
    // at 16. This reads the live image, so a changed offset is followed to wherever it now points.
    uint32_t File() const { return ImageU32(m_image, Package() + 16); }
    // In a file record the function count is at 16 and the offset of its first function at 20.
    uint32_t FirstFunction() const { return ImageU32(m_image, File() + 20); }

    std::vector<uint8_t> m_image;
    uint32_t m_chunk = 0;
    uint32_t m_data = 0;
    CapturingConsole m_console;
    tagIConsole* m_saved = nullptr;
};

TEST_F(ExtensionLoad, EveryFieldOfPackagesFilesAndFunctionsRoundTrips)
{
    Build(SamplePackages());
    ASSERT_TRUE(Load()) << m_console.text;
    // Empty slots count too, so a package's index is its slot in the chunk and a loop over the
    // count has to expect null.
    ASSERT_EQ(Extension_PackageCount(), 3);
    EXPECT_EQ(Extension_GetPackage(1), nullptr) << "an empty slot stays empty";
    EXPECT_EQ(Extension_GetPackage(3), nullptr);
    EXPECT_EQ(Extension_GetPackage(-1), nullptr);

    const CExtensionPackage* first = Extension_GetPackage(0);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->name, "Sample");
    EXPECT_STREQ(first->secondText, "second");
    EXPECT_STREQ(first->thirdText, "third");
    ASSERT_EQ(first->fileCount, 3);
    const CExtensionFile* library = first->files[0];
    EXPECT_STREQ(library->fileName, "libsample.so");
    EXPECT_STREQ(library->initFunction, "sample_init");
    EXPECT_STREQ(library->finalFunction, "sample_final");
    EXPECT_EQ(library->kind, 1);
    // Unlike an empty package slot, an empty file slot still gives an object, only with null
    // texts, so it can be dereferenced but its name needs a check.
    EXPECT_EQ(first->files[1]->fileName, nullptr) << "a file slot of offset 0 is an empty file";
    EXPECT_STREQ(first->files[2]->fileName, "sample.vls");
    EXPECT_EQ(first->files[2]->initFunction, nullptr);

    ASSERT_EQ(library->functionCount, 2);
    const CExtensionFunction* mixed = library->functions[0];
    EXPECT_STREQ(mixed->name, "sample_mixed");
    EXPECT_STREQ(mixed->externalName, "sample_mixed_native");
    EXPECT_EQ(mixed->id, 3);
    EXPECT_EQ(mixed->kind, 12);
    EXPECT_EQ(mixed->returnType, kExtensionTypeString);
    EXPECT_EQ(mixed->argCount, 4);
    // Reads one entry more than the four declared: the fifth still has the default type, number.
    EXPECT_EQ(std::vector<int32_t>(mixed->argTypes, mixed->argTypes + 5), (std::vector<int32_t>{2, 1, 1, 2, 2}));
    EXPECT_EQ(mixed->package, nullptr) << "set at prepare";

    const CExtensionFunction* any = Extension_GetPackage(2)->files[0]->functions[0];
    EXPECT_EQ(any->argCount, -1);
    for (int32_t type : any->argTypes)
        EXPECT_EQ(type, kExtensionTypeNumber) << "argument count -1 keeps the default types";
}

// Index 15 is the last type kept and 16 the first one dropped. Both are given the value 1 against
// 2 elsewhere, so a cut one place too early would show.
TEST_F(ExtensionLoad, OnlyTheFirstSixteenArgumentTypesAreKept)
{
    std::vector<int32_t> types(18, 2);
    types[15] = 1;
    types[16] = 1;
    GameDataExtensionFile file;
    file.fileName = "wide.so";
    file.functions = {Function("wide", 0, types)};
    GameDataExtensionPackage package;
    package.name = "Wide";
    package.files = {file};
    Build({package});
    ASSERT_TRUE(Load());
    const CExtensionFunction* wide = Extension_GetPackage(0)->files[0]->functions[0];
    // The count is not cut down along with the types, so code that walks argTypes by argCount has
    // to stop at 16 itself.
    EXPECT_EQ(wide->argCount, 18);
    EXPECT_EQ(wide->argTypes[15], 1);
}

TEST_F(ExtensionLoad, LookUpsSearchPackagesInOrder)
{
    Build(SamplePackages());
    ASSERT_TRUE(Load());
    EXPECT_EQ(Extension_FindFunction("sample_add"), 7) << "the first package's function wins";
    EXPECT_EQ(Extension_FindFunction("other_any"), 4);
    EXPECT_EQ(Extension_FindFunction("missing"), -1);
    EXPECT_EQ(Extension_FindFunction(nullptr), -1);
    EXPECT_EQ(Extension_GetArgCount(3), 4);
    // Here -1 is a real answer, meaning any number of arguments, which is why an unknown id needs
    // a value of its own.
    EXPECT_EQ(Extension_GetArgCount(4), -1);
    EXPECT_EQ(Extension_GetArgCount(5), kExtensionUnknownArgCount);
    EXPECT_EQ(Extension_GetArgCount(-1), kExtensionUnknownArgCount);
    // Id 9 is the second sample_add. The search by name stops at the first package, but by id the
    // second one can still be reached.
    EXPECT_STREQ(Extension_GetFunctionName(9), "sample_add");
    EXPECT_EQ(Extension_GetFunctionName(5), nullptr);

    const CExtensionPackage* first = Extension_GetPackage(0);
    // The member look-ups see only their own package or file, unlike the global ones above.
    EXPECT_EQ(first->FindFunctionById(7), first->files[0]->functions[1]);
    EXPECT_EQ(first->FindFunctionByName("sample_mixed"), first->files[0]->functions[0]);
    EXPECT_EQ(first->FindFunctionById(9), nullptr) << "another package's function";
    EXPECT_EQ(first->files[2]->FindFunctionByName("sample_add"), nullptr);
}

TEST_F(ExtensionLoad, NothingIsBoundOrCallableBeforePrepare)
{
    Build(SamplePackages());
    ASSERT_TRUE(Load());
    RValue result = RValue_MakeUndefined();
    // Id 3 is loaded, so the refusal comes from the missing prepare step and not from an unknown
    // id. The result must be left as it was.
    EXPECT_FALSE(Extension_CallFunction(nullptr, nullptr, 3, 0, nullptr, &result));
    EXPECT_EQ(RValue_Kind(&result), kRValueUndefined);
    EXPECT_EQ(Extension_GetBindState(3), -1);
    EXPECT_EQ(Extension_GetExtra(3), 0);
}

TEST_F(ExtensionLoad, IdsOutsideTheLimitAreRefusedAndNothingStaysLoaded)
{
    // One past the limit, a negative id and the largest 32-bit value; the message fixes the limit
    // at 65535.
    for (int32_t id : {kExtensionMaxFunctionId + 1, -2, INT32_MAX})
    {
        SCOPED_TRACE(id);
        // Cleared on each round, or the message of the round before could satisfy a check.
        m_console.text.clear();
        GameDataExtensionFile file;
        file.fileName = "big.so";
        // A valid function comes before the bad one, so the load fails with part of the table
        // already read, and that part has to be dropped as well.
        file.functions = {Function("fine", 1, {}), Function("big", id, {})};
        GameDataExtensionPackage package;
        package.name = "Big";
        package.files = {file};
        Build({package});
        EXPECT_FALSE(Load());
        EXPECT_EQ(Extension_PackageCount(), 0);
        EXPECT_NE(m_console.text.find("bad game data: EXTN function big has id " + std::to_string(id) +
                                      ", outside 0 to 65535\n"),
                  std::string::npos)
            << m_console.text;
    }
}

TEST_F(ExtensionLoad, TheLargestIdIsAccepted)
{
    GameDataExtensionFile file;
    file.fileName = "edge.so";
    // The limit itself is a valid id; together with the test above this pins down both sides of
    // the border.
    file.functions = {Function("edge", kExtensionMaxFunctionId, {})};
    GameDataExtensionPackage package;
    package.name = "Edge";
    package.files = {file};
    Build({package});
    ASSERT_TRUE(Load());
    EXPECT_EQ(Extension_FindFunction("edge"), kExtensionMaxFunctionId);
}

// Each case writes one word of the sample's records (the chunk's data, the
// first package, its first file, that file's first function) and must fail
// the load cleanly: false, a "bad game data" line and an empty table.
enum class Record : uint8_t
{
    Chunk,
    Package,
    File,
    Function,
};

// Far beyond the small sample image, yet still positive as a signed 32-bit number. Adding only 16
// more passes the signed range, so end-of-record sums are strained too.
constexpr uint32_t kFar = 0x7FFFFFF0u;
constexpr uint32_t kNearImageEnd = 0xFFFFFFFFu; // 8 bytes before the image ends

// field is a byte offset inside the chosen record, and what doubles as the test's name.
struct LyingChunk
{
    const char* what;
    Record record;
    uint32_t field;
    uint32_t value;
};

class ExtensionLoadLies : public ExtensionLoad, public testing::WithParamInterface<LyingChunk>
{
  protected:
    // Follows the offsets in the image, so it has to run after Build and before the damage is
    // written; a spoiled offset would lead it astray.
    uint32_t RecordAt(Record record) const
    {
        switch (record)
        {
        case Record::Chunk:
            return m_data;
        case Record::Package:
            return Package();
        case Record::File:
            return File();
        case Record::Function:
            return FirstFunction();
        }
        // Reached only by a value outside the enum; the switch covers all four records.
        return 0;
    }
};

TEST_P(ExtensionLoadLies, FailsCleanly)
{
    Build(SamplePackages());
    const LyingChunk& lie = GetParam();
    Put(RecordAt(lie.record) + lie.field, lie.value == kNearImageEnd ? uint32_t(m_image.size()) - 8 : lie.value);
    EXPECT_FALSE(Load());
    EXPECT_EQ(Extension_PackageCount(), 0);
    EXPECT_NE(m_console.text.find("bad game data: EXTN"), std::string::npos) << m_console.text;
}

// The function count of 0x40000000 is chosen for its product: times 4 bytes an offset it is 2 to
// the power 32, which wraps to 0 in 32 bits and would slip past a check done at that width. The
// last argument turns each description into a test name. GoogleTest accepts only letters, digits
// and underscores there, so other characters become underscores, and the descriptions must still
// differ afterwards.
INSTANTIATE_TEST_SUITE_P(Cases, ExtensionLoadLies,
                         testing::Values(LyingChunk{"package count beyond the chunk", Record::Chunk, 0, 1000},
                                         LyingChunk{"package count of all ones", Record::Chunk, 0, 0xFFFFFFFFu},
                                         LyingChunk{"package offset past the image", Record::Chunk, 4, kFar},
                                         LyingChunk{"package record cut by the image end", Record::Chunk, 4,
                                                    kNearImageEnd},
                                         LyingChunk{"file count past the image", Record::Package, 12, 0x10000000u},
                                         LyingChunk{"file offset past the image", Record::Package, 16, kFar},
                                         LyingChunk{"package name past the image", Record::Package, 0, kFar},
                                         LyingChunk{"function count past the image", Record::File, 16, 0x40000000u},
                                         LyingChunk{"function offset past the image", Record::File, 20, kFar},
                                         LyingChunk{"file name past the image", Record::File, 0, kFar},
                                         LyingChunk{"argument count past the image", Record::Function, 20, 0x20000000u},
                                         LyingChunk{"argument count below -1", Record::Function, 20, 0xFFFFFFFEu},
                                         LyingChunk{"function name past the image", Record::Function, 0, kFar},
                                         LyingChunk{"external name past the image", Record::Function, 16, kFar}),
                         [](const testing::TestParamInfo<LyingChunk>& info)
                         { return std::regex_replace(info.param.what, std::regex("[^A-Za-z0-9]"), "_"); });

TEST_F(ExtensionLoad, ATextThatDoesNotEndInsideTheImageFailsCleanly)
{
    Build(SamplePackages());
    // The file name is made to start on the image's last byte, which is not a zero. The offset
    // itself is inside the image, so only the search for the end of the text can find the error.
    m_image.back() = 'x';
    Put(File(), uint32_t(m_image.size()) - 1);
    EXPECT_FALSE(Load());
    EXPECT_EQ(Extension_PackageCount(), 0);
    EXPECT_NE(m_console.text.find("bad game data: EXTN"), std::string::npos);
}

TEST_F(ExtensionLoad, AChunkCutShortFailsCleanly)
{
    Build(SamplePackages());
    g_GameDataImage = {m_image.data(), uint32_t(m_image.size())};
    GameDataChunk chunk = TestGameData_ChunkAt(m_image, m_chunk);
    // The count takes bytes 0 to 3 and the first offset would need 4 to 7, but only 4 and 5 belong
    // to the chunk. The image behind it is whole, so the loader must measure against the chunk's
    // length, not the image's size.
    chunk.length = 6; // the count and half of the first offset
    EXPECT_FALSE(Extension_Load(chunk));
    EXPECT_EQ(Extension_PackageCount(), 0);
    EXPECT_NE(m_console.text.find("bad game data: EXTN"), std::string::npos);
}

TEST_F(ExtensionLoad, ALoadReplacesThePackagesOfTheLastOne)
{
    Build(SamplePackages());
    ASSERT_TRUE(Load());
    GameDataExtensionPackage lone;
    lone.name = "Lone";
    // The second load follows without an Extension_Init in between, so the loader itself must
    // clear the old table. The count of 1 and the failed look-up show that nothing was appended or
    // left behind.
    Build({lone});
    ASSERT_TRUE(Load());
    ASSERT_EQ(Extension_PackageCount(), 1);
    EXPECT_STREQ(Extension_GetPackage(0)->name, "Lone");
    EXPECT_EQ(Extension_FindFunction("sample_add"), -1);
}

} // namespace
