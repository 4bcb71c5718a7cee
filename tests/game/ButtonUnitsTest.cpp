// The six buttons' units, in process: real instances with the engine's own
// built-in variables, a controller instance whose methods are recording
// stand-ins, and recording built-ins for the sound calls. The controller is
// reached through the button's `ctrl`, an instance id, as in the game.
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Calls.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/GC.h"
#include "Files/Code/Instance.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/StackTrace.h"
#include "Files/Code/Variable_BuiltIn.h"
#include "Files/Code/Variables.h"
#include "Files/Runner/GameData.h"
#include "game/GameCode.h"
#include "game/GameRefs.h"
#include "game/GameUnits.h"
#include "game/Map/GameAssets.h"
#include "tests/game/UnitRecorder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using ::testing::ElementsAre;

// Instance ids of this file's own range, each removed from the id map again.
constexpr int32_t kControllerId = 170001;
// Tests that count ids up from here use `kSecondButtonId` as their second id, so they must not
// also make a button under that name. Six buttons take 170002 to 170007, well short of
// `kNoInstanceId`.
constexpr int32_t kButtonId = 170002;
constexpr int32_t kSecondButtonId = 170003;
// No test makes an instance with this id, so looking it up finds nothing.
constexpr int32_t kNoInstanceId = 170099;
constexpr double kDefaultGain = 0.5;

// Lives for one test: SetUp makes it and TearDown deletes it. It is reached through a global
// pointer because `NewInstance` is static.
struct State
{
    std::vector<int32_t> instanceIds; // in the id map, which deletes them
};

State* s_State = nullptr;

// Reads a built-in variable as a number. A null instance gives 0, so a reader of scales or angles
// need not check for one.
double BuiltinOf(CInstance* instance, const NameRef& variable)
{
    if (instance == nullptr)
        return 0;
    HeldValue value;
    value.value = GameCode_GetBuiltin(instance, variable);
    return RValue_ToReal(&value.value);
}

// The button a call records the scale and angle of: a built-in's self is the
// running button, a controller method's other the button that called it.
CInstance* WatchTheButton(CInstance* self, CInstance* other, RecordedFrom from)
{
    return from == RecordedFrom::kBuiltin ? self : other;
}

// ---- Controller stand-in: recording methods ----------------------------------------------------

const RecordingMethodRow kControllerMethods[] = {
    {"fullscreen", &GameVar::fullscreen}, {"shader", &GameVar::shader},           {"change", &GameVar::change},
    {"entry", &GameVar::entry},           {"returnToMap", &GameVar::returnToMap},
};

// ---- Fixture -------------------------------------------------------------------------------------

// One button object: its object index and units.
struct ButtonUnits
{
    const char* label;
    int32_t object;
    int32_t create;
    int32_t step;
    int32_t preCreate;
    // The mouse event must stay first, because `Click` runs element 0. The entry button has three
    // events here, the others two.
    std::vector<int32_t> pressEvents; // Mouse_4 and the key presses
};

