// The event and alarm built-ins over the dispatcher: user events, own and
// other objects' events, the inherited path, asynchronous posts, alarms, and
// where a script error raised inside each kind of call ends up.
#include "tests/Files/Function/BuiltinArgs.h"
#include "tests/Files/Run/EventTestSupport.h"

#include "Files/Code/FunctionRegistry.h"
#include "Files/Function/Function_Event.h"
#include "Files/IO/Async.h"
#include "Files/Run/EventNames.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace
{

using namespace eventtest;

using Handler = void (*)(RValue&, CInstance*, CInstance*, int, RValue*);

// The result starts out undefined, so a handler that writes nothing gives undefined back. The
// argument list is a temporary in the caller's expression and lives until the call returns, which
// is why its data can be passed on as a bare pointer.
RValue Call(Handler handler, CInstance* self, CInstance* other, Args&& args)
{
    RValue result = RValue_MakeUndefined();
    handler(result, self, other, args.Count(), args.Data());
    return result;
}

// Most built-ins run with one instance in both roles, so self also stands in for other here.
RValue Call(Handler handler, CInstance* self, Args&& args)
{
    return Call(handler, self, self, std::move(args));
}

class EventBuiltins : public EventTest
{
};

TEST_F(EventBuiltins, UserEventsAreOtherEventsFromTen)
{
    GameDataObject a = Obj("obj_a");
    // The first and the last user event get a unit each, so both ends of the range are checked.
    // User event n is stored under "other" number 10 + n: 0 becomes 10 and 15 becomes 25.
    a.events[kEventOther] = {On(kOtherUserFirst, 0), On(kOtherUserFirst + kUserEventCount - 1, 1)};
    LoadObjects({a});
    CInstance* self = AddInstance(0);

    Call(F_EventUser, self, Args{R(0)});
    Call(F_EventUser, self, Args{R(15)});
    // Adding 10 to this argument does not fit a signed 32-bit integer, so the range has to be
    // judged without relying on that sum.
    Call(F_EventUser, self, Args{R(2147483647.0)}); // names no event, wraps nowhere
    Call(F_EventUser, self, Args{});

    // This is an assertion, not an expectation, because the lines below index the second run and
    // must not be reached with fewer.
    ASSERT_EQ(RunUnits(), (std::vector<int>{0, 1}));
    EXPECT_EQ(Runs()[0].context.number, 10);
    EXPECT_EQ(Runs()[1].context.number, 25);
}

TEST_F(EventBuiltins, PerformRunsOwnEventsAndPerformObjectAnotherObjectsOnSelf)
{
    GameDataObject a = Obj("obj_a");
    a.events[kEventAlarm] = {On(3, 0)};
    GameDataObject b = Obj("obj_b");
    b.events[kEventAlarm] = {On(3, 1)};
    // Objects are known by their position in this list: obj_a is 0 and obj_b is 1, the numbers
    // used by AddInstance and by the first argument of event_perform_object.
    LoadObjects({a, b});
    CInstance* self = AddInstance(0);

    Call(F_EventPerform, self, Args{R(kEventAlarm), R(3)});
    Call(F_EventPerformObject, self, Args{R(1), R(kEventAlarm), R(3)});
    // Only objects 0 and 1 are loaded, so object 9 runs nothing. The next call lacks the event
    // number and runs nothing either, which leaves exactly two runs.
    Call(F_EventPerformObject, self, Args{R(9), R(kEventAlarm), R(3)});
    Call(F_EventPerform, self, Args{R(kEventAlarm)});

    ASSERT_EQ(RunUnits(), (std::vector<int>{0, 1}));
    // Object 1 supplies the code, but the instance of object 0 stays self. The context names the
    // object the event was taken from, not the one the instance belongs to.
    EXPECT_EQ(Runs()[1].self, self);
    EXPECT_EQ(Runs()[1].context.object, 1);
}

TEST_F(EventBuiltins, PerformFollowsTheGuard)
{
    GameDataObject a = Obj("obj_a");
    a.events[kEventStep] = {On(kStepNormal, 0)};
    LoadObjects({a});
    CInstance* self = AddInstance(0);
    // obj_a does have this step event, so the empty run list at the end can only come from the
    // room change code being set.
    g_run.RoomChangeCode = 1;
    Call(F_EventPerform, self, Args{R(kEventStep), R(kStepNormal)});
    Call(F_EventPerformObject, self, Args{R(0), R(kEventStep), R(kStepNormal)});
    EXPECT_TRUE(Runs().empty());
}

// ---- event_inherited ---------------------------------------------------------------------------

class EventInherited : public EventTest
{
  protected:
    // 0 grandparent: Create (unit 0), Step (unit 1)
    // 1 parent (of 0): Create (unit 2)
    // 2 child (of 1): Create, Step and Draw (unit 3, which calls event_inherited)
    // 3 orphan: Create (unit 3)
    void SetUp() override
    {
        EventTest::SetUp();
        GameDataObject grandparent = Obj("obj_grandparent");
        grandparent.events[kEventCreate] = {On(0, 0)};
        grandparent.events[kEventStep] = {On(kStepNormal, 1)};
        // The second argument is the parent's index, which ties these definitions to their order
        // in LoadObjects below: the parent names 0 and the child names 1. Reordering that list
        // would change the family tree.
        GameDataObject parent = Obj("obj_parent", 0);
        parent.events[kEventCreate] = {On(0, 2)};
        GameDataObject child = Obj("obj_child", 1);
        child.events[kEventCreate] = {On(0, 3)};
        child.events[kEventStep] = {On(kStepNormal, 3)};
        child.events[kEventDraw] = {On(0, 3)};
        GameDataObject orphan = Obj("obj_orphan");
        orphan.events[kEventCreate] = {On(0, 3)};
        LoadObjects({grandparent, parent, child, orphan});
        // One body serves four events on two objects. The built-in receives no arguments, so it
        // has to take the event and the object it continues from out of the event now running.
        SetBody(3, [](CInstance* s, CInstance* o) { Call(F_EventInherited, s, o, Args{}); });
    }
};

TEST_F(EventInherited, RunsTheParentsVersionOnSelf)
{
    CInstance* self = AddInstance(2);
    PerformEvent(self, self, 2, kEventCreate, 0);
    // A run is listed before the runs its body starts, hence 3 and then 2. Unit 2 does not call
    // event_inherited itself, so the grandparent's unit 0 stays out.
    ASSERT_EQ(RunUnits(), (std::vector<int>{3, 2}));
    EXPECT_EQ(Runs()[1].self, self);
    EXPECT_EQ(Runs()[1].context.object, 1);
    EXPECT_EQ(Runs()[1].context.type, kEventCreate);
}

TEST_F(EventInherited, FindsTheGrandparentsEventWhenTheParentHasNone)
{
    CInstance* self = AddInstance(2);
    // The parent defines no step event, so the search climbs one level more. The context then
    // reports object 0, where the event was found, and not the direct parent.
    PerformEvent(self, self, 2, kEventStep, kStepNormal);
    ASSERT_EQ(RunUnits(), (std::vector<int>{3, 1}));
    EXPECT_EQ(Runs()[1].context.object, 0);
}

TEST_F(EventInherited, DoesNothingWithoutAParentOrAParentEventOrOutsideEvents)
{
    CInstance* orphan = AddInstance(3);
    CInstance* child = AddInstance(2);
    // The orphan has no parent at all, while the child has two ancestors but neither defines a
    // draw event. In both cases the only run is the outer unit 3.
    PerformEvent(orphan, orphan, 3, kEventCreate, 0);
    PerformEvent(child, child, 2, kEventDraw, 0);
    EXPECT_EQ(RunUnits(), (std::vector<int>{3, 3}));
    // The list is emptied so that the last check sees just the two calls made outside an event,
    // where there is no running event to inherit from.
    Units().runs.clear();
    PerformEventInherited(child, child);
    Call(F_EventInherited, child, Args{});
    EXPECT_TRUE(Runs().empty());
}

TEST_F(EventInherited, CompiledCodesDirectEntryDoesTheSame)
{
    CInstance* self = AddInstance(2);
    // This replaces the body set in SetUp, so the same create event now goes through the direct
    // function and must give the same runs as the built-in.
    SetBody(3, [](CInstance* s, CInstance* o) { PerformEventInherited(s, o); });
    PerformEvent(self, self, 2, kEventCreate, 0);
    EXPECT_EQ(RunUnits(), (std::vector<int>{3, 2}));
}

// ---- Where errors go ---------------------------------------------------------------------------

constexpr int kUnhandledStatus = 9;

// Stands in for the script's unhandled-exception handler. It prints the message for the death
// tests to match and leaves the status in the result, which the tests expect as the exit code of
// the process.
bool ExitHandler(const ZkVLSException& exception, RValue* result)
{
    fprintf(stderr, "unhandled: %s\n", exception.Message());
    *result = RValue_MakeReal(kUnhandledStatus);
    return true;
}

class EventBuiltinErrors : public EventTest
{
  protected:
    void SetUp() override
    {
        EventTest::SetUp();
        GameDataObject a = Obj("obj_a");
        a.events[kEventOther] = {On(kOtherUserFirst, 0)};
        LoadObjects({a});
        // The unit raises a script error each time it runs, so each test only has to choose the
        // built-in that starts it.
        SetBody(0, [](CInstance*, CInstance*) { RaiseRuntimeError("user event failed"); });
    }
};

TEST_F(EventBuiltinErrors, PerformObjectLetsTheCallerCatch)
{
    CInstance* self = AddInstance(0);
    EXPECT_EQ(ThrownMessage(
                  [&] {
                      Call(F_EventPerformObject, self, Args{R(0), R(kEventOther), R(kOtherUserFirst)});
                  }),
              "user event failed");
}

TEST_F(EventBuiltinErrors, PerformAndUserHandTheErrorToTheUnhandledPath)
{
    CInstance* self = AddInstance(0);
    // The hook has to be in place before EXPECT_EXIT, because the statement runs in a child
    // process that needs it set.
    RuntimeError_Services().callUnhandledHandler = ExitHandler;
    EXPECT_EXIT(
        {
            try
            {
                Call(F_EventUser, self, Args{R(0)});
            }
            catch (...)
            {
                // Reached only if the error comes back to the caller. Status 0 then differs from
                // the expected 9, so the test fails instead of passing by accident.
                fprintf(stderr, "caught by the caller\n");
                exit(0);
            }
        },
        ::testing::ExitedWithCode(kUnhandledStatus), "unhandled: user event failed");
    EXPECT_EXIT(
        {
            try
            {
                Call(F_EventPerform, self, Args{R(kEventOther), R(kOtherUserFirst)});
            }
            catch (...)
            {
                exit(0);
            }
        },
        ::testing::ExitedWithCode(kUnhandledStatus), "unhandled: user event failed");
    // Exits in the child leave this process running, so the hook is cleared here for the tests
    // that follow.
    RuntimeError_Services().callUnhandledHandler = nullptr;
}

// ---- Alarms ----------------------------------------------------------------------------------

TEST_F(EventBuiltins, AlarmsZeroToElevenAreReadAndSet)
{
    LoadObjects({Obj("obj_a")});
    CInstance* self = AddInstance(0);

    Call(F_AlarmSet, self, Args{R(3), R(20)});
    Call(F_AlarmSet, self, Args{R(11), R(-1)});
    Call(F_AlarmSet, self, Args{R(12), R(5)});
    Call(F_AlarmSet, self, Args{R(-1), R(5)});
    // A call without a value leaves alarm 4 at its initial -1, and indexes 12 and -1 lie just
    // outside the range 0 to 11.
    Call(F_AlarmSet, self, Args{R(4)});

    const struct
    {
        double index;
        double value;
    } cases[] = {{0, -1}, {3, 20}, {4, -1}, {11, -1}, {12, -1}, {-1, -1}};
    for (const auto& c : cases)
    {
        RValue value = Call(F_AlarmGet, self, Args{R(c.index)});
        EXPECT_EQ(RValue_Kind(&value), kRValueReal);
        EXPECT_EQ(value.val, c.value) << "alarm " << c.index;
    }
    // Reading the array directly shows that the out-of-range calls did not land on a neighbouring
    // alarm: only alarm 3 has changed.
    for (int32_t i = 0; i < kInstanceAlarmCount; ++i)
        EXPECT_EQ(self->alarms[i], i == 3 ? 20 : -1);
    // With no instance there is no alarm to read, and the answer is the same -1 as for an alarm
    // that is off.
    RValue none = Call(F_AlarmGet, nullptr, Args{R(3)});
    EXPECT_EQ(none.val, -1.0);
}

// ---- Asynchronous posts -----------------------------------------------------------------------

std::vector<std::pair<int, int32_t>>& AsyncEvents()
{
    static std::vector<std::pair<int, int32_t>> events;
    return events;
}

// The hook is a plain function pointer and cannot carry state, so the calls are collected in the
// function-local list above.
void RecordAsyncEvent(int eventKind, int32_t map)
{
    AsyncEvents().push_back({eventKind, map});
}

TEST_F(EventBuiltins, PerformAsyncPostsTheMapForTheAsynchronousPhase)
{
    AsyncEvents().clear();
    Async_SetEventHook(RecordAsyncEvent);
    const int32_t missingMap = 4321;

    // The post needs no instance. The test creates no map with this id, so the id must travel
    // through as a plain number.
    Call(F_EventPerformAsync, nullptr, Args{R(70), R(missingMap)});
    // Posting only queues the event; the hook is called when the requests are processed on the
    // next line.
    EXPECT_TRUE(AsyncEvents().empty());
    Async_ProcessRequests();

    Async_SetEventHook(nullptr);
    EXPECT_EQ(AsyncEvents(), (std::vector<std::pair<int, int32_t>>{{70, missingMap}}));
}

// ---- Registration ---------------------------------------------------------------------------------

TEST(EventBuiltinRegistry, RowsInTheirOrderWithTheirCounts)
{
    // Ids are handed out from 0 in order of registration, so the registry must be empty first and
    // the two calls must keep this order for the rows below to get ids 0 to 6.
    Builtin_FreeAll();
    Event_RegisterBuiltins();
    Event_RegisterAlarmBuiltins();
    const struct
    {
        const char* name;
        int32_t count;
    } rows[] = {{"event_inherited", 0}, {"event_perform", 2},        {"event_perform_async", 2},
                {"event_user", 1},      {"event_perform_object", 3}, {"alarm_set", 2},
                {"alarm_get", 1}};
    int32_t expectedId = 0;
    for (const auto& row : rows)
    {
        // Starting from -1 keeps a failed lookup from matching an expected id.
        int32_t id = -1;
        EXPECT_TRUE(Function_FindByName(row.name, &id)) << row.name;
        EXPECT_EQ(id, expectedId++) << row.name;
        EXPECT_EQ(Builtin_GetArgCount(id), row.count) << row.name;
    }
    Builtin_FreeAll();
}

} // namespace
