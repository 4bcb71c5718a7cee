// View ports: the table, where the application surface is shown in the
// window, and window <-> room mapping of positions through the views, for
// older data (view rectangles and angles) and newer data (cameras).
#include "Files/Graphics/ViewPort.h"

#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/Variables.h"
#include "Files/IO/IO_Input.h"
#include "Files/Room/Room.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/GameHeader.h"
#include "Linux/X11DisplayState.h"
#include "support/GameDataChunkAt.h"
#include "tools/gamedata/GameDataWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

// What the services report, set by each test.
struct FakeDisplay
{
    // While this is false the application-surface service returns false, yet it still copies
    // surface out, so a test can offer a valid size that must be ignored.
    bool haveSurface = false;
    AppSurfaceInfo surface = {};
    bool keepAspect = false;
    int flagCalls = 0;
    bool flagEnabled = false;
    bool flagDrawn = false;
    bool haveCamera = false;
    float invViewProj[16] = {};
    float viewProj[16] = {};
    // A GUI size of -1 means unset; Window_ToGUI is then expected to use the window size instead.
    int32_t guiWidth = -1;
    int32_t guiHeight = -1;
    int32_t guiX = 0;
    int32_t guiY = 0;
};
// It has to be a global: the service lambdas capture nothing, so that they can convert to plain
// function pointers, and this is how they reach the values a test sets.
FakeDisplay g_Fake;

// The entries are filled by position, so their order must follow the members of ViewPortServices.
// The two camera entries share a signature, and swapping them would still compile.
const ViewPortServices kFakeServices = {
    [](AppSurfaceInfo* out)
    {
        *out = g_Fake.surface;
        return g_Fake.haveSurface;
    },
    [](bool enabled, bool drawn)
    {
        ++g_Fake.flagCalls;
        g_Fake.flagEnabled = enabled;
        g_Fake.flagDrawn = drawn;
    },
    [] { return g_Fake.keepAspect; },
    [](int32_t camera, float out[16])
    {
        // Camera 5 is the one camera that can exist here. Any other id, such as 6 or -1, returns
        // false and leaves out unwritten.
        if (!g_Fake.haveCamera || camera != 5)
            return false;
        std::memcpy(out, g_Fake.invViewProj, sizeof(g_Fake.invViewProj));
        return true;
    },
    [](int32_t camera, float out[16])
    {
        if (!g_Fake.haveCamera || camera != 5)
            return false;
        std::memcpy(out, g_Fake.viewProj, sizeof(g_Fake.viewProj));
        return true;
    },
    [](int32_t* width, int32_t* height)
    {
        *width = g_Fake.guiWidth;
        *height = g_Fake.guiHeight;
    },
    [](int32_t* x, int32_t* y)
    {
        *x = g_Fake.guiX;
        *y = g_Fake.guiY;
    },
};