// One row per button, which the tests over all buttons walk through. Key 67 is C, shared by four
// buttons; 77 is M, shared by music and info; 13 is Enter, for the entry button alone.
const ButtonUnits kButtons[] = {
    {"fullscreen",
     kObj_obj_fullscreen,
     kGameUnit_Object_obj_fullscreen_Create_0,
     kGameUnit_Object_obj_fullscreen_Step_0,
     kGameUnit_Object_obj_fullscreen_PreCreate_0,
     {kGameUnit_Object_obj_fullscreen_Mouse_4, kGameUnit_Object_obj_fullscreen_KeyPress_67}},
    {"filter",
     kObj_obj_shader,
     kGameUnit_Object_obj_shader_Create_0,
     kGameUnit_Object_obj_shader_Step_0,
     kGameUnit_Object_obj_shader_PreCreate_0,
     {kGameUnit_Object_obj_shader_Mouse_4, kGameUnit_Object_obj_shader_KeyPress_67}},
    {"music",
     kObj_obj_audiobutton,
     kGameUnit_Object_obj_audiobutton_Create_0,
     kGameUnit_Object_obj_audiobutton_Step_0,
     kGameUnit_Object_obj_audiobutton_PreCreate_0,
     {kGameUnit_Object_obj_audiobutton_Mouse_4, kGameUnit_Object_obj_audiobutton_KeyPress_77}},
    {"info",
     kObj_obj_infobutton,
     kGameUnit_Object_obj_infobutton_Create_0,
     kGameUnit_Object_obj_infobutton_Step_0,
     kGameUnit_Object_obj_infobutton_PreCreate_0,
     {kGameUnit_Object_obj_infobutton_Mouse_4, kGameUnit_Object_obj_infobutton_KeyPress_77}},
    {"map art",
     kObj_obj_mapchange,
     kGameUnit_Object_obj_mapchange_Create_0,
     kGameUnit_Object_obj_mapchange_Step_0,
     kGameUnit_Object_obj_mapchange_PreCreate_0,
     {kGameUnit_Object_obj_mapchange_Mouse_4, kGameUnit_Object_obj_mapchange_KeyPress_67}},
    {"entry",
     kObj_obj_entryButton,
     kGameUnit_Object_obj_entryButton_Create_0,
     kGameUnit_Object_obj_entryButton_Step_0,
     kGameUnit_Object_obj_entryButton_PreCreate_0,
     {kGameUnit_Object_obj_entryButton_Mouse_4, kGameUnit_Object_obj_entryButton_KeyPress_13,
      kGameUnit_Object_obj_entryButton_KeyPress_67}},
};

// Finds the row by object index. An object that isn't listed gets the fullscreen row, not an
// error, so a new button needs its row before `MakeButton` or `Click` is used on it.
const ButtonUnits& Button(int32_t object)
{
    for (const ButtonUnits& button : kButtons)
        if (button.object == object)
            return button;
    return kButtons[0];
}

// Gives each test a controller with recording methods and fresh globals. Tests make buttons, run
// their units straight from the unit table, then compare the recorded calls and the variables left
// on the instances.
class ButtonUnitsTest : public UnitRecorderTest
{
  protected:
    void SetUp() override
    {
        // Has to exist before the first `NewInstance`, which appends the id to it.
        s_State = new State();
        Builtin_FreeAll();
        // These names and the controller's recording methods make up the expected call lists
        // below. A failed assertion in SetUp skips the test body, so no test runs with half a
        // setup.
        ASSERT_TRUE(UnitRecorder_RegisterRecordings({"audio_play_sound", "audio_master_gain", "event_inherited"}));
        UnitRecorder_SetWatch(&WatchTheButton);
        BuiltinVariableAccessors_Reset();
        BuiltinVariables_Init();
        ASSERT_TRUE(BindGameLink());

        InstanceIdMap_Init();
        // Made before any button, so that the id stored in `ctrl` can already be resolved when a
        // press runs.
        m_controller = NewInstance(kControllerId, kObj_CTRL);
        UnitRecorder_BindRecordingMethods(m_controller, kControllerMethods);
        // Both globals are set again for each test, since the music test changes the gain and the
        // information button toggles the overlay.
        GameCode_SetGlobalReal(GameVar::audio_default_gain, kDefaultGain);
        GameCode_SetGlobalBool(GameVar::info_overlay, false);
    }

    void TearDown() override
    {
        // Needs the id list, so it runs before the state is deleted.
        for (int32_t id : s_State->instanceIds)
            g_InstanceIdMap.Remove(id);
        UnbindGameLink();
        BuiltinVariableAccessors_Reset();
        delete s_State;
        s_State = nullptr;
    }

    static CInstance* NewInstance(int32_t id, int32_t object)
    {
        CInstance* instance = CInstance_New(id, object, false, 0.0f, 0.0f);
        instance->SetId(id, true);
        s_State->instanceIds.push_back(id);
        return instance;
    }

