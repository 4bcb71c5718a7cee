// Creating, copying, changing and destroying instances in the live room.
#include "tests/Files/Run/InstanceCommandTestFixture.h"

#include "Files/Code/IdCounters.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using namespace commandtest;

// CommandTest sets the id counter to its base before each test, so the first instance made gets
// kFirstId. Every test starts with LoadStandard, because the objects and the units their events
// run come from the data it builds. Activity is then read back from the unit log, the room's
// active list and the id map.
class InstanceCreate : public CommandTest
{
};

TEST_F(InstanceCreate, RunsPreCreateThenCreateAndMarksTheInstanceCreatedAfterThem)
{
    LoadStandard();
    uint32_t flagsInCreate = 0;
    // The body runs inside the create call below and copies the flags as they stand at that
    // moment. The later comparison needs this copy, as the flag has changed by the time the
    // command returns.
    SetBody(kUnitCreate, [&](CInstance* self, CInstance*) { flagsInCreate = self->instanceFlags; });

    CInstance* instance = Command_InstanceCreateDepth(kObjA, -3, nullptr, 10.0f, 20.0f);

    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->id, kFirstId);
    // The counter holds the last id given out, not the next one: it starts at
    // kTargetInstanceIdBase and is raised before use.
    EXPECT_EQ(Room_GetInstanceIdCounter(), kFirstId);
    EXPECT_EQ(instance->depth, -3.0f);
    EXPECT_EQ(instance->x, 10.0f);
    EXPECT_EQ(instance->y, 20.0f);
    EXPECT_EQ(RunUnits(), (std::vector<int>{kUnitPreCreate, kUnitCreate}));
    EXPECT_EQ(Runs()[0].self, instance);
    EXPECT_EQ(Runs()[0].other, instance);
    // Zero is also the variable's starting value, so this check means something only together with
    // the unit list above, which shows that Create ran.
    EXPECT_EQ(flagsInCreate & kInstanceFlagCreated, 0u);
    EXPECT_NE(instance->instanceFlags & kInstanceFlagCreated, 0u);
    EXPECT_EQ(g_InstanceIdMap.Find(kFirstId), instance);
    EXPECT_EQ(ActiveIds(), (std::vector<int32_t>{kFirstId}));
}

TEST_F(InstanceCreate, NewInstancesGoIntoTheActiveListByDepth)
{
    LoadStandard();
    CInstance* first = Make(kObjB, 0, 0, 0);
    CInstance* second = Make(kObjB, 0, 0, 0);
    CInstance* third = Make(kObjB, 0, 0, -5);
    // The lowest depth comes first, and equal depths keep their order of creation: depths 0, 0 and
    // -5 give third, first, second. A new instance therefore goes behind those that share its
    // depth.
    EXPECT_EQ(ActiveIds(), (std::vector<int32_t>{third->id, first->id, second->id}));
}

TEST_F(InstanceCreate, MissingObjectRaisesAndGivesNothingWhenErrorsAreSuppressed)
{
    LoadStandard();
    EXPECT_EQ(ThrownMessage([] { Command_InstanceCreateDepth(kMissingObject, 0, nullptr, 0, 0); }),
              "Creating instance for non-existing object: 9");
    // From here an error no longer throws, so the return values can be seen: null from the Command
    // forms and kCommandFailed from the Direct form. TearDown switches suppression off again.
    Error_SetSuppressed(true);
    EXPECT_EQ(Command_InstanceCreateDepth(kMissingObject, 0, nullptr, 0, 0), nullptr);
    EXPECT_EQ(Direct_InstanceCreate(kMissingObject, 0, 0), kCommandFailed);
    // A negative index counts as a missing object too.
    EXPECT_EQ(Command_InstanceCreate(-1, 0, 0), nullptr);
    EXPECT_TRUE(ActiveIds().empty());
    EXPECT_TRUE(Runs().empty());
}

