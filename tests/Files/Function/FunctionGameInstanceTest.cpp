// The instance, room and game rows of the game family, called by name as
// compiled code calls them, over a live room: argument reading (reals
// truncated for integers, truth above 0.5, defaults of the optional
// arguments), the results scripts see, and what too few arguments do.
#include "tests/Files/Function/GameBuiltinCall.h"
#include "tests/Files/Run/InstanceCommandTestFixture.h"

#include "Files/Room/Layer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using namespace commandtest;
using namespace gamebuiltins;

// Calls instance, room and game commands by name against the fixture's live room and checks both
// the answer and what the call left behind. The side effects are read from the room's active list,
// the instance flags, the recorded event units, the console text and g_run.RoomChangeCode. Error
// suppression is shared state: with it off, a failing command throws, and with it on, the same
// command returns a fallback value, so several tests switch it on halfway through. GameRoomRows
// builds on this fixture by adding three rooms and a play order for the room commands.
class GameInstanceRows : public CommandTest
{
  protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        LoadStandard();
    }

    // Walks the room's linked list of active instances and compares ids without truncating. The
    // result is nullptr when nothing matches, for example when a failed call's -1 is passed in, so
    // callers assert on it before reading any field.
    CInstance* ById(double id) const
    {
        for (CInstance* instance = m_room->activeFirst; instance != nullptr; instance = instance->roomNext)
        {
            if (instance->id == id)
                return instance;
        }
        return nullptr;
    }

    static bool Has(const std::vector<int>& units, int unit)
    {
        for (int u : units)
        {
            if (u == unit)
                return true;
        }
        return false;
    }

    // As a member it is constructed before SetUp runs and destroyed after TearDown, so it spans
    // the whole of each test.
    GameRegistry m_registry;
};

TEST_F(GameInstanceRows, CreateDepthTruncatesItsIntegersAndAnswersTheId)
{
    // Depth and object index are truncated toward zero: -3.9 becomes -3, not -4, and 1.9 becomes
    // 1, which selects kObjB. The position keeps its fractions.
    const RValue result = GameCall("instance_create_depth", Args{R(10.5), R(20.25), R(-3.9), R(1.9)});
    ASSERT_EQ(RValue_Kind(&result), kRValueReal);
    EXPECT_EQ(result.val, kFirstId);
    CInstance* instance = ById(result.val);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->objectIndex, kObjB);
    EXPECT_EQ(instance->depth, -3.0f);
    EXPECT_EQ(instance->x, 10.5f);
    EXPECT_EQ(instance->y, 20.25f);
    EXPECT_NE(instance->instanceFlags & kInstanceFlagCreated, 0u);
    // The order matters as well as the contents: the pre-create unit has to run before the Create
    // event.
    EXPECT_EQ(UnitsRunFor(instance), (std::vector<int>{kUnitPreCreateB, kUnitCreateB}));
}

TEST_F(GameInstanceRows, CreateDepthOfAMissingObjectRaisesOrAnswersMinusOne)
{
    // Errors are not suppressed yet, so the missing object surfaces as an exception whose text
    // ends in the object index.
    EXPECT_EQ(ThrownMessage(
                  [] {
                      GameCall("instance_create_depth", Args{R(0), R(0), R(0), R(kMissingObject)});
                  }),
              "Creating instance for non-existing object: 9");
    // With suppression on, the same call returns normally and its answer is -1. The setting stays
    // on for the short call below too.
    Error_SetSuppressed(true);
    EXPECT_EQ(RealOf(GameCall("instance_create_depth", Args{R(0), R(0), R(0), R(kMissingObject)})), -1.0);
    // Too few arguments: nothing is read past them, nothing is made.
    EXPECT_EQ(RealOf(GameCall("instance_create_depth", Args{R(0), R(0), R(0)})), -1.0);
    EXPECT_TRUE(ActiveIds().empty());
}

