// The step: the order of its event phases, the dispatch marks of instances
// created during a phase, alarms, the end of the step on a pending room
// change, the animation of the image index, the Other events of the room's
// edges, and the two-phase depth change carried out by UpdateActiveLists.
#include "tests/Files/Run/EventTestSupport.h"

#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/GC.h"
#include "Files/Code/InstanceLoopServices.h"
#include "Files/Code/Variable_BuiltInInstanceOps.h"
#include "Files/Object/InstanceLoop.h"
#include "Files/Room/Room.h"
#include "Files/Run/EventNames.h"
#include "Files/Run/GameState.h"
#include "Files/Run/Step.h"
#include "Files/Run/Wiring.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Support/Linux/Timing.h"
#include "support/GameDataChunkAt.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using namespace eventtest;

// Instances are placed in a depth-ordered list kept in s_linked, which stub services present to
// the step code as the current room's active list. A test loads its objects with numbered code
// units, places instances, then runs either a whole step with DoAStep or one phase such as
// HandleAlarm. The outcome is read from the log of units that ran and from the fields of the
// instances. Derived fixtures replace some of the stubs after the base setup to bring in real step
// services, a data format version or a physics world.
constexpr int32_t kRoomWidth = 100;
constexpr int32_t kRoomHeight = 80;
constexpr int32_t kSpriteFrames = 4;
constexpr int32_t kTestSprite = 7;

// A depth-ordered active list of the kind the room keeps.
struct LinkedRoom
{
    // InstanceRoomList holds the addresses of these three fields, so the list code changes them in
    // place.
    CInstance* head = nullptr;
    CInstance* tail = nullptr;
    int32_t count = 0;
};

// Static because the services are plain functions without a fixture argument. Step resets it
// before and after each test.
LinkedRoom s_linked;
// Only its address matters: it serves as a current room that is not null, and the stubs below
// ignore the room they are given.
CRoom s_roomHandle;

CRoom* CurrentRoom()
{
    return &s_roomHandle;
}

// Gives out pointers into s_linked rather than a copy, so what the step relinks is what
// ActiveOrder later walks.
bool ActiveList(CRoom*, InstanceRoomList* out)
{
    *out = InstanceRoomList{&s_linked.head, &s_linked.tail, &s_linked.count};
    return true;
}

bool LinkedExists()
{
    return true;
}

CInstance* LinkedHead()
{
    return s_linked.head;
}

bool RoomSize(CRoom*, int32_t* width, int32_t* height)
{
    *width = kRoomWidth;
    *height = kRoomHeight;
    return true;
}

// Answers for kTestSprite alone, with four frames. For another sprite it returns false and leaves
// the output untouched.
bool DescribeSprite(int32_t sprite, BuiltinSpriteInfo* out)
{
    if (sprite != kTestSprite)
        return false;
    *out = BuiltinSpriteInfo{8, 8, 0, 0, kSpriteFrames, false};
    return true;
}

class Step : public EventTest
{
  protected:
    // The base fixture is set up first and the stubs are installed over it. Service tables start
    // zeroed, so a service that is not named here stays null.
    void SetUp() override
    {
        EventTest::SetUp();
        s_linked = LinkedRoom{};
        const ObjectRoomServices rooms = {LinkedExists, LinkedHead, nullptr};
        Object_SetRoomServices(&rooms);
        InstanceLoopServices loop = {};
        loop.currentRoom = CurrentRoom;
        loop.roomActiveList = ActiveList;
        InstanceLoop_SetServices(&loop);
        StepServices step = {};
        step.roomSize = RoomSize;
        Step_SetServices(&step);
        InstanceVariableServices variables = {};
        variables.describeSprite = DescribeSprite;
        InstanceVariables_SetServices(&variables);
        g_GameState.automaticDraw = true;
        // Starts at zero so that a test can tell a completed step (1) from one cut short (0).
        g_GameState.stepCount = 0;
        // The test's instances are owned by the fixture, not by the
        // collector's roots: the step's collection pass stays off.
        m_gcEnabled = g_GCState.enabled;
        g_GCState.enabled = 0;
    }

