// The event dispatcher: lookup through the object's table (inherited events
// included), the context the running event sees, the nesting limit, the
// guard while a room change is pending, the room-wide and asynchronous loops,
// timeline moments, and the catch that hands a script error to the
// unhandled-exception path.
#include "tests/Files/Run/EventTestSupport.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/SharedString.h"
#include "Files/Run/EventNames.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{

using namespace eventtest;

// The context while no event runs. Tests compare against it to see that an event has cleaned up
// after itself.
constexpr EventContext kOutside = {kEventContextInitialType, kEventContextInitialNumber, kEventContextNoObject};

// Compares field by field, so a failure tells which part of the context is wrong.
void ExpectContext(const EventContext& actual, const EventContext& expected)
{
    EXPECT_EQ(actual.type, expected.type);
    EXPECT_EQ(actual.number, expected.number);
    EXPECT_EQ(actual.object, expected.object);
}

// What the built-in variable event_object reads.
int32_t EventObjectVariable()
{
    // Starts zeroed, and 0 is a valid object index. A result of -1 outside any event therefore has
    // to come from the service.
    ErrorEventContext context = {};
    RuntimeError_Services().getCurrentEvent(&context);
    return context.object;
}

// ---- Lookup and context --------------------------------------------------------------------

class EventDispatch : public EventTest
{
};

TEST_F(EventDispatch, RunsTheObjectsEventUnderItsContextAndRestoresIt)
{
    GameDataObject a = Obj("obj_a");
    // The second argument of On is the code unit that the event runs; SetBody and RunUnits use the
    // same number.
    a.events[kEventStep] = {On(kStepBegin, 0)};
    LoadObjects({a});
    CInstance* self = AddInstance(0);
    // A second instance as other, so that mixing up self and other would show.
    CInstance* other = AddInstance(0);

    PerformEvent(self, other, 0, kEventStep, kStepBegin);

    ASSERT_EQ(Runs().size(), 1u);
    EXPECT_EQ(Runs()[0].self, self);
    EXPECT_EQ(Runs()[0].other, other);
    // Taken while the code ran. The two checks after the depth look at the state once the call has
    // returned.
    ExpectContext(Runs()[0].context, {kEventStep, kStepBegin, 0});
    EXPECT_EQ(Runs()[0].depth, 1);
    ExpectContext(Event_GetContext(), kOutside);
    EXPECT_EQ(Event_NestingDepth(), 0);
}

TEST_F(EventDispatch, MissingObjectEventOrCodeRunsNothing)
{
    GameDataObject a = Obj("obj_a");
    a.events[kEventStep] = {On(kStepNormal, 0)};
    // The event is in the table but has no code, which is a different case from an event that is
    // absent.
    a.events[kEventDraw] = {GameDataObjectEvent{0, GameDataCodeRef::None()}};
    // The nullopt leaves slot 1 empty, so the table holds an index without an object.
    LoadObjects({a, std::nullopt});
    CInstance* self = AddInstance(0);

    PerformEvent(self, self, 1, kEventStep, kStepNormal);  // empty slot
    PerformEvent(self, self, 57, kEventStep, kStepNormal); // past the table
    PerformEvent(self, self, -1, kEventStep, kStepNormal);
    PerformEvent(self, self, 0, kEventStep, kStepEnd); // no such event
    PerformEvent(self, self, 0, kEventDraw, 0);        // an event without code

    EXPECT_TRUE(Runs().empty());
    // A call that finds nothing to run must not leave the depth raised either.
    EXPECT_EQ(Event_NestingDepth(), 0);
}

