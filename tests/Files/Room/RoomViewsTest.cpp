// Views without a GL context: legacy views following their instance, the
// view ports and the port scale, view cameras updated with the layer system
// on, the window size a room asks for, the views' world areas for the
// Outside View events, the cache of 2D camera states, and the GUI transform.
#include "Files/Room/RoomViews.h"

#include "Files/Graphics/Camera.h"
#include "Files/Graphics/Surface.h"
#include "Files/Graphics/ViewPort.h"
#include "Files/Graphics_API/CommonOpenGL/DebugOverlay.h"
#include "Files/Run/Frame.h"
#include "Files/Run/RoomTransition.h"
#include "Files/Run/Step.h"
#include "Files/Run/Wiring.h"
#include "Linux/X11DisplayState.h"
#include "tests/Files/Room/RoomFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{

using roomtest::Obj;

// Fixture shared by the tests here. It saves the globals they change and starts each one with no
// cameras, no ports, default view settings and a requested surface of 640 x 480. The table tests
// call TearDown and then SetUp after each case to get a fresh room, so the two must work as a pair
// any number of times within one test. State added to one of them needs its counterpart in the
// other.
class RoomViewsTest : public roomtest::RoomTest
{
  protected:
    void SetUp() override
    {
        RoomTest::SetUp();
        m_saved[0] = g_display.DeviceWidth;
        m_saved[1] = g_display.DeviceHeight;
        m_saved[2] = g_display.DisplayWidth;
        m_saved[3] = g_display.DisplayHeight;
        m_savedSettings = g_AppSurfaceSettings;
        m_savedFrame = g_FrameState.frameCount;
        m_savedStep = Step_Services();
        m_savedTransitions = RoomTransition_Services();
        g_CameraManager.Clear();
        g_CameraManager.SetFirstDynamicSlot(0);
        g_DefaultCameraId = kCameraNone;
        // The GUI settings, the port scale and the current view have no saved copy. They go back
        // to their defaults here and in TearDown, not to the values they had before.
        RoomViews_ResetSettings();
        ViewPort_RemoveAll();
        ViewPort_SetServices(nullptr);
        // The same size as the test room, so a test that needs a port scale other than one sets
        // its own request.
        g_AppSurfaceSettings.requestedWidth = 640;
        g_AppSurfaceSettings.requestedHeight = 480;
    }

    void TearDown() override
    {
        // The room goes first, so none is current while the cameras and ports it refers to are
        // cleared.
        Room_SetCurrent(nullptr, -1);
        g_CameraManager.Clear();
        g_CameraManager.SetFirstDynamicSlot(0);
        g_DefaultCameraId = kCameraNone;
        RoomViews_ResetSettings();
        ViewPort_RemoveAll();
        ViewPort_SetServices(nullptr);
        Surface_SetCameraServices(nullptr);
        Step_SetServices(&m_savedStep);
        RoomTransition_SetServices(&m_savedTransitions);
        g_display.DeviceWidth = m_saved[0];
        g_display.DeviceHeight = m_saved[1];
        g_display.DisplayWidth = m_saved[2];
        g_display.DisplayHeight = m_saved[3];
        g_AppSurfaceSettings = m_savedSettings;
        g_FrameState.frameCount = m_savedFrame;
        RoomTest::TearDown();
    }

    // Fills just the visible flag and the port. The view's rectangle, borders, speeds and target
    // keep the defaults of the game data, and the tests set them on the live RoomView once the
    // room has started.
    static GameDataRoomView View(bool visible, int32_t portX, int32_t portY, int32_t portWidth, int32_t portHeight)
    {
        GameDataRoomView view;
        view.visible = visible;
        view.portX = portX;
        view.portY = portY;
        view.portWidth = portWidth;
        view.portHeight = portHeight;
        return view;
    }

    // The current live room of a 640 x 480 room with these views.
    CRoomRecord* RoomWithViews(std::vector<GameDataRoomView> views, bool enable = true)
    {
        // Objects are loaded in the order obj, other, so object index 0 is "obj" and 1 is "other"
        // wherever a test places an instance or sets followedObject.
        GameDataRoom room = PlacedRoom("room", {});
        room.enableViews = enable;
        room.views = std::move(views);
        // EXPECT, not ASSERT: a fatal assertion returns without a value, which a function with a
        // return type can't do.
        EXPECT_TRUE(Load({Obj("obj"), Obj("other")}, {room}));
        return StartRoom(0);
    }

    CInstance* Place(CRoomRecord* room, int32_t object, float x, float y)
    {
        CInstance* instance = room->CreateInstance(object, x, y);
        Remember(room);
        return instance;
    }

    // In order: device width, device height, display width, display height. SetUp and TearDown
    // rely on the same indexes.
    int m_saved[4] = {};
    AppSurfaceSettings m_savedSettings = {};
    int64_t m_savedFrame = 0;
    StepServices m_savedStep = {};
    RoomTransitionServices m_savedTransitions = {};
};

// ---- Legacy following ------------------------------------------------------------------------

