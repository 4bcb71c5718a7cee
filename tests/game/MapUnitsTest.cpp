// The map viewer's first units, in process: the string constants, the two
// overworld table scripts, the window scripts and the start-room object.
// Built-ins the units call are recording stand-ins of the same names;
// "@@NewVLSArray@@" is the engine's own.
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/GC.h"
#include "Files/Code/Instance.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/SpecialBuiltins.h"
#include "Files/Code/StackTrace.h"
#include "Files/Code/Variables.h"
#include "Files/Runner/GameData.h"
#include "game/GameCode.h"
#include "game/GameRefs.h"
#include "game/GameUnits.h"
#include "game/Map/ContributorTables.h"
#include "game/Map/GameConstants.h"
#include "tests/game/UnitRecorder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{

using ::testing::ElementsAre;

struct State
{
    double displayWidth = 1920;
    double displayHeight = 1080;
    double viewCurrent = 0;
    double roomWidth = 480;
    double roomHeight = 270;
    // Keyed by view index. A missing key means that the view was never written, which the
    // current-view test relies on.
    std::map<int32_t, double> viewWport;
    std::map<int32_t, double> viewHport;
};

// Set only while a MapUnitsTest runs; the accessors below read it without a null check.
State* s_State = nullptr;

// The functions read the state when called, so a test can change the display size between two runs
// of a script.
const AnsweringRow kDisplaySize[] = {
    {"display_get_width", [] { return s_State->displayWidth; }},
    {"display_get_height", [] { return s_State->displayHeight; }},
};

bool Get_view_current(CInstance*, int32_t, RValue* out)
{
    *out = RValue_MakeReal(s_State->viewCurrent);
    return true;
}

bool Get_room_width(CInstance*, int32_t, RValue* out)
{
    *out = RValue_MakeReal(s_State->roomWidth);
    return true;
}

bool Get_room_height(CInstance*, int32_t, RValue* out)
{
    *out = RValue_MakeReal(s_State->roomHeight);
    return true;
}

// Serves both port variables and answers 0 whatever was written, so written sizes can be seen only
// in the state's maps.
bool Get_port(CInstance*, int32_t, RValue* out)
{
    *out = RValue_MakeReal(0);
    return true;
}

// The index is the view the unit wrote to; the instance is ignored, since ports do not belong to
// one.
bool Set_view_wport(CInstance*, int32_t index, RValue* value)
{
    s_State->viewWport[index] = RValue_ToReal(value);
    return true;
}

bool Set_view_hport(CInstance*, int32_t index, RValue* value)
{
    s_State->viewHport[index] = RValue_ToReal(value);
    return true;
}

// Null and values of another kind become a marker text, so a wrong kind appears as a readable
// mismatch and stays distinct from an empty string.
std::string Text(const RValue* value)
{
    return value != nullptr && RValue_Kind(value) == kRValueString ? RValue_StringText(value) : "<not a string>";
}

class MapUnitsTest : public UnitRecorderTest
{
  protected:
    void SetUp() override
    {
        s_State = new State();
        Builtin_FreeAll();
        Special_RegisterBuiltins();
        ASSERT_TRUE(UnitRecorder_RegisterRecordings(
            {"gpu_set_tex_filter", "window_set_fullscreen", "window_center", "window_set_size", "room_goto_next",
             "draw_set_font", "draw_set_halign", "draw_set_colour", "draw_text", "event_inherited"}));
        ASSERT_TRUE(UnitRecorder_RegisterAnswering(kDisplaySize));
        // The view and room variables are added before BindGameLink, which binds the units'
        // references to them.
        UnitRecorder_AddBuiltinVariable("view_current", &Get_view_current, nullptr);
        UnitRecorder_AddBuiltinVariable("view_wport", &Get_port, &Set_view_wport);
        UnitRecorder_AddBuiltinVariable("view_hport", &Get_port, &Set_view_hport);
        UnitRecorder_AddBuiltinVariable("room_width", &Get_room_width, nullptr);
        UnitRecorder_AddBuiltinVariable("room_height", &Get_room_height, nullptr);
        ASSERT_TRUE(BindGameLink());
        // Held only through this pointer, so TearDown has to delete it.
        m_self = CInstance_New(100001, 0, false, 0.0f, 0.0f);
        ASSERT_NE(m_self, nullptr);
    }

