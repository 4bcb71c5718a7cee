// The shader table read from writer-made SHDR chunks: the records' fields,
// skipped slots, the extension block's versions, and data whose offsets or
// counts do not fit the image. No GL here: records wait for the back end.
#include "Files/Base/Console.h"
#include "Files/Runner/GameData.h"
#include "Files/Shader/Shader.h"
#include "support/CapturingConsole.h"
#include "support/GameDataChunkAt.h"
#include "tools/gamedata/GameDataWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{

// Reads a little-endian number: the bytes 78 56 34 12 give 0x12345678. Each byte is widened to
// uint32_t before the shift, since a shift by 24 in plain int could reach the sign bit. at()
// throws if the position lies outside the image.
uint32_t ReadU32(const std::vector<uint8_t>& image, uint32_t at)
{
    return uint32_t(image.at(at)) | (uint32_t(image.at(at + 1)) << 8) | (uint32_t(image.at(at + 2)) << 16) |
           (uint32_t(image.at(at + 3)) << 24);
}

// The counterpart of ReadU32, lowest byte first: 1000000 (0x000F4240) is stored as 40 42 0F 00. It
// overwrites four bytes in place, so no other offset in the image moves.
void StoreU32(std::vector<uint8_t>& image, uint32_t at, uint32_t value)
{
    for (int i = 0; i < 4; i++)
        image.at(at + i) = uint8_t(value >> (8 * i));
}

// Sets only the name and the two GLSL texts. Attributes, extension and blobs are left as the
// writer's record starts them, and tests add what they need.
GameDataShader MakeShader(const std::string& name, const std::string& vertex, const std::string& fragment)
{
    GameDataShader shader;
    shader.name = name;
    shader.sources[2] = vertex;
    shader.sources[3] = fragment;
    return shader;
}

// Each test describes its shaders to m_writer, and Load turns them into an image and runs the
// loader on it. The shader table, the console pointer and the image descriptor are globals, so
// SetUp and TearDown bracket every test with an empty table.
class ShaderLoad : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        Shader_FreeAll();
        m_saved = g_pConsole;
        g_pConsole = &m_console;
        m_writer.SetHeader(GameDataHeader());
    }

    void TearDown() override
    {
        g_pConsole = m_saved;
        // The records point into m_image, which dies with the fixture after this function. They
        // are freed before the global image is cleared.
        Shader_FreeAll();
        g_GameDataImage = {nullptr, 0};
    }

    // Builds the image (then lets `patch` change it), installs it and runs
    // the SHDR loader.
    bool Load(const std::function<void(std::vector<uint8_t>&)>& patch = nullptr)
    {
        m_image = m_writer.Build();
        // The patch runs before the global descriptor is filled in, so the pointer and size below
        // describe the image as it was changed. The default argument makes an empty std::function,
        // which tests as false.
        if (patch)
            patch(m_image);
        g_GameDataImage = {m_image.data(), uint32_t(m_image.size())};
        const uint32_t at = m_writer.ChunkOffset("SHDR");
        // EXPECT and not ASSERT, because the ASSERT macros cannot be used in a function that
        // returns a value.
        EXPECT_NE(at, 0u);
        return Shader_Load(TestGameData_ChunkAt(m_image, at));
    }

    // Offset of the chunk's contents after its head. They start with the slot count, followed by
    // one 32-bit record offset per slot. The writer must have built the image before this is
    // asked.
    uint32_t Data() const { return m_writer.ChunkOffset("SHDR") + kGameDataChunkHead; }
    // File offset of entry `slot`'s record (as the slot table holds it).
    uint32_t Entry(int slot) const { return ReadU32(m_image, Data() + 4 + 4 * uint32_t(slot)); }

    CGameDataWriter m_writer;
    // Must outlive the loaded records, since their names and sources are read from it in place.
    std::vector<uint8_t> m_image;
    CapturingConsole m_console;
    tagIConsole* m_saved = nullptr;
};

