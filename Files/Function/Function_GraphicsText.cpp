// Text drawing, measuring and the font and alignment settings; the shared
// value-to-text conversion; the text direct entries of compiled code; the
// group's registrar.
#include "Files/Function/Function_GraphicsText.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/SharedString.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Graphics/DrawPrimitives.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics/Surface.h"
#include "Files/Graphics/TextDraw.h"
#include "Platform/MemoryManager.h"

#include <cstring>

namespace
{

// Draws and measures text for scripts, through registered handlers that unpack an argument array
// and through direct entries that take plain C++ values. Both routes end in the same Text_ calls,
// so a font or alignment set by one also holds for the other. Drawing handlers settle the text
// first, borrowing a string's bytes or converting another value into a temporary block, and then
// read the numbers. Measuring handlers and the direct text entries work on a duplicate instead.
// Scope-bound owners free these blocks. A table at the end registers the script names, those of
// the sprite drawing built-ins included.
constexpr int32_t kDefaultSeparation = -1;
// Passed as the wrap width by the variants without a width argument. It has the same value as the
// default separation but goes into a different parameter, so the two must not be merged.
constexpr int32_t kNoWrap = -1;
constexpr int32_t kDirectTargetSlot = 0;

// A text block of the engine allocator, freed when the scope ends (also
// when an argument reader raises).
class OwnedText
{
  public:
    // Takes over the block: the caller must not free it, and it must come from the allocator that
    // ZK_FREE serves. Null is allowed and means there is nothing to free.
    explicit OwnedText(char* text) : m_text(text) {}
    ~OwnedText()
    {
        if (m_text != nullptr)
            ZK_FREE(m_text);
    }
    // Copying is forbidden because two owners of one pointer would free it twice.
    OwnedText(const OwnedText&) = delete;
    OwnedText& operator=(const OwnedText&) = delete;
    const char* Get() const { return m_text; }

  private:
    char* m_text;
};

// Returns a new block that the caller must free; ArgumentText gives it straight to an OwnedText.
char* ValueText(const RValue* value)
{
    char* text = nullptr;
    Value_ToNewText(value, kValueTextInitialCapacity, &text);
    return text;
}

// The text of a drawing built-in's argument: a string is drawn from its own
// bytes (no copy a frame); any other value is turned into an owned text.
class ArgumentText
{
  public:
    // Exactly one source is used: the conversion runs only when there are no bytes to borrow. The
    // number 12, for example, has no string to borrow from and is converted into an owned block.
    explicit ArgumentText(const RValue* value)
        : m_borrowed(RValue_BorrowText(value)), m_owned(m_borrowed == nullptr ? ValueText(value) : nullptr)
    {
    }
    const char* Get() const { return m_borrowed != nullptr ? m_borrowed : m_owned.Get(); }

  private:
    // Must stay declared before m_owned, since members are initialised in declaration order and
    // the initialiser of m_owned tests this pointer. Borrowed bytes belong to the value, so this
    // object must not outlive the arguments.
    const char* m_borrowed;
    OwnedText m_owned;
};

// The cast keeps the bit pattern, so a script value of -1 becomes 0xFFFFFFFF.
uint32_t ColourArg(const RValue* args, int index)
{
    return static_cast<uint32_t>(ZkGI32(args, index));
}

// The four corner colours starting at argument `first`, and the alpha after them.
struct ColourArgs
{
    uint32_t c[4];
    float alpha;
    // Uses five arguments in a row. With first = 3, as in draw_text_colour, the colours are
    // arguments 3 to 6 and alpha is argument 7, the last of its eight.
    ColourArgs(const RValue* args, int first)
    {
        for (int i = 0; i < 4; ++i)
            c[i] = ColourArg(args, first + i);
        alpha = ZkGF(args, first + 4);
    }
};

void SetReal(RValue& result, double x)
{
    result = RValue_MakeReal(x);
}

} // namespace

