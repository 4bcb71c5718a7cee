// The controller's drawing, link, dungeon and view units, the map, the name
// box and the boss picture, in process (see MapViewUnitsFixture.h).
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Calls.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/Instance.h"
#include "game/GameCode.h"
#include "game/GameRefs.h"
#include "game/GameUnits.h"
#include "game/Map/ContributorTables.h"
#include "game/Map/GameAssets.h"
#include "tests/game/MapViewUnitsFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

constexpr double kWhite = 0xFFFFFF;
// GameMaker keeps blue in the high byte and red in the low one, so 0xFFFF00 is full blue and
// green, which is cyan and not yellow.
constexpr double kCyan = 0xFFFF00;
constexpr double kGrey = 0x808080;
constexpr double kBlack = 0x000000;
constexpr double kPanel = 0x303030;
// Ids picked by hand stay between the controller's 100001 and the first id of the creation fake,
// 100100, so the two sources cannot collide.
constexpr int32_t kMapId = 100050;
constexpr int32_t kNameBoxId = 100051;
// The name box as the overworld makes it.
constexpr double kNameBoxX = 260;
constexpr double kNameBoxY = 235;
// The credits strip of the 480 x 270 room.
constexpr double kStripTop = 175;
// The first y that no longer counts as the strip; the top, 175, does count.
constexpr double kStripBottom = 217;

// Builds the text the draw unit is expected to show. The prefix adds two characters, which also
// count in the recorded string length.
std::string Prefixed(const char* name)
{
    return std::string("@ ") + name;
}

// ---- Controller draw: the name ----------------------------------------------------------------

class CtrlDrawTest : public MapViewUnitsTest
{
  protected:
    // Gives the controller what the draw event reads: the map state, an overworld name with a
    // link, the panel hidden and no hover. Each test then changes just the value it is about.
    void SetUp() override
    {
        MapViewUnitsTest::SetUp();
        // The name starts five pixels in from the corner of the name box on both axes: 260 + 5 and
        // 235 + 5.
        Set(m_ctrl, GameVar::nameX, RValue_MakeReal(265));
        Set(m_ctrl, GameVar::nameY, RValue_MakeReal(240));
        SetText(m_ctrl, GameVar::state, "map");
        SetText(m_ctrl, GameVar::nameArtist, ContributorTables_OverworldName(119));
        SetText(m_ctrl, GameVar::link, ContributorTables_OverworldLink(119));
        GameCode_SetGlobalBool(GameVar::info_overlay, false);
        GameCode_SetGlobalBool(GameVar::mouse_over_name, false);
        Set(m_ctrl, GameVar::mouse_over_info, RValue_MakeBool(false));
    }

    void Draw() { RunEvent(kGameUnit_Object_CTRL_Draw_0, m_ctrl); }

    // The colours set just before each text drawn.
    static std::vector<double> TextColours()
    {
        // Walks the log in call order and pairs each text with the latest colour. A text drawn
        // before any colour was set would show up as -1.
        std::vector<double> colours;
        double current = -1;
        for (const RecordedCall& call : Calls())
        {
            if (call.name == "draw_set_colour")
                current = call.args[0];
            else if (call.name == "draw_text_ext_transformed")
                colours.push_back(current);
        }
        return colours;
    }
};

TEST_F(CtrlDrawTest, NameIsDrawnScaledOverAShadowTwoPixelsDownRight)
{
    Draw();
    // The shadow has to be drawn before the name, or it would cover it.
    EXPECT_THAT(CallNames(), ElementsAre("draw_set_halign", "draw_set_colour", "draw_text_ext_transformed",
                                         "draw_set_colour", "draw_text_ext_transformed"));
    EXPECT_THAT(CallsNamed("draw_set_halign")[0].args, ElementsAre(0));
    const std::vector<RecordedCall> texts = CallsNamed("draw_text_ext_transformed");
    const std::string shown = Prefixed(ContributorTables_OverworldName(119));
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_THAT(texts[0].texts, ElementsAre(shown));
    // The recorder puts a string argument into `texts` and its length into `args`. The numbers are
    // thus x, y, text length, line separation 0, wrap width 200, scale 2 by 2 and angle 0, with
    // the shadow at 265 + 2 and 240 + 2.
    EXPECT_THAT(texts[0].args, ElementsAre(267, 242, double(shown.size()), 0, 200, 2, 2, 0));
    EXPECT_THAT(texts[1].texts, ElementsAre(shown));
    EXPECT_THAT(texts[1].args, ElementsAre(265, 240, double(shown.size()), 0, 200, 2, 2, 0));
    EXPECT_THAT(TextColours(), ElementsAre(kBlack, kWhite));
    EXPECT_EQ(texts[1].unit, "vls_Object_CTRL_Draw_0");
}

// An empty link decides before the hover does: grey stays grey. With a link the hover picks
// between cyan and white, and the shadow is black in each case.
TEST_F(CtrlDrawTest, NameColourFollowsTheLinkAndTheHover)
{
    struct Case
    {
        const char* link;
        bool hover;
        double colour;
    };
    const Case cases[] = {
        {ContributorTables_OverworldLink(119), false, kWhite},
        {ContributorTables_OverworldLink(119), true, kCyan},
        {"", false, kGrey},
        {"", true, kGrey}, // dungeon 4: grey even under the mouse
    };
    for (const Case& c : cases)
    {
        // The log keeps growing until it is cleared, so without this the colours of earlier cases
        // would be counted again.
        Clear();
        SetText(m_ctrl, GameVar::link, c.link);
        GameCode_SetGlobalBool(GameVar::mouse_over_name, c.hover);
        Draw();
        EXPECT_THAT(TextColours(), ElementsAre(kBlack, c.colour)) << "link '" << c.link << "' hover " << c.hover;
    }
}