// Fixture that puts the global view port table, window size, input and game header into a known
// state before each test and restores them after it. Tests start with a 640 x 480 window, no
// surface, no room and older data.
class ViewPortTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_savedWidth = g_display.DeviceWidth;
        m_savedHeight = g_display.DeviceHeight;
        // Cleared before the services are installed and the table is initialised, so the flag call
        // made during set-up is counted from zero and the first test can expect exactly one.
        g_Fake = {};
        ViewPort_SetServices(&kFakeServices);
        ViewPort_InitAll();
        GameHeader_Reset();
        g_FrameInput = {};
        SetWindow(640, 480);
    }

    void TearDown() override
    {
        // The room goes first, while the fake services are still installed, and the current-room
        // pointer is cleared before the record is deleted.
        LeaveRoom();
        ViewPort_SetServices(nullptr);
        ViewPort_InitAll();
        GameHeader_Reset();
        if (m_firstPassRan)
        {
            // The first pass registers the built-ins and picks the code layout.
            Builtin_FreeAll();
            Variable_SetByteCodeVersionFlag(false);
        }
        // The global image points into m_image, which dies with the fixture, so the pointer must
        // not outlive the test.
        g_GameDataImage = {nullptr, 0};
        g_FrameInput = {};
        g_display.DeviceWidth = m_savedWidth;
        g_display.DeviceHeight = m_savedHeight;
    }

    static void SetWindow(int width, int height)
    {
        g_display.DeviceWidth = width;
        g_display.DeviceHeight = height;
    }

    static void SetSurface(float width, float height, bool keepAspect, float scale = 1.0f)
    {
        g_Fake.haveSurface = true;
        // The surface is always enabled here, and one scale serves both axes. Tests that need a
        // disabled surface fill g_Fake.surface themselves.
        g_Fake.surface = {true, width, height, scale, scale};
        g_Fake.keepAspect = keepAspect;
    }

    // A current room of the given size; its views are all visible.
    CRoomRecord* EnterRoom(int32_t width = 1000, int32_t height = 500)
    {
        // The fixture owns this record and LeaveRoom deletes it. m_room is overwritten without a
        // check, so enter one room at a time.
        m_room = new CRoomRecord();
        m_room->width = width;
        m_room->height = height;
        for (RoomView* view : m_room->views)
            view->visible = 1;
        Room_SetCurrent(m_room, 0);
        return m_room;
    }

    void LeaveRoom()
    {
        if (m_room == nullptr)
            return;
        // The room must stop being current before it is deleted, or the global would point at
        // freed memory.
        Room_SetCurrent(nullptr, -1);
        delete m_room;
        m_room = nullptr;
    }

    // Newer data: a header with major version 2.
    void UseNewerData()
    {
        CGameDataWriter writer;
        writer.SetHeader(GameDataHeader());
        m_image = writer.Build();
        // No bytes are copied: m_image must stay alive and unchanged in size for as long as the
        // global refers to it.
        g_GameDataImage = {m_image.data(), uint32_t(m_image.size())};
        // Set before the assertions because a failed ASSERT returns at once; TearDown must still
        // undo whatever the first pass had registered.
        m_firstPassRan = true;
        ASSERT_TRUE(GameHeader_FirstPass(
            TestGameData_ChunkAt(m_image, writer.ChunkOffset("GEN8")))); // the pass that reads the major version
        ASSERT_TRUE(GameData_IsMajorVersion2());
    }

    static void Mouse(int32_t device, int32_t x, int32_t y)
    {
        g_FrameInput.mouse[device].x = x;
        g_FrameInput.mouse[device].y = y;
    }

    CRoomRecord* m_room = nullptr;
    std::vector<uint8_t> m_image;
    bool m_firstPassRan = false;
    int m_savedWidth = 0;
    int m_savedHeight = 0;
};

// ---- The table ---------------------------------------------------------------------------

TEST_F(ViewPortTest, SetCountsAnEntryOnceAndRemoveUncountsIt)
{
    // The single call was made during SetUp, which leaves the surface both enabled and drawn.
    EXPECT_EQ(g_Fake.flagCalls, 1);
    EXPECT_TRUE(g_Fake.flagEnabled);
    EXPECT_TRUE(g_Fake.flagDrawn);
    // The arguments are index, target surface, camera, port x, y, width, height, view x, y, width,
    // height and angle. Values 1 to 8 all differ, so a swapped field would show. Setting entry 3
    // twice counts it once; entry 31, the last valid index, brings the count to 2.
    ViewPort_Set(3, -1, 9, 1, 2, 3, 4, 5, 6, 7, 8, 45);
    ViewPort_Set(3, -1, 9, 1, 2, 3, 4, 5, 6, 7, 8, 45);
    ViewPort_Set(31, 4, 9, 0, 0, 1, 1, 0, 0, 1, 1, 0);
    ViewPort_Set(32, -1, 9, 0, 0, 1, 1, 0, 0, 1, 1, 0); // ignored
    ViewPort_Set(-1, -1, 9, 0, 0, 1, 1, 0, 0, 1, 1, 0); // ignored
    EXPECT_EQ(g_ViewPorts.count, 2);
    const ViewPortEntry& entry = g_ViewPorts.entries[3];
    EXPECT_EQ(entry.active, 1);
    EXPECT_EQ(entry.portX, 1);
    EXPECT_EQ(entry.portHeight, 4);
    EXPECT_EQ(entry.viewX, 5);
    EXPECT_EQ(entry.viewHeight, 8);
    EXPECT_EQ(entry.angle, 45);
    EXPECT_EQ(entry.targetSurface, -1);
    EXPECT_EQ(entry.camera, 9);
    EXPECT_EQ(g_ViewPorts.entries[31].targetSurface, 4);

    // Only the first removal may lower the count, from 2 to 1. Repeating it, or naming an index
    // past the table, must change nothing.
    ViewPort_Remove(3);
    ViewPort_Remove(3);
    ViewPort_Remove(40);
    EXPECT_EQ(g_ViewPorts.count, 1);
    EXPECT_EQ(entry.active, 0);
    EXPECT_EQ(entry.viewX, 5) << "a removed entry keeps its fields";
    ViewPort_RemoveAll();
    EXPECT_EQ(g_ViewPorts.count, 0);
    EXPECT_EQ(g_ViewPorts.entries[31].active, 0);
}