// Hands the caller a block that it must free with ZK_FREE. If the conversion raises, the block is
// freed here, the exception goes on and outText is left unwritten.
void Value_ToNewText(const RValue* value, int initialCapacity, char** outText)
{
    int position = 0;
    // At least one byte is needed, because the terminator is stored before the conversion starts.
    int capacity = initialCapacity > 0 ? initialCapacity : 1;
    auto* base = static_cast<char*>(ZK_ALLOC(size_t(capacity)));
    base[0] = '\0';
    try
    {
        // A struct's text may run its "toString", which may raise.
        RValue_ToText(&position, &base, &capacity, value);
    }
    catch (...)
    {
        // The conversion gets the address of base and may have replaced the block, so the current
        // pointer is freed, not a copy saved earlier.
        ZK_FREE(base);
        throw;
    }
    *outText = static_cast<char*>(ZK_REALLOC(base, size_t(position) + 1));
}

// ---- Text drawing ---------------------------------------------------------------------------

ZK_GRAPHICS_HANDLER(F_DrawText)
{
    (void)result, (void)self, (void)other;
    BuiltinArgs<3> a(argc, args);
    // The text is settled before the coordinates are read, so a failing conversion raises before a
    // bad number does. If a later reader raises, the destructor still frees an owned text.
    ArgumentText text(&a.values[2]);
    const float x = ZkGF(a, 0);
    // Only one reader is left inside the call, so x is read before y whatever order the compiler
    // picks for the arguments.
    Text_Draw(text.Get(), kDefaultSeparation, kNoWrap, x, ZkGF(a, 1));
}

ZK_GRAPHICS_HANDLER(F_DrawTextExt)
{
    (void)result, (void)self, (void)other;
    BuiltinArgs<5> a(argc, args);
    ArgumentText text(&a.values[2]);
    const float x = ZkGF(a, 0);
    const float y = ZkGF(a, 1);
    const int32_t separation = ZkGI32(a, 3);
    // Text_Draw takes separation and width ahead of the position, unlike the script call, which
    // puts them after the text.
    Text_Draw(text.Get(), separation, ZkGI32(a, 4), x, y);
}

ZK_GRAPHICS_HANDLER(F_DrawTextTransformed)
{
    (void)result, (void)self, (void)other;
    BuiltinArgs<6> a(argc, args);
    ArgumentText text(&a.values[2]);
    const float x = ZkGF(a, 0);
    const float y = ZkGF(a, 1);
    const float xScale = ZkGF(a, 3);
    const float yScale = ZkGF(a, 4);
    // The angle is the last argument and the only reader left in the call, so the arguments after
    // the text are read in script order.
    Text_DrawTransformed(text.Get(), kDefaultSeparation, kNoWrap, x, y, xScale, yScale, ZkGF(a, 5));
}

ZK_GRAPHICS_HANDLER(F_DrawTextExtTransformed)
{
    (void)result, (void)self, (void)other;
    BuiltinArgs<8> a(argc, args);
    ArgumentText text(&a.values[2]);
    const float x = ZkGF(a, 0);
    const float y = ZkGF(a, 1);
    const int32_t separation = ZkGI32(a, 3);
    const int32_t width = ZkGI32(a, 4);
    const float xScale = ZkGF(a, 5);
    const float yScale = ZkGF(a, 6);
    Text_DrawTransformed(text.Get(), separation, width, x, y, xScale, yScale, ZkGF(a, 7));
}

ZK_GRAPHICS_HANDLER(F_DrawTextColour)
{
    (void)result, (void)self, (void)other;
    BuiltinArgs<8> a(argc, args);
    ArgumentText text(&a.values[2]);
    const float x = ZkGF(a, 0);
    const float y = ZkGF(a, 1);
    // Built after x and y, so the four colours and alpha are read last, in the order the script
    // lists them.
    const ColourArgs colours(a, 3);
    Text_DrawColour(text.Get(), kDefaultSeparation, kNoWrap, x, y, colours.c[0], colours.c[1], colours.c[2],
                    colours.c[3], colours.alpha);
}