// The two parts of the draw event have separate conditions: `state` governs the name and
// `info_overlay` the panel. Here both are off.
TEST_F(CtrlDrawTest, NothingIsDrawnOnTheTitleWithThePanelHidden)
{
    SetText(m_ctrl, GameVar::state, "title");
    Draw();
    EXPECT_TRUE(Calls().empty());
}

// ---- Controller draw: the information panel ------------------------------------------------------

TEST_F(CtrlDrawTest, PanelDimsTheRoomAndDrawsTheCreditsOnTheStrip)
{
    SetText(m_ctrl, GameVar::state, "title");
    GameCode_SetGlobalBool(GameVar::info_overlay, true);
    Draw();
    // Alpha goes back to 1 before the second rectangle. The room is dimmed at half strength, but
    // the strip and the credits are opaque and no later drawing inherits the 0.5.
    EXPECT_THAT(CallNames(), ElementsAre("draw_set_colour", "draw_set_alpha", "draw_rectangle", "draw_set_alpha",
                                         "draw_rectangle", "draw_set_halign", "draw_set_valign", "draw_set_colour",
                                         "draw_text_ext_transformed", "draw_set_colour", "draw_text_ext_transformed"));
    EXPECT_EQ(Calls()[0].args[0], kPanel);
    EXPECT_THAT(CallsNamed("draw_set_alpha")[0].args, ElementsAre(0.5));
    EXPECT_THAT(CallsNamed("draw_set_alpha")[1].args, ElementsAre(1));
    // The closing 0 is GameMaker's outline flag, so the rectangle is filled.
    EXPECT_THAT(CallsNamed("draw_rectangle")[0].args, ElementsAre(0, 0, 480, 270, 0));
    EXPECT_THAT(CallsNamed("draw_rectangle")[1].args, ElementsAre(0, kStripTop, 480, kStripBottom, 0));
    // Horizontal alignment 1 is centred, which is why the credits are placed at x = 240, half of
    // the 480 wide room. Vertical 0 is top, so the text hangs down from the strip's top edge.
    EXPECT_THAT(CallsNamed("draw_set_halign")[0].args, ElementsAre(1));
    EXPECT_THAT(CallsNamed("draw_set_valign")[0].args, ElementsAre(0));
    const std::vector<RecordedCall> texts = CallsNamed("draw_text_ext_transformed");
    const double length = double(std::string(kCreditsText).size());
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_THAT(texts[0].texts, ElementsAre(std::string(kCreditsText)));
    // The shadow is offset by one pixel here, against two for the name, which is drawn at twice
    // the scale. 14 is the line separation and 480 the wrap width.
    EXPECT_THAT(texts[0].args, ElementsAre(241, kStripTop + 1, length, 14, 480, 1, 1, 0));
    EXPECT_THAT(texts[1].args, ElementsAre(240, kStripTop, length, 14, 480, 1, 1, 0));
    EXPECT_THAT(TextColours(), ElementsAre(kBlack, kWhite));
}

TEST_F(CtrlDrawTest, StripHoverIncludesTopAndLeftButNotBottomOrRightEdge)
{
    struct Case
    {
        double x;
        double y;
        bool over;
    };
    // The strip is half-open on both axes, [0, 480) by [175, 217): 479.5 and 216.5 are inside, 480
    // and 217 are outside.
    const Case cases[] = {
        {240, 196, true},
        {0, kStripTop, true},
        {479.5, kStripBottom - 0.5, true},
        {240, kStripBottom, false},
        {480, 196, false},
        {-1, 196, false},
        {240, kStripTop - 1, false},
        {240, kStripTop - 0.000001, true}, // within the comparison epsilon
    };
    GameCode_SetGlobalBool(GameVar::info_overlay, true);
    for (const Case& c : cases)
    {
        Clear();
        MouseX() = c.x;
        MouseY() = c.y;
        Draw();
        // The flag must be stored as a real bool. Checking the number alone would let a plain 1 or
        // 0 pass.
        EXPECT_EQ(Kind(m_ctrl, GameVar::mouse_over_info), kRValueBool);
        EXPECT_EQ(Real(m_ctrl, GameVar::mouse_over_info) != 0, c.over) << c.x << ", " << c.y;
        // The state is still "map", so the name is drawn as well. The credits text comes after it
        // and after its own shadow, hence the last colour.
        EXPECT_EQ(TextColours().back(), c.over ? kCyan : kWhite) << c.x << ", " << c.y;
    }
}

// Two frames are needed: the first leaves the alignment centred, and the second shows that the
// name sets it back to left instead of relying on what it finds.
TEST_F(CtrlDrawTest, NameComesFirstThenThePanelWhichLeavesCentredAlignment)
{
    GameCode_SetGlobalBool(GameVar::info_overlay, true);
    Draw();
    Draw();
    std::vector<double> alignments;
    for (const RecordedCall& call : CallsNamed("draw_set_halign"))
        alignments.push_back(call.args[0]);
    // Each frame: left for the name, then centre for the credits.
    EXPECT_THAT(alignments, ElementsAre(0, 1, 0, 1));
    // A frame draws four texts: name shadow, name, credits shadow, credits. Indexes 1 and 3 are
    // the ones drawn on top.
    EXPECT_EQ(CallsNamed("draw_text_ext_transformed")[1].args[0], 265);
    EXPECT_EQ(CallsNamed("draw_text_ext_transformed")[3].args[0], 240);
}

// ---- Controller mouse 56 -------------------------------------------------------------------------