    // A button as the controller makes it: created, `ctrl` set right after.
    CInstance* MakeButton(int32_t object, int32_t id = kButtonId)
    {
        CInstance* button = NewInstance(id, object);
        // The create event runs while `ctrl` is still unset, so it can bind `press` but cannot use
        // the controller. `press` reads `ctrl` later, when it is called.
        RunEvent(Button(object).create, button);
        GameCode_SetInstanceVariable(button, GameVar::ctrl, RValue_MakeReal(kControllerId));
        return button;
    }

    static void RunEvent(int32_t unit, CInstance* self)
    {
        // An event gets the same instance as self and other. That is why a recorded press called
        // from an event shows the button's id for both.
        CompiledFunction_AsEvent(GameCode_UnitTable()[unit].function)(self, self);
    }

    // Runs the button's left-press event, as a click on it does.
    static void Click(CInstance* button) { RunEvent(Button(button->objectIndex).pressEvents[0], button); }

    // Reads an instance variable as a number. A bool comes back as 0 or 1, so tests that care
    // about the type also ask `InstanceKind`.
    static double Instance(CInstance* instance, const NameRef& variable)
    {
        HeldValue value;
        value.value = GameCode_GetInstanceVariable(instance, variable);
        return RValue_ToReal(&value.value);
    }

    static uint32_t InstanceKind(CInstance* instance, const NameRef& variable)
    {
        HeldValue value;
        value.value = GameCode_GetInstanceVariable(instance, variable);
        return RValue_Kind(&value.value);
    }

    static double Scale(CInstance* button) { return BuiltinOf(button, GameBuiltinVar::image_xscale); }
    static double YScale(CInstance* button) { return BuiltinOf(button, GameBuiltinVar::image_yscale); }

    CInstance* m_controller = nullptr;
};

// ---- Create, mouse, key and pre-create events --------------------------------------------------

TEST_F(ButtonUnitsTest, CreateBindsPressAsAMethodOfTheButtonItself)
{
    // Counts up so that each button gets its own id in the map while the earlier ones stay
    // registered.
    int32_t id = kButtonId;
    for (const ButtonUnits& units : kButtons)
    {
        CInstance* button = NewInstance(id++, units.object);
        RunEvent(units.create, button);
        EXPECT_EQ(InstanceKind(button, GameVar::press), kRValueObject) << units.label;
        EXPECT_TRUE(Calls().empty()) << units.label << ": a create event calls nothing";
        // The bound method runs on the button even when called from elsewhere.
        GameCode_SetInstanceVariable(button, GameVar::ctrl, RValue_MakeReal(kControllerId));
        HeldValue press;
        press.value = GameCode_GetInstanceVariable(button, GameVar::press);
        HeldValue result;
        // Called with the controller as both self and other. The scale changes on the button all
        // the same, which shows that the method keeps the instance it was bound to.
        result.value = GameCode_CallMethodValue(m_controller, m_controller, press.value, {});
        // The press doubles the scale from 1 to 2, except on the information button, whose press
        // doesn't grow it.
        EXPECT_EQ(Scale(button), units.object == kObj_obj_infobutton ? 1 : 2) << units.label;
        // The press above recorded calls, and the next round expects an empty list after its
        // create event.
        Clear();
    }
}

TEST_F(ButtonUnitsTest, CreateSetsTheStateOfTheMusicAndEntryButtons)
{
    CInstance* music = MakeButton(kObj_obj_audiobutton);
    // The kind is checked as well as the value: the music state is the number 1, while `entered`
    // below is a bool, and reading both as numbers would hide that.
    EXPECT_EQ(InstanceKind(music, GameVar::audio), kRValueReal);
    EXPECT_EQ(Instance(music, GameVar::audio), 1);
    CInstance* entry = MakeButton(kObj_obj_entryButton, kSecondButtonId);
    EXPECT_EQ(InstanceKind(entry, GameVar::entered), kRValueBool);
    EXPECT_EQ(Instance(entry, GameVar::entered), 0);
}

