/*
 * Builds small language chunks with the game data writer, loads them, and checks the lookups and
 * the handling of empty and corrupt tables. Install keeps the built image in the fixture,
 * publishes it as the global game data image and returns the chunk that Language_Load takes.
 * Loaded names and strings are pointers into that image, so it has to stay in place while they are
 * read. The failure tests patch the installed image or shorten the chunk before loading.
 */
#include "Files/Language/Language_Manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tools/gamedata/GameDataWriter.h"

namespace
{

// Lowest byte first: bytes 1, 2, 0, 0 give 513. The cast comes before the shift because a byte
// promoted to signed int could be shifted into the sign bit.
uint32_t LoadU32(const std::vector<uint8_t>& bytes, uint32_t at)
{
    uint32_t value = 0;
    for (uint32_t i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
    return value;
}

class LanguageTest : public ::testing::Test
{
  protected:
    void TearDown() override
    {
        // The tables point into the image, so they are released before the image is withdrawn.
        Language_Free();
        g_GameDataImage = {nullptr, 0};
    }

    // Replaces the previous image, so strings obtained from an earlier load must not be used after
    // this call.
    GameDataChunk Install(const GameDataLanguages& languages)
    {
        CGameDataWriter writer;
        writer.SetLanguages(languages);
        m_image = writer.Build();
        g_GameDataImage = {m_image.data(), static_cast<uint32_t>(m_image.size())};
        const uint32_t at = writer.ChunkOffset("LANG");
        GameDataChunk chunk = {};
        memcpy(chunk.tag, &m_image[at], 4);
        // The data begins after the chunk head, which holds the tag and, four bytes in, the
        // length.
        chunk.dataOffset = at + kGameDataChunkHead;
        chunk.length = LoadU32(m_image, at + 4);
        return chunk;
    }

    std::vector<uint8_t> m_image;
};

// The gaps are deliberate: an unnamed key, a missing region and a missing string each have to read
// back as null.
GameDataLanguages TwoLanguages()
{
    GameDataLanguages languages;
    languages.keys = {"greeting", "farewell", std::nullopt};
    languages.languages = {
        {"English", "GB", {"Hello", "Goodbye", "-"}},
        {"Deutsch", std::nullopt, {"Hallo", std::nullopt, "Extra"}},
    };
    return languages;
}

TEST_F(LanguageTest, TablesPointIntoTheImage)
{
    ASSERT_TRUE(Language_Load(Install(TwoLanguages())));
    ASSERT_EQ(Language_Count(), 2);
    ASSERT_EQ(Language_KeyCount(), 3);
    EXPECT_EQ(Language_Current(), 0);
    EXPECT_STREQ(Language_KeyName(0), "greeting");
    EXPECT_STREQ(Language_KeyName(1), "farewell");
    EXPECT_EQ(Language_KeyName(2), nullptr);
    EXPECT_EQ(Language_KeyName(3), nullptr);

    const LanguageEntry* english = Language_Get(0);
    ASSERT_NE(english, nullptr);
    EXPECT_STREQ(english->name, "English");
    EXPECT_STREQ(english->region, "GB");
    EXPECT_TRUE(GameData_IsInImage(english->name)) << "read in place, not copied";
    EXPECT_STREQ(Language_String(0, 1), "Goodbye");
    EXPECT_STREQ(Language_String(1, 0), "Hallo");
    EXPECT_EQ(Language_String(1, 1), nullptr);
    EXPECT_STREQ(Language_String(1, 2), "Extra");
    EXPECT_EQ(Language_Get(1)->region, nullptr);
    EXPECT_EQ(Language_Get(2), nullptr);
    EXPECT_EQ(Language_String(0, 3), nullptr);
    EXPECT_EQ(Language_String(-1, 0), nullptr);
}

// One empty side empties both: a language without keys still gives a count of 0. The full tables
// are loaded first so that leftovers would show.
TEST_F(LanguageTest, NoKeysOrNoLanguagesLeaveNoCurrentLanguage)
{
    GameDataLanguages noKeys;
    noKeys.languages = {{"English", "GB", {}}};
    GameDataLanguages noLanguages;
    noLanguages.keys = {"greeting"};
    for (const GameDataLanguages& languages : {noKeys, noLanguages})
    {
        ASSERT_TRUE(Language_Load(Install(TwoLanguages())));
        ASSERT_TRUE(Language_Load(Install(languages)));
        EXPECT_EQ(Language_Current(), kLanguageNone);
        EXPECT_EQ(Language_Count(), 0);
        EXPECT_EQ(Language_KeyCount(), 0);
        EXPECT_EQ(Language_Get(0), nullptr);
    }
}

TEST_F(LanguageTest, NegativeCountsAreEmptyTables)
{
    const GameDataChunk chunk = Install(TwoLanguages());
    // All bits set is -1 as a signed count; the load succeeds with no tables.
    GameData_StoreU32(&m_image[chunk.dataOffset + kLanguageKeyCountOffset], 0xFFFFFFFFu);
    ASSERT_TRUE(Language_Load(chunk));
    EXPECT_EQ(Language_Current(), kLanguageNone);
}

TEST_F(LanguageTest, CorruptChunksFailAndLeaveNoTables)
{
    struct Case
    {
        const char* name;
        uint32_t length; // 0: as written
        uint32_t patchOffset;
        uint32_t patchValue;
    };
    // Zero is a valid offset to patch, so the largest value stands for no patch.
    constexpr uint32_t kNoPatch = UINT32_MAX;
    // The literal sums follow the layout: 12 bytes of head, three key names of 4 bytes, then 20
    // bytes per language for name, region and three strings. Whole data takes 64 bytes, so a
    // length of 60 cuts the last string; 12 + 12 + 20 + 8 is the first string of the second
    // language.
    const Case cases[] = {
        {"ends before the key count", 8, kNoPatch, 0},
        {"key names beyond the chunk", 0, kLanguageKeyCountOffset, 0x10000000u},
        {"languages beyond the chunk", 0, kLanguageCountOffset, 3},
        {"language count near the limit", 0, kLanguageCountOffset, 0x7FFFFFFFu},
        {"last record cut short", 12 + 12 + 20 + 16, kNoPatch, 0},
        {"key name outside the image", 0, kLanguageKeysOffset, 0xFFFFFFF0u},
        {"string outside the image", 0, 12 + 12 + 20 + 8, 0x7FFFFFFFu},
    };
    for (const Case& c : cases)
    {
        // Each case builds a fresh image, so one patch does not carry into the next.
        GameDataChunk chunk = Install(TwoLanguages());
        if (c.length != 0)
            chunk.length = c.length;
        if (c.patchOffset != kNoPatch)
            GameData_StoreU32(&m_image[chunk.dataOffset + c.patchOffset], c.patchValue);
        EXPECT_FALSE(Language_Load(chunk)) << c.name;
        EXPECT_EQ(Language_Count(), 0) << c.name;
        EXPECT_EQ(Language_Current(), kLanguageNone) << c.name;
    }
}

} // namespace