    void TearDown() override
    {
        // The instance goes before the link and the state, the reverse of the order in SetUp.
        // Deleting null is harmless if SetUp stopped early.
        delete m_self;
        UnbindGameLink();
        delete s_State;
        s_State = nullptr;
    }

    void RunEvent(int32_t unit) { CompiledFunction_AsEvent(GameCode_UnitTable()[unit].function)(m_self, m_self); }

    // The script's result; the caller's to release.
    RValue RunScript(int32_t unit)
    {
        // Starts as undefined, so a script that writes no result still returns a valid value.
        RValue result = RValue_MakeUndefined();
        CompiledFunction_AsScript(GameCode_UnitTable()[unit].function)(m_self, m_self, &result, 0, nullptr);
        return result;
    }

    static double GlobalReal(const NameRef& variable) { return GameCode_GlobalReal(variable); }

    // Reads the loop counter that the window scripts leave on the instance, which shows where
    // their loop stopped.
    double InstanceI()
    {
        HeldValue value;
        value.value = GameCode_GetInstanceVariable(m_self, GameVar::i);
        return RValue_ToReal(&value.value);
    }

    CInstance* m_self = nullptr;
};

// ---- String constants -----------------------------------------------------------------------------

TEST(MapConstants, TextsAreMadeOnceAndHeldAsTheExactBytes)
{
    // Kept so that later calls can be compared with it by address as well as by text.
    const RValue* prompt = GameConst_Text(kGameText_StartPrompt);
    EXPECT_EQ(Text(prompt), "Click to Start!\n\n(runs best on Desktop)");
    EXPECT_EQ(Text(GameConst_Text(kGameText_Desktop)), "Desktop");
    EXPECT_EQ(Text(GameConst_Text(kGameText_XLabel)), " X , ");
    EXPECT_EQ(Text(GameConst_Text(kGameText_YLabel)), " Y ");
    EXPECT_EQ(Text(GameConst_Text(kGameText_Empty)), "");
    EXPECT_EQ(GameConst_Text(kGameText_StartPrompt), prompt) << "one value for the whole run";
    // The string behind the value must be the same object too; a remade string with equal text
    // would fail here.
    EXPECT_EQ(GameConst_Text(kGameText_StartPrompt)->pString, prompt->pString);
    // Valid indices run from 0 to kGameTextCount - 1; the numbers just outside either end give
    // null.
    EXPECT_EQ(GameConst_Text(-1), nullptr);
    EXPECT_EQ(GameConst_Text(kGameTextCount), nullptr);
}

TEST(MapConstants, ReleasedConstantsAreMadeAgainOnTheNextUse)
{
    // Init followed by free leaves the constants released whatever earlier tests did, so the reads
    // below have to make them again.
    GameConst_InitMapConstants();
    GameConst_FreeMapConstants();
    GameConst_FreeMapConstants(); // a second release is harmless
    EXPECT_EQ(Text(GameConst_Text(kGameText_Title)), "title");
    EXPECT_EQ(Text(GameConst_CreditsText()), kCreditsText);
}