TEST_F(RoomViewsTest, ALegacyViewKeepsItsInstanceInsideItsBordersAtItsSpeed)
{
    // One axis of a following view: its start, size, border and speed, the target's position, the
    // room's length and the start expected after one update. A speed of -1 sets no limit, while 0
    // holds the view still.
    struct Case
    {
        const char* name;
        float view;
        float size;
        int32_t border;
        int32_t speed;
        float target;
        int32_t roomSize;
        float expected;
    };
    // The same numbers drive both axes: x against the room's width, y
    // against its height.
    const Case cases[] = {
        {"pushed right to keep the border", 0, 320, 32, -1, 500, 640, 212},
        {"the target's position is floored", 0, 320, 32, -1, 500.9f, 640, 212},
        {"clamped to the room's far edge", 0, 320, 32, -1, 630, 640, 320},
        {"at most the speed per step", 0, 320, 32, 4, 500, 640, 4},
        {"the speed limits a move back too", 100, 320, 32, 4, 110, 640, 96},
        {"a speed of 0 never moves", 100, 320, 32, 0, 600, 640, 100},
        {"inside the borders it stays", 100, 320, 32, -1, 200, 640, 100},
        {"centred when no wider than twice the border", 0, 64, 32, -1, 300, 640, 268},
        {"never before the room's start", 50, 320, 32, -1, 10, 640, 0},
        {"a view larger than the room ends before it", 0, 800, 0, -1, 100, 640, -160},
    };
    // The first row: the target at 500 plus the border of 32 gives 532, so a view of 320 must
    // start at 532 - 320 = 212. With the target at 630 that sum gives 342, which the room cuts to
    // 640 - 320 = 320. Moving back, 110 - 32 = 78 lies 22 below the start of 100, and a speed of 4
    // allows 96. For the view of 800 the far edge wins over the room's start: 640 - 800 = -160.
    for (const Case& c : cases)
    {
        CRoomRecord* room = RoomWithViews({View(true, 0, 0, 320, 240)});
        // The loaded room is 640 x 480. Making it square gives the vertical axis the same far
        // edge, so one expected number holds for both.
        room->width = c.roomSize;
        room->height = c.roomSize;
        RoomView* view = room->views[0];
        view->viewX = c.view;
        view->viewY = c.view;
        view->viewWidth = c.size;
        view->viewHeight = c.size;
        view->borderH = view->borderV = c.border;
        view->speedH = view->speedV = c.speed;
        view->followedObject = 1;
        Place(room, 1, c.target, c.target);

        Room_UpdateViews();
        EXPECT_FLOAT_EQ(view->viewX, c.expected) << c.name;
        EXPECT_FLOAT_EQ(view->viewY, c.expected) << c.name;
        // Drops this case's room and instances. Otherwise the next case could find an earlier
        // target of the same object first.
        TearDown();
        SetUp();
    }
}

TEST_F(RoomViewsTest, ALegacyViewFollowsOnlyALiveActiveTarget)
{
    CRoomRecord* room = RoomWithViews({View(true, 0, 0, 320, 240)});
    RoomView* view = room->views[0];
    view->viewWidth = 320;
    view->viewHeight = 240;
    view->borderH = view->borderV = 0;
    view->speedH = view->speedV = -1;
    // The instance to be skipped is created first, so a search that ignored its flag would stop
    // there and give 400 - 320 = 80 instead of 180.
    CInstance* marked = Place(room, 0, 400, 0);
    CInstance* second = Place(room, 0, 500, 0);
    CInstance* asleep = Place(room, 1, 600, 0);
    // The flags are set directly, which leaves both instances in the room for the search to come
    // across.
    marked->instanceFlags |= kInstanceFlagDestroyed;
    asleep->instanceFlags |= kInstanceFlagDeactivated;

    // An object follows its first instance not marked for deletion.
    view->followedObject = 0;
    Room_UpdateViews();
    EXPECT_FLOAT_EQ(view->viewX, 500 - 320) << "the second instance of the object";

    // An id names one instance; a deactivated one is not followed.
    view->viewX = 0;
    // followedObject takes either an object index or an instance id. If the sleeping instance were
    // followed, the view would move to 600 - 320 = 280.
    view->followedObject = asleep->id;
    Room_UpdateViews();
    EXPECT_FLOAT_EQ(view->viewX, 0);
    view->followedObject = second->id;
    Room_UpdateViews();
    EXPECT_FLOAT_EQ(view->viewX, 500 - 320);

    // No target, or an invisible view: nothing moves.
    view->viewX = 7;
    // -1 stands for no target. The start of 7 is a value that following would not give, so an
    // unwanted move shows up.
    view->followedObject = -1;
    Room_UpdateViews();
    EXPECT_FLOAT_EQ(view->viewX, 7);
    // Object 0 still has a live instance at 500, so the visible flag alone is what holds the view
    // back here.
    view->followedObject = 0;
    view->visible = 0;
    Room_UpdateViews();
    EXPECT_FLOAT_EQ(view->viewX, 7);
}

// ---- View ports and the port scale ------------------------------------------------------------

