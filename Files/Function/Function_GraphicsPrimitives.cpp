// The colour and primitive drawing built-ins: drawing colour and alpha,
// colour building and splitting, clearing, shapes, free-form primitives,
// paths and pixel reads. Each handler reads its arguments and hands the work
// to the primitive drawer (Files/Graphics/DrawPrimitives.h).
#include "Files/Function/Function_Graphics.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Graphics/DrawPrimitives.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics/ViewPort.h"
#include "Files/Path/Path.h"
#include "Files/Room/RoomViews.h"
#include "Files/Support/Colour.h"

#include <iterator>

namespace
{

// ORed into the colour by F_DrawClear, so a plain clear writes full alpha even though script
// colours normally carry a zero top byte: 0x0000FF becomes 0xFF0000FF.
constexpr uint32_t kOpaqueAlpha = 0xFF000000u;
// Keeps the 24 colour bits and drops the top byte, so draw_get_colour and draw_getpixel answer
// between 0 and 16777215.
constexpr uint32_t kRGBMask = 0xFFFFFFu;
// Moves green up to bits 8 to 15, the place F_ColourGetGreen reads it back from with its shift by
// 8.
constexpr uint32_t kGreenScale = 256u;
// Moves blue up to bits 16 to 23. Red stays unscaled in the lowest byte, so a colour reads
// 0xBBGGRR in hexadecimal, not 0xRRGGBB.
constexpr uint32_t kBlueScale = 65536u;
// Serves as both corner radii in the two round rectangle handlers that take none from the script;
// the Ext forms read theirs from arguments 4 and 5.
constexpr float kRoundRectRadius = 10.0f;
// Merge amount that puts the health bar's middle colour halfway between its low and high colours.
constexpr float kHealthMiddle = 0.5f;

// Reads one colour argument as a signed 32-bit number and reinterprets its bits as unsigned. A
// value of -1 becomes 0xFFFFFFFF, and the right shifts in the channel getters bring in zeros
// instead of copies of the sign bit.
uint32_t Colour(const RValue* args, int index)
{
    return static_cast<uint32_t>(ZkGI32(args, index));
}

// The "real" outline arguments: outline when greater than 0.
bool RealOutline(const RValue* args, int index)
{
    // A fraction such as 0.25 asks for an outline, while 0, negative values and NaN do not.
    // Handlers that read their flag with ZkGB follow that reader's rule instead, so the two are
    // not interchangeable.
    return ZkGF(args, index) > 0.0f;
}

// ---- Colours and drawing state -------------------------------------------------------------

ZK_GRAPHICS_HANDLER(F_MakeColourRGB)
{
    BuiltinArgs<3> a(argc, args);
    // The parts are made unsigned before the sum because unsigned overflow wraps, where signed
    // overflow is undefined. For (255, 128, 0) the sum is 255 + 128 * 256 = 33023, or 0x80FF. For
    // (300, 0, 0) it is 0x12C, which splits back into red 44 and green 1.
    const uint32_t red = static_cast<uint32_t>(ZkGI32(a, 0));
    const uint32_t green = static_cast<uint32_t>(ZkGI32(a, 1));
    const uint32_t blue = static_cast<uint32_t>(ZkGI32(a, 2));
    // 32-bit arithmetic, neither clamped nor masked: out-of-range parts carry.
    GraphicsBuiltin_SetReal(result, static_cast<int32_t>(red + green * kGreenScale + blue * kBlueScale));
}

// Red needs no shift, being the lowest byte: 33023 (0x80FF) gives 255.
ZK_GRAPHICS_HANDLER(F_ColourGetRed)
{
    BuiltinArgs<1> a(argc, args);
    GraphicsBuiltin_SetReal(result, Colour(a, 0) & 0xFFu);
}

// The shift drops red and the mask then drops blue and the top byte: 33023 >> 8 is 128.
ZK_GRAPHICS_HANDLER(F_ColourGetGreen)
{
    BuiltinArgs<1> a(argc, args);
    GraphicsBuiltin_SetReal(result, (Colour(a, 0) >> 8) & 0xFFu);
}

// The mask is still needed after the shift, since a colour with a non-zero top byte would
// otherwise leak it into the answer: 0xFF200000 >> 16 is 0xFF20, masked to 0x20.
ZK_GRAPHICS_HANDLER(F_ColourGetBlue)
{
    BuiltinArgs<1> a(argc, args);
    GraphicsBuiltin_SetReal(result, (Colour(a, 0) >> 16) & 0xFFu);
}

ZK_GRAPHICS_HANDLER(F_MakeColourHSV)
{
    BuiltinArgs<3> a(argc, args);
    float hue = ZkGF(a, 0);
    float saturation = ZkGF(a, 1);
    float value = ZkGF(a, 2);
    // Adjusts the three locals in place through their pointers, so it has to come before the
    // conversion below reads them. It is applied to hue, saturation and value here, whatever its
    // name says.
    Colour_ClampRGB(&hue, &saturation, &value);
    GraphicsBuiltin_SetReal(result, Colour_FromHSV(hue, saturation, value));
}

// Converts the whole colour and keeps one field of the answer. The saturation and value getters do
// the same, so a script asking for all three pays for three conversions.
ZK_GRAPHICS_HANDLER(F_ColourGetHue)
{
    BuiltinArgs<1> a(argc, args);
    GraphicsBuiltin_SetReal(result, Colour_ToHSV(Colour(a, 0)).hue);
}

ZK_GRAPHICS_HANDLER(F_ColourGetSaturation)
{
    BuiltinArgs<1> a(argc, args);
    GraphicsBuiltin_SetReal(result, Colour_ToHSV(Colour(a, 0)).saturation);
}

ZK_GRAPHICS_HANDLER(F_ColourGetValue)
{
    BuiltinArgs<1> a(argc, args);
    GraphicsBuiltin_SetReal(result, Colour_ToHSV(Colour(a, 0)).value);
}

ZK_GRAPHICS_HANDLER(F_MergeColour)
{
    BuiltinArgs<3> a(argc, args);
    const uint32_t first = Colour(a, 0);
    const uint32_t second = Colour(a, 1);
    // The amount goes to Colour_Merge as the script gave it; no range is enforced at this level.
    GraphicsBuiltin_SetReal(result, Colour_Merge(first, second, ZkGF(a, 2)));
}

ZK_GRAPHICS_HANDLER(F_DrawSetColour)
{
    BuiltinArgs<1> a(argc, args);
    Draw_SetColour(Colour(a, 0));
}

ZK_GRAPHICS_HANDLER(F_DrawGetColour)
{
    // The drawer's stored colour may have bits above the low 24; masking them keeps the answer
    // comparable with what make_colour_rgb gives for parts in 0 to 255.
    GraphicsBuiltin_SetReal(result, Draw_GetColour() & kRGBMask);
}

ZK_GRAPHICS_HANDLER(F_DrawSetAlpha)
{
    BuiltinArgs<1> a(argc, args);
    Draw_SetAlpha(ZkGF(a, 0));
}

ZK_GRAPHICS_HANDLER(F_DrawGetAlpha)
{
    GraphicsBuiltin_SetReal(result, Draw_GetAlpha());
}

ZK_GRAPHICS_HANDLER(F_DrawClear)
{
    BuiltinArgs<1> a(argc, args);
    // The OR only sets bits, so a top byte supplied by the script is overridden with 0xFF. Scripts
    // that want another alpha use draw_clear_alpha.
    Draw_Clear(Colour(a, 0) | kOpaqueAlpha);
}

ZK_GRAPHICS_HANDLER(F_DrawClearAlpha)
{
    BuiltinArgs<2> a(argc, args);
    // Alpha travels as its own float, so the colour is passed on with its top byte untouched,
    // unlike in F_DrawClear.
    const uint32_t colour = Colour(a, 0);
    Draw_ClearAlpha(colour, ZkGF(a, 1));
}

// ---- Shapes --------------------------------------------------------------------------------

ZK_GRAPHICS_HANDLER(F_DrawPoint)
{
    BuiltinArgs<2> a(argc, args);
    // Arguments are read into locals first because C++ leaves the evaluation order of call
    // arguments unspecified. Separate statements fix the reads in index order, so if two arguments
    // were bad, the lower one would be met first. The other shape handlers follow the same
    // pattern; keep it when adding one.
    const auto arg0 = ZkGF(a, 0);
    const auto arg1 = ZkGF(a, 1);
    Draw_Point(arg0, arg1);
}

ZK_GRAPHICS_HANDLER(F_DrawPointColour)
{
    BuiltinArgs<3> a(argc, args);
    const float x = ZkGF(a, 0);
    const float y = ZkGF(a, 1);
    // The drawer takes the colour first although the script passes it last. Only one read remains
    // inside the call, so the reading order is still fixed.
    Draw_PointColour(Colour(a, 2), x, y);
}

ZK_GRAPHICS_HANDLER(F_DrawLine)
{
    BuiltinArgs<4> a(argc, args);
    const auto arg0 = ZkGF(a, 0);
    const auto arg1 = ZkGF(a, 1);
    const auto arg2 = ZkGF(a, 2);
    const auto arg3 = ZkGF(a, 3);
    Draw_Line(arg0, arg1, arg2, arg3);
}

ZK_GRAPHICS_HANDLER(F_DrawLineWidth)
{
    BuiltinArgs<5> a(argc, args);
    const auto arg0 = ZkGF(a, 0);
    const auto arg1 = ZkGF(a, 1);
    const auto arg2 = ZkGF(a, 2);
    const auto arg3 = ZkGF(a, 3);
    const auto arg4 = ZkGF(a, 4);
    // The width keeps its last place, after the two end points.
    Draw_LineWidth(arg0, arg1, arg2, arg3, arg4);
}

ZK_GRAPHICS_HANDLER(F_DrawLineColour)
{
    BuiltinArgs<6> a(argc, args);
    const auto arg0 = ZkGF(a, 0);
    const auto arg1 = ZkGF(a, 1);
    const auto arg2 = ZkGF(a, 2);
    const auto arg3 = ZkGF(a, 3);
    const auto arg4 = Colour(a, 4);
    const auto arg5 = Colour(a, 5);
    // Both colours move to the front of the call, ahead of the coordinates. The order matters
    // because integers convert silently to float and back, so swapped arguments could still
    // compile.
    Draw_LineColour(arg4, arg5, arg0, arg1, arg2, arg3);
}

ZK_GRAPHICS_HANDLER(F_DrawLineWidthColour)
{
    BuiltinArgs<7> a(argc, args);
    const auto arg0 = ZkGF(a, 0);
    const auto arg1 = ZkGF(a, 1);
    const auto arg2 = ZkGF(a, 2);
    const auto arg3 = ZkGF(a, 3);
    const auto arg4 = ZkGF(a, 4);
    const auto arg5 = Colour(a, 5);
    const auto arg6 = Colour(a, 6);
    // Same reordering as in F_DrawLineColour, with the width staying at the end: colours 5 and 6,
    // the four coordinates, then argument 4.
    Draw_LineWidthColour(arg5, arg6, arg0, arg1, arg2, arg3, arg4);
}

ZK_GRAPHICS_HANDLER(F_DrawRectangle)
{
    BuiltinArgs<5> a(argc, args);
    const auto arg0 = ZkGF(a, 0);
    const auto arg1 = ZkGF(a, 1);
    const auto arg2 = ZkGF(a, 2);
    const auto arg3 = ZkGF(a, 3);
    const auto arg4 = ZkGB(a, 4);
    // The flag leads here but comes last in Draw_RectangleColour below, so the two calls cannot be
    // copied from one another.
    Draw_Rectangle(arg4, arg0, arg1, arg2, arg3);
}

ZK_GRAPHICS_HANDLER(F_DrawRectangleColour)
{
    BuiltinArgs<9> a(argc, args);
    const auto arg0 = ZkGF(a, 0);
    const auto arg1 = ZkGF(a, 1);
    const auto arg2 = ZkGF(a, 2);
    const auto arg3 = ZkGF(a, 3);
    const auto arg4 = Colour(a, 4);
    const auto arg5 = Colour(a, 5);
    const auto arg6 = Colour(a, 6);
    const auto arg7 = Colour(a, 7);
    const auto arg8 = ZkGB(a, 8);
    // Four colours first, in script order, then the four coordinates, then the flag.
    Draw_RectangleColour(arg4, arg5, arg6, arg7, arg0, arg1, arg2, arg3, arg8);
}

ZK_GRAPHICS_HANDLER(F_DrawRoundRect)
{
    BuiltinArgs<5> a(argc, args);
    const auto arg0 = ZkGF(a, 0);
    const auto arg1 = ZkGF(a, 1);
    const auto arg2 = ZkGF(a, 2);
    const auto arg3 = ZkGF(a, 3);
    const auto arg4 = ZkGB(a, 4);
    // The constant is passed twice because the drawer takes separate radii for the two axes; equal
    // values give evenly rounded corners.
    Draw_RoundRect(arg4, arg0, arg1, arg2, arg3, kRoundRectRadius, kRoundRectRadius);
}

// Registered with 5 arguments but reads 7.
ZK_GRAPHICS_HANDLER(F_DrawRoundRectExt)
{
    BuiltinArgs<7> a(argc, args);
    const auto arg0 = ZkGF(a, 0);
    const auto arg1 = ZkGF(a, 1);
    const auto arg2 = ZkGF(a, 2);
    const auto arg3 = ZkGF(a, 3);
    const auto arg4 = ZkGF(a, 4);
    const auto arg5 = ZkGF(a, 5);
    // Read through RealOutline, so any positive number counts, while F_DrawRoundRect reads its
    // flag with ZkGB.
    const auto arg6 = RealOutline(a, 6);
    Draw_RoundRect(arg6, arg0, arg1, arg2, arg3, arg4, arg5);
}

ZK_GRAPHICS_HANDLER(F_DrawRoundRectColour)
{
    BuiltinArgs<7> a(argc, args);
    const auto arg0 = ZkGF(a, 0);
    const auto arg1 = ZkGF(a, 1);
    const auto arg2 = ZkGF(a, 2);
    const auto arg3 = ZkGF(a, 3);
    const auto arg4 = Colour(a, 4);
    const auto arg5 = Colour(a, 5);
    const auto arg6 = ZkGB(a, 6);
    // Draw_RoundRectColour wants the two colours, the flag, the four coordinates and then the
    // radii, whereas Draw_RoundRect starts with the flag.
    Draw_RoundRectColour(arg4, arg5, arg6, arg0, arg1, arg2, arg3, kRoundRectRadius, kRoundRectRadius);
}

// Registered with 7 arguments but reads 9.
ZK_GRAPHICS_HANDLER(F_DrawRoundRectColourExt)
{
    BuiltinArgs<9> a(argc, args);
    const auto arg0 = ZkGF(a, 0);
    const auto arg1 = ZkGF(a, 1);
    const auto arg2 = ZkGF(a, 2);
    const auto arg3 = ZkGF(a, 3);
    const auto arg4 = ZkGF(a, 4);
    const auto arg5 = ZkGF(a, 5);
    // The radii occupy arguments 4 and 5, which pushes the colours to 6 and 7 and the flag to 8,
    // two places later than in F_DrawRoundRectColour.
    const auto arg6 = Colour(a, 6);
    const auto arg7 = Colour(a, 7);
    const auto arg8 = ZkGB(a, 8);
    Draw_RoundRectColour(arg6, arg7, arg8, arg0, arg1, arg2, arg3, arg4, arg5);
}

ZK_GRAPHICS_HANDLER(F_DrawTriangle)
{
    BuiltinArgs<7> a(argc, args);
    const auto arg0 = ZkGF(a, 0);
    const auto arg1 = ZkGF(a, 1);
    const auto arg2 = ZkGF(a, 2);
    const auto arg3 = ZkGF(a, 3);
    const auto arg4 = ZkGF(a, 4);
    const auto arg5 = ZkGF(a, 5);
    // The plain triangle uses the greater-than-0 rule, while the coloured one below reads its flag
    // with ZkGB.
    const auto arg6 = RealOutline(a, 6);
    Draw_Triangle(arg6, arg0, arg1, arg2, arg3, arg4, arg5);
}

ZK_GRAPHICS_HANDLER(F_DrawTriangleColour)
{
    BuiltinArgs<10> a(argc, args);
    const auto arg0 = ZkGF(a, 0);
    const auto arg1 = ZkGF(a, 1);
    const auto arg2 = ZkGF(a, 2);
    const auto arg3 = ZkGF(a, 3);
    const auto arg4 = ZkGF(a, 4);
    const auto arg5 = ZkGF(a, 5);
    const auto arg6 = Colour(a, 6);
    const auto arg7 = Colour(a, 7);
    const auto arg8 = Colour(a, 8);
    const auto arg9 = ZkGB(a, 9);
    // Three colours, one for each coordinate pair, then the flag, then the six coordinates.
    Draw_TriangleColour(arg6, arg7, arg8, arg9, arg0, arg1, arg2, arg3, arg4, arg5);
}

ZK_GRAPHICS_HANDLER(F_DrawCircle)
{
    BuiltinArgs<4> a(argc, args);
    const auto arg0 = ZkGF(a, 0);
    const auto arg1 = ZkGF(a, 1);
    const auto arg2 = ZkGF(a, 2);
    const auto arg3 = ZkGB(a, 3);
    // The flag moves from last in the script call to first in the drawer call, as it also does for
    // the plain ellipse.
    Draw_Circle(arg3, arg0, arg1, arg2);
}

ZK_GRAPHICS_HANDLER(F_DrawCircleColour)
{
    BuiltinArgs<6> a(argc, args);
    const auto arg0 = ZkGF(a, 0);
    const auto arg1 = ZkGF(a, 1);
    const auto arg2 = ZkGF(a, 2);
    const auto arg3 = Colour(a, 3);
    const auto arg4 = Colour(a, 4);
    const auto arg5 = ZkGB(a, 5);
    // Colours, then flag, then geometry; F_DrawEllipseColour uses the same layout with one more
    // coordinate.
    Draw_CircleColour(arg3, arg4, arg5, arg0, arg1, arg2);
}

ZK_GRAPHICS_HANDLER(F_DrawEllipse)
{
    BuiltinArgs<5> a(argc, args);
    const auto arg0 = ZkGF(a, 0);
    const auto arg1 = ZkGF(a, 1);
    const auto arg2 = ZkGF(a, 2);
    const auto arg3 = ZkGF(a, 3);
    const auto arg4 = ZkGB(a, 4);
    Draw_Ellipse(arg4, arg0, arg1, arg2, arg3);
}

ZK_GRAPHICS_HANDLER(F_DrawEllipseColour)
{
    BuiltinArgs<7> a(argc, args);
    const auto arg0 = ZkGF(a, 0);
    const auto arg1 = ZkGF(a, 1);
    const auto arg2 = ZkGF(a, 2);
    const auto arg3 = ZkGF(a, 3);
    const auto arg4 = Colour(a, 4);
    const auto arg5 = Colour(a, 5);
    const auto arg6 = ZkGB(a, 6);
    Draw_EllipseColour(arg4, arg5, arg6, arg0, arg1, arg2, arg3);
}

ZK_GRAPHICS_HANDLER(F_DrawArrow)
{
    BuiltinArgs<5> a(argc, args);
    const auto arg0 = ZkGF(a, 0);
    const auto arg1 = ZkGF(a, 1);
    const auto arg2 = ZkGF(a, 2);
    const auto arg3 = ZkGF(a, 3);
    const auto arg4 = ZkGF(a, 4);
    Draw_Arrow(arg0, arg1, arg2, arg3, arg4);
}

ZK_GRAPHICS_HANDLER(F_DrawButton)
{
    BuiltinArgs<5> a(argc, args);
    const auto arg0 = ZkGF(a, 0);
    const auto arg1 = ZkGF(a, 1);
    const auto arg2 = ZkGF(a, 2);
    const auto arg3 = ZkGF(a, 3);
    const auto arg4 = ZkGB(a, 4);
    // Unlike the rectangle, the button passes everything on in script order, flag last.
    Draw_Button(arg0, arg1, arg2, arg3, arg4);
}

ZK_GRAPHICS_HANDLER(F_DrawHealthBar)
{
    BuiltinArgs<11> a(argc, args);
    // The low and high colours are read ahead of arguments 0 to 5, so this handler does not read
    // in index order. They have names because each is used twice in the call below.
    const uint32_t low = Colour(a, 6);
    const uint32_t high = Colour(a, 7);
    const auto arg0 = ZkGF(a, 0);
    const auto arg1 = ZkGF(a, 1);
    const auto arg2 = ZkGF(a, 2);
    const auto arg3 = ZkGF(a, 3);
    const auto arg4 = ZkGF(a, 4);
    const auto arg5 = Colour(a, 5);
    // The only plain integer among the arguments; it must not be read with ZkGB like the two flags
    // after it.
    const auto arg8 = ZkGI32(a, 8);
    const auto arg9 = ZkGB(a, 9);
    const auto arg10 = ZkGB(a, 10);
    // The drawer takes four colours: argument 5, low, middle and high. Scripts supply no middle
    // colour, so it is derived here by merging low and high at one half.
    Draw_HealthBar(arg5, low, Colour_Merge(low, high, kHealthMiddle), high, arg0, arg1, arg2, arg3, arg4, arg8, arg9,
                   arg10);
}

ZK_GRAPHICS_HANDLER(F_DrawSetCirclePrecision)
{
    BuiltinArgs<1> a(argc, args);
    Draw_SetCirclePrecision(ZkGI32(a, 0));
}

ZK_GRAPHICS_HANDLER(F_DrawGetCirclePrecision)
{
    GraphicsBuiltin_SetReal(result, Draw_GetCirclePrecision());
}

// ---- Free-form primitives ---------------------------------------------------------------------

ZK_GRAPHICS_HANDLER(F_DrawPrimitiveBegin)
{
    BuiltinArgs<1> a(argc, args);
    // The -1 fills the texture place for a primitive without one; the textured form below passes
    // the script's value there.
    Draw_PrimitiveBegin(ZkGI32(a, 0), -1);
}

ZK_GRAPHICS_HANDLER(F_DrawPrimitiveBeginTexture)
{
    BuiltinArgs<2> a(argc, args);
    const int32_t kind = ZkGI32(a, 0);
    // The texture is read with ZkGNumberOrPtr, not with the ZkGI32 used for the kind, so that a
    // value other than a plain index can get through.
    Draw_PrimitiveBegin(kind, ZkGNumberOrPtr(a, 1));
}

// Vertex handlers keep nothing themselves; each passes one vertex to the drawer, so scripts call
// them between draw_primitive_begin and draw_primitive_end. This form supplies a position only,
// with no colour or alpha.
ZK_GRAPHICS_HANDLER(F_DrawVertex)
{
    BuiltinArgs<2> a(argc, args);
    const auto arg0 = ZkGF(a, 0);
    const auto arg1 = ZkGF(a, 1);
    Draw_Vertex(arg0, arg1);
}

ZK_GRAPHICS_HANDLER(F_DrawVertexColour)
{
    BuiltinArgs<4> a(argc, args);
    const auto arg0 = ZkGF(a, 0);
    const auto arg1 = ZkGF(a, 1);
    // The colour is followed by its own alpha as a float, so the colour's top byte is not used
    // here to carry it.
    const auto arg2 = Colour(a, 2);
    const auto arg3 = ZkGF(a, 3);
    Draw_VertexColour(arg0, arg1, arg2, arg3);
}

ZK_GRAPHICS_HANDLER(F_DrawVertexTexture)
{
    BuiltinArgs<4> a(argc, args);
    const auto arg0 = ZkGF(a, 0);
    const auto arg1 = ZkGF(a, 1);
    const auto arg2 = ZkGF(a, 2);
    const auto arg3 = ZkGF(a, 3);
    Draw_VertexTexture(arg0, arg1, arg2, arg3);
}

// Combines the two forms above: position, texture coordinates, then colour and alpha, all passed
// on in script order.
ZK_GRAPHICS_HANDLER(F_DrawVertexTextureColour)
{
    BuiltinArgs<6> a(argc, args);
    const auto arg0 = ZkGF(a, 0);
    const auto arg1 = ZkGF(a, 1);
    const auto arg2 = ZkGF(a, 2);
    const auto arg3 = ZkGF(a, 3);
    const auto arg4 = Colour(a, 4);
    const auto arg5 = ZkGF(a, 5);
    Draw_VertexTextureColour(arg0, arg1, arg2, arg3, arg4, arg5);
}

// Takes no arguments and ends the primitive that either begin handler started.
ZK_GRAPHICS_HANDLER(F_DrawPrimitiveEnd)
{
    Draw_PrimitiveEnd();
}

// ---- Paths and pixels -------------------------------------------------------------------------

ZK_GRAPHICS_HANDLER(F_DrawPath)
{
    BuiltinArgs<4> a(argc, args);
    const int32_t index = ZkGI32(a, 0);
    const float x = ZkGF(a, 1);
    const float y = ZkGF(a, 2);
    const bool absolute = ZkGB(a, 3);
    const CPathData* path = Path_Get(index);
    // The return is what keeps the null path away from the Draw call below, so it must stay even
    // though an error has been raised.
    if (path == nullptr)
    {
        RaiseRuntimeError("Trying to drawn non-existing path.");
        return;
    }
    // The flag goes first here although it is the script's last argument.
    path->Draw(absolute, x, y);
}

// The window pixel under a room point, through the view being drawn.
uint32_t PixelAtRoomPoint(const RValue* args)
{
    const float x = ZkGF(args, 0);
    const float y = ZkGF(args, 1);
    // Filled through pointers by the conversion below. They are integers because a pixel is read
    // at whole window positions, while the room point may be fractional.
    int32_t windowX = 0;
    int32_t windowY = 0;
    // Depends on the global current view, so the same room point can name different window pixels
    // as the room's views are drawn in turn.
    ViewPort_RoomToWindow(g_RoomCurrentView, &windowX, &windowY, x, y);
    return Gfx_ReadPixel(windowX, windowY);
}

ZK_GRAPHICS_HANDLER(F_DrawGetPixel)
{
    BuiltinArgs<2> a(argc, args);
    // Drops the alpha byte: a pixel of 0x80112233 is answered as 0x112233.
    GraphicsBuiltin_SetReal(result, PixelAtRoomPoint(a) & kRGBMask);
}

ZK_GRAPHICS_HANDLER(F_DrawGetPixelExt)
{
    // The full 32 bits are kept in this form. A pixel of 0x80112233 is answered as 2148606515,
    // which a double holds exactly; through a signed 32-bit value it would come out negative.
    BuiltinArgs<2> a(argc, args);
    // Unsigned: an alpha of 128 or more stays positive.
    GraphicsBuiltin_SetReal(result, static_cast<double>(PixelAtRoomPoint(a)));
}

// clang-format off
const BuiltinRow kPrimitiveRows[] = {
    {"make_colour_rgb", F_MakeColourRGB, 3, false, "make_color_rgb"},
    {"colour_get_red", F_ColourGetRed, 1, false, "color_get_red"},
    {"colour_get_green", F_ColourGetGreen, 1, false, "color_get_green"},
    {"colour_get_blue", F_ColourGetBlue, 1, false, "color_get_blue"},
    {"make_colour_hsv", F_MakeColourHSV, 3, false, "make_color_hsv"},
    {"colour_get_hue", F_ColourGetHue, 1, false, "color_get_hue"},
    {"colour_get_saturation", F_ColourGetSaturation, 1, false, "color_get_saturation"},
    {"colour_get_value", F_ColourGetValue, 1, false, "color_get_value"},
    {"merge_colour", F_MergeColour, 3, false, "merge_color"},
    {"draw_set_colour", F_DrawSetColour, 1, false, "draw_set_color"},
    {"draw_get_colour", F_DrawGetColour, 0, false, "draw_get_color"},
    {"draw_set_alpha", F_DrawSetAlpha, 1},
    {"draw_get_alpha", F_DrawGetAlpha, 0},
    {"draw_clear", F_DrawClear, 1},
    {"draw_clear_alpha", F_DrawClearAlpha, 2},
    {"draw_point", F_DrawPoint, 2},
    {"draw_point_colour", F_DrawPointColour, 3, false, "draw_point_color"},
    {"draw_line", F_DrawLine, 4},
    {"draw_line_width", F_DrawLineWidth, 5},
    {"draw_line_colour", F_DrawLineColour, 6, false, "draw_line_color"},
    {"draw_line_width_colour", F_DrawLineWidthColour, 7, false, "draw_line_width_color"},
    {"draw_rectangle", F_DrawRectangle, 5},
    {"draw_rectangle_colour", F_DrawRectangleColour, 9, false, "draw_rectangle_color"},
    {"draw_roundrect", F_DrawRoundRect, 5},
    {"draw_roundrect_ext", F_DrawRoundRectExt, 5},
    {"draw_roundrect_colour", F_DrawRoundRectColour, 7, false, "draw_roundrect_color"},
    {"draw_roundrect_colour_ext", F_DrawRoundRectColourExt, 7, false, "draw_roundrect_color_ext"},
    {"draw_triangle", F_DrawTriangle, 7},
    {"draw_triangle_colour", F_DrawTriangleColour, 10, false, "draw_triangle_color"},
    {"draw_circle", F_DrawCircle, 4},
    {"draw_circle_colour", F_DrawCircleColour, 6, false, "draw_circle_color"},
    {"draw_ellipse", F_DrawEllipse, 5},
    {"draw_ellipse_colour", F_DrawEllipseColour, 7, false, "draw_ellipse_color"},
    {"draw_arrow", F_DrawArrow, 5},
    {"draw_button", F_DrawButton, 5},
    {"draw_healthbar", F_DrawHealthBar, 11},
    {"draw_set_circle_precision", F_DrawSetCirclePrecision, 1},
    {"draw_get_circle_precision", F_DrawGetCirclePrecision, 0},
    {"draw_primitive_begin", F_DrawPrimitiveBegin, 1},
    {"draw_primitive_begin_texture", F_DrawPrimitiveBeginTexture, 2},
    {"draw_vertex", F_DrawVertex, 2},
    {"draw_vertex_colour", F_DrawVertexColour, 4, false, "draw_vertex_color"},
    {"draw_vertex_texture", F_DrawVertexTexture, 4},
    {"draw_vertex_texture_colour", F_DrawVertexTextureColour, 6, false, "draw_vertex_texture_color"},
    {"draw_primitive_end", F_DrawPrimitiveEnd, 0},
    {"draw_path", F_DrawPath, 4},
    {"draw_getpixel", F_DrawGetPixel, 2},
    {"draw_getpixel_ext", F_DrawGetPixelExt, 2},
};
// clang-format on

} // namespace

// Makes the table above known to the registry. A handler cannot be reached by name without a row
// there, and a row with a fifth field gives the same handler a second spelling.
void GraphicsPrimitives_RegisterBuiltins()
{
    Builtin_RegisterRows(kPrimitiveRows);
}
