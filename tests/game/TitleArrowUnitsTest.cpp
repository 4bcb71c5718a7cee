// The title and the arrow buttons, in process. The controller is a plain
// instance whose method variables hold recording methods bound to it; the
// instance variables, the built-in variables x, y, depth and image_* and the
// method calls are the engine's own; event_inherited and instance_destroy are
// recording stand-ins.
#include "Files/Code/Array.h"
#include "Files/Code/Calls.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/GC.h"
#include "Files/Code/Instance.h"
#include "Files/Code/RValueCompare.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/StackTrace.h"
#include "Files/Code/Variable_BuiltIn.h"
#include "Files/Code/Variable_BuiltInInstanceOps.h"
#include "Files/Code/Variables.h"
#include "Files/Runner/GameData.h"
#include "game/GameCode.h"
#include "game/GameRefs.h"
#include "game/GameUnits.h"
#include "tests/game/UnitRecorder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

using ::testing::ElementsAre;

// The two ids differ so that the self of a recorded call tells whether the controller or the unit
// under test ran it.
constexpr int32_t kControllerId = 100001;
constexpr int32_t kUnitInstanceId = 100002;
constexpr int32_t kArrowSprite = 10;
// The controller's depth for the title and the buttons.
constexpr float kCreatedDepth = -100;

// Sprite size and watched instance shared with the two callbacks below. Those are plain functions
// with no context argument, so they reach this data through s_State, which is set only between
// SetUp and TearDown.
struct State
{
    // DescribeSprite reads both sizes anew on each call, so a test can switch to another sprite
    // halfway through by assigning here.
    int32_t spriteWidth = 12;
    int32_t spriteHeight = 24;
    CInstance* unitInstance = nullptr;
};

State* s_State = nullptr;

// Every call records the scales of the title or arrow under test.
CInstance* WatchTheUnitInstance(CInstance*, CInstance*, RecordedFrom)
{
    // The same instance is returned whoever makes the call. A move that runs on the controller
    // therefore still records the arrow's scales, which is how the press test sees that growth
    // came first.
    return s_State->unitInstance;
}

// Stands in for sprite data, since no real sprites are loaded here. The third and fourth values
// are half the size by integer division: 12 x 24 gives 6 and 12.
bool DescribeSprite(int32_t sprite, BuiltinSpriteInfo* out)
{
    // For other sprites the lookup fails and out is left unwritten, so a test that needs sizes
    // must first set spriteIndex to kArrowSprite.
    if (sprite != kArrowSprite)
        return false;
    *out = BuiltinSpriteInfo{
        s_State->spriteWidth, s_State->spriteHeight, s_State->spriteWidth / 2, s_State->spriteHeight / 2, 1, false};
    return true;
}

// The controller's methods the title and the arrows call.
const RecordingMethodRow kControllerMethods[] = {
    {"fnc_start", &GameVar::fnc_start}, {"down", &GameVar::down},   {"up", &GameVar::up},
    {"left", &GameVar::left},           {"right", &GameVar::right},
};

// Returns the message of the engine error that work raises, or a marker text if it raises none, so
// a missing error shows up as a readable mismatch. Other exception types pass through. The
// parameter is a plain function pointer, so a lambda given here can't capture; whatever it needs
// has to come in through instance.
std::string ErrorOf(void (*work)(CInstance*), CInstance* instance)
{
    try
    {
        work(instance);
    }
    catch (const ZkVLSException& e)
    {
        return e.Message();
    }
    return "<no error>";
}