TEST_F(RoomViewsTest, TheVisibleViewsBecomeThePortsAndSetThePortScale)
{
    // The hidden view sits between two visible ones to show that ports keep the index of their
    // view: entry 1 stays empty and the third view goes to entry 2.
    CRoomRecord* room =
        RoomWithViews({View(true, 0, 0, 320, 240), View(false, 0, 0, 50, 50), View(true, 320, 0, 320, 240)});
    // Each value differs from its neighbours, so two fields swapped on the way to the port would
    // fail the comparison below.
    room->views[2]->viewX = 11;
    room->views[2]->viewY = 12;
    room->views[2]->viewWidth = 160;
    room->views[2]->viewHeight = 120;
    room->views[2]->angle = 30;
    room->views[2]->surface = 4;
    room->views[2]->cameraId = 9;
    // A port left over from an earlier frame goes.
    ViewPort_Set(1, -1, -1, 0, 0, 1, 1, 0, 0, 1, 1, 0);
    // The port scale is the requested size over the area the ports span: 1280 / 640 = 2 across and
    // 480 / 240 = 2 down.
    g_AppSurfaceSettings.requestedWidth = 1280;
    g_AppSurfaceSettings.requestedHeight = 480;

    Room_UpdateViews();
    // The count is of active ports, not one past the highest index: entries 0 and 2 give 2.
    EXPECT_EQ(g_ViewPorts.count, 2);
    EXPECT_EQ(g_ViewPorts.entries[0].active, 1);
    EXPECT_EQ(g_ViewPorts.entries[1].active, 0);
    const ViewPortEntry& e = g_ViewPorts.entries[2];
    ASSERT_EQ(e.active, 1);
    EXPECT_EQ((std::vector<float>{e.portX, e.portY, e.portWidth, e.portHeight, e.viewX, e.viewY, e.viewWidth,
                                  e.viewHeight, e.angle}),
              (std::vector<float>{320, 0, 320, 240, 11, 12, 160, 120, 30}));
    EXPECT_EQ(e.targetSurface, 4);
    EXPECT_EQ(e.camera, 9);
    // The ports span 640 x 240.
    EXPECT_FLOAT_EQ(g_RoomPortScale.x, 2.0f);
    EXPECT_FLOAT_EQ(g_RoomPortScale.y, 2.0f);
}

TEST_F(RoomViewsTest, WithoutAVisiblePortThePortScaleStaysOne)
{
    // The hidden view doesn't count and the visible one has a port of no size, so there is no span
    // to divide the requested size by.
    RoomWithViews({View(false, 0, 0, 320, 240), View(true, 10, 10, 0, 0)});
    // Starts away from one, so the update has to write the scale rather than leave it as it was.
    g_RoomPortScale = {3.0f, 3.0f};
    Room_UpdateViews();
    EXPECT_FLOAT_EQ(g_RoomPortScale.x, 1.0f);
    EXPECT_FLOAT_EQ(g_RoomPortScale.y, 1.0f);
    EXPECT_TRUE(std::isfinite(g_RoomPortScale.x));
}

TEST_F(RoomViewsTest, TheCheckedUpdateRemovesTheRoomPortsWhenViewsAreOff)
{
    CRoomRecord* room = RoomWithViews({View(true, 0, 0, 320, 240)}, false);
    // One port at an index the room has a view for and one at an index it has none for. With views
    // off both must go.
    ViewPort_Set(0, -1, -1, 0, 0, 1, 1, 0, 0, 1, 1, 0);
    ViewPort_Set(7, -1, -1, 0, 0, 1, 1, 0, 0, 1, 1, 0);
    Room_UpdateViewsChecked();
    EXPECT_EQ(g_ViewPorts.count, 0);

    // Changes the flag on the live room: the next checked update has to bring the port back
    // without a restart of the room.
    room->enableViews = 1;
    Room_UpdateViewsChecked();
    EXPECT_EQ(g_ViewPorts.count, 1);
    EXPECT_EQ(g_ViewPorts.entries[0].active, 1);
}

// ---- View cameras -------------------------------------------------------------------------------

TEST_F(RoomViewsTest, WithTheLayerSystemTheVisibleViewsCamerasFollowInstead)
{
    // From here on the view's camera does the following. Its numbers repeat the first row of the
    // legacy table, so the same 500 + 32 - 320 = 212 is expected, this time in the camera.
    RoomLayers_ForceLayerSystem(1);
    CRoomRecord* room = RoomWithViews({View(true, 0, 0, 320, 240), View(true, 0, 0, 320, 240)});
    room->views[0]->followedObject = 1; // the camera decides, not the view
    CInstance* target = Place(room, 1, 500, 100);
    CViewCamera* camera = g_CameraManager.CreateCamera();
    camera->SetViewWidth(320);
    camera->SetViewHeight(240);
    camera->SetBorderX(32);
    camera->SetBorderY(32);
    camera->SetSpeedX(-1);
    camera->SetSpeedY(-1);
    camera->SetTarget(target->id);
    room->views[0]->cameraId = camera->GetId();
    room->views[1]->cameraId = 77; // names no camera: skipped
    // An arbitrary value that neither view has as its index, so an update that failed to put the
    // old one back would be noticed.
    g_RoomCurrentView = 5;

    Room_UpdateViews();
    EXPECT_FLOAT_EQ(camera->GetViewX(), 212);
    EXPECT_FLOAT_EQ(room->views[0]->viewX, 0) << "the legacy rectangle is not followed";
    EXPECT_EQ(g_RoomCurrentView, 5) << "the current view is only set while a camera updates";
    EXPECT_EQ(g_ViewPorts.entries[0].camera, camera->GetId());
}

// ---- Window size --------------------------------------------------------------------------------

