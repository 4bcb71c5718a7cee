// Cameras with rooms: the table the game-data load and room starts build
// (default camera, the views' cameras in room order, the live rooms'
// clones), room ends destroying clones but keeping a persistent room's,
// following instances and objects, and the camera scripts.
#include "Files/Code/RuntimeError.h"
#include "Files/Code/ScriptRef.h"
#include "Files/Code/SharedString.h"
#include "Files/Run/Event.h"
#include "Files/Run/RoomTransition.h"
#include "Files/Run/Wiring.h"
#include "tests/Files/Graphics/CameraTestSupport.h"
#include "tests/Files/Room/RoomFixture.h"

#include <gtest/gtest.h>

#include <new>

#include <string>
#include <vector>

using cameratest::Describe;
using cameratest::DumpTable;
using cameratest::DumpViewSlots;
using roomtest::Obj;

namespace
{

// Each test runs against the global g_CameraManager with the real camera hooks wired into the room
// fixture's service tables. The usual path is LoadTwoRooms, StartRoom, then RoomStartHook, and
// RoomEndHook for the way out; the table is then compared as dumped text. Camera ids depend on the
// order of creation, so an extra camera made early in a test shifts the ids expected after it. The
// manager, the default id, the current room and the service tables are process-wide, which is why
// SetUp and TearDown reset so much.
class CameraRoomTest : public roomtest::RoomTest
{
  protected:
    void SetUp() override
    {
        RoomTest::SetUp();
        // Taken before Wire_RoomTransitionServices replaces the table further down, so that
        // TearDown can put the earlier one back.
        m_savedTransitions = RoomTransition_Services();
        // Room ends take a different path without the layer system, so it is forced on here; one
        // test below turns it off after its room has started.
        RoomLayers_ForceLayerSystem(1);
        // A new table, as a process starts with: the capacity, which the
        // dumps show, outlives Clear().
        g_CameraManager.~CViewCameraManager();
        // Placement new rebuilds the manager in the same storage, so the global keeps its address.
        // It has to follow the destructor call directly, as nothing may use the manager between
        // the two.
        new (&g_CameraManager) CViewCameraManager();
        g_DefaultCameraId = kCameraNone;
        // Service tables are changed by copying the current one, replacing single members and
        // setting the copy, so the members not named here stay as they were.
        GameDataTableServices tables = GameData_TableServices();
        tables.startCamerasAndLayers = Camera_StartForLoad;
        GameData_SetTableServices(&tables);
        Wire_RoomTransitionServices();
        // The rooms' camera members as the wiring names them, over the
        // room fixture's own services.
        RoomServices rooms = Room_Services();
        rooms.cameraFromView = Camera_FromRoomView;
        rooms.cameraClone = Camera_CloneForRoom;
        rooms.cameraSetFirstDynamicSlot = Camera_SetFirstDynamicSlot;
        Room_SetServices(&rooms);
    }

    void TearDown() override
    {
        g_CameraManager.Clear();
        // Clear() leaves the first dynamic slot as it was, so it needs its own reset.
        g_CameraManager.SetFirstDynamicSlot(0);
        g_DefaultCameraId = kCameraNone;
        Room_SetCurrent(nullptr, -1);
        RoomTransition_SetServices(&m_savedTransitions);
        RoomTest::TearDown();
        // Cameras may hold values that point at this function object, so it goes only after
        // Clear() above has emptied the table. In tests that never call Method the pointer is null
        // and the delete does nothing.
        delete m_function;
    }

    // What the game-data load does before its chunk walk.
    static void StartLoad() { GameData_TableServices().startCamerasAndLayers(); }

    // One border and one speed serve both axes. A speed of -1 sets no limit on the movement, 0
    // holds the view still, and `follow` is an object index, an instance id or -1 for no target.
    static GameDataRoomView View(bool visible, int32_t x, int32_t y, int32_t w, int32_t h, int32_t border,
                                 int32_t speed, int32_t follow)
    {
        GameDataRoomView view;
        view.visible = visible;
        view.x = x;
        view.y = y;
        view.width = w;
        view.height = h;
        view.borderH = border;
        view.borderV = border;
        view.speedH = speed;
        view.speedV = speed;
        view.follow = follow;
        return view;
    }

