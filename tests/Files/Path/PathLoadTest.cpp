// The PATH chunk read into the path table from images written by the
// game-data writer: records, empty slots, values kept as read, the table's
// capacity after a load, and corrupt counts and offsets that must fail the
// load without reading outside the image.
#include "Files/Path/Path.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "Files/Run/Wiring.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/GameDataServices.h"
#include "tools/gamedata/GameDataWriter.h"

namespace
{

// The byte offset of the point count inside a path record; the record starts with the offset of
// its name.
constexpr uint32_t kRecordPointCount = 16;

GameDataPath MakePath(const char* name, int32_t kind, bool closed, int32_t precision,
                      std::vector<GameDataPathPoint> points)
{
    GameDataPath path;
    // A null name leaves the field unset, which the load turns into "<undefined>".
    if (name != nullptr)
        path.name = name;
    path.kind = kind;
    path.closed = closed;
    path.precision = precision;
    path.points = std::move(points);
    return path;
}

class PathLoad : public ::testing::Test
{
  protected:
    // The path table is global, so each test starts by emptying it; the indexes expected below
    // count from 0.
    void SetUp() override { Path_FreeAll(); }
    void TearDown() override
    {
        Path_FreeAll();
        // The global image points into m_image, which dies with the fixture, so it must not stay
        // set after the test.
        g_GameDataImage = {nullptr, 0};
    }

    void Build(const GameDataPaths& paths)
    {
        CGameDataWriter writer;
        writer.SetPaths(paths);
        m_image = writer.Build();
        // m_path is the offset of the chunk's head, not of its data, which starts
        // kGameDataChunkHead bytes later.
        m_path = writer.ChunkOffset("PATH");
    }

    // Loads whatever bytes m_image holds now, so words patched after Build take effect. The chunk
    // descriptor is made by hand, with the length read from the word after the four-byte tag.
    bool Reload()
    {
        g_GameDataImage = {m_image.data(), uint32_t(m_image.size())};
        GameDataChunk chunk = {};
        std::memcpy(chunk.tag, "PATH", 4);
        chunk.dataOffset = m_path + kGameDataChunkHead;
        chunk.length = Word(m_path + 4);
        return Path_Load(chunk);
    }

    uint32_t Word(uint32_t at) const
    {
        uint32_t value = 0;
        // The copy works at offsets that are not aligned for a word; at() throws when the first
        // byte lies outside the image.
        std::memcpy(&value, &m_image.at(at), sizeof value);
        return value;
    }
    void PutWord(uint32_t at, uint32_t value) { std::memcpy(&m_image.at(at), &value, sizeof value); }
    uint32_t Data() const { return m_path + kGameDataChunkHead; }
    // The chunk data is a count word followed by one offset word per slot, so the offset of record
    // 1 sits at Data() + 8. Offsets count from the start of the image.
    uint32_t Record(uint32_t i) const { return Word(Data() + 4 + 4 * i); }

    std::vector<uint8_t> m_image;
    uint32_t m_path = 0;
};

TEST_F(PathLoad, RecordsBecomePathsInTheirSlots)
{
    // The empty middle entry still takes index 1, which gives a count of 3 with 2 live paths.
    Build(
        {MakePath("pth_walk", kPathKindStraight, false, 4, {{0, 0, 100}, {100, 0, 50}, {100, 100, 100}}), std::nullopt,
         MakePath("pth_loop", kPathKindSmooth, true, 1, {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}, {0, 100, 100}})});
    ASSERT_TRUE(Reload());
    EXPECT_EQ(Path_Count(), 3);
    EXPECT_EQ(Path_Capacity(), 3);
    EXPECT_EQ(Path_CountLive(), 2);
    EXPECT_FALSE(Path_Exists(1));

    const CPathData* walk = Path_Get(0);
    ASSERT_NE(walk, nullptr);
    EXPECT_STREQ(Path_Name(0), "pth_walk");
    EXPECT_EQ(walk->GetKind(), kPathKindStraight);
    EXPECT_FALSE(walk->GetClosed());
    ASSERT_EQ(walk->GetPointCount(), 3);
    EXPECT_EQ(walk->GetPoint(1).x, 100.0f);
    EXPECT_EQ(walk->GetPoint(1).speed, 50.0f);
    // An open path of two straight legs: 100 across and 100 down.
    EXPECT_FLOAT_EQ(walk->GetLength(), 200.0f) << "the curve is computed at load";

    const CPathData* loop = Path_Get(2);
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(Path_Find("pth_loop"), 2);
    EXPECT_TRUE(loop->GetClosed());
    EXPECT_EQ(loop->GetPrecision(), 1);
    // The straight outline of this closed square would measure 400; the smooth kind gives a
    // shorter curve.
    EXPECT_FLOAT_EQ(loop->GetLength(), 300.0f);

    // A table of 3 slots with capacity 3: the next path goes to index 3 and
    // the capacity becomes 3 x 3 / 2.
    EXPECT_EQ(Path_Add(), 3);
    // The division drops the half: 9 / 2 gives 4, just enough for the fourth path.
    EXPECT_EQ(Path_Capacity(), 4);
    EXPECT_STREQ(Path_Name(3), "__newpath3");
}

