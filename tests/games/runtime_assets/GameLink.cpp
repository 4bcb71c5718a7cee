// The compiled units of the run-time assets test program. One object does
// everything through the built-ins, called by name as compiled code calls
// them: its Create event loads sprites from the bundle, edits and saves
// them, makes a nine-slice object and adds a font file; its Draw event
// draws the nine-slice sprite stretched and a line of text; its Draw GUI
// End event saves the window on the second frame and ends the game.
//
// Bundle files the test writes: strip.png (four 16 x 16 frames side by
// side), patch.png (8 x 8, merged into the duplicate), mask.png (16 x 16,
// the duplicate's alpha), panel.png (12 x 12, the nine-slice sprite) and
// DejaVuSans.ttf. Save-area files it reads back: frame0.png and frame4.png
// (the duplicate's first frame and the merged one) and screen.png.
//
// Object 0 obj_assets. Every result goes to the console as "assets: ...".
#include "Files/Base/Console.h"
#include "games/support/ScriptCalls.h"
#include "games/support/TestGameLink.h"

#include <cstdint>

namespace
{

constexpr int32_t kProbeFrame = 2;
constexpr double kPanelX = 10.0;
constexpr double kPanelY = 10.0;
constexpr double kPanelWidth = 60.0;
constexpr double kPanelHeight = 12.0;
constexpr double kBorder = 4.0;
constexpr double kTextX = 10.0;
constexpr double kTextY = 40.0;
constexpr const char* kText = "Hello";
constexpr double kFontSize = 12.0;
constexpr double kFirstChar = 32.0;
constexpr double kLastChar = 127.0;
constexpr double kWhite = 16777215.0;

double s_Panel = -1.0;
double s_Font = -1.0;
int32_t s_GuiFrames = 0;

// sprite_add's short form: no background removal, no smoothing, origin 0, 0.
double AddSprite(const char* file, double images)
{
    return Number("sprite_add", {file, images, 0.0, 0.0, 0.0, 0.0});
}

void EditSprites()
{
    const double strip = AddSprite("strip.png", 4.0);
    const double patch = AddSprite("patch.png", 1.0);
    const double mask = AddSprite("mask.png", 1.0);
    const double copy = Number("sprite_duplicate", {strip});
    Call("sprite_merge", {copy, patch});
    Call("sprite_set_alpha_from_sprite", {copy, mask});
    g_pConsole->Output("assets: strip %g frames %g size %g x %g\n", strip, Number("sprite_get_number", {strip}),
                       Number("sprite_get_width", {strip}), Number("sprite_get_height", {strip}));
    g_pConsole->Output("assets: copy %g frames %g\n", copy, Number("sprite_get_number", {copy}));
    Call("sprite_save", {copy, 0.0, "frame0.png"});
    Call("sprite_save", {copy, 4.0, "frame4.png"});
}

void MakeNineSlice()
{
    s_Panel = AddSprite("panel.png", 1.0);
    RValue slice = Call("sprite_nineslice_create", {});
    for (const char* side : {"left", "top", "right", "bottom"})
        Call("variable_struct_set", {slice, side, kBorder});
    Call("variable_struct_set", {slice, "enabled", 1.0});
    Call("sprite_set_nineslice", {s_Panel, slice});
    RValue back = Call("sprite_get_nineslice", {s_Panel});
    g_pConsole->Output("assets: panel %g nine-slice left %g enabled %g\n", s_Panel,
                       Number("variable_struct_get", {back, "left"}), Number("variable_struct_get", {back, "enabled"}));
}

void AddFont()
{
    s_Font = Number("font_add", {"DejaVuSans.ttf", kFontSize, 0.0, 0.0, kFirstChar, kLastChar});
    Call("draw_set_font", {s_Font});
    g_pConsole->Output("assets: font %g text %g x %g\n", s_Font, Number("string_width", {kText}),
                       Number("string_height", {kText}));
}

void Assets_Create(CInstance*, CInstance*)
{
    EditSprites();
    MakeNineSlice();
    AddFont();
}

void Assets_Draw(CInstance*, CInstance*)
{
    Call("draw_sprite_stretched", {s_Panel, 0.0, kPanelX, kPanelY, kPanelWidth, kPanelHeight});
    Call("draw_set_font", {s_Font});
    Call("draw_set_colour", {kWhite});
    Call("draw_text", {kTextX, kTextY, kText});
}

void Assets_DrawGUIEnd(CInstance*, CInstance*)
{
    if (++s_GuiFrames != kProbeFrame)
        return;
    SaveScreenAndEnd();
}

ZK_EVENT_UNIT(Assets_Create)
ZK_EVENT_UNIT(Assets_Draw)
ZK_EVENT_UNIT(Assets_DrawGUIEnd)

CompiledCodeEntry s_CodeTable[] = {
    ZK_UNIT_ROW(Assets_Create),
    ZK_UNIT_ROW(Assets_Draw),
    ZK_UNIT_ROW(Assets_DrawGUIEnd),
};

} // namespace

CompiledCodeLink* GameCode_FillLinkRecord(CompiledCodeLink* record)
{
    return TestGame_FillLinkRecord(record, s_CodeTable, "assets");
}