TEST_F(EventDispatch, AnInheritedEventReportsTheParentWhileItRuns)
{
    GameDataObject parent = Obj("obj_parent");
    parent.events[kEventStep] = {On(kStepNormal, 0)};
    // The 0 names the parent, so the child finds the Step event through object 0 while its Create
    // event is its own.
    GameDataObject child = Obj("obj_child", 0);
    child.events[kEventCreate] = {On(0, 1)};
    LoadObjects({parent, child});
    CInstance* self = AddInstance(1);
    // Neither an object index nor the -1 of "no object", so a body that didn't run can be
    // recognised.
    int32_t seenInside = -99;
    int32_t seenAfter = -99;
    SetBody(0, [&](CInstance*, CInstance*) { seenInside = EventObjectVariable(); });
    SetBody(1,
            [&](CInstance* s, CInstance* o)
            {
                // Asks for the child's own index, 1. The event found belongs to the parent, and
                // that is the object reported inside: 0. Back in the Create event it is 1 again,
                // and outside any event -1.
                PerformEvent(s, o, s->objectIndex, kEventStep, kStepNormal);
                seenAfter = EventObjectVariable();
            });

    PerformEvent(self, self, 1, kEventCreate, 0);

    // A run is recorded on entry, so the outer unit 1 comes before the unit 0 that it starts.
    EXPECT_EQ(RunUnits(), (std::vector<int>{1, 0}));
    EXPECT_EQ(seenInside, 0);
    EXPECT_EQ(seenAfter, 1);
    EXPECT_EQ(EventObjectVariable(), -1);
}

TEST_F(EventDispatch, CollisionEventNamesTheOtherObject)
{
    LoadObjects({Obj("obj_ball"), Obj("obj_wall")});
    // The number of a collision event is an object index, and that object's name is appended
    // directly, without a blank. Index 7 has no object and gives the placeholder.
    EXPECT_STREQ(Event_LongName(kEventCollision, 1), " Step Eventobj_wall");
    EXPECT_STREQ(Event_LongName(kEventCollision, 7), " Step Event<undefined>");
}

TEST_F(EventDispatch, EventCodeRunsWithArgumentRelativeClearedAndRestoredAfter)
{
    GameDataObject a = Obj("obj_a");
    a.events[kEventStep] = {On(kStepNormal, 0)};
    a.events[kEventDraw] = {On(0, 1)};
    LoadObjects({a});
    CInstance* self = AddInstance(0);
    SetBody(1, [](CInstance*, CInstance*) { RaiseRuntimeError("draw failed"); });

    // Switched on before the events, so both the clearing inside and the restoring afterwards can
    // be seen.
    Code_SetArgumentRelative(1.0);
    PerformEvent(self, self, 0, kEventStep, kStepNormal);
    // The second event fails on purpose: the flag must come back when the code is left by an
    // exception too.
    EXPECT_EQ(ThrownMessage([&] { PerformEvent(self, self, 0, kEventDraw, 0); }), "draw failed");

    ASSERT_EQ(Runs().size(), 2u);
    EXPECT_FALSE(Runs()[0].argumentRelative);
    EXPECT_FALSE(Runs()[1].argumentRelative);
    EXPECT_TRUE(Code_GetArgumentRelative());
    // The flag is global, so it is put back for the next test.
    Code_SetArgumentRelative(0.0);
}

TEST_F(EventDispatch, AnErrorPassesThroughPerformEventAndTheStateIsRestored)
{
    GameDataObject a = Obj("obj_a");
    a.events[kEventStep] = {On(kStepNormal, 0)};
    a.events[kEventCreate] = {On(0, 1)};
    LoadObjects({a});
    CInstance* self = AddInstance(0);
    SetBody(0, [](CInstance*, CInstance*) { RaiseRuntimeError("bad step"); });
    EventContext inCatch = {};
    SetBody(1,
            [&](CInstance* s, CInstance* o)
            {
                // The error is caught inside the running Create event, as a script's own try/catch
                // would do it.
                EXPECT_EQ(ThrownMessage([&] { PerformEvent(s, o, 0, kEventStep, kStepNormal); }), "bad step");
                // Read after the catch and before the event ends. At this point the inner event's
                // context must be gone and the outer one's back.
                inCatch = Event_GetContext();
            });

    PerformEvent(self, self, 0, kEventCreate, 0);

    // A try/catch in the calling event goes on in its own event.
    ExpectContext(inCatch, {kEventCreate, 0, 0});
    ExpectContext(Event_GetContext(), kOutside);
    EXPECT_EQ(Event_NestingDepth(), 0);
}

// ---- Nesting ---------------------------------------------------------------------------------

