// The EMBI chunk read from writer-made game data: names and entries found in
// the image, handles registered, other versions and bad offsets refused.
#include "Files/Graphics/EmbeddedImageTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Graphics/TexturePageEntry.h"
#include "support/GameDataChunkAt.h"
#include "support/CapturingConsole.h"
#include "tools/gamedata/GameDataWriter.h"

namespace
{

// Byte offsets within the chunk data: a version word at 0, the count at 4, then 8-byte records
// holding a name offset and an entry offset.
constexpr uint32_t kCountField = 4;
constexpr uint32_t kFirstRecord = 8;
constexpr uint32_t kRecordSize = 8;

int g_HookRuns = 0;
void CountHookRun()
{
    ++g_HookRuns;
}

class EmbeddedImagesTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_saved = g_pConsole;
        g_pConsole = &m_console;
        g_HookRuns = 0;
        m_writer.AddTexturePage({0, 0, {1, 2, 3, 4}});
        for (const char* name : {"e1", "e2"})
        {
            GameDataTexturePageEntry entry;
            entry.name = name;
            // Different widths, 16 and 32, let a test tell which entry an image was linked to.
            entry.width = static_cast<int16_t>(name[1] == '1' ? 16 : 32);
            m_writer.AddTexturePageEntry(entry);
        }
        GameDataEmbeddedImages images;
        images.images = {
            {std::string("part_pixel"), "e1"}, {std::string("part_disk"), "e2"}, {std::string("other"), ""}};
        m_writer.SetEmbeddedImages(images);
    }
    void TearDown() override
    {
        // The table and its handles point into m_image, so they are dropped before the global
        // image is cleared.
        EmbeddedImages_Free();
        TPE_ResetTable();
        g_pEmbeddedImagesLoadedHook = nullptr;
        g_GameDataImage = {nullptr, 0};
        g_pConsole = m_saved;
    }

    void Build()
    {
        m_image = m_writer.Build();
        // The global image borrows m_image's buffer, so it must be set again whenever m_image is
        // assigned.
        g_GameDataImage = {m_image.data(), uint32_t(m_image.size())};
    }
    GameDataChunk Chunk() const
    {
        return TestGameData_ChunkAt(m_image, m_writer.ChunkOffset("EMBI"));
    }
    // Overwrites one 32-bit word of the chunk in place, low byte first, so the buffer stays where
    // it is and the global image stays valid.
    void Patch(uint32_t dataOffset, uint32_t value)
    {
        const uint32_t at = Chunk().dataOffset + dataOffset;
        for (int i = 0; i < 4; ++i)
            m_image[at + i] = uint8_t(value >> (8 * i));
    }
    // Reports two results: the return value says whether the table was read, the reader's flag
    // whether the data was bad. A refused version gives false without the flag, a damaged chunk
    // gives false with it.
    bool Load(bool* failed = nullptr)
    {
        GameDataReader reader = GameDataReader_ForChunk(Chunk());
        const bool loaded = EmbeddedImages_Load(&reader);
        if (failed != nullptr)
            *failed = reader.failed;
        return loaded;
    }

    CGameDataWriter m_writer;
    std::vector<uint8_t> m_image;
    CapturingConsole m_console;
    tagIConsole* m_saved = nullptr;
};

TEST_F(EmbeddedImagesTest, ImagesPointIntoTheFileAndGetHandles)
{
    Build();
    ASSERT_TRUE(Load());
    ASSERT_EQ(EmbeddedImages_Count(), 3);
    const EmbeddedImage* pixel = EmbeddedImage_Get(0);
    ASSERT_NE(pixel, nullptr);
    EXPECT_STREQ(pixel->name, "part_pixel");
    // The entry is the record inside the image itself, not a copy, so the image must outlive the
    // table.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(pixel->entry), m_image.data() + m_writer.TexturePageEntryOffset("e1"));
    EXPECT_EQ(pixel->entry->width, 16);
    EXPECT_EQ(TPE_FromHandle(pixel->handle), pixel->entry);
    EXPECT_EQ(EmbeddedImage_Get(1)->entry->width, 32);
    // An image without an entry gets a null pointer and the none handle, so users of the table
    // must check for it.
    const EmbeddedImage* other = EmbeddedImage_Get(2);
    EXPECT_EQ(other->entry, nullptr);
    EXPECT_EQ(other->handle, kTextureValueNone);
    EXPECT_EQ(EmbeddedImage_Get(3), nullptr);
    EXPECT_EQ(EmbeddedImage_Get(-1), nullptr);
}