TEST_F(InstanceCreate, WithoutARoomNothingIsMadeAndNothingRaised)
{
    LoadStandard();
    // Errors are not suppressed here, so a raise in any of the three calls would throw and fail
    // the test. The null source of the copy likewise gives kCommandFailed without a raise.
    Room_SetCurrent(nullptr, -1);
    EXPECT_EQ(Command_InstanceCreateDepth(kObjA, 0, nullptr, 0, 0), nullptr);
    EXPECT_EQ(Command_InstanceCreate(kObjA, 0, 0), nullptr);
    EXPECT_EQ(Command_InstanceCopy(nullptr, true), kCommandFailed);
    Room_SetCurrent(m_room, kRoomIndex);
    EXPECT_TRUE(ActiveIds().empty());
}

TEST_F(InstanceCreate, LegacyFormTakesTheObjectsDepthAndTheDirectFormGivesTheId)
{
    LoadStandard();
    const int32_t id = Direct_InstanceCreate(kObjB, 4.0f, 5.0f);
    EXPECT_EQ(id, kFirstId);
    CInstance* instance = g_InstanceIdMap.Find(id);
    ASSERT_NE(instance, nullptr);
    // The legacy form has no depth argument. The cast brings the object's depth to the float type
    // that the instance stores.
    EXPECT_EQ(instance->depth, float(Object_Get(kObjB)->depth));
    EXPECT_NE(instance->instanceFlags & kInstanceFlagCreated, 0u);
    EXPECT_EQ(RunUnits(), (std::vector<int>{kUnitPreCreateB, kUnitCreateB}));
}

TEST_F(InstanceCreate, ASequenceInstanceOwnsTheNewInstance)
{
    LoadStandard();
    // Made directly rather than by a command, so no room or event is involved, and the test itself
    // has to delete it.
    CInstance* sequence = CInstance_New(0, kObjB, false, 0, 0);
    CInstance* instance = Command_InstanceCreateDepth(kObjB, 0, sequence, 0, 0);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->sequenceInstance, sequence);
    // Both bits must be set: masking and comparing with the pair fails if either is missing, which
    // a plain non-zero test would let through.
    EXPECT_EQ(instance->instanceFlags & (kInstanceFlagSequenceCreated | kInstanceFlagInSequence),
              kInstanceFlagSequenceCreated | kInstanceFlagInSequence);
    // The new instance lives until TearDown, longer than the sequence, so its pointer is cleared
    // before the sequence is deleted.
    instance->sequenceInstance = nullptr;
    delete sequence;
}

TEST_F(InstanceCreate, MissingLayerIdPrintsTheLineWithoutAnError)
{
    LoadStandard();
    EXPECT_EQ(Command_InstanceCreateLayer(kObjA, 12345, nullptr, 0, 0), nullptr);
    // An unknown layer id only prints to the console and returns null. An unknown layer name
    // raises an error instead, as the next test shows.
    EXPECT_EQ(m_console.text, "Specified layer does not exist\n");
    EXPECT_TRUE(ActiveIds().empty());
    // The object is checked first.
    EXPECT_EQ(ThrownMessage([] { Command_InstanceCreateLayer(kMissingObject, 12345, nullptr, 0, 0); }),
              "Creating instance for non-existing object: 9");
}

TEST_F(InstanceCreate, MissingLayerNameRaises)
{
    LoadStandard();
    EXPECT_EQ(ThrownMessage([] { Command_InstanceCreateLayerByName(kObjA, "Walls", nullptr, 0, 0); }),
              "instance_create_layer :: specified layer \"Walls\" does not exist");
    // With errors suppressed the missing name gives null, and no instance is left behind in the
    // active list.
    Error_SetSuppressed(true);
    EXPECT_EQ(Command_InstanceCreateLayerByName(kObjA, "Walls", nullptr, 0, 0), nullptr);
    EXPECT_TRUE(ActiveIds().empty());
}

// Tests that need real layers. SetUp and TearDown wrap the base versions: the layer settings go on
// after the base setup, and the layer data comes off before the base teardown.
class InstanceCreateOnLayer : public CommandTest
{
  protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        // This must follow the base SetUp, which forces the layer system to 0 and would undo it.
        RoomLayers_ForceLayerSystem(1);
        RoomLayers_InitPools();
    }
    void TearDown() override
    {
        // The instances leave their layers before the pools go.
        InstanceIdMap_DeleteAll();
        Room_SetCurrent(nullptr, -1);
        delete m_room;
        // The base TearDown deletes m_room as well. Clearing the pointer makes that second delete
        // do nothing.
        m_room = nullptr;
        RoomLayers_FreePools();
        CommandTest::TearDown();
    }
};