    // Undoes the setup while the instances still exist: pending lists and links go first, then the
    // services, then the base fixture. The collector's setting comes back last, so collection
    // stays off throughout the teardown.
    void TearDown() override
    {
        InstanceLoop_FreePendingLists();
        // The list is dropped as a whole instead of unlinking one instance at a time, so the back
        // links are cleared by hand.
        for (CInstance* instance : m_instances)
            instance->roomPrev = nullptr;
        s_linked = LinkedRoom{};
        Step_SetServices(nullptr);
        InstanceLoop_SetServices(nullptr);
        InstanceVariables_SetServices(nullptr);
        EventTest::TearDown();
        g_GCState.enabled = m_gcEnabled;
    }

    // A new instance of the object at that depth, inserted by depth into the
    // active list.
    CInstance* Place(int32_t objectIndex, float depth = 0.0f, float x = 10.0f, float y = 10.0f)
    {
        // Ids begin just above the object index limit, so none can be mistaken for an object
        // index. The first instance gets the limit plus 1, the second plus 2; m_instances does not
        // shrink during a test, which keeps them distinct.
        CInstance* instance =
            CInstance_New(kObjectIndexLimit + int32_t(m_instances.size()) + 1, objectIndex, true, x, y);
        // The depth has to be set before the insertion below, which takes the instance's position
        // from it.
        instance->depth = depth;
        m_instances.push_back(instance);
        InstanceRoomList list = {&s_linked.head, &s_linked.tail, &s_linked.count};
        InstanceRoomList_InsertByDepth(list, instance);
        return instance;
    }

    decltype(g_GCState.enabled) m_gcEnabled = 0;

    // Returns a copy of the order at this moment, so an order recorded during a phase is not
    // altered by a later flush.
    static std::vector<CInstance*> ActiveOrder()
    {
        std::vector<CInstance*> order;
        for (CInstance* instance = s_linked.head; instance != nullptr; instance = instance->roomNext)
            order.push_back(instance);
        return order;
    }
};

// ---- Phase order -------------------------------------------------------------------------

