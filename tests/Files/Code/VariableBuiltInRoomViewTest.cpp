// The room group of the built-in variables: each row reads and writes its own
// field of the current room (or of a background or view slot) with its
// conversion, the slot rules of indexed rows, the values without a room, the
// caption, room_speed in both data generations, and the background sizes.
#include "Files/Background/Background.h"
#include "Files/Code/Array.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/Variable_BuiltIn.h"
#include "Files/Code/Variable_BuiltInRoomView.h"
#include "Files/Code/Variables.h"
#include "Files/Room/Layer.h"
#include "Files/Room/Room.h"
#include "Files/Room/RoomViews.h"
#include "Files/Runner/GameData.h"
#include "Files/Support/Linux/Timing.h"
#include "tests/support/GameDataChunkAt.h"
#include "tools/gamedata/GameDataWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{

// Stands for a row used as a whole. The helpers below default to it, so only rows that have slots
// need an index at the call.
constexpr int32_t kNoIndex = kArrayWholeValueIndex;

int32_t Id(const char* name)
{
    return BuiltinVariable_Find(name);
}

// Starts from an unset value, so a getter that writes nothing shows up as unset and not as an old
// number. The value may carry a string reference, which the caller then has to drop, as ReadText
// does.
RValue Read(const char* name, int32_t index = kNoIndex)
{
    RValue out = RValue_MakeKind(kRValueUnset);
    Variable_GetBuiltin(nullptr, Id(name), index, &out);
    return out;
}

// A wrong kind is recorded as a failure under the row's name, but the test runs on and reports the
// remaining rows too.
double ReadReal(const char* name, int32_t index = kNoIndex)
{
    RValue out = Read(name, index);
    EXPECT_EQ(RValue_Kind(&out), kRValueReal) << name;
    return out.val;
}

// Copies the text out before the reference is dropped, because the string may go away with it. The
// kind is tested again since EXPECT_EQ does not stop the function.
std::string ReadText(const char* name)
{
    RValue out = Read(name);
    EXPECT_EQ(RValue_Kind(&out), kRValueString) << name;
    std::string text = RValue_Kind(&out) == kRValueString ? RValue_StringText(&out) : "<not a string>";
    RValue_DropRef(&out);
    return text;
}

// A refused write is not reported here; tests see it in the field, in the raised flag or through
// ErrorOf.
void WriteReal(const char* name, double x, int32_t index = kNoIndex)
{
    RValue value = RValue_MakeReal(x);
    Variable_SetBuiltin(nullptr, Id(name), index, &value);
}

// The local reference is dropped right after the write, so a text that can still be read later is
// held by the row itself.
void WriteText(const char* name, const char* text)
{
    RValue value;
    RValue_InitString(&value, text);
    Variable_SetBuiltin(nullptr, Id(name), kNoIndex, &value);
    RValue_DropRef(&value);
}

// Turns a thrown runtime error into its message. Work that throws nothing gives a marker text, so
// a missing error fails the comparison readably.
std::string ErrorOf(const std::function<void()>& work)
{
    try
    {
        work();
    }
    catch (const ZkVLSException& e)
    {
        return e.Message();
    }
    return "<no error>";
}

// Gives each test a freshly built registry with the room rows installed, no current room and the
// older data generation. It puts back the global room and timer afterwards, since other tests in
// the process share them.
class RoomVariablesTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The order matters: old accessors go first, then the room accessors are installed, and
        // registration comes last and takes up what it finds installed.
        BuiltinVariableAccessors_Reset();
        ASSERT_TRUE(RoomVariables_Install());
        BuiltinVariables_Init();
        m_savedRoom = Room_Current();
        m_savedIndex = Room_CurrentIndex();
        // Tests that need a room point this at a local one and set it back to null before that
        // local ends, so the global never refers to a dead room.
        Room_SetCurrent(nullptr, -1);
        // 0 forces the older data generation, where room_speed lives in the room. Tests of the
        // newer generation force 1 themselves.
        RoomLayers_ForceLayerSystem(0);
        m_savedTimer = g_GameTimer;
    }

    void TearDown() override
    {
        Room_SetCurrent(m_savedRoom, m_savedIndex);
        RoomLayers_ForceLayerSystem(-1);
        g_GameTimer = m_savedTimer;
        // The view and error flags are cleared here and not in the tests that change them, so they
        // are reset even when an assertion ends a test early.
        g_RoomCurrentView = 0;
        Error_SetSuppressed(false);
        Error_SetRaised(false);
        BuiltinVariableAccessors_Reset();
        BuiltinVariable_FreeAll();
    }

    CRoomRecord* m_savedRoom = nullptr;
    int32_t m_savedIndex = -1;
    FrameTimer m_savedTimer = {};
};