ZK_GRAPHICS_HANDLER(F_DrawTextExtColour)
{
    (void)result, (void)self, (void)other;
    BuiltinArgs<10> a(argc, args);
    ArgumentText text(&a.values[2]);
    const float x = ZkGF(a, 0);
    const float y = ZkGF(a, 1);
    const int32_t separation = ZkGI32(a, 3);
    const int32_t width = ZkGI32(a, 4);
    // The group starts at 5 because separation and width take arguments 3 and 4; alpha is then
    // argument 9 of ten.
    const ColourArgs colours(a, 5);
    Text_DrawColour(text.Get(), separation, width, x, y, colours.c[0], colours.c[1], colours.c[2], colours.c[3],
                    colours.alpha);
}

ZK_GRAPHICS_HANDLER(F_DrawTextTransformedColour)
{
    (void)result, (void)self, (void)other;
    BuiltinArgs<11> a(argc, args);
    ArgumentText text(&a.values[2]);
    const float x = ZkGF(a, 0);
    const float y = ZkGF(a, 1);
    const float xScale = ZkGF(a, 3);
    const float yScale = ZkGF(a, 4);
    const float angle = ZkGF(a, 5);
    // Scales and angle take arguments 3 to 5, so the colours are 6 to 9 and alpha is 10.
    const ColourArgs colours(a, 6);
    Text_DrawTransformedColour(text.Get(), kDefaultSeparation, kNoWrap, x, y, xScale, yScale, angle, colours.c[0],
                               colours.c[1], colours.c[2], colours.c[3], colours.alpha);
}

ZK_GRAPHICS_HANDLER(F_DrawTextExtTransformedColour)
{
    (void)result, (void)self, (void)other;
    BuiltinArgs<13> a(argc, args);
    ArgumentText text(&a.values[2]);
    const float x = ZkGF(a, 0);
    const float y = ZkGF(a, 1);
    const int32_t separation = ZkGI32(a, 3);
    const int32_t width = ZkGI32(a, 4);
    const float xScale = ZkGF(a, 5);
    const float yScale = ZkGF(a, 6);
    const float angle = ZkGF(a, 7);
    // The longest form: separation, width, scales and angle fill arguments 3 to 7, the colours 8
    // to 11, and alpha is 12 of thirteen.
    const ColourArgs colours(a, 8);
    Text_DrawTransformedColour(text.Get(), separation, width, x, y, xScale, yScale, angle, colours.c[0], colours.c[1],
                               colours.c[2], colours.c[3], colours.alpha);
}

// ---- Measuring --------------------------------------------------------------------------------

ZK_GRAPHICS_HANDLER(F_StringWidth)
{
    (void)self, (void)other;
    BuiltinArgs<1> a(argc, args);
    // Measures a duplicate that this scope owns, so it is freed on return and also if a later call
    // raises.
    OwnedText text(String_Duplicate(ZkGS(a, 0)));
    SetReal(result, Text_GetWidth(text.Get(), kNoWrap));
}

ZK_GRAPHICS_HANDLER(F_StringWidthExt)
{
    (void)self, (void)other;
    BuiltinArgs<3> a(argc, args);
    OwnedText text(String_Duplicate(ZkGS(a, 0)));
    (void)ZkGI32(a, 1); // the separation does not change a width
    // The separation was read only for its checks, so a value the reader refuses still raises
    // although it has no effect on the width.
    SetReal(result, Text_GetWidth(text.Get(), ZkGI32(a, 2)));
}

ZK_GRAPHICS_HANDLER(F_StringHeight)
{
    (void)self, (void)other;
    BuiltinArgs<1> a(argc, args);
    OwnedText text(String_Duplicate(ZkGS(a, 0)));
    SetReal(result, Text_GetHeight(text.Get(), kDefaultSeparation, kNoWrap));
}

ZK_GRAPHICS_HANDLER(F_StringHeightExt)
{
    (void)self, (void)other;
    BuiltinArgs<3> a(argc, args);
    OwnedText text(String_Duplicate(ZkGS(a, 0)));
    const int32_t separation = ZkGI32(a, 1);
    // Here the separation does count, since it is passed on to the height calculation along with
    // the wrap width.
    SetReal(result, Text_GetHeight(text.Get(), separation, ZkGI32(a, 2)));
}

// ---- Font and alignment -------------------------------------------------------------------------

