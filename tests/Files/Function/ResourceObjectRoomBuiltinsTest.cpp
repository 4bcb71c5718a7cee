// The object, room, path and script built-ins of the resource family: the
// parent relation and its inherited events, room settings and viewports,
// path editing geometry, and calling built-ins by id.
#include "tests/Files/Function/ResourceBuiltinCall.h"
#include "tests/Files/Run/InstanceCommandTestFixture.h"

#include "Files/Object/Object.h"
#include "Files/Path/Path.h"
#include "Files/Room/Room.h"

#include <cmath>

namespace
{
using namespace resourcebuiltins;
using commandtest::kObjA;
using commandtest::kObjB;
using commandtest::kObjChild;

// Checks the object, room, path and script built-ins by calling them by name and then reading the
// state back, through the matching query built-ins or straight from the object and room tables.
// Object tests first call LoadStandard for a small set of objects in which obj_child has obj_a as
// parent and obj_b has none. Room and path tests make their own items and use the index they are
// given. The script tests look ids up by name and use path built-ins as the functions to call,
// since their effect is easy to read back. kMissing is an index that none of them creates.
constexpr int32_t kMissing = 40;

class ResourceObjectRoomTest : public commandtest::CommandTest
{
  protected:
    void TearDown() override
    {
        // Frees the paths a test made, so they do not carry over into the next one, before the
        // base fixture takes down the rest.
        Path_FreeAll();
        commandtest::CommandTest::TearDown();
    }

    static int32_t IdOf(const char* name)
    {
        int32_t id = kFunctionIdNone;
        // EXPECT is used because ASSERT cannot return from a function that has a result. An
        // unknown name is reported here and the test goes on with the id as it stands.
        EXPECT_TRUE(Function_FindByName(name, &id)) << name;
        return id;
    }

    static RValue RealArray(std::initializer_list<double> values)
    {
        RValue array = RValue_MakeUndefined();
        // Begins as an empty array and grows by one push per value, so the element order is that
        // of the list. The finished array passes to the caller.
        RValue_MakeRealArray(&array, 0);
        for (double x : values)
        {
            const RValue v = RValue_MakeReal(x);
            RValue_ArrayPush(&array, &v);
        }
        return array;
    }

    // Looks in the event lists kept per event type and number, which are separate from an object's
    // own handlers; a change of parent has to update both.
    static bool ListHas(int32_t type, int32_t number, int32_t object)
    {
        const ObjectEventList* list = ObjectEventLists_Get(type, number);
        // The list may be null when there is none for the event, which counts as the object not
        // being in it.
        for (int32_t i = 0; list != nullptr && i < list->count; ++i)
            if (list->objects[i] == object)
                return true;
        return false;
    }

    static CObjectDefinition* Get(int32_t index) { return Object_Get(index); }