// ---- The display rectangle -------------------------------------------------------------------

struct DisplayRow
{
    int window[2];
    float surface[2];
    bool haveSurface;
    bool enabled;
    bool keepAspect;
    // Left, top, right and bottom edges, not a position and a size: {160, 0, 1120, 720} is 960
    // wide.
    int32_t expected[4];
};

TEST_F(ViewPortTest, TheSurfaceIsLetterBoxedOnlyWhenTheAspectRatioIsKept)
{
    // With the aspect kept, the smaller of the two window-to-surface ratios applies. For 1280 x
    // 720 showing 640 x 480 that is min(2, 1.5) = 1.5, giving 960 x 720 and bars of (1280 - 960) /
    // 2 = 160. In the last row the top is 166.67 cut to 166, and the bottom is 166 + 666 = 832,
    // not 833.
    const DisplayRow rows[] = {
        {{1280, 720}, {640, 480}, true, true, true, {160, 0, 1120, 720}},  // wider window: bars left and right
        {{640, 960}, {640, 480}, true, true, true, {0, 240, 640, 720}},    // taller window: bars above and below
        {{800, 600}, {640, 480}, true, true, true, {0, 0, 800, 600}},      // same aspect
        {{1280, 720}, {640, 480}, true, true, false, {0, 0, 1280, 720}},   // aspect not kept
        {{1280, 720}, {640, 480}, true, false, true, {0, 0, 1280, 720}},   // surface disabled
        {{1280, 720}, {640, 480}, false, true, true, {0, 0, 1280, 720}},   // no application surface
        {{1280, 720}, {640, 0}, true, true, true, {0, 0, 1280, 720}},      // a surface of no size
        {{1000, 1000}, {300, 200}, true, true, true, {0, 166, 1000, 832}}, // 666.67 high, truncated
    };
    for (const DisplayRow& row : rows)
    {
        SetWindow(row.window[0], row.window[1]);
        g_Fake.haveSurface = row.haveSurface;
        g_Fake.surface = {row.enabled, row.surface[0], row.surface[1], 1.0f, 1.0f};
        g_Fake.keepAspect = row.keepAspect;
        int32_t rect[4];
        AppSurface_GetDisplayRect(&rect[0], &rect[1], &rect[2], &rect[3]);
        EXPECT_EQ(std::vector<int32_t>(rect, rect + 4), std::vector<int32_t>(row.expected, row.expected + 4))
            << row.window[0] << " x " << row.window[1] << " showing " << row.surface[0] << " x " << row.surface[1];
    }
}

// ---- Older data: view rectangles ---------------------------------------------------------------