// Each test gets a fresh controller and one unit instance, which plays the title or an arrow
// depending on the events run on it. Nothing is created by the game itself: a test has to run the
// Create event before any input that depends on the variables it sets.
class TitleArrowUnitsTest : public UnitRecorderTest
{
  protected:
    void SetUp() override
    {
        // Comes first because both callbacks dereference s_State. An ASSERT that fails further
        // down skips the test body, but gtest still runs TearDown, which deletes it.
        s_State = new State();
        Builtin_FreeAll();
        ASSERT_TRUE(UnitRecorder_RegisterRecordings({"event_inherited", "instance_destroy"}));
        UnitRecorder_SetWatch(&WatchTheUnitInstance);
        BuiltinVariableAccessors_Reset();
        BuiltinVariables_Init();
        InstanceVariableServices services = {};
        services.describeSprite = &DescribeSprite;
        InstanceVariables_SetServices(&services);

        ASSERT_TRUE(BindGameLink());

        // The expected positions in kPlacesOnTheGameScreen are worked out from this 480 x 270
        // screen.
        GameCode_SetGlobalReal(GameVar::screenWidth, 480);
        GameCode_SetGlobalReal(GameVar::screenHeight, 270);

        // The map has to be ready before NewInstance, which enters each instance under its id.
        InstanceIdMap_Init();
        m_controller = NewInstance(kControllerId);
        m_unit = NewInstance(kUnitInstanceId);
        s_State->unitInstance = m_unit;
        // The methods are bound to the controller, so their recorded self is kControllerId even
        // when the title or an arrow makes the call.
        UnitRecorder_BindRecordingMethods(m_controller, kControllerMethods);
        // The creator hands the controller over as its instance id.
        GameCode_SetInstanceVariable(m_unit, GameVar::ctrl, RValue_MakeReal(kControllerId));
    }

    void TearDown() override
    {
        // Each instance leaves the map before it is deleted, so the map never holds a dangling
        // pointer. TitleStaysWhenItsControllerIsGone has already removed the controller by now, so
        // this relies on Detach giving null for an absent id, on which delete does nothing.
        for (int32_t id : {kControllerId, kUnitInstanceId})
            delete g_InstanceIdMap.Detach(id);
        DepthChangeList_Free();
        InstanceVariables_SetServices(nullptr);
        UnbindGameLink();
        BuiltinVariableAccessors_Reset();
        // Freed last, after the services that can call DescribeSprite have been withdrawn.
        delete s_State;
        s_State = nullptr;
    }

    static CInstance* NewInstance(int32_t id)
    {
        // The instance starts at 0, 0 and is owned by the fixture; TearDown deletes it by id. An
        // id that is not in TearDown's list would leak.
        CInstance* instance = CInstance_New(id, 0, false, 0.0f, 0.0f);
        g_InstanceIdMap.Add(id, instance);
        return instance;
    }

    // Looks the unit up by its index in the unit table and runs it with m_unit as both self and
    // other, so an arrow can also run its parent's events, such as the abstract arrow's click and
    // step.
    void RunEvent(int32_t unit) { CompiledFunction_AsEvent(GameCode_UnitTable()[unit].function)(m_unit, m_unit); }

    RValue InstanceVariable(const NameRef& variable) { return GameCode_GetInstanceVariable(m_unit, variable); }

    // The method the unit's variable holds, called from the controller.
    void CallBoundMethod(const NameRef& variable)
    {
        HeldValue method;
        method.value = InstanceVariable(variable);
        // A fatal failure leaves only this helper; the calling test goes on and its own checks of
        // the recorded calls then fail too.
        ASSERT_EQ(RValue_Kind(&method.value), kRValueObject) << variable.name;
        HeldValue result;
        // The controller is passed as both self and other, so an effect on m_unit can only come
        // from the instance the method was bound to.
        result.value = GameCode_CallMethodValue(m_controller, m_controller, method.value, {});
    }

    CInstance* m_controller = nullptr;
    CInstance* m_unit = nullptr; // the title or the arrow under test
};

// ---- Pre-create units ------------------------------------------------------------------------