TEST_F(ShaderLoad, RecordsTakeEveryFieldAndEmptySlotsLeaveNoGap)
{
    GameDataShader first = MakeShader("sh_first", "vertex one", "fragment one");
    first.type = 3;
    first.sources[0] = "text 1";
    first.sources[7] = "text 8";
    // The gap in the middle checks that an unnamed attribute keeps its position: it is counted and
    // reads as null, and in_Colour stays at index 2. An empty shader slot, by contrast, is
    // dropped.
    first.attributes = {std::string("in_Position"), std::nullopt, std::string("in_Colour")};
    GameDataShader second = MakeShader("sh_second", "vertex two", "fragment two");
    m_writer.SetShaders({first, std::nullopt, second});
    ASSERT_TRUE(Load()) << m_console.text;

    ASSERT_EQ(Shader_Count(), 2);
    const Shader* a = Shader_Get(0);
    const Shader* b = Shader_Get(1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->index, 0);
    EXPECT_EQ(b->index, 1) << "a skipped slot makes no record and no gap";
    EXPECT_STREQ(a->name, "sh_first");
    EXPECT_EQ(a->type, 3);
    EXPECT_STREQ(a->sources[0], "text 1");
    // A source that was not given reads as null and not as an empty text.
    EXPECT_EQ(a->sources[1], nullptr);
    EXPECT_STREQ(a->sources[kShaderVertexSource], "vertex one");
    EXPECT_STREQ(a->sources[kShaderFragmentSource], "fragment one");
    EXPECT_STREQ(a->sources[7], "text 8");
    ASSERT_EQ(a->attributeCount, 3);
    EXPECT_STREQ(a->attributeNames[0], "in_Position");
    EXPECT_EQ(a->attributeNames[1], nullptr);
    EXPECT_STREQ(a->attributeNames[2], "in_Colour");
    EXPECT_TRUE(GameData_IsInImage(a->name)) << "texts are read in place";
    EXPECT_EQ(b->attributeCount, 0);
    EXPECT_EQ(b->attributeNames, nullptr);
    for (const Shader* s : {a, b})
    {
        EXPECT_EQ(s->errorText, nullptr);
        EXPECT_EQ(s->programHandle, kShaderNone);
        EXPECT_EQ(s->compilePending, 1) << "without shaders the record waits for the back end";
        for (const uint8_t* blob : s->blobs)
            EXPECT_EQ(blob, nullptr);
    }

    EXPECT_TRUE(Shader_Exists(1));
    EXPECT_FALSE(Shader_Exists(2));
    EXPECT_FALSE(Shader_Exists(-1));
    EXPECT_EQ(Shader_Get(2), nullptr);
    EXPECT_STREQ(Shader_GetName(1), "sh_second");
    EXPECT_STREQ(Shader_GetName(2), "<undefined>");
    EXPECT_STREQ(Shader_GetName(-1), "<undefined>");
    EXPECT_EQ(Shader_FindByName("sh_second"), 1);
    EXPECT_EQ(Shader_FindByName("SH_SECOND"), -1) << "names compare case-sensitively";
    EXPECT_EQ(Shader_FindByName("sh_"), -1);
    // A clean load prints nothing, and neither do the lookups that failed above.
    EXPECT_EQ(m_console.text, "");
}

TEST_F(ShaderLoad, TheExtensionBlockFollowsItsVersion)
{
    // Builds a shader whose extension block matches its version: none of the blobs for 0 or below,
    // four for version 1, six for version 2.
    auto withBlobs = [](const std::string& name, int32_t version)
    {
        GameDataShader shader = MakeShader(name, "v", "f");
        shader.attributes = {std::string("in_Position")};
        shader.extension = true;
        shader.extensionVersion = version;
        if (version > 0)
        {
            // Blob i gets i + 1 bytes of value 0x10 + i, so blob 2 is 12 12 12. Size and content
            // differ for each, which exposes a loader that mixes them up.
            for (int i = 0; i < 4; i++)
                shader.blobs[size_t(i)] = std::vector<uint8_t>(size_t(i + 1), uint8_t(0x10 + i));
        }
        if (version > 1)
        {
            shader.blobs[4] = {0x55};
            shader.blobs[5] = {0x66, 0x67};
        }
        return shader;
    };
    GameDataShader none = withBlobs("none", 0);
    GameDataShader negative = withBlobs("negative", -3);
    m_writer.SetShaders({withBlobs("v2", 2), withBlobs("v1", 1), none, negative});
    ASSERT_TRUE(Load()) << m_console.text;
    ASSERT_EQ(Shader_Count(), 4);

    const Shader* v2 = Shader_Get(0);
    EXPECT_EQ(v2->type, 1) << "bit 31 is not part of the type";
    for (int i = 0; i < 4; i++)
    {
        ASSERT_NE(v2->blobs[i], nullptr);
        EXPECT_EQ(v2->blobSizes[i], i + 1);
        EXPECT_EQ(v2->blobs[i][0], 0x10 + i);
    }
    ASSERT_NE(v2->blobs[4], nullptr);
    EXPECT_EQ(v2->blobs[4][0], 0x55);
    ASSERT_NE(v2->blobs[5], nullptr);
    EXPECT_EQ(v2->blobs[5][1], 0x67);
    EXPECT_STREQ(v2->attributeNames[0], "in_Position") << "the block starts after the attributes";

    const Shader* v1 = Shader_Get(1);
    // The fourth blob is four bytes long. The fifth and sixth stay null because version 1 does not
    // carry them.
    EXPECT_EQ(v1->blobSizes[3], 4);
    EXPECT_EQ(v1->blobs[4], nullptr);
    EXPECT_EQ(v1->blobs[5], nullptr);

    // Versions 0 and -3: the block is there, but no blob may be read from it.
    for (int index : {2, 3})
    {
        const Shader* empty = Shader_Get(index);
        for (int i = 0; i < kShaderBlobCount; i++)
            EXPECT_EQ(empty->blobs[i], nullptr) << empty->name;
        for (int i = 0; i < kShaderBlobSizeCount; i++)
            EXPECT_EQ(empty->blobSizes[i], 0) << empty->name;
    }
}