TEST_F(ButtonUnitsTest, MouseAndKeyEventsOnlyCallTheOwnPress)
{
    int32_t id = kButtonId;
    for (const ButtonUnits& units : kButtons)
    {
        CInstance* button = NewInstance(id++, units.object);
        HeldValue press;
        // Puts a recorder in place of the button's own `press`. The create event isn't run and
        // `ctrl` stays unset, so what the recorder sees comes from the mouse or key event alone.
        RValue_NewMethod(&press.value, UnitRecorder_RecordingMethod("press"), button);
        GameCode_SetInstanceVariable(button, GameVar::press, press.value);
        for (int32_t unit : units.pressEvents)
        {
            Clear();
            RunEvent(unit, button);
            const std::string label = std::string(units.label) + " " + GameCode_UnitTable()[unit].name;
            ASSERT_THAT(CallNames(), ElementsAre("press")) << label;
            EXPECT_EQ(Calls()[0].self, button->id) << label;
            EXPECT_EQ(Calls()[0].other, button->id) << label;
            EXPECT_TRUE(Calls()[0].args.empty()) << label;
            // Still 1, because growing belongs to the replaced `press` and not to the event.
            EXPECT_EQ(Scale(button), 1) << label;
        }
    }
}

TEST_F(ButtonUnitsTest, PreCreateOnlyRunsTheInheritedEvent)
{
    // One fullscreen instance serves for all six units. The recorded unit name below tells which
    // of them made the call.
    CInstance* button = NewInstance(kButtonId, kObj_obj_fullscreen);
    for (const ButtonUnits& units : kButtons)
    {
        Clear();
        RunEvent(units.preCreate, button);
        ASSERT_THAT(CallNames(), ElementsAre("event_inherited")) << units.label;
        EXPECT_EQ(Calls()[0].unit, GameCode_UnitTable()[units.preCreate].name) << units.label;
    }
}

// ---- Presses that call the controller --------------------------------------------------------------

struct ControllerPress
{
    int32_t object;
    const char* method;
    // What the controller method must receive: `change` gets a single 0, the other two get
    // nothing.
    std::vector<double> args;
    // The unit expected to make the click call: the `press` function bound in the create event,
    // not the mouse event that started it.
    const char* unit;
};

// The presses that share one shape: click sound, growth, controller method. Music and information
// don't call the controller, and entry has no click sound, so they are tested apart.
const ControllerPress kControllerPresses[] = {
    {kObj_obj_fullscreen, "fullscreen", {}, "vls_Script_press_vls_Object_obj_fullscreen_Create_0"},
    {kObj_obj_shader, "shader", {}, "vls_Script_press_vls_Object_obj_shader_Create_0"},
    {kObj_obj_mapchange, "change", {0}, "vls_Script_press_vls_Object_obj_mapchange_Create_0"},
};

TEST_F(ButtonUnitsTest, PressClicksGrowsThenCallsTheControllerMethod)
{
    int32_t id = kButtonId;
    for (const ControllerPress& press : kControllerPresses)
    {
        CInstance* button = MakeButton(press.object, id++);
        Clear();
        Click(button);
        ASSERT_THAT(CallNames(), ElementsAre("audio_play_sound", press.method)) << press.method;
        const RecordedCall& click = Calls()[0];
        EXPECT_THAT(click.args, ElementsAre(kSnd_click, 0, 0)) << press.method;
        EXPECT_EQ(click.unit, press.unit);
        // The recorder samples the button's scale at the moment of each call. Reading 1 here and 2
        // at the controller method places the growth between the two calls.
        EXPECT_EQ(click.watchedScaleX, 1) << press.method << ": the click comes before the growth";
        const RecordedCall& method = Calls()[1];
        EXPECT_EQ(method.args, press.args) << press.method;
        EXPECT_EQ(method.self, kControllerId) << press.method;
        // The button is the method's other, which is how a controller method knows who pressed it
        // and how `WatchTheButton` finds the scale to record.
        EXPECT_EQ(method.other, button->id) << press.method;
        EXPECT_EQ(method.watchedScaleX, 2) << press.method << ": grown before the action";
        EXPECT_EQ(Scale(button), 2) << press.method;
        EXPECT_EQ(YScale(button), 2) << press.method;
    }
}

