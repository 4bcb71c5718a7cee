// obj_map: the overworld picture, three sprites side by side of the chosen
// art set, gliding towards the current screen's position; and the overlay of
// the controller's view modes 1 and 2.
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "game/GameCode.h"
#include "game/GameRefs.h"
#include "game/GameUnits.h"
#include "game/Map/GameAssets.h"
#include "game/Map/GameConstants.h"

#include <cmath>

namespace
{

// The second sprite starts 1280 pixels right of the first; the third one
// screen (256 pixels) right of the second.
constexpr double kMapTextureX = 1280;
constexpr double kThirdPartAfterSecond = 256;
constexpr double kImage = 0;

// Each step covers this fraction of the remaining distance; closer than the
// snap distance the map jumps to its target.
constexpr double kGlideDivisor = 6;
// Without a snap the remaining distance would only shrink by a sixth each step and the glide would
// creep on.
constexpr double kSnapDistance = 5;

constexpr double kViewModeOverlay = 1;
constexpr double kViewModeFilter = 2;
constexpr double kOverlayScale = 1;
constexpr double kOverlayAngle = 0;
constexpr double kOverlayDarkColour = 0x000000;
constexpr double kOverlayDarkAlpha = 0.6;

// Pairs the text that the toDraw variable is compared with and the three sprites of that set,
// listed from left to right.
struct ArtSet
{
    GameText name;
    int32_t parts[3];
};

const ArtSet kArtSets[] = {
    {kGameText_Artist, {kSpr_map_artist_1, kSpr_map_artist_2, kSpr_map_artist_3}},
    {kGameText_Original, {kSpr_map_original_1, kSpr_map_original_2, kSpr_map_original_3}},
};

void SetInstanceReal(CInstance* self, const NameRef& variable, double value)
{
    GameCode_SetInstanceVariable(self, variable, RValue_MakeReal(value));
}

// One axis of the glide: `draw` moves a sixth of the way to `target`, or
// onto it when less than the snap distance remains.
void GlideAxis(CInstance* self, StackTraceScope& frame, int32_t firstLine, const NameRef& target, const NameRef& draw)
{
    // One axis spans six script lines from firstLine, and the frame is moved by hand because the
    // same code serves both axes.
    frame.SetLine(firstLine);
    if (GameCode_CompareReal(GameCode_InstanceReal(self, target), GameCode_InstanceReal(self, draw)) == 0)
        return;
    frame.SetLine(firstLine + 1);
    // The difference keeps its sign, so the map glides either way. With target 256 and draw 0 it
    // is 256, add becomes about 42.67, and the next step starts from a difference of about 213.33.
    SetInstanceReal(self, GameVar::difference, GameCode_InstanceReal(self, target) - GameCode_InstanceReal(self, draw));
    frame.SetLine(firstLine + 2);
    SetInstanceReal(self, GameVar::add, GameCode_InstanceReal(self, GameVar::difference) / kGlideDivisor);
    frame.SetLine(firstLine + 3);
    // The size is compared without its sign, for leftward and upward moves too. A difference of -4
    // snaps; one of exactly 5 still glides, by about 0.83.
    if (GameCode_CompareReal(std::fabs(GameCode_InstanceReal(self, GameVar::difference)), kSnapDistance) < 0)
    {
        frame.SetLine(firstLine + 4);
        // Copying the target makes both values equal, so the test at the top ends the following
        // steps early until the target changes.
        SetInstanceReal(self, draw, GameCode_InstanceReal(self, target));
    }
    else
    {
        frame.SetLine(firstLine + 5);
        SetInstanceReal(self, draw, GameCode_InstanceReal(self, draw) + GameCode_InstanceReal(self, GameVar::add));
    }
}

// The controller's view mode, read through `ctrl`.
double ViewMode(CInstance* self)
{
    HeldValue ctrl;
    ctrl.value = GameCode_GetInstanceVariable(self, GameVar::ctrl);
    HeldValue mode;
    mode.value = GameCode_GetMember(ctrl.value, GameVar::viewmode);
    return RValue_ToReal(&mode.value);
}

void DrawArtSet(CInstance* self, CInstance* other, const ArtSet& set)
{
    const double x = GameCode_InstanceReal(self, GameVar::drawX);
    const double y = GameCode_InstanceReal(self, GameVar::drawY);
    // With drawX at 0 and mapTextureX at 1280 the parts start at 0, 1280 and 1536; with drawX at
    // -256 they all shift to -256, 1024 and 1280.
    const double second = x + GameCode_InstanceReal(self, GameVar::mapTextureX);
    const double partX[] = {x, second, second + kThirdPartAfterSecond};
    for (int32_t part = 0; part < 3; ++part)
        GameCode_CallVoid(self, other, GameFn::draw_sprite,
                          {RValue_MakeReal(set.parts[part]), RValue_MakeReal(kImage), RValue_MakeReal(partX[part]),
                           RValue_MakeReal(y)});
}

} // namespace