TEST_F(TitleArrowUnitsTest, EveryPreCreateOnlyRunsTheInheritedEvent)
{
    const GameUnit units[] = {
        kGameUnit_Object_obj_title_PreCreate_0,     kGameUnit_Object_obj_arrow_abstract_PreCreate_0,
        kGameUnit_Object_obj_arrowdown_PreCreate_0, kGameUnit_Object_obj_arrowup_PreCreate_0,
        kGameUnit_Object_obj_arrowleft_PreCreate_0, kGameUnit_Object_obj_arrowright_PreCreate_0};
    for (GameUnit unit : units)
    {
        // Without clearing, the second unit would see two recorded calls and the check for exactly
        // one would fail.
        Calls().clear();
        RunEvent(unit);
        const std::string name = GameCode_UnitTable()[unit].name;
        ASSERT_THAT(CallNames(), ElementsAre("event_inherited")) << name;
        EXPECT_EQ(Calls()[0].unit, name);
        EXPECT_EQ(Calls()[0].self, kUnitInstanceId) << name;
    }
}

// ---- The title -----------------------------------------------------------------------------------

TEST_F(TitleArrowUnitsTest, TitleCreateLaysTheTitleBeneathTheButtonsAndBindsFncMap)
{
    // Starts from a depth other than the expected 0, so the check can't pass on an untouched
    // value. Greater depths are drawn further back, which puts 0 beneath the buttons at -100.
    m_unit->depth = kCreatedDepth;
    RunEvent(kGameUnit_Object_obj_title_Create_0);
    EXPECT_EQ(m_unit->depth, 0.0f);
    EXPECT_TRUE(Calls().empty());

    // Called from elsewhere, the method still runs on the title.
    CallBoundMethod(GameVar::fnc_map);
    // Recorded order is call order: the start comes before the destruction.
    ASSERT_THAT(CallNames(), ElementsAre("fnc_start", "instance_destroy"));
    EXPECT_EQ(Calls()[1].self, kUnitInstanceId);
}

struct TitleInput
{
    // Names the input in failure messages, as all of them share one loop.
    const char* label;
    GameUnit unit;
};

const TitleInput kTitleInputs[] = {
    {"left press", kGameUnit_Object_obj_title_Mouse_4},
    {"Enter", kGameUnit_Object_obj_title_KeyPress_13},
    {"Space", kGameUnit_Object_obj_title_KeyPress_32},
};

TEST_F(TitleArrowUnitsTest, EachTitleInputStartsTheOverworldThenRemovesTheTitle)
{
    for (const TitleInput& input : kTitleInputs)
    {
        // instance_destroy only records, so the same title outlives each round and can be used for
        // the next input. Create runs again to bind fnc_map afresh, and the clearing after it
        // leaves just the input's own calls.
        RunEvent(kGameUnit_Object_obj_title_Create_0);
        Calls().clear();
        RunEvent(input.unit);
        ASSERT_THAT(CallNames(), ElementsAre("fnc_start", "instance_destroy")) << input.label;
        const RecordedCall& start = Calls()[0];
        EXPECT_EQ(start.self, kControllerId) << input.label << ": the controller runs its own method";
        EXPECT_EQ(start.argc, 0) << input.label;
        // The calls are recorded as coming from the fnc_map method and not from the input event,
        // which shows that all three inputs go through that one method.
        EXPECT_EQ(start.unit, "vls_Script_fnc_map_vls_Object_obj_title_Create_0") << input.label;
        EXPECT_EQ(start.line, 1) << input.label;
        const RecordedCall& destroy = Calls()[1];
        EXPECT_EQ(destroy.self, kUnitInstanceId) << input.label << ": the title destroys itself";
        EXPECT_EQ(destroy.argc, 0) << input.label;
        EXPECT_EQ(destroy.line, 2) << input.label;
    }
}