TEST_F(RoomViewsTest, TheWindowSizeFollowsThePortsOrTheRoomWithinTheDisplay)
{
    // A display of 0 x 0 sets no limit. The furthest edges are taken for each axis on its own: 100
    // + 320 = 420 comes from the second port and so does 200 + 100 = 300, while the hidden port of
    // 2000 adds nothing.
    struct Case
    {
        const char* name;
        bool views;
        std::vector<GameDataRoomView> ports;
        int display[2];
        int expected[2];
    };
    const Case cases[] = {
        {"a tiny port still asks for 8 x 8", true, {View(true, 0, 0, 4, 4)}, {0, 0}, {8, 8}},
        {"the furthest edges of the visible ports",
         true,
         {View(true, 0, 0, 320, 240), View(true, 100, 200, 320, 100), View(false, 0, 0, 2000, 2000)},
         {0, 0},
         {420, 300}},
        {"without views the room's size", false, {View(true, 0, 0, 4, 4)}, {0, 0}, {640, 480}},
        {"limited to the display", false, {}, {600, 400}, {600, 400}},
    };
    for (const Case& c : cases)
    {
        RoomWithViews(c.ports, c.views);
        g_display.DisplayWidth = c.display[0];
        g_display.DisplayHeight = c.display[1];
        // A size that no case expects, so a call that left the screen size alone could not pass.
        Gfx_SetScreenSize(1, 1);
        Room_ApplyWindowSize();
        int width = 0;
        int height = 0;
        Gfx_GetScreenSize(&width, &height);
        EXPECT_EQ(width, c.expected[0]) << c.name;
        EXPECT_EQ(height, c.expected[1]) << c.name;
        TearDown();
        SetUp();
    }
}

// A script may set any int port (view_xport, view_wport, ...): the edges
// are summed past the int range without overflow, and the window asks for
// no more than the display, or than the int range without one.
TEST_F(RoomViewsTest, PortsAScriptSetsPastTheIntRangeStillGiveAWindowSize)
{
    // In the first row the right edge is twice INT32_MAX and the bottom edge lies 90 past it, and
    // the display cuts both. In the second the right edge is 540 past INT32_MAX and there is no
    // display limit, so the width stops at INT32_MAX while the height stays an ordinary 480.
    struct Case
    {
        int32_t port[4]; // x, y, width, height
        int display[2];
        int expected[2];
    };
    const Case cases[] = {
        {{INT32_MAX, INT32_MAX - 10, INT32_MAX, 100}, {1024, 768}, {1024, 768}},
        {{INT32_MAX - 100, 0, 640, 480}, {0, 0}, {INT32_MAX, 480}},
    };
    for (const Case& c : cases)
    {
        // These cases have no name, so a failure is told apart by its port's x.
        SCOPED_TRACE(c.port[0]);
        // The room loads with an ordinary port, and the extreme values are written to the live
        // view afterwards, as a script would do.
        RoomView* view = RoomWithViews({View(true, 0, 0, 320, 240)})->views[0];
        view->portX = c.port[0];
        view->portY = c.port[1];
        view->portWidth = c.port[2];
        view->portHeight = c.port[3];
        g_display.DisplayWidth = c.display[0];
        g_display.DisplayHeight = c.display[1];
        Gfx_SetScreenSize(1, 1);
        Room_ApplyWindowSize();
        int width = 0;
        int height = 0;
        Gfx_GetScreenSize(&width, &height);
        EXPECT_EQ(width, c.expected[0]);
        EXPECT_EQ(height, c.expected[1]);
        TearDown();
        SetUp();
    }
}

// ---- World areas for the view events ---------------------------------------------------------

TEST_F(RoomViewsTest, AViewsWorldAreaComesFromItsRectangleOrItsCamera)
{
    CRoomRecord* room =
        RoomWithViews({View(true, 0, 0, 320, 240), View(true, 0, 0, 320, 240), View(false, 0, 0, 1, 1)});
    EXPECT_TRUE(RoomViews_Enabled(room));

    RoomView* plain = room->views[0];
    // A view that isn't turned is rounded to the nearest integer: 10.4 gives 10 and 20.6 gives 21,
    // and the far edges come to 110 and 71. The turned view below is truncated toward zero
    // instead, which makes -4.75 into -4 where a floor would give -5.
    plain->viewX = 10.4f;
    plain->viewY = 20.6f;
    plain->viewWidth = 100;
    plain->viewHeight = 50;
    StepViewArea area = {};
    ASSERT_TRUE(RoomViews_ViewArea(room, 0, &area));
    EXPECT_EQ((std::vector<int32_t>{area.left, area.top, area.right, area.bottom}),
              (std::vector<int32_t>{10, 21, 110, 71}));
    // quad tells a plain rectangle from an area worked out through a matrix. It is false here, and
    // true for the turned view and for the camera.
    EXPECT_FALSE(area.quad);

    // A quarter turn of a 100 x 50 view about its centre (60.25, 45.25):
    // corners at x 35.25 and 85.25, y -4.75 and 95.25, truncated.
    RoomView* turned = room->views[1];
    turned->viewX = 10.25f;
    turned->viewY = 20.25f;
    turned->viewWidth = 100;
    turned->viewHeight = 50;
    turned->angle = 90;
    ASSERT_TRUE(RoomViews_ViewArea(room, 1, &area));
    EXPECT_TRUE(area.quad);
    EXPECT_EQ((std::vector<int32_t>{area.left, area.top, area.right, area.bottom}),
              (std::vector<int32_t>{35, -4, 85, 95}));

    EXPECT_FALSE(RoomViews_ViewArea(room, 2, &area)) << "invisible";
    EXPECT_FALSE(RoomViews_ViewArea(room, 8, &area)) << "no such view";

    // With the layer system the camera's rectangle counts.
    RoomLayers_ForceLayerSystem(1);
    CViewCamera* camera = g_CameraManager.CreateCamera();
    camera->SetViewX(100.5f);
    camera->SetViewY(50.5f);
    camera->SetViewWidth(320);
    camera->SetViewHeight(240);
    // Marked stale on purpose, so the later check shows that asking for the area brought the
    // camera up to date.
    camera->MarkDirty();
    // The view keeps its own rectangle at 10.4, 20.6. The area must now start at 100, 50, which
    // shows that the camera's values replace it.
    plain->cameraId = camera->GetId();
    ASSERT_TRUE(RoomViews_ViewArea(room, 0, &area));
    EXPECT_TRUE(area.quad);
    EXPECT_FALSE(camera->IsDirty()) << "a stale camera is updated first";
    EXPECT_EQ((std::vector<int32_t>{area.left, area.top, area.right, area.bottom}),
              (std::vector<int32_t>{100, 50, 420, 290}));
}

