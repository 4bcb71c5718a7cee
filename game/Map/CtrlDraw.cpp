// The controller's draw event (the contributor name on the overworld, then
// the information panel when shown) and its global left-release event, which
// opens the project page from the panel.
#include "Files/Code/ArgReaders.h"
#include "game/GameCode.h"
#include "game/GameRefs.h"
#include "game/GameUnits.h"
#include "game/Map/GameConstants.h"

namespace
{

constexpr double kAlignLeft = 0;
constexpr double kAlignCentre = 1;
// Also 0, like the left alignment, but on the vertical axis: it goes to draw_set_valign.
constexpr double kAlignTop = 0;
constexpr double kColourBlack = 0x000000;
constexpr double kColourWhite = 0xFFFFFF;
// Blue and green full, red 0 (the colours are 0xBBGGRR).
constexpr double kColourCyan = 0xFFFF00;
constexpr double kColourGrey = 0x808080;
constexpr double kColourPanel = 0x303030;
constexpr double kAngle = 0;

// The name: a scaled copy over a black shadow two pixels down and right;
// separation 0 stacks wrapped lines on one another.
constexpr double kNameShadowOffset = 2;
constexpr double kNameSeparation = 0;
constexpr double kNameWidth = 200;
constexpr double kNameScale = 2;

// The panel: the whole room dimmed, and a strip 42 pixels high from 40 below
// the middle holding the three credits lines 14 apart.
constexpr double kPanelDimAlpha = 0.5;
constexpr double kOpaque = 1;
constexpr double kStripBelowMiddle = 40;
// Three lines of 14 make 42; a change to the credits' line count or separation needs a new height.
constexpr double kStripHeight = 42;
constexpr double kCreditsSeparation = 14;
constexpr double kCreditsScale = 1;
constexpr double kCreditsShadowOffset = 1;
constexpr bool kFilled = false;

bool InstanceTrue(CInstance* self, const NameRef& variable)
{
    HeldValue value;
    value.value = GameCode_GetInstanceVariable(self, variable);
    return RValue_ToBool(&value.value);
}

// The script comparisons: numbers within the epsilon count as equal.
bool AtLeast(double a, double b)
{
    return GameCode_CompareReal(a, b) >= 0;
}

// Strict: a value within the epsilon of the limit counts as equal and so is not below it. Paired
// with AtLeast it gives ranges that include their start and exclude their end.
bool Below(double a, double b)
{
    return GameCode_CompareReal(a, b) < 0;
}

// Compares by the script's rules, where a result of 0 means equal, and leaves the variable
// unchanged.
bool InstanceEquals(CInstance* self, const NameRef& variable, const RValue& text)
{
    HeldValue value;
    value.value = GameCode_GetInstanceVariable(self, variable);
    return GameCode_Compare(value.value, text) == 0;
}

// The colour is drawing state that lasts until it is set again, so each text drawn in a new colour
// needs this call first.
void SetColour(CInstance* self, CInstance* other, double colour)
{
    GameCode_CallVoid(self, other, GameFn::draw_set_colour, {RValue_MakeReal(colour)});
}

// One scale serves both axes, which keeps the letters' proportions. Colour, transparency and
// alignment are not parameters; the text takes whatever the last draw_set calls left.
void DrawText(CInstance* self, CInstance* other, double x, double y, const RValue& text, double separation,
              double width, double scale)
{
    GameCode_CallVoid(self, other, GameFn::draw_text_ext_transformed,
                      {RValue_MakeReal(x), RValue_MakeReal(y), text, RValue_MakeReal(separation),
                       RValue_MakeReal(width), RValue_MakeReal(scale), RValue_MakeReal(scale),
                       RValue_MakeReal(kAngle)});
}

// Builds the text once and draws it twice, the black copy first so that the coloured one lies on
// top. With CTRL's start values, nameX 265 and nameY 240, the shadow stands at 267, 242.
void DrawName(CInstance* self, CInstance* other, StackTraceScope& frame)
{
    frame.SetLine(2);
    // Has to be set on each draw, because DrawPanel leaves the alignment centred and the name
    // would then spread to both sides of nameX.
    GameCode_CallVoid(self, other, GameFn::draw_set_halign, {RValue_MakeReal(kAlignLeft)});
    frame.SetLine(3);
    SetColour(self, other, kColourBlack);
    HeldValue name;
    // The prefix goes into a local value first, since the append below writes to its left operand
    // and the constant must stay as it is.
    RValue_Assign(&name.value, GameConst_Text(kGameText_NamePrefix));
    {
        HeldValue artist;
        artist.value = GameCode_GetInstanceVariable(self, GameVar::nameArtist);
        RValue_AddAssign(&name.value, &artist.value);
    }
    const double x = GameCode_InstanceReal(self, GameVar::nameX);
    const double y = GameCode_InstanceReal(self, GameVar::nameY);
    frame.SetLine(4);
    DrawText(self, other, x + kNameShadowOffset, y + kNameShadowOffset, name.value, kNameSeparation, kNameWidth,
             kNameScale);
    frame.SetLine(5);
    // The tests run in order of priority: a link equal to the kGameText_Empty text makes the name
    // grey even under the mouse, then the mouse makes it cyan, and otherwise it stays white.
    double colour = kColourWhite;
    if (InstanceEquals(self, GameVar::link, *GameConst_Text(kGameText_Empty)))
        colour = kColourGrey;
    else if (GameCode_GlobalTrue(GameVar::mouse_over_name))
        colour = kColourCyan;
    SetColour(self, other, colour);
    frame.SetLine(6);
    DrawText(self, other, x, y, name.value, kNameSeparation, kNameWidth, kNameScale);
}

// Draws from back to front: the dimmed room, the solid strip, the text shadow, the text. On the
// way it stores whether the mouse is on the strip, which the left-release event relies on.
void DrawPanel(CInstance* self, CInstance* other, StackTraceScope& frame)
{
    const double roomWidth = GameCode_BuiltinReal(self, GameBuiltinVar::room_width);
    const double roomHeight = GameCode_BuiltinReal(self, GameBuiltinVar::room_height);
    frame.SetLine(8);
    // In a room 400 high the strip starts at 400 / 2 + 40 = 240 and ends at 282.
    const double top = roomHeight / 2 + kStripBelowMiddle;
    frame.SetLine(9);
    const double mouseX = GameCode_BuiltinReal(self, GameBuiltinVar::mouse_x);
    const double mouseY = GameCode_BuiltinReal(self, GameBuiltinVar::mouse_y);
    // With that strip, a mouse y of 240 is inside and 282 is outside; x runs from 0 up to, but not
    // including, the room width.
    const bool over =
        AtLeast(mouseX, 0) && Below(mouseX, roomWidth) && AtLeast(mouseY, top) && Below(mouseY, top + kStripHeight);
    // Kept on the instance and not in a local, because vls_Object_CTRL_Mouse_56 reads it in a
    // later event.
    GameCode_SetInstanceVariable(self, GameVar::mouse_over_info, RValue_MakeBool(over));
    frame.SetLine(10);
    SetColour(self, other, kColourPanel);
    frame.SetLine(11);
    GameCode_CallVoid(self, other, GameFn::draw_set_alpha, {RValue_MakeReal(kPanelDimAlpha)});
    frame.SetLine(12);
    GameCode_CallVoid(self, other, GameFn::draw_rectangle,
                      {RValue_MakeReal(0), RValue_MakeReal(0), RValue_MakeReal(roomWidth), RValue_MakeReal(roomHeight),
                       RValue_MakeBool(kFilled)});
    frame.SetLine(13);
    // The transparency would otherwise stay at one half and apply to the strip, the credits and
    // whatever is drawn afterwards.
    GameCode_CallVoid(self, other, GameFn::draw_set_alpha, {RValue_MakeReal(kOpaque)});
    frame.SetLine(14);
    // The panel colour is still set from the dimming, so the strip has the same grey, now solid.
    // The last argument of draw_rectangle asks for an outline, hence false for a filled shape.
    GameCode_CallVoid(self, other, GameFn::draw_rectangle,
                      {RValue_MakeReal(0), RValue_MakeReal(top), RValue_MakeReal(roomWidth),
                       RValue_MakeReal(top + kStripHeight), RValue_MakeBool(kFilled)});
    frame.SetLine(15);
    GameCode_CallVoid(self, other, GameFn::draw_set_halign, {RValue_MakeReal(kAlignCentre)});
    frame.SetLine(16);
    GameCode_CallVoid(self, other, GameFn::draw_set_valign, {RValue_MakeReal(kAlignTop)});
    frame.SetLine(17);
    SetColour(self, other, kColourBlack);
    const RValue& credits = *GameConst_CreditsText();
    frame.SetLine(18);
    DrawText(self, other, roomWidth / 2 + kCreditsShadowOffset, top + kCreditsShadowOffset, credits, kCreditsSeparation,
             roomWidth, kCreditsScale);
    frame.SetLine(19);
    // The flag was written earlier in this same call, so the highlight follows the mouse without a
    // frame's delay.
    SetColour(self, other, InstanceTrue(self, GameVar::mouse_over_info) ? kColourCyan : kColourWhite);
    frame.SetLine(20);
    DrawText(self, other, roomWidth / 2, top, credits, kCreditsSeparation, roomWidth, kCreditsScale);
}

} // namespace