TEST_F(ButtonUnitsTest, OneKeyPressesEveryButtonOfItsKeyInObjectOrder)
{
    // C: objects 9, 21, 23, 25 in the order of their indices, as the engine
    // dispatches a key.
    CInstance* shader = MakeButton(kObj_obj_shader, kButtonId);
    CInstance* fullscreen = MakeButton(kObj_obj_fullscreen, kButtonId + 1);
    CInstance* entry = MakeButton(kObj_obj_entryButton, kButtonId + 2);
    CInstance* mapchange = MakeButton(kObj_obj_mapchange, kButtonId + 3);
    Clear();
    // The test issues the events in index order itself. What it checks is that each button adds
    // just its own calls, so the four presses give seven entries: two each, but one for entry,
    // which makes no sound.
    RunEvent(kGameUnit_Object_obj_shader_KeyPress_67, shader);
    RunEvent(kGameUnit_Object_obj_fullscreen_KeyPress_67, fullscreen);
    RunEvent(kGameUnit_Object_obj_entryButton_KeyPress_67, entry);
    RunEvent(kGameUnit_Object_obj_mapchange_KeyPress_67, mapchange);
    EXPECT_THAT(CallNames(), ElementsAre("audio_play_sound", "shader", "audio_play_sound", "fullscreen", "entry",
                                         "audio_play_sound", "change"));
}

TEST_F(ButtonUnitsTest, TheControllerIsFoundByItsIdOrAsAnInstanceValue)
{
    // Built by hand as an object value pointing at the controller, the other form `ctrl` may take
    // besides a numeric id.
    RValue reference = RValue_MakeKind(kRValueObject);
    reference.ptr = m_controller;
    const RValue forms[] = {RValue_MakeReal(kControllerId), reference};
    int32_t id = kButtonId;
    for (const RValue& form : forms)
    {
        CInstance* button = MakeButton(kObj_obj_mapchange, id++);
        // Replaces the id that `MakeButton` stored, so each round presses with one form of the
        // reference.
        GameCode_SetInstanceVariable(button, GameVar::ctrl, form);
        Clear();
        Click(button);
        ASSERT_THAT(CallNames(), ElementsAre("audio_play_sound", "change")) << RValue_Kind(&form);
        EXPECT_EQ(Calls()[1].self, kControllerId) << RValue_Kind(&form);
    }
}

TEST_F(ButtonUnitsTest, PressWithoutAControllerRaisesTheEngineError)
{
    CInstance* button = MakeButton(kObj_obj_fullscreen);
    // A number that matches no instance, so the press fails when it reaches for the controller.
    // The exception then leaves through both `press` and the mouse event.
    GameCode_SetInstanceVariable(button, GameVar::ctrl, RValue_MakeReal(kNoInstanceId));
    EXPECT_THROW(Click(button), ZkVLSException);
    EXPECT_EQ(StackTrace_Head(), nullptr) << "every unit's record is popped on the way out";
}

// ---- Music button ------------------------------------------------------------------------------------

TEST_F(ButtonUnitsTest, MusicPressMutesByGainThenRestoresTheDefaultGain)
{
    CInstance* music = MakeButton(kObj_obj_audiobutton);
    Click(music);
    ASSERT_THAT(CallNames(), ElementsAre("audio_play_sound", "audio_master_gain"));
    EXPECT_THAT(Calls()[0].args, ElementsAre(kSnd_click, 0, 0));
    EXPECT_THAT(Calls()[1].args, ElementsAre(0));
    EXPECT_EQ(Calls()[1].watchedScaleX, 1) << "the toggle comes before the growth";
    // The state flips its sign with each press: 1 is on, -1 is muted. It starts at 1, so the first
    // press mutes with a gain of 0.
    EXPECT_EQ(Instance(music, GameVar::audio), -1);
    EXPECT_EQ(BuiltinOf(music, GameBuiltinVar::sprite_index), kSpr_btn_music_off);
    EXPECT_EQ(Scale(music), 2);

    // Whatever gain was set in between, the second press restores the global.
    GameCode_SetGlobalReal(GameVar::audio_default_gain, 0.75);
    Clear();
    Click(music);
    ASSERT_THAT(CallNames(), ElementsAre("audio_play_sound", "audio_master_gain"));
    // The gain was 0.5 when the button was made. Getting 0.75 shows that the press reads the
    // global when it runs and keeps no copy from creation.
    EXPECT_THAT(Calls()[1].args, ElementsAre(0.75));
    EXPECT_EQ(Instance(music, GameVar::audio), 1);
    EXPECT_EQ(BuiltinOf(music, GameBuiltinVar::sprite_index), kSpr_btn_music_on);
    EXPECT_EQ(Calls()[1].unit, "vls_Script_press_vls_Object_obj_audiobutton_Create_0");
}