TEST_F(GameInstanceRows, CreateLayerWithAMissingLayerIdPrintsAndAnswersNoone)
{
    // An unknown numeric layer id takes a milder path than an unknown name: a console line and the
    // answer -4, with no exception.
    const RValue result = GameCall("instance_create_layer", Args{R(0), R(0), R(12345), R(kObjA)});
    EXPECT_EQ(RealOf(result), -4.0);
    EXPECT_EQ(m_console.text, "Specified layer does not exist\n");
    EXPECT_TRUE(ActiveIds().empty());
    // A string names the layer by name, and a missing name is an error.
    EXPECT_EQ(ThrownMessage(
                  [] {
                      GameCall("instance_create_layer", Args{R(0), R(0), S("Nowhere"), R(kObjA)});
                  }),
              "instance_create_layer :: specified layer \"Nowhere\" does not exist");
}

TEST_F(GameInstanceRows, ExistsNumberFindAndIdGetSeeOnlyTheRoomsInstances)
{
    // Creation order fixes the expected answers below: a is at room position 0, and among matches
    // for kObjA the child follows it at index 1.
    CInstance* a = Make(kObjA);
    CInstance* child = Make(kObjChild);
    CInstance* b = Make(kObjB);
    // Each case lists the arguments and the expected answer. kObjA matches a and its child, hence
    // a count of 2; an index of 1.9 truncates to 1 and finds the child, while index 2 is past the
    // last match and gives -4. Target -3 covers the three instances in the room. Negative indexes
    // give -4 and do not count from the end.
    const struct
    {
        const char* name;
        std::vector<double> args;
        double expected;
    } cases[] = {
        {"instance_exists", {double(a->id)}, 1},
        {"instance_exists", {kObjA + 0.7}, 1}, // object 0, with its child
        {"instance_exists", {kMissingObject}, 0},
        {"instance_exists", {-1}, 1},
        {"instance_number", {kObjA}, 2},
        {"instance_number", {-3}, 3},
        {"instance_number", {double(b->id)}, 1},
        {"instance_find", {kObjA, 1.9}, double(child->id)},
        {"instance_find", {kObjA, 2}, -4},
        {"instance_find", {kObjA, -1}, -4},
        {"instance_id_get", {0}, double(a->id)},
        {"instance_id_get", {-1}, -4},
        {"instance_id_get", {3}, -4},
    };
    for (const auto& c : cases)
    {
        std::vector<RValue> args;
        for (double v : c.args)
            args.push_back(R(v));
        // Instance a is passed as self, which is what target -1 resolves to in the instance_exists
        // case.
        EXPECT_EQ(RealOf(GameCall(c.name, a, Args(args))), c.expected) << c.name << " " << c.args[0];
    }
}

TEST_F(GameInstanceRows, DestroyDefaultsToSelfWithItsDestroyEvent)
{
    // Each form of the call below uses up one of these four, so every check starts from an
    // instance that is still alive.
    CInstance* self = Make(kObjA);
    CInstance* second = Make(kObjA);
    CInstance* third = Make(kObjA);
    CInstance* fourth = Make(kObjA);
    // Drops the runs recorded while the instances were made, so the lists compared below hold only
    // what destruction ran.
    ClearRuns();

    // No arguments: self, with the Destroy event.
    GameCall("instance_destroy", self, Args{});
    EXPECT_EQ(UnitsRunFor(self), (std::vector<int>{kUnitDestroy, kUnitCleanUp}));
    EXPECT_NE(self->instanceFlags & kInstanceFlagDestroyed, 0u);

    // One argument: that target, with the Destroy event.
    GameCall("instance_destroy", fourth, Args{R(second->id + 0.9)});
    EXPECT_EQ(UnitsRunFor(second), (std::vector<int>{kUnitDestroy, kUnitCleanUp}));
    EXPECT_EQ(fourth->instanceFlags & kInstanceFlagDestroyed, 0u);

    // Two: the flag is a truth value, true only above 0.5.
    GameCall("instance_destroy", fourth, Args{R(third->id), R(0.5)});
    EXPECT_EQ(UnitsRunFor(third), (std::vector<int>{kUnitCleanUp}));
    EXPECT_NE(third->instanceFlags & kInstanceFlagDestroyed, 0u);
    GameCall("instance_destroy", fourth, Args{R(fourth->id), R(0.6)});
    EXPECT_EQ(UnitsRunFor(fourth), (std::vector<int>{kUnitDestroy, kUnitCleanUp}));

    // All four are gone for instance_exists.
    EXPECT_EQ(RealOf(GameCall("instance_exists", Args{R(kObjA)})), 0.0);
}

