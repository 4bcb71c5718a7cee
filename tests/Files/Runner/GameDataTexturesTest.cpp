// TXTR pages made through an installed (fake) texture creator, and the TPAG
// entries patched in place with the pages' texture ids.
#include "Files/Base/Console.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/GameDataFile.h"
#include "Files/Runner/GameDataServices.h"
#include "tools/gamedata/GameDataWriter.h"
#include "support/CapturingConsole.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// One call of FakeCreate as the tests see it, with the page bytes copied out at the time of the
// call.
struct CreatedPage
{
    std::vector<uint8_t> bytes;
    // Tells a null pointer from an empty buffer, since both leave bytes empty.
    bool noData;
    uint32_t flags;
};

// The fake texture table: ids start at 40 so that they differ from page
// numbers.
constexpr int32_t kFirstFakeId = 40;
// Both logs are global because the creator is installed as plain function pointers, which carry no
// state. SetUp empties them, so ids start again at 40 in each test.
std::vector<CreatedPage> g_Created;
std::vector<std::pair<int32_t, uint32_t>> g_Values;

int32_t FakeCreate(const uint8_t* data, uint32_t size, uint32_t flags)
{
    g_Created.push_back(
        {data != nullptr ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>(), data == nullptr, flags});
    // The page is already in the list here, so the first call gives 40 + 1 - 1 = 40 and the second
    // 41.
    return kFirstFakeId + int32_t(g_Created.size()) - 1;
}

void FakeSetValue(int32_t id, uint32_t value)
{
    g_Values.emplace_back(id, value);
}

// Low byte first. The cast through uint16_t to int16_t turns the bytes FF FF into -1, which the
// test of bad page indices relies on.
int16_t ReadI16(const std::vector<uint8_t>& image, uint32_t at)
{
    return int16_t(uint16_t(image[at] | (image[at + 1] << 8)));
}

// Takes the offset of the chunk's tag, not of its data: four tag bytes, then the length with its
// low byte first, then the data.
GameDataChunk ChunkAt(const std::vector<uint8_t>& image, uint32_t at)
{
    GameDataChunk chunk = {};
    memcpy(chunk.tag, &image[at], 4);
    chunk.dataOffset = at + kGameDataChunkHead;
    chunk.length = uint32_t(image[at + 4] | (image[at + 5] << 8) | (image[at + 6] << 16) | (image[at + 7] << 24));
    return chunk;
}

class GameDataTexturesTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        g_Created.clear();
        g_Values.clear();
        const GameDataTextureServices textures = {FakeCreate, FakeSetValue};
        GameData_SetTextureServices(&textures);
        // Kept so that TearDown can put it back; m_console is a member and must not stay installed
        // after the fixture is gone.
        m_saved = g_pConsole;
        g_pConsole = &m_console;
    }

    void TearDown() override
    {
        g_pConsole = m_saved;
        GameData_SetTextureServices(nullptr);
        GameData_FreeTextures();
        // The image is only a pointer into a buffer that a test owns, so it must not stay set for
        // the next test.
        g_GameDataImage = {nullptr, 0};
    }

    // Builds the image, installs it and runs TPAG then TXTR as the main pass
    // would.
    bool Load()
    {
        // The patches go in after Build, which replaces the whole buffer, and before the image is
        // installed. m_image must not be resized from then on, because g_GameDataImage points into
        // it.
        m_image = m_writer.Build();
        for (auto& [at, value] : m_patches)
        {
            // Stored low byte first, so -1 becomes FF FF.
            m_image[at] = uint8_t(value);
            m_image[at + 1] = uint8_t(uint16_t(value) >> 8);
        }
        g_GameDataImage = {m_image.data(), uint32_t(m_image.size())};
        // The entries must be remembered before the textures load, because loading is what writes
        // texture ids into them.
        GameData_RememberTexturePageEntries(ChunkAt(m_image, m_writer.ChunkOffset("TPAG")));
        return GameData_LoadTextures(ChunkAt(m_image, m_writer.ChunkOffset("TXTR")));
    }

    // Reads the image itself, so after Load it shows the texture id patched in, or the old index
    // if the entry was left alone. It needs Load to have filled m_image.
    int16_t PageOf(const std::string& entry)
    {
        return ReadI16(m_image, m_writer.TexturePageEntryOffset(entry) + kTexturePageEntryPageOffset);
    }

    void AddEntry(const std::string& name, int16_t page, int16_t width)
    {
        GameDataTexturePageEntry entry;
        entry.name = name;
        entry.page = page;
        entry.width = width;
        m_writer.AddTexturePageEntry(entry);
    }

    CGameDataWriter m_writer;
    std::vector<uint8_t> m_image;
    // Image offset and 16-bit value pairs that Load writes over the built image.
    std::vector<std::pair<uint32_t, int16_t>> m_patches;
    CapturingConsole m_console;
    tagIConsole* m_saved = nullptr;
};