TEST_F(EventDispatch, ThirtyTwoNestedEventsRunAndTheThirtyThirdIsRefused)
{
    GameDataObject a = Obj("obj_loop");
    a.events[kEventStep] = {On(kStepNormal, 0)};
    LoadObjects({a});
    CInstance* self = AddInstance(0);
    // Each run starts the same event again and nothing ends the chain, so just the nesting limit
    // can stop it.
    SetBody(0, [](CInstance* s, CInstance* o) { PerformEvent(s, o, s->objectIndex, kEventStep, kStepNormal); });

    // The refused call throws through all the levels above it, and each one has to take back its
    // own depth and context on the way out.
    EXPECT_EQ(ThrownMessage([&] { PerformEvent(self, self, 0, kEventStep, kStepNormal); }), kEventRecursionErrorText);

    ASSERT_EQ(Runs().size(), size_t(kEventNestingLimit));
    // The last run that is let in has a depth equal to the limit; the call after it is refused
    // before its code starts.
    EXPECT_EQ(Runs().back().depth, kEventNestingLimit);
    EXPECT_EQ(Event_NestingDepth(), 0);
    ExpectContext(Event_GetContext(), kOutside);
}

TEST_F(EventDispatch, SuppressedNestingErrorOnlyUndoesTheDepth)
{
    GameDataObject a = Obj("obj_loop");
    a.events[kEventStep] = {On(kStepNormal, 0)};
    LoadObjects({a});
    CInstance* self = AddInstance(0);
    SetBody(0, [](CInstance* s, CInstance* o) { PerformEvent(s, o, s->objectIndex, kEventStep, kStepNormal); });

    Error_SetSuppressed(true);
    // Nothing is thrown here. The refused call returns, and then every level ends in the ordinary
    // way.
    PerformEvent(self, self, 0, kEventStep, kStepNormal);
    const bool raised = Error_IsRaised();
    Error_SetSuppressed(false);

    EXPECT_EQ(Runs().size(), size_t(kEventNestingLimit));
    // The error is still noted although it was suppressed, so a caller can learn of it.
    EXPECT_TRUE(raised);
    EXPECT_EQ(Event_NestingDepth(), 0);
}

// ---- The guard -------------------------------------------------------------------------------

class EventGuard : public EventTest
{
  protected:
    // The order matters: TypesRun reports in this order, and the expected lists are compared
    // element by element.
    static constexpr int32_t kTypes[] = {kEventCreate,  kEventDestroy, kEventAlarm,    kEventStep,     kEventKeyboard,
                                         kEventMouse,   kEventOther,   kEventDraw,     kEventKeyPress, kEventKeyRelease,
                                         kEventCleanUp, kEventGesture, kEventPreCreate};

    void LoadEveryType()
    {
        GameDataObject all = Obj("obj_all");
        // All types share unit 0, so the recorded context is what tells them apart.
        for (int32_t type : kTypes)
            all.events[size_t(type)] = {On(0, 0)};
        LoadObjects({all});
    }

    // The types that ran for one PerformEventSafe per type.
    std::vector<int32_t> TypesRun(CInstance* self)
    {
        // One test calls this several times, and the earlier runs would otherwise be counted
        // again.
        Units().runs.clear();
        for (int32_t type : kTypes)
            PerformEventSafe(self, self, type, 0);
        std::vector<int32_t> types;
        for (const UnitRun& run : Runs())
            types.push_back(run.context.type);
        return types;
    }
};

TEST_F(EventGuard, WhatRunsWhileARoomChangeIsPending)
{
    LoadEveryType();
    CInstance* plain = AddInstance(0);
    CInstance* persistent = AddInstance(0, true);
    const std::vector<int32_t> everything(std::begin(kTypes), std::end(kTypes));
    // Six of the thirteen types, listed in the order of kTypes.
    const std::vector<int32_t> roomChangeSet = {kEventCreate, kEventDestroy, kEventAlarm,
                                                kEventOther,  kEventCleanUp, kEventPreCreate};
    const std::vector<int32_t> cleanUpOnly = {kEventCleanUp};
    const struct
    {
        int pendingRoom;
        bool persistentInstance;
        bool persistentRoom;
        // Refers to one of the three vectors above, which live as long as the table.
        const std::vector<int32_t>& expected;
    } cases[] = {
        {kRoomChangeNone, false, false, everything},
        {kRoomChangeNone, true, true, everything},
        {3, false, false, cleanUpOnly},
        {kRoomChangeEndGame, false, false, cleanUpOnly},
        {3, true, false, roomChangeSet},
        {3, false, true, roomChangeSet},
        {kRoomChangeRestart, true, true, roomChangeSet},
    };
    // The rows add up to three rules. With no change pending everything runs; with one pending, a
    // persistent instance or a persistent room lets the six types through; with neither, just
    // CleanUp runs.
    for (const auto& c : cases)
    {
        g_run.RoomChangeCode = c.pendingRoom;
        Room().persistent = c.persistentRoom;
        EXPECT_EQ(TypesRun(c.persistentInstance ? persistent : plain), c.expected)
            << "room change " << c.pendingRoom << " persistent instance " << c.persistentInstance << " persistent room "
            << c.persistentRoom;
    }
}