// Target and drawn position both start at 0, so the map rests until mapX or mapY is written. Draw
// also reads toDraw and ctrl, which are not set here and must be in place before the first draw.
void vls_Object_obj_map_Create_0(CInstance* self, CInstance*)
{
    ZK_GAME_UNIT("vls_Object_obj_map_Create_0");
    ZK_GAME_LINE(1);
    SetInstanceReal(self, GameVar::drawX, 0);
    ZK_GAME_LINE(2);
    SetInstanceReal(self, GameVar::drawY, 0);
    ZK_GAME_LINE(3);
    SetInstanceReal(self, GameVar::mapX, 0);
    ZK_GAME_LINE(4);
    SetInstanceReal(self, GameVar::mapY, 0);
    ZK_GAME_LINE(5);
    SetInstanceReal(self, GameVar::difference, 0);
    ZK_GAME_LINE(6);
    SetInstanceReal(self, GameVar::add, 0);
    ZK_GAME_LINE(7);
    SetInstanceReal(self, GameVar::mapTextureX, kMapTextureX);
}

void vls_Object_obj_map_Step_0(CInstance* self, CInstance*)
{
    ZK_GAME_UNIT("vls_Object_obj_map_Step_0");
    GlideAxis(self, zkGameUnitFrame, 1, GameVar::mapY, GameVar::drawY);
    GlideAxis(self, zkGameUnitFrame, 7, GameVar::mapX, GameVar::drawX);
}

void vls_Object_obj_map_Draw_0(CInstance* self, CInstance* other)
{
    ZK_GAME_UNIT("vls_Object_obj_map_Draw_0");
    int32_t line = 0;
    for (const ArtSet& set : kArtSets)
    {
        ZK_GAME_LINE(++line);
        HeldValue toDraw;
        toDraw.value = GameCode_GetInstanceVariable(self, GameVar::toDraw);
        if (GameCode_Compare(toDraw.value, *GameConst_Text(set.name)) == 0)
        {
            ZK_GAME_LINE(++line);
            DrawArtSet(self, other, set);
        }
        else
            ++line;
    }
    // The overlay comes after the map so that it lies on top, and at 0, 0 rather than drawX,
    // drawY, so it stays put while the map scrolls.
    ZK_GAME_LINE(5);
    if (GameCode_CompareReal(ViewMode(self), kViewModeOverlay) == 0)
    {
        ZK_GAME_LINE(6);
        GameCode_CallVoid(
            self, other, GameFn::draw_sprite,
            {RValue_MakeReal(kSpr_overlay), RValue_MakeReal(kImage), RValue_MakeReal(0), RValue_MakeReal(0)});
    }
    ZK_GAME_LINE(7);
    // The mode is read again through ctrl for this test. Here the same sprite is tinted black and
    // blended at 0.6, so the map shows through it.
    if (GameCode_CompareReal(ViewMode(self), kViewModeFilter) == 0)
    {
        ZK_GAME_LINE(8);
        GameCode_CallVoid(self, other, GameFn::draw_sprite_ext,
                          {RValue_MakeReal(kSpr_overlay), RValue_MakeReal(kImage), RValue_MakeReal(0),
                           RValue_MakeReal(0), RValue_MakeReal(kOverlayScale), RValue_MakeReal(kOverlayScale),
                           RValue_MakeReal(kOverlayAngle), RValue_MakeReal(kOverlayDarkColour),
                           RValue_MakeReal(kOverlayDarkAlpha)});
    }
}

void vls_Object_obj_map_PreCreate_0(CInstance* self, CInstance* other)
{
    ZK_GAME_UNIT("vls_Object_obj_map_PreCreate_0");
    ZK_GAME_LINE(1);
    GameCode_EventInherited(self, other);
}