TEST_F(TitleArrowUnitsTest, TitleReachesAControllerHeldAsAnInstanceToo)
{
    RValue instance = RValue_MakeKind(kRValueObject);
    // Converts to the ZkObjectBase part before storing, because a base pointer can have a
    // different address from the full CInstance pointer.
    instance.ptr = static_cast<ZkObjectBase*>(m_controller);
    GameCode_SetInstanceVariable(m_unit, GameVar::ctrl, instance);
    RunEvent(kGameUnit_Object_obj_title_Create_0);
    RunEvent(kGameUnit_Object_obj_title_KeyPress_13);
    ASSERT_THAT(CallNames(), ElementsAre("fnc_start", "instance_destroy"));
    EXPECT_EQ(Calls()[0].self, kControllerId);
}

TEST_F(TitleArrowUnitsTest, TitleStaysWhenItsControllerIsGone)
{
    RunEvent(kGameUnit_Object_obj_title_Create_0);
    // Only the id left in ctrl remains after this, and it no longer resolves. m_controller is
    // dangling from here on and must not be used; TearDown goes by id.
    delete g_InstanceIdMap.Detach(kControllerId);
    const std::string error = ErrorOf(
        [](CInstance* title)
        { CompiledFunction_AsEvent(GameCode_UnitTable()[kGameUnit_Object_obj_title_Mouse_4].function)(title, title); },
        m_unit);
    EXPECT_THAT(error, ::testing::HasSubstr("Unable to find any instance"));
    // The error is raised while the controller is being looked up, which is before
    // instance_destroy is reached, so neither call is recorded.
    EXPECT_TRUE(Calls().empty()) << "no start, and the title is not destroyed";
}

// ---- Arrow placement --------------------------------------------------------------------------

struct ArrowCase
{
    const char* label;
    // The arrow's own Create event, which sets position and angle in one go.
    GameUnit create;
    // Across the two tables, down and up sit 6 right of the middle (240 + 6, 320 + 6) although the
    // sprite changes. Left keeps 3 plus a quarter of the sprite's height: 3 + 24 / 4 = 9 and 3 +
    // 40 / 4 = 13. Right mirrors it, 480 - 9 and 640 - 13.
    double x;
    // Up keeps 3 plus half the sprite's width: 3 + 6 = 9 and 3 + 8 = 11. Down mirrors it, 270 - 9
    // and 360 - 11. Left and right lie half a width above the middle: 135 - 6 = 129 and 180 - 8 =
    // 172.
    double y;
    double angle;
};

// 480 x 270 with the 12 x 24 arrow: each arrow 3 px from its edge.
const ArrowCase kPlacesOnTheGameScreen[] = {
    {"down", kGameUnit_Object_obj_arrowdown_Create_0, 246, 261, 90},
    {"up", kGameUnit_Object_obj_arrowup_Create_0, 246, 9, 270},
    {"left", kGameUnit_Object_obj_arrowleft_Create_0, 9, 129, 0},
    {"right", kGameUnit_Object_obj_arrowright_Create_0, 471, 129, 180},
};

// 640 x 360 with a 16 x 40 sprite: no two measures coincide, so a formula
// that reads the wrong one shows.
const ArrowCase kPlacesOnAnotherScreen[] = {
    {"down", kGameUnit_Object_obj_arrowdown_Create_0, 326, 349, 90},
    {"up", kGameUnit_Object_obj_arrowup_Create_0, 326, 11, 270},
    {"left", kGameUnit_Object_obj_arrowleft_Create_0, 13, 172, 0},
    {"right", kGameUnit_Object_obj_arrowright_Create_0, 627, 172, 180},
};