    // Room 0: two views (the second invisible); room 1, persistent: one.
    void LoadTwoRooms()
    {
        // Has to come before Load: it clears the table and makes the default camera, which takes
        // id 0 and so leaves ids 1, 2 and 3 for the views.
        StartLoad();
        GameDataRoom first = PlacedRoom("first", {{0, 100001}});
        first.enableViews = true;
        first.views = {View(true, 0, 0, 320, 240, 32, -1, 0), View(false, 320, 0, 160, 120, 8, 4, -1)};
        GameDataRoom second = PlacedRoom("second", {});
        second.persistent = true;
        // This view follows an instance id while the first room's view follows object 0, so both
        // kinds of target pass through loading and cloning.
        second.views = {View(true, 10, 20, 200, 100, 0, -1, 100001)};
        ASSERT_TRUE(Load({Obj("obj")}, {first, second}));
    }

    // The hooks are called through the service table rather than directly, so a test also fails if
    // the wiring leaves one out.
    static void RoomStartHook(CRoomRecord* room) { RoomTransition_Services().camerasRoomStart(room); }
    static void RoomEndHook(CRoomRecord* room) { RoomTransition_Services().camerasRoomEnd(room); }

    // Makes the function object on the first call and reuses it after that. All values returned
    // within one test share it, so a second call with another handler also changes what the
    // earlier values run. The fixture owns the object; the value only points at it.
    RValue Method(ScriptRefNativeHandler handler)
    {
        if (m_function == nullptr)
            m_function = new CScriptRef(0, kRValueUnset);
        m_function->nativeHandler = handler;
        RValue value = RValue_MakeKind(kRValueObject);
        value.ptr = m_function;
        return value;
    }