TEST_F(EventGuard, CleanUpStopsOnceARuntimeErrorWasRaised)
{
    LoadEveryType();
    CInstance* self = AddInstance(0);
    // No room change is pending, so the raised error alone holds CleanUp back. Destroy still runs,
    // so the error doesn't stop every type.
    Error_SetRaised(true);
    PerformEventSafe(self, self, kEventCleanUp, 0);
    EXPECT_TRUE(Runs().empty());
    PerformEventSafe(self, self, kEventDestroy, 0);
    ASSERT_EQ(Runs().size(), 1u);
    EXPECT_EQ(Runs()[0].context.type, kEventDestroy);
}

TEST_F(EventGuard, NothingRunsWithoutARoomOrWithoutSelf)
{
    LoadEveryType();
    CInstance* self = AddInstance(0);
    // With the room present a null self is refused by both entry points. Below, a valid self is
    // refused because there is no room.
    PerformEventSafe(nullptr, self, kEventCreate, 0);
    Instance_PerformEvent(nullptr, self, 0, kEventCreate, 0);
    Room().exists = false;
    PerformEventSafe(self, self, kEventCreate, 0);
    Instance_PerformEvent(self, self, 0, kEventCreate, 0);
    EXPECT_TRUE(Runs().empty());
}

TEST_F(EventGuard, InstancePerformEventRunsAnotherObjectsEventUnderTheGuard)
{
    GameDataObject a = Obj("obj_a");
    GameDataObject b = Obj("obj_b");
    b.events[kEventStep] = {On(kStepNormal, 0)};
    b.events[kEventOther] = {On(kOtherUserFirst, 1)};
    LoadObjects({a, b});
    CInstance* self = AddInstance(0);

    // The instance is of object 0, which has no events here; the code comes from object 1.
    Instance_PerformEvent(self, self, 1, kEventStep, kStepNormal);
    // Room 0 is a real target, so 0 counts as a pending change and kRoomChangeNone is a different
    // value. The next Step is held back.
    g_run.RoomChangeCode = 0;
    Instance_PerformEvent(self, self, 1, kEventStep, kStepNormal);
    // Persistence opens the guard for Other but not for Step, so of the last two calls just the
    // second runs. That leaves units 0 and 1.
    self->instanceFlags |= kInstanceFlagPersistent;
    Instance_PerformEvent(self, self, 1, kEventStep, kStepNormal);
    Instance_PerformEvent(self, self, 1, kEventOther, kOtherUserFirst);

    ASSERT_EQ(RunUnits(), (std::vector<int>{0, 1}));
    EXPECT_EQ(Runs()[0].self, self);
    // The context names the object that owns the event, 1, and not the instance's own object, 0.
    ExpectContext(Runs()[0].context, {kEventStep, kStepNormal, 1});
}

// ---- Room-wide dispatch ----------------------------------------------------------------------

class EventAll : public EventTest
{
  protected:
    void SetUp() override
    {
        // The base setup comes first, since the objects are loaded into what it prepares.
        EventTest::SetUp();
        GameDataObject a = Obj("obj_a");
        a.events[kEventOther] = {On(kOtherRoomStart, 0)};
        a.events[kEventStep] = {On(kStepNormal, 0)};
        LoadObjects({a});
    }

    std::vector<CInstance*> Selves()
    {
        std::vector<CInstance*> selves;
        for (const UnitRun& run : Runs())
        {
            // In a room-wide loop each instance is its own other; this is checked here for every
            // test that collects the list.
            EXPECT_EQ(run.self, run.other);
            selves.push_back(run.self);
        }
        return selves;
    }
};

