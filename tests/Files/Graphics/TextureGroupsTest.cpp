// The TGIN chunk read from writer-made game data: list lengths, texture ids
// with skeleton atlas pages, page numbers mapped to texture ids after TXTR,
// and bad offsets or counts refused.
#include "Files/Graphics/TextureGroups.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Runner/GameDataFile.h"
#include "Files/Runner/GameDataServices.h"
#include "support/GameDataChunkAt.h"
#include "support/CapturingConsole.h"
#include "tools/gamedata/GameDataWriter.h"

namespace
{

// Each test builds a small game data image with the writer, loads its TGIN chunk and compares the
// groups with what the fixture put in. Build has to come before anything that reads or patches
// m_image, because the chunk offsets and the global image come from it. Load then reads the groups
// with their page numbers, and LoadPages creates the textures that replace those numbers. Fake
// sprite and texture services give predictable ids, so each value shows which page or sprite it
// came from.
constexpr uint32_t kWord = 4;
constexpr uint32_t kCountField = 4;
constexpr uint32_t kFirstGroupOffset = 8;
// Texture ids of the fake texture creator start here, apart from page numbers.
constexpr int32_t kFirstTextureId = 40;

int32_t g_Created = 0;
// Ignores the page bytes and hands out 40, 41, 42 in order of creation. SetUp resets the counter,
// so page p gets texture 40 + p in each test.
int32_t FakeCreate(const uint8_t*, uint32_t, uint32_t)
{
    return kFirstTextureId + g_Created++;
}

// Sprite 7 has two atlas pages, sprite 9 three; atlas page p of sprite s is
// texture 100 s + p.
int32_t FakeAtlasCount(int32_t sprite)
{
    return sprite == 7 ? 2 : (sprite == 9 ? 3 : 0);
}
int32_t FakeAtlasTexture(int32_t sprite, int32_t page)
{
    return sprite * 100 + page;
}

// Copies the group's texture ids, so that whole lists compare by value and in order.
std::vector<int32_t> Textures(const TextureGroup* group)
{
    return std::vector<int32_t>(group->textures, group->textures + group->textureCount);
}

class TextureGroupsTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_saved = g_pConsole;
        g_pConsole = &m_console;
        g_Created = 0;
        const TextureGroupSpriteServices sprites = {FakeAtlasCount, FakeAtlasTexture};
        TextureGroups_SetSpriteServices(&sprites);
        const GameDataTextureServices textures = {FakeCreate, nullptr};
        GameData_SetTextureServices(&textures);
        // Three pages, numbered 0 to 2, so page 5 in the first group has no texture to map to.
        for (int i = 0; i < 3; ++i)
            m_writer.AddTexturePage({0, 0, {1, 2, 3, 4}});

        GameDataTextureGroup first;
        first.name = "first";
        first.pages = std::vector<int32_t>{0, 2, 1, 5};
        first.sprites = std::vector<int32_t>{3};
        first.skeletons = std::vector<int32_t>{7, 9};
        first.fonts = std::vector<int32_t>{1, 2};
        GameDataTextureGroup second;
        second.name = "second";
        // The group has no page list, yet its tilesets must still load.
        second.pages = std::nullopt;
        second.tilesets = std::vector<int32_t>{4};
        m_groups.groups = {first, std::nullopt, second};
        m_writer.SetTextureGroups(m_groups);
    }
    // Groups and textures are freed while their services are still installed. The global image is
    // cleared because m_image dies with the fixture.
    void TearDown() override
    {
        TextureGroups_Free();
        GameData_FreeTextures();
        TextureGroups_SetSpriteServices(nullptr);
        GameData_SetTextureServices(nullptr);
        g_GameDataImage = {nullptr, 0};
        g_pConsole = m_saved;
    }

    // g_GameDataImage keeps a raw pointer into m_image, so the vector must not change size until
    // the next Build.
    void Build()
    {
        m_image = m_writer.Build();
        g_GameDataImage = {m_image.data(), uint32_t(m_image.size())};
    }
    GameDataChunk Chunk(const char* tag) const
    {
        return TestGameData_ChunkAt(m_image, m_writer.ChunkOffset(tag));
    }
    // The caller keeps fileOffset + 4 within the image. memcpy allows an offset of any alignment.
    uint32_t Word(uint32_t fileOffset) const
    {
        uint32_t value;
        memcpy(&value, &m_image[fileOffset], 4);
        return value;
    }
    void PutWord(uint32_t fileOffset, uint32_t value) { memcpy(&m_image[fileOffset], &value, 4); }
    // The chunk data holds the version at 0, the group count at 4 and one record offset per group
    // from 8, so the offset for group 2 is at 16.
    uint32_t Data() const { return Chunk("TGIN").dataOffset; }
    // File offset of group i's record.
    uint32_t Record(int i) const { return Word(Data() + kFirstGroupOffset + kWord * i); }
    // Takes a fresh reader each time, so an earlier failure does not carry over. The failed flag
    // separates bad data from a version that is merely refused.
    bool Load(bool* failed = nullptr)
    {
        GameDataReader reader = GameDataReader_ForChunk(Chunk("TGIN"));
        const bool loaded = TextureGroups_Load(&reader);
        if (failed != nullptr)
            *failed = reader.failed;
        return loaded;
    }
    // Loading TXTR also maps the page numbers of groups already loaded, so tests that need texture
    // ids call Load first.
    bool LoadPages()
    {
        GameData_RememberTexturePageEntries(Chunk("TPAG"));
        return GameData_LoadTextures(Chunk("TXTR"));
    }

    CGameDataWriter m_writer;
    GameDataTextureGroups m_groups;
    std::vector<uint8_t> m_image;
    CapturingConsole m_console;
    tagIConsole* m_saved = nullptr;
};