TEST_F(ViewPortTest, AWindowPointMapsThroughThePortIntoItsView)
{
    // Surface and window are the same size, so window points equal surface points and the numbers
    // below come from the port and view alone.
    SetSurface(640, 480, false);
    EnterRoom();
    // The right half of the surface shows a 160 x 120 room area from (100, 50) at scale 2.
    ViewPort_Set(0, -1, -1, 320, 0, 320, 240, 100, 50, 160, 120, 0);
    int32_t x = -1, y = -1;
    // x: (480 - 320) * 160 / 320 + 100 = 180. y: 120 * 120 / 240 + 50 = 110.
    ViewPort_MapWindowToRoom(0, 480, 120, &x, &y);
    EXPECT_EQ(x, 180);
    EXPECT_EQ(y, 110);
    EXPECT_EQ(ViewPort_FindAtWindowPoint(480, 120), 0);
    // (100 - 320) / 2 + 100 = -10, which lies left of the view's range starting at 100. For older
    // data the search judges a hit by the mapped room point.
    EXPECT_EQ(ViewPort_FindAtWindowPoint(100, 120), -1) << "left of the port maps outside the view";
    // One pixel into the port is half a room unit, so 100.5 and 50.5 lose their fraction.
    ViewPort_WindowToRoom(321, 1, &x, &y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 50);

    Mouse(0, 480, 120);
    EXPECT_EQ(Mouse_GetRoomX(0), 180);
    EXPECT_EQ(Mouse_GetRoomY(0), 110);
    EXPECT_EQ(Mouse_GetWindowX(), 480);
    EXPECT_EQ(Mouse_GetWindowY(), 120);
    EXPECT_EQ(Mouse_GetViewX(0), 180);
    EXPECT_EQ(Mouse_GetViewY(0), 110);
    // The argument of Mouse_GetViewX is a view index, not a device. Inactive and out-of-range
    // entries both read as 0.
    EXPECT_EQ(Mouse_GetViewX(1), 0) << "an inactive entry";
    EXPECT_EQ(Mouse_GetViewX(99), 0);
    // Device 9 is the last one accepted. Its x is (640 - 320) / 2 + 100 = 260, the right edge of
    // the view.
    Mouse(9, 640, 240);
    EXPECT_EQ(Mouse_GetRoomX(9), 260);
    EXPECT_EQ(Mouse_GetRoomX(10), 0) << "no such device";
    EXPECT_EQ(Mouse_GetRoomY(-1), 0);
}