TEST_F(EventAll, VisitsLiveInstancesInListOrder)
{
    CInstance* first = AddInstance(0);
    CInstance* destroyed = AddInstance(0);
    CInstance* deactivated = AddInstance(0);
    CInstance* last = AddInstance(0);
    // The flags are set directly, so both instances stay in the room's list and the loop itself
    // has to pass over them.
    destroyed->instanceFlags |= kInstanceFlagDestroyed;
    deactivated->instanceFlags |= kInstanceFlagDeactivated;

    PerformEventAll(kEventOther, kOtherRoomStart);

    EXPECT_EQ(Selves(), (std::vector<CInstance*>{first, last}));
}

TEST_F(EventAll, ARoomChangeRequestedByOneInstanceStopsTheOthers)
{
    CInstance* first = AddInstance(0);
    AddInstance(0);
    CInstance* persistent = AddInstance(0, true);
    SetBody(0,
            [](CInstance*, CInstance*)
            {
                // The persistent instance runs this body too, and the check keeps the first
                // request in place.
                if (g_run.RoomChangeCode == kRoomChangeNone)
                    g_run.RoomChangeCode = 2;
            });

    PerformEventAll(kEventOther, kOtherRoomStart);
    // The first instance asks for room 2. The second isn't persistent and is held back, while the
    // third is persistent and gets through, because Other is among the types allowed during a
    // change.
    EXPECT_EQ(Selves(), (std::vector<CInstance*>{first, persistent}));

    // A type outside the room-change set stops for everyone.
    Units().runs.clear();
    // Without this the loop wouldn't start at all, since a change that is already pending stops it
    // at the outset.
    g_run.RoomChangeCode = kRoomChangeNone;
    PerformEventAll(kEventStep, kStepNormal);
    EXPECT_EQ(Selves(), (std::vector<CInstance*>{first}));
}

TEST_F(EventAll, NothingRunsWhileAChangeIsPendingOrWithoutARoom)
{
    AddInstance(0, true);
    // With both the instance and the room persistent, the guard for single instances would let
    // Other through. The loop refuses all the same, because the change was pending before it
    // began.
    Room().persistent = true;
    g_run.RoomChangeCode = 1;
    PerformEventAll(kEventOther, kOtherRoomStart);
    g_run.RoomChangeCode = kRoomChangeNone;
    Room().exists = false;
    PerformEventAll(kEventOther, kOtherRoomStart);
    EXPECT_TRUE(Runs().empty());
}

TEST_F(EventAll, StopsWhenTheRoomGoes)
{
    CInstance* first = AddInstance(0);
    AddInstance(0);
    // The room goes away during the first visit, so the loop has to look again before each
    // instance and not just once at the start.
    SetBody(0, [](CInstance*, CInstance*) { Room().exists = false; });
    PerformEventAll(kEventStep, kStepNormal);
    EXPECT_EQ(Selves(), (std::vector<CInstance*>{first}));
}

// ---- Asynchronous events -----------------------------------------------------------------------

class EventAsync : public EventTest
{
  protected:
    static constexpr int32_t kHttp = 62;

    // A static log, because the callback is a plain function and can't carry a reference to the
    // fixture. It outlives each test, so SetUp empties it.
    static std::vector<std::pair<int32_t, int32_t>>& SequenceCalls()
    {
        static std::vector<std::pair<int32_t, int32_t>> calls;
        return calls;
    }
    static void SequenceEvents(int32_t type, int32_t number) { SequenceCalls().push_back({type, number}); }

    void SetUp() override
    {
        EventTest::SetUp();
        SequenceCalls().clear();
        const EventSequenceServices sequences = {SequenceEvents};
        Event_SetSequenceServices(&sequences);
        GameDataObject parent = Obj("obj_listener");
        // The listener also has an event under the number that isn't served. If that number were
        // dispatched, a run would show it.
        parent.events[kEventOther] = {On(kHttp, 0), On(kAsyncEventNotServed, 0)};
        // The child has no event of its own and inherits the listener's; obj_deaf has neither, and
        // its instance must be left out.
        LoadObjects({parent, Obj("obj_child", 0), Obj("obj_deaf")});
    }
};