TEST(MapConstants, DungeonFourAloneHasAnEmptyLink)
{
    // Dungeon numbers start at 1, so 0 and kDungeonCount + 1 are the nearest numbers outside the
    // range.
    for (int32_t n = 1; n <= kDungeonCount; ++n)
    {
        EXPECT_EQ(Text(GameConst_DungeonName(n)), ContributorTables_DungeonName(n)) << n;
        // Checks both directions at once: the link is empty for kDungeonWithoutLink and filled for
        // every other dungeon.
        EXPECT_EQ(Text(GameConst_DungeonLink(n)).empty(), n == kDungeonWithoutLink) << n;
    }
    EXPECT_EQ(GameConst_DungeonLink(0), nullptr);
    EXPECT_EQ(GameConst_DungeonLink(kDungeonCount + 1), nullptr);
    EXPECT_EQ(Text(GameConst_PlaceholderLink()), kPlaceholderLink);
    EXPECT_EQ(Text(GameConst_ProjectLink()), kProjectLink);
}

// ---- Overworld tables ---------------------------------------------------------------------------

struct TableCase
{
    const char* label;
    int32_t unit;
    // Gives the text that element k of the script's array must hold.
    const char* (*expected)(int32_t k);
};

const TableCase kTables[] = {
    {"names", kGameUnit_Script_scr_artistArrayOverworld, &ContributorTables_OverworldName},
    {"links", kGameUnit_Script_scr_artistURLArrayOverworld, &ContributorTables_OverworldLink},
};

TEST_F(MapUnitsTest, TablesRunRowByRowOverAll128Screens)
{
    for (const TableCase& table : kTables)
    {
        // Takes over the result that RunScript leaves to its caller and holds it for one pass of
        // the loop.
        HeldValue array;
        array.value = RunScript(table.unit);
        ASSERT_EQ(RValue_Kind(&array.value), kRValueArray) << table.label;
        RefDynamicArrayOfRValue* elements = RValue_GetArray(&array.value);
        // Asserted before the element loops, which index up to 127.
        ASSERT_EQ(Array_Length(elements), kOverworldScreenCount) << table.label;
        // Top-left, top-right, first of the second row, bottom-right.
        for (int32_t k : {0, 15, 16, 127})
            EXPECT_EQ(Text(Array_ElementAt(elements, k)), table.expected(k)) << table.label << " " << k;
        // With 16 screens to a row, screen k lies in row k / 16 and column k % 16; 127 is row 7,
        // column 15.
        for (int32_t k = 0; k < kOverworldScreenCount; ++k)
        {
            EXPECT_EQ(Text(Array_ElementAt(elements, k)), table.expected(k)) << table.label << " " << k;
            // Needed besides the comparison, which would also pass if both sides were empty.
            EXPECT_FALSE(Text(Array_ElementAt(elements, k)).empty()) << table.label << " " << k;
        }
    }
}

TEST_F(MapUnitsTest, TwoCallsGiveTwoArraysWithEqualContents)
{
    for (const TableCase& table : kTables)
    {
        HeldValue first;
        HeldValue second;
        first.value = RunScript(table.unit);
        second.value = RunScript(table.unit);
        RefDynamicArrayOfRValue* a = RValue_GetArray(&first.value);
        RefDynamicArrayOfRValue* b = RValue_GetArray(&second.value);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        // The addresses must differ: one shared array would let a write by one caller reach the
        // other.
        EXPECT_NE(a, b) << table.label;
        for (int32_t k = 0; k < kOverworldScreenCount; ++k)
            EXPECT_EQ(Text(Array_ElementAt(a, k)), Text(Array_ElementAt(b, k))) << table.label << " " << k;
        // A write into one leaves the other as it was.
        RValue replacement = RValue_MakeReal(7);
        // Overwrites element 0 of the first array only; the second must still hold the table's
        // text there.
        Array_SetValue(&first.value, &replacement, nullptr, 0);
        EXPECT_EQ(Text(Array_ElementAt(RValue_GetArray(&second.value), 0)), table.expected(0)) << table.label;
    }
}