TEST_F(GameDataTexturesTest, PagesBecomeTexturesAndEntriesTakeTheirIds)
{
    m_writer.SetHeader(GameDataHeader());
    m_writer.AddTexturePage({0x3, 0, {0x89, 'P', 'N', 'G'}});
    m_writer.AddTexturePage({0x0, 7, {1, 2, 3, 4, 5, 6}});
    AddEntry("a", 1, 16);
    AddEntry("b", 0, 32);
    AddEntry("c", 1, 64);
    ASSERT_TRUE(Load()) << m_console.text;

    ASSERT_EQ(g_Created.size(), 2u);
    EXPECT_EQ(g_Created[0].bytes, (std::vector<uint8_t>{0x89, 'P', 'N', 'G'}));
    EXPECT_EQ(g_Created[0].flags, 1u) << "only bit 0 of the page flags is passed";
    EXPECT_EQ(g_Created[1].bytes, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(g_Created[1].flags, 0u);
    // Page 0 has the value 0 and gets no call; page 1 has 7, which is set on its id 41.
    EXPECT_EQ(g_Values, (std::vector<std::pair<int32_t, uint32_t>>{{kFirstFakeId + 1, 7}}));
    EXPECT_EQ(PageOf("a"), kFirstFakeId + 1);
    EXPECT_EQ(PageOf("b"), kFirstFakeId);
    EXPECT_EQ(PageOf("c"), kFirstFakeId + 1);
    // The other fields of an entry stay as written.
    EXPECT_EQ(ReadI16(m_image, m_writer.TexturePageEntryOffset("c") + 4), 64);
    EXPECT_EQ(GameData_TexturePageCount(), 2);
    EXPECT_EQ(GameData_TexturePageId(1), kFirstFakeId + 1);
    // There are two pages, so index 2 is the first one past the end.
    EXPECT_EQ(GameData_TexturePageId(2), -1);
    EXPECT_EQ(m_console.text, "");
}

// With one page only index 0 is valid, so 1 and -1 lie just outside on either side. Each bad entry
// prints one line and keeps its index, and the load still succeeds.
TEST_F(GameDataTexturesTest, AnEntryWithABadPageIndexSaysWhatAndStays)
{
    m_writer.SetHeader(GameDataHeader());
    m_writer.AddTexturePage({0, 0, {1, 2, 3, 4}});
    AddEntry("good", 0, 8);
    AddEntry("high", 0, 8);
    AddEntry("negative", 0, 8);
    m_writer.Build(); // learn where the entries land
    // Load builds again, but nothing is added to the writer in between, so these offsets still
    // hold.
    m_patches = {{m_writer.TexturePageEntryOffset("high") + kTexturePageEntryPageOffset, 1},
                 {m_writer.TexturePageEntryOffset("negative") + kTexturePageEntryPageOffset, -1}};
    EXPECT_TRUE(Load());
    EXPECT_EQ(PageOf("good"), kFirstFakeId);
    EXPECT_EQ(PageOf("high"), 1);
    EXPECT_EQ(PageOf("negative"), -1);
    EXPECT_EQ(m_console.text, "what!!!!\nwhat!!!!\n");
}

// An empty page still makes one call to the creator, with a null pointer, so it keeps its place in
// the numbering.
TEST_F(GameDataTexturesTest, APageWithoutImageIsCreatedFromNothing)
{
    m_writer.SetHeader(GameDataHeader());
    m_writer.AddTexturePage({0, 0, {}});
    AddEntry("only", 0, 8);
    EXPECT_TRUE(Load());
    ASSERT_EQ(g_Created.size(), 1u);
    EXPECT_TRUE(g_Created[0].noData);
}

// Hand-made chunks for what the writer never produces.
struct RawImage
{
    // Eight zero bytes come first, so the first Word lands at offset 8 and no record gets offset
    // 0, which stands for no entry.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(8, 0);
    // Appends the value low byte first and returns its offset, for use in later words.
    uint32_t Word(uint32_t value)
    {
        const uint32_t at = uint32_t(bytes.size());
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(value >> (8 * i)));
        return at;
    }
    // Overwrites a word already appended, for a value known only after its place was laid down.
    void Put(uint32_t at, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = uint8_t(value >> (8 * i));
    }
};