ZK_GRAPHICS_HANDLER(F_DrawSetFont)
{
    (void)result, (void)self, (void)other;
    BuiltinArgs<1> a(argc, args);
    // Goes through the same setter as Draw_SetFontDirect, so compiled code and registered calls
    // share one current font.
    Text_SetFont(ZkGI32(a, 0));
}

ZK_GRAPHICS_HANDLER(F_DrawGetFont)
{
    (void)self, (void)other, (void)argc, (void)args;
    SetReal(result, Text_GetFont());
}

ZK_GRAPHICS_HANDLER(F_DrawSetHAlign)
{
    (void)result, (void)self, (void)other;
    BuiltinArgs<1> a(argc, args);
    Text_SetHAlign(ZkGI32(a, 0));
}

ZK_GRAPHICS_HANDLER(F_DrawGetHAlign)
{
    (void)self, (void)other, (void)argc, (void)args;
    SetReal(result, Text_GetHAlign());
}

ZK_GRAPHICS_HANDLER(F_DrawSetVAlign)
{
    (void)result, (void)self, (void)other;
    BuiltinArgs<1> a(argc, args);
    Text_SetVAlign(ZkGI32(a, 0));
}

ZK_GRAPHICS_HANDLER(F_DrawGetVAlign)
{
    (void)self, (void)other, (void)argc, (void)args;
    SetReal(result, Text_GetVAlign());
}

// ---- Direct entries -------------------------------------------------------------------------------

void Draw_SetFontDirect(int32_t font)
{
    Text_SetFont(font);
}

void Draw_SetHAlignDirect(int32_t alignment)
{
    Text_SetHAlign(alignment);
}

void Draw_SetVAlignDirect(int32_t alignment)
{
    Text_SetVAlign(alignment);
}

// Draws from a duplicate that is freed on return, so the caller keeps ownership of its own text.
void Draw_TextDirect(const char* text, float x, float y)
{
    OwnedText copy(String_Duplicate(text));
    Text_Draw(copy.Get(), kDefaultSeparation, kNoWrap, x, y);
}

void Draw_TextTransformedDirect(const char* text, float x, float y, float xScale, float yScale, float angle)
{
    OwnedText copy(String_Duplicate(text));
    Text_DrawTransformed(copy.Get(), kDefaultSeparation, kNoWrap, x, y, xScale, yScale, angle);
}

// The fourth colour comes after alpha in the parameter list, and the call puts it back in corner
// order. Callers must follow this order, because a swapped colour and float would convert
// silently.
void Draw_TextColourDirect(const char* text, uint32_t colour1, uint32_t colour2, uint32_t colour3, float x, float y,
                           float alpha, uint32_t colour4)
{
    OwnedText copy(String_Duplicate(text));
    Text_DrawColour(copy.Get(), kDefaultSeparation, kNoWrap, x, y, colour1, colour2, colour3, colour4, alpha);
}

void Draw_TextTransformedColourDirect(const char* text, uint32_t colour1, uint32_t colour2, uint32_t colour3, float x,
                                      float y, float xScale, float yScale, float angle, float alpha)
{
    OwnedText copy(String_Duplicate(text));
    Text_DrawTransformedColour(copy.Get(), kDefaultSeparation, kNoWrap, x, y, xScale, yScale, angle, colour1,
                               colour2, colour3, colour3, alpha);
}

// Only the first colour stands before the position; the other three follow alpha. The call below
// gathers them in corner order 1 to 4.
void Draw_TextExtColourDirect(const char* text, int32_t separation, int32_t width, uint32_t colour1, float x, float y,
                              float alpha, uint32_t colour2, uint32_t colour3, uint32_t colour4)
{
    OwnedText copy(String_Duplicate(text));
    Text_DrawColour(copy.Get(), separation, width, x, y, colour1, colour2, colour3, colour4, alpha);
}

// Uses the same split as the entry above: colour1 comes ahead of the position and the other three
// after alpha, with the scales and angle in between.
void Draw_TextExtTransformedColourDirect(const char* text, int32_t separation, int32_t width, uint32_t colour1,
                                         float x, float y, float xScale, float yScale, float angle, float alpha,
                                         uint32_t colour2, uint32_t colour3, uint32_t colour4)
{
    OwnedText copy(String_Duplicate(text));
    Text_DrawTransformedColour(copy.Get(), separation, width, x, y, xScale, yScale, angle, colour1, colour2, colour3,
                               colour4, alpha);
}