TEST_F(ViewPortTest, TheLetterBoxIsTakenOffBeforeThePort)
{
    SetWindow(1280, 720);
    SetSurface(640, 480, true);
    EnterRoom();
    ViewPort_Set(0, -1, -1, 0, 0, 640, 480, 0, 0, 640, 480, 0);
    int32_t x, y;
    // The surface is shown at 1.5 times its size from x = 160, so (640 - 160) / 1.5 = 320 and 360
    // / 1.5 = 240.
    ViewPort_WindowToRoom(160 + 480, 360, &x, &y); // the middle of the shown surface
    EXPECT_EQ(x, 320);
    EXPECT_EQ(y, 240);
    ViewPort_WindowToRoom(160, 0, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}

TEST_F(ViewPortTest, TheSurfaceDrawScaleShrinksTheMapping)
{
    SetSurface(640, 480, false, 2.0f);
    EnterRoom();
    ViewPort_Set(0, -1, -1, 0, 0, 640, 480, 0, 0, 640, 480, 0);
    int32_t x, y;
    // Port and view match one to one, so the halving from (400, 200) to (200, 100) comes from the
    // draw scale of 2 alone.
    ViewPort_MapWindowToRoom(0, 400, 200, &x, &y);
    EXPECT_EQ(x, 200);
    EXPECT_EQ(y, 100);
}

TEST_F(ViewPortTest, OverlappingPortsGoToTheHigherIndexAndZeroPortsAreSkipped)
{
    SetSurface(640, 480, false);
    EnterRoom();
    ViewPort_Set(0, -1, -1, 0, 0, 640, 480, 0, 0, 640, 480, 0);
    ViewPort_Set(1, -1, -1, 0, 0, 320, 240, 1000, 2000, 320, 240, 0);
    ViewPort_Set(2, -1, -1, 0, 0, 0, 240, 5000, 5000, 320, 240, 0);  // no width: skipped
    // This entry has the highest index and covers the whole window, but its target is surface 7
    // rather than -1, so window points must never resolve to it.
    ViewPort_Set(3, 7, -1, 0, 0, 640, 480, 9000, 9000, 640, 480, 0); // draws to a surface
    int32_t x, y;
    EXPECT_EQ(ViewPort_FindAtWindowPoint(10, 10), 1);
    ViewPort_WindowToRoom(10, 10, &x, &y);
    EXPECT_EQ(x, 1010);
    EXPECT_EQ(y, 2010);
    // Through entry 1 this point would give (1400, 2300), outside that view's 1000 to 1320 by 2000
    // to 2240, so the search falls back to entry 0.
    EXPECT_EQ(ViewPort_FindAtWindowPoint(400, 300), 0);
    ViewPort_WindowToRoom(400, 300, &x, &y);
    EXPECT_EQ(x, 400);
    EXPECT_EQ(y, 300);

    m_room->views[1]->visible = 0; // a hidden room view is not searched
    EXPECT_EQ(ViewPort_FindAtWindowPoint(10, 10), 0);

    // 77 is a marker no mapping here would produce, so finding it afterwards proves the outputs
    // were not written.
    x = y = 77;
    ViewPort_WindowToRoomForView(2, 10, 10, &x, &y);
    EXPECT_EQ(x, 77) << "a zero-sized port leaves the outputs alone";
    ViewPort_WindowToRoomForView(4, 10, 10, &x, &y);
    EXPECT_EQ(y, 77) << "so does an inactive entry";
}

TEST_F(ViewPortTest, OffEveryPortTheLastMappingMadeStays)
{
    SetSurface(640, 480, false);
    EnterRoom();
    ViewPort_Set(0, -1, -1, 0, 0, 100, 100, 0, 0, 100, 100, 0);
    ViewPort_Set(1, -1, -1, 200, 200, 100, 100, 500, 500, 100, 100, 0);
    int32_t x, y;
    EXPECT_EQ(ViewPort_FindAtWindowPoint(600, 400), -1);
    // Entry 1 gives (900, 700), outside its view, and entry 0 then gives (600, 400), also outside.
    // The search runs from high to low index, so the result of entry 0 is what remains.
    ViewPort_WindowToRoom(600, 400, &x, &y); // mapped through 1, then through 0
    EXPECT_EQ(x, 600);
    EXPECT_EQ(y, 400);
}

TEST_F(ViewPortTest, WithoutAScreenViewTheRoomFillsTheShownArea)
{
    SetWindow(1280, 720);
    SetSurface(640, 480, true);
    EnterRoom(1000, 500);
    ViewPort_Set(0, 3, -1, 0, 0, 640, 480, 0, 0, 640, 480, 0); // to a surface only
    int32_t x, y;
    // The shown area is 960 x 720 from x = 160. Each axis stretches on its own: 480 / 960 * 1000 =
    // 500 and 360 / 720 * 500 = 250.
    ViewPort_WindowToRoom(160 + 480, 360, &x, &y);
    EXPECT_EQ(x, 500);
    EXPECT_EQ(y, 250);
    EXPECT_EQ(ViewPort_FindAtWindowPoint(640, 360), -1);

    // Every shown view has a zero port: the same room-size mapping.
    ViewPort_Set(1, -1, -1, 0, 0, 0, 0, 0, 0, 640, 480, 0);
    // Reset so that the earlier 500 and 250 cannot pass for a fresh result.
    x = y = -5;
    ViewPort_WindowToRoom(160 + 480, 360, &x, &y);
    EXPECT_EQ(x, 500);
    EXPECT_EQ(y, 250);
}

TEST_F(ViewPortTest, WithoutARoomTheWindowPositionIsTheRoomPosition)
{
    SetWindow(1280, 720);
    SetSurface(640, 480, true);
    ViewPort_Set(0, -1, -1, 0, 0, 640, 480, 0, 0, 640, 480, 0);
    int32_t x, y;
    // Only the bar of 160 is subtracted, 200 - 160 = 40; the 1.5 display scale is not divided out.
    ViewPort_WindowToRoom(200, 30, &x, &y);
    EXPECT_EQ(x, 40) << "less the letter box";
    EXPECT_EQ(y, 30);
    EXPECT_EQ(ViewPort_FindAtWindowPoint(200, 30), -1);
    Mouse(2, 200, 30);
    EXPECT_EQ(Mouse_GetRoomX(2), 200) << "the mouse reads the plain window position";
    EXPECT_EQ(Mouse_GetRoomY(2), 30);
}

TEST_F(ViewPortTest, TinyAnglesAreNotRotations)
{
    SetSurface(100, 100, false);
    SetWindow(100, 100);
    EnterRoom();
    int32_t x, y;
    // Window to room: below 0.0001 degrees the rotation is ignored.
    ViewPort_Set(0, -1, -1, 0, 0, 100, 100, 0, 0, 100, 100, 0.00005f);
    ViewPort_MapWindowToRoom(0, 75, 50, &x, &y);
    EXPECT_EQ(x, 75);
    EXPECT_EQ(y, 50);
    ViewPort_Set(0, -1, -1, 0, 0, 100, 100, 0, 0, 100, 100, 90.0f);
    // The turn is about the view's centre (50, 50): the offset (25, 0) becomes (0, 25), giving
    // (50, 75).
    ViewPort_MapWindowToRoom(0, 75, 50, &x, &y);
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 75);

    // Room to window: below 0.01 degrees.
    ViewPort_Set(0, -1, -1, 0, 0, 200, 200, 0, 0, 100, 100, 0.005f);
    ViewPort_RoomToWindow(0, &x, &y, 10, 20);
    EXPECT_EQ(x, 20);
    EXPECT_EQ(y, 40);
    ViewPort_Set(0, -1, -1, 0, 0, 200, 200, 0, 0, 100, 100, 90.0f);
    // The offset from the centre, (-40, -30), turns the opposite way to (-30, 40). That is (20,
    // 90) in the view, doubled by the port to (40, 180).
    ViewPort_RoomToWindow(0, &x, &y, 10, 20);
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 180);
    // ... and back: the two mappings are inverse.
    SetSurface(200, 200, false);
    // Window and surface must both match the 200 x 200 port, so that the window point fed back is
    // the same port point RoomToWindow returned.
    SetWindow(200, 200);
    ViewPort_MapWindowToRoom(0, 40, 180, &x, &y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
}