TEST_F(InstanceCreateOnLayer, ByIdOrNameTheInstanceTakesTheLayersDepth)
{
    LoadStandard();
    CLayerRecord* walls = RoomLayers_CreateLayer(RoomLayers_Services().currentRoom(), 40, "Walls");
    ASSERT_NE(walls, nullptr);

    CInstance* byId = Command_InstanceCreateLayer(kObjA, walls->id, nullptr, 1, 2);
    // The name lookup ignores case: "wALLS" finds the layer made as "Walls".
    CInstance* byName = Command_InstanceCreateLayerByName(kObjB, "wALLS", nullptr, 3, 4);

    ASSERT_NE(byId, nullptr);
    ASSERT_NE(byName, nullptr);
    for (CInstance* instance : {byId, byName})
    {
        EXPECT_EQ(instance->depth, 40.0f);
        EXPECT_EQ(instance->layerId, walls->id);
        EXPECT_NE(instance->instanceFlags & kInstanceFlagOnLayer, 0u);
        EXPECT_NE(instance->instanceFlags & kInstanceFlagCreated, 0u);
    }
    EXPECT_EQ(RunUnits(), (std::vector<int>{kUnitPreCreate, kUnitCreate, kUnitPreCreateB, kUnitCreateB}));
    EXPECT_TRUE(m_console.text.empty());
}

// Ids are never reused: the last instance id is handed out once, then every
// way of making an instance raises and makes nothing (nothing either while
// errors are suppressed), and the counter never passes the last id.
TEST_F(InstanceCreateOnLayer, OnceTheInstanceIdsHaveRunOutNothingIsMade)
{
    LoadStandard();
    CLayerRecord* walls = RoomLayers_CreateLayer(RoomLayers_Services().currentRoom(), 40, "Walls");
    ASSERT_NE(walls, nullptr);
    // One below the last id, so the next Make takes exactly kIdCounterLast and the counter has
    // nowhere left to go.
    Room_SetInstanceIdCounter(kIdCounterLast - 1);
    CInstance* last = Make(kObjA);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->id, kIdCounterLast);
    // Drops the events of the successful Make, so that an empty log in the loop proves the refused
    // attempts ran none.
    ClearRuns();
    const int32_t wallsId = walls->id;
    const struct
    {
        const char* name;
        // Returns true when something was made. The creating forms signal failure with null and
        // the copy with kCommandFailed, so each case does its own comparison.
        std::function<bool()> makes;
    } cases[] = {
        {"at a depth", [] { return Command_InstanceCreateDepth(kObjA, 0, nullptr, 0, 0) != nullptr; }},
        {"at the object's depth", [] { return Command_InstanceCreate(kObjB, 0, 0) != nullptr; }},
        {"on a layer", [wallsId] { return Command_InstanceCreateLayer(kObjA, wallsId, nullptr, 0, 0) != nullptr; }},
        {"a copy", [last] { return Command_InstanceCopy(last, true) != kCommandFailed; }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ThrownMessage([&] { c.makes(); }), kRoomErrorNoInstanceIds);
        Error_SetSuppressed(true);
        EXPECT_FALSE(c.makes());
        EXPECT_TRUE(Error_IsRaised());
        // Both settings are put back before the next case. Left suppressed, its first call would
        // not throw; with the raised mark left on, its Error_IsRaised check would pass without a
        // new error.
        Error_SetSuppressed(false);
        Error_SetRaised(false);
        EXPECT_EQ(Room_GetInstanceIdCounter(), kIdCounterLast);
        EXPECT_EQ(ActiveIds(), std::vector<int32_t>{kIdCounterLast});
        EXPECT_TRUE(Runs().empty());
    }
    // The counter is global, so it is put back to the fixture's starting value.
    Room_SetInstanceIdCounter(kTargetInstanceIdBase);
}