    RoomTransitionServices m_savedTransitions = {};
    CScriptRef* m_function = nullptr;
};

// ---- The table across loading, room starts and room ends ---------------------------------------

constexpr const char* kLoadedTable = "capacity 4\n"
                                     "[0] 0: 0 0 0 0 a0 speed 0 0 border 0 0 target -1 scripts -1 -1 -1\n"
                                     "[1] 1: 0 0 320 240 a0 speed -1 -1 border 32 32 target 0 scripts -1 -1 -1\n"
                                     "[2] 2: 320 0 160 120 a0 speed 4 4 border 8 8 target -1 scripts -1 -1 -1\n"
                                     "[3] 3: 10 20 200 100 a0 speed -1 -1 border 0 0 target 100001 scripts -1 -1 -1\n";

TEST_F(CameraRoomTest, LoadingMakesTheDefaultCameraThenTheViewCamerasInRoomOrder)
{
    LoadTwoRooms();
    EXPECT_EQ(DumpTable(g_CameraManager), kLoadedTable);
    EXPECT_EQ(g_DefaultCameraId, 0);
    // Slot 3 already holds the last view camera. The search for a free slot starts there and moves
    // on, so the first clone of a room start lands in slot 4.
    EXPECT_EQ(g_CameraManager.GetFirstDynamicSlot(), 3);
    EXPECT_EQ(Room_Get(0)->views[0]->cameraId, 1);
    EXPECT_EQ(Room_Get(0)->views[1]->cameraId, 2);
    // The room data describes two views; a view slot without data has no camera.
    EXPECT_EQ(Room_Get(0)->views[2]->cameraId, kCameraNone);
    EXPECT_EQ(Room_Get(1)->views[0]->cameraId, 3);

    // A view's camera looks at the view's rectangle.
    Matrix inverse;
    g_CameraManager.GetSlot(3)->GetInvViewMatrix(&inverse);
    // The translation of the inverse view matrix is the point looked at, the middle of the
    // rectangle: 10 + 200 / 2 = 110 and 20 + 100 / 2 = 70.
    EXPECT_FLOAT_EQ(inverse.m[12], 110.0f);
    EXPECT_FLOAT_EQ(inverse.m[13], 70.0f);
}

TEST_F(CameraRoomTest, ALoadStartsAgainFromAClearedTable)
{
    LoadTwoRooms();
    // The first load left this at 3 and clearing the table does not change it. The second load
    // needs its search to begin at slot 0 again to give the same ids.
    g_CameraManager.SetFirstDynamicSlot(0); // as a first load would find it
    LoadTwoRooms();
    EXPECT_EQ(DumpTable(g_CameraManager), kLoadedTable);
}

TEST_F(CameraRoomTest, RoomStartClonesTheViewCamerasAndFillsTheViewSlots)
{
    LoadTwoRooms();
    CRoomRecord* live = StartRoom(0);
    RoomStartHook(live);

    // The loaded table is full at 4, so the first clone doubles it to 8 and slots 6 and 7 stay
    // free. "capacity 4" is 10 characters long, so the replace swaps just that text and keeps the
    // camera lines, which shows the templates unchanged.
    EXPECT_EQ(DumpTable(g_CameraManager),
              std::string(kLoadedTable).replace(0, 10, "capacity 8") +
                  "[4] 4: 0 0 320 240 a0 speed -1 -1 border 32 32 target 0 scripts -1 -1 -1 copy\n"
                  "[5] 5: 320 0 160 120 a0 speed 4 4 border 8 8 target -1 scripts -1 -1 -1 copy\n"
                  "[6] -\n"
                  "[7] -\n");
    // The live room's views name the clones, while the templates 1 and 2 keep their place for the
    // next start of the room.
    EXPECT_EQ(live->views[0]->cameraId, 4);
    EXPECT_EQ(live->views[1]->cameraId, 5);
    EXPECT_EQ(live->views[2]->cameraId, kCameraNone);
    EXPECT_EQ(DumpViewSlots(g_CameraManager), "0 4 5 -1 -1 -1 -1 -1 -1");
    ASSERT_NE(g_CameraManager.GetScriptInstance(), nullptr);
    EXPECT_EQ(g_CameraManager.GetScriptInstance()->id, 0);

    // The clone carries the template's matrices.
    Matrix a;
    Matrix b;
    g_CameraManager.GetSlot(1)->GetViewProjMatrix(&a);
    g_CameraManager.GetSlot(4)->GetViewProjMatrix(&b);
    // A tolerance of 0 asks for exact equality: the matrices are copied, not computed again.
    EXPECT_TRUE(cameratest::MatrixNear(b, a, 0.0f));
    EXPECT_FALSE(g_CameraManager.GetSlot(4)->IsDirty());
}

TEST_F(CameraRoomTest, RoomEndDestroysTheClonesOfAnOrdinaryRoomAndKeepsAPersistentRoomsClones)
{
    LoadTwoRooms();
    CRoomRecord* first = StartRoom(0);
    RoomStartHook(first);
    // Camera 4 is a clone that the room end destroys, so the active camera has to be dropped with
    // it; otherwise the manager would still point at a deleted camera.
    g_CameraManager.SetActiveCamera(4);
    RoomEndHook(first);
    // The slots are free again but the capacity stays at 8, as the table does not shrink.
    EXPECT_EQ(DumpTable(g_CameraManager),
              std::string(kLoadedTable).replace(0, 10, "capacity 8") + "[4] -\n[5] -\n[6] -\n[7] -\n");
    EXPECT_EQ(g_CameraManager.GetActiveCamera(), nullptr);
    EXPECT_EQ(DumpViewSlots(g_CameraManager), "-1 -1 -1 -1 -1 -1 -1 -1 -1");
    EXPECT_EQ(g_CameraManager.GetScriptInstance(), nullptr);

    // The persistent room's clone takes the freed slot 4 and stays.
    CRoomRecord* second = StartRoom(1);
    RoomStartHook(second);
    ASSERT_EQ(second->views[0]->cameraId, 4);
    RoomEndHook(second);
    EXPECT_EQ(Describe(g_CameraManager.GetSlot(4)),
              "4: 10 20 200 100 a0 speed -1 -1 border 0 0 target 100001 scripts -1 -1 -1 copy kept");

    // Coming back to it finds the same camera in its view slot.
    Room_SetCurrent(second, 1);
    // A second start of the same record makes no new clone: its view still names camera 4, which
    // was kept, and the view slot is filled with that id again.
    RoomStartHook(second);
    EXPECT_EQ(DumpViewSlots(g_CameraManager), "0 4 -1 -1 -1 -1 -1 -1 -1");
}

TEST_F(CameraRoomTest, WithoutTheLayerSystemARoomEndOnlyMarksTheViewCameras)
{
    LoadTwoRooms();
    CRoomRecord* second = StartRoom(1);
    RoomStartHook(second);
    // Switched off only after the room has started, so the clones are made in the usual way and
    // just the room end differs.
    RoomLayers_ForceLayerSystem(0);
    // A room copy that no view names. It has to survive this room end, while the camera named by
    // the persistent room's view is marked as kept. The script instance stays as well, unlike at a
    // room end with the layer system.
    CViewCamera* copy = g_CameraManager.CreateCamera();
    copy->SetRoomCopy(true);
    RoomEndHook(second);
    EXPECT_EQ(g_CameraManager.FindCamera(copy->GetId()), copy);
    EXPECT_TRUE(g_CameraManager.FindCamera(second->views[0]->cameraId)->IsKept());
    EXPECT_NE(g_CameraManager.GetScriptInstance(), nullptr);
}

TEST_F(CameraRoomTest, DestroyingAViewCameraRefreshesTheViewSlots)
{
    LoadTwoRooms();
    CRoomRecord* live = StartRoom(0);
    RoomStartHook(live);
    // Camera 5 belongs to the live room's second view. Its view slot has to change to -1 at once,
    // without waiting for another room start.
    g_CameraManager.DestroyCamera(5);
    EXPECT_EQ(DumpViewSlots(g_CameraManager), "0 4 -1 -1 -1 -1 -1 -1 -1");
    EXPECT_EQ(Camera_Get(5), nullptr);
    EXPECT_EQ(Camera_Get(4), g_CameraManager.GetSlot(4));
}

TEST_F(CameraRoomTest, ACloneCopiesEverythingButTheDirtyFlagAndBecomesARoomCopy)
{
    StartLoad();
    // StartLoad made the default camera with id 0, so the source gets id 1 and its clone id 2, the
    // number that opens the description below.
    CViewCamera* source = g_CameraManager.CreateCamera();
    source->SetViewX(5);
    source->SetViewY(6);
    source->SetViewWidth(70);
    source->SetViewHeight(80);
    source->SetViewAngle(12);
    source->SetSpeedX(1);
    source->SetSpeedY(2);
    source->SetBorderX(3);
    source->SetBorderY(4);
    source->SetTarget(9);
    source->SetKept(true);
    const RValue begin = RValue_MakeReal(2);
    const RValue method = Method([](RValue&, CInstance*, CInstance*, int32_t, RValue*) {});
    source->SetBeginScript(&begin);
    source->SetEndScript(&method);
    // No rotation and a translation of (-3, -4, 5), so the inverse that the clone must carry has
    // +3 in m[12].
    const Matrix view = cameratest::MakeMatrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -3, -4, 5, 1});
    source->SetViewMatrix(&view);
    // Done last so that the source is surely dirty when it is cloned; the clean clone then shows
    // that this one flag is not copied.
    source->MarkDirty();

    const CViewCamera* clone = g_CameraManager.CloneCamera(source->GetId());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(Describe(clone), "2: 5 6 70 80 a12 speed 1 2 border 3 4 target 9 scripts 2 method -1 copy kept");
    // The clone refers to the same function object; the function itself is not duplicated.
    EXPECT_EQ(clone->GetEndScript()->ptr, m_function);
    EXPECT_FALSE(clone->IsDirty());
    Matrix copied;
    clone->GetInvViewMatrix(&copied);
    EXPECT_FLOAT_EQ(copied.m[12], 3.0f);
    // No camera has id 40, so there is nothing to clone and the result is null.
    EXPECT_EQ(g_CameraManager.CloneCamera(40), nullptr);
}

