// The compiled units of the layer built-ins test program. Its scripts call
// the layer, element, tilemap and tile built-ins by name, as compiled code
// calls them, on the room the test's game data lays out, and log what they
// read as "layers: ..." lines.
//
// Sprites: 0 spr_bg (two frames), 1 spr_red, 2 spr_blue, 3 spr_tiles (the
// tileset's image). Objects, by index: 0 obj_control (its first Step changes the room through
// the built-ins; its Draw event draws the "Tiles" tilemap a second time, and
// with the depth test on draws a tile and the tilemap with no instance as
// `self`, then covers each with a tile drawn as obj_parent; its Draw GUI End
// event saves the window on the second frame and ends the game),
// 1 obj_parent, 2 obj_child (child of obj_parent). Instance ids:
// 100001 obj_parent, 100002 obj_child, 100003 obj_control. Room 0 has the
// layers "Control" (-10: obj_control), "Front" (-5: a sprite element and a
// tile element), "Instances" (0: obj_parent and obj_child), "Tiles" (100: a
// 4 x 3 tilemap on tileset 0) and "Back" (200: a background element of
// sprite 0); room 1 the layers "Alpha" and "Beta".
#include "Files/Base/Console.h"
#include "Files/Code/Instance.h"
#include "games/support/ScriptCalls.h"
#include "games/support/TestGameLink.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace
{

constexpr int32_t kProbeFrame = 2;
constexpr double kObjControl = 0.0;
constexpr double kObjParent = 1.0;
constexpr double kChildId = 100002.0;
constexpr double kParentId = 100001.0;
constexpr double kTargetRoom = 1.0;
constexpr double kSprBlue = 2.0;
constexpr double kSprTiles = 3.0; // the tileset's image as a sprite
constexpr double kTile = 8.0;
constexpr double kMirror = 268435456.0; // bit 28
constexpr double kFlip = 536870912.0;   // bit 29
constexpr double kYellow = 65535.0;     // 0xBBGGRR
constexpr double kDrawnX = 100.0;
constexpr double kDrawnY = 10.0;
// Where the Draw event draws at the current depth and covers it again.
constexpr double kTileset = 0.0;
constexpr double kDepthProbeX = 40.0;
constexpr double kDepthTileY = 40.0;
constexpr double kDepthTilemapY = 56.0;
constexpr double kRedTile = 1.0;
constexpr double kGreenTile = 2.0;
constexpr double kBlueTile = 3.0;

bool s_Changed = false;
int32_t s_GuiFrames = 0;
double s_Tilemap = -1.0;

void FindLayers()
{
    const double front = Number("layer_get_id", {"Front"});
    g_pConsole->Output("layers: Front %g depth %g, at -5: %s, at 0: %s, at 7: %s, missing %g\n", front,
                       Number("layer_get_depth", {front}), ArrayOf("layer_get_id_at_depth", {-5.0}).c_str(),
                       ArrayOf("layer_get_id_at_depth", {0.0}).c_str(), ArrayOf("layer_get_id_at_depth", {7.0}).c_str(),
                       Number("layer_get_id", {"Nowhere"}));
    g_pConsole->Output("layers: names %s %s\n", Text("layer_get_name", {front}).c_str(),
                       Text("layer_get_name", {Number("layer_get_id", {"instances"})}).c_str());
}

// A new layer at -20 with a blue sprite element; the data's red sprite
// element moved onto it; the data's tile element hidden.
double MakeAndMove()
{
    const double made = Number("layer_create", {-20.0, "Made"});
    const double sprite = Number("layer_sprite_create", {made, 100.0, 60.0, kSprBlue});
    g_pConsole->Output(
        "layers: made depth %g found %s, sprite type %g on made %s x %g\n", Number("layer_get_depth", {made}),
        Number("layer_get_id", {"made"}) == made ? "yes" : "no", Number("layer_get_element_type", {sprite}),
        Number("layer_get_element_layer", {sprite}) == made ? "yes" : "no", Number("layer_sprite_get_x", {sprite}));
    RValue elements = Call("layer_get_all_elements", {"Front"});
    const double count = Number("array_length", {elements});
    std::string types;
    for (double i = 0.0; i < count; ++i)
    {
        const double element = Number("array_get", {elements, i});
        const double type = Number("layer_get_element_type", {element});
        types += " " + std::to_string(int(type));
        if (type == 4.0)
        {
            Call("layer_element_move", {element, made});
            g_pConsole->Output("layers: moved sprite on made %s, in Front %g, in Made %g\n",
                               Number("layer_get_element_layer", {element}) == made ? "yes" : "no",
                               Number("layer_sprite_exists", {"Front", element}),
                               Number("layer_sprite_exists", {"Made", element}));
        }
        else if (type == 7.0)
        {
            Call("layer_tile_visible", {element, 0.0});
            g_pConsole->Output("layers: data tile visible %g\n", Number("layer_tile_get_visible", {element}));
        }
    }
    RValue_DropRef(&elements);
    g_pConsole->Output("layers: Front held types%s, now %s\n", types.c_str(),
                       ArrayOf("layer_get_all_elements", {"Front"}).empty() ? "empty" : "not empty");
    return made;
}

void ChangeBackground()
{
    const double background = Number("layer_background_get_id", {"Back"});
    Call("layer_background_index", {background, 1.0});
    Call("layer_background_blend", {background, kYellow});
    g_pConsole->Output(
        "layers: background sprite %g index %g blend %g\n", Number("layer_background_get_sprite", {background}),
        Number("layer_background_get_index", {background}), Number("layer_background_get_blend", {background}));
}

// Cells (2, 1) mirrored tile 2, (3, 2) flipped tile 3, (1, 2) tile 4 both
// ways; tile 11 is refused at (0, 0).
void SetCells()
{
    s_Tilemap = Number("layer_tilemap_get_id", {"Tiles"});
    const double tm = s_Tilemap;
    const double refused = Number("tilemap_set", {tm, 11.0, 0.0, 0.0});
    Call("tilemap_set", {tm, 2.0 + kMirror, 2.0, 1.0});
    Call("tilemap_set", {tm, 3.0 + kFlip, 3.0, 2.0});
    Call("tilemap_set", {tm, Number("tile_set_flip", {Number("tile_set_mirror", {4.0, 1.0}), 1.0}), 1.0, 2.0});
    g_pConsole->Output("layers: tilemap %g x %g tileset %g, refused %g\n", Number("tilemap_get_width", {tm}),
                       Number("tilemap_get_height", {tm}), Number("tilemap_get_tileset", {tm}), refused);
    std::string cells;
    for (double row = 0.0; row < 3.0; ++row)
        for (double column = 0.0; column < 4.0; ++column)
        {
            char number[32];
            std::snprintf(number, sizeof number, " %.0f", Number("tilemap_get", {tm, column, row}));
            cells += number;
        }
    g_pConsole->Output("layers: cells%s\n", cells.c_str());
    const double value = Number("tilemap_get", {tm, 1.0, 2.0});
    g_pConsole->Output("layers: cell 1,2 index %g mirror %g flip %g\n", Number("tile_get_index", {value}),
                       Number("tile_get_mirror", {value}), Number("tile_get_flip", {value}));
}

// Tile 5 of spr_tiles made at (60, 80), then changed to tile 6 at (70, 80).
void MakeTile()
{
    const double tile = Number("layer_tile_create", {"Front", 60.0, 80.0, kSprTiles, 5 * kTile, 0.0, kTile, kTile});
    const double exists = Number("layer_tile_exists", {"Front", tile});
    Call("layer_tile_region", {tile, 6 * kTile, 0.0, kTile, kTile});
    Call("layer_tile_x", {tile, 70.0});
    g_pConsole->Output("layers: tile exists %g x %g region %s\n", exists, Number("layer_tile_get_x", {tile}),
                       ArrayOf("layer_tile_get_region", {tile}).c_str());
}

double InstanceDepth(double id)
{
    CInstance* instance = g_InstanceIdMap.Find(int32_t(id));
    return instance != nullptr ? double(instance->depth) : -1.0;
}

// The child onto a new layer "Extra" at 50, which then moves to 30.
void MoveInstances()
{
    const double extra = Number("layer_create", {50.0, "Extra"});
    Call("layer_add_instance", {extra, kChildId});
    g_pConsole->Output(
        "layers: child on Extra %g, on Instances %g; parent objects on Extra %g, on Instances %g; "
        "control on Extra %g\n",
        Number("layer_has_instance", {"Extra", kChildId}), Number("layer_has_instance", {"Instances", kChildId}),
        Number("layer_has_instance", {extra, kObjParent}), Number("layer_has_instance", {"Instances", kObjParent}),
        Number("layer_has_instance", {extra, kObjControl}));
    Call("layer_depth", {extra, 30.0});
    g_pConsole->Output("layers: Extra depth %g, child depth %g, parent depth %g\n", Number("layer_get_depth", {extra}),
                       InstanceDepth(kChildId), InstanceDepth(kParentId));
}

void TargetRoom()
{
    Call("layer_set_target_room", {kTargetRoom});
    std::string names;
    RValue all = Call("layer_get_all", {});
    const double count = Number("array_length", {all});
    for (double i = 0.0; i < count; ++i)
        names += " " + Text("layer_get_name", {Number("array_get", {all, i})});
    RValue_DropRef(&all);
    g_pConsole->Output("layers: target %g layers%s, Front %g\n", Number("layer_get_target_room", {}), names.c_str(),
                       Number("layer_get_id", {"Front"}));
    Call("layer_reset_target_room", {});
    g_pConsole->Output("layers: reset target %g, Front found %s\n", Number("layer_get_target_room", {}),
                       Number("layer_get_id", {"Front"}) >= 0.0 ? "yes" : "no");
}

void Control_Step(CInstance*, CInstance*)
{
    if (s_Changed)
    {
        g_pConsole->Output("layers: next step child depth %g\n", InstanceDepth(kChildId));
        return;
    }
    s_Changed = true;
    FindLayers();
    MakeAndMove();
    ChangeBackground();
    SetCells();
    MakeTile();
    MoveInstances();
    TargetRoom();
}

// With the depth test on: the red tile and the tilemap drawn with no
// instance as `self` go to the current depth, that of the "Control" layer
// (-10); the covering tiles drawn as obj_parent go to its depth (0), behind
// them, and so do not show.
void DrawAtTheCurrentDepth()
{
    CInstance* parent = g_InstanceIdMap.Find(int32_t(kParentId));
    Call("gpu_push_state", {});
    Call("gpu_set_ztestenable", {1.0});
    Call("gpu_set_zwriteenable", {1.0});
    Call("draw_tile", {kTileset, kRedTile, 0.0, kDepthProbeX, kDepthTileY});
    Call("draw_tilemap", {s_Tilemap, kDepthProbeX, kDepthTilemapY});
    CallAs(parent, "draw_tile", {kTileset, kGreenTile, 0.0, kDepthProbeX, kDepthTileY});
    CallAs(parent, "draw_tile", {kTileset, kBlueTile, 0.0, kDepthProbeX, kDepthTilemapY});
    Call("gpu_pop_state", {});
}

void Control_Draw(CInstance*, CInstance*)
{
    if (s_Tilemap < 0.0)
        return;
    Call("draw_tilemap", {s_Tilemap, kDrawnX, kDrawnY});
    DrawAtTheCurrentDepth();
}

void Control_DrawGUIEnd(CInstance*, CInstance*)
{
    if (++s_GuiFrames != kProbeFrame)
        return;
    SaveScreenAndEnd();
}

ZK_EVENT_UNIT(Control_Step)
ZK_EVENT_UNIT(Control_Draw)
ZK_EVENT_UNIT(Control_DrawGUIEnd)

CompiledCodeEntry s_CodeTable[] = {
    ZK_UNIT_ROW(Control_Step),
    ZK_UNIT_ROW(Control_Draw),
    ZK_UNIT_ROW(Control_DrawGUIEnd),
};

} // namespace

CompiledCodeLink* GameCode_FillLinkRecord(CompiledCodeLink* record)
{
    return TestGame_FillLinkRecord(record, s_CodeTable, "layers");
}