TEST_F(TextureGroupsTest, GroupsCarryListsAndAtlasPages)
{
    Build();
    ASSERT_TRUE(Load());
    ASSERT_EQ(TextureGroups_Count(), 3);
    const TextureGroup* first = TextureGroup_Get(0);
    EXPECT_STREQ(first->name, "first");
    EXPECT_EQ(first->pageCount, 4);
    EXPECT_EQ(first->spriteCount, 1);
    EXPECT_EQ(first->skeletonCount, 2);
    EXPECT_EQ(first->fontCount, 2);
    EXPECT_EQ(first->tilesetCount, 0);
    // Four pages and two skeleton sprites with two and three atlas pages.
    EXPECT_EQ(first->textureCount, 9);
    // Without textures the pages are still plain numbers, in list order. The atlas pages follow by
    // skeleton: 7 adds 700 and 701, 9 adds 900 to 902.
    EXPECT_EQ(Textures(first), (std::vector<int32_t>{0, 2, 1, 5, 700, 701, 900, 901, 902}));
    EXPECT_EQ(TextureGroup_ListValue(first->sprites, 0), 3);
    EXPECT_EQ(TextureGroup_ListValue(first->fonts, 1), 2);

    // A record offset of 0 keeps its place as an empty, unnamed group.
    const TextureGroup* hole = TextureGroup_Get(1);
    EXPECT_EQ(hole->name, nullptr);
    EXPECT_EQ(hole->textureCount, 0);

    const TextureGroup* second = TextureGroup_Get(2);
    EXPECT_EQ(second->pageCount, 0);
    EXPECT_EQ(second->textureCount, 0);
    EXPECT_EQ(second->tilesetCount, 1);
    EXPECT_EQ(TextureGroup_ListValue(second->tilesets, 0), 4);
    EXPECT_EQ(TextureGroup_Get(3), nullptr);
}

TEST_F(TextureGroupsTest, PagesResolveToTextureIdsOnceTheyExist)
{
    Build();
    ASSERT_TRUE(Load());
    ASSERT_TRUE(LoadPages());
    ASSERT_EQ(GameData_TexturePageCount(), 3);
    // Pages 0, 2 and 1 become their textures; 5 names no page and stays; the
    // atlas pages are texture ids already.
    const std::vector<int32_t> resolved = {40, 42, 41, 5, 700, 701, 900, 901, 902};
    EXPECT_EQ(Textures(TextureGroup_Get(0)), resolved);
    // A second pass must change nothing.
    TextureGroups_ResolvePages();
    EXPECT_EQ(Textures(TextureGroup_Get(0)), resolved);
}