TEST_F(ButtonUnitsTest, MusicPressNeverCallsTheControllerNorStopsSound)
{
    CInstance* music = MakeButton(kObj_obj_audiobutton);
    for (int i = 0; i < 3; ++i)
        Click(music);
    for (const RecordedCall& call : Calls())
        EXPECT_TRUE(call.name == "audio_play_sound" || call.name == "audio_master_gain") << call.name;
    // Three presses take the state 1, -1, 1, -1, so an odd count ends muted.
    EXPECT_EQ(Instance(music, GameVar::audio), -1);
}

// ---- Information button ----------------------------------------------------------------------------

TEST_F(ButtonUnitsTest, InfoPressTogglesThePanelWithoutClickOrGrowth)
{
    CInstance* info = MakeButton(kObj_obj_infobutton);
    Click(info);
    // The truth test below doesn't show the type, so the kind is checked on its own: the toggle
    // has to leave a bool and not a number.
    EXPECT_EQ(RValue_Kind(GameCode_GlobalCell(GameVar::info_overlay)), kRValueBool);
    EXPECT_TRUE(GameCode_GlobalTrue(GameVar::info_overlay));
    // The second toggle comes from the key instead of the mouse. Both run the same `press`, so it
    // undoes the first.
    RunEvent(kGameUnit_Object_obj_infobutton_KeyPress_77, info);
    EXPECT_FALSE(GameCode_GlobalTrue(GameVar::info_overlay));
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(Scale(info), 1);
}

TEST_F(ButtonUnitsTest, KeyMShowsThePanelAndMutesTogether)
{
    // M presses object 1 then object 22.
    CInstance* info = MakeButton(kObj_obj_infobutton, kButtonId);
    CInstance* music = MakeButton(kObj_obj_audiobutton, kSecondButtonId);
    RunEvent(kGameUnit_Object_obj_infobutton_KeyPress_77, info);
    RunEvent(kGameUnit_Object_obj_audiobutton_KeyPress_77, music);
    EXPECT_TRUE(GameCode_GlobalTrue(GameVar::info_overlay));
    // The information press records nothing, so both entries belong to the music button, and its
    // gain argument of 0 means muted.
    ASSERT_THAT(CallNames(), ElementsAre("audio_play_sound", "audio_master_gain"));
    EXPECT_THAT(Calls()[1].args, ElementsAre(0));
}

// ---- Entry button ------------------------------------------------------------------------------------