TEST_F(EmbeddedImagesTest, FindMatchesWholeNamesOrPartsInChunkOrder)
{
    Build();
    ASSERT_TRUE(Load());
    struct Case
    {
        const char* pattern;
        bool partial;
        int index; // -1 none
    };
    // The text "part" is contained in both part_pixel and part_disk; the partial search returns
    // the first in chunk order, index 0. As a whole name it matches none, and a null pattern finds
    // nothing in either mode.
    const Case cases[] = {
        {"part_disk", false, 1}, {"part", false, -1},   {"part", true, 0},   {"disk", true, 1},
        {"other", false, 2},     {"missing", true, -1}, {nullptr, true, -1}, {nullptr, false, -1},
    };
    for (const Case& c : cases)
    {
        const EmbeddedImage* found = EmbeddedImage_Find(c.pattern, c.partial);
        const EmbeddedImage* expected = c.index < 0 ? nullptr : EmbeddedImage_Get(c.index);
        EXPECT_EQ(found, expected) << (c.pattern != nullptr ? c.pattern : "(null)") << " partial " << c.partial;
    }
}

TEST_F(EmbeddedImagesTest, AnotherVersionLeavesTheTableAsItWas)
{
    Build();
    ASSERT_TRUE(Load());
    const EmbeddedImage* before = EmbeddedImage_Get(0);
    for (uint32_t version : {0u, 2u})
    {
        Patch(0, version);
        bool failed = true;
        EXPECT_FALSE(Load(&failed)) << version;
        EXPECT_FALSE(failed) << version;
        EXPECT_EQ(EmbeddedImages_Count(), 3);
        EXPECT_EQ(EmbeddedImage_Get(0), before);
        // The dispatcher skips the chunk without failing the load.
        EXPECT_TRUE(EmbeddedImages_LoadChunk(Chunk()));
    }
    EXPECT_EQ(m_console.text, "");
}

TEST_F(EmbeddedImagesTest, BadOffsetsAndCountsFailTheLoadAndChangeNothing)
{
    Build();
    ASSERT_TRUE(Load());
    const EmbeddedImage* before = EmbeddedImage_Get(0);
    const std::vector<uint8_t> good = m_image;
    const uint32_t size = uint32_t(m_image.size());
    struct Case
    {
        const char* what;
        uint32_t at;
        uint32_t value;
    };
    // The three records end at 8 + 3 * 8 = 32, so a fourth would end at 40. The huge count times 8
    // is 0x100000000, which wraps to 0 in 32 bits, and 0xFFFFFFF0 plus 16 or more wraps as well,
    // so the range checks must not rely on 32-bit sums.
    const Case cases[] = {
        {"count past the chunk", kCountField, 4},
        {"huge count", kCountField, 0x20000000u},
        {"name outside the image", kFirstRecord + kRecordSize, size + 64},
        {"entry running off the image", kFirstRecord + 4, size - 8},
        {"entry outside the image", kFirstRecord + kRecordSize + 4, 0xFFFFFFF0u},
    };
    g_pEmbeddedImagesLoadedHook = CountHookRun;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_image = good;
        g_GameDataImage = {m_image.data(), uint32_t(m_image.size())};
        Patch(c.at, c.value);
        m_console.text.clear();
        bool failed = false;
        EXPECT_FALSE(Load(&failed));
        EXPECT_TRUE(failed);
        EXPECT_NE(m_console.text.find("bad game data: EMBI"), std::string::npos) << m_console.text;
        // Damage makes the dispatcher's loader return false, where another version returns true;
        // the hook stays unrun.
        EXPECT_FALSE(EmbeddedImages_LoadChunk(Chunk()));
        EXPECT_EQ(g_HookRuns, 0);
        EXPECT_EQ(EmbeddedImages_Count(), 3);
        EXPECT_EQ(EmbeddedImage_Get(0), before);
    }
    m_image = good;
    g_GameDataImage = {m_image.data(), uint32_t(m_image.size())};
}

TEST_F(EmbeddedImagesTest, TheDispatcherLoaderRunsTheHookAfterReading)
{
    Build();
    g_pEmbeddedImagesLoadedHook = []
    {
        ++g_HookRuns;
        // Checked inside the hook, so the images must already be in the table when it is called.
        EXPECT_EQ(EmbeddedImages_Count(), 3);
    };
    EXPECT_TRUE(EmbeddedImages_LoadChunk(Chunk()));
    EXPECT_EQ(g_HookRuns, 1);
}

TEST_F(EmbeddedImagesTest, AnEmptyChunkLeavesNoImages)
{
    // Replaces the three images given in SetUp; a chunk without records still counts as loaded.
    m_writer.SetEmbeddedImages(GameDataEmbeddedImages());
    Build();
    EXPECT_TRUE(Load());
    EXPECT_EQ(EmbeddedImages_Count(), 0);
    EXPECT_EQ(EmbeddedImage_Find("part", true), nullptr);
}

} // namespace

namespace
{

TEST(EmbeddedImagesWriterTest, AnImageNamingAnUnknownEntryFailsTheBuild)
{
    CGameDataWriter writer;
    GameDataEmbeddedImages images;
    images.images = {{std::string("lost"), "nowhere"}};
    writer.SetEmbeddedImages(images);
    // The name is resolved while building, so the error comes from Build and not from
    // SetEmbeddedImages.
    EXPECT_THROW(writer.Build(), GameDataWriterError);
}

} // namespace