TEST_F(Step, RunsBeginStepAlarmStepOtherAndEndStepInThatOrder)
{
    // The units are numbered in the expected order of the phases, so the log must read 0 to 4.
    GameDataObject a = Obj("obj_phases");
    a.events[kEventStep] = {On(kStepBegin, 0), On(kStepNormal, 2), On(kStepEnd, 4)};
    a.events[kEventAlarm] = {On(0, 1)};
    a.events[kEventOther] = {On(kOtherOutsideRoom, 3)};
    LoadObjects({a});
    // At x -20 the instance lies left of the room, which makes the Other phase raise Outside Room.
    // The alarm of 1 set next runs out in this same step, so all five units have a reason to run.
    CInstance* instance = Place(0, 0.0f, -20.0f, 10.0f);
    instance->SetAlarm(0, 1);

    DoAStep();

    EXPECT_EQ(RunUnits(), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(g_GameState.stepCount, 1);
}

TEST_F(Step, AnInstanceCreatedInStepGetsNoStepThenButGetsEndStep)
{
    GameDataObject a = Obj("obj_maker");
    a.events[kEventStep] = {On(kStepNormal, 0), On(kStepEnd, 1)};
    LoadObjects({a});
    CInstance* first = Place(0);
    CInstance* made = nullptr;
    SetBody(0,
            [this, &made](CInstance*, CInstance*)
            {
                // The guard limits the test to one new instance, even if the Step event were to
                // reach the new one as well.
                if (made == nullptr)
                    made = Place(0);
            });

    DoAStep();

    ASSERT_NE(made, nullptr);
    std::vector<std::pair<int, CInstance*>> runs;
    for (const UnitRun& run : Runs())
        runs.emplace_back(run.unit, run.self);
    // Unit 0 appears for the first instance only, while unit 1 appears for both, in creation order
    // because their depths are equal.
    const std::vector<std::pair<int, CInstance*>> expected = {{0, first}, {1, first}, {1, made}};
    EXPECT_EQ(runs, expected);
}

// ---- Alarms --------------------------------------------------------------------------------

TEST_F(Step, AnAlarmOfThreeFiresOnceInTheThirdStep)
{
    GameDataObject a = Obj("obj_alarm");
    a.events[kEventAlarm] = {On(0, 0)};
    LoadObjects({a});
    CInstance* instance = Place(0);
    instance->SetAlarm(0, 3);

    // Holds the running total of fired events after each step, which shows both when the alarm
    // fired and that it did not fire again.
    std::vector<size_t> firedAfter;
    for (int step = 1; step <= 5; ++step)
    {
        DoAStep();
        firedAfter.push_back(Runs().size());
    }

    // The alarm goes 3, 2, 1 and fires on reaching 0 in the third step. It then rests at -1, so
    // the total stays at 1 in steps four and five.
    EXPECT_EQ(firedAfter, (std::vector<size_t>{0, 0, 1, 1, 1}));
    EXPECT_EQ(instance->GetAlarm(0), -1);
}

TEST_F(Step, AlarmsWithoutTheirEventAndAlarmsAtZeroDoNotFire)
{
    GameDataObject a = Obj("obj_alarm");
    a.events[kEventAlarm] = {On(1, 0)};
    LoadObjects({a});
    CInstance* instance = Place(0);
    instance->SetAlarm(0, 2); // no Alarm 0 event: does not count down
    instance->SetAlarm(1, 0); // becomes -1 without firing

    // Runs the alarm phase alone. One countdown would have turned the 2 into 1, so finding 2
    // afterwards shows that the alarm was skipped.
    HandleAlarm();

    EXPECT_TRUE(Runs().empty());
    EXPECT_EQ(instance->GetAlarm(0), 2);
    EXPECT_EQ(instance->GetAlarm(1), -1);
}

// ---- A pending room change ---------------------------------------------------------------

TEST_F(Step, ARoomChangeInBeginStepEndsTheStepAfterThatPhase)
{
    GameDataObject a = Obj("obj_goto");
    a.events[kEventStep] = {On(kStepBegin, 0), On(kStepNormal, 2), On(kStepEnd, 3)};
    a.events[kEventAlarm] = {On(0, 1)};
    LoadObjects({a});
    CInstance* instance = Place(0);
    instance->SetAlarm(0, 1);
    // Sets the pending room change from inside the Begin Step event, the way game code would
    // during a phase.
    SetBody(0, [](CInstance*, CInstance*) { g_run.RoomChangeCode = 1; });

    DoAStep();

    EXPECT_EQ(RunUnits(), (std::vector<int>{0}));
    EXPECT_EQ(instance->GetAlarm(0), 1) << "the alarm phase did not run";
    // The step ends before it is counted.
    EXPECT_EQ(g_GameState.stepCount, 0);
}

// ---- Animation ------------------------------------------------------------------------------

struct AnimationCase
{
    float index;
    float speed;
    // The image index after a single advance.
    float expected;
    bool animationEnd;
};

class StepAnimation : public Step, public ::testing::WithParamInterface<AnimationCase>
{
};

// Each case makes one advance on the four-frame sprite. The result must lie from 0 up to but not
// including 4, and Animation End runs once if the index had to be wrapped at either end.
TEST_P(StepAnimation, WrapsTheImageIndexIntoTheFramesWithAnimationEnd)
{
    const AnimationCase& c = GetParam();
    GameDataObject a = Obj("obj_anim");
    a.events[kEventOther] = {On(kOtherAnimationEnd, 0)};
    LoadObjects({a});
    CInstance* instance = Place(0);
    instance->spriteIndex = kTestSprite;
    instance->imageIndex = c.index;
    instance->imageSpeed = c.speed;

    Instance_AdvanceAnimation(instance);

    EXPECT_FLOAT_EQ(instance->imageIndex, c.expected);
    EXPECT_EQ(Runs().size(), c.animationEnd ? 1u : 0u);
}

// Past the end, 3.5 + 1 = 4.5 wraps to 0.5. Below zero, -0.5 becomes 3.5 and 0 - 1 = -1 becomes 3.
// The second of these has speed 0, so an index already out of range is wrapped even when it does
// not move.
INSTANTIATE_TEST_SUITE_P(Cases, StepAnimation,
                         ::testing::Values(AnimationCase{1.0f, 1.0f, 2.0f, false},
                                           AnimationCase{3.5f, 1.0f, 0.5f, true},
                                           AnimationCase{-0.5f, 0.0f, 3.5f, true},
                                           AnimationCase{0.0f, -1.0f, 3.0f, true}));

// No sprite is assigned here, so there is no frame count to wrap by: three advances of 1.0 simply
// add up to 3.0.
TEST_F(Step, AnInstanceWithoutFramesAdvancesWithoutAnimationEnd)
{
    GameDataObject a = Obj("obj_plain");
    a.events[kEventOther] = {On(kOtherAnimationEnd, 0)};
    LoadObjects({a});
    CInstance* instance = Place(0);
    instance->imageSpeed = 1.0f;

    for (int i = 0; i < 3; ++i)
        Instance_AdvanceAnimation(instance);

    EXPECT_FLOAT_EQ(instance->imageIndex, 3.0f);
    EXPECT_TRUE(Runs().empty());
}

// ---- The sprite's own playback speed (newer data) ----------------------------------------------

constexpr int32_t kPlaybackFrames = 16;
// The index of the sprite made in SetUp, or -1 while there is none. It is static so that
// DescribePlaybackSprite can compare against it.
int32_t s_playbackSprite = -1;

// Reports sixteen frames, well above the largest expected index of 3.0, so no case wraps and the
// index shows the plain distance advanced.
bool DescribePlaybackSprite(int32_t sprite, BuiltinSpriteInfo* out)
{
    if (sprite != s_playbackSprite)
        return false;
    *out = BuiltinSpriteInfo{8, 8, 0, 0, kPlaybackFrames, false};
    return true;
}

// One playback setting and the index it leads to. The meaning of playbackSpeed depends on
// speedType, and roomSpeed affects the result only for type 0.
struct PlaybackCase
{
    const char* name;
    double roomSpeed; // the game timer's frames per second
    float playbackSpeed;
    int32_t speedType; // 0 frames per second, 1 frames per game frame
    int32_t steps;
    float expected; // image index after the steps, at image_speed 0.5
};

// The step's services as the running game has them, a header of the newer
// format and one sprite of kPlaybackFrames frames with its own speed.
class StepSpritePlayback : public Step, public ::testing::WithParamInterface<PlaybackCase>
{
  protected:
    // Step::SetUp must come first, because the wiring and the sprite description below replace
    // stubs that it installs. The header is read before any advance, so the version is already
    // known when the speed is worked out.
    void SetUp() override
    {
        Step::SetUp();
        // Each case reinitializes the global timer, so the old one is kept for TearDown.
        m_timer = g_GameTimer;
        GameDataHeader header;
        header.majorVersion = 2;
        CGameDataWriter writer;
        writer.SetHeader(header);
        m_header = writer.Build();
        // The image refers to the bytes of m_header, which is a member so that they outlive this
        // method.
        g_GameDataImage = {m_header.data(), uint32_t(m_header.size())};
        ASSERT_TRUE(GameHeader_FirstPass(TestGameData_ChunkAt(m_header, writer.ChunkOffset("GEN8"))));
        ASSERT_TRUE(GameData_IsMajorVersion2());
        Wire_StepServices();
        InstanceVariableServices variables = {};
        variables.describeSprite = DescribePlaybackSprite;
        InstanceVariables_SetServices(&variables);
        s_playbackSprite = Sprite_AddEmpty();
        ASSERT_GE(s_playbackSprite, 0);
    }

    // The sprite, the header state and the timer are put back before Step::TearDown removes the
    // services.
    void TearDown() override
    {
        Sprite_Delete(s_playbackSprite);
        s_playbackSprite = -1;
        GameHeader_Reset();
        Builtin_FreeAll();
        g_GameTimer = m_timer;
        Step::TearDown();
    }

    FrameTimer m_timer = {};
    std::vector<uint8_t> m_header;
};

// Speed type 0 is divided by the timer's rate: 15 / 30 = 0.5 frames per step, times image_speed
// 0.5, over 8 steps gives 2.0, and at 60 it gives 1.0. Type 1 ignores the rate: 2 x 0.5 over 3
// steps is 3.0 at both 30 and 60.
TEST_P(StepSpritePlayback, TheImageAdvancesByTheSpritesSpeedTimesTheImageSpeed)
{
    const PlaybackCase& c = GetParam();
    FrameTimer_Init(&g_GameTimer, c.roomSpeed);
    CSprite* sprite = Sprite_Get(s_playbackSprite);
    sprite->playbackSpeed = c.playbackSpeed;
    sprite->playbackSpeedType = c.speedType;
    LoadObjects({Obj("obj_playing")});
    CInstance* instance = Place(0);
    instance->spriteIndex = s_playbackSprite;
    instance->imageSpeed = 0.5f;

    for (int32_t i = 0; i < c.steps; ++i)
        Instance_AdvanceAnimation(instance);

    EXPECT_FLOAT_EQ(instance->imageIndex, c.expected) << c.name;
}

// By image_speed alone every case would end at steps x 0.5.
INSTANTIATE_TEST_SUITE_P(Cases, StepSpritePlayback,
                         ::testing::Values(PlaybackCase{"15 per second at 30", 30.0, 15.0f, 0, 8, 2.0f},
                                           PlaybackCase{"15 per second at 60", 60.0, 15.0f, 0, 8, 1.0f},
                                           PlaybackCase{"2 per game frame at 60", 60.0, 2.0f, 1, 3, 3.0f},
                                           PlaybackCase{"2 per game frame at 30", 30.0, 2.0f, 1, 3, 3.0f}));

// ---- Movement in a room with a physics world -------------------------------------------------

double s_physicsSpeed = -1.0;
// Keeps the flag passed to the world's step, so the test can see that it arrived.
bool s_physicsAnyPath = false;

// Stands in for a physics world: it records its arguments, moves nothing and returns true as a
// world that has stepped.
bool PhysicsStepRecording(CRoom*, double speed, bool anyPath)
{
    s_physicsSpeed = speed;
    s_physicsAnyPath = anyPath;
    return true;
}

// Differs from both 59.9 and 59, so the recorded speed reveals which source was used.
int32_t RoomSpeedOf(CRoom*)
{
    return 25;
}

// The format version selects the source of the speed, and timerRate is set in both cases to show
// that older data ignores it.
struct PhysicsSpeedCase
{
    const char* name;
    int32_t majorVersion;
    double timerRate;
    double expected;
};

// The world's step is measured against the game's speed, truncated, with a
// game-wide speed (newer data), else against the room's speed; the world
// moves the instances, not their speeds.
class StepPhysicsSpeed : public Step, public ::testing::WithParamInterface<PhysicsSpeedCase>
{
  protected:
    // The version comes from the case, so the header is built anew for each one. The step services
    // set here take the place of those from Step::SetUp.
    void SetUp() override
    {
        Step::SetUp();
        m_timer = g_GameTimer;
        GameDataHeader header;
        header.majorVersion = GetParam().majorVersion;
        CGameDataWriter writer;
        writer.SetHeader(header);
        m_header = writer.Build();
        g_GameDataImage = {m_header.data(), uint32_t(m_header.size())};
        ASSERT_TRUE(GameHeader_FirstPass(TestGameData_ChunkAt(m_header, writer.ChunkOffset("GEN8"))));
        StepServices step = {};
        step.physicsWorldStep = PhysicsStepRecording;
        step.roomSpeed = RoomSpeedOf;
        Step_SetServices(&step);
        // A speed of -1 cannot come from either source, so it would show that the world was not
        // stepped at all.
        s_physicsSpeed = -1.0;
        s_physicsAnyPath = false;
    }

    void TearDown() override
    {
        GameHeader_Reset();
        g_GameTimer = m_timer;
        Step::TearDown();
    }

    FrameTimer m_timer = {};
    std::vector<uint8_t> m_header;
};

TEST_P(StepPhysicsSpeed, TheWorldStepsAtTheGameOrRoomSpeedAndNoInstanceMovesBySpeed)
{
    const PhysicsSpeedCase& c = GetParam();
    FrameTimer_Init(&g_GameTimer, c.timerRate);
    LoadObjects({Obj("obj")});
    CInstance* instance = Place(0, 0.0f, 10.0f, 10.0f);
    instance->hspeed = 3.0f;

    // The argument says that some instance follows a path, and it must reach the world's step
    // unchanged.
    EXPECT_TRUE(HandleInstanceMovement(true));

    EXPECT_DOUBLE_EQ(s_physicsSpeed, c.expected) << c.name;
    EXPECT_TRUE(s_physicsAnyPath);
    // Movement by hspeed would have put the instance at 13.
    EXPECT_FLOAT_EQ(instance->x, 10.0f);
}

// With version 2 the timer's 59.9 is cut to 59, not rounded to 60. With version 1 the same timer
// is ignored and the room's 25 is used.
INSTANTIATE_TEST_SUITE_P(Cases, StepPhysicsSpeed,
                         ::testing::Values(PhysicsSpeedCase{"game speed 59.9 truncated", 2, 59.9, 59.0},
                                           PhysicsSpeedCase{"older data: the room's speed", 1, 59.9, 25.0}));

// ---- The room's edges -----------------------------------------------------------------------

TEST_F(Step, OutsideRoomIsRaisedOnceAndAgainOnlyAfterComingBack)
{
    GameDataObject a = Obj("obj_edge");
    a.events[kEventOther] = {On(kOtherOutsideRoom, 0), On(kOtherIntersectBoundary, 1)};
    LoadObjects({a});
    CInstance* instance = Place(0, 0.0f, -5.0f, 10.0f);

    // At x -5 the first call raises both events and the second only the boundary event, since the
    // instance was already outside. At 50 nothing is raised, which rearms Outside Room, so at 150
    // both come again: 0, 1, 1, 0, 1.
    HandleOther();
    HandleOther();
    instance->SetPosition(50.0f, 10.0f);
    HandleOther();
    instance->SetPosition(150.0f, 10.0f);
    HandleOther();

    // Without a shape the point decides both events.
    EXPECT_EQ(RunUnits(), (std::vector<int>{0, 1, 1, 0, 1}));
}

// ---- The flush --------------------------------------------------------------------------------

TEST_F(Step, ADepthChangeInStepIsAppliedByTheFlushAfterThatPhase)
{
    GameDataObject a = Obj("obj_depth");
    a.events[kEventStep] = {On(kStepNormal, 0), On(kStepEnd, 1)};
    LoadObjects({a});
    // The list runs from the lowest depth to the highest, so low at -10 comes before high at 10
    // and also runs its Step event first.
    CInstance* low = Place(0, -10.0f);
    CInstance* high = Place(0, 10.0f);
    std::vector<std::vector<CInstance*>> seenInStep;
    std::vector<std::vector<CInstance*>> seenInEndStep;
    SetBody(0,
            [low, &seenInStep](CInstance* self, CInstance*)
            {
                if (self == low)
                {
                    self->depth = 20.0f;
                    // Assigning the depth does not move the instance. It has to be queued here for
                    // the flush to find it.
                    DepthChangeList_Add(self);
                }
                seenInStep.push_back(ActiveOrder());
            });
    SetBody(1, [&seenInEndStep](CInstance*, CInstance*) { seenInEndStep.push_back(ActiveOrder()); });

    DoAStep();

    ASSERT_EQ(seenInStep.size(), 2u);
    // Entry 1 was recorded by high, after low had already changed its depth to 20.
    EXPECT_EQ(seenInStep[1], (std::vector<CInstance*>{low, high})) << "the list waits for the flush";
    ASSERT_FALSE(seenInEndStep.empty());
    EXPECT_EQ(seenInEndStep[0], (std::vector<CInstance*>{high, low}));
    EXPECT_EQ(DepthChangeList_Count(), 0);
}

TEST_F(Step, TheStepClockMeasuresTheTimeBetweenSteps)
{
    LoadObjects({Obj("obj_none")});
    Step_ResetClock();
    // Must be read after the reset and before the step, because DoAStep overwrites it with its own
    // start time.
    const int64_t start = g_StepClock.previousStart;

    DoAStep();

    // Equality is allowed, since the step may begin within the same clock tick as the reset.
    EXPECT_GE(g_StepClock.previousStart, start);
    EXPECT_EQ(Step_DeltaTime(), g_StepClock.previousStart - start);
}

} // namespace