TEST_F(ViewPortTest, RoomToWindowRoundsAndLeavesUnusableEntriesAtTheRoomPoint)
{
    int32_t x, y;
    // Rounded to nearest, where truncation would give 10. The window-to-room direction drops the
    // fraction instead.
    ViewPort_RoomToWindow(0, &x, &y, 10.6f, -3.4f); // inactive
    EXPECT_EQ(x, 11);
    EXPECT_EQ(y, -3);
    // A zero view width would be a divisor in the scale, so the entry counts as unusable and the
    // room point comes back unchanged.
    ViewPort_Set(0, -1, -1, 50, 60, 200, 200, 0, 0, 0, 100, 0); // view of no width
    ViewPort_RoomToWindow(0, &x, &y, 10, 20);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    ViewPort_Set(0, -1, -1, 50, 60, 200, 200, 100, 100, 100, 100, 0);
    // x: (110 - 100) * 2 + 50 = 70. y: (120 - 100) * 2 + 60 = 100.
    ViewPort_RoomToWindow(0, &x, &y, 110, 120);
    EXPECT_EQ(x, 70);
    EXPECT_EQ(y, 100);
    ViewPort_RoomToWindow(32, &x, &y, 110, 120);
    EXPECT_EQ(x, 110);
}

// ---- Newer data: cameras --------------------------------------------------------------------

TEST_F(ViewPortTest, NewerDataMapsThroughTheCamerasMatrices)
{
    UseNewerData();
    SetSurface(640, 480, false);
    EnterRoom();
    // A camera looking at the room area centred on (500, 300), 320 x 240 wide.
    g_Fake.haveCamera = true;
    // Scale sits on the diagonal and translation in elements 12 to 14. The port maps to -1..1 on
    // each axis, so its top-left (0, 0) becomes 500 - 160 = 340 and 300 - 120 = 180.
    float inverse[16] = {160, 0, 0, 0, 0, 120, 0, 0, 0, 0, 1, 0, 500, 300, 0, 1};
    std::memcpy(g_Fake.invViewProj, inverse, sizeof(inverse));
    float forward[16] = {1.0f / 160, 0, 0, 0, 0, 1.0f / 120, 0, 0, 0, 0, 1, 0, -500.0f / 160, -300.0f / 120, 0, 1};
    std::memcpy(g_Fake.viewProj, forward, sizeof(forward));
    // The view rectangle is a mere 1 x 1, so correct results can only come from the camera's
    // matrices.
    ViewPort_Set(0, -1, 5, 0, 0, 640, 480, 0, 0, 1, 1, 0);
    int32_t x, y;
    ViewPort_MapWindowToRoom(0, 320, 240, &x, &y);
    EXPECT_EQ(x, 500);
    EXPECT_EQ(y, 300);
    ViewPort_MapWindowToRoom(0, 0, 0, &x, &y);
    EXPECT_EQ(x, 340);
    EXPECT_EQ(y, 180);
    // The reverse path: (580 - 500) / 160 = 0.5, and (0.5 + 1) / 2 * 640 = 480. Likewise y: 60 /
    // 120 = 0.5 gives 360.
    ViewPort_RoomToWindow(0, &x, &y, 580, 360);
    EXPECT_EQ(x, 480);
    EXPECT_EQ(y, 360);

    // The port search tests the surface point against the port, not the view.
    ViewPort_Set(1, -1, 5, 0, 0, 100, 100, 0, 0, 1, 1, 0);
    EXPECT_EQ(ViewPort_FindAtWindowPoint(50, 50), 1);
    EXPECT_EQ(ViewPort_FindAtWindowPoint(150, 50), 0);

    // A port whose camera is gone maps to its surface point.
    ViewPort_Set(0, -1, 6, 100, 100, 640, 480, 0, 0, 1, 1, 0);
    // The fake refuses camera 6, leaving just the offset into the port: 320 - 100 = 220 and 240 -
    // 100 = 140.
    ViewPort_MapWindowToRoom(0, 320, 240, &x, &y);
    EXPECT_EQ(x, 220);
    EXPECT_EQ(y, 140);
    ViewPort_RoomToWindow(0, &x, &y, 7, 8);
    EXPECT_EQ(x, 7) << "no camera: the room point stays";
    EXPECT_EQ(y, 8);
}