// ---- The debug overlay's click space -----------------------------------------------------------

// The wired hook answers view 0's port size when the room uses views and
// view 0 is visible, else the room's own size, and nothing without a room.
TEST_F(RoomViewsTest, TheOverlaysClickSpaceIsViewZerosPortOrTheRoom)
{
    // Wiring replaces the whole table of services, so the hook is picked out and the table put
    // back at once, before an assertion can leave the test early.
    const DebugOverlayServices saved = DebugOverlay_Services();
    Wire_DebugOverlayServices();
    bool (*space)(int*, int*) = DebugOverlay_Services().clickSpaceSize;
    DebugOverlay_Services() = saved;
    ASSERT_NE(space, nullptr);
    int size[2] = {-1, -1};
    // Runs before the first RoomWithViews, while no room is current.
    EXPECT_FALSE(space(&size[0], &size[1])) << "no room";

    struct Case
    {
        const char* name;
        bool views;
        std::vector<GameDataRoomView> ports;
        int expected[2];
    };
    // A second visible view of 100 x 100 checks that it doesn't stand in for view 0 when that one
    // is hidden. The port's position of 10, 20 has no part in the size.
    const Case cases[] = {
        {"view 0's port", true, {View(true, 10, 20, 320, 200), View(true, 0, 0, 100, 100)}, {320, 200}},
        {"view 0 hidden: the room", true, {View(false, 0, 0, 320, 200), View(true, 0, 0, 100, 100)}, {640, 480}},
        {"views off: the room", false, {View(true, 0, 0, 320, 200)}, {640, 480}},
    };
    for (const Case& c : cases)
    {
        RoomWithViews(c.ports, c.views);
        ASSERT_TRUE(space(&size[0], &size[1])) << c.name;
        EXPECT_EQ(size[0], c.expected[0]) << c.name;
        EXPECT_EQ(size[1], c.expected[1]) << c.name;
        TearDown();
        SetUp();
    }
}

// ---- The camera-state cache -------------------------------------------------------------------

class ViewCameraCacheTest : public RoomViewsTest
{
  protected:
    static Matrix ViewOf(const CViewCamera* camera)
    {
        Matrix m;
        camera->GetViewMatrix(&m);
        return m;
    }
};

// The key of an entry is the rectangle and the angle, not the camera, so a second camera can take
// over what the first one built.
TEST_F(ViewCameraCacheTest, TwoViewsWithTheSameRectangleShareOneEntry)
{
    CViewCamera* first = g_CameraManager.CreateCamera();
    CViewCamera* second = g_CameraManager.CreateCamera();
    Camera_SetViewArea(first, 100, 50, 320, 240, 0);
    EXPECT_EQ(ViewCameraCache_CountUsed(), 1);
    Camera_SetViewArea(second, 100, 50, 320, 240, 0);
    EXPECT_EQ(ViewCameraCache_CountUsed(), 1);
    // A hit must still fill in the second camera: its rectangle and its matrices have to match
    // those of the camera that made the entry.
    EXPECT_FLOAT_EQ(second->GetViewX(), 100);
    EXPECT_FLOAT_EQ(second->GetViewHeight(), 240);
    const Matrix a = ViewOf(first);
    const Matrix b = ViewOf(second);
    for (int i = 0; i < kMatrixElements; ++i)
        EXPECT_FLOAT_EQ(a.m[i], b.m[i]) << i;
    // The inverse view holds the eye: the rectangle's centre.
    Matrix inverse;
    second->GetInvViewMatrix(&inverse);
    // 100 + 320 / 2 = 260, and 50 + 240 / 2 = 170 for the next element. Elements 12 to 14 hold the
    // translation.
    EXPECT_FLOAT_EQ(inverse.m[12], 260);
    EXPECT_FLOAT_EQ(inverse.m[13], 170);

    // Within the tolerance the entry is reused; beyond it a new one is made.
    Camera_SetViewArea(second, 100.000008f, 50, 320, 240, 0);
    // Near 100 a float moves in steps of about 0.0000076, so 100.000008f is the next value up. A
    // comparison for exact equality would have made a second entry.
    EXPECT_EQ(ViewCameraCache_CountUsed(), 1);
    EXPECT_NE(ViewCameraCache_Find(100, 50, 320, 240, 0), nullptr);
    Camera_SetViewArea(second, 100.01f, 50, 320, 240, 0);
    EXPECT_EQ(ViewCameraCache_CountUsed(), 2);
    EXPECT_EQ(ViewCameraCache_Find(100, 50, 320, 240, 45), nullptr) << "the angle counts";
}