// The record lies at 8, its image offset at 20 and the chunk data at 24, 32 bytes in all. An image
// from 8 with size 1000 would end at 1008, so the load must fail before the creator is called.
TEST_F(GameDataTexturesTest, TextureDataOutsideTheImageFailsTheChunk)
{
    RawImage raw;
    const uint32_t record = raw.Word(0);
    raw.Word(0);
    raw.Word(1000); // image size: runs past the end
    const uint32_t imageAt = raw.Word(0);
    const uint32_t txtr = raw.Word(1);
    raw.Word(record);
    raw.Put(imageAt, record); // the image "starts" at the record
    g_GameDataImage = {raw.bytes.data(), uint32_t(raw.bytes.size())};
    GameDataChunk chunk = {"TXTR", txtr, 8};
    EXPECT_FALSE(GameData_LoadTextures(chunk));
    EXPECT_TRUE(g_Created.empty());
    EXPECT_NE(m_console.text.find("bad game data: TXTR at offset"), std::string::npos) << m_console.text;
}

TEST_F(GameDataTexturesTest, TexturesBeforeAnyEntriesOrWithAnEmptyEntryOffset)
{
    RawImage raw;
    const uint32_t record = raw.Word(0);
    raw.Word(0);
    raw.Word(0);
    raw.Word(0);
    const uint32_t txtr = raw.Word(1);
    raw.Word(record);
    const uint32_t tpag = raw.Word(1);
    raw.Word(0); // an entry offset of 0 names no entry
    g_GameDataImage = {raw.bytes.data(), uint32_t(raw.bytes.size())};
    // A copy of the whole image, so that a write anywhere in it shows, including one near offset 0
    // from taking the empty entry offset as real.
    const std::vector<uint8_t> before = raw.bytes;
    EXPECT_TRUE(GameData_LoadTextures({"TXTR", txtr, 8})); // no TPAG met yet
    EXPECT_EQ(raw.bytes, before);
    GameData_RememberTexturePageEntries({"TPAG", tpag, 8});
    EXPECT_TRUE(GameData_LoadTextures({"TXTR", txtr, 8}));
    EXPECT_EQ(raw.bytes, before);
    EXPECT_EQ(m_console.text, "");
}

// The count times four bytes is 2^32, which wraps to 0 in 32 bits and would then seem to fit the
// chunk. The load fails even though TXTR has no pages. The message gives offset 16: the chunk data
// at 12 plus the 4 bytes of the count.
TEST_F(GameDataTexturesTest, AnEntryCountLargerThanItsChunkFails)
{
    RawImage raw;
    const uint32_t txtr = raw.Word(0);
    const uint32_t tpag = raw.Word(0x40000000);
    g_GameDataImage = {raw.bytes.data(), uint32_t(raw.bytes.size())};
    GameData_RememberTexturePageEntries({"TPAG", tpag, 4});
    EXPECT_FALSE(GameData_LoadTextures({"TXTR", txtr, 4}));
    EXPECT_EQ(m_console.text, "bad game data: TPAG at offset 16\n");
}

} // namespace