TEST_F(CameraRoomTest, TheGraphicsHooksReadCurrentMatricesAndTheActiveCamera)
{
    CViewCamera* camera = g_CameraManager.CreateCamera();
    camera->SetViewWidth(200);
    camera->SetViewHeight(100);
    camera->MarkDirty();
    float m[16] = {};
    ASSERT_TRUE(Camera_InvViewProjOf(camera->GetId(), m));
    EXPECT_FALSE(camera->IsDirty()); // rebuilt before it was read
    // For a view 200 wide at x 0, the inverse scales by half the width, 200 / 2 = 100, and moves
    // to the middle, 0 + 200 / 2 = 100. The forward matrix below scales by 2 / 200 = 0.01.
    EXPECT_FLOAT_EQ(m[0], 100.0f);
    EXPECT_FLOAT_EQ(m[12], 100.0f);
    ASSERT_TRUE(Camera_ViewProjOf(camera->GetId(), m));
    EXPECT_FLOAT_EQ(m[0], 0.01f);
    // An id without a camera and kCameraNone both make the hooks return false, so a caller has to
    // check the result before using the matrix.
    EXPECT_FALSE(Camera_InvViewProjOf(camera->GetId() + 1, m));
    EXPECT_FALSE(Camera_ViewProjOf(kCameraNone, m));

    float view[5] = {};
    float viewMatrix[16] = {};
    float projMatrix[16] = {};
    // Without an active camera there is no state to read, and the question whether it is not 2D is
    // answered with false.
    EXPECT_FALSE(Camera_GetActiveState(view, viewMatrix, projMatrix));
    EXPECT_FALSE(Camera_ActiveIsNot2D());
    camera->SetViewX(7);
    camera->SetViewAngle(5);
    g_CameraManager.SetActiveCamera(camera->GetId());
    ASSERT_TRUE(Camera_GetActiveState(view, viewMatrix, projMatrix));
    // The five floats are x, y, width, height and angle. Y was never set and is still 0.
    EXPECT_EQ(std::vector<float>(view, view + 5), (std::vector<float>{7, 0, 200, 100, 5}));
    // Still the middle from before x became 7. The setters alone do not mark the camera dirty, so
    // the matrices stay as last built; a rebuild would give -107 here, leaving the angle aside.
    EXPECT_FLOAT_EQ(viewMatrix[12], -100.0f);
    EXPECT_FLOAT_EQ(projMatrix[0], 0.01f);
}