TEST_F(TitleArrowUnitsTest, ArrowsPlaceThemselvesFromTheScreenAndTheirSprite)
{
    m_unit->spriteIndex = kArrowSprite;
    for (const ArrowCase& arrow : kPlacesOnTheGameScreen)
    {
        // None of the four arrows expects 0 or 45 here, so each value has to be written by the
        // Create event and can't be left over from the arrow before.
        m_unit->x = 0;
        m_unit->y = 0;
        m_unit->imageAngle = 45;
        RunEvent(arrow.create);
        EXPECT_EQ(m_unit->x, arrow.x) << arrow.label;
        EXPECT_EQ(m_unit->y, arrow.y) << arrow.label;
        EXPECT_EQ(m_unit->imageAngle, arrow.angle) << arrow.label;
    }
    // Width, height and sprite size all change before the second round, so the Create events must
    // read them when they run.
    GameCode_SetGlobalReal(GameVar::screenWidth, 640);
    GameCode_SetGlobalReal(GameVar::screenHeight, 360);
    s_State->spriteWidth = 16;
    s_State->spriteHeight = 40;
    for (const ArrowCase& arrow : kPlacesOnAnotherScreen)
    {
        RunEvent(arrow.create);
        EXPECT_EQ(m_unit->x, arrow.x) << arrow.label;
        EXPECT_EQ(m_unit->y, arrow.y) << arrow.label;
        EXPECT_EQ(m_unit->imageAngle, arrow.angle) << arrow.label;
    }
    EXPECT_TRUE(Calls().empty());
}

// A position worked out again at 960 x 540 would be 951, 264 and not 471, 129, so the final checks
// would catch a click or step that places the arrow anew.
TEST_F(TitleArrowUnitsTest, PlacedArrowsStayWhenTheScreenSizeChangesLater)
{
    m_unit->spriteIndex = kArrowSprite;
    RunEvent(kGameUnit_Object_obj_arrowright_Create_0);
    GameCode_SetGlobalReal(GameVar::screenWidth, 960);
    GameCode_SetGlobalReal(GameVar::screenHeight, 540);
    RunEvent(kGameUnit_Object_obj_arrow_abstract_Mouse_4);
    // Ten steps take the clicked arrow from scale 2 back to 1; the last two cover the arrow at
    // rest.
    for (int step = 0; step < 12; ++step)
        RunEvent(kGameUnit_Object_obj_arrow_abstract_Step_0);
    EXPECT_EQ(m_unit->x, 471);
    EXPECT_EQ(m_unit->y, 129);
}

// ---- Pressing an arrow --------------------------------------------------------------------------

struct PressCase
{
    GameUnit create;
    GameUnit input; // a key of the arrow, or the parent's click
    // The controller method that has to be the one recorded call.
    const char* move;
    // The method the move is recorded from. It belongs to the arrow's Create event even when the
    // parent's click starts it, so each arrow has the same name in its three rows.
    const char* pressedUnit;
};

const PressCase kPresses[] = {
    {kGameUnit_Object_obj_arrowdown_Create_0, kGameUnit_Object_obj_arrowdown_KeyPress_40, "down",
     "vls_Script_pressed_vls_Object_obj_arrowdown_Create_0"},
    {kGameUnit_Object_obj_arrowdown_Create_0, kGameUnit_Object_obj_arrowdown_KeyPress_83, "down",
     "vls_Script_pressed_vls_Object_obj_arrowdown_Create_0"},
    {kGameUnit_Object_obj_arrowdown_Create_0, kGameUnit_Object_obj_arrow_abstract_Mouse_4, "down",
     "vls_Script_pressed_vls_Object_obj_arrowdown_Create_0"},
    {kGameUnit_Object_obj_arrowup_Create_0, kGameUnit_Object_obj_arrowup_KeyPress_38, "up",
     "vls_Script_pressed_vls_Object_obj_arrowup_Create_0"},
    {kGameUnit_Object_obj_arrowup_Create_0, kGameUnit_Object_obj_arrowup_KeyPress_87, "up",
     "vls_Script_pressed_vls_Object_obj_arrowup_Create_0"},
    {kGameUnit_Object_obj_arrowup_Create_0, kGameUnit_Object_obj_arrow_abstract_Mouse_4, "up",
     "vls_Script_pressed_vls_Object_obj_arrowup_Create_0"},
    {kGameUnit_Object_obj_arrowleft_Create_0, kGameUnit_Object_obj_arrowleft_KeyPress_37, "left",
     "vls_Script_pressed_vls_Object_obj_arrowleft_Create_0"},
    {kGameUnit_Object_obj_arrowleft_Create_0, kGameUnit_Object_obj_arrowleft_KeyPress_65, "left",
     "vls_Script_pressed_vls_Object_obj_arrowleft_Create_0"},
    {kGameUnit_Object_obj_arrowleft_Create_0, kGameUnit_Object_obj_arrow_abstract_Mouse_4, "left",
     "vls_Script_pressed_vls_Object_obj_arrowleft_Create_0"},
    {kGameUnit_Object_obj_arrowright_Create_0, kGameUnit_Object_obj_arrowright_KeyPress_39, "right",
     "vls_Script_pressed_vls_Object_obj_arrowright_Create_0"},
    {kGameUnit_Object_obj_arrowright_Create_0, kGameUnit_Object_obj_arrowright_KeyPress_68, "right",
     "vls_Script_pressed_vls_Object_obj_arrowright_Create_0"},
    {kGameUnit_Object_obj_arrowright_Create_0, kGameUnit_Object_obj_arrow_abstract_Mouse_4, "right",
     "vls_Script_pressed_vls_Object_obj_arrowright_Create_0"},
};