// ---- Each row's field and conversion -------------------------------------------------------

struct RowCase
{
    // Used to find the row and to label a failure, since all rows run inside one test.
    const char* name;
    // May lie outside the slots on purpose; the field function then names the slot the access has
    // to land in.
    int32_t index;
    double written;
    // What both the stored field and the getter must give after the write, with the conversion
    // already applied.
    double readBack;
    // Reads the record directly, without the getter. A getter and setter that agreed on the same
    // wrong field would otherwise pass.
    std::function<double(const CRoomRecord&)> field;
};

// The value a float field gives back for x. 0.1 has no exact float, so it returns as about
// 0.100000001 and would not equal the double 0.1, while 12.25 is exact and needs no help.
double AsFloat(double x)
{
    return double(float(x));
}

// One table serves two tests: with a room it checks field and conversion, without one it checks
// the fixed values.
const std::vector<RowCase>& RowCases()
{
    // The numbers are picked to show the conversion. Halves go to the even neighbour, so 640.5
    // gives 640 but 481.5 gives 482. Flags round first, so 0.7 gives 1 and 0.2 gives 0. Positions
    // and speeds keep their fraction. Slots outside 0 to 7 fall back to slot 0, as background_x at
    // -1 and view_xview at 9 show.
    static const std::vector<RowCase> cases = {
        {"room_width", kNoIndex, 640.5, 640, [](const CRoomRecord& r) { return r.width; }},
        {"room_height", kNoIndex, 481.5, 482, [](const CRoomRecord& r) { return r.height; }},
        {"room_persistent", kNoIndex, 1.5, 1, [](const CRoomRecord& r) { return r.persistent; }},
        {"background_color", kNoIndex, 16744512.0, 16744512.0, [](const CRoomRecord& r) { return r.colour; }},
        {"background_colour", kNoIndex, 255.4, 255, [](const CRoomRecord& r) { return r.colour; }},
        {"background_showcolor", kNoIndex, 1, 1, [](const CRoomRecord& r) { return r.showColour; }},
        {"background_showcolour", kNoIndex, 0.2, 0, [](const CRoomRecord& r) { return r.showColour; }},
        {"background_visible", 3, 1, 1, [](const CRoomRecord& r) { return r.backgrounds[3]->visible; }},
        {"background_foreground", 2, 0.7, 1, [](const CRoomRecord& r) { return r.backgrounds[2]->foreground; }},
        {"background_index", 1, 7.5, 8, [](const CRoomRecord& r) { return r.backgrounds[1]->backgroundIndex; }},
        {"background_x", -1, 12.25, 12.25, [](const CRoomRecord& r) { return r.backgrounds[0]->x; }},
        {"background_y", 7, -3.5, -3.5, [](const CRoomRecord& r) { return r.backgrounds[7]->y; }},
        {"background_htiled", 4, 1, 1, [](const CRoomRecord& r) { return r.backgrounds[4]->tileH; }},
        {"background_vtiled", 5, 1, 1, [](const CRoomRecord& r) { return r.backgrounds[5]->tileV; }},
        {"background_xscale", 6, 0.1, AsFloat(0.1), [](const CRoomRecord& r) { return r.backgrounds[6]->xScale; }},
        {"background_yscale", 6, 2, 2, [](const CRoomRecord& r) { return r.backgrounds[6]->yScale; }},
        {"background_hspeed", 1, 1.5, 1.5, [](const CRoomRecord& r) { return r.backgrounds[1]->speedH; }},
        {"background_vspeed", 1, -2.5, -2.5, [](const CRoomRecord& r) { return r.backgrounds[1]->speedV; }},
        {"background_blend", 2, 65280.5, 65280, [](const CRoomRecord& r) { return r.backgrounds[2]->blend; }},
        {"background_alpha", 2, 0.3, AsFloat(0.3), [](const CRoomRecord& r) { return r.backgrounds[2]->alpha; }},
        {"view_enabled", kNoIndex, 1, 1, [](const CRoomRecord& r) { return r.enableViews; }},
        {"view_visible", 5, 0.6, 1, [](const CRoomRecord& r) { return r.views[5]->visible; }},
        {"view_xview", 9, 33.5, 33.5, [](const CRoomRecord& r) { return r.views[0]->viewX; }},
        {"view_yview", 1, 44.5, 44.5, [](const CRoomRecord& r) { return r.views[1]->viewY; }},
        {"view_wview", 1, 320, 320, [](const CRoomRecord& r) { return r.views[1]->viewWidth; }},
        {"view_hview", 1, 240, 240, [](const CRoomRecord& r) { return r.views[1]->viewHeight; }},
        {"view_xport", 2, 10.5, 10, [](const CRoomRecord& r) { return r.views[2]->portX; }},
        {"view_yport", 2, 11.5, 12, [](const CRoomRecord& r) { return r.views[2]->portY; }},
        {"view_wport", 2, 640, 640, [](const CRoomRecord& r) { return r.views[2]->portWidth; }},
        {"view_hport", 2, 480, 480, [](const CRoomRecord& r) { return r.views[2]->portHeight; }},
        {"view_angle", 3, 45.5, 45.5, [](const CRoomRecord& r) { return r.views[3]->angle; }},
        {"view_hborder", 3, 32, 32, [](const CRoomRecord& r) { return r.views[3]->borderH; }},
        {"view_vborder", 3, 16, 16, [](const CRoomRecord& r) { return r.views[3]->borderV; }},
        {"view_hspeed", 3, -1, -1, [](const CRoomRecord& r) { return r.views[3]->speedH; }},
        {"view_vspeed", 3, 4, 4, [](const CRoomRecord& r) { return r.views[3]->speedV; }},
        {"view_object", 4, 100001, 100001, [](const CRoomRecord& r) { return r.views[4]->followedObject; }},
        {"view_surface_id", 4, 2, 2, [](const CRoomRecord& r) { return r.views[4]->surface; }},
        {"view_camera", 4, 6, 6, [](const CRoomRecord& r) { return r.views[4]->cameraId; }},
    };
    return cases;
}