// ---- Copy ----------------------------------------------------------------------------------

class InstanceCopy : public CommandTest
{
};

TEST_F(InstanceCopy, CopyTakesANewIdAndEventsOnlyWhenAsked)
{
    LoadStandard();
    CInstance* source = Make(kObjA, 3.0f, 4.0f);
    // An alarm shows that the copy takes over more than the position.
    source->SetAlarm(2, 17);
    ClearRuns();

    const int32_t quiet = Command_InstanceCopy(source, false);
    EXPECT_EQ(quiet, kFirstId + 1);
    CInstance* copy = g_InstanceIdMap.Find(quiet);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, source);
    EXPECT_EQ(copy->id, quiet);
    EXPECT_EQ(copy->x, 3.0f);
    EXPECT_EQ(copy->y, 4.0f);
    EXPECT_EQ(copy->GetAlarm(2), 17);
    // This room has no layers, so the copy must not claim to be on one.
    EXPECT_EQ(copy->instanceFlags & kInstanceFlagOnLayer, 0u);
    EXPECT_TRUE(Runs().empty());
    EXPECT_EQ(source->id, kFirstId);

    const int32_t loud = Command_InstanceCopy(source, true);
    CInstance* second = g_InstanceIdMap.Find(loud);
    ASSERT_NE(second, nullptr);
    // Filtering by instance shows that the events ran with the copy as self, not the source.
    EXPECT_EQ(UnitsRunFor(second), (std::vector<int>{kUnitPreCreate, kUnitCreate}));
    EXPECT_NE(second->instanceFlags & kInstanceFlagCreated, 0u);
    EXPECT_EQ(ActiveIds().size(), 3u);
}

// ---- Change ----------------------------------------------------------------------------------

class InstanceChange : public CommandTest
{
};

TEST_F(InstanceChange, IntoItsOwnObjectDoesNothing)
{
    LoadStandard();
    CInstance* instance = Make(kObjA);
    ClearRuns();
    // The early exit must hold with events as well: otherwise true would run Destroy, Clean-up,
    // PreCreate and Create for a change to the same object.
    for (bool perform : {false, true})
    {
        Command_InstanceChange(instance, kObjA, perform);
        EXPECT_TRUE(Runs().empty());
        EXPECT_EQ(instance->instanceFlags & kInstanceFlagObjectChangePending, 0u);
    }
}

TEST_F(InstanceChange, WithoutEventsOnlyTheObjectChanges)
{
    LoadStandard();
    CInstance* instance = Make(kObjA);
    ClearRuns();
    Command_InstanceChange(instance, kObjB, false);
    EXPECT_EQ(instance->objectIndex, kObjB);
    // The index changes at once, while the flag marks a change that the object lists have still to
    // take in.
    EXPECT_NE(instance->instanceFlags & kInstanceFlagObjectChangePending, 0u);
    EXPECT_TRUE(Runs().empty());
}

TEST_F(InstanceChange, WithEventsTheOldObjectEndsAndTheNewOneBegins)
{
    LoadStandard();
    CInstance* instance = Make(kObjA);
    ClearRuns();
    Direct_InstanceChange(instance, kObjB, true);
    // The old object's two ending events run before the new object's two starting ones. Destroy of
    // obj_b stays out of the list, since the instance is only becoming one.
    EXPECT_EQ(RunUnits(), (std::vector<int>{kUnitDestroy, kUnitCleanUp, kUnitPreCreateB, kUnitCreateB}));
    EXPECT_EQ(instance->objectIndex, kObjB);
    // Running the Destroy event here does not destroy the instance; it lives on under its new
    // object.
    EXPECT_EQ(instance->instanceFlags & kInstanceFlagDestroyed, 0u);
}

TEST_F(InstanceChange, AfterItsDestroyEventsOnlyTheNewObjectsEventsRun)
{
    LoadStandard();
    CInstance* instance = Make(kObjA);
    // Set by hand to stand for an instance whose Destroy events have already run. The change then
    // leaves out Destroy and Clean-up of obj_a, so they cannot run twice.
    instance->instanceFlags |= kInstanceFlagDestroyEventsRun;
    ClearRuns();
    Command_InstanceChange(instance, kObjB, true);
    EXPECT_EQ(RunUnits(), (std::vector<int>{kUnitPreCreateB, kUnitCreateB}));
}