TEST_F(ButtonUnitsTest, EntryPressEntersThenLeavesTurningHalfATurnEachTime)
{
    CInstance* entry = MakeButton(kObj_obj_entryButton);
    Click(entry);
    ASSERT_THAT(CallNames(), ElementsAre("entry")) << "no click sound";
    const RecordedCall& enter = Calls()[0];
    EXPECT_THAT(enter.args, ElementsAre(0));
    EXPECT_EQ(enter.self, kControllerId);
    EXPECT_EQ(enter.other, entry->id);
    EXPECT_EQ(enter.watchedScaleX, 2) << "grown before the action";
    // The turn is added to the current angle: 0 + 180 here, then 180 + 180 = 360 on leaving. Like
    // the scale, it is sampled during the call, so the turn has to come first.
    EXPECT_EQ(enter.watchedAngle, 180) << "turned before the action";
    EXPECT_EQ(enter.unit, "vls_Script_press_vls_Object_obj_entryButton_Create_0");
    EXPECT_EQ(InstanceKind(entry, GameVar::entered), kRValueBool);
    EXPECT_EQ(Instance(entry, GameVar::entered), 1);

    Clear();
    // The same `press` again, now through Enter. With `entered` true it takes the other branch and
    // calls `returnToMap` without arguments.
    RunEvent(kGameUnit_Object_obj_entryButton_KeyPress_13, entry);
    ASSERT_THAT(CallNames(), ElementsAre("returnToMap"));
    EXPECT_TRUE(Calls()[0].args.empty());
    EXPECT_EQ(Calls()[0].watchedAngle, 360);
    EXPECT_EQ(Instance(entry, GameVar::entered), 0);
    // The angle stays at 360 and isn't wrapped to 0, although the two look alike on screen.
    EXPECT_EQ(BuiltinOf(entry, GameBuiltinVar::image_angle), 360);
}

// The controller's `returnToMap` ends in `posCheck`, which destroys the
// pressing button; destruction is deferred, so the press ends on it safely.
RValue* ReturnDestroyingTheCaller(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** args)
{
    // Recorded by hand, because this function takes the place of the recording method and the test
    // still compares the call list.
    UnitRecorder_RecordMethod("returnToMap", self, other, argc, args);
    // Other is the pressing button. Setting the flag doesn't free it, so the `press` still running
    // further up the stack can go on using its instance.
    other->instanceFlags |= kInstanceFlagDestroyed;
    *result = RValue_MakeUndefined();
    return result;
}

TEST_F(ButtonUnitsTest, LeavingEndsTheOldButtonsPressAfterItIsDestroyed)
{
    HeldValue method;
    RValue_NewMethod(&method.value, &ReturnDestroyingTheCaller, m_controller);
    // Overwrites the recording `returnToMap` that SetUp bound. It has to happen before the second
    // click, the one that leaves.
    GameCode_SetInstanceVariable(m_controller, GameVar::returnToMap, method.value);
    CInstance* entry = MakeButton(kObj_obj_entryButton);
    Click(entry);
    Click(entry);
    EXPECT_THAT(CallNames(), ElementsAre("entry", "returnToMap"));
    EXPECT_NE(entry->instanceFlags & kInstanceFlagDestroyed, 0u);
    // The instance is still readable after the press, flag and variables alike, because its id
    // stays in the map until TearDown.
    EXPECT_EQ(Instance(entry, GameVar::entered), 0);
    EXPECT_EQ(StackTrace_Head(), nullptr);
}

TEST_F(ButtonUnitsTest, AFreshEntryButtonStartsOutsideAndUnturned)
{
    CInstance* first = MakeButton(kObj_obj_entryButton, kButtonId);
    // Two clicks bring the first button back outside, but with its angle at 360. A fresh button at
    // 0 shows that the turn belongs to the instance and isn't handed on.
    Click(first);
    Click(first);
    CInstance* fresh = MakeButton(kObj_obj_entryButton, kSecondButtonId);
    EXPECT_EQ(Instance(fresh, GameVar::entered), 0);
    EXPECT_EQ(BuiltinOf(fresh, GameBuiltinVar::image_angle), 0);
    Clear();
    Click(fresh);
    // Had the new button started as entered, this click would have called `returnToMap`.
    EXPECT_THAT(CallNames(), ElementsAre("entry"));
}

// ---- Step: the shrink --------------------------------------------------------------------------------

