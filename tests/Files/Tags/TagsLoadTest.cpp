// The TAGS chunk: a round trip through the game-data writer, wrong versions
// and corrupt chunks, and the store's state after a main pass with and
// without the chunk.
#include "Files/Base/Console.h"
#include "Files/Code/CodeRecord.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/Script.h"
#include "Files/Code/Variables.h"
#include "Files/Option/Options.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/GameDataCode.h"
#include "Files/Runner/GameDataFile.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Support/Linux/Timing.h"
#include "Files/Tags/Tags.h"
#include "Platform/MemoryManager.h"
#include "support/CapturingConsole.h"
#include "tools/gamedata/GameDataWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace
{

// SampleTags writes these type numbers into its records and the queries pass them back, so both
// sides must use the same values: a tag list is found by index and type together.
constexpr int32_t kObject = 0;
constexpr int32_t kSprite = 1;
constexpr int32_t kRoom = 3;

// Copies the texts out in stored order. An asset without an entry and an entry with a count of 0
// both give an empty vector, so a test that must tell them apart calls Tags_GetAssetTags itself.
std::vector<std::string> TagsOf(int32_t index, int32_t type)
{
    std::vector<std::string> out;
    const TagList* list = Tags_GetAssetTags(index, type);
    for (int32_t i = 0; list != nullptr && i < list->count; ++i)
        out.emplace_back(list->tags[i]);
    return out;
}

// Used as a lookup: with false as the last argument the tests expect 1 for a text the store
// already holds and something else for one it doesn't.
bool Known(const char* text)
{
    const char* strings[] = {text};
    return Tags_Intern(strings, 1, false) == 1;
}

bool HasAny(int32_t index, int32_t type, const char* tag)
{
    const char* tags[] = {tag};
    return Tags_AssetHasTags(index, type, tags, 1, false);
}

// Redirects both global consoles for the lifetime of the object. The saved pointers are member
// initialisers, so they are taken before the constructor body overwrites the globals. The captured
// text dies with the object and must be read or copied before the scope ends.
struct ConsoleCapture
{
    CapturingConsole main;
    CapturingConsole quiet;
    tagIConsole* savedMain = g_pConsole;
    tagIConsole* savedQuiet = g_pStartupConsole;
    ConsoleCapture()
    {
        g_pConsole = &main;
        g_pStartupConsole = &quiet;
    }
    ~ConsoleCapture()
    {
        g_pConsole = savedMain;
        g_pStartupConsole = savedQuiet;
    }
};

// enemy and boss are listed names; "extra" is only named by a record.
GameDataTags SampleTags()
{
    GameDataTags tags;
    tags.names = {std::string("enemy"), std::string("boss")};
    // A record is written as type, index, tags, while the Tags_ functions take the index first:
    // {kObject, 2, ...} is read back with TagsOf(2, kObject). "boss" stands in two records so that
    // a test can compare their pointers.
    tags.assets = {
        {kSprite, 0, {std::string("enemy"), std::string("boss")}},
        {kObject, 2, {std::string("boss"), std::nullopt, std::string("extra")}},
        {kRoom, 1, {}},
    };
    return tags;
}

// Loaded tags point into m_image, so the image must outlive the store's use of them. TearDown
// frees the store before the members are destroyed, and pointers taken from an earlier load must
// not be read after another Build.
class TagsLoadTest : public ::testing::Test
{
  public:
    void SetUp() override { Tags_Reset(); }
    void TearDown() override { Tags_Free(); }

    void Build(const GameDataTags& tags)
    {
        CGameDataWriter writer;
        writer.SetHeader(GameDataHeader());
        writer.SetTags(tags);
        m_image = writer.Build();
        m_tags = writer.ChunkOffset("TAGS");
        // An offset of 0 stands for no chunk. A failed ASSERT leaves only Build, not the test that
        // called it.
        ASSERT_NE(m_tags, 0u);
    }

    // Copies the bytes instead of casting the pointer, so the offset needs no alignment.
    uint32_t Word(size_t at) const
    {
        uint32_t value = 0;
        std::memcpy(&value, m_image.data() + at, sizeof(value));
        return value;
    }
    void PutWord(size_t at, uint32_t value) { std::memcpy(m_image.data() + at, &value, sizeof(value)); }

    uint32_t Data() const { return m_tags + kGameDataChunkHead; }
    uint32_t Length() const { return Word(m_tags + 4); }
    // The file offsets of the tables and records of the chunk.
    uint32_t NameSlot(uint32_t i) const { return Data() + 8 + 4 * i; }
    // The data hold the version at +0, the name count at +4 and the name slots from +8, followed
    // by the asset count and the record slots. With the sample's two names the asset count lies at
    // +16 and the three record slots at +20, +24 and +28. The name count is read from the image,
    // so a test that damages it gets wrong offsets from here afterwards.
    uint32_t AssetCountAt() const { return Data() + 8 + 4 * Word(Data() + 4); }
    uint32_t RecordSlot(uint32_t i) const { return AssetCountAt() + 4 + 4 * i; }
    // The slot holds the record's offset from the start of the image, not of the chunk. In the
    // record the tag count lies at +4 and the first tag's text offset at +8.
    uint32_t Record(uint32_t i) const { return Word(RecordSlot(i)); }

    // The chunk's data and the whole image go in separately: the length bounds the tables, while
    // the offsets in them are resolved against the image.
    int32_t Load(uint32_t length) { return Tags_Load(m_image.data() + Data(), length, m_image.data(), m_image.size()); }
    int32_t Load() { return Load(Length()); }

    std::vector<uint8_t> m_image;
    uint32_t m_tags = 0;
};

TEST_F(TagsLoadTest, TheWritersChunkLoadsEveryRecordWithTagsPointingIntoTheImage)
{
    Build(SampleTags());
    ASSERT_EQ(Load(), 1);

    EXPECT_EQ(TagsOf(0, kSprite), (std::vector<std::string>{"enemy", "boss"}));
    EXPECT_EQ(TagsOf(2, kObject), (std::vector<std::string>{"boss", "extra"})) << "a null entry is skipped";
    ASSERT_NE(Tags_GetAssetTags(1, kRoom), nullptr) << "a record without tags still makes an entry";
    EXPECT_EQ(Tags_GetAssetTags(1, kRoom)->count, 0);

    const char* enemy = Tags_GetAssetTags(0, kSprite)->tags[0];
    // An address between the image's first byte and its end shows that the text was not copied.
    EXPECT_GE(enemy, reinterpret_cast<const char*>(m_image.data()));
    EXPECT_LT(enemy, reinterpret_cast<const char*>(m_image.data() + m_image.size()));
    EXPECT_EQ(Tags_GetAssetTags(2, kObject)->tags[0], Tags_GetAssetTags(0, kSprite)->tags[1])
        << "both records' boss compare as one pointer";

    // Loaded tags answer queries like run-time ones, the record-only name too.
    EXPECT_TRUE(HasAny(2, kObject, "extra"));
    EXPECT_TRUE(HasAny(0, kSprite, "boss"));
    const char* boss[] = {"boss"};
    int32_t count = 0;
    // The type -1 searches across types: "boss" is on sprite 0 and object 2, hence two ids. The
    // array belongs to the caller and is released separately from the store, here even after it.
    int32_t* ids = Tags_GetAssetIds(boss, 1, -1, &count);
    EXPECT_EQ(count, 2);
    Tags_Free(); // frees lists and maps, never the image's texts
    ZK_FREE(ids);
}

TEST_F(TagsLoadTest, RunTimeTagsMixWithLoadedOnesAndLoadingStartsAfresh)
{
    const char* fresh[] = {"fresh"};
    ASSERT_TRUE(Tags_AddToAsset(9, kSprite, fresh, 1));
    Build(SampleTags());
    ASSERT_EQ(Load(), 1);
    EXPECT_EQ(Tags_GetAssetTags(9, kSprite), nullptr) << "a load replaces the whole store";
    EXPECT_FALSE(Known("fresh"));

    const char* more[] = {"enemy", "fresh"};
    EXPECT_TRUE(Tags_AddToAsset(2, kObject, more, 2));
    EXPECT_EQ(TagsOf(2, kObject), (std::vector<std::string>{"boss", "extra", "enemy", "fresh"}));
    // "enemy" was appended third, after "boss" and "extra". Adding it at run time must reuse the
    // text that the load interned, so its pointer equals that of sprite 0's first tag.
    EXPECT_EQ(Tags_GetAssetTags(2, kObject)->tags[2], Tags_GetAssetTags(0, kSprite)->tags[0]);
}

TEST_F(TagsLoadTest, AnotherVersionIsReportedAndLoadsNothing)
{
    GameDataTags tags = SampleTags();
    tags.version = 2;
    Build(tags);
    ConsoleCapture console;
    EXPECT_EQ(Load(), 0);
    EXPECT_NE(console.main.text.find("unknown TAGS_VERSION:2 expected:1\n"), std::string::npos);
    EXPECT_EQ(Tags_GetAssetTags(0, kSprite), nullptr);
    EXPECT_FALSE(Known("enemy"));
}

TEST_F(TagsLoadTest, ACorruptChunkIsRefusedAndLeavesTheStoreEmpty)
{
    struct Case
    {
        const char* name;
        std::function<void(TagsLoadTest&, uint32_t&)> corrupt; // may change the length given
    };
    // The shortened lengths cut inside a table: 12 bytes hold one of two name slots, 28 bytes two
    // of three record slots. The count 0x40000000 times 4 bytes is 2^32, which wraps to 0 in 32
    // bits, so a bounds check must not multiply in that width.
    const Case cases[] = {
        {"no room for the version", [](TagsLoadTest&, uint32_t& length) { length = 2; }},
        {"the name table runs past the chunk",
         [](TagsLoadTest& t, uint32_t& length) { length = t.NameSlot(1) - t.Data(); }},
        {"a huge name count", [](TagsLoadTest& t, uint32_t&) { t.PutWord(t.Data() + 4, 0x40000000u); }},
        {"the asset table runs past the chunk",
         [](TagsLoadTest& t, uint32_t& length) { length = t.RecordSlot(2) - t.Data(); }},
        {"a name outside the image", [](TagsLoadTest& t, uint32_t&) { t.PutWord(t.NameSlot(0), 0xFFFFFFF0u); }},
        {"a name without its NUL",
         [](TagsLoadTest& t, uint32_t&)
         {
             // Overwrites the image's last byte and points the second name at it, so the text
             // starts inside the image but reaches its end without a NUL.
             t.m_image.back() = 'x';
             t.PutWord(t.NameSlot(1), uint32_t(t.m_image.size() - 1));
         }},
        {"an asset record at offset 0", [](TagsLoadTest& t, uint32_t&) { t.PutWord(t.RecordSlot(1), 0); }},
        {"an asset record outside the image",
         [](TagsLoadTest& t, uint32_t&) { t.PutWord(t.RecordSlot(1), uint32_t(t.m_image.size() - 4)); }},
        {"a tag count past the image", [](TagsLoadTest& t, uint32_t&) { t.PutWord(t.Record(0) + 4, 0x40000000u); }},
        {"a record's tag outside the image",
         [](TagsLoadTest& t, uint32_t&) { t.PutWord(t.Record(0) + 8, uint32_t(t.m_image.size())); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Built anew for each case, because the one before has damaged m_image. The length is read
        // before the damage, so a case can shorten it without touching the chunk head.
        Build(SampleTags());
        uint32_t length = Length();
        c.corrupt(*this, length);
        ConsoleCapture console;
        EXPECT_EQ(Load(length), 0);
        EXPECT_NE(console.main.text.find("TAGS chunk is corrupt"), std::string::npos) << console.main.text;
        EXPECT_EQ(Tags_GetAssetTags(0, kSprite), nullptr);
        EXPECT_EQ(Tags_GetAssetTags(2, kObject), nullptr);
        EXPECT_FALSE(Known("enemy"));
        const char* fresh[] = {"fresh"};
        EXPECT_TRUE(Tags_AddToAsset(0, kSprite, fresh, 1)) << "the store stays usable";
    }
}

// ---- Through the main pass --------------------------------------------------------------------

class TagsMainPassTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        GameHeader_Reset();
        Variable_InitTables(0, 0);
    }

    void TearDown() override
    {
        // Keeps whatever the teardown prints off the real consoles.
        ConsoleCapture quiet;
        Tags_Free();
        GameData_FreeTextures();
        Code_FreeTable();
        GameDataCode_Free();
        GameHeader_Reset();
        Options_Free();
        Script_Init();
        Builtin_FreeAll();
        Variable_FreeTables();
        Variable_SetByteCodeVersionFlag(false);
        FrameTimer_Init(&g_GameTimer, 0);
        // m_image is destroyed with the fixture, so the global image is cleared while the buffer
        // still exists.
        g_GameDataImage = {nullptr, 0};
    }

    // Without tags SetTags isn't called. The main pass runs only if the first pass succeeded, and
    // the log is copied out before the capture ends.
    bool Run(const std::optional<GameDataTags>& tags)
    {
        CGameDataWriter writer;
        writer.SetHeader(GameDataHeader());
        if (tags)
            writer.SetTags(*tags);
        m_image = writer.Build();
        ConsoleCapture console;
        bool loaded = GameData_FirstPass(m_image.data(), uint32_t(m_image.size())) &&
                      LoadGameData(m_image.data(), uint32_t(m_image.size()));
        m_log = console.main.text;
        return loaded;
    }

    std::vector<uint8_t> m_image;
    std::string m_log;
};

TEST_F(TagsMainPassTest, TheDispatcherLoadsTheChunk)
{
    ASSERT_TRUE(Run(SampleTags()));
    EXPECT_EQ(TagsOf(0, kSprite), (std::vector<std::string>{"enemy", "boss"}));
    EXPECT_EQ(m_log.find("not supported"), std::string::npos);
}

TEST_F(TagsMainPassTest, WithoutTheChunkTheStoreIsEmptyAndWorks)
{
    const char* old[] = {"from-an-earlier-game"};
    ASSERT_TRUE(Tags_AddToAsset(0, kSprite, old, 1));
    ASSERT_TRUE(Run(std::nullopt));
    EXPECT_EQ(Tags_GetAssetTags(0, kSprite), nullptr);
    EXPECT_FALSE(Known("from-an-earlier-game"));

    const char* added[] = {"a"};
    EXPECT_TRUE(Tags_AddToAsset(4, kObject, added, 1));
    int32_t count = 0;
    int32_t* ids = Tags_GetAssetIds(added, 1, kObject, &count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(ids[0], 4);
    ZK_FREE(ids);
}

TEST_F(TagsMainPassTest, AnUnreadableChunkLeavesTheStoreEmptyAndTheGameLoads)
{
    GameDataTags tags = SampleTags();
    tags.version = 7;
    // Tags_Load returns 0 for a version it doesn't know, yet the main pass must still report
    // success: tags are not needed to load a game.
    ASSERT_TRUE(Run(tags));
    EXPECT_NE(m_log.find("unknown TAGS_VERSION:7 expected:1\n"), std::string::npos);
    EXPECT_EQ(Tags_GetAssetTags(0, kSprite), nullptr);
    const char* added[] = {"a"};
    EXPECT_TRUE(Tags_AddToAsset(0, kSprite, added, 1));
}

} // namespace