TEST_F(InstanceChange, MissingObjectAndNonInstanceRaise)
{
    LoadStandard();
    CInstance* instance = Make(kObjA);
    EXPECT_EQ(ThrownMessage([&] { Command_InstanceChange(instance, kMissingObject, true); }),
              "Asking to change into non-existing object: 9");
    EXPECT_EQ(ThrownMessage([] { Command_InstanceChange(nullptr, kObjB, true); }), "not an instance");
    // Neither failed call has touched the instance: the object is checked before anything changes.
    EXPECT_EQ(instance->objectIndex, kObjA);
}

// ---- Destroy ---------------------------------------------------------------------------------

class InstanceDestroy : public CommandTest
{
};

TEST_F(InstanceDestroy, RunsDestroyAndCleanUpOnceAndMarksTheInstance)
{
    LoadStandard();
    CInstance* instance = Make(kObjA);
    ClearRuns();
    // Its own Destroy event destroys it again.
    SetBody(kUnitDestroy, [](CInstance* self, CInstance*) { CInstance_Destroy(self); });

    CInstance_Destroy(instance);
    // With the call inside the Destroy event this makes three destroys of one instance, yet each
    // event is logged once and the pending count goes up by one.
    CInstance_Destroy(instance);

    EXPECT_EQ(RunUnits(), (std::vector<int>{kUnitDestroy, kUnitCleanUp}));
    EXPECT_EQ(Runs()[0].self, instance);
    EXPECT_EQ(Runs()[0].other, instance);
    EXPECT_NE(instance->instanceFlags & kInstanceFlagDestroyed, 0u);
    EXPECT_NE(instance->instanceFlags & kInstanceFlagDestroyEventsRun, 0u);
    EXPECT_EQ(g_RoomPendingDeletions, 1);
    // Still listed until the list update deletes it.
    EXPECT_EQ(ActiveIds(), (std::vector<int32_t>{instance->id}));
}

TEST_F(InstanceDestroy, WithoutTheFlagOnlyCleanUpRunsAndALaterDestroySkipsIt)
{
    LoadStandard();
    CInstance* instance = Make(kObjA);
    ClearRuns();

    // With the flag false, Destroy is left out but Clean-up still runs and the instance is marked.
    // The next two calls ask for events, one by self and one by object, and both pass over the
    // marked instance, so the log holds Clean-up alone.
    Command_InstanceDestroy(instance, nullptr, kTargetSelf, false);
    Command_InstanceDestroy(instance, nullptr, kTargetSelf, true);
    Command_InstanceDestroy(instance, nullptr, kObjA, true);

    EXPECT_EQ(RunUnits(), (std::vector<int>{kUnitCleanUp}));
    EXPECT_NE(instance->instanceFlags & kInstanceFlagDestroyed, 0u);
    EXPECT_EQ(instance->instanceFlags & kInstanceFlagDestroyEventsRun, 0u);
    EXPECT_EQ(g_RoomPendingDeletions, 1);
}

TEST_F(InstanceDestroy, AnObjectTargetTakesItsDescendantsAndSkipsDeactivatedOnes)
{
    LoadStandard();
    CInstance* parent = Make(kObjA);
    CInstance* child = Make(kObjChild);
    CInstance* asleep = Make(kObjA);
    CInstance* other = Make(kObjB);
    asleep->Deactivate();
    ClearRuns();

    // Self may be null because the target is an object index, not kTargetSelf.
    Command_InstanceDestroy(nullptr, nullptr, kObjA, true);

    for (CInstance* gone : {parent, child})
        EXPECT_NE(gone->instanceFlags & kInstanceFlagDestroyed, 0u);
    for (CInstance* kept : {asleep, other})
        EXPECT_EQ(kept->instanceFlags & kInstanceFlagDestroyed, 0u);
    // One for the parent and one for the child, which is reached through its parent object. The
    // deactivated instance and the obj_b one add nothing.
    EXPECT_EQ(g_RoomPendingDeletions, 2);
}