// The name is drawn first so that the panel's dimming covers it. It appears only in the map state,
// while the panel depends on its global flag alone and can show in any state.
void vls_Object_CTRL_Draw_0(CInstance* self, CInstance* other)
{
    ZK_GAME_UNIT("vls_Object_CTRL_Draw_0");
    ZK_GAME_LINE(1);
    if (InstanceEquals(self, GameVar::state, *GameConst_Text(kGameText_Map)))
        DrawName(self, other, zkGameUnitFrame);
    ZK_GAME_LINE(7);
    if (GameCode_GlobalTrue(GameVar::info_overlay))
        DrawPanel(self, other, zkGameUnitFrame);
}

// Mouse events run before the draw events of the step, so the strip test is
// the one the previous frame's draw left.
void vls_Object_CTRL_Mouse_56(CInstance* self, CInstance* other)
{
    ZK_GAME_UNIT("vls_Object_CTRL_Mouse_56");
    ZK_GAME_LINE(1);
    // Both tests are needed: only DrawPanel refreshes mouse_over_info, so after the panel is
    // closed it may still be true, and a release anywhere would open the page.
    if (!GameCode_GlobalTrue(GameVar::info_overlay) || !InstanceTrue(self, GameVar::mouse_over_info))
        return;
    ZK_GAME_LINE(2);
    GameCode_CallVoid(self, other, GameFn::url_open_ext, {*GameConst_ProjectLink(), *GameConst_Text(kGameText_Blank)});
}