// Covers twelve presses, three for each arrow. The parent's click carries no direction, so it
// depends on the pressed method that the Create event has just bound on this instance.
TEST_F(TitleArrowUnitsTest, EachKeyAndClickGrowsTheArrowThenMovesTheControllerItsWay)
{
    m_unit->spriteIndex = kArrowSprite;
    for (const PressCase& press : kPresses)
    {
        const std::string label = GameCode_UnitTable()[press.input].name;
        RunEvent(press.create);
        // The instance is reused and the previous press left it at 2; without this reset, a press
        // that doesn't grow the arrow would pass.
        m_unit->imageXScale = 1;
        m_unit->imageYScale = 1;
        Calls().clear();
        RunEvent(press.input);
        ASSERT_EQ(Calls().size(), 1u) << label << ": the move alone, no sound of its own";
        const RecordedCall& move = Calls()[0];
        EXPECT_EQ(move.name, press.move) << label;
        EXPECT_EQ(move.self, kControllerId) << label;
        EXPECT_EQ(move.argc, 0) << label;
        EXPECT_EQ(move.unit, press.pressedUnit) << label;
        EXPECT_EQ(move.line, 3) << label;
        // The scale as it was when the move was called. The check on m_unit further down sees only
        // the final value and would also hold if the arrow grew after moving.
        EXPECT_EQ(move.watchedScaleX, 2) << label << ": grown before the move";
        EXPECT_EQ(move.watchedScaleY, 2) << label;
        EXPECT_EQ(m_unit->imageXScale, 2.0f) << label;
        EXPECT_EQ(m_unit->imageYScale, 2.0f) << label;
    }
}

TEST_F(TitleArrowUnitsTest, PressedIsBoundToTheArrowThatCreatedIt)
{
    m_unit->spriteIndex = kArrowSprite;
    RunEvent(kGameUnit_Object_obj_arrowleft_Create_0);
    // Pins the caller's scale at 1, so growth landing on the wrong instance would show as 2.
    m_controller->imageXScale = 1;
    CallBoundMethod(GameVar::pressed);
    ASSERT_THAT(CallNames(), ElementsAre("left"));
    EXPECT_EQ(m_unit->imageXScale, 2.0f);
    EXPECT_EQ(m_unit->imageYScale, 2.0f);
    EXPECT_EQ(m_controller->imageXScale, 1.0f) << "the caller is not the one that grows";
}