// ---- Ports at the ends of the int range ----------------------------------------------------

// A script may put a port at the lowest int: the point's offset into the
// port lies past the int range and the room point is held at its end.
TEST_F(ViewPortTest, APortAtTheLowestIntStillMapsAWindowPoint)
{
    // -2147483648 is a power of two, so the float holds it exactly.
    constexpr float kLowest = float(INT32_MIN);
    for (const bool newer : {false, true})
    {
        SCOPED_TRACE(newer ? "newer data, no camera" : "older data");
        if (newer)
            UseNewerData();
        SetSurface(640, 480, false);
        EnterRoom();
        ViewPort_Set(0, -1, -1, kLowest, 0, 640, 480, 0, 0, 640, 480, 0);
        ViewPort_Set(1, -1, -1, 0, kLowest, 640, 480, 0, 0, 640, 480, 0);
        int32_t x = 0, y = 0;
        // The offset 320 + 2147483648 is above INT32_MAX, and converting such a float to int32_t
        // unchecked is undefined in C++, so it has to be clamped first. The other axis must stay
        // unaffected.
        ViewPort_MapWindowToRoom(0, 320, 240, &x, &y);
        EXPECT_EQ(x, INT32_MAX);
        EXPECT_EQ(y, 240);
        ViewPort_MapWindowToRoom(1, 320, 240, &x, &y);
        EXPECT_EQ(x, 320);
        EXPECT_EQ(y, INT32_MAX);
        // Run by hand so the second round starts afresh, with the room deleted and the header
        // reset. The SetUp after it also pairs with the TearDown that the framework runs at the
        // end.
        TearDown();
        SetUp();
    }
}

// ---- GUI --------------------------------------------------------------------------------

TEST_F(ViewPortTest, WindowPointsScaleToTheGuiSize)
{
    SetWindow(640, 480);
    int32_t x, y;
    Window_ToGUI(100, 50, &x, &y);
    EXPECT_EQ(x, 100) << "an unset GUI size is the window size";
    EXPECT_EQ(y, 50);
    g_Fake.guiWidth = 320;
    g_Fake.guiHeight = 240;
    g_Fake.guiX = 10;
    g_Fake.guiY = 11;
    // The GUI offset is taken off before scaling: (101 - 10) * 320 / 640 = 45.5 and (50 - 11) *
    // 240 / 480 = 19.5, both truncated.
    Window_ToGUI(101, 50, &x, &y);
    EXPECT_EQ(x, 45);
    EXPECT_EQ(y, 19);
    // A zero window size cannot be divided by, so the scale is skipped and just the offset
    // applies: 101 - 10 = 91.
    SetWindow(0, 0);
    Window_ToGUI(101, 50, &x, &y);
    EXPECT_EQ(x, 91) << "a window of no size only moves the point";
}

} // namespace