TEST_F(ShaderLoad, LoadingAgainReplacesTheRecords)
{
    m_writer.SetShaders({MakeShader("a", "v", "f"), MakeShader("b", "v", "f")});
    ASSERT_TRUE(Load());
    ASSERT_EQ(Shader_Count(), 2);

    CGameDataWriter second;
    second.SetHeader(GameDataHeader());
    second.SetShaders({MakeShader("c", "v", "f")});
    // Load builds from m_writer, so the second writer is copied over it.
    m_writer = second;
    ASSERT_TRUE(Load());
    // One record and not three: a load replaces the table and does not append to it.
    ASSERT_EQ(Shader_Count(), 1);
    EXPECT_STREQ(Shader_GetName(0), "c");
    EXPECT_EQ(Shader_FindByName("a"), -1);
}

TEST_F(ShaderLoad, ShadersLoadedBeforeTheBackEndFailWhenItHasNoShaders)
{
    m_writer.SetShaders({MakeShader("sh_late", "v", "f")});
    ASSERT_TRUE(Load());
    // No back end has been started here, so compiling can only end in failure. The pending mark is
    // cleared all the same.
    Shader_CompileAll();
    const Shader* shader = Shader_Get(0);
    EXPECT_EQ(shader->compilePending, 0);
    EXPECT_STREQ(shader->errorText, "Invalid shader");
    EXPECT_EQ(shader->programHandle, kShaderNone);
    EXPECT_EQ(m_console.text, "NOGL2!!! Shader_Load\n"
                              "Invalid shader (is it marked as incompatible type for this target?) \"sh_late\":\n");
    m_console.text.clear();
    // A second pass must skip the record because it is no longer pending. Otherwise both messages
    // would be printed again.
    Shader_CompileAll();
    EXPECT_EQ(m_console.text, "") << "a record is compiled once";
}

// One corruption of a well-formed image: where (relative to something the
// image holds) and what is written there.
struct BadData
{
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // or underscores.
    const char* name;
    // `data` is the offset of the chunk's contents and `entry` that of the second shader's record.
    // Both are valid before the patch is applied.
    std::function<void(std::vector<uint8_t>& image, uint32_t data, uint32_t entry)> patch;
};

class ShaderLoadBadData : public ShaderLoad, public ::testing::WithParamInterface<BadData>
{
};

// The entry's extension block: after 44 bytes and one attribute name.
constexpr uint32_t kExtension = 44 + 4;

