// The sprite and text drawing built-ins of the graphics family (the
// registrar lists them), and the direct entry points through which compiled
// game code reaches the same operations without the registry.
//
// Handlers read their arguments by position and never past the count given:
// an argument the caller did not give reads as undefined (BuiltinArgs), so
// the argument reader reports its own type error.
//
// Main thread only.
#pragma once

#include "Files/Code/RValue.h"

#include <cstdint>

class CInstance;

#define ZK_GRAPHICS_TEXT_HANDLER(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

// ---- Sprite drawing (Function_GraphicsSprite.cpp) --------------------------------------
ZK_GRAPHICS_TEXT_HANDLER(F_DrawSelf);            // draw_self, 0
ZK_GRAPHICS_TEXT_HANDLER(F_DrawSprite);          // draw_sprite, 4
ZK_GRAPHICS_TEXT_HANDLER(F_DrawSpriteExt);       // draw_sprite_ext, 9
ZK_GRAPHICS_TEXT_HANDLER(F_DrawSpriteStretched); // draw_sprite_stretched, 6
ZK_GRAPHICS_TEXT_HANDLER(F_DrawSpriteStretchedExt); // draw_sprite_stretched_ext, 8
ZK_GRAPHICS_TEXT_HANDLER(F_DrawSpritePart);      // draw_sprite_part, 8
ZK_GRAPHICS_TEXT_HANDLER(F_DrawSpritePartExt);   // draw_sprite_part_ext, 12
ZK_GRAPHICS_TEXT_HANDLER(F_DrawSpriteGeneral);   // draw_sprite_general, 16
ZK_GRAPHICS_TEXT_HANDLER(F_DrawSpriteTiled);     // draw_sprite_tiled, 4
ZK_GRAPHICS_TEXT_HANDLER(F_DrawSpriteTiledExt);  // draw_sprite_tiled_ext, 8
ZK_GRAPHICS_TEXT_HANDLER(F_DrawSpritePos);       // draw_sprite_pos, 11

// ---- Text drawing, measuring and settings (Function_GraphicsText.cpp) ------------------
ZK_GRAPHICS_TEXT_HANDLER(F_DrawText);                        // draw_text, 3
ZK_GRAPHICS_TEXT_HANDLER(F_DrawTextExt);                     // draw_text_ext, 5
ZK_GRAPHICS_TEXT_HANDLER(F_DrawTextTransformed);             // draw_text_transformed, 6
ZK_GRAPHICS_TEXT_HANDLER(F_DrawTextExtTransformed);          // draw_text_ext_transformed, 8
ZK_GRAPHICS_TEXT_HANDLER(F_DrawTextColour);                  // draw_text_colour / draw_text_color, 8
ZK_GRAPHICS_TEXT_HANDLER(F_DrawTextExtColour);               // draw_text_ext_colour / _color, 10
ZK_GRAPHICS_TEXT_HANDLER(F_DrawTextTransformedColour);       // draw_text_transformed_colour / _color, 11
ZK_GRAPHICS_TEXT_HANDLER(F_DrawTextExtTransformedColour);    // draw_text_ext_transformed_colour / _color, 13
ZK_GRAPHICS_TEXT_HANDLER(F_StringWidth);                     // string_width, 1
ZK_GRAPHICS_TEXT_HANDLER(F_StringWidthExt);                  // string_width_ext, 3
ZK_GRAPHICS_TEXT_HANDLER(F_StringHeight);                    // string_height, 1
ZK_GRAPHICS_TEXT_HANDLER(F_StringHeightExt);                 // string_height_ext, 3
ZK_GRAPHICS_TEXT_HANDLER(F_DrawSetFont);                     // draw_set_font, 1
ZK_GRAPHICS_TEXT_HANDLER(F_DrawGetFont);                     // draw_get_font, 0
ZK_GRAPHICS_TEXT_HANDLER(F_DrawSetHAlign);                   // draw_set_halign, 1
ZK_GRAPHICS_TEXT_HANDLER(F_DrawGetHAlign);                   // draw_get_halign, 0
ZK_GRAPHICS_TEXT_HANDLER(F_DrawSetVAlign);                   // draw_set_valign, 1
ZK_GRAPHICS_TEXT_HANDLER(F_DrawGetVAlign);                   // draw_get_valign, 0

// The instance draw_self is drawing, for the sprite renderer (skeleton
// sprites read their animation state through it); null outside draw_self.
extern CInstance* g_pDrawSelfInstance;

// A value's text in a new engine-allocated block (ZK_FREE it): integral
// numbers without decimals, others with two, arrays as a bracketed list.
// The block starts at `initialCapacity` bytes and is trimmed to its length.
void Value_ToNewText(const RValue* value, int initialCapacity, char** outText);
constexpr int kValueTextInitialCapacity = 1024;

// Registers the rows of sprite drawing, text drawing, text measuring and the
// font and alignment settings, in that order (twins spelled colour and color
// are two rows with one handler).
void GraphicsText_RegisterBuiltins();

// ---- Direct entry points for compiled game code --------------------------------------------
void Draw_SetFontDirect(int32_t font);
void Draw_SetHAlignDirect(int32_t alignment);
void Draw_SetVAlignDirect(int32_t alignment);
void Draw_SelfDirect(CInstance* instance);
void Draw_SpriteDirect(CInstance* instance, int32_t sprite, int32_t frame, float x, float y);
void Draw_SpriteExtDirect(CInstance* instance, int32_t sprite, int32_t frame, uint32_t colour, float x, float y,
                          float xScale, float yScale, float angle, float alpha);
void Draw_SpritePartDirect(CInstance* instance, int32_t sprite, int32_t frame, float left, float top, float width,
                           float height, float x, float y);
void Draw_TextDirect(const char* text, float x, float y);
void Draw_TextTransformedDirect(const char* text, float x, float y, float xScale, float yScale, float angle);
void Draw_TextColourDirect(const char* text, uint32_t colour1, uint32_t colour2, uint32_t colour3, float x, float y,
                           float alpha, uint32_t colour4);
void Draw_TextTransformedColourDirect(const char* text, uint32_t colour1, uint32_t colour2, uint32_t colour3, float x,
                                      float y, float xScale, float yScale, float angle, float alpha);
void Draw_TextExtColourDirect(const char* text, int32_t separation, int32_t width, uint32_t colour1, float x, float y,
                              float alpha, uint32_t colour2, uint32_t colour3, uint32_t colour4);
void Draw_TextExtTransformedColourDirect(const char* text, int32_t separation, int32_t width, uint32_t colour1,
                                         float x, float y, float xScale, float yScale, float angle, float alpha,
                                         uint32_t colour2, uint32_t colour3, uint32_t colour4);
// surface_set_target on slot 0 and window_set_caption.
void Surface_SetTargetDirect(int32_t surface);
void Window_SetCaptionDirect(const char* text);
int32_t Colour_FromRGBDirect(int32_t red, int32_t green, int32_t blue);
int32_t Colour_GetRedDirect(int32_t colour);
int32_t Colour_GetGreenDirect(int32_t colour);
int32_t Colour_GetBlueDirect(int32_t colour);

// interface settled