// An entry's age is the frame count at its last use, so the test sets the frame count by hand
// instead of running frames.
TEST_F(ViewCameraCacheTest, AFullCacheReplacesTheLeastRecentlyUsedEntry)
{
    CViewCamera* camera = g_CameraManager.CreateCamera();
    for (int32_t i = 0; i < kViewCameraCacheSize; ++i)
    {
        // One frame per rectangle gives each entry its own stamp: rectangle 0 has 10, rectangle 1
        // has 11, and so on.
        g_FrameState.frameCount = 10 + i;
        Camera_SetViewArea(camera, float(i), 0, 320, 240, 0);
    }
    EXPECT_EQ(ViewCameraCache_CountUsed(), kViewCameraCacheSize);
    // Using rectangle 0 again makes rectangle 1 the oldest.
    g_FrameState.frameCount = 100;
    // A hit renews the stamp, here from 10 to 100. That leaves 11 as the lowest, so the new
    // rectangle at 999 takes the place of rectangle 1.
    Camera_SetViewArea(camera, 0, 0, 320, 240, 0);
    Camera_SetViewArea(camera, 999, 0, 320, 240, 0);
    EXPECT_EQ(ViewCameraCache_CountUsed(), kViewCameraCacheSize);
    EXPECT_NE(ViewCameraCache_Find(0, 0, 320, 240, 0), nullptr);
    EXPECT_EQ(ViewCameraCache_Find(1, 0, 320, 240, 0), nullptr);
    EXPECT_NE(ViewCameraCache_Find(2, 0, 320, 240, 0), nullptr);
    EXPECT_NE(ViewCameraCache_Find(999, 0, 320, 240, 0), nullptr);

    // Among equal stamps the lowest index goes first.
    ViewCameraCache_Clear();
    // The cache is emptied first because the frame count now goes back, and stamps left from the
    // first part would mix with the new ones.
    g_FrameState.frameCount = 7;
    // The loop runs one past the capacity. The last rectangle finds a full cache in which each
    // stamp is 7, and takes index 0, where rectangle 0 was.
    for (int32_t i = 0; i <= kViewCameraCacheSize; ++i)
        Camera_SetViewArea(camera, float(i), 0, 320, 240, 0);
    EXPECT_EQ(ViewCameraCache_Find(0, 0, 320, 240, 0), nullptr);
    EXPECT_NE(ViewCameraCache_Find(1, 0, 320, 240, 0), nullptr);
}

// Covers the path for cameras that are not simple 2D ones: the matrices are built for the camera
// itself and nothing goes into the cache.
TEST_F(ViewCameraCacheTest, APerspectiveCameraLooksAtTheRectangleFromItsWidthAway)
{
    CViewCamera* camera = g_CameraManager.CreateCamera();
    Matrix projection;
    Matrix_BuildPerspective(&projection, 1, 1, 1, 100);
    // This projection serves to make the camera a perspective one. Setting the view area replaces
    // it, and the comparison at the end reads the new one back.
    camera->SetProjMatrix(&projection);
    ASSERT_FALSE(camera->IsSimple2D());

    Camera_SetViewArea(camera, 100, 50, 320, 240, 0);
    EXPECT_EQ(ViewCameraCache_CountUsed(), 0);
    Matrix inverse;
    camera->GetInvViewMatrix(&inverse);
    EXPECT_NEAR(inverse.m[12], 260, 1e-3);
    EXPECT_NEAR(inverse.m[13], 170, 1e-3);
    // The eye stands in front of the rectangle's centre at a distance equal to its width, so a
    // width of 320 gives a z of -320.
    EXPECT_NEAR(inverse.m[14], -320, 1e-3);
    Matrix expected;
    // The projection depends on the shape of the rectangle, not its size: a width of 1 against 240
    // / 320 = 0.75, negated to flip the vertical axis.
    Matrix_BuildPerspective(&expected, 1, -(240.0f / 320.0f), kViewPerspectiveNear, kViewPerspectiveFar);
    camera->GetProjMatrix(&projection);
    for (int i = 0; i < kMatrixElements; ++i)
        EXPECT_FLOAT_EQ(projection.m[i], expected.m[i]) << i;
}

TEST_F(ViewCameraCacheTest, TheDefaultAreaGoesToTheDefaultCameraAndMakesItActive)
{
    CViewCamera* other = g_CameraManager.CreateCamera();
    // Another camera is active beforehand, so the null expected below shows that the call cleared
    // the active camera rather than that there was none.
    g_CameraManager.SetActiveCamera(other->GetId());
    Camera_SetDefaultViewArea(0, 0, 64, 32, 0);
    EXPECT_EQ(g_CameraManager.GetActiveCamera(), nullptr) << "without a default camera none is active";
    // Nothing is checked afterwards: the call passes by returning when it is given no camera.
    Camera_SetViewAreaChecked(nullptr, 0, 0, 64, 32, 0);

    Camera_CreateDefault();
    Camera_SetDefaultViewArea(5, 6, 64, 32, 0);
    CViewCamera* active = g_CameraManager.GetActiveCamera();
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active->GetId(), g_DefaultCameraId);
    EXPECT_FLOAT_EQ(active->GetViewX(), 5);
    EXPECT_FLOAT_EQ(active->GetViewWidth(), 64);
}