// ---- Following ---------------------------------------------------------------------------------

class CameraFollowTest : public CameraRoomTest
{
  protected:
    void SetUp() override
    {
        CameraRoomTest::SetUp();
        // The clamps in the tests below rest on this size: a 320 x 240 view can move to x = 640 -
        // 320 = 320 and y = 480 - 240 = 240 at most.
        GameDataRoom room = PlacedRoom("room", {});
        room.width = 640;
        room.height = 480;
        ASSERT_TRUE(Load({Obj("obj"), Obj("other")}, {room}));
        m_room = StartRoom(0);
    }

    // A 320 x 240 camera at (x, 0) following `target`.
    static CViewCamera* Follower(float x, float width, float border, float speed, int32_t target)
    {
        CViewCamera* camera = g_CameraManager.CreateCamera();
        camera->SetViewX(x);
        camera->SetViewWidth(width);
        camera->SetViewHeight(240);
        // Only the horizontal border is set; the vertical one keeps its default of 0 unless a test
        // changes it.
        camera->SetBorderX(border);
        camera->SetSpeedX(speed);
        camera->SetSpeedY(-1);
        camera->SetTarget(target);
        // Leaves the camera clean with matrices for its starting view, so a later change in them
        // comes from Update.
        camera->RebuildMatrices();
        return camera;
    }

    CRoomRecord* m_room = nullptr;
};