TEST_F(InstanceDestroy, DirectFormReadsTargetAndFlagFromItsArguments)
{
    LoadStandard();
    CInstance* a = Make(kObjA);
    CInstance* b = Make(kObjB);
    ClearRuns();

    // With no arguments the target defaults to self and the events flag to true.
    Direct_InstanceDestroy(a, nullptr, 0, nullptr); // self, with events
    // Arguments arrive as reals: first the target, here an instance id, then the events flag,
    // where 0 means no Destroy event.
    RValue arguments[2] = {RValue_MakeReal(double(b->id)), RValue_MakeReal(0.0)};
    Direct_InstanceDestroy(a, nullptr, 2, arguments); // b, Clean-up only

    EXPECT_EQ(UnitsRunFor(a), (std::vector<int>{kUnitDestroy, kUnitCleanUp}));
    EXPECT_TRUE(UnitsRunFor(b).empty()); // obj_b has no Clean-up
    EXPECT_NE(b->instanceFlags & kInstanceFlagDestroyed, 0u);
    EXPECT_EQ(b->instanceFlags & kInstanceFlagDestroyEventsRun, 0u);
}

TEST_F(InstanceDestroy, DirectSingleFormDestroysOnlyALiveInstance)
{
    LoadStandard();
    CInstance* a = Make(kObjA);
    a->Deactivate();
    ClearRuns();
    Direct_InstanceDestroyOne(a, true);
    // A deactivated instance is passed over without an error. The same call works once it is
    // active again.
    EXPECT_TRUE(Runs().empty());
    a->Activate();
    Direct_InstanceDestroyOne(a, true);
    EXPECT_EQ(RunUnits(), (std::vector<int>{kUnitDestroy, kUnitCleanUp}));
}

TEST_F(InstanceDestroy, NotAnInstanceRaises)
{
    LoadStandard();
    EXPECT_EQ(ThrownMessage([] { CInstance_Destroy(nullptr); }), "not an instance");
}

// A stand-in point test: instances whose x is below 10 are at every point.
bool LeftOfTen(CInstance* instance, float, float)
{
    return instance->x < 10.0f;
}

TEST_F(InstanceDestroy, AtAPointUsesThePreciseTestAndFindsNothingWithoutIt)
{
    LoadStandard();
    CInstance* near = Make(kObjA, 1.0f);
    CInstance* far = Make(kObjA, 50.0f);

    // SetUp installed no services, so there is no point test and the command matches nothing
    // rather than everything.
    Command_PositionDestroy(0, 0);
    EXPECT_EQ(g_RoomPendingDeletions, 0);

    InstanceCommandServices services = {};
    services.collidePoint = LeftOfTen;
    InstanceCommands_SetServices(&services);
    Command_PositionDestroy(0, 0);
    EXPECT_NE(near->instanceFlags & kInstanceFlagDestroyed, 0u);
    EXPECT_EQ(far->instanceFlags & kInstanceFlagDestroyed, 0u);

    // The near instance is already marked destroyed but still listed, and the change reaches it
    // all the same.
    Command_PositionChange(kObjB, false, 0, 0);
    EXPECT_EQ(near->objectIndex, kObjB);
    EXPECT_EQ(far->objectIndex, kObjA);
    EXPECT_EQ(ThrownMessage([] { Command_PositionChange(kMissingObject, false, 0, 0); }),
              "Asking to change into non-existing object: 9");
}

TEST_F(InstanceDestroy, LayerElementsDestroyTheirInstanceById)
{
    LoadStandard();
    CInstance* a = Make(kObjA);
    ClearRuns();
    // Checked first because the next lines call through this pointer, which the fixture's wiring
    // has to fill in.
    ASSERT_NE(RoomLayers_Services().destroyInstance, nullptr);
    RoomLayers_Services().destroyInstance(a->id);
    // No instance has this id. The call must neither raise nor run events, so the log below holds
    // only the first call's two units.
    RoomLayers_Services().destroyInstance(a->id + 100);
    EXPECT_EQ(RunUnits(), (std::vector<int>{kUnitDestroy, kUnitCleanUp}));
}

} // namespace