TEST_F(MapUnitsTest, ScreensOfOneContributorShareOneString)
{
    HeldValue names;
    names.value = RunScript(kGameUnit_Script_scr_artistArrayOverworld);
    RefDynamicArrayOfRValue* elements = RValue_GetArray(&names.value);
    ASSERT_NE(elements, nullptr);
    std::map<int32_t, SharedString*> byContributor;
    for (int32_t k = 0; k < kOverworldScreenCount; ++k)
    {
        // The string's address is taken, not its text, because the test is about sharing and equal
        // copies would not do.
        SharedString* text = Array_ElementAt(elements, k)->pString;
        // emplace keeps the entry of a contributor's first screen, so each later screen is
        // compared with that one.
        auto [at, fresh] = byContributor.emplace(kOverworldScreenContributor[k], text);
        if (!fresh)
        {
            EXPECT_EQ(at->second, text) << k;
        }
    }
    // A contributor without a screen would make the map smaller than the count.
    EXPECT_EQ(byContributor.size(), size_t(kContributorCount));
}

TEST_F(MapUnitsTest, TableGlobalBodiesBindMethodValuesAndCallNothing)
{
    // The global body of scr_windowSetup is listed twice because it binds two methods, its own and
    // scr_windowResizeRatio.
    const std::pair<int32_t, const NameRef*> bodies[] = {
        {kGameUnit_GlobalScript_scr_artistArrayOverworld, &GameVar::scr_artistArrayOverworld},
        {kGameUnit_GlobalScript_scr_artistURLArrayOverworld, &GameVar::scr_artistURLArrayOverworld},
        {kGameUnit_GlobalScript_scr_windowSetup, &GameVar::scr_windowSetup},
        {kGameUnit_GlobalScript_scr_windowSetup, &GameVar::scr_windowResizeRatio},
    };
    for (const auto& [unit, variable] : bodies)
    {
        HeldValue result;
        result.value = RunScript(unit);
        EXPECT_EQ(RValue_Kind(GameCode_GlobalCell(*variable)), kRValueObject) << variable->name;
    }
    // A body that ran a window script instead of only binding it would leave display calls in the
    // record.
    EXPECT_TRUE(Calls().empty());
}

// ---- Window set-up --------------------------------------------------------------------------------

struct ScaleCase
{
    double displayWidth;
    double displayHeight;
    double scale;
    double loopEnd; // the instance's i after the loop
};

// A border of 20 is taken off each dimension. 1920 by 1080 leaves 1900 by 1060: 3 * 480 = 1440 and
// 3 * 270 = 810 fit, 4 * 480 = 1920 does not, so the scale is 3 and i stops at 4. 9140 by 5150
// leaves exactly 19 * 480 = 9120 and 19 * 270 = 5130; nothing is too large up to 19, i ends at 20
// and the scale stays 1.
const ScaleCase kScales[] = {
    {1920, 1080, 3, 4}, {1366, 768, 2, 3},    {1280, 720, 2, 3},   {800, 600, 1, 2},      {3840, 2160, 7, 8},
    {400, 200, 1, 2},   {9139, 5170, 18, 19}, {9140, 5150, 1, 20}, {20000, 20000, 1, 20}, {1000, 5150, 2, 3},
};

// The scale does not drop below 1: at 400 by 200 not even 480 by 270 fits, yet 1 is expected. In
// the 1000 by 5150 row the width alone decides, as 980 holds 480 only twice.
TEST_F(MapUnitsTest, SetUpChoosesTheLargestScaleThatFitsTheDisplayLessTheBorder)
{
    for (const ScaleCase& c : kScales)
    {
        s_State->displayWidth = c.displayWidth;
        s_State->displayHeight = c.displayHeight;
        // Cleared for each row, so that the last call checked below belongs to this run.
        Calls().clear();
        HeldValue result;
        result.value = RunScript(kGameUnit_Script_scr_windowSetup);
        const std::string label = std::to_string(int(c.displayWidth)) + "x" + std::to_string(int(c.displayHeight));
        EXPECT_EQ(GlobalReal(GameVar::screenScale), c.scale) << label;
        EXPECT_EQ(GlobalReal(GameVar::physical_display_width), c.displayWidth) << label;
        EXPECT_EQ(GlobalReal(GameVar::physical_display_height), c.displayHeight) << label;
        EXPECT_EQ(InstanceI(), c.loopEnd) << label;
        // The current view is 0 by default, so its port is the one written.
        EXPECT_EQ(s_State->viewWport[0], 480 * c.scale) << label;
        EXPECT_EQ(s_State->viewHport[0], 270 * c.scale) << label;
        ASSERT_FALSE(Calls().empty());
        const RecordedCall& last = Calls().back();
        EXPECT_EQ(last.name, "window_set_size") << label;
        EXPECT_THAT(last.args, ElementsAre(480 * c.scale, 270 * c.scale)) << label;
    }
}