TEST_F(EventAsync, ReachesEveryObjectWithTheEventAndSkipsLaterInstances)
{
    CInstance* listener = AddInstance(0);
    CInstance* child = AddInstance(1);
    AddInstance(2);
    CInstance* dead = AddInstance(0);
    dead->instanceFlags |= kInstanceFlagDestroyed;
    CInstance* late = AddInstance(0);
    // The stamp that an instance gets when it is created while the coming dispatch runs, so this
    // one has to be skipped although it is in the list already.
    late->createStamp = DispatchCounter_Get() + 1;
    CInstance* madeInEvent = nullptr;
    SetBody(0,
            [&](CInstance*, CInstance*)
            {
                // Creates one instance on the first run alone. If new instances were visited, a
                // second creation here would add one more each time.
                if (madeInEvent == nullptr)
                    madeInEvent = AddInstance(0);
            });
    g_run.RoomChangeCode = 4; // no guard here: the caller decides

    PerformAsyncEvent(kHttp);

    std::vector<CInstance*> selves;
    for (const UnitRun& run : Runs())
    {
        selves.push_back(run.self);
        // The child's run reports object 0 as well, because the event belongs to the parent.
        ExpectContext(run.context, {kEventOther, kHttp, 0});
    }
    EXPECT_EQ(selves, (std::vector<CInstance*>{listener, child}));
    ASSERT_NE(madeInEvent, nullptr); // created, in the list, and not visited
    // Sequences are told once for the whole dispatch, not once for each instance.
    EXPECT_EQ(SequenceCalls(), (std::vector<std::pair<int32_t, int32_t>>{{kEventOther, kHttp}}));
}

TEST_F(EventAsync, UnservedNumbersDoNothing)
{
    AddInstance(0);
    const int64_t before = DispatchCounter_Get();
    // Just below the range, just above it, and the number within it that isn't served.
    for (int32_t number : {kAsyncEventFirst - 1, kAsyncEventNotServed, kAsyncEventLast + 1})
        PerformAsyncEvent(number);
    EXPECT_TRUE(Runs().empty());
    EXPECT_TRUE(SequenceCalls().empty());
    // An unserved number returns before the counter moves, so it doesn't begin a phase.
    EXPECT_EQ(DispatchCounter_Get(), before);
}

// ---- The dispatch mark ----------------------------------------------------------------------------

TEST_F(EventDispatch, DispatchMarkSeparatesInstancesCreatedDuringAPhase)
{
    LoadObjects({Obj("obj_a")});
    CInstance* before = AddInstance(0);
    // Returns the counter's value from before the step, so instances made until now carry the mark
    // and those made afterwards carry mark + 1.
    const int64_t mark = DispatchCounter_Advance();
    EXPECT_EQ(DispatchCounter_Get(), mark + 1);
    CInstance* during = AddInstance(0);
    EXPECT_EQ(before->createStamp, mark);
    EXPECT_EQ(during->createStamp, mark + 1);
    // A stamp equal to the mark is from before the phase; just a larger one means that the
    // instance was created during it.
    EXPECT_FALSE(Dispatch_CreatedDuringPhase(before, mark));
    EXPECT_TRUE(Dispatch_CreatedDuringPhase(during, mark));
    // The next loop visits both.
    EXPECT_FALSE(Dispatch_CreatedDuringPhase(during, DispatchCounter_Advance()));
}

// ---- Timeline moments -------------------------------------------------------------------------------

const CEventHandler* s_momentEvent = nullptr;

// Stands in for the timelines and knows one moment, number 1 of timeline 5. For any other it
// returns false and leaves out untouched.
bool GetMoment(int32_t timeline, int32_t moment, TimelineMomentEvent* out)
{
    if (timeline != 5 || moment != 1)
        return false;
    *out = TimelineMomentEvent{30, -1, s_momentEvent};
    return true;
}