TEST_F(CameraFollowTest, TheViewKeepsTheInstanceInsideItsBordersAtItsSpeed)
{
    struct Case
    {
        const char* name;
        float viewX;
        float width;
        float border;
        float speed;
        float targetX;
        float expectedX;
    };
    // Pushed right, the view's x is target + border - width: 500 + 32 - 320 = 212. Pushed left, it
    // is target - border: 210 - 32 = 178. A target from 100 + 32 to 100 + 320 - 32 leaves the view
    // at 100. Clamping follows: 630 wants 342 and gets 320, 10 wants -22 and gets 0. For the 800
    // wide view the right edge wins over the left one, so it ends at 640 - 800 = -160. The speed
    // limits the step towards the wanted place.
    const Case cases[] = {
        {"centres when no wider than twice the border", 0, 64, 32, -1, 100, 68},
        {"pushed right to keep the border", 0, 320, 32, -1, 500, 212},
        {"the target's position is floored", 0, 320, 32, -1, 500.75f, 212},
        {"clamped to the room's right edge", 0, 320, 32, -1, 630, 320},
        {"pushed left to keep the border", 200, 320, 32, -1, 210, 178},
        {"stays while the target is inside the borders", 100, 320, 32, -1, 300, 100},
        {"clamped to the room's left edge", 100, 320, 32, -1, 10, 0},
        {"speed 0 never moves", 0, 320, 32, 0, 500, 0},
        {"speed 4 moves 4 to the right", 0, 320, 32, 4, 500, 4},
        {"speed 4 moves 4 to the left", 200, 320, 32, 4, 100, 196},
        {"a view wider than the room ends at a negative position", 0, 800, 32, -1, 300, -160},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CInstance* instance = m_room->CreateInstance(0, c.targetX, 100);
        ASSERT_NE(instance, nullptr);
        CViewCamera* camera = Follower(c.viewX, c.width, c.border, c.speed, instance->id);
        camera->Update();
        EXPECT_FLOAT_EQ(camera->GetViewX(), c.expectedX);
        // The target's y of 100 is inside the 240 high view, so nothing moves vertically.
        EXPECT_FLOAT_EQ(camera->GetViewY(), 0.0f);
        // The matrices follow the view at once.
        Matrix inverse;
        camera->GetInvViewMatrix(&inverse);
        EXPECT_FLOAT_EQ(inverse.m[12], c.expectedX + c.width / 2);
        EXPECT_FALSE(camera->IsDirty());
        g_CameraManager.DestroyCamera(camera->GetId());
        instance->instanceFlags |= kInstanceFlagDeactivated; // out of the later cases' way
    }
}

TEST_F(CameraFollowTest, VerticalFollowingUsesTheVerticalBorderSpeedAndRoomHeight)
{
    CInstance* instance = m_room->CreateInstance(0, 0, 470);
    CViewCamera* camera = Follower(0, 320, 0, -1, instance->id);
    camera->SetBorderY(16);
    camera->SetSpeedY(50);
    camera->Update();
    EXPECT_FLOAT_EQ(camera->GetViewY(), 50.0f); // wants 246, limited to 50
    // Steps of 50 pass 100, 150 and 200 and reach the clamp on the fourth update; the remaining
    // ones show that the view then rests there.
    for (int i = 0; i < 10; ++i)
        camera->Update();
    EXPECT_FLOAT_EQ(camera->GetViewY(), 240.0f); // clamped to 480 - 240
}

TEST_F(CameraFollowTest, AnObjectTargetFollowsItsFirstLiveActiveInstance)
{
    // Each candidate would give its own result: 600 leads to 312, 500 to 212, 400 to 112 and 20 to
    // 0. The view's x therefore tells which instance was followed. The target 0 given to Follower
    // is the object's index, not an instance id.
    CInstance* gone = m_room->CreateInstance(0, 600, 100);
    CInstance* asleep = m_room->CreateInstance(0, 500, 100);
    CInstance* live = m_room->CreateInstance(0, 400, 100);
    m_room->CreateInstance(0, 20, 100);
    gone->instanceFlags |= kInstanceFlagDestroyed;
    asleep->instanceFlags |= kInstanceFlagDeactivated;
    // Set so that the check at the end can show that following clears it on the instance it picks,
    // that is, it does not work from an outdated bounding box.
    live->instanceFlags |= kInstanceFlagBBoxDirty;
    CViewCamera* camera = Follower(0, 320, 32, -1, 0);
    camera->Update();
    EXPECT_FLOAT_EQ(camera->GetViewX(), 112.0f); // 400 + 32 - 320
    EXPECT_EQ(live->instanceFlags & kInstanceFlagBBoxDirty, 0u);
}