TEST_F(RoomVariablesTest, EachRowWritesAndReadsItsOwnFieldWithItsConversion)
{
    for (const RowCase& c : RowCases())
    {
        // A new room for each row, so a value left by an earlier row cannot make a later one pass.
        CRoomRecord room;
        Room_SetCurrent(&room, 0);
        WriteReal(c.name, c.written, c.index);
        // The field is checked before the getter, which tells a wrong setter from a wrong getter.
        EXPECT_EQ(c.field(room), c.readBack) << c.name;
        EXPECT_EQ(ReadReal(c.name, c.index), c.readBack) << c.name;
        // The room is destroyed at the end of this pass, so the global pointer has to let go of it
        // first.
        Room_SetCurrent(nullptr, -1);
    }
}

// The value is rounded first and the flag is set only when the result is above zero. So 0.5 rounds
// to 0 and clears it, 1.5 rounds to 2 and sets it, and -1 clears it although it is not zero.
TEST_F(RoomVariablesTest, FlagsAreStrictAndRoundHalvesToEven)
{
    CRoomRecord room;
    Room_SetCurrent(&room, 0);
    const struct
    {
        double written;
        uint8_t stored;
    } cases[] = {{-1.0, 0}, {0.5, 0}, {1.5, 1}, {2.5, 1}, {0.6, 1}, {0.4, 0}};
    // All writes go to the same room, so the list also takes the flag from clear to set and back
    // to clear.
    for (const auto& c : cases)
    {
        WriteReal("room_persistent", c.written);
        EXPECT_EQ(room.persistent, c.stored) << c.written;
    }
    Room_SetCurrent(nullptr, -1);
}

TEST_F(RoomVariablesTest, BothColourSpellingsAreDistinctRowsOverOneField)
{
    // Two ids show that neither spelling is an alias resolved by the name lookup; the sharing
    // happens only in the field.
    EXPECT_NE(Id("background_color"), Id("background_colour"));
    EXPECT_NE(Id("background_showcolor"), Id("background_showcolour"));
    CRoomRecord room;
    Room_SetCurrent(&room, 0);
    // Set directly in the room, so the two reads test the getters without depending on either
    // setter.
    room.colour = 0x123456;
    EXPECT_EQ(ReadReal("background_color"), double(0x123456));
    EXPECT_EQ(ReadReal("background_colour"), double(0x123456));
    Room_SetCurrent(nullptr, -1);
}

// ---- Without a room -------------------------------------------------------------------------