void Surface_SetTargetDirect(int32_t surface)
{
    Surface_SetTarget(kDirectTargetSlot, surface);
}

void Window_SetCaptionDirect(const char* text)
{
    // A null caption becomes an empty string, so the window call does not receive a null pointer.
    Window_SetCaption(text != nullptr ? text : "");
}

int32_t Colour_FromRGBDirect(int32_t red, int32_t green, int32_t blue)
{
    return static_cast<int32_t>(Colour_FromRGB(red, green, blue));
}

// Red is the lowest byte, green the next and blue the third: 0x302010 gives red 16, green 32 and
// blue 48.
int32_t Colour_GetRedDirect(int32_t colour)
{
    return colour & 0xFF;
}

int32_t Colour_GetGreenDirect(int32_t colour)
{
    // The mask also removes the sign bits that a shift of a negative colour brings in: -1 gives
    // 255.
    return (colour >> 8) & 0xFF;
}

int32_t Colour_GetBlueDirect(int32_t colour)
{
    return (colour >> 16) & 0xFF;
}

// ---- Registration ---------------------------------------------------------------------------------

namespace
{

// The group's rows in their fixed order.
constexpr BuiltinRow kTextRows[] = {
    {"draw_self", F_DrawSelf, 0},
    {"draw_sprite", F_DrawSprite, 4},
    {"draw_sprite_ext", F_DrawSpriteExt, 9},
    {"draw_sprite_stretched", F_DrawSpriteStretched, 6},
    {"draw_sprite_stretched_ext", F_DrawSpriteStretchedExt, 8},
    {"draw_sprite_part", F_DrawSpritePart, 8},
    {"draw_sprite_part_ext", F_DrawSpritePartExt, 12},
    {"draw_sprite_general", F_DrawSpriteGeneral, 16},
    {"draw_sprite_tiled", F_DrawSpriteTiled, 4},
    {"draw_sprite_tiled_ext", F_DrawSpriteTiledExt, 8},
    {"draw_sprite_pos", F_DrawSpritePos, 11},
    {"draw_text", F_DrawText, 3},
    {"draw_text_ext", F_DrawTextExt, 5},
    {"draw_text_transformed", F_DrawTextTransformed, 6},
    {"draw_text_ext_transformed", F_DrawTextExtTransformed, 8},
    {"draw_text_colour", F_DrawTextColour, 8},
    {"draw_text_color", F_DrawTextColour, 8},
    {"draw_text_ext_colour", F_DrawTextExtColour, 10},
    {"draw_text_ext_color", F_DrawTextExtColour, 10},
    {"draw_text_transformed_colour", F_DrawTextTransformedColour, 11},
    {"draw_text_transformed_color", F_DrawTextTransformedColour, 11},
    {"draw_text_ext_transformed_colour", F_DrawTextExtTransformedColour, 13},
    {"draw_text_ext_transformed_color", F_DrawTextExtTransformedColour, 13},
    {"string_width", F_StringWidth, 1},
    {"string_width_ext", F_StringWidthExt, 3},
    {"string_height", F_StringHeight, 1},
    {"string_height_ext", F_StringHeightExt, 3},
    {"draw_set_font", F_DrawSetFont, 1},
    {"draw_get_font", F_DrawGetFont, 0},
    {"draw_set_halign", F_DrawSetHAlign, 1},
    {"draw_get_halign", F_DrawGetHAlign, 0},
    {"draw_set_valign", F_DrawSetVAlign, 1},
    {"draw_get_valign", F_DrawGetVAlign, 0},
};

} // namespace

void GraphicsText_RegisterBuiltins()
{
    // Each text row's count matches the BuiltinArgs size of its handler and must change with it.
    // Both spellings, colour and color, point to one handler, so an edit there affects both names.
    Builtin_RegisterRows(kTextRows);
}