// After four steps the scale is about 1.6. The second press has to set exactly 2, where adding one
// would give 2.6 and doubling 3.2.
TEST_F(TitleArrowUnitsTest, PressingAgainWhileGrownRestartsFromTwo)
{
    m_unit->spriteIndex = kArrowSprite;
    RunEvent(kGameUnit_Object_obj_arrowup_Create_0);
    RunEvent(kGameUnit_Object_obj_arrowup_KeyPress_38);
    for (int step = 0; step < 4; ++step)
        RunEvent(kGameUnit_Object_obj_arrow_abstract_Step_0);
    RunEvent(kGameUnit_Object_obj_arrowup_KeyPress_87);
    EXPECT_EQ(m_unit->imageXScale, 2.0f);
    EXPECT_EQ(m_unit->imageYScale, 2.0f);
    EXPECT_THAT(CallNames(), ElementsAre("up", "up"));
}

// ---- Shrinking back -------------------------------------------------------------------------------

TEST_F(TitleArrowUnitsTest, AGrownArrowShrinksByATenthEachStepBackToOne)
{
    m_unit->imageXScale = 2;
    m_unit->imageYScale = 2;
    // Both scales lose 0.1 a step: 1.9, 1.8 and so on down to about 1. The tolerance of 1e-5
    // allows for float rounding that builds up over the subtractions.
    for (int step = 1; step <= 10; ++step)
    {
        RunEvent(kGameUnit_Object_obj_arrow_abstract_Step_0);
        EXPECT_NEAR(m_unit->imageXScale, 2 - 0.1 * step, 1e-5) << step;
        EXPECT_EQ(m_unit->imageYScale, m_unit->imageXScale) << step;
    }
    // Ten subtractions leave a value within the comparison epsilon of 1: it
    // counts as 1 and stays as it is.
    const float afterTen = m_unit->imageXScale;
    // Compared exactly with the value after ten steps: another shrink or a snap to 1 would both
    // count as a change, unless the value were 1 already.
    for (int step = 0; step < 5; ++step)
        RunEvent(kGameUnit_Object_obj_arrow_abstract_Step_0);
    EXPECT_EQ(m_unit->imageXScale, afterTen);
    EXPECT_EQ(m_unit->imageYScale, afterTen);
    EXPECT_TRUE(Calls().empty());
}

struct StepCase
{
    const char* label;
    // The before values are floats like the instance's scales, and the after values doubles. A
    // decimal such as 1.4 differs slightly between the two, so the test compares within 1e-6.
    float xBefore;
    float yBefore;
    double xAfter;
    double yAfter;
};

// Only image_xscale is tested, in both steps.
const StepCase kSteps[] = {
    {"at rest", 1, 1, 1, 1},
    {"above one only in y", 1, 3, 1, 3},
    {"grown, y follows x down", 1.5f, 0.7f, 1.4, 0.6},
    {"below one snaps both", 0.5f, 0.25f, 1, 1},
    {"below one only in y", 1, 0.5f, 1, 0.5},
    {"one shrink past one snaps in the same step", 1.05f, 1.05f, 1, 1},
    {"within the epsilon above one", 1.000004f, 1.2f, 1.000004, 1.2},
    {"within the epsilon below one", 0.999996f, 1.2f, 0.999996, 1.2},
};

// A step first shrinks both scales if x is above 1, then sets both to 1 if x is now below 1. So
// 1.05 drops to 0.95 and snaps to 1 in a single step, while x = 1 leaves y alone at 3 or 0.5.
TEST_F(TitleArrowUnitsTest, StepTestsOnlyTheHorizontalScaleWithTheEngineTolerance)
{
    for (const StepCase& c : kSteps)
    {
        m_unit->imageXScale = c.xBefore;
        m_unit->imageYScale = c.yBefore;
        RunEvent(kGameUnit_Object_obj_arrow_abstract_Step_0);
        // The tolerance of 1e-6 is tighter than the 4e-6 by which the two epsilon rows miss 1, so
        // a snap to exactly 1 would fail there. Their y of 1.2 would also reveal a shrink, to 1.1,
        // or a snap.
        EXPECT_NEAR(m_unit->imageXScale, c.xAfter, 1e-6) << c.label;
        EXPECT_NEAR(m_unit->imageYScale, c.yAfter, 1e-6) << c.label;
    }
}

} // namespace
