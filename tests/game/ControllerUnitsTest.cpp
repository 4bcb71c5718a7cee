// The controller's events and navigation methods, in process: the create
// event's layout, title, buttons and methods; the keys; fnc_start's grid;
// the moves with their wrap-around; posCheck's log, scroll target, music and
// entry button. Built-ins that touch the window, the sound or the room are
// recording stand-ins of the same names (instance_create_depth makes a bare
// instance that the id map finds); "string", "array_length", the grid
// built-ins and "@@NewVLSArray@@" are the engine's own.
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/Calls.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/GC.h"
#include "Files/Code/Instance.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/SpecialBuiltins.h"
#include "Files/Code/StackTrace.h"
#include "Files/Code/Variables.h"
#include "Files/Function/Function_Array.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Function/Function_Grid.h"
#include "Files/Function/Function_String.h"
#include "Files/Runner/GameData.h"
#include "game/GameCode.h"
#include "game/GameRefs.h"
#include "game/GameUnits.h"
#include "game/Map/ContributorTables.h"
#include "tests/game/UnitRecorder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace
{

using ::testing::ElementsAre;

// The game's fixed object and sound numbers, as the game data places them.
constexpr double kObjInfoButton = 1;
constexpr double kObjArrowUp = 3;
constexpr double kObjName = 5;
constexpr double kObjArrowDown = 7;
constexpr double kObjShader = 9;
constexpr double kObjArrowLeft = 10;
constexpr double kObjMap = 14;
constexpr double kObjArtistData = 17;
constexpr double kObjTitle = 18;
constexpr double kObjFullscreen = 21;
constexpr double kObjAudioButton = 22;
constexpr double kObjEntryButton = 23;
constexpr double kObjArrowRight = 24;
constexpr double kObjMapChange = 25;
constexpr double kSndMove = 3;
constexpr double kSndSpecial = 7;
constexpr double kSndTitle = 8;
constexpr double kSndMap = 9;

// The controller takes the id just below the first one handed out, so the two cannot collide. In
// the create event the five made objects get 100002 to 100006.
constexpr int32_t kControllerId = 100001;
constexpr int32_t kFirstCreatedId = 100002;

// One entry for each instance the game code makes through instance_create_depth, in order of
// creation. Destroying one clears its live flag and leaves the entry in place, so tests can still
// inspect it and count it.
struct Created
{
    int32_t id;
    double x, y, depth, object;
    CInstance* instance;
    bool live;
};

// What the fakes remember during one test. SetUp makes a fresh one and TearDown deletes it, so no
// ids, depths or counts leak into the next test.
struct State
{
    std::vector<Created> created;
    std::map<const CInstance*, double> depths;
    int32_t nextId = kFirstCreatedId;
    double arrayLength = -1; // >= 0: array_length answers this
    std::vector<const CInstance*> methodSelves;
};

// The fakes are plain function pointers without a context argument, so they reach the current
// test's state through this pointer.
State* s_State = nullptr;

// Serves width and height alike, so the game sees a display of 1920 by 1920. It records nothing,
// so reading the display size does not show up among the calls.
void Fake_display_size(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    result = RValue_MakeReal(1920);
}

void Fake_instance_create_depth(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    UnitRecorder_Record("instance_create_depth", self, other, argc, args);
    // The arguments arrive as x, y, depth, object. Ids rise by one for each instance, so id order
    // is also creation order, which the grid test uses to prove the order of the walk.
    Created made{s_State->nextId++, ZkGF(args, 0), ZkGF(args, 1), ZkGF(args, 2), ZkGF(args, 3), nullptr, true};
    made.instance = CInstance_New(made.id, int32_t(made.object), false, float(made.x), float(made.y));
    // The game code gets back only the id, so the instance has to be in the map before it can set
    // variables such as ctrl on it.
    g_InstanceIdMap.Add(made.id, made.instance);
    s_State->created.push_back(made);
    result = RValue_MakeReal(made.id);
}

// A target may be an instance id or an object number, so 23 stands for all entry buttons and
// 100007 for one instance. The two ranges do not meet: the object numbers here end at 25 and ids
// start at 100002. Destroyed instances do not match.
bool Matches(const Created& made, int32_t target)
{
    return made.live && (made.id == target || made.object == target);
}

void Fake_instance_exists(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    UnitRecorder_Record("instance_exists", self, other, argc, args);
    bool found = false;
    for (const Created& made : s_State->created)
        found = found || Matches(made, ZkGI32(args, 0));
    result = RValue_MakeBool(found);
}

void Fake_instance_destroy(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    UnitRecorder_Record("instance_destroy", self, other, argc, args);
    // Goes through the whole list, because an object number can match several instances. The
    // instance itself is not freed here, so pointers held by a test stay usable until TearDown.
    for (Created& made : s_State->created)
        if (Matches(made, ZkGI32(args, 0)))
            made.live = false;
    result = RValue_MakeUndefined();
}

void Fake_array_length(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    // A negative value hands the question to the engine's own function. Setting 100 makes each
    // array the game code asks about look 100 long, which is how a test shortens the names table
    // without changing it.
    if (s_State->arrayLength >= 0)
        result = RValue_MakeReal(s_State->arrayLength);
    else
        F_ArrayLength(result, self, other, argc, args);
}

// Maps built-in names to the functions that answer them here. The grid functions are real, so
// ds_grid_get returns what the game code stored, and TearDown has to release those grids.
const StandInRow kFakes[] = {
    {"display_get_width", &Fake_display_size},
    {"display_get_height", &Fake_display_size},
    {"instance_create_depth", &Fake_instance_create_depth},
    {"instance_exists", &Fake_instance_exists},
    {"instance_destroy", &Fake_instance_destroy},
    {"array_length", &Fake_array_length},
    {"string", &F_String},
    {"ds_grid_create", &F_DsGridCreate},
    {"ds_grid_add", &F_DsGridAdd},
    {"ds_grid_get", &F_DsGridGet},
};

bool Get_zero(CInstance*, int32_t, RValue* out)
{
    *out = RValue_MakeReal(0);
    return true;
}

// Accepts the write and drops it, so a view variable paired with Get_zero still reads 0 after the
// game code has set it.
bool Set_ignored(CInstance*, int32_t, RValue*)
{
    return true;
}

// An instance whose depth was not written reads 0, because the map lookup adds a zero entry for
// it.
bool Get_depth(CInstance* instance, int32_t, RValue* out)
{
    *out = RValue_MakeReal(s_State->depths[instance]);
    return true;
}

bool Set_depth(CInstance* instance, int32_t, RValue* value)
{
    s_State->depths[instance] = RValue_ToReal(value);
    return true;
}

// Gives a marker for a value of another kind, so a variable with the wrong type fails its text
// comparison with a readable message.
std::string Text(const RValue& value)
{
    return RValue_Kind(&value) == kRValueString ? RValue_StringText(&value) : "<not a string>";
}

// A method the tests put in place of another area's: records its self.
RValue* RecordingMethod(CInstance* self, CInstance*, RValue* result, int32_t, RValue**)
{
    s_State->methodSelves.push_back(self);
    *result = RValue_MakeUndefined();
    return result;
}

// Drives the controller as the engine would: RunEvent runs an event function, CallMethod runs a
// method the create event stored in a variable. The results are then read from the controller's
// variables, the recorder's calls and s_State. Nearly all methods exist only after the create
// event, so tests run that first.
class ControllerUnitsTest : public UnitRecorderTest
{
  protected:
    void SetUp() override
    {
        // Comes first because the fakes and the depth accessors registered below read s_State
        // without checking it.
        s_State = new State();
        Builtin_FreeAll();
        Special_RegisterBuiltins();
        // A failed assertion in SetUp skips the test body, but TearDown still runs, so it has to
        // cope with a set-up that stopped halfway.
        ASSERT_TRUE(UnitRecorder_RegisterRecordings(
            {"gpu_set_tex_filter", "window_set_fullscreen", "window_center", "window_set_size", "window_get_fullscreen",
             "application_surface_draw_enable", "audio_master_gain", "audio_play_sound", "audio_stop_all",
             "room_restart", "draw_set_font", "event_inherited", "show_debug_message"}));
        ASSERT_TRUE(UnitRecorder_RegisterBuiltins(kFakes));
        UnitRecorder_AddBuiltinVariable("view_current", &Get_zero, nullptr);
        UnitRecorder_AddBuiltinVariable("view_wport", &Get_zero, &Set_ignored);
        UnitRecorder_AddBuiltinVariable("view_hport", &Get_zero, &Set_ignored);
        UnitRecorder_AddBuiltinVariable("depth", &Get_depth, &Set_depth);
        ASSERT_TRUE(BindGameLink());
        InstanceIdMap_Init();
        // The controller is made directly and not through the fake, so it is missing from
        // s_State->created. Counts of created objects cover just what the game code made, and
        // InstanceOf cannot return the controller.
        m_self = CInstance_New(kControllerId, 0, false, 0.0f, 0.0f);
        ASSERT_NE(m_self, nullptr);
        g_InstanceIdMap.Add(kControllerId, m_self);
        // The default for each test. The create event reads this to decide on the fullscreen
        // button, so a test for another mode has to set it before running that event.
        SetGlobalText(GameVar::os_mode, "Desktop");
    }

    void TearDown() override
    {
        // The real grid functions leave their grids outside the fixture, so they are released here
        // along with the instances. s_State holds raw instance pointers and owns none of them, so
        // deleting it frees the bookkeeping alone.
        Ds_FreeAll();
        InstanceIdMap_DeleteAll();
        UnbindGameLink();
        delete s_State;
        s_State = nullptr;
    }

    static void SetGlobalText(const NameRef& variable, const char* text)
    {
        HeldValue value;
        RValue_SetString(&value.value, text);
        GameCode_SetGlobal(variable, value.value);
    }

    // Finds the event's function by its unit number and runs it with the controller as both self
    // and other.
    void RunEvent(int32_t unit) { CompiledFunction_AsEvent(GameCode_UnitTable()[unit].function)(m_self, m_self); }

    // Calls the controller's method through its variable, as the title, the
    // buttons and the arrows do.
    void CallMethod(const NameRef& method)
    {
        HeldValue function;
        function.value = GameCode_GetInstanceVariable(m_self, method);
        // A method that is still unset stops here with its name in the message. The assertion
        // leaves only this helper, and the calling test goes on.
        ASSERT_EQ(RValue_Kind(&function.value), kRValueObject) << method.name;
        HeldValue result;
        result.value = GameCode_CallMethodValue(m_self, m_self, function.value, {});
    }

    // Create event, then fnc_start; the records afterwards start empty.
    void StartMap()
    {
        RunEvent(kGameUnit_Object_CTRL_Create_0);
        CallMethod(GameVar::fnc_start);
        // Clears the recorder but not s_State->created. Counts from CreatedOf after StartMap
        // therefore still include the title, the buttons, the arrows and the 128 records.
        Clear();
    }

    // The texts show_debug_message wrote, in order.
    static std::vector<std::string> Log() { return FirstTexts("show_debug_message"); }

    // Without an instance the controller is read. The value is converted to a number, so instance
    // ids and flags can be compared with it as well.
    double Var(const NameRef& variable, CInstance* instance = nullptr)
    {
        HeldValue value;
        value.value = GameCode_GetInstanceVariable(instance != nullptr ? instance : m_self, variable);
        return RValue_ToReal(&value.value);
    }

    std::string VarText(const NameRef& variable, CInstance* instance = nullptr)
    {
        HeldValue value;
        value.value = GameCode_GetInstanceVariable(instance != nullptr ? instance : m_self, variable);
        return Text(value.value);
    }

    void SetVar(const NameRef& variable, double value)
    {
        GameCode_SetInstanceVariable(m_self, variable, RValue_MakeReal(value));
    }

    // Writes the position alone: no posCheck runs, and the previous position, the map and the
    // entry button stay as they were. A test has to call a move or posCheck afterwards to see any
    // effect.
    void SetPosition(double column, double row)
    {
        SetVar(GameVar::posX, column);
        SetVar(GameVar::posY, row);
    }

    // The instance a controller variable names.
    CInstance* InstanceOf(const NameRef& variable)
    {
        // The variable holds an id as a number. The search also finds destroyed instances and
        // gives null when no entry has that id.
        const int32_t id = int32_t(Var(variable));
        for (const Created& made : s_State->created)
            if (made.id == id)
                return made.instance;
        return nullptr;
    }

    bool CtrlIsController(CInstance* instance)
    {
        HeldValue value;
        value.value = GameCode_GetInstanceVariable(instance, GameVar::ctrl);
        // The link back is the controller object itself and not its numeric id, so the kind is
        // checked before the pointers are compared.
        return RValue_Kind(&value.value) == kRValueObject && value.value.ptr == m_self;
    }

    // Puts starts and stops of sound into one list in call order. An audio_stop_all becomes an
    // empty entry, so an empty ElementsAre() in an expectation means "all sound stopped here".
    static std::vector<std::vector<double>> Sounds()
    {
        std::vector<std::vector<double>> sounds;
        for (const RecordedCall& call : Calls())
            if (call.name == "audio_play_sound")
                sounds.push_back(call.args);
            else if (call.name == "audio_stop_all")
                sounds.push_back({});
        return sounds;
    }

    // Returns copies, destroyed instances included. The live flags are those at the time of the
    // call, so a test has to call this again after a later destroy.
    static std::vector<Created> CreatedOf(double object)
    {
        std::vector<Created> found;
        for (const Created& made : s_State->created)
            if (made.object == object)
                found.push_back(made);
        return found;
    }

    CInstance* m_self = nullptr;
};

// ---- Create event ---------------------------------------------------------------------------------

TEST_F(ControllerUnitsTest, CreateSetsTheLayoutAndStartsTheTitleMusic)
{
    RunEvent(kGameUnit_Object_CTRL_Create_0);

    const std::pair<const NameRef*, double> layout[] = {
        {&GameVar::hStep, 256},    {&GameVar::vStep, 176},    {&GameVar::objtv, -4},       {&GameVar::viewmode, 0},
        {&GameVar::posX, 7},       {&GameVar::posY, 7},       {&GameVar::previousPosX, 7}, {&GameVar::previousPosY, 7},
        {&GameVar::marginY, 48},   {&GameVar::marginX, 108},  {&GameVar::nameY, 240},      {&GameVar::nameX, 265},
        {&GameVar::wxPadding, 20}, {&GameVar::wyPadding, 15}, {&GameVar::bxSpacing, 30},   {&GameVar::bzSpacing, -100},
    };
    for (const auto& [variable, value] : layout)
        EXPECT_EQ(Var(*variable), value) << variable->name;
    // depth is a built-in variable here, so the write goes through Set_depth and is read back from
    // s_State, not from the controller's own variables.
    EXPECT_EQ(s_State->depths[m_self], -100);
    EXPECT_EQ(VarText(GameVar::state), "title");
    EXPECT_EQ(Var(GameVar::mouse_over_info), 0);
    EXPECT_EQ(GameCode_GlobalReal(GameVar::audio_default_gain), 0.5);
    EXPECT_FALSE(GameCode_GlobalTrue(GameVar::info_overlay));
    EXPECT_EQ(GameCode_GlobalReal(GameVar::screenWidth), 480) << "the window set-up ran first";

    const std::vector<RecordedCall> gains = CallsNamed("audio_master_gain");
    ASSERT_EQ(gains.size(), 1u);
    EXPECT_THAT(gains[0].args, ElementsAre(0.5));
    EXPECT_THAT(Sounds(), ElementsAre(ElementsAre(kSndTitle, 1, 1)));
    const std::vector<RecordedCall> fonts = CallsNamed("draw_set_font");
    ASSERT_EQ(fonts.size(), 1u);
    EXPECT_THAT(fonts[0].args, ElementsAre(1));
    EXPECT_TRUE(Log().empty()) << "no game log line on the title";
}

TEST_F(ControllerUnitsTest, CreateMakesTheTitleAndTheButtonRowEachKnowingTheController)
{
    RunEvent(kGameUnit_Object_CTRL_Create_0);

    ASSERT_EQ(s_State->created.size(), 5u);
    struct Expected
    {
        const NameRef* variable;
        double x, y, depth, object;
    };
    // The row follows from the layout: 480 - 20 puts the first button at x 460, and each next one
    // is 30 further left, at 430, 400 and 370. The padding of 15 gives y, and the title sits at
    // half the width, 240.
    const Expected expected[] = {
        {&GameVar::title, 240, 135, -100, kObjTitle},     {&GameVar::objfs, 460, 15, -100, kObjFullscreen},
        {&GameVar::objshader, 430, 15, -100, kObjShader}, {&GameVar::audio, 400, 15, -100, kObjAudioButton},
        {&GameVar::info, 370, 15, -100, kObjInfoButton},
    };
    // Compares by position in the list, so the order of creation is checked along with the values.
    for (size_t k = 0; k < std::size(expected); ++k)
    {
        const Created& made = s_State->created[k];
        const Expected& want = expected[k];
        EXPECT_EQ(made.x, want.x) << want.variable->name;
        EXPECT_EQ(made.y, want.y) << want.variable->name;
        EXPECT_EQ(made.depth, want.depth) << want.variable->name;
        EXPECT_EQ(made.object, want.object) << want.variable->name;
        EXPECT_EQ(Var(*want.variable), made.id) << want.variable->name;
        EXPECT_TRUE(CtrlIsController(made.instance)) << want.variable->name;
    }
}

TEST_F(ControllerUnitsTest, CreateInBrowserModeLeavesOutOnlyTheFullscreenSlot)
{
    // Has to be set before the create event, which makes the buttons. The other buttons keep their
    // x, so the slot at 460 stays empty and nothing moves up.
    SetGlobalText(GameVar::os_mode, "HTML5");
    RunEvent(kGameUnit_Object_CTRL_Create_0);
    std::vector<double> objects;
    std::vector<double> xs;
    for (const Created& made : s_State->created)
    {
        objects.push_back(made.object);
        xs.push_back(made.x);
    }
    EXPECT_THAT(objects, ElementsAre(kObjTitle, kObjShader, kObjAudioButton, kObjInfoButton));
    EXPECT_THAT(xs, ElementsAre(240, 430, 400, 370));
}

TEST_F(ControllerUnitsTest, CreateBindsTheFourteenMethodsToTheController)
{
    RunEvent(kGameUnit_Object_CTRL_Create_0);
    const NameRef* methods[] = {
        &GameVar::fnc_start,
        &GameVar::change,
        &GameVar::down,
        &GameVar::up,
        &GameVar::left,
        &GameVar::right,
        &GameVar::posCheck,
        &GameVar::pressOnArtist,
        &GameVar::fnc_spawnArrows,
        &GameVar::fnc_despawnArrows,
        &GameVar::entry,
        &GameVar::returnToMap,
        &GameVar::shader,
        &GameVar::fullscreen,
    };
    for (const NameRef* method : methods)
    {
        HeldValue value;
        value.value = GameCode_GetInstanceVariable(m_self, *method);
        EXPECT_EQ(RValue_Kind(&value.value), kRValueObject) << method->name;
    }
    // A bound method runs with the controller as self whoever calls it.
    CInstance* caller = s_State->created.front().instance;
    // The title instance makes the call as self and other. If the method took its self from the
    // caller, the arrow's ctrl and the a_down variable would end up with the title instead.
    HeldValue spawn;
    spawn.value = GameCode_GetInstanceVariable(m_self, GameVar::fnc_spawnArrows);
    HeldValue result;
    result.value = GameCode_CallMethodValue(caller, caller, spawn.value, {});
    for (const Created& arrow : CreatedOf(kObjArrowDown))
        EXPECT_TRUE(CtrlIsController(arrow.instance));
    // at(0) throws when no arrow was made, so the loop above cannot pass unnoticed by running zero
    // times.
    EXPECT_EQ(Var(GameVar::a_down), CreatedOf(kObjArrowDown).at(0).id);
}

// A restart from view mode 2 must not leave the window blank: the filter
// object that turned the engine's drawing of the application surface off and
// its flag on is gone, so the new controller turns them back.
TEST_F(ControllerUnitsTest, CreateAfterARestartInFilterModeDrawsThePlainPictureAgain)
{
    GameCode_SetGlobalBool(GameVar::oldtvfilter_enabled, true);
    RunEvent(kGameUnit_Object_CTRL_Create_0);
    const std::vector<RecordedCall> enables = CallsNamed("application_surface_draw_enable");
    ASSERT_EQ(enables.size(), 1u);
    EXPECT_THAT(enables[0].args, ElementsAre(1));
    // The unit name shows that the create event makes this call itself, not a function it calls.
    EXPECT_EQ(enables[0].unit, "vls_Object_CTRL_Create_0");
    EXPECT_FALSE(GameCode_GlobalTrue(GameVar::oldtvfilter_enabled));
    // Reading the flag as false would also accept a numeric 0. This checks that it is still stored
    // as a bool.
    EXPECT_EQ(RValue_Kind(GameCode_GlobalCell(GameVar::oldtvfilter_enabled)), kRValueBool);
}

TEST_F(ControllerUnitsTest, CreateCanRunAgainForARestart)
{
    RunEvent(kGameUnit_Object_CTRL_Create_0);
    CallMethod(GameVar::fnc_start);
    // Leaves values behind that a first run would not have. The same controller instance is used
    // again, so the second create event has to overwrite them itself.
    SetVar(GameVar::viewmode, 2);
    GameCode_SetGlobalBool(GameVar::info_overlay, true);
    // Drops the sounds of the first run and of fnc_start, so the expectation below sees the second
    // create event alone.
    Clear();
    RunEvent(kGameUnit_Object_CTRL_Create_0);
    EXPECT_EQ(VarText(GameVar::state), "title");
    EXPECT_EQ(Var(GameVar::viewmode), 0);
    EXPECT_EQ(Var(GameVar::objtv), -4);
    EXPECT_FALSE(GameCode_GlobalTrue(GameVar::info_overlay));
    EXPECT_THAT(Sounds(), ElementsAre(ElementsAre(kSndTitle, 1, 1)));
}

// ---- Other events ---------------------------------------------------------------------------------

struct KeyCase
{
    int32_t unit;
    const NameRef* method;
};

TEST_F(ControllerUnitsTest, KeysFLAndOCallTheControllersMethodsAndNothingElse)
{
    RunEvent(kGameUnit_Object_CTRL_Create_0);
    // The unit numbers end in the key codes: 70 is F, 76 is L and 79 is O.
    const KeyCase keys[] = {
        {kGameUnit_Object_CTRL_KeyPress_70, &GameVar::fullscreen},
        {kGameUnit_Object_CTRL_KeyPress_76, &GameVar::shader},
        {kGameUnit_Object_CTRL_KeyPress_79, &GameVar::pressOnArtist},
    };
    for (const KeyCase& key : keys)
    {
        // Has to follow the create event, which would otherwise store the real method over this
        // one.
        UnitRecorder_BindMethod(m_self, *key.method, &RecordingMethod);
        Clear();
        // Clear empties only the recorder, so the list kept in s_State needs its own reset for
        // each key.
        s_State->methodSelves.clear();
        RunEvent(key.unit);
        // Exactly one call, with the controller as self. The replacement method does not write to
        // the recorder, so any call found below would come from the key event itself.
        EXPECT_THAT(s_State->methodSelves, ElementsAre(m_self)) << key.method->name;
        EXPECT_TRUE(Calls().empty()) << key.method->name;
    }
}

TEST_F(ControllerUnitsTest, KeyRStopsAllSoundThenRestartsTheRoom)
{
    // Runs without the create event, which shows that the key needs no variable of the controller.
    // The list is compared as a whole, so a further recorded call or a swapped order fails.
    RunEvent(kGameUnit_Object_CTRL_KeyPress_82);
    EXPECT_THAT(CallNames(), ElementsAre("audio_stop_all", "room_restart"));
    EXPECT_EQ(Calls()[1].unit, "vls_Object_CTRL_KeyPress_82");
}

TEST_F(ControllerUnitsTest, AlarmStepAndPreCreateDoOnlyWhatTheySay)
{
    const std::pair<int32_t, std::vector<std::string>> events[] = {
        {kGameUnit_Object_CTRL_Alarm_1, {"window_center"}},
        {kGameUnit_Object_CTRL_Step_0, {"window_get_fullscreen"}},
        {kGameUnit_Object_CTRL_PreCreate_0, {"event_inherited"}},
    };
    for (const auto& [unit, names] : events)
    {
        Clear();
        RunEvent(unit);
        EXPECT_EQ(CallNames(), names) << unit;
    }
}

// ---- fnc_start ------------------------------------------------------------------------------------

TEST_F(ControllerUnitsTest, StartLeavesTheTitleForTheOverworld)
{
    RunEvent(kGameUnit_Object_CTRL_Create_0);
    Clear();
    // The index of the first instance fnc_start makes. The title and the four buttons come before
    // it, so the checks below count from here.
    const size_t before = s_State->created.size();
    CallMethod(GameVar::fnc_start);

    // Guards the two indexed reads below, which would run past the end if nothing had been
    // recorded.
    ASSERT_GE(Calls().size(), 2u);
    EXPECT_EQ(Calls()[0].name, "audio_stop_all");
    EXPECT_EQ(Calls()[1].name, "audio_play_sound");
    EXPECT_THAT(Calls()[1].args, ElementsAre(kSndMap, 1, 1));

    // Arrows, name box, map-art button and map, in this order, then the 128
    // records.
    std::vector<double> objects;
    for (size_t k = before; k < before + 7; ++k)
        objects.push_back(s_State->created[k].object);
    EXPECT_THAT(objects, ElementsAre(kObjArrowDown, kObjArrowUp, kObjArrowRight, kObjArrowLeft, kObjName, kObjMapChange,
                                     kObjMap));
    for (size_t k = before; k < before + 4; ++k)
    {
        const Created& arrow = s_State->created[k];
        EXPECT_THAT(std::vector<double>({arrow.x, arrow.y, arrow.depth}), ElementsAre(0, 0, -100));
        EXPECT_TRUE(CtrlIsController(arrow.instance));
    }
    const Created& namebox = s_State->created[before + 4];
    EXPECT_THAT(std::vector<double>({namebox.x, namebox.y, namebox.depth}), ElementsAre(260, 235, 3));
    const Created& change = s_State->created[before + 5];
    // x 340 is the next free slot in the button row, 30 left of the info button at 370.
    EXPECT_THAT(std::vector<double>({change.x, change.y, change.depth}), ElementsAre(340, 15, -100));
    const Created& map = s_State->created[before + 6];
    EXPECT_THAT(std::vector<double>({map.x, map.y, map.depth}), ElementsAre(0, 0, 2));
    for (const NameRef* variable : {&GameVar::namebox, &GameVar::objchange, &GameVar::map})
        EXPECT_TRUE(CtrlIsController(InstanceOf(*variable))) << variable->name;

    // The map starts without scrolling, on the start screen.
    CInstance* mapInstance = InstanceOf(GameVar::map);
    // The start screen is (7, 7): 108 - 7 * 256 is -1684 and 48 - 7 * 176 is -1184. The drawn
    // position equals the target, so there is no distance left to scroll.
    EXPECT_EQ(Var(GameVar::drawX, mapInstance), -1684);
    EXPECT_EQ(Var(GameVar::mapX, mapInstance), -1684);
    EXPECT_EQ(Var(GameVar::drawY, mapInstance), -1184);
    EXPECT_EQ(Var(GameVar::mapY, mapInstance), -1184);
    EXPECT_EQ(VarText(GameVar::toDraw, mapInstance), "artist");

    EXPECT_EQ(VarText(GameVar::state), "map");
    // With no entrance on the start screen, 0 stands for no entry button and -1 for no dungeon.
    EXPECT_EQ(Var(GameVar::entryButton), 0);
    EXPECT_EQ(Var(GameVar::dungeon), -1);
    EXPECT_EQ(Var(GameVar::artistArrayOverworldLength), 128);
    EXPECT_EQ(CreatedOf(kObjArtistData).size(), 128u);
    EXPECT_TRUE(CreatedOf(kObjEntryButton).empty()) << "(7, 7) is no entrance";
}

TEST_F(ControllerUnitsTest, StartLogsTheNamesColumnByColumnThenTheStartScreen)
{
    RunEvent(kGameUnit_Object_CTRL_Create_0);
    Clear();
    CallMethod(GameVar::fnc_start);

    // Has to stop the test on a short log, because the lines below read it by index up to 130.
    ASSERT_EQ(Log().size(), 128u + 3u);
    // The walk takes all 8 rows of a column before the next column, while the tables run row by
    // row. For i = 9 the row is 1 and the column 1, so the name is that of screen 17.
    for (int32_t i = 0; i < 128; ++i)
        EXPECT_EQ(Log()[i], ContributorTables_OverworldName((i % 8) * 16 + i / 8)) << i;
    // Before the first move the previous position equals the current one, so both lines show 7 and
    // 7. The screen index is 7 * 16 + 7 = 119.
    EXPECT_EQ(Log()[128], "7 prevX , 7 prevY");
    EXPECT_EQ(Log()[129], "7 X , 7 Y ");
    EXPECT_EQ(Log()[130], ContributorTables_OverworldName(119));
    EXPECT_EQ(VarText(GameVar::nameArtist), ContributorTables_OverworldName(119));
    EXPECT_EQ(VarText(GameVar::link), ContributorTables_OverworldLink(119));
    // Neither music switch fires: the map music, then only the move sound.
    EXPECT_THAT(Sounds(), ElementsAre(ElementsAre(), ElementsAre(kSndMap, 1, 1), ElementsAre(kSndMove, 0, 0)));
}

TEST_F(ControllerUnitsTest, StartFillsTheGridWithOneRecordPerScreen)
{
    StartMap();
    HeldValue grid;
    grid.value = GameCode_GetInstanceVariable(m_self, GameVar::mapData);
    // Keyed by column first, then row, with the dungeon number as the value. A screen that is not
    // listed here has to carry -1.
    const std::map<std::pair<int32_t, int32_t>, int32_t> entrances = {
        {{7, 3}, 1}, {{12, 3}, 2}, {{4, 7}, 3},  {{5, 4}, 4}, {{11, 0}, 5},
        {{2, 2}, 6}, {{2, 4}, 7},  {{13, 6}, 8}, {{5, 0}, 9},
    };
    std::vector<int32_t> ids;
    for (int32_t column = 0; column < 16; ++column)
        for (int32_t row = 0; row < 8; ++row)
        {
            HeldValue cell;
            cell.value = GameCode_Call(m_self, m_self, GameFn::ds_grid_get,
                                       {grid.value, RValue_MakeReal(column), RValue_MakeReal(row)});
            const int32_t k = row * 16 + column;
            // A cell holds the record's id as a number, so the record is looked up in the id map
            // before its variables can be read.
            const CInstance* record = g_InstanceIdMap.Find(RValue_ToInt32(&cell.value));
            ASSERT_NE(record, nullptr) << column << "," << row;
            // The map hands out a const pointer here and the variable readers take a plain one.
            // The test only reads through it.
            CInstance* writable = const_cast<CInstance*>(record);
            EXPECT_EQ(VarText(GameVar::artistName, writable), ContributorTables_OverworldName(k)) << k;
            EXPECT_EQ(VarText(GameVar::link, writable), ContributorTables_OverworldLink(k)) << k;
            const auto entrance = entrances.find({column, row});
            EXPECT_EQ(Var(GameVar::entry, writable), entrance != entrances.end() ? entrance->second : -1) << k;
            ids.push_back(RValue_ToInt32(&cell.value));
        }
    // Created column by column: the ids rise in the order of the walk.
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    for (const Created& record : CreatedOf(kObjArtistData))
    {
        EXPECT_THAT(std::vector<double>({record.x, record.y, record.depth}), ElementsAre(0, 0, 0));
        HeldValue ctrl;
        ctrl.value = GameCode_GetInstanceVariable(record.instance, GameVar::ctrl);
        EXPECT_NE(RValue_Kind(&ctrl.value), kRValueObject) << "records hold no controller";
    }
}

TEST_F(ControllerUnitsTest, ScreensPastAShortNamesTableKeepTheFallbacksEvenOnEntrances)
{
    s_State->arrayLength = 100; // screens 100..127 (row 6 from column 4 on, and row 7) are past the end
    // The length has to be set before these two calls, since fnc_start fills the grid while it is
    // in force.
    RunEvent(kGameUnit_Object_CTRL_Create_0);
    CallMethod(GameVar::fnc_start);

    // (4, 7) is the entrance of dungeon 3, index 116.
    EXPECT_EQ(Log()[4 * 8 + 7], "unknown 4 , 7");
    // The log index is column * 8 + row, so this is (3, 6), screen 6 * 16 + 3 = 99. The next one
    // to the right, (4, 6), is screen 100 and the first to fall back.
    EXPECT_EQ(Log()[3 * 8 + 6], ContributorTables_OverworldName(99)) << "the last screen the table reaches";
    EXPECT_EQ(Log()[4 * 8 + 6], "unknown 4 , 6");
    // The start screen (7, 7) is index 119.
    EXPECT_EQ(Log().back(), "unknown 7 , 7");
    EXPECT_EQ(VarText(GameVar::link), kPlaceholderLink);
    Clear();
    // One step left from here lands on (4, 7). The test goes there by a real move because posCheck
    // is what reads the record and decides on the entry button.
    SetPosition(5, 7);
    CallMethod(GameVar::left);
    EXPECT_EQ(Log().back(), "unknown 4 , 7");
    EXPECT_TRUE(CreatedOf(kObjEntryButton).empty()) << "the fallback entry is -1";
    EXPECT_EQ(VarText(GameVar::link), kPlaceholderLink);
}

// ---- Moves and posCheck --------------------------------------------------------------------------

struct MoveCase
{
    const char* label;
    const NameRef* method;
    double fromColumn, fromRow;
    double toColumn, toRow;
};

// Columns run from 0 to 15 and rows from 0 to 7. Each of the four directions appears once inside
// the grid and once across its edge, and "right at 14" makes sure that the last column is still
// reached before the wrap.
const MoveCase kMoves[] = {
    {"right", &GameVar::right, 7, 7, 8, 7},
    {"left", &GameVar::left, 7, 7, 6, 7},
    {"up", &GameVar::up, 7, 7, 7, 6},
    {"down wraps", &GameVar::down, 7, 7, 7, 0},
    {"right wraps", &GameVar::right, 15, 7, 0, 7},
    {"left wraps", &GameVar::left, 0, 5, 15, 5},
    {"up wraps", &GameVar::up, 6, 0, 6, 7},
    {"down", &GameVar::down, 6, 1, 6, 2},
    {"right at 14", &GameVar::right, 14, 1, 15, 1},
};

TEST_F(ControllerUnitsTest, MovesStepOneScreenWithWrapAroundAndLogBothPositions)
{
    StartMap();
    for (const MoveCase& move : kMoves)
    {
        // Each case sets its own start, so the cases do not depend on where the one before ended.
        SetPosition(move.fromColumn, move.fromRow);
        Clear();
        CallMethod(*move.method);
        EXPECT_EQ(Var(GameVar::posX), move.toColumn) << move.label;
        EXPECT_EQ(Var(GameVar::posY), move.toRow) << move.label;
        EXPECT_EQ(Var(GameVar::previousPosX), move.fromColumn) << move.label;
        EXPECT_EQ(Var(GameVar::previousPosY), move.fromRow) << move.label;
        const int32_t k = int32_t(move.toRow) * 16 + int32_t(move.toColumn);
        // Drops the decimals, because std::to_string on a double would give "7.000000" where the
        // log says "7".
        const auto whole = [](double v) { return std::to_string(int32_t(v)); };
        EXPECT_THAT(Log(), ElementsAre(whole(move.fromColumn) + " prevX , " + whole(move.fromRow) + " prevY",
                                       whole(move.toColumn) + " X , " + whole(move.toRow) + " Y ",
                                       ContributorTables_OverworldName(k)))
            << move.label;
        CInstance* map = InstanceOf(GameVar::map);
        // The map moves against the step: column 8 gives 108 - 2048 = -1940, and a wrap to column
        // 0 gives 108. The margins 108 and 48 and the steps 256 and 176 are the values the create
        // event sets.
        EXPECT_EQ(Var(GameVar::mapX, map), 108 - move.toColumn * 256) << move.label;
        EXPECT_EQ(Var(GameVar::mapY, map), 48 - move.toRow * 176) << move.label;
        EXPECT_EQ(VarText(GameVar::nameArtist), ContributorTables_OverworldName(k)) << move.label;
        EXPECT_EQ(VarText(GameVar::link), ContributorTables_OverworldLink(k)) << move.label;
    }
}

TEST_F(ControllerUnitsTest, MoveSetsTheScrollTargetButNotTheDrawnPosition)
{
    StartMap();
    CallMethod(GameVar::right);
    CInstance* map = InstanceOf(GameVar::map);
    EXPECT_EQ(Var(GameVar::mapX, map), -1940);
    // The test runs no event of the map object, so nothing has moved the drawn position towards
    // the new target yet.
    EXPECT_EQ(Var(GameVar::drawX, map), -1684) << "the map glides there by itself";
    EXPECT_THAT(Sounds(), ElementsAre(ElementsAre(kSndMove, 0, 0)));
    // posCheck ends by asking whether an entry button exists. There is none on this screen or the
    // one before, so no instance_destroy follows.
    EXPECT_EQ(Calls().back().name, "instance_exists");
}

TEST_F(ControllerUnitsTest, SpecialMusicScreensSwitchTheMusicOnAndOff)
{
    StartMap();
    // Each entry names a neighbour of a special screen and the move that leads back to it. The
    // move back also restores the map music, which the next entry needs: without it there would be
    // no switch left to observe.
    for (const auto& [column, row, back] :
         {std::tuple{4.0, 4.0, &GameVar::right}, std::tuple{8.0, 3.0, &GameVar::left}})
    {
        SetPosition(column, row);
        Clear();
        CallMethod(column == 4 ? GameVar::left : GameVar::right); // onto (3, 4) or (9, 3)
        // The move sound comes first, then the empty entry for audio_stop_all, then the new music.
        // The stop has to come before the new music, or it would silence that too.
        EXPECT_THAT(Sounds(), ElementsAre(ElementsAre(kSndMove, 0, 0), ElementsAre(), ElementsAre(kSndSpecial, 1, 1)))
            << column;
        Clear();
        CallMethod(*back);
        EXPECT_THAT(Sounds(), ElementsAre(ElementsAre(kSndMove, 0, 0), ElementsAre(), ElementsAre(kSndMap, 1, 1)))
            << column;
    }
}

TEST_F(ControllerUnitsTest, EntranceScreensOfferOneEntryButtonThatLeavesWithTheNextMove)
{
    StartMap();
    SetPosition(7, 4);
    CallMethod(GameVar::up); // onto (7, 3), dungeon 1
    const std::vector<Created> buttons = CreatedOf(kObjEntryButton);
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_THAT(std::vector<double>({buttons[0].x, buttons[0].y, buttons[0].depth}), ElementsAre(251, 230, -100));
    EXPECT_EQ(Var(GameVar::entryButton), buttons[0].id);
    // The button carries its own copy of the dungeon number, apart from the one the controller
    // keeps.
    EXPECT_EQ(Var(GameVar::dungeon, buttons[0].instance), 1);
    EXPECT_TRUE(CtrlIsController(buttons[0].instance));
    EXPECT_EQ(Var(GameVar::dungeon), 1);

    Clear();
    CallMethod(GameVar::left); // onto (6, 3): no entrance
    const std::vector<RecordedCall> destroyed = CallsNamed("instance_destroy");
    ASSERT_EQ(destroyed.size(), 1u);
    // The argument is the object number and not the stored id, so the fake clears each live button
    // of that kind.
    EXPECT_THAT(destroyed[0].args, ElementsAre(kObjEntryButton)) << "every entry button goes";
    EXPECT_EQ(Var(GameVar::dungeon), -1);
    // Still one, because CreatedOf counts destroyed buttons too: the old one is gone and no second
    // one was made.
    EXPECT_EQ(CreatedOf(kObjEntryButton).size(), 1u);

    // From one entrance straight onto another: the old button goes, a new one
    // comes for the new dungeon.
    SetPosition(3, 4);
    CallMethod(GameVar::left); // (2, 4), dungeon 7
    CallMethod(GameVar::up);   // (2, 3)
    CallMethod(GameVar::up);   // (2, 2), dungeon 6
    const std::vector<Created> later = CreatedOf(kObjEntryButton);
    // Index 0 is the button from (7, 3), index 1 the one for dungeon 7 at (2, 4) and index 2 the
    // one for dungeon 6. The stop on (2, 3) destroys a button and makes none.
    ASSERT_EQ(later.size(), 3u);
    EXPECT_FALSE(later[1].live);
    EXPECT_TRUE(later[2].live);
    EXPECT_EQ(Var(GameVar::dungeon, later[2].instance), 6);
    EXPECT_EQ(Var(GameVar::dungeon), 6);
}

TEST_F(ControllerUnitsTest, PosCheckOnTheSameScreenReplacesTheEntryButton)
{
    StartMap();
    SetPosition(5, 4);
    // Set by hand because posCheck logs the previous position but leaves it to the moves to update
    // it.
    SetVar(GameVar::previousPosX, 6);
    SetVar(GameVar::previousPosY, 4);
    CallMethod(GameVar::posCheck);
    // The second call finds the button of the first one. It has to destroy it and make another, so
    // two buttons exist in the list and just one is live.
    CallMethod(GameVar::posCheck);
    const std::vector<Created> buttons = CreatedOf(kObjEntryButton);
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_FALSE(buttons[0].live);
    EXPECT_TRUE(buttons[1].live);
    EXPECT_EQ(Var(GameVar::dungeon), 4);
    EXPECT_EQ(Var(GameVar::posX), 5) << "posCheck moves nothing";
    // Each posCheck writes three lines, so this is the first line of the second call. It still
    // shows (6, 4), which proves that the first call left the previous position alone.
    EXPECT_EQ(Log()[Log().size() - 3], "6 prevX , 4 prevY");
}

// ---- Arrows ---------------------------------------------------------------------------------------

TEST_F(ControllerUnitsTest, DespawnDestroysTheFourStoredArrowsInOrder)
{
    StartMap();
    // The ids are read before the despawn and compared with its arguments in the same order. The
    // despawn goes by stored id, unlike the entry button, which goes by object number.
    std::vector<double> ids;
    for (const NameRef* arrow : {&GameVar::a_down, &GameVar::a_up, &GameVar::a_right, &GameVar::a_left})
        ids.push_back(Var(*arrow));
    CallMethod(GameVar::fnc_despawnArrows);
    std::vector<double> destroyed;
    for (const RecordedCall& call : CallsNamed("instance_destroy"))
        destroyed.push_back(call.args.at(0));
    EXPECT_EQ(destroyed, ids);
    for (const double object : {kObjArrowDown, kObjArrowUp, kObjArrowRight, kObjArrowLeft})
        EXPECT_FALSE(CreatedOf(object).at(0).live) << object;

    // Spawning again makes new instances and stores their ids over the old ones. The count is 2
    // because the destroyed arrow stays in the list, and at(1) is the new one.
    CallMethod(GameVar::fnc_spawnArrows);
    EXPECT_EQ(CreatedOf(kObjArrowDown).size(), 2u);
    EXPECT_EQ(Var(GameVar::a_down), CreatedOf(kObjArrowDown).at(1).id);
}

} // namespace
