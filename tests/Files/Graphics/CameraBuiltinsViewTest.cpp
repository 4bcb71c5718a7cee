// The view built-ins over the current room's eight view slots: each reads and
// writes its own field of the slot, values are rounded, indexes outside 0..7
// mean view 0, and without a room the getters give their fixed answers and
// the setters change nothing.
#include "Files/Graphics/CameraBuiltins.h"
#include "Files/Graphics/ViewPort.h"
#include "Files/Room/Layer.h"
#include "Files/Room/Room.h"
#include "Files/Room/RoomViews.h"
#include "tests/Files/Graphics/CameraBuiltinsTestSupport.h"

#include <gtest/gtest.h>

namespace
{

using camerabuiltintest::CallReal;

// Tests here run with the camera built-ins freshly registered and no current room. A test that
// needs a room makes one on its own stack and points the current room at it, so the room that was
// current before has to be saved and put back.
class CameraBuiltinsViewTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        Builtin_FreeAll();
        Camera_RegisterBuiltins();
        m_savedRoom = Room_Current();
        m_savedIndex = Room_CurrentIndex();
        Room_SetCurrent(nullptr, -1);
    }

    void TearDown() override
    {
        Room_SetCurrent(m_savedRoom, m_savedIndex);
        Builtin_FreeAll();
    }

    CRoomRecord* m_savedRoom = nullptr;
    int32_t m_savedIndex = -1;
};

struct ViewFieldCase
{
    const char* getter;
    const char* setter;
    // A pointer to the field, so one loop can compare what a built-in did with the slot itself.
    // Visibility has no row in the table because it is a uint8_t and keeps a yes or no instead of
    // the rounded number.
    int32_t RoomView::*field;
};

const ViewFieldCase kIntegerFields[] = {
    {"view_get_xport", "view_set_xport", &RoomView::portX},
    {"view_get_yport", "view_set_yport", &RoomView::portY},
    {"view_get_wport", "view_set_wport", &RoomView::portWidth},
    {"view_get_hport", "view_set_hport", &RoomView::portHeight},
    {"view_get_surface_id", "view_set_surface_id", &RoomView::surface},
    {"view_get_camera", "view_set_camera", &RoomView::cameraId},
};

TEST_F(CameraBuiltinsViewTest, EachSetterWritesItsOwnFieldOfTheCurrentRoomsViewRounded)
{
    CRoomRecord room;
    Room_SetCurrent(&room, 0);
    int32_t value = 100;
    for (const ViewFieldCase& c : kIntegerFields)
    {
        // 100.5 rounds to the even 100, 101.5 to 102, ...
        const double written = value + 0.5;
        // The half goes to the even neighbour: 102 is written as 102.5 and stays 102, while 103 is
        // written as 103.5 and becomes 104. Over the six rows the stored values are 100, 102, 102,
        // 104, 104 and 106.
        const int32_t rounded = (value % 2 == 0) ? value : value + 1;
        EXPECT_EQ(CallReal(c.setter, Args{R(3), R(written)}), -1.0) << c.setter;
        EXPECT_EQ(room.views[3]->*c.field, rounded) << c.setter;
        EXPECT_EQ(CallReal(c.getter, Args{R(3)}), double(rounded)) << c.getter;
        ++value;
    }
    // No setter reached another field or another view.
    value = 100;
    // Walks the table in the same order from 100 again, so the expected values repeat. The check
    // after each write could not notice a later setter overwriting an earlier field.
    for (const ViewFieldCase& c : kIntegerFields)
    {
        EXPECT_EQ(room.views[3]->*c.field, (value % 2 == 0) ? value : value + 1) << c.getter;
        ++value;
    }
    // An untouched room supplies the default values, so the neighbouring views 2 and 4 can be
    // checked without writing those defaults out here.
    const CRoomRecord fresh;
    for (int32_t view : {2, 4})
    {
        for (const ViewFieldCase& c : kIntegerFields)
            EXPECT_EQ(room.views[view]->*c.field, fresh.views[view]->*c.field) << view << ' ' << c.getter;
    }
    // The room is a local, so the current-room pointer must be cleared before it goes out of
    // scope.
    Room_SetCurrent(nullptr, -1);
}