TEST_F(ButtonUnitsTest, StepShrinksBackToOneInTenStepsAndStops)
{
    int32_t id = kButtonId;
    for (const ButtonUnits& units : kButtons)
    {
        CInstance* button = MakeButton(units.object, id++);
        // Set directly and not by a click: the information button doesn't grow when pressed, and a
        // click would record calls where the end of the loop expects none.
        GameCode_SetBuiltin(button, GameBuiltinVar::image_xscale, RValue_MakeReal(2));
        GameCode_SetBuiltin(button, GameBuiltinVar::image_yscale, RValue_MakeReal(2));
        for (int step = 1; step <= 10; ++step)
        {
            const double before = Scale(button);
            RunEvent(units.step, button);
            // Compared with a tolerance because 0.1 has no exact binary form, so the steps 2, 1.9,
            // 1.8 and so on carry small rounding errors.
            EXPECT_NEAR(Scale(button), before - 0.1, 1e-6) << units.label << " step " << step;
            EXPECT_EQ(YScale(button), Scale(button)) << units.label << " step " << step;
        }
        EXPECT_NEAR(Scale(button), 1, 1e-6) << units.label;
        // Ten steps must end at or just under 1. A remainder even slightly above 1 would let the
        // next step shrink the button to about 0.9.
        const double rest = Scale(button);
        RunEvent(units.step, button);
        EXPECT_EQ(Scale(button), rest) << units.label << ": not snapped, not shrunk further";
        EXPECT_TRUE(Calls().empty()) << units.label;
    }
}

// Scales before and after a single step. In {1.05, 1.05, 0.95, 0.95} x is above 1, so both lose
// 0.1 and end below 1 with no clamp. In {1, 3, 1, 3} x is not above 1, so y stays at 3. In {-2, 2,
// -2, 2} the sign counts, not the size.
struct ShrinkCase
{
    double xBefore;
    double yBefore;
    double xAfter;
    double yAfter;
};

// Only the x scale is tested; the y scale follows it down whatever it is.
const ShrinkCase kShrinks[] = {
    {1, 3, 1, 3}, {1.05, 1.05, 0.95, 0.95}, {1.5, 0.5, 1.4, 0.4}, {0.5, 2, 0.5, 2}, {-2, 2, -2, 2}, {3, 3, 2.9, 2.9},
};

TEST_F(ButtonUnitsTest, StepTestsOnlyTheXScale)
{
    CInstance* button = MakeButton(kObj_obj_fullscreen);
    for (const ShrinkCase& c : kShrinks)
    {
        // Both scales are written before each step, so the cases don't depend on each other though
        // they share one button.
        GameCode_SetBuiltin(button, GameBuiltinVar::image_xscale, RValue_MakeReal(c.xBefore));
        GameCode_SetBuiltin(button, GameBuiltinVar::image_yscale, RValue_MakeReal(c.yBefore));
        RunEvent(kGameUnit_Object_obj_fullscreen_Step_0, button);
        EXPECT_NEAR(Scale(button), c.xAfter, 1e-6) << c.xBefore << ", " << c.yBefore;
        EXPECT_NEAR(YScale(button), c.yAfter, 1e-6) << c.xBefore << ", " << c.yBefore;
    }
}

TEST_F(ButtonUnitsTest, APressDuringTheShrinkStartsItAgainFromTwo)
{
    CInstance* button = MakeButton(kObj_obj_shader);
    Click(button);
    for (int step = 0; step < 4; ++step)
        RunEvent(kGameUnit_Object_obj_shader_Step_0, button);
    // Four steps from 2: 2 - 4 * 0.1 = 1.6.
    EXPECT_NEAR(Scale(button), 1.6, 1e-6);
    Click(button);
    // Exactly 2, so the press sets the scale and doesn't add to it; adding 1 to the 1.6 left over
    // would give 2.6.
    EXPECT_EQ(Scale(button), 2);
    EXPECT_EQ(YScale(button), 2);
    int steps = 0;
    // The limit of 20 ends the loop if the step ever stops shrinking, so the count below fails and
    // the test doesn't hang.
    while (Scale(button) > 1 && steps < 20)
    {
        RunEvent(kGameUnit_Object_obj_shader_Step_0, button);
        ++steps;
    }
    // The full ten steps again: the earlier four don't shorten the second shrink.
    EXPECT_EQ(steps, 10);
}

} // namespace