TEST_F(GameInstanceRows, CopyWithoutEventsAndChangeIntoItsOwnObject)
{
    CInstance* self = Make(kObjA, 5.0f, 6.0f);
    ClearRuns();
    // 0.4 reads as false, so the copy is made without running any event, while the position is
    // carried over.
    const double copyId = RealOf(GameCall("instance_copy", self, Args{R(0.4)}));
    CInstance* copy = ById(copyId);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, self);
    EXPECT_EQ(copy->x, 5.0f);
    EXPECT_TRUE(UnitsRunFor(copy).empty());

    // Changing into the object it already has runs nothing, even though the event argument is
    // true.
    GameCall("instance_change", self, Args{R(kObjA), R(1)});
    EXPECT_TRUE(Runs().empty());
    // The object index truncates to kObjB and the event argument is false. The object changes, and
    // the run list has stayed empty since ClearRuns.
    GameCall("instance_change", self, Args{R(kObjB + 0.8), R(0)});
    EXPECT_EQ(self->objectIndex, kObjB);
    EXPECT_TRUE(Runs().empty());
}

TEST_F(GameInstanceRows, InstanceCopyWithoutARoomAnswersMinusOne)
{
    CInstance* self = Make(kObjA);
    // Takes the current room away so that the copy has no room to go into. The fixture's room is
    // put back below before teardown runs.
    Room_SetCurrent(nullptr, -1);
    EXPECT_EQ(RealOf(GameCall("instance_copy", self, Args{R(1)})), -1.0);
    Room_SetCurrent(m_room, kRoomIndex);
}

TEST_F(GameInstanceRows, DeactivateAllButMeThenActivateAll)
{
    CInstance* self = Make(kObjA);
    CInstance* other = Make(kObjB);
    // A true argument spares the calling instance, so self keeps running while other is switched
    // off.
    GameCall("instance_deactivate_all", self, Args{R(1)});
    EXPECT_EQ(self->instanceFlags & kInstanceFlagDeactivated, 0u);
    EXPECT_NE(other->instanceFlags & kInstanceFlagDeactivated, 0u);
    GameCall("instance_activate_all", self, Args{});
    EXPECT_EQ(other->instanceFlags & kInstanceFlagDeactivated, 0u);
    GameCall("instance_deactivate_object", self, Args{R(kObjB)});
    EXPECT_NE(other->instanceFlags & kInstanceFlagDeactivated, 0u);
    // Activation by instance id has to find an instance that is currently deactivated, which is
    // the state the previous call left it in.
    GameCall("instance_activate_object", self, Args{R(other->id)});
    EXPECT_EQ(other->instanceFlags & kInstanceFlagDeactivated, 0u);
}

// Every fixed-count row called with one argument too few and no instance:
// nothing is read past the caller's array (the sanitizer sees the exact
// heap block) and nothing crashes.
TEST_F(GameInstanceRows, EveryRowGivenTooFewArgumentsReadsNoFurther)
{
    Make(kObjA);
    for (int32_t id = 0; id < Builtin_Count(); ++id)
    {
        BuiltinRecord* entry = nullptr;
        int32_t count = 0;
        ASSERT_TRUE(Builtin_Get(id, &entry, nullptr, &count));
        // Rows with a variable count (-1) and rows with no arguments have no shorter call to try.
        if (count <= 0)
            continue;
        // One value fewer than the row's count: instance_create_depth takes 4 and gets 3, and a
        // row that takes 1 gets an empty array.
        std::vector<RValue> values(size_t(count - 1), R(0));
        Args args(values);
        RValue result = RValue_MakeUndefined();
        try
        {
            Builtin_Call(entry, result, nullptr, nullptr, args.Count(), args.Data());
        }
        catch (const ZkVLSException&)
        {
            // A command's own error is fine here; reading too far is not.
        }
        // A row may have answered with a reference-counted value. The result is owned here, so its
        // reference has to be dropped.
        if (RValue_IsRefKind(RValue_Kind(&result)))
            RValue_DropRef(&result);
    }
}