TEST_F(TextureGroupsTest, FindByNameAndByTexture)
{
    Build();
    ASSERT_TRUE(Load());
    ASSERT_TRUE(LoadPages());
    EXPECT_EQ(TextureGroup_FindByName("second"), TextureGroup_Get(2));
    // The whole name has to match, not just its start.
    EXPECT_EQ(TextureGroup_FindByName("sec"), nullptr);
    EXPECT_EQ(TextureGroup_FindByName(nullptr), nullptr);
    EXPECT_EQ(TextureGroup_FindByTexture(42), TextureGroup_Get(0));
    EXPECT_EQ(TextureGroup_FindByTexture(901), TextureGroup_Get(0));
    // 2 was a page number in this group until it became texture 42, so it no longer finds
    // anything.
    EXPECT_EQ(TextureGroup_FindByTexture(2), nullptr);
}

TEST_F(TextureGroupsTest, VersionsAboveOneAreRejected)
{
    m_groups.version = 0;
    m_writer.SetTextureGroups(m_groups);
    Build();
    ASSERT_TRUE(Load());
    ASSERT_EQ(TextureGroups_Count(), 3);
    // Overwrites the version word. Version 2 is refused without marking the reader failed, and the
    // three groups already loaded stay.
    PutWord(Data(), 2);
    bool failed = true;
    EXPECT_FALSE(Load(&failed));
    EXPECT_FALSE(failed);
    EXPECT_EQ(TextureGroups_Count(), 3);
    // Unlike Load, the chunk loader reports success for a refused version, and prints nothing.
    EXPECT_TRUE(TextureGroups_LoadChunk(Chunk("TGIN")));
    EXPECT_EQ(m_console.text, "");
}

TEST_F(TextureGroupsTest, NoGroupsWithoutRecordsOrWithoutSkeletonServices)
{
    TextureGroups_SetSpriteServices(nullptr);
    Build();
    ASSERT_TRUE(Load());
    // With no sprite services the two skeletons add no atlas pages, which leaves the four listed
    // pages.
    EXPECT_EQ(TextureGroup_Get(0)->textureCount, 4);
    // A count of zero is valid data, so this load replaces the three groups with none.
    PutWord(Data() + kCountField, 0);
    ASSERT_TRUE(Load());
    EXPECT_EQ(TextureGroups_Count(), 0);
    EXPECT_EQ(TextureGroup_FindByName("first"), nullptr);
}

TEST_F(TextureGroupsTest, BadOffsetsAndCountsFailTheLoadAndChangeNothing)
{
    Build();
    ASSERT_TRUE(Load());
    // Compared by address below: a failed load must leave the very same groups in place.
    const TextureGroup* before = TextureGroup_Get(0);
    const std::vector<uint8_t> good = m_image;
    const uint32_t size = uint32_t(m_image.size());
    // Read before any patch, since Record follows a word that some cases overwrite. A record
    // starts with its name offset, then the page list offset, and a list starts with its count.
    const uint32_t first = Record(0);
    const uint32_t pagesList = Word(first + kWord);
    struct Case
    {
        const char* what;
        uint32_t at; // file offset patched
        uint32_t value;
    };
    // The huge counts catch 32-bit overflow in a size check: 0x40000000 entries of 4 bytes wrap to
    // 0, which would seem to fit.
    const Case cases[] = {
        {"group count past the chunk", Data() + kCountField, 40},
        {"huge group count", Data() + kCountField, 0x40000000u},
        {"group record outside the image", Data() + kFirstGroupOffset, size + 4},
        {"group record running off the image", Data() + kFirstGroupOffset, size - 8},
        {"name outside the image", first, 0xFFFFFF00u},
        {"list outside the image", first + 2 * kWord, size + 100},
        {"list count running off the image", pagesList, 1000},
        {"huge list count", pagesList, 0x7FFFFFFFu},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Undoes the previous patch, so each case has one fault. The sizes match, so the vector
        // keeps its storage and the global image pointer stays valid.
        m_image = good;
        PutWord(c.at, c.value);
        m_console.text.clear();
        bool failed = false;
        EXPECT_FALSE(Load(&failed));
        EXPECT_TRUE(failed);
        EXPECT_NE(m_console.text.find("bad game data: TGIN"), std::string::npos) << m_console.text;
        EXPECT_FALSE(TextureGroups_LoadChunk(Chunk("TGIN")));
        EXPECT_EQ(TextureGroups_Count(), 3);
        EXPECT_EQ(TextureGroup_Get(0), before);
    }
    m_image = good;
}

} // namespace