TEST_F(CameraFollowTest, TargetsThatNameNoLiveInstanceLeaveTheViewAlone)
{
    // Both instances stand at 500, where following would move the view to 212, so a view still at
    // 0 means the target was ignored.
    CInstance* marked = m_room->CreateInstance(0, 500, 100);
    marked->instanceFlags |= kInstanceFlagDestroyed;
    CInstance* asleep = m_room->CreateInstance(0, 500, 100);
    asleep->instanceFlags |= kInstanceFlagDeactivated;
    const int32_t targets[] = {
        kCameraNone, marked->id, asleep->id, 1 /* an object without instances */, 99999 /* no such object */,
        123456 /* no such instance */};
    for (int32_t target : targets)
    {
        SCOPED_TRACE(target);
        CViewCamera* camera = Follower(0, 320, 32, -1, target);
        camera->Update();
        EXPECT_FLOAT_EQ(camera->GetViewX(), 0.0f);
    }
}

TEST_F(CameraFollowTest, AnUpdateScriptReplacesFollowing)
{
    CInstance* instance = m_room->CreateInstance(0, 500, 100);
    CViewCamera* camera = Follower(0, 320, 32, -1, instance->id);
    const RValue script = RValue_MakeReal(3);
    camera->SetUpdateScript(&script);
    // The return value says whether a script is set, not whether it ran. Update relies on it to
    // choose between script and following, so the view stays at 0 here although nothing was
    // executed.
    EXPECT_TRUE(camera->RunUpdateScript()); // no script instance yet: a script all the same
    camera->Update();
    EXPECT_FLOAT_EQ(camera->GetViewX(), 0.0f);

    // The number -1 means no script. Following takes over again and moves the view to 500 + 32 -
    // 320 = 212.
    const RValue none = RValue_MakeReal(-1);
    camera->SetUpdateScript(&none);
    EXPECT_FALSE(camera->RunUpdateScript());
    camera->Update();
    EXPECT_FLOAT_EQ(camera->GetViewX(), 212.0f);
}

TEST_F(CameraFollowTest, UpdateRebuildsADirtyCameraEvenWithoutATarget)
{
    CViewCamera* camera = Follower(0, 320, 32, -1, kCameraNone);
    camera->SetViewX(50);
    camera->MarkDirty();
    camera->Update();
    EXPECT_FALSE(camera->IsDirty());
    Matrix inverse;
    camera->GetInvViewMatrix(&inverse);
    // The middle of the moved view: 50 + 320 / 2 = 210.
    EXPECT_FLOAT_EQ(inverse.m[12], 210.0f);
}

// ---- Scripts -----------------------------------------------------------------------------------

struct ScriptRun
{
    CInstance* self = nullptr;
    // Neither kCameraNone nor a possible camera id, so a script that did not run cannot pass the
    // comparison by accident.
    int32_t eventObject = -2;
    int32_t runs = 0;
};
// A native handler is a plain function without captured state, so what it sees has to be recorded
// in a global.
ScriptRun g_ScriptRun;

void RecordingScript(RValue&, CInstance* self, CInstance*, int32_t, RValue*)
{
    g_ScriptRun.self = self;
    // Read while the script runs, because the camera puts the previous event object back as soon
    // as the script returns.
    g_ScriptRun.eventObject = Event_GetContext().object;
    ++g_ScriptRun.runs;
}

TEST_F(CameraRoomTest, AMethodScriptRunsAsTheScriptInstanceWithTheCameraAsEventObject)
{
    StartLoad();
    Load({Obj("obj")}, {PlacedRoom("room", {})});
    CRoomRecord* live = StartRoom(0);
    // The room start creates the script instance that the scripts below must receive as self.
    RoomStartHook(live);
    CViewCamera* camera = g_CameraManager.CreateCamera();
    const RValue method = Method(RecordingScript);
    camera->SetBeginScript(&method);
    camera->SetEndScript(&method);
    camera->SetUpdateScript(&method);

    // 17 stands for an outer event's object. It differs from the camera's id, so both the switch
    // during a script and the return afterwards can be seen.
    Event_SetContext(EventContext{8, 0, 17});
    struct Step
    {
        const char* name;
        // The lambdas in the list capture nothing, which lets them convert to this plain function
        // pointer.
        void (*run)(CViewCamera*);
    };
    const Step steps[] = {
        {"begin", [](CViewCamera* c) { c->RunBeginScript(); }},
        {"end", [](CViewCamera* c) { c->RunEndScript(); }},
        {"update", [](CViewCamera* c) { EXPECT_TRUE(c->RunUpdateScript()); }},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        // Cleared for each step; otherwise the count and the values of the step before would carry
        // over.
        g_ScriptRun = ScriptRun{};
        step.run(camera);
        EXPECT_EQ(g_ScriptRun.runs, 1);
        EXPECT_EQ(g_ScriptRun.self, g_CameraManager.GetScriptInstance());
        EXPECT_EQ(g_ScriptRun.eventObject, camera->GetId());
        EXPECT_EQ(Event_GetContext().object, 17);
    }
    // The event context is global, so the 17 must not reach later tests.
    Event_ResetState();
}

