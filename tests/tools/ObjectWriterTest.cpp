// OBJT from the writer: the record layout of each format, code ids from unit
// names, and a round trip through the runner's main pass.
#include "tools/gamedata/GameDataWriter.h"

#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/Script.h"
#include "Files/Code/Variables.h"
#include "Files/Object/Object.h"
#include "Files/Option/Options.h"
#include "Files/Run/Wiring.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/GameDataCode.h"
#include "Files/Runner/GameDataServices.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Support/Linux/Timing.h"
#include "tests/support/GameDataLoadWiring.h"
#include "tools/WriterTestUtil.h"

#include <gtest/gtest.h>

namespace
{

// Event types 0 and 3 hold events while 1 and 2 stay empty, and the three entries name their code
// in three ways: by unit name, none, and by id. The unit name resolves only against a writer whose
// code units include it.
GameDataObject Described()
{
    GameDataObject object;
    object.name = "obj_player";
    object.sprite = 4;
    object.solid = true;
    object.depth = -7;
    object.parent = -1;
    object.mask = 2;
    object.physicsEnabled = true;
    object.shape = 0;
    object.density = 0.5f;
    // Friction, awake and kinematic differ from what the runner falls back to (0.2, 1 and 0), so a
    // test can tell a stored word from a default.
    object.friction = 0.75f;
    object.awake = false;
    object.kinematic = true;
    object.points = {{8.0f, 8.0f}, {16.0f, 8.0f}};
    object.events.resize(4);
    object.events[0].push_back({0, GameDataCodeRef::Unit("vls_Event_obj_player_Create_0")});
    object.events[3].push_back({1, GameDataCodeRef::None()});
    object.events[3].push_back({2, GameDataCodeRef::Id(0)});
    return object;
}

struct LayoutCase
{
    uint8_t format;
    uint32_t eventBlock; // offset of the event-list block in the record
    // Set where the record also holds the friction, awake and kinematic words, which move the
    // points from 68 to 80.
    bool friction;
};

class ObjectWriterLayout : public ::testing::TestWithParam<LayoutCase>
{
};

// The first eight words are the same in the four formats. What follows depends on the format, so
// the physics words are checked conditionally and the events are found through the case's own
// offset.
TEST_P(ObjectWriterLayout, RecordFollowsTheFormat)
{
    const LayoutCase c = GetParam();
    CGameDataWriter writer;
    // One unit makes 0 a valid id, which both the unit name and Id(0) need.
    writer.SetCodeUnits({"vls_Event_obj_player_Create_0"});
    GameDataHeader header;
    header.formatVersion = c.format;
    writer.SetHeader(header);
    writer.SetObjects({Described(), std::nullopt});
    const std::vector<uint8_t> image = writer.Build();

    const uint32_t data = writer.ChunkOffset("OBJT") + 8;
    ASSERT_EQ(ImageU32(image, data), 2u);
    EXPECT_EQ(ImageU32(image, data + 8), 0u); // the empty slot
    const uint32_t record = ImageU32(image, data + 4);
    EXPECT_EQ(ImageText(image, ImageU32(image, record)), "obj_player");
    EXPECT_EQ(ImageI32(image, record + 4), 4);
    EXPECT_EQ(ImageU32(image, record + 8), 1u);
    EXPECT_EQ(ImageU32(image, record + 12), 1u);
    EXPECT_EQ(ImageI32(image, record + 16), -7);
    EXPECT_EQ(ImageU32(image, record + 20), 0u);
    EXPECT_EQ(ImageI32(image, record + 24), -1);
    EXPECT_EQ(ImageI32(image, record + 28), 2);
    // In format 5 the event block comes straight after the mask word, so offset 32 already belongs
    // to it.
    if (c.format > 5)
    {
        EXPECT_EQ(ImageU32(image, record + 32), 1u);
        EXPECT_EQ(ImageU32(image, record + 64), 2u);
        const uint32_t points = c.friction ? 80 : 68;
        // A point is two floats, so 8 bytes past the start is the x of the second point.
        EXPECT_EQ(ImageF32(image, record + points + 8), 16.0f);
        if (c.friction)
        {
            EXPECT_EQ(ImageF32(image, record + 68), 0.75f);
            EXPECT_EQ(ImageU32(image, record + 72), 0u);
            EXPECT_EQ(ImageU32(image, record + 76), 1u);
        }
    }

    const uint32_t block = record + c.eventBlock;
    ASSERT_EQ(ImageU32(image, block), 4u);
    // A type without events still gets its own list with a count of 0, so no offset here is zero.
    for (uint32_t t = 0; t < 4; ++t)
        EXPECT_NE(ImageU32(image, block + 4 + 4 * t), 0u) << t;
    const uint32_t create = ImageU32(image, block + 4);
    ASSERT_EQ(ImageU32(image, create), 1u);
    // A list holds offsets to its entries, and an entry is the event's subtype and then its code
    // id.
    const uint32_t entry = ImageU32(image, create + 4);
    EXPECT_EQ(ImageI32(image, entry), 0);
    EXPECT_EQ(ImageI32(image, entry + 4), 0);                   // the unit's position
    EXPECT_EQ(ImageU32(image, ImageU32(image, block + 8)), 0u); // no Destroy events
    // Type 3 has the fourth offset: 4 bytes of count plus 3 * 4 gives 16.
    const uint32_t step = ImageU32(image, block + 16);
    ASSERT_EQ(ImageU32(image, step), 2u);
    // No code is stored as -1, since 0 already names the first unit.
    EXPECT_EQ(ImageI32(image, ImageU32(image, step + 4) + 4), -1);
    EXPECT_EQ(ImageI32(image, ImageU32(image, step + 8)), 2);
}

// The offsets are worked out for Described's two points of 8 bytes: 68 + 16 = 84 for format 8, and
// 80 + 16 = 96 for 9 and 17, which have three more words. Another point in Described means
// changing these sums.
INSTANTIATE_TEST_SUITE_P(Formats, ObjectWriterLayout,
                         ::testing::Values(LayoutCase{5, 32, false}, LayoutCase{8, 68 + 16, false},
                                           LayoutCase{9, 80 + 16, true}, LayoutCase{17, 80 + 16, true}),
                         [](const auto& info) { return "Format" + std::to_string(info.param.format); });

// Two mistakes go into one build and both must appear in one error text, so the writer has to
// collect problems rather than throw at the first.
TEST(ObjectWriter, UnknownUnitsAndIdsOutsideTheTableFailTheBuild)
{
    CGameDataWriter writer;
    writer.SetCodeUnits({"vls_Event_A"});
    GameDataObject object;
    object.name = "obj_bad";
    object.events.resize(1);
    object.events[0].push_back({0, GameDataCodeRef::Unit("vls_Event_Missing")});
    object.events[0].push_back({1, GameDataCodeRef::Id(3)});
    writer.SetObjects({object});
    try
    {
        writer.Build();
        // FAIL returns from the test, so a build that does not throw cannot pass unnoticed.
        FAIL() << "the build should fail";
    }
    catch (const GameDataWriterError& error)
    {
        const std::string text = error.what();
        EXPECT_NE(text.find("OBJT object \"obj_bad\" event (0, 0): unknown code unit \"vls_Event_Missing\""),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("code id 3 is outside"), std::string::npos) << text;
    }
}

// ---- Through the runner's main pass ---------------------------------------------------------

class ObjectWriterRoundTrip : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Copied before the wiring calls, so TearDown can put back the services that were in place
        // before this test.
        m_savedTables = GameData_TableServices();
        m_savedPrepare = GameData_PrepareServices();
        GameHeader_Reset();
        Variable_InitTables(0, 0);
        TestWire_ObjectLoading();
        Wire_InstanceGameLoopServices();
    }

    // Loading fills globals that outlive the test, so they are emptied here before the services
    // are put back. The image is a local vector of the test body and is gone by now, which is why
    // g_GameDataImage is cleared too.
    void TearDown() override
    {
        Object_FreeAll();
        GameDataCode_Free();
        GameHeader_Reset();
        Options_Free();
        Script_Init();
        Builtin_FreeAll();
        Variable_FreeTables();
        Variable_SetByteCodeVersionFlag(false);
        FrameTimer_Init(&g_GameTimer, 0);
        g_GameDataImage = {nullptr, 0};
        GameData_SetTableServices(&m_savedTables);
        GameData_SetPrepareServices(&m_savedPrepare);
    }

    GameDataTableServices m_savedTables = {};
    GamePrepareServices m_savedPrepare = {};
};