TEST_F(CameraBuiltinsViewTest, VisibleIsTheRoundedValueAboveZero)
{
    CRoomRecord room;
    Room_SetCurrent(&room, 0);
    const struct
    {
        double value;
        // Rounding comes before the comparison with zero, which is why 0.6 is visible and 0.5,
        // rounding to the even 0, is not. The cases share view 0 and alternate between 1 and 0, so
        // a write that did nothing would show.
        uint8_t visible;
    } cases[] = {{0.6, 1}, {0.4, 0}, {1.0, 1}, {-1.0, 0}, {2.5, 1}, {0.5, 0}};
    for (const auto& c : cases)
    {
        CallReal("view_set_visible", Args{R(0), R(c.value)});
        EXPECT_EQ(room.views[0]->visible, c.visible) << c.value;
        EXPECT_EQ(CallReal("view_get_visible", Args{R(0)}), double(c.visible)) << c.value;
    }
    Room_SetCurrent(nullptr, -1);
}

TEST_F(CameraBuiltinsViewTest, AnIndexOutsideZeroToSevenMeansViewZero)
{
    CRoomRecord room;
    Room_SetCurrent(&room, 0);
    // Different cameras in views 0 and 7 tell the fallback apart from clamping: index 8 must give
    // 5, where a clamp to the last view would give 9.
    room.views[0]->cameraId = 5;
    room.views[7]->cameraId = 9;
    EXPECT_EQ(CallReal("view_get_camera", Args{R(8)}), 5.0);
    EXPECT_EQ(CallReal("view_get_camera", Args{R(-1)}), 5.0);
    EXPECT_EQ(CallReal("view_get_camera", Args{R(7)}), 9.0);
    CallReal("view_set_wport", Args{R(100), R(321)});
    EXPECT_EQ(room.views[0]->portWidth, 321);
    Room_SetCurrent(nullptr, -1);
}

TEST_F(CameraBuiltinsViewTest, WithoutARoomGettersGiveFixedAnswersAndSettersDoNothing)
{
    EXPECT_EQ(CallReal("view_get_visible", Args{R(0)}), -1.0);
    EXPECT_EQ(CallReal("view_get_camera", Args{R(0)}), 0.0);
    for (const ViewFieldCase& c : kIntegerFields)
    {
        // The setters return -1 with a room as well, so this result does not tell whether anything
        // was stored.
        EXPECT_EQ(CallReal(c.setter, Args{R(0), R(12)}), -1.0) << c.setter;
        // The camera getter answers 0 without a room, checked above, while the other getters in
        // the table answer -1.
        if (c.field != &RoomView::cameraId)
        {
            EXPECT_EQ(CallReal(c.getter, Args{R(0)}), -1.0) << c.getter;
        }
    }
    EXPECT_EQ(CallReal("view_set_visible", Args{R(0), R(1)}), -1.0);
}

TEST_F(CameraBuiltinsViewTest, PortWritesReachTheViewPortsTheRoomRegisters)
{
    RoomLayers_ForceLayerSystem(0);
    CRoomRecord room;
    room.enableViews = 1;
    Room_SetCurrent(&room, 0);
    CallReal("view_set_visible", Args{R(1), R(1)});
    CallReal("view_set_xport", Args{R(1), R(10)});
    CallReal("view_set_yport", Args{R(1), R(20)});
    CallReal("view_set_wport", Args{R(1), R(200.4)});
    CallReal("view_set_hport", Args{R(1), R(150.6)});
    // The setters store into the room's view slot; this update carries the values on to the view
    // ports. Rounding has happened by then, so 200.4 arrives as 200 and 150.6 as 151.
    Room_UpdateViewsChecked();

    const ViewPortEntry& port = g_ViewPorts.entries[1];
    EXPECT_TRUE(port.active);
    EXPECT_EQ(port.portX, 10.0f);
    EXPECT_EQ(port.portY, 20.0f);
    EXPECT_EQ(port.portWidth, 200.0f);
    EXPECT_EQ(port.portHeight, 151.0f);

    // The view ports are global and the fixture does not reset them, so the entries made here are
    // removed before the next test.
    ViewPort_RemoveAll();
    Room_SetCurrent(nullptr, -1);
    RoomLayers_ForceLayerSystem(-1);
}

} // namespace