TEST_F(CameraRoomTest, TheEventObjectComesBackWhenAScriptThrows)
{
    CViewCamera* camera = g_CameraManager.CreateCamera();
    const RValue method = Method([](RValue&, CInstance*, CInstance*, int32_t, RValue*)
                                 { RaiseRuntimeError("%s", "thrown by a camera script"); });
    camera->SetBeginScript(&method);
    Event_SetContext(EventContext{8, 0, 17});
    // The error has to pass through RunBeginScript to the caller, and the event object has to be
    // put back on that way out too, not just after a normal return.
    EXPECT_THROW(camera->RunBeginScript(), ZkVLSException);
    EXPECT_EQ(Event_GetContext().object, 17);
    Event_ResetState();
}

TEST_F(CameraRoomTest, ScriptSettersTakeNumbersAndMethodsAndRefuseAnythingElseByName)
{
    CViewCamera* camera = g_CameraManager.CreateCamera();
    struct Setter
    {
        const char* name;
        void (CViewCamera::*set)(const RValue*);
        const RValue* (CViewCamera::*get)() const;
    };
    const Setter setters[] = {
        {"camera_set_begin_script", &CViewCamera::SetBeginScript, &CViewCamera::GetBeginScript},
        {"camera_set_end_script", &CViewCamera::SetEndScript, &CViewCamera::GetEndScript},
        {"camera_set_update_script", &CViewCamera::SetUpdateScript, &CViewCamera::GetUpdateScript},
    };
    const RValue accepted[] = {RValue_MakeReal(4), RValue_MakeInt32(5), RValue_MakeInt64(6), RValue_MakeBool(true),
                               Method(RecordingScript)};
    RValue text = RValue_MakeUndefined();
    RValue_SetString(&text, "not a script");
    // Owned by the test and deleted at its end. That works because the setters refuse the value,
    // so no camera is left pointing at the object.
    auto* plain = new ZkObjectBase(0, kRValueUnset); // an object, but no function
    RValue object = RValue_MakeKind(kRValueObject);
    object.ptr = plain;
    const RValue refused[] = {text, RValue_MakeUndefined(), object, RValue_MakeKind(kRValueUnset)};

    for (const Setter& setter : setters)
    {
        SCOPED_TRACE(setter.name);
        for (const RValue& value : accepted)
        {
            (camera->*setter.set)(&value);
            // Comparing kinds shows that a number is stored as it came, without being turned into
            // a real first.
            EXPECT_EQ(RValue_Kind((camera->*setter.get)()), RValue_Kind(&value));
        }
        // A known good value goes in first, so the check after each refusal can show that a
        // refused value leaves the old script in place.
        const RValue keep = RValue_MakeReal(7);
        (camera->*setter.set)(&keep);
        for (const RValue& value : refused)
        {
            try
            {
                (camera->*setter.set)(&value);
                ADD_FAILURE() << "no error for kind " << RValue_Kind(&value);
            }
            catch (const ZkVLSException& e)
            {
                // The message starts with the script function's own name, so the setters must not
                // share one fixed text.
                EXPECT_EQ(std::string(e.Message()), std::string(setter.name) + " :: invalid script reference");
            }
            EXPECT_EQ(RValue_ToInt32((camera->*setter.get)()), 7);
        }
    }
    // Dropped only after the loops, since the list of refused values still uses the string until
    // then.
    RValue_DropRef(&text);
    delete plain;
}

} // namespace
