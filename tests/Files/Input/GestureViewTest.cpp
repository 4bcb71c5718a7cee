// Gesture positions in a room shown through scrolled, scaled views: room
// positions map through the view under the finger when the recogniser first
// tracks it, and GUI positions through the GUI transform.
#include "tests/Files/Input/GestureFixture.h"

#include "Files/Graphics/Camera.h"
#include "Files/Graphics/ViewPort.h"
#include "Files/Room/Room.h"
#include "Files/Room/RoomViews.h"

#include <gtest/gtest.h>

namespace
{

using namespace gesturetest;
using Subs = std::vector<int32_t>;

constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 480;

// Only the cameras are wired: the rest (no application surface, the back
// end's aspect setting, no GUI size) takes the defaults.
const ViewPortServices kCameraPorts = {nullptr, nullptr, nullptr, Camera_InvViewProjOf, Camera_ViewProjOf,
                                       nullptr, nullptr};

class GestureView : public GestureTest
{
  protected:
    void SetUp() override
    {
        GestureTest::SetUp();
        m_savedSize[0] = g_display.DeviceWidth;
        m_savedSize[1] = g_display.DeviceHeight;
        m_savedGuiSettings = g_GUISettings;
        m_savedGuiTransform = g_GUITransform;
        g_display.DeviceWidth = kWindowWidth;
        g_display.DeviceHeight = kWindowHeight;
        g_CameraManager.Clear();
        ViewPort_RemoveAll();
        ViewPort_SetServices(&kCameraPorts);
        m_room = new CRoomRecord();
        m_room->width = 2000;
        m_room->height = 2000;
        Room_SetCurrent(m_room, 0);
    }

    void TearDown() override
    {
        Room_SetCurrent(nullptr, -1);
        delete m_room;
        ViewPort_RemoveAll();
        ViewPort_SetServices(nullptr);
        g_CameraManager.Clear();
        g_GUISettings = m_savedGuiSettings;
        g_GUITransform = m_savedGuiTransform;
        g_display.DeviceWidth = m_savedSize[0];
        g_display.DeviceHeight = m_savedSize[1];
        GestureTest::TearDown();
    }

    // Room view `index` shows the room rectangle (x, y, w, h) in the window
    // rectangle (px, py, pw, ph) through a camera made from the view, as
    // the room drawer sets it up.
    void ShowView(int32_t index, float x, float y, float w, float h, int32_t px, int32_t py, int32_t pw, int32_t ph)
    {
        RoomView* view = m_room->views[index];
        view->visible = 1;
        view->viewX = x;
        view->viewY = y;
        view->viewWidth = w;
        view->viewHeight = h;
        view->portX = px;
        view->portY = py;
        view->portWidth = pw;
        view->portHeight = ph;
        view->surface = kViewPortScreenTarget;
        CViewCamera* camera = g_CameraManager.CreateCameraFromView(view);
        ASSERT_NE(camera, nullptr);
        view->cameraId = camera->GetId();
        ViewPort_Set(index, kViewPortScreenTarget, camera->GetId(), float(px), float(py), float(pw), float(ph), x, y,
                     w, h, 0.0f);
    }

    CRoomRecord* m_room = nullptr;
    int m_savedSize[2] = {};
    GUISettings m_savedGuiSettings = {};
    GUITransform m_savedGuiTransform = {};
};

// View 0: room (100, 50) + 320 x 240 on the window's left half at twice the
// size (window x -> room 100 + x / 2). View 1: room (1000, 1000) + 320 x 480
// on the right half at scale 1.
TEST_F(GestureView, RoomPositionsMapThroughTheScrolledViewUnderTheFinger)
{
    ShowView(0, 100, 50, 160, 240, 0, 0, 320, 480);
    ShowView(1, 1000, 1000, 320, 480, 320, 0, 320, 480);
    // A GUI of 320 x 240 over the 640 x 480 window: half a GUI unit a pixel.
    g_GUISettings.width = 320;
    g_GUISettings.height = 240;
    g_GUISettings.maximise = false;
    GUI_SetupTransform();
    LoadListener(AllSubs());

    struct Case
    {
        const char* name;
        int32_t windowX, windowY;
        double roomX, roomY;
        Subs tap; // the instance is in neither view at first
    };
    const Case cases[] = {
        {"left view", 24, 30, 112, 65, {64}},
        {"right view", 400, 100, 1080, 1100, {64}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Finger(0, c.windowX, c.windowY);
        EXPECT_TRUE(Step().empty());
        Lift(0);
        const std::vector<GestureRun> runs = Step();
        ASSERT_EQ(Numbers(runs), c.tap);
        const GestureRun& tap = runs[0];
        EXPECT_EQ(tap.data.at("rawposX"), c.windowX);
        EXPECT_EQ(tap.data.at("rawposY"), c.windowY);
        EXPECT_EQ(tap.data.at("posX"), c.roomX);
        EXPECT_EQ(tap.data.at("posY"), c.roomY);
        EXPECT_EQ(tap.data.at("viewstartposX"), c.roomX);
        EXPECT_EQ(tap.data.at("viewstartposY"), c.roomY);
        EXPECT_EQ(tap.data.at("guiposX"), c.windowX / 2.0);
        EXPECT_EQ(tap.data.at("guiposY"), c.windowY / 2.0);
        StepAt(m_now + 500000);
    }

    // The instance at room (110, 60): a tap on it in the left view (window
    // (24, 30) is room (112, 65)) reaches its instance event.
    Move(m_mapped[0], 110, 60);
    Finger(0, 24, 30);
    Step();
    Lift(0);
    EXPECT_EQ(Numbers(Step()), (Subs{0, 64}));
    StepAt(m_now + 500000);

    // A drag held still in the left view, then moved into the right one,
    // keeps mapping through the left view: window x 340 is room 100 + 170,
    // not 1000 + 20.
    Finger(0, 24, 30);
    Step();
    ASSERT_EQ(Numbers(StepAt(m_now + 200000)), (Subs{2, 66})); // held past the drag time
    Finger(0, 340, 40);
    const std::vector<GestureRun> runs = Step();
    ASSERT_EQ(Numbers(runs), (Subs{3, 67}));
    const GestureRun& moved = runs[0];
    EXPECT_EQ(moved.data.at("posX"), 270.0);
    EXPECT_EQ(moved.data.at("posY"), 70.0);
    EXPECT_EQ(moved.data.at("diffX"), 158.0); // from room x 112
    EXPECT_EQ(moved.data.at("diffY"), 5.0);   // 10 window pixels at half scale
    EXPECT_EQ(moved.data.at("rawdiffY"), 10.0);
    EXPECT_EQ(moved.data.at("guidiffY"), 5.0);
    EXPECT_EQ(moved.data.at("viewstartposX"), 112.0);
    EXPECT_EQ(moved.data.at("viewstartposY"), 65.0);
    Lift(0);
    Step();
}

} // namespace