TEST_F(EventDispatch, TimelineMomentRunsUnderTheTimelineContext)
{
    GameDataObject a = Obj("obj_a");
    a.events[kEventStep] = {On(kStepNormal, 0)};
    LoadObjects({a});
    CInstance* self = AddInstance(0);
    // Points into the loaded object table, so it can be looked up just after LoadObjects.
    s_momentEvent = Object_Get(0)->FindEvent(kEventStep, kStepNormal);
    const EventTimelineServices timelines = {GetMoment};

    EXPECT_FALSE(TimeLine_PerformMoment(self, self, 5, 1)); // no timelines
    Event_SetTimelineServices(&timelines);
    // Timeline 5 has no moment 2, and the next line asks for a timeline that isn't there. Neither
    // runs anything.
    EXPECT_FALSE(TimeLine_PerformMoment(self, self, 5, 2));
    EXPECT_FALSE(TimeLine_PerformMoment(self, self, 4, 1));
    // With a change to room 0 pending, even the moment that exists is refused.
    g_run.RoomChangeCode = 0;
    EXPECT_FALSE(TimeLine_PerformMoment(self, self, 5, 1));
    g_run.RoomChangeCode = kRoomChangeNone;
    EXPECT_TRUE(TimeLine_PerformMoment(self, self, 5, 1));

    ASSERT_EQ(Runs().size(), 1u);
    // The number is the 30 that GetMoment filled in, and the object field holds the timeline's
    // index, 5. Object 0, from which the code was borrowed, doesn't appear.
    ExpectContext(Runs()[0].context, {kEventTypeTimelineMoment, 30, 5});
    ExpectContext(Event_GetContext(), kOutside);
    // The handler belongs to this test's objects, so the pointer must not be kept beyond it.
    s_momentEvent = nullptr;
}

// ---- Code of an event entry ------------------------------------------------------------------------

TEST_F(EventDispatch, LoadCodeBindsTheCodeIndexOnlyWhenTheGameHasCode)
{
    CEventHandler none(0);
    // Having no code is a valid state: the call succeeds and the pointer stays null.
    EXPECT_TRUE(none.LoadCode(kCodeIdNone));
    EXPECT_EQ(none.code, nullptr);

    CEventHandler bound(0);
    EXPECT_TRUE(bound.LoadCode(3));
    ASSERT_NE(bound.code, nullptr);
    // Index 3 is bound to the entry of the same index in the installed table.
    EXPECT_EQ(bound.code->compiledEntry, &CodeTable()[3]);
    // LoadCode made this code object, and the test frees it.
    delete bound.code;

    // Takes the table away. The same index 3 now leaves the handler without code, and this too
    // counts as success.
    CompiledCode_Install(nullptr);
    CEventHandler noCode(0);
    EXPECT_TRUE(noCode.LoadCode(3));
    EXPECT_EQ(noCode.code, nullptr);
}

// ---- The catch of PerformEventSafe ------------------------------------------------------------------

constexpr int kHandlerSawReport = 42;
// The handler's result becomes the exit code of the process, so two values are enough to say
// whether the report was the expected one.
constexpr int kHandlerSawOther = 43;
// A static, since the handler is a plain function and can't be given the expected text.
const char* s_expectedReport = nullptr;

bool UnhandledHandler(const ZkVLSException& exception, RValue* result)
{
    const char* report = RValue_StringText(&exception.longMessage);
    // The death test searches what the process wrote to stderr, so the report is printed there; it
    // also shows the real text when the comparison fails.
    fprintf(stderr, "unhandled: %s\n", report);
    const bool same = s_expectedReport != nullptr && std::string(report) == s_expectedReport;
    *result = RValue_MakeReal(same ? kHandlerSawReport : kHandlerSawOther);
    // Tells the caller that the error was dealt with and that the result holds a value.
    return true;
}

TEST_F(EventDispatch, AnErrorInsideAnEventGoesToTheUnhandledPath)
{
    GameDataObject a = Obj("obj_player");
    a.events[kEventStep] = {On(kStepNormal, 0)};
    LoadObjects({a});
    CInstance* self = AddInstance(0);
    SetBody(0, [](CInstance*, CInstance*) { RaiseRuntimeError("variable %s not set", "hp"); });
    // Built from the action number, the event's long name with its number 0 directly behind it,
    // the object's name, and the message with hp put in for %s.
    s_expectedReport = "ERROR in\naction number 1\nof  Step Event0\nfor object obj_player:\n\n\nvariable hp not set";
    RuntimeError_Services().callUnhandledHandler = UnhandledHandler;

    // The statement ends the process, so it runs in a child process. Nothing the handler stores
    // there comes back; just the exit code and the stderr text do.
    EXPECT_EXIT(PerformEventSafe(self, self, kEventStep, kStepNormal), ::testing::ExitedWithCode(kHandlerSawReport),
                "ERROR in");

    // The handler was also installed in the parent process, which goes on with the next tests, so
    // it is removed here.
    RuntimeError_Services().callUnhandledHandler = nullptr;
    s_expectedReport = nullptr;
}

} // namespace