TEST_F(PathLoad, ValuesAreKeptAsReadAndNamesAreCopies)
{
    Build({MakePath(nullptr, 7, true, 12, {{5, 6, 7}}), MakePath("pth_b", 0, false, 4, {})});
    ASSERT_TRUE(Reload());
    EXPECT_EQ(Path_Get(0)->GetKind(), 7);
    EXPECT_EQ(Path_Get(0)->GetPrecision(), 12);
    EXPECT_STREQ(Path_Name(0), "<undefined>") << "a record without a name";
    EXPECT_EQ(Path_Get(1)->GetPointCount(), 0);

    const char* name = Path_Name(1);
    EXPECT_FALSE(GameData_IsInImage(name)) << "the table owns its names";
    std::vector<uint8_t> old = m_image;
    // Assigning the same size keeps the vector's buffer, so the global image still points at it. A
    // name read from the image would now be empty.
    m_image.assign(m_image.size(), 0);
    EXPECT_STREQ(Path_Name(1), "pth_b");
    m_image = old;

    // A second load replaces the table.
    Build({MakePath("pth_only", 0, false, 4, {{1, 1, 100}})});
    ASSERT_TRUE(Reload());
    EXPECT_EQ(Path_Count(), 1);
    EXPECT_EQ(Path_Find("pth_b"), -1);
    EXPECT_EQ(Path_Find("pth_only"), 0);
}

TEST_F(PathLoad, AnEmptyChunkGivesAnEmptyTable)
{
    Build({});
    // A count of zero is a successful load, and the table can take new paths from index 0.
    ASSERT_TRUE(Reload());
    EXPECT_EQ(Path_Count(), 0);
    EXPECT_EQ(Path_Add(), 0);
}

// A test body is a derived class, and C++ does not let it use protected members through a pointer
// to its base. The damage functions get such a pointer, hence these public wrappers.
class PathLoadCorrupt : public PathLoad
{
  public:
    // Gives the test body access to the fixture's helpers.
    uint32_t RecordOf(uint32_t i) const { return Record(i); }
    uint32_t DataAt() const { return Data(); }
    void Put(uint32_t at, uint32_t value) { PutWord(at, value); }
    uint32_t ImageSize() const { return uint32_t(m_image.size()); }
};

TEST_F(PathLoadCorrupt, BadCountsAndOffsetsFailTheLoadAndLeaveNoTable)
{
    // Each function spoils one word. The count 0x40000000 times 4 bytes is 2^32, which is 0 in 32
    // bits, and 0xFFFFFFF0 + 16 wraps the same way, so a range check done in wrapped arithmetic
    // would pass them. A record 8 bytes before the end starts inside the image but runs out of it.
    const std::vector<std::pair<const char*, std::function<void(PathLoadCorrupt*)>>> cases = {
        {"count past the chunk", [](PathLoadCorrupt* t) { t->Put(t->DataAt(), 0x40000000u); }},
        {"record past the image", [](PathLoadCorrupt* t) { t->Put(t->DataAt() + 8, t->ImageSize() - 8); }},
        {"record offset far outside", [](PathLoadCorrupt* t) { t->Put(t->DataAt() + 8, 0xFFFFFFF0u); }},
        {"name outside the image", [](PathLoadCorrupt* t) { t->Put(t->RecordOf(1), t->ImageSize() + 100); }},
        {"point count below zero", [](PathLoadCorrupt* t) { t->Put(t->RecordOf(1) + kRecordPointCount, 0xFFFFFFFFu); }},
        {"points past the image", [](PathLoadCorrupt* t) { t->Put(t->RecordOf(1) + kRecordPointCount, 0x10000000u); }},
    };
    for (const auto& [name, damage] : cases)
    {
        // The damage is done in place, so every case needs a new image. Path 0 stays intact when
        // record 1 is hit, yet it must not remain in the table.
        Build({MakePath("pth_a", 0, false, 4, {{0, 0, 100}, {10, 0, 100}}),
               MakePath("pth_b", 1, true, 4, {{0, 0, 100}, {10, 0, 100}})});
        damage(this);
        EXPECT_FALSE(Reload()) << name;
        EXPECT_EQ(Path_Count(), 0) << name;
        EXPECT_EQ(Path_Get(0), nullptr) << name;
    }
}

TEST(PathInstall, TheWiringConnectsTheTableResetAndRelease)
{
    // The services are global; this copy puts them back at the end.
    const GameDataTableServices savedTables = GameData_TableServices();
    Wire_GameDataTableServices();
    ASSERT_NE(GameData_TableServices().resetPaths, nullptr);
    ASSERT_NE(GameData_TableServices().releasePaths, nullptr);
    // Index 0 relies on an empty table, as this test has no fixture to clear it.
    EXPECT_EQ(Path_Add(), 0);
    GameData_TableServices().resetPaths();
    EXPECT_EQ(Path_Count(), 0) << "the reset empties the table";
    EXPECT_EQ(Path_AdvanceInstance(nullptr), false);
    GameData_SetTableServices(&savedTables);
}

} // namespace