TEST_F(MapUnitsTest, SetUpCentresBeforeSizingAndSetsTheViewGlobals)
{
    HeldValue result;
    result.value = RunScript(kGameUnit_Script_scr_windowSetup);
    EXPECT_THAT(CallNames(), ElementsAre("gpu_set_tex_filter", "window_set_fullscreen", "window_center",
                                         "display_get_width", "display_get_height", "window_set_size"));
    // The argument 0 switches texture filtering off, and the next check shows the same for full
    // screen.
    EXPECT_THAT(Calls()[0].args, ElementsAre(0));
    EXPECT_THAT(Calls()[1].args, ElementsAre(0));
    EXPECT_EQ(Calls()[0].unit, "vls_Script_scr_windowSetup");
    // The recorded unit shows that the display is measured by the resize script, which set-up runs
    // as its last part.
    EXPECT_EQ(Calls()[3].unit, "vls_Script_scr_windowResizeRatio");
    EXPECT_EQ(GlobalReal(GameVar::screenWidth), 480);
    EXPECT_EQ(GlobalReal(GameVar::screenHeight), 270);
    EXPECT_EQ(GlobalReal(GameVar::screen_bordersafe), 20);
}

TEST_F(MapUnitsTest, ResizeOnAHugeDisplayKeepsTheScaleItHad)
{
    // The resize script runs alone here, so the globals that set-up would have written are
    // supplied by hand.
    GameCode_SetGlobalReal(GameVar::screenWidth, 480);
    GameCode_SetGlobalReal(GameVar::screenHeight, 270);
    GameCode_SetGlobalReal(GameVar::screen_bordersafe, 20);
    GameCode_SetGlobalReal(GameVar::screenScale, 3);
    // 10000 by 6000 leaves 9980 by 5980, which holds even 19 * 480 = 9120 and 19 * 270 = 5130. No
    // size is found too large, the scale of 3 remains, and the window becomes 1440 by 810.
    s_State->displayWidth = 10000;
    s_State->displayHeight = 6000;
    HeldValue result;
    result.value = RunScript(kGameUnit_Script_scr_windowResizeRatio);
    EXPECT_EQ(GlobalReal(GameVar::screenScale), 3);
    EXPECT_THAT(Calls().back().args, ElementsAre(1440, 810));
}

TEST_F(MapUnitsTest, ResizeWritesThePortOfTheCurrentView)
{
    // Any view but the default 0 will do, so that a port index fixed at 0 would be noticed.
    s_State->viewCurrent = 3;
    HeldValue result;
    result.value = RunScript(kGameUnit_Script_scr_windowSetup);
    // count does not insert, whereas operator[] would create the very entry whose absence is being
    // checked.
    EXPECT_EQ(s_State->viewWport.count(0), 0u);
    EXPECT_EQ(s_State->viewWport[3], 1440);
    EXPECT_EQ(s_State->viewHport[3], 810);
}