TEST_F(ObjectWriterRoundTrip, TheMainPassLoadsObjectsWithTheHeadersFormat)
{
    CGameDataWriter writer;
    GameDataHeader header;
    header.formatVersion = 8; // physics without friction, awake and kinematic
    writer.SetHeader(header);
    GameDataObject parent = Described();
    // This writer has no code units, so the unit name from Described would fail the build. The
    // resize makes room for type 3, whose one event has no code.
    parent.events.clear();
    parent.events.resize(4);
    parent.events[3].push_back({0, GameDataCodeRef::None()});
    GameDataObject child;
    child.name = "obj_child";
    // The parent is given by slot number, here the first object. The child has no events of its
    // own.
    child.parent = 0;
    writer.SetObjects({parent, child});
    std::vector<uint8_t> image = writer.Build();

    ASSERT_TRUE(GameData_FirstPass(image.data(), uint32_t(image.size())));
    ASSERT_TRUE(LoadGameData(image.data(), uint32_t(image.size())));

    // Two written objects plus the internal one that loading adds behind them at index 2.
    EXPECT_EQ(Object_Count(), 3);
    EXPECT_EQ(Object_Find("obj_child"), 1);
    const CObjectDefinition* player = Object_Get(0);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->physicsPointCount, 2);
    // Format 8 has no words for these three, so the 0.75, false and true of the description are
    // dropped and the runner's defaults show.
    EXPECT_EQ(player->physicsFriction, 0.2f);
    EXPECT_EQ(player->physicsAwake, 1);
    EXPECT_EQ(player->physicsKinematic, 0);
    EXPECT_EQ(Object_Get(1)->parent, player);
    // The event is found through the parent, and its owner stays object 0 rather than the child's
    // index 1.
    ASSERT_TRUE(Object_Get(1)->HasEvent(3, 0));
    EXPECT_EQ(Object_Get(1)->FindEvent(3, 0)->ownerObjectIndex, 0);
    EXPECT_STREQ(Object_Name(2), "__ZkInternalObject__2");

    // A second main pass starts from an empty table.
    ASSERT_TRUE(LoadGameData(image.data(), uint32_t(image.size())));
    // Had the first load's objects stayed, the count would grow past 3 and the internal object
    // would move from index 2.
    EXPECT_EQ(Object_Count(), 3);
    EXPECT_EQ(Object_InternalIndex(), 2);
}

} // namespace