TEST_F(RoomVariablesTest, WithoutARoomGettersGiveTheirFixedValuesAndSettersChangeNothing)
{
    for (const RowCase& c : RowCases())
    {
        // view_camera is the one row of the table that reads 0 without a room; the others read -1.
        const double expected = std::string(c.name) == "view_camera" ? 0.0 : -1.0;
        EXPECT_EQ(ReadReal(c.name, c.index), expected) << c.name;
        // There is no field to inspect afterwards. The point is that the setter returns without
        // raising an error or touching a null room.
        WriteReal(c.name, c.written, c.index);
    }
    // The sizes have no setter and so are not in the table. They give 0 here, the same as for a
    // slot that names no background.
    for (const char* name : {"background_width", "background_height"})
        EXPECT_EQ(ReadReal(name, 0), 0.0) << name;
    EXPECT_EQ(ReadReal("view_current"), -1.0);
    EXPECT_EQ(ReadReal("room_speed"), -1.0);
    // A missing caption reads as an empty string, not as undefined or -1, so the kind stays the
    // same with and without a room.
    EXPECT_EQ(ReadText("room_caption"), "");
    WriteText("room_caption", "nowhere");
}

TEST_F(RoomVariablesTest, ReadOnlyRowsHaveNoSetter)
{
    // Checked on the registered row itself, since a write to a row without a setter has no visible
    // effect to compare.
    for (const char* name : {"view_current", "background_width", "background_height"})
        EXPECT_FALSE(BuiltinVariable_Row(Id(name))->canSet) << name;
    for (const char* name : {"room_width", "room_caption", "room_speed", "background_x", "view_xport", "view_camera"})
        EXPECT_TRUE(BuiltinVariable_Row(Id(name))->canSet) << name;
}

TEST_F(RoomVariablesTest, ViewCurrentReadsTheViewBeingDrawn)
{
    CRoomRecord room;
    Room_SetCurrent(&room, 0);
    // The number comes from this global and not from the room, yet a room must be current: without
    // one the row reads -1.
    g_RoomCurrentView = 3;
    EXPECT_EQ(ReadReal("view_current"), 3.0);
    Room_SetCurrent(nullptr, -1);
}

// ---- Caption --------------------------------------------------------------------------------

TEST_F(RoomVariablesTest, CaptionTakesACopyOfAStringAndAnythingElseLeavesNone)
{
    CRoomRecord room;
    Room_SetCurrent(&room, 0);
    // WriteText gives up its own reference before returning, so the checks below look at the
    // room's own text.
    WriteText("room_caption", "Level 1");
    ASSERT_NE(room.caption, nullptr);
    EXPECT_STREQ(room.caption, "Level 1");
    EXPECT_EQ(ReadText("room_caption"), "Level 1");

    // Writing the caption back as read replaces it with its own copy.
    RValue same = Read("room_caption");
    // The value being written came from the caption it replaces, so the setter must not lose the
    // old text before it has taken the new one.
    Variable_SetBuiltin(nullptr, Id("room_caption"), kNoIndex, &same);
    RValue_DropRef(&same);
    EXPECT_EQ(ReadText("room_caption"), "Level 1");

    // A number is not turned into the text "5". It clears the caption to null, which the getter
    // then reports as an empty string.
    WriteReal("room_caption", 5.0);
    EXPECT_EQ(room.caption, nullptr);
    EXPECT_EQ(ReadText("room_caption"), "");
    Room_SetCurrent(nullptr, -1);
}

// ---- room_speed --------------------------------------------------------------------------------

TEST_F(RoomVariablesTest, OlderDataKeepsTheSpeedInTheRoomTruncated)
{
    CRoomRecord room;
    Room_SetCurrent(&room, 0);
    room.speed = 30;
    EXPECT_EQ(ReadReal("room_speed"), 30.0);
    // Truncation gives 45 here where rounding would give 46, so the test tells the two apart.
    WriteReal("room_speed", 45.9);
    EXPECT_EQ(room.speed, 45);
    WriteReal("room_speed", 0.6);
    EXPECT_EQ(room.speed, 0) << "0.6 rounds to 1, so it is accepted, and is stored truncated";
    Room_SetCurrent(nullptr, -1);
}

TEST_F(RoomVariablesTest, ASpeedThatRoundsToZeroOrLessIsRefused)
{
    CRoomRecord room;
    Room_SetCurrent(&room, 0);
    room.speed = 30;
    // The limit applies to the rounded value, so 0.4 is refused along with 0 and the negative
    // speed, although it is above zero itself.
    for (double refused : {0.4, 0.0, -5.0})
    {
        EXPECT_EQ(ErrorOf([refused] { WriteReal("room_speed", refused); }),
                  "Trying to set the room speed to a value <= 0.")
            << refused;
        // The check comes before the store, so a refused write leaves the old speed in place.
        EXPECT_EQ(room.speed, 30) << refused;
    }
    // The same refusal is now tried on the newer generation, where the timer's target must stay as
    // it was.
    RoomLayers_ForceLayerSystem(1);
    FrameTimer_Init(&g_GameTimer, 60.0);
    // With errors suppressed the write returns normally and only the raised flag tells of the
    // refusal. TearDown clears both settings.
    Error_SetSuppressed(true);
    WriteReal("room_speed", 0.4);
    EXPECT_TRUE(Error_IsRaised());
    EXPECT_EQ(g_GameTimer.target, 60.0);
    Room_SetCurrent(nullptr, -1);
}