// Offsets within a record, as the patches use them: name at 0, eight sources from 8, attribute
// count at 40, attribute names from 44. In the extension block, the first blob's offset is at 4
// and its size at 8, and the sixth blob's offset is at 4 + 5 * 8 = 44. The attribute count
// 0x40000000 is chosen so that four bytes each make 2 to the 32, which wraps to 0 in 32-bit
// arithmetic.
const BadData kBadData[] = {
    {"CountPastTheChunk", [](auto& image, uint32_t data, uint32_t) { StoreU32(image, data, 1000000); }},
    {"EntryPastTheImage",
     [](auto& image, uint32_t data, uint32_t) { StoreU32(image, data + 4, uint32_t(image.size()) - 8); }},
    {"NamePastTheImage", [](auto& image, uint32_t, uint32_t entry) { StoreU32(image, entry, 0xFFFFFFF0u); }},
    {"SourcePastTheImage",
     [](auto& image, uint32_t, uint32_t entry) { StoreU32(image, entry + 8 + 4 * 3, uint32_t(image.size())); }},
    {"NameWithoutEnd",
     [](auto& image, uint32_t, uint32_t entry)
     {
         // The last bytes of the image become a text that never ends.
         for (size_t i = image.size() - 4; i < image.size(); i++)
             image[i] = 'x';
         // The name points at the last four bytes, all of them 'x', so a search for the
         // terminating zero would run off the end of the image.
         StoreU32(image, entry, uint32_t(image.size()) - 4);
     }},
    {"AttributeCountPastTheImage",
     [](auto& image, uint32_t, uint32_t entry) { StoreU32(image, entry + 40, 0x40000000u); }},
    {"AttributeNamePastTheImage",
     [](auto& image, uint32_t, uint32_t entry) { StoreU32(image, entry + 44, 0x7FFFFFFFu); }},
    {"BlobPastTheImage",
     [](auto& image, uint32_t, uint32_t entry) { StoreU32(image, entry + kExtension + 4, uint32_t(image.size())); }},
    {"BlobSizePastTheImage",
     [](auto& image, uint32_t, uint32_t entry) { StoreU32(image, entry + kExtension + 8, 0x7FFFFFF0u); }},
    {"NegativeBlobSize",
     [](auto& image, uint32_t, uint32_t entry) { StoreU32(image, entry + kExtension + 8, uint32_t(-4)); }},
    {"SixthBlobPastTheImage",
     [](auto& image, uint32_t, uint32_t entry) { StoreU32(image, entry + kExtension + 44, 0xFFFFFF00u); }},
};

TEST_P(ShaderLoadBadData, FailsTheLoadAndLeavesNoRecords)
{
    GameDataShader good = MakeShader("good", "v", "f");
    GameDataShader bad = MakeShader("bad", "v", "f");
    // One attribute and an extension block are required here, because kExtension assumes exactly
    // that layout.
    bad.attributes = {std::string("in_Position")};
    bad.extension = true;
    bad.blobs[0] = {1, 2, 3};
    bad.blobs[5] = {9};
    // The intact shader comes first, so in most cases a record has already been read when the bad
    // one is reached.
    m_writer.SetShaders({good, bad});
    // Built once just to learn the chunk's offset. Load builds the same shaders again, so the
    // offset still holds.
    m_writer.Build();
    const uint32_t data = Data();
    EXPECT_FALSE(Load(
        [&](std::vector<uint8_t>& image)
        {
            // The count takes 4 bytes and the first slot another 4, so the second shader's record
            // offset is at data + 8.
            const uint32_t entry = ReadU32(image, data + 8);
            GetParam().patch(image, data, entry);
        }));
    EXPECT_EQ(Shader_Count(), 0) << "the records read before the fault are gone too";
    EXPECT_NE(m_console.text.find("bad game data: SHDR"), std::string::npos) << m_console.text;
}

INSTANTIATE_TEST_SUITE_P(Cases, ShaderLoadBadData, ::testing::ValuesIn(kBadData),
                         [](const auto& info) { return std::string(info.param.name); });

// Uses the same two shaders without a patch. If they did not load as they are, the cases above
// could fail for a reason other than their patch.
TEST_F(ShaderLoad, TheUnpatchedFixtureOfTheBadDataCasesLoads)
{
    GameDataShader bad = MakeShader("bad", "v", "f");
    bad.attributes = {std::string("in_Position")};
    bad.extension = true;
    bad.blobs[0] = {1, 2, 3};
    bad.blobs[5] = {9};
    m_writer.SetShaders({MakeShader("good", "v", "f"), bad});
    ASSERT_TRUE(Load()) << m_console.text;
    ASSERT_EQ(Shader_Count(), 2);
    EXPECT_EQ(Shader_Get(1)->blobSizes[0], 3);
    EXPECT_EQ(Shader_Get(1)->blobs[5][0], 9);
    // Confirms that data + 8, the position the bad data test reads, is indeed the slot of the
    // second shader.
    EXPECT_EQ(Entry(1), ReadU32(m_image, Data() + 8));
}

} // namespace