// ---- The GUI transform ----------------------------------------------------------------------

struct GUICase
{
    const char* name;
    // The window's size in pixels, which the test writes to the device size of g_display.
    int window[2];
    bool keepAspect;
    float surface[2]; // 0: no application surface
    GUISettings settings;
    float scales[2];
    // Measured from the window's centre, so a GUI that starts at the top left of a 640 x 480
    // window has -320, -240.
    float offsets[2];
    // The part of GUI space that the whole window shows, in GUI units. It reaches past the GUI
    // itself when there are bars at the sides.
    float bounds[4]; // left, top, right, bottom
    // A window point and the GUI point it maps to.
    float window0[2];
    float gui0[2];
};

// The case being run. The service table holds plain function pointers, whose lambdas can't capture
// anything, so they read the case from here.
GUICase g_GUICase = {};

// Answers just the questions about the application surface and the aspect ratio, from the current
// case. The other entries are null.
const ViewPortServices kGUIPorts = {
    [](AppSurfaceInfo* out)
    {
        *out = {true, g_GUICase.surface[0], g_GUICase.surface[1], 1.0f, 1.0f};
        // The info is filled in either way. The returned value is what says whether there is a
        // surface.
        return g_GUICase.surface[0] > 0;
    },
    nullptr,
    [] { return g_GUICase.keepAspect; },
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// A GUI of a set size without maximising. -1 leaves a side unset, so that it takes the window's
// size, which is not the same as a side of 0.
GUISettings Sized(int32_t width, int32_t height)
{
    return {width, height, false, kGUIOffsetUnset, kGUIOffsetUnset, 1, 1, 0, 0, 0};
}

// A GUI scaled by given factors instead of fitted to a size. The offsets are in window pixels: 10
// moves the left edge from -320 to -310 and makes the window's left edge -10 in GUI space.
GUISettings Maximised(float x, float y, float sx, float sy)
{
    return {-1, -1, true, x, y, sx, sy, 0, 0, 0};
}

TEST_F(RoomViewsTest, TheGUITransformMapsGUISpaceOntoTheShownWindow)
{
    // In the letterboxed case a surface of 640 x 480 fits a window of 1280 x 720 at the smaller of
    // 2 and 1.5. That makes it 960 wide with bars of (1280 - 960) / 2 = 160, so window point 160,
    // 0 is GUI point 0, 0. The left bar is 160 / 1.5 = 106.67 GUI units, rounded to -107 in the
    // bounds, and the right edge is 1120 / 1.5 = 746.67, rounded to 747.
    const GUICase cases[] = {
        {"unset: the window 1:1",
         {640, 480},
         false,
         {0, 0},
         Sized(-1, -1),
         {1, 1},
         {-320, -240},
         {0, 0, 640, 480},
         {100, 50},
         {100, 50}},
        {"a GUI half the window's size",
         {640, 480},
         false,
         {0, 0},
         Sized(320, 240),
         {2, 2},
         {-320, -240},
         {0, 0, 320, 240},
         {640, 480},
         {320, 240}},
        {"letterboxed into 960 x 720 of a 1280 x 720 window",
         {1280, 720},
         true,
         {640, 480},
         Sized(640, 480),
         {1.5f, 1.5f},
         {-480, -360},
         {-107, 0, 747, 480},
         {160, 0},
         {0, 0}},
        {"maximised without offsets",
         {640, 480},
         false,
         {0, 0},
         Maximised(kGUIOffsetUnset, kGUIOffsetUnset, 2, 4),
         {2, 4},
         {-320, -240},
         {0, 0, 320, 120},
         {64, 64},
         {32, 16}},
        {"maximised with offsets",
         {640, 480},
         false,
         {0, 0},
         Maximised(10, 20, 1, 1),
         {1, 1},
         {-310, -220},
         {-10, -20, 630, 460},
         {10, 20},
         {0, 0}},
    };
    for (const GUICase& c : cases)
    {
        // Must be set before the transform is computed, since the service callbacks read it. Each
        // pass overwrites the case, the window and the settings, so this loop needs no TearDown
        // and SetUp between cases.
        g_GUICase = c;
        ViewPort_SetServices(&kGUIPorts);
        g_display.DeviceWidth = c.window[0];
        g_display.DeviceHeight = c.window[1];
        g_GUISettings = c.settings;

        Matrix matrix;
        Matrix inverse;
        float scales[2] = {};
        float offsets[2] = {};
        GUI_ComputeMatrices(&matrix, &inverse, scales, offsets);
        EXPECT_FLOAT_EQ(scales[0], c.scales[0]) << c.name;
        EXPECT_FLOAT_EQ(scales[1], c.scales[1]) << c.name;
        EXPECT_FLOAT_EQ(offsets[0], c.offsets[0]) << c.name;
        EXPECT_FLOAT_EQ(offsets[1], c.offsets[1]) << c.name;
        // Elements 0, 5 and 10 are the scales on the diagonal, and 12 to 14 the translation.
        EXPECT_EQ(
            (std::vector<float>{matrix.m[0], matrix.m[5], matrix.m[10], matrix.m[12], matrix.m[13], matrix.m[14]}),
            (std::vector<float>{c.scales[0], c.scales[1], 1, c.offsets[0], c.offsets[1], kGUIDepth}))
            << c.name;
        Matrix product;
        Matrix_Multiply(&product, &matrix, &inverse);
        // In a 4 x 4 matrix stored as 16 elements the diagonal is 0, 5, 10 and 15, the multiples
        // of 5. The product must be the identity, which proves that the second matrix undoes the
        // first.
        for (int i = 0; i < kMatrixElements; ++i)
            EXPECT_NEAR(product.m[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-5) << c.name << " entry " << i;

        GUI_SetupTransform();
        const GUITransform& g = g_GUITransform;
        EXPECT_EQ((std::vector<float>{g.bounds.left, g.bounds.top, g.bounds.right, g.bounds.bottom}),
                  (std::vector<float>{c.bounds[0], c.bounds[1], c.bounds[2], c.bounds[3]}))
            << c.name;
        const Matrix& m = g.windowToGUI;
        // The point is a row vector multiplied from the left, so the translation is read from
        // elements 12 and 13. For the GUI of half the window's size, 640 * 0.5 + 0 = 320.
        const float gx = c.window0[0] * m.m[0] + c.window0[1] * m.m[4] + m.m[12];
        const float gy = c.window0[0] * m.m[1] + c.window0[1] * m.m[5] + m.m[13];
        EXPECT_NEAR(gx, c.gui0[0], 1e-3) << c.name;
        EXPECT_NEAR(gy, c.gui0[1], 1e-3) << c.name;
    }
}

TEST_F(RoomViewsTest, AGUISideOfNoSizeMapsOneToOne)
{
    g_display.DeviceWidth = 640;
    g_display.DeviceHeight = 480;
    // The width of 0 would mean dividing 640 by 0, so that side takes a scale of 1. The other side
    // is still computed as usual, 480 / 240 = 2.
    g_GUISettings = Sized(0, 240);
    GUI_SetupTransform();
    EXPECT_FLOAT_EQ(g_GUITransform.scaleX, 1.0f);
    EXPECT_FLOAT_EQ(g_GUITransform.scaleY, 2.0f);
    EXPECT_TRUE(std::isfinite(g_GUITransform.bounds.right));
}

// ---- Settings ----------------------------------------------------------------------------------

TEST_F(RoomViewsTest, TheRoomTablesResetPutsTheViewAndGUISettingsBack)
{
    const RoomServices saved = Room_Services();
    Wire_RoomServices();
    // Room_InitGlobals reaches the view settings through this hook, so the rest of the test means
    // something only if the wiring put it there.
    ASSERT_EQ(Room_Services().resetViewSettings, RoomViews_ResetSettings);
    CViewCamera* camera = g_CameraManager.CreateCamera();
    // Puts an entry into the camera cache, so the count of 0 expected below comes from the reset.
    // The settings that follow are moved off their defaults for the same reason.
    Camera_SetViewArea(camera, 1, 2, 3, 4, 0);
    g_GUISettings = Maximised(3, 4, 5, 6);
    g_RoomPortScale = {2, 3};
    g_RoomCurrentView = 4;

    Room_InitGlobals();
    EXPECT_EQ(g_GUISettings.width, -1);
    EXPECT_EQ(g_GUISettings.height, -1);
    EXPECT_FALSE(g_GUISettings.maximise);
    EXPECT_EQ(g_GUISettings.offsetX, kGUIOffsetUnset);
    EXPECT_EQ(g_GUISettings.scaleY, 1.0f);
    EXPECT_FLOAT_EQ(g_RoomPortScale.x, 1.0f);
    EXPECT_EQ(g_RoomCurrentView, 0);
    EXPECT_EQ(ViewCameraCache_CountUsed(), 0);
    Room_SetServices(&saved);
}

TEST_F(RoomViewsTest, EnablingTheApplicationSurfaceAgainRestoresTheSizeItHad)
{
    g_AppSurfaceSettings.enabled = true;
    g_AppSurfaceSettings.requestedWidth = 300;
    g_AppSurfaceSettings.requestedHeight = 200;
    // Disabling copies the requested size to the saved one, here 300 x 200.
    AppSurface_SetEnabled(false);
    EXPECT_FALSE(g_AppSurfaceSettings.enabled);
    EXPECT_EQ(g_AppSurfaceSettings.savedWidth, 300);
    // A request made while the surface is disabled. If the second call to disable it saved again,
    // savedWidth would become 640.
    g_AppSurfaceSettings.requestedWidth = 640;
    // Disabled twice: the size kept is still the enabled one.
    AppSurface_SetEnabled(false);
    EXPECT_EQ(g_AppSurfaceSettings.savedWidth, 300);
    AppSurface_SetEnabled(true);
    EXPECT_TRUE(g_AppSurfaceSettings.enabled);
    EXPECT_EQ(g_AppSurfaceSettings.savedHeight, 200);
}

} // namespace