TEST_F(CtrlDrawTest, ReleaseOpensTheProjectPageOnlyWithThePanelShownAndTheMouseOnTheStrip)
{
    struct Case
    {
        bool panel;
        bool overStrip;
        bool opens;
    };
    // Both flags are set by hand with no draw in between, so pairs that a draw event might not
    // leave behind are covered too.
    const Case cases[] = {{true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}};
    for (const Case& c : cases)
    {
        Clear();
        GameCode_SetGlobalBool(GameVar::info_overlay, c.panel);
        Set(m_ctrl, GameVar::mouse_over_info, RValue_MakeBool(c.overStrip));
        RunEvent(kGameUnit_Object_CTRL_Mouse_56, m_ctrl);
        if (!c.opens)
        {
            EXPECT_TRUE(Calls().empty()) << c.panel << c.overStrip;
            continue;
        }
        ASSERT_EQ(Calls().size(), 1u);
        EXPECT_EQ(Calls()[0].name, "url_open_ext");
        EXPECT_THAT(Calls()[0].texts, ElementsAre(std::string(kProjectLink), "_blank"));
    }
}

// The release event takes the flag that the draw event stored and does not measure the mouse
// again, so the answer can be one frame old.
TEST_F(CtrlDrawTest, ReleaseUsesTheStripTestThePreviousDrawLeft)
{
    GameCode_SetGlobalBool(GameVar::info_overlay, true);
    MouseX() = 240;
    MouseY() = 196;
    Draw();
    Clear();
    // The pointer has moved off since; the release still counts the strip.
    MouseY() = 20;
    RunEvent(kGameUnit_Object_CTRL_Mouse_56, m_ctrl);
    EXPECT_THAT(Opened(), ElementsAre(std::string(kProjectLink)));
}

// ---- pressOnArtist ---------------------------------------------------------------------------------

TEST_F(MapViewUnitsTest, PressOnArtistDoesNothingBeforeTheControllerHasALink)
{
    // On the title: `link` was never set.
    ASSERT_EQ(Kind(m_ctrl, GameVar::link), kRValueUnset);
    EXPECT_NO_THROW(RunMethod(kGameUnit_Script_pressOnArtist_vls_Object_CTRL_Create_0, m_ctrl));
    EXPECT_TRUE(Calls().empty());
    // Unset and undefined are different kinds, and the method must accept both. Reading a variable
    // that was never set is normally an error in GameMaker, hence the checks for no exception.
    Set(m_ctrl, GameVar::link, RValue_MakeUndefined());
    EXPECT_NO_THROW(RunMethod(kGameUnit_Script_pressOnArtist_vls_Object_CTRL_Create_0, m_ctrl));
    EXPECT_TRUE(Calls().empty());
}

// The key can be pressed before any map position has supplied a link, so the event must survive an
// unset `link` and work once the variable is filled.
TEST_F(MapViewUnitsTest, KeyOOnTheTitleOpensNothingAndKeepsTheGameRunning)
{
    ASSERT_EQ(Kind(m_ctrl, GameVar::link), kRValueUnset);
    EXPECT_NO_THROW(RunEvent(kGameUnit_Object_CTRL_KeyPress_79, m_ctrl));
    EXPECT_TRUE(Opened().empty());
    // Once the overworld has given it a link, the same key opens it.
    SetText(m_ctrl, GameVar::link, ContributorTables_OverworldLink(119));
    RunEvent(kGameUnit_Object_CTRL_KeyPress_79, m_ctrl);
    EXPECT_THAT(Opened(), ElementsAre(std::string(ContributorTables_OverworldLink(119))));
}

TEST_F(MapViewUnitsTest, PressOnArtistOpensANonEmptyLinkAndNothingForAnEmptyOne)
{
    // Covers the sources a link can come from, overworld, general and dungeon, and ends with the
    // empty string, which must not reach url_open_ext at all.
    const char* const links[] = {ContributorTables_OverworldLink(119), kGeneralPurposeLink,
                                 ContributorTables_DungeonLink(1), ""};
    for (const char* link : links)
    {
        Clear();
        SetText(m_ctrl, GameVar::link, link);
        RunMethod(kGameUnit_Script_pressOnArtist_vls_Object_CTRL_Create_0, m_ctrl);
        if (link[0] == '\0')
        {
            EXPECT_TRUE(Calls().empty());
            continue;
        }
        ASSERT_EQ(Calls().size(), 1u) << link;
        EXPECT_EQ(Calls()[0].name, "url_open_ext");
        EXPECT_THAT(Calls()[0].texts, ElementsAre(std::string(link), "_blank"));
        EXPECT_EQ(Calls()[0].unit, "vls_Script_pressOnArtist_vls_Object_CTRL_Create_0");
    }
}

// ---- The name box ------------------------------------------------------------------------------------

class NameBoxTest : public MapViewUnitsTest
{
  protected:
    // The box finds its controller through `ctrl`, here held as a plain id. A click therefore runs
    // from the box's `pressed` to the controller's pressOnArtist, which reads the controller's
    // `link`.
    void SetUp() override
    {
        MapViewUnitsTest::SetUp();
        m_box = NewInstance(kNameBoxId, kObj_obj_name, kNameBoxX, kNameBoxY);
        RunEvent(kGameUnit_Object_obj_name_Create_0, m_box);
        Set(m_box, GameVar::ctrl, RValue_MakeReal(kFixtureControllerId));
    }

    // Moves the mouse, runs one step and returns the global the step wrote. The mouse stays where
    // it was put for the following calls.
    bool Hover(double x, double y)
    {
        MouseX() = x;
        MouseY() = y;
        RunEvent(kGameUnit_Object_obj_name_Step_0, m_box);
        return GameCode_GlobalTrue(GameVar::mouse_over_name);
    }

    CInstance* m_box = nullptr;
};