TEST_F(MapUnitsTest, ResizeRunByNoInstanceStillEnds)
{
    GameCode_SetGlobalReal(GameVar::screenWidth, 480);
    GameCode_SetGlobalReal(GameVar::screenHeight, 270);
    GameCode_SetGlobalReal(GameVar::screen_bordersafe, 20);
    // Starts at 1, so the 3 expected at the end must come from the loop. The display keeps its
    // default of 1920 by 1080.
    GameCode_SetGlobalReal(GameVar::screenScale, 1);
    RValue result = RValue_MakeUndefined();
    // The loop counter normally lives on the instance. With null for self and other the loop must
    // still advance and end.
    CompiledFunction_AsScript(GameCode_UnitTable()[kGameUnit_Script_scr_windowResizeRatio].function)(
        nullptr, nullptr, &result, 0, nullptr);
    EXPECT_EQ(GlobalReal(GameVar::screenScale), 3);
}

// ---- Start-room object ------------------------------------------------------------------------------

TEST_F(MapUnitsTest, StartRoomCreateSetsUpTheWindowSetsDesktopAndGoesOn)
{
    RunEvent(kGameUnit_Object_obj_HTML5PAD_Create_0);
    EXPECT_THAT(CallNames(),
                ElementsAre("gpu_set_tex_filter", "window_set_fullscreen", "window_center", "display_get_width",
                            "display_get_height", "window_set_size", "room_goto_next"));
    // The event goes on to the next room itself, after the set-up script has made its calls.
    EXPECT_EQ(Calls().back().unit, "vls_Object_obj_HTML5PAD_Create_0");
    EXPECT_EQ(Text(GameCode_GlobalCell(GameVar::os_mode)), "Desktop");
    EXPECT_EQ(GlobalReal(GameVar::screenScale), 3);
}

TEST_F(MapUnitsTest, StartRoomClickGoesToTheNextRoom)
{
    RunEvent(kGameUnit_Object_obj_HTML5PAD_Mouse_56);
    // The whole record is compared, so a click that also ran the window set-up again would fail.
    EXPECT_THAT(CallNames(), ElementsAre("room_goto_next"));
}

TEST_F(MapUnitsTest, StartRoomPreCreateOnlyRunsTheInheritedEvent)
{
    RunEvent(kGameUnit_Object_obj_HTML5PAD_PreCreate_0);
    // A single entry also shows that nothing is drawn or resized at this stage.
    EXPECT_THAT(CallNames(), ElementsAre("event_inherited"));
}

TEST_F(MapUnitsTest, StartPromptIsWhiteOverABlackCopyOnePixelLower)
{
    s_State->roomWidth = 480;
    // An odd height makes the middle 135.5, which shows that the units do not round it: the white
    // text is at 135.5 and the black copy at 136.5.
    s_State->roomHeight = 271;
    RunEvent(kGameUnit_Object_obj_HTML5PAD_Draw_0);
    EXPECT_THAT(CallNames(), ElementsAre("draw_set_font", "draw_set_halign", "draw_set_colour", "draw_text",
                                         "draw_set_colour", "draw_text"));
    const std::vector<RecordedCall>& calls = Calls();
    EXPECT_THAT(calls[0].args, ElementsAre(1));
    // In GameMaker horizontal alignment 1 is centred, so x = 240 puts the text in the middle of a
    // room 480 wide.
    EXPECT_THAT(calls[1].args, ElementsAre(1));
    // Black comes first because later drawing covers earlier drawing; in the other order the
    // shadow would lie over the white text.
    EXPECT_THAT(calls[2].args, ElementsAre(0x000000));
    EXPECT_EQ(calls[3].args[0], 240);
    EXPECT_EQ(calls[3].args[1], 136.5);
    EXPECT_THAT(calls[3].texts, ElementsAre("Click to Start!\n\n(runs best on Desktop)"));
    EXPECT_THAT(calls[4].args, ElementsAre(0xFFFFFF));
    EXPECT_EQ(calls[5].args[0], 240);
    EXPECT_EQ(calls[5].args[1], 135.5);
    // Both copies must carry the same text, or the black one would not line up as a shadow.
    EXPECT_EQ(calls[5].texts, calls[3].texts);
}

} // namespace