// Rooms 0..2 with the play order 2, 0, 1.
class GameRoomRows : public GameInstanceRows
{
  protected:
    void SetUp() override
    {
        GameInstanceRows::SetUp();
        // The indexes must come out as 0, 1 and 2, because the play order below names rooms by
        // those numbers.
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(Room_Add(), i);
        const int32_t order[] = {2, 0, 1};
        Room_SetOrder(order, 3);
    }
};

TEST_F(GameRoomRows, GotoNextRestartAndTheNeighbours)
{
    // Room 0 is in the middle of the order 2, 0, 1, so the next room is 1 and the previous one is
    // 2. Stepping by index would give different answers.
    Room_SetCurrent(m_room, 0);
    GameCall("room_goto_next", Args{});
    EXPECT_EQ(g_run.RoomChangeCode, 1);
    // The request is cleared between calls so that each check sees the code its own call stored,
    // not one left from before.
    g_run.RoomChangeCode = kRoomChangeNone;
    GameCall("room_goto_previous", Args{});
    EXPECT_EQ(g_run.RoomChangeCode, 2);
    g_run.RoomChangeCode = kRoomChangeNone;
    GameCall("room_restart", Args{});
    EXPECT_EQ(g_run.RoomChangeCode, 0);
    g_run.RoomChangeCode = kRoomChangeNone;
    GameCall("room_goto", Args{R(2.7)});
    EXPECT_EQ(g_run.RoomChangeCode, 2);

    // Both queries follow the play order: room 2 comes first, so it has a successor, 0, but no
    // predecessor. Room 1 comes last, so room_next answers -1.
    EXPECT_EQ(RealOf(GameCall("room_next", Args{R(2)})), 0.0);
    EXPECT_EQ(RealOf(GameCall("room_previous", Args{R(2)})), -1.0);
    EXPECT_EQ(RealOf(GameCall("room_next", Args{R(1)})), -1.0);
    EXPECT_EQ(RealOf(GameCall("room_previous", Args{R(1)})), 0.0);
}

TEST_F(GameRoomRows, GotoNextInTheLastRoomRaisesAndEndsTheGameWhenSuppressed)
{
    // Room 1 ends the play order, although room 2 has the higher index.
    Room_SetCurrent(m_room, 1);
    EXPECT_EQ(ThrownMessage([] { GameCall("room_goto_next", Args{}); }), "Moving to next room after the last room.");
    Error_SetSuppressed(true);
    // Cleared so that the abort code checked below can only come from the suppressed call.
    g_run.RoomChangeCode = kRoomChangeNone;
    GameCall("room_goto_next", Args{});
    EXPECT_EQ(g_run.RoomChangeCode, kRoomChangeAbort);
}

TEST_F(GameRoomRows, GameEndTakesAnOptionalExitCode)
{
    // 7.9 truncates to 7, which is printed, stored as the exit code and accompanied by the
    // end-of-game request.
    GameCall("game_end", Args{R(7.9)});
    EXPECT_EQ(m_console.text, "###game_end###7\n");
    EXPECT_EQ(GameEnd_GetExitCode(), 7);
    EXPECT_EQ(g_run.RoomChangeCode, kRoomChangeEndGame);

    // Without an argument the stored code stays; a room change is refused.
    m_console.text.clear();
    GameCall("game_end", Args{});
    EXPECT_EQ(m_console.text, "###game_end###7\n");
    m_console.text.clear();
    // The pending end of the game is left in place on purpose here. The room command sees it,
    // prints its refusal and does not overwrite the code.
    GameCall("room_goto", Args{R(0)});
    EXPECT_EQ(m_console.text, "Unable to change room when exiting the game\n");
    EXPECT_EQ(g_run.RoomChangeCode, kRoomChangeEndGame);
}

TEST_F(GameRoomRows, GameRestartStoresItsCode)
{
    GameCall("game_restart", Args{});
    EXPECT_EQ(g_run.RoomChangeCode, kRoomChangeRestart);
}

} // namespace