TEST_F(RoomVariablesTest, NewerDataRunsTheSpeedThroughTheFrameTimer)
{
    RoomLayers_ForceLayerSystem(1);
    CRoomRecord room;
    // Differs from the value written below, which shows that neither the write nor the read goes
    // through the room.
    room.speed = 30;
    Room_SetCurrent(&room, 0);
    WriteReal("room_speed", 30.7);
    // The timer keeps the fraction, unlike the room's field, which would have stored 30.
    EXPECT_EQ(g_GameTimer.target, 30.7);
    EXPECT_EQ(ReadReal("room_speed"), 30.7);
    EXPECT_EQ(room.speed, 30) << "the room's own speed is not used";
    Room_SetCurrent(nullptr, -1);
    EXPECT_EQ(ReadReal("room_speed"), 30.7) << "the timer answers without a room too";
}

// ---- Background sizes ------------------------------------------------------------------------------

class RoomBackgroundSizeTest : public RoomVariablesTest
{
  protected:
    // Builds a small game data image in memory with one background, sky, which takes its 48 by 20
    // size from a texture page entry, and loads it as background 0.
    void SetUp() override
    {
        RoomVariablesTest::SetUp();
        // Leftover backgrounds are removed first, because the tests count on sky being number 0
        // and the only one.
        Background_Clear();
        CGameDataWriter writer;
        writer.SetHeader(GameDataHeader());
        writer.AddTexturePage({0, 0, {}});
        GameDataTexturePageEntry entry;
        entry.name = "page";
        // Width and height differ, so a getter that mixed them up would be noticed.
        entry.width = entry.drawnWidth = entry.frameWidth = 48;
        entry.height = entry.drawnHeight = entry.frameHeight = 20;
        writer.AddTexturePageEntry(entry);
        GameDataBackground sky;
        sky.name = "sky";
        // The background refers to its page entry by name, so this has to match the entry's name
        // above.
        sky.entry = "page";
        writer.SetBackgrounds({sky});
        m_image = writer.Build();
        // The global image only points at the bytes, so they are kept in the fixture for as long
        // as the test runs.
        g_GameDataImage = {m_image.data(), uint32_t(m_image.size())};
        ASSERT_TRUE(Background_LoadAll(TestGameData_ChunkAt(m_image, writer.ChunkOffset("BGND"))));
        ASSERT_TRUE(Background_IsValid(0));
    }

    void TearDown() override
    {
        // The backgrounds and the global pointer are released while m_image still exists; its
        // bytes are freed only with the fixture.
        Background_Clear();
        g_GameDataImage = {nullptr, 0};
        RoomVariablesTest::TearDown();
    }

    std::vector<uint8_t> m_image;
};

TEST_F(RoomBackgroundSizeTest, ASlotNamingABackgroundReadsItsSizeAndAnyOtherReadsZero)
{
    CRoomRecord room;
    Room_SetCurrent(&room, 0);
    // The lookup takes two steps: view slot 2 of the backgrounds names background 0, and the size
    // comes from that background.
    room.backgrounds[2]->backgroundIndex = 0;
    EXPECT_EQ(ReadReal("background_width", 2), double(Background_Get(0)->GetWidth()));
    EXPECT_EQ(ReadReal("background_height", 2), double(Background_Get(0)->GetHeight()));
    // Plain numbers as well, so the row and the background's own size functions cannot be wrong
    // together.
    EXPECT_EQ(ReadReal("background_width", 2), 48.0);
    EXPECT_EQ(ReadReal("background_height", 2), 20.0);

    // No background, the first number past the single loaded one, and one far beyond it.
    for (int32_t index : {-1, 1, 99})
    {
        room.backgrounds[2]->backgroundIndex = index;
        EXPECT_EQ(ReadReal("background_width", 2), 0.0) << index;
        EXPECT_EQ(ReadReal("background_height", 2), 0.0) << index;
    }
    Room_SetCurrent(nullptr, -1);
}

} // namespace