    ResourceRegistry m_registry;
};

// ---- Objects ----

TEST_F(ResourceObjectRoomTest, ObjectQueriesAndSetters)
{
    LoadStandard();
    EXPECT_EQ(Call("object_exists", Args{R(kObjB)}).Real(), 1.0);
    EXPECT_EQ(Call("object_exists", Args{R(kMissing)}).Real(), 0.0);
    EXPECT_EQ(Call("object_get_name", Args{R(kObjChild)}).Text(), "obj_child");
    // Queries on a missing object raise nothing: the name is a marker text, the parent -1 and the
    // solid flag 0.
    EXPECT_EQ(Call("object_get_name", Args{R(kMissing)}).Text(), "<undefined>");
    EXPECT_EQ(Call("object_get_parent", Args{R(kObjChild)}).Real(), kObjA);
    EXPECT_EQ(Call("object_get_parent", Args{R(kMissing)}).Real(), -1.0);
    EXPECT_EQ(Call("object_get_solid", Args{R(kMissing)}).Real(), 0.0);

    Call("object_set_sprite", Args{R(kObjB), R(77)}); // stored without a check
    EXPECT_EQ(Call("object_get_sprite", Args{R(kObjB)}).Real(), 77.0);
    Call("object_set_solid", Args{R(kObjB), R(1)});
    Call("object_set_visible", Args{R(kObjB), R(0)});
    EXPECT_EQ(Call("object_get_solid", Args{R(kObjB)}).Real(), 1.0);
    EXPECT_EQ(Call("object_get_visible", Args{R(kObjB)}).Real(), 0.0);
}

TEST_F(ResourceObjectRoomTest, AncestorWalkStartsAtTheParent)
{
    LoadStandard();
    EXPECT_EQ(Call("object_is_ancestor", Args{R(kObjChild), R(kObjA)}).Real(), 1.0);
    EXPECT_EQ(Call("object_is_ancestor", Args{R(kObjA), R(kObjChild)}).Real(), 0.0);
    // An object is not its own ancestor, because the walk begins one step up.
    EXPECT_EQ(Call("object_is_ancestor", Args{R(kObjChild), R(kObjChild)}).Real(), 0.0);
    EXPECT_EQ(Call("object_is_ancestor", Args{R(kMissing), R(kObjA)}).Real(), 0.0);
}

TEST_F(ResourceObjectRoomTest, SetParentRefusesMissingParentsAndCyclesWithoutChanges)
{
    LoadStandard();
    // obj_a under obj_child would close the loop obj_a, obj_child, obj_a, and a walk up the
    // parents would never end.
    EXPECT_EQ(Raises("object_set_parent", Args{R(kObjA), R(kObjChild)}), "Creating a cycle in the parent relation.");
    EXPECT_EQ(Raises("object_set_parent", Args{R(kObjChild), R(kMissing)}), "Setting a non-existing parent.");
    EXPECT_EQ(Get(kObjA)->parentIndex, -1);
    EXPECT_EQ(Get(kObjChild)->parentIndex, kObjA);
    // The inherited Create event is still there, so the refusal came before any events were
    // dropped.
    EXPECT_NE(Get(kObjChild)->FindEvent(kEventCreate, 0), nullptr);
    // Its own parent: nothing happens.
    Call("object_set_parent", Args{R(kObjB), R(kObjB)});
    // An object named as its own parent is ignored without an error, unlike the longer cycle
    // above.
    EXPECT_EQ(Get(kObjB)->parentIndex, -1);
}

TEST_F(ResourceObjectRoomTest, SetParentDropsInheritedEventsAndTakesTheNewOnes)
{
    LoadStandard();
    // Any negative index means no parent here: -5 was passed and -1 is stored.
    Call("object_set_parent", Args{R(kObjChild), R(-5)});
    EXPECT_EQ(Get(kObjChild)->parentIndex, -1);
    EXPECT_EQ(Get(kObjChild)->parent, nullptr);
    EXPECT_EQ(Get(kObjChild)->FindEvent(kEventCreate, 0), nullptr);
    // The event has to leave the list as well as the object, or the list would name an object that
    // has no handler for it.
    EXPECT_FALSE(ListHas(kEventCreate, 0, kObjChild));

    // A new parent's events come in, and the event lists the step walks
    // know the object has them now.
    Call("object_set_parent", Args{R(kObjChild), R(kObjB)});
    ASSERT_NE(Get(kObjChild)->FindEvent(kEventCreate, 0), nullptr);
    // An inherited handler keeps the index of the object it came from, which tells it apart from
    // one of the object's own.
    EXPECT_EQ(Get(kObjChild)->FindEvent(kEventCreate, 0)->ownerObjectIndex, kObjB);
    EXPECT_TRUE(ListHas(kEventCreate, 0, kObjChild));
    // The link is kept on both sides, so the new parent must gain the child and the old one must
    // lose it.
    EXPECT_EQ(Get(kObjB)->children.Find(kObjChild) != nullptr, true);
    EXPECT_EQ(Get(kObjA)->children.Find(kObjChild), nullptr);

    // obj_b keeps its own Create and gains obj_a's Clean-up.
    const CEventHandler* ownCreate = Get(kObjB)->FindEvent(kEventCreate, 0);
    Call("object_set_parent", Args{R(kObjB), R(kObjA)});
    EXPECT_EQ(Get(kObjB)->parent, Get(kObjA));
    // The same pointer as before shows that the object's own handler was kept, not replaced by an
    // equal one from the parent.
    EXPECT_EQ(Get(kObjB)->FindEvent(kEventCreate, 0), ownCreate);
    ASSERT_NE(Get(kObjB)->FindEvent(kEventCleanUp, 0), nullptr);
    EXPECT_EQ(Get(kObjB)->FindEvent(kEventCleanUp, 0)->ownerObjectIndex, kObjA);
    // obj_child now sits under obj_b and obj_b under obj_a, so the walk needs two steps to find
    // it.
    EXPECT_EQ(Call("object_is_ancestor", Args{R(kObjChild), R(kObjA)}).Real(), 1.0);
}

TEST_F(ResourceObjectRoomTest, ObjectAddDeleteAndTheDeprecatedAdd)
{
    LoadStandard();
    const int32_t added = int32_t(Call("object_add", Args{}).Real());
    EXPECT_EQ(Call("object_exists", Args{R(added)}).Real(), 1.0);
    EXPECT_EQ(Call("object_delete", Args{R(added)}).Real(), 1.0);
    EXPECT_EQ(Call("object_exists", Args{R(added)}).Real(), 0.0);
    // Deleting the same index again raises an error, while asking whether it exists just answers
    // 0.
    EXPECT_EQ(Raises("object_delete", Args{R(added)}), "Trying to delete non-existing object.");
    Call("object_event_add", Args{R(kObjA), R(0), R(0), S("x = 1")});
    EXPECT_EQ(m_console.text, "object_event_add :: deprecated function\n");
}

// ---- Rooms ----

TEST_F(ResourceObjectRoomTest, RoomSettingsAndViewports)
{
    const int32_t room = int32_t(Call("room_add", Args{}).Real());
    ASSERT_EQ(Call("room_exists", Args{R(room)}).Real(), 1.0);
    Call("room_set_width", Args{R(room), R(640.7)});
    Call("room_set_caption", Args{R(room), S("Level one")});
    Call("room_set_caption", Args{R(room), S("Level two")});
    Call("room_set_background_colour", Args{R(room), R(0x123456), R(1)});
    // The fraction is cut off, not rounded: 640.7 becomes 640, where rounding would give 641.
    EXPECT_EQ(Room_Get(room)->width, 640);
    // The caption is set twice so that the second text has to replace the first.
    EXPECT_STREQ(Room_Get(room)->caption, "Level two");
    EXPECT_EQ(Room_Get(room)->colour, 0x123456u);
    EXPECT_EQ(Room_Get(room)->showColour, 1);

    Call("room_set_viewport", Args{R(room), R(2), R(1), R(10), R(20), R(300), R(200)});
    // The five elements come back in the order they were set, without the room and the view:
    // visible, x, y, width, height.
    EXPECT_EQ(Call("room_get_viewport", Args{R(room), R(2)}).Reals(), (std::vector<double>{1, 10, 20, 300, 200}));
    // These are the values just outside the valid views 0 to 7. Setting them is ignored, and
    // reading them gives five zeroes and camera -1.
    for (const double view : {8.0, -1.0})
    {
        Call("room_set_viewport", Args{R(room), R(view), R(1), R(1), R(1), R(1), R(1)});
        EXPECT_EQ(Call("room_get_viewport", Args{R(room), R(view)}).Reals(), (std::vector<double>{0, 0, 0, 0, 0}));
        EXPECT_EQ(Call("room_get_camera", Args{R(room), R(view)}).Real(), -1.0);
    }
    EXPECT_EQ(Call("room_get_viewport", Args{R(kMissing), R(0)}).Reals(), (std::vector<double>{0, 0, 0, 0, 0}));
    // View 7 is the last valid one, the other side of the limit tested with 8 above.
    Call("room_set_camera", Args{R(room), R(7), R(12)});
    EXPECT_EQ(Call("room_get_camera", Args{R(room), R(7)}).Real(), 12.0);
}

TEST_F(ResourceObjectRoomTest, RoomAssignAndPlacementsOfMissingRooms)
{
    const int32_t room = int32_t(Call("room_add", Args{}).Real());
    // The two failures are told in different ways: assigning from a missing room raises an error,
    // while placing an instance in one answers -1.
    EXPECT_EQ(Raises("room_assign", Args{R(room), R(kMissing)}), "Error assigning a room.");
    EXPECT_EQ(Call("room_instance_add", Args{R(kMissing), R(0), R(0), R(0)}).Real(), -1.0);
    EXPECT_EQ(Call("room_get_name", Args{R(kMissing)}).Text(), "<undefined>");
    EXPECT_GT(Call("room_instance_add", Args{R(room), R(5), R(6), R(0)}).Real(), 0.0);
}

// ---- Paths ----

TEST_F(ResourceObjectRoomTest, PathRotateMirrorAndScaleAboutTheBoxCentre)
{
    const int32_t path = int32_t(Call("path_add", Args{}).Real());
    EXPECT_EQ(Call("path_get_name", Args{R(path)}).Text(), "__newpath" + std::to_string(path));
    Call("path_add_point", Args{R(path), R(0), R(0), R(100)});
    Call("path_add_point", Args{R(path), R(10), R(0), R(50)});
    // The box of (0,0) and (10,0) has its centre at (5,0). The first point lies 5 to the left of
    // it and a quarter turn puts it at (5,5); the second lies 5 to the right and ends at (5,-5).
    // The comparisons allow a small error because the turn is done in floating point.
    Call("path_rotate", Args{R(path), R(90)});
    EXPECT_NEAR(Call("path_get_point_x", Args{R(path), R(0)}).Real(), 5.0, 1e-4);
    EXPECT_NEAR(Call("path_get_point_y", Args{R(path), R(0)}).Real(), 5.0, 1e-4);
    EXPECT_NEAR(Call("path_get_point_x", Args{R(path), R(1)}).Real(), 5.0, 1e-4);
    EXPECT_NEAR(Call("path_get_point_y", Args{R(path), R(1)}).Real(), -5.0, 1e-4);
    // Turning moves the points but leaves their speeds alone.
    EXPECT_EQ(Call("path_get_point_speed", Args{R(path), R(1)}).Real(), 50.0);
    // A new path is closed: there and back.
    EXPECT_NEAR(Call("path_get_length", Args{R(path)}).Real(), 20.0, 1e-3);

    // With no points there is no box to take a centre from, so mirroring must cope with that and
    // leave the path empty.
    const int32_t empty = int32_t(Call("path_add", Args{}).Real());
    Call("path_mirror", Args{R(empty)});
    EXPECT_EQ(Call("path_get_number", Args{R(empty)}).Real(), 0.0);
}

TEST_F(ResourceObjectRoomTest, PathCopiesAndTheirErrors)
{
    const int32_t path = int32_t(Call("path_add", Args{}).Real());
    Call("path_add_point", Args{R(path), R(1), R(2), R(100)});
    const int32_t copy = int32_t(Call("path_duplicate", Args{R(path)}).Real());
    Call("path_append", Args{R(copy), R(path)});
    Call("path_append", Args{R(copy), R(kMissing)}); // adds nothing
    // One point came from the duplicate and one from the append; the missing path added none,
    // which makes 2.
    EXPECT_EQ(Call("path_get_number", Args{R(copy)}).Real(), 2.0);

    // Here the path being appended to is the missing one, which is an error, while a missing
    // source was passed over above. For path_assign a missing source is an error.
    EXPECT_EQ(Raises("path_append", Args{R(kMissing), R(path)}), "Appending to non-existing path.");
    EXPECT_EQ(Raises("path_duplicate", Args{R(kMissing)}), "Trying to duplicate non-existing path.");
    EXPECT_EQ(Raises("path_assign", Args{R(path), R(kMissing)}), "Error assigning a path.");
    EXPECT_EQ(Call("path_delete", Args{R(copy)}).Real(), 1.0);
    EXPECT_EQ(Raises("path_delete", Args{R(copy)}), "Trying to delete non-existing path.");
    // Queries on the deleted path raise nothing: the length is -1 and the closed flag 0.
    EXPECT_EQ(Call("path_get_length", Args{R(copy)}).Real(), -1.0);
    EXPECT_EQ(Call("path_get_closed", Args{R(copy)}).Real(), 0.0);
}

// ---- Scripts ----

TEST_F(ResourceObjectRoomTest, ScriptNamesOfIds)
{
    EXPECT_EQ(Call("script_get_name", Args{R(-3)}).Text(), "<undefined>");
    EXPECT_EQ(Call("script_get_name", Args{R(IdOf("path_rotate"))}).Text(), "path_rotate");
    // This id lies past the registered built-ins, which gives a different marker from the negative
    // id above.
    EXPECT_EQ(Call("script_get_name", Args{R(Builtin_Count() + 1)}).Text(), "<unknown>");
    // The id is in the range for scripts, but no script stands behind it.
    EXPECT_EQ(Call("script_exists", Args{R(kFunctionIdScriptBase + 3)}).Real(), 0.0);
}

TEST_F(ResourceObjectRoomTest, ScriptExecuteCallsABuiltinWithTheRemainingArguments)
{
    // The first argument is the id and is not passed on, so path_add runs with no arguments.
    const int32_t path = int32_t(Call("script_execute", Args{R(IdOf("path_add"))}).Real());
    ASSERT_EQ(Call("path_exists", Args{R(path)}).Real(), 1.0);
    Call("script_execute", Args{R(IdOf("path_add_point")), R(path), R(3), R(4), R(100)});
    // The 4 was the fourth argument of script_execute and the third of path_add_point, so reading
    // it back as y shows that the arguments moved down by one.
    EXPECT_EQ(Call("path_get_point_y", Args{R(path), R(0)}).Real(), 4.0);
    EXPECT_EQ(Raises("script_execute", Args{R(kFunctionIdScriptBase + 3)}), "Trying to execute non-existing script.");
    EXPECT_EQ(Raises("script_execute", Args{}), "script_execute() - wrong number of arguments");
}

TEST_F(ResourceObjectRoomTest, ScriptExecuteExtTakesTheArraySlice)
{
    const int32_t path = int32_t(Call("path_add", Args{}).Real());
    // A braced list of doubles does not accept an int variable, as that would be a narrowing
    // conversion, so the index is converted here first.
    const double p = path;
    // Elements 1..4 of six: path_add_point(path, 7, 8, 100).
    Call("script_execute_ext", Args{R(IdOf("path_add_point")), RealArray({99, p, 7, 8, 100, 55}), R(1), R(4)});
    ASSERT_EQ(Call("path_get_number", Args{R(path)}).Real(), 1.0);
    // The x of 7 and the speed of 100 pin down both ends of the slice: a shift by one would take
    // in the 99 or the 55.
    EXPECT_EQ(Call("path_get_point_x", Args{R(path), R(0)}).Real(), 7.0);
    EXPECT_EQ(Call("path_get_point_speed", Args{R(path), R(0)}).Real(), 100.0);
    // The whole array: four arguments.
    Call("script_execute_ext", Args{R(IdOf("path_add_point")), RealArray({p, 1, 2, 30})});
    EXPECT_EQ(Call("path_get_number", Args{R(path)}).Real(), 2.0);

    const int32_t id = IdOf("path_add_point");
    // The offset may equal the length, which selects nothing, so five elements allow 0 to 5 and
    // the first refused offset is 6.
    EXPECT_EQ(Raises("script_execute_ext", Args{R(id), RealArray({1, 2, 3, 4, 5}), R(6)}),
              "array base offset 6 is out of range 0..5");
    EXPECT_EQ(Raises("script_execute_ext", Args{R(id), RealArray({1}), R(-1)}), "array base offset -1 is out of range 0..1");
    EXPECT_EQ(Raises("script_execute_ext", Args{R(id)}), "script_execute_ext : argument 2 is not an array");
    EXPECT_EQ(Raises("script_execute_ext", Args{R(id), R(3)}), "script_execute_ext : argument 2 is not an array");
    // The offset is checked before the kind of the argument. A value that is no array counts as
    // length 0, so only offset 0 gets as far as the message about the array.
    EXPECT_EQ(Raises("script_execute_ext", Args{R(id), R(3), R(1)}), "array base offset 1 is out of range 0..0");
    // Too few elements for the built-in: its own count check fires, nothing is read past them.
    EXPECT_EQ(Raises("script_execute_ext", Args{R(id), RealArray({p, 1})}),
              "path_add_point() - wrong number of arguments");
}

} // namespace