TEST_F(NameBoxTest, CreateClearsTheHoverAndBindsPressedToTheBox)
{
    // Create already ran in SetUp, so the flag is raised first; otherwise a false afterwards would
    // prove nothing.
    GameCode_SetGlobalBool(GameVar::mouse_over_name, true);
    RunEvent(kGameUnit_Object_obj_name_Create_0, m_box);
    EXPECT_FALSE(GameCode_GlobalTrue(GameVar::mouse_over_name));
    // A bound method is held as an object value, so this kind shows that `pressed` was assigned.
    EXPECT_EQ(Kind(m_box, GameVar::pressed), kRValueObject);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(NameBoxTest, HoverCoversTheSpriteFromThePositionExcludingRightAndBottomEdges)
{
    struct Case
    {
        double x;
        double y;
        bool over;
    };
    // Box 216 x 32 at (260, 235): [260, 476) x [235, 267).
    const Case cases[] = {
        {300, 250, true},  {260, 235, true},  {475.5, 266.5, true}, {476, 250, false},
        {300, 267, false}, {259, 250, false}, {300, 234, false},    {-100, -100, false},
    };
    // The step event must write the flag in both directions. The cases go from inside to outside,
    // so a hover that was set but never cleared would fail here.
    for (const Case& c : cases)
        EXPECT_EQ(Hover(c.x, c.y), c.over) << c.x << ", " << c.y;
    EXPECT_EQ(RValue_Kind(GameCode_GlobalCell(GameVar::mouse_over_name)), kRValueBool);
}

// The edges follow from position plus size, 260 + 100 = 360 and 235 + 10 = 245: x = 359 is inside
// and 360 outside, y = 244 inside and 245 outside.
TEST_F(NameBoxTest, HoverFollowsTheSpriteSize)
{
    SpriteWidth() = 100;
    SpriteHeight() = 10;
    EXPECT_TRUE(Hover(359, 244));
    EXPECT_FALSE(Hover(360, 244));
    EXPECT_FALSE(Hover(300, 245));
}

TEST_F(NameBoxTest, ClickOpensTheControllersLinkThroughPressed)
{
    SetText(m_ctrl, GameVar::link, ContributorTables_OverworldLink(119));
    RunEvent(kGameUnit_Object_obj_name_Mouse_4, m_box);
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_THAT(Calls()[0].texts, ElementsAre(std::string(ContributorTables_OverworldLink(119)), "_blank"));
    // pressOnArtist runs on the controller, called from the box's method.
    EXPECT_EQ(Calls()[0].self, kFixtureControllerId);
    EXPECT_EQ(Calls()[0].unit, "vls_Script_pressOnArtist_vls_Object_CTRL_Create_0");
}

TEST_F(NameBoxTest, ClickReachesTheControllerHeldAsAnInstanceValueToo)
{
    // `@@This@@` returns its self as an object value. This gives `ctrl` the second form it may
    // have, an instance reference in place of a numeric id.
    int32_t thisId = -1;
    ASSERT_TRUE(Function_FindByName("@@This@@", &thisId));
    HeldValue self;
    Code_CallBuiltin(m_ctrl, m_ctrl, &self.value, 0, thisId, nullptr);
    ASSERT_EQ(RValue_Kind(&self.value), kRValueObject);
    Set(m_box, GameVar::ctrl, self.value);
    SetText(m_ctrl, GameVar::link, ContributorTables_DungeonLink(1));
    RunEvent(kGameUnit_Object_obj_name_Mouse_4, m_box);
    EXPECT_THAT(Opened(), ElementsAre(std::string(ContributorTables_DungeonLink(1))));
}

TEST_F(NameBoxTest, ClickOpensNothingForAnEmptyLink)
{
    SetText(m_ctrl, GameVar::link, "");
    RunEvent(kGameUnit_Object_obj_name_Mouse_4, m_box);
    EXPECT_TRUE(Calls().empty());
}

// ---- Pre-create events -------------------------------------------------------------------------------

TEST_F(MapViewUnitsTest, EveryPreCreateOnlyRunsTheInheritedEvent)
{
    // The units belong to four objects but all run on the controller here. That works because each
    // of them does nothing except call event_inherited.
    const int32_t units[] = {kGameUnit_Object_obj_map_PreCreate_0, kGameUnit_Object_obj_name_PreCreate_0,
                             kGameUnit_Object_obj_dungeon_PreCreate_0, kGameUnit_Object_obj_artistData_PreCreate_0};
    for (int32_t unit : units)
    {
        Clear();
        RunEvent(unit, m_ctrl);
        ASSERT_THAT(CallNames(), ElementsAre("event_inherited")) << GameCode_UnitTable()[unit].name;
        EXPECT_EQ(Calls()[0].unit, GameCode_UnitTable()[unit].name);
    }
}

// ---- The boss picture --------------------------------------------------------------------------------

TEST_F(MapViewUnitsTest, BossPictureCoversTheRoomInBlackThenDrawsItself)
{
    // Where entry puts the boss picture on a 480 x 270 screen: 120 is a quarter of the width,
    // 33.75 an eighth of the height.
    CInstance* boss = NewInstance(kMapId, kObj_obj_dungeon, 120, 33.75);
    RunEvent(kGameUnit_Object_obj_dungeon_Draw_0, boss);
    // The black rectangle must come before draw_self, or it would hide the picture. At 700 x 500
    // it reaches past the room on the right and at the bottom.
    EXPECT_THAT(CallNames(), ElementsAre("draw_set_colour", "draw_rectangle", "draw_self"));
    EXPECT_THAT(Calls()[0].args, ElementsAre(kBlack));
    EXPECT_THAT(Calls()[1].args, ElementsAre(0, 0, 700, 500, 0));
    EXPECT_EQ(Calls()[2].self, kMapId);
}

// ---- The map ------------------------------------------------------------------------------------------

class MapTest : public MapViewUnitsTest
{
  protected:
    // Map and controller hold each other's id: drawing the map needs the controller's `viewmode`,
    // and `change` reaches `toDraw` through the controller's `map`. `toDraw` is not set here, so
    // tests that draw or flip it set it first.
    void SetUp() override
    {
        MapViewUnitsTest::SetUp();
        m_map = NewInstance(kMapId, kObj_obj_map);
        RunEvent(kGameUnit_Object_obj_map_Create_0, m_map);
        Set(m_map, GameVar::ctrl, RValue_MakeReal(kFixtureControllerId));
        Set(m_ctrl, GameVar::map, RValue_MakeReal(kMapId));
        Set(m_ctrl, GameVar::viewmode, RValue_MakeReal(0));
    }

    // The map placed at (x, y) with its target there too, as fnc_start
    // leaves it.
    void Place(double x, double y)
    {
        // With position and target equal a step has nothing to do, so movement starts when a test
        // changes mapX or mapY.
        for (const NameRef* variable : {&GameVar::drawX, &GameVar::mapX})
            Set(m_map, *variable, RValue_MakeReal(x));
        for (const NameRef* variable : {&GameVar::drawY, &GameVar::mapY})
            Set(m_map, *variable, RValue_MakeReal(y));
    }

    void Step() { RunEvent(kGameUnit_Object_obj_map_Step_0, m_map); }

    // Steps until the map stands on its target; the positions after each.
    std::vector<double> Glide(const NameRef& draw, const NameRef& target)
    {
        std::vector<double> positions;
        // The exact comparison works because the last step assigns the target itself. The limit of
        // 100 turns a glide that never arrives into a wrong step count instead of an endless loop.
        for (int32_t step = 0; step < 100 && Real(m_map, draw) != Real(m_map, target); ++step)
        {
            Step();
            positions.push_back(Real(m_map, draw));
        }
        return positions;
    }

    CInstance* m_map = nullptr;
};

TEST_F(MapTest, CreateSetsTheScrollStateAndTheTextureOffset)
{
    // A fresh map, because the one from SetUp has been through Create already. The kinds are
    // checked as well, so each 0 is known to be a stored number.
    CInstance* map = NewInstance(kMapId + 1, kObj_obj_map);
    RunEvent(kGameUnit_Object_obj_map_Create_0, map);
    for (const NameRef* variable :
         {&GameVar::drawX, &GameVar::drawY, &GameVar::mapX, &GameVar::mapY, &GameVar::difference, &GameVar::add})
    {
        EXPECT_EQ(Kind(map, *variable), kRValueReal) << variable->name;
        EXPECT_EQ(Real(map, *variable), 0) << variable->name;
    }
    EXPECT_EQ(Real(map, GameVar::mapTextureX), 1280);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(MapTest, GlideEasesBySixthsAndSnapsOntoTheTarget)
{
    struct Case
    {
        const char* move;
        double fromX, fromY, toX, toY;
        size_t steps;
    };
    // From (7, 7): right, left, up, down with the wrap, right from column 15.
    const Case cases[] = {
        {"right", -1684, -1184, -1940, -1184, 23},      {"left", -1684, -1184, -1428, -1184, 23},
        {"up", -1684, -1184, -1684, -1008, 21},         {"down (wrap)", -1684, -1184, -1684, 48, 32},
        {"right (wrap)", -3732, -1184, 108, -1184, 38},
    };
    // Positions are 108 - 256 * column and 48 - 176 * row, so (7, 7) is (-1684, -1184) and column
    // 15 is x = -3732. A wrap glides back across the whole map: 15 * 256 = 3840 pixels, or 7 * 176
    // = 1232.
    for (const Case& c : cases)
    {
        Place(c.fromX, c.fromY);
        Set(m_map, GameVar::mapX, RValue_MakeReal(c.toX));
        Set(m_map, GameVar::mapY, RValue_MakeReal(c.toY));
        const bool horizontal = c.fromX != c.toX;
        const NameRef& draw = horizontal ? GameVar::drawX : GameVar::drawY;
        const NameRef& target = horizontal ? GameVar::mapX : GameVar::mapY;
        const double from = horizontal ? c.fromX : c.fromY;
        const double to = horizontal ? c.toX : c.toY;
        const std::vector<double> positions = Glide(draw, target);
        // A step covers a sixth of what is left, so 256 pixels shrink to 213.33 after one step and
        // to about 4.64 after 22. The 23rd would leave 3.86 and lands on the target instead. A
        // change to the fraction or to the snapping distance shows up in these counts.
        EXPECT_EQ(positions.size(), c.steps) << c.move;
        ASSERT_FALSE(positions.empty());
        EXPECT_NEAR(positions[0], from + (to - from) / 6, 1e-9) << c.move;
        EXPECT_EQ(positions.back(), to) << c.move << ": snapped exactly";
        // Compares distance covered with the whole distance, which works for moves in either
        // direction.
        for (double position : positions)
            EXPECT_LE(std::fabs(position - from), std::fabs(to - from)) << c.move << ": never past the target";
        // The other axis stays.
        EXPECT_EQ(Real(m_map, horizontal ? GameVar::drawY : GameVar::drawX), horizontal ? c.fromY : c.fromX);
    }
}

TEST_F(MapTest, GlideFirstStepRight)
{
    Place(-1684, -1184);
    Set(m_map, GameVar::mapX, RValue_MakeReal(-1940));
    Step();
    // -256 / 6 is -42.67, and -1684 - 42.67 gives -1726.67. `difference` keeps the gap as it was
    // before the move, not the rest after it.
    EXPECT_NEAR(Real(m_map, GameVar::drawX), -1726.67, 0.005);
    EXPECT_NEAR(Real(m_map, GameVar::difference), -256, 1e-9);
    EXPECT_NEAR(Real(m_map, GameVar::add), -256.0 / 6, 1e-9);
}

TEST_F(MapTest, GlideMovesYFirstThenX)
{
    Place(0, 0);
    // Both distances divide evenly by six, -120 into -20 and 60 into 10, so the results can be
    // compared exactly.
    Set(m_map, GameVar::mapX, RValue_MakeReal(60));
    Set(m_map, GameVar::mapY, RValue_MakeReal(-120));
    Step();
    EXPECT_EQ(Real(m_map, GameVar::drawY), -20);
    EXPECT_EQ(Real(m_map, GameVar::drawX), 10);
    // The scratch values are those of the later axis, x.
    EXPECT_EQ(Real(m_map, GameVar::difference), 60);
    EXPECT_EQ(Real(m_map, GameVar::add), 10);
}

TEST_F(MapTest, GlideLeavesAMapWithinTheEpsilonOfItsTargetAlone)
{
    Place(-1684, -1184);
    // One millionth of a pixel is below the comparison epsilon, so the map counts as having
    // arrived. The 7 is a marker: had the x axis been worked on, `difference` would have been
    // overwritten.
    Set(m_map, GameVar::mapX, RValue_MakeReal(-1684.000001));
    Set(m_map, GameVar::difference, RValue_MakeReal(7));
    Step();
    EXPECT_EQ(Real(m_map, GameVar::drawX), -1684);
    EXPECT_EQ(Real(m_map, GameVar::difference), 7);
}

TEST_F(MapTest, DrawPutsTheThreePartsOfTheArtSetSideBySide)
{
    struct Case
    {
        const char* set;
        int32_t parts[3];
    };
    const Case cases[] = {
        {"artist", {kSpr_map_artist_1, kSpr_map_artist_2, kSpr_map_artist_3}},
        {"original", {kSpr_map_original_1, kSpr_map_original_2, kSpr_map_original_3}},
    };
    Place(-1684, -1184);
    for (const Case& c : cases)
    {
        Clear();
        SetText(m_map, GameVar::toDraw, c.set);
        RunEvent(kGameUnit_Object_obj_map_Draw_0, m_map);
        const std::vector<RecordedCall> drawn = CallsNamed("draw_sprite");
        // The first part stands at the map's own position, the second 1280 to its right, which is
        // the `mapTextureX` that Create sets, and the third 256 further on, at 1536.
        ASSERT_EQ(drawn.size(), 3u) << c.set;
        EXPECT_THAT(drawn[0].args, ElementsAre(c.parts[0], 0, -1684, -1184)) << c.set;
        EXPECT_THAT(drawn[1].args, ElementsAre(c.parts[1], 0, -1684 + 1280, -1184)) << c.set;
        EXPECT_THAT(drawn[2].args, ElementsAre(c.parts[2], 0, -1684 + 1536, -1184)) << c.set;
        EXPECT_TRUE(CallsNamed("draw_sprite_ext").empty());
    }
}

TEST_F(MapTest, DrawAddsTheOverlayOfViewModesOneAndTwo)
{
    SetText(m_map, GameVar::toDraw, "artist");
    // The map is moved away from the origin on purpose: the overlay is still expected at (0, 0),
    // so it lies over the screen and does not scroll with the map.
    Place(108, 48);
    for (double mode : {0.0, 1.0, 2.0})
    {
        Clear();
        Set(m_ctrl, GameVar::viewmode, RValue_MakeReal(mode));
        RunEvent(kGameUnit_Object_obj_map_Draw_0, m_map);
        const std::vector<RecordedCall> plain = CallsNamed("draw_sprite");
        const std::vector<RecordedCall> tinted = CallsNamed("draw_sprite_ext");
        EXPECT_EQ(plain.size(), mode == 1 ? 4u : 3u) << mode;
        EXPECT_EQ(tinted.size(), mode == 2 ? 1u : 0u) << mode;
        if (mode == 1)
        {
            EXPECT_THAT(plain.back().args, ElementsAre(kSpr_overlay, 0, 0, 0));
        }
        if (mode == 2)
        {
            // After sprite, frame and position come scale 1 by 1, rotation 0, the blend colour and
            // the alpha: the same overlay sprite, blackened and at 60 percent.
            EXPECT_THAT(tinted[0].args, ElementsAre(kSpr_overlay, 0, 0, 0, 1, 1, 0, kBlack, 0.6));
        }
        EXPECT_EQ(CallNames().back(), mode == 2 ? "draw_sprite_ext" : "draw_sprite") << "the overlay comes last";
    }
}

// ---- change -------------------------------------------------------------------------------------------

TEST_F(MapTest, ChangeFlipsTheArtSetAndLogsIt)
{
    SetText(m_map, GameVar::toDraw, "artist");
    // Runs on the controller while the variable that changes is the map's. Two calls show that the
    // flip goes both ways.
    RunMethod(kGameUnit_Script_change_vls_Object_CTRL_Create_0, m_ctrl, 1);
    EXPECT_EQ(Text(m_map, GameVar::toDraw), "original");
    RunMethod(kGameUnit_Script_change_vls_Object_CTRL_Create_0, m_ctrl, 1);
    EXPECT_EQ(Text(m_map, GameVar::toDraw), "artist");
    EXPECT_THAT(Log(), ElementsAre("change= original", "change= artist"));
    EXPECT_THAT(CallNames(), ElementsAre("show_debug_message", "show_debug_message"));
}

// ---- shader -------------------------------------------------------------------------------------------

class ShaderTest : public MapViewUnitsTest
{
  protected:
    void SetUp() override
    {
        MapViewUnitsTest::SetUp();
        Set(m_ctrl, GameVar::viewmode, RValue_MakeReal(0));
        Set(m_ctrl, GameVar::objtv, RValue_MakeReal(-4));
        // Starts as true so that the false expected on leaving mode 2 must come from the method.
        GameCode_SetGlobalBool(GameVar::oldtvfilter_enabled, true);
    }

    void Press() { RunMethod(kGameUnit_Script_shader_vls_Object_CTRL_Create_0, m_ctrl); }
};

TEST_F(ShaderTest, ModesCycleZeroOneTwoAndBackWithTheFilterOnlyInTwo)
{
    Press();
    EXPECT_EQ(Real(m_ctrl, GameVar::viewmode), 1);
    EXPECT_TRUE(CallsNamed("instance_create_depth").empty());

    Clear();
    Press();
    EXPECT_EQ(Real(m_ctrl, GameVar::viewmode), 2);
    const std::vector<RecordedCall> created = CallsNamed("instance_create_depth");
    ASSERT_EQ(created.size(), 1u);
    // Position (0, 0) and depth -100; in GameMaker lower depths are drawn in front.
    EXPECT_THAT(created[0].args, ElementsAre(0, 0, -100, kObj_obj_OLDTVFilter_VHS));
    // Remembered now because the next press must destroy exactly this instance.
    const double filter = Real(m_ctrl, GameVar::objtv);
    EXPECT_EQ(filter, kFixtureFirstCreatedId);

    Clear();
    Press();
    EXPECT_EQ(Real(m_ctrl, GameVar::viewmode), 0);
    // Mode 3 is not 2: only the removal tests for the filter.
    EXPECT_THAT(CallNames(), ElementsAre("instance_exists", "instance_destroy", "gpu_set_tex_filter",
                                         "application_surface_draw_enable"));
    EXPECT_THAT(CallsNamed("instance_destroy")[0].args, ElementsAre(filter));
    EXPECT_THAT(CallsNamed("gpu_set_tex_filter")[0].args, ElementsAre(0));
    // The 1 switches the drawing of the application surface back on, while the 0 above switches
    // texture filtering off.
    EXPECT_THAT(CallsNamed("application_surface_draw_enable")[0].args, ElementsAre(1));
    EXPECT_EQ(RValue_Kind(GameCode_GlobalCell(GameVar::oldtvfilter_enabled)), kRValueBool);
    EXPECT_FALSE(GameCode_GlobalTrue(GameVar::oldtvfilter_enabled));
    EXPECT_NE(Created(kFixtureFirstCreatedId)->instanceFlags & kInstanceFlagDestroyed, 0u);

    // The next cycle makes a new filter instance.
    Clear();
    Press();
    Press();
    // Two presses lead from 0 through 1 to 2, and just the second creates. The new id, 100101,
    // shows that the destroyed filter is not taken up again.
    EXPECT_EQ(CallsNamed("instance_create_depth").size(), 1u);
    EXPECT_EQ(Real(m_ctrl, GameVar::objtv), kFixtureFirstCreatedId + 1);
}

TEST_F(ShaderTest, ModeTwoKeepsAFilterThatStillExists)
{
    // Made directly and not through the fake, so it is live for instance_exists without leaving a
    // creation in the log.
    NewInstance(kMapId, kObj_obj_OLDTVFilter_VHS);
    Set(m_ctrl, GameVar::objtv, RValue_MakeReal(kMapId));
    Set(m_ctrl, GameVar::viewmode, RValue_MakeReal(1));
    Press();
    EXPECT_TRUE(CallsNamed("instance_create_depth").empty());
    EXPECT_EQ(Real(m_ctrl, GameVar::objtv), kMapId);
}

TEST_F(ShaderTest, LeavingModeTwoWithoutAFilterStillResetsTheDrawing)
{
    // `objtv` is still -4 from SetUp, so instance_exists answers false and the destroy is skipped.
    // The filter and surface resets must not depend on that answer.
    Set(m_ctrl, GameVar::viewmode, RValue_MakeReal(2));
    Press();
    EXPECT_TRUE(CallsNamed("instance_destroy").empty());
    EXPECT_THAT(CallNames(), ElementsAre("instance_exists", "gpu_set_tex_filter", "application_surface_draw_enable"));
    EXPECT_EQ(Real(m_ctrl, GameVar::viewmode), 0);
    EXPECT_FALSE(GameCode_GlobalTrue(GameVar::oldtvfilter_enabled));
}

// ---- fullscreen ---------------------------------------------------------------------------------------

TEST_F(MapViewUnitsTest, FullscreenTogglesTheWindowState)
{
    for (bool before : {false, true})
    {
        Clear();
        // Each starting state is set by hand, so the second pass does not depend on what the first
        // toggle left behind.
        Fullscreen() = before;
        RunMethod(kGameUnit_Script_fullscreen_vls_Object_CTRL_Create_0, m_ctrl);
        EXPECT_THAT(CallNames(), ElementsAre("window_get_fullscreen", "window_set_fullscreen"));
        EXPECT_THAT(CallsNamed("window_set_fullscreen")[0].args, ElementsAre(before ? 0 : 1));
        EXPECT_EQ(Fullscreen(), !before);
    }
}

// ---- entry and returnToMap --------------------------------------------------------------------------------

class DungeonTest : public MapViewUnitsTest
{
  protected:
    void SetUp() override
    {
        MapViewUnitsTest::SetUp();
        // entry derives the boss picture's position from these: 480 / 4 = 120 and 270 / 8 = 33.75.
        GameCode_SetGlobalReal(GameVar::screenWidth, 480);
        GameCode_SetGlobalReal(GameVar::screenHeight, 270);
        SetDungeonTable(m_ctrl, GameVar::artistArrayDungeon, false);
        SetDungeonTable(m_ctrl, GameVar::artistArrayURLDungeon, true);
        // Arbitrary but different from each other and from 0, so the check after leaving would
        // notice a reset or a swap.
        Set(m_ctrl, GameVar::posX, RValue_MakeReal(7));
        Set(m_ctrl, GameVar::posY, RValue_MakeReal(3));
    }

    // The dungeon number travels in the controller's `dungeon` variable; the single argument
    // passed to the unit is RunMethod's zero.
    void Enter(int32_t dungeon)
    {
        Set(m_ctrl, GameVar::dungeon, RValue_MakeReal(dungeon));
        RunMethod(kGameUnit_Script_entry_vls_Object_CTRL_Create_0, m_ctrl, 1);
    }

    void Leave() { RunMethod(kGameUnit_Script_returnToMap_vls_Object_CTRL_Create_0, m_ctrl); }
};

TEST_F(DungeonTest, EntryShowsTheBossRoomAndTakesTheDungeonsNameAndLink)
{
    // The first dungeon, the one without a link and the last. They are entered one after another
    // without leaving, so each pass must replace the name, link and boss room of the one before.
    for (int32_t dungeon : {1, 4, 9})
    {
        Clear();
        Enter(dungeon);
        const std::string number = std::to_string(dungeon);
        EXPECT_THAT(CallNames(),
                    ElementsAre("fnc_despawnArrows", "audio_stop_all", "audio_play_sound", "audio_play_sound",
                                "instance_create_depth", "asset_get_index", "show_debug_message"))
            << dungeon;
        EXPECT_EQ(Calls()[0].self, kFixtureControllerId);
        // The numbers after the sound are priority and loop: the dungeon music repeats and the
        // door plays once. Both start after audio_stop_all, which would otherwise silence them.
        EXPECT_THAT(Calls()[2].args, ElementsAre(kSnd_dungeon, 1, 1));
        EXPECT_THAT(Calls()[3].args, ElementsAre(kSnd_door, 0, 0));
        EXPECT_THAT(Calls()[4].args, ElementsAre(120, 33.75, 1, kObj_obj_dungeon));
        EXPECT_THAT(Calls()[5].texts, ElementsAre("spr_boss" + number));
        EXPECT_THAT(Log(), ElementsAre("entering Dungeon " + number));
        EXPECT_EQ(Text(m_ctrl, GameVar::nameArtist), ContributorTables_DungeonName(dungeon));
        EXPECT_EQ(Text(m_ctrl, GameVar::link), ContributorTables_DungeonLink(dungeon));
        // Read back from the controller and not assumed, since each entry creates a further
        // instance with the next id.
        const int32_t boss = int32_t(Real(m_ctrl, GameVar::bossRoom));
        ASSERT_NE(Created(boss), nullptr);
        EXPECT_EQ(Created(boss)->objectIndex, kObj_obj_dungeon);
        // The sprite is found by name: "spr_boss" plus the number goes to asset_get_index, and the
        // result ends up in the new instance's built-in sprite_index. Dungeon 9 thus shows
        // kSpr_boss[8].
        EXPECT_EQ(Builtin(Created(boss), GameBuiltinVar::sprite_index), kSpr_boss[dungeon - 1]);
        EXPECT_EQ(Created(boss)->depth, 1.0f);
        EXPECT_EQ(Calls().back().unit, "vls_Script_entry_vls_Object_CTRL_Create_0");
    }
}

// Follows the empty link from the table through entry into pressOnArtist, where it must stop.
TEST_F(DungeonTest, DungeonFourHasNoLinkSoNothingOpens)
{
    Enter(kDungeonWithoutLink);
    EXPECT_EQ(Text(m_ctrl, GameVar::link), "");
    Clear();
    RunMethod(kGameUnit_Script_pressOnArtist_vls_Object_CTRL_Create_0, m_ctrl);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(DungeonTest, ReturnRemovesTheBossRoomRestoresArrowsAndMapMusicThenChecksThePosition)
{
    Enter(1);
    // Taken before leaving, so the check does not depend on what the method does with `bossRoom`.
    const double boss = Real(m_ctrl, GameVar::bossRoom);
    Clear();
    Leave();
    // The order matters for the sound: audio_stop_all ends the dungeon music first, then the door
    // and the looping map music start. posCheck is the last call, after the arrows are back.
    EXPECT_THAT(CallNames(), ElementsAre("instance_exists", "instance_destroy", "fnc_spawnArrows", "audio_stop_all",
                                         "audio_play_sound", "audio_play_sound", "show_debug_message", "posCheck"));
    EXPECT_THAT(CallsNamed("instance_destroy")[0].args, ElementsAre(boss));
    EXPECT_THAT(CallsNamed("audio_play_sound")[0].args, ElementsAre(kSnd_door, 0, 0));
    EXPECT_THAT(CallsNamed("audio_play_sound")[1].args, ElementsAre(kSnd_map, 1, 1));
    EXPECT_THAT(Log(), ElementsAre("Exiting Dungeon 1"));
    EXPECT_EQ(CallsNamed("posCheck")[0].self, kFixtureControllerId);
    // The map position is the controller's and stays.
    EXPECT_EQ(Real(m_ctrl, GameVar::posX), 7);
    EXPECT_EQ(Real(m_ctrl, GameVar::posY), 3);
}

TEST_F(DungeonTest, ReturnWithTheBossRoomAlreadyGoneDestroysNothing)
{
    Enter(2);
    // Sets the flag directly instead of calling the destroy fake. instance_exists then answers
    // false, and the rest of the return, the log text and posCheck included, must still run.
    Created(int32_t(Real(m_ctrl, GameVar::bossRoom)))->instanceFlags |= kInstanceFlagDestroyed;
    Clear();
    Leave();
    EXPECT_TRUE(CallsNamed("instance_destroy").empty());
    EXPECT_THAT(Log(), ElementsAre("Exiting Dungeon 2"));
    EXPECT_EQ(CallsNamed("posCheck").size(), 1u);
}

} // namespace
