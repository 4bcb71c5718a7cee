// Points, lines, triangles, rectangles, arrows, buttons and health bars.
#include "Files/Graphics/DrawPrimitives.h"

#include "Files/Graphics/DrawPrimitivesInternal.h"
#include "Files/Graphics/DrawingDepth.h"

#include <algorithm>
#include <cmath>

namespace
{

// Turns points, lines, triangles and rectangles into vertices written straight into the shared
// batch. The helpers ending in Words take finished colour words, alpha included; the public calls
// supply them from the draw colour or by putting the draw alpha on a colour argument. Arrows,
// buttons and health bars write no vertices themselves but are put together from those shapes, and
// their parts are submitted back to front. Wherever a reservation comes back null, that piece is
// skipped.
constexpr int kLineVertices = 2;
constexpr int kWideLineVertices = 4;
constexpr int kTriangleVertices = 3;
constexpr int kTriangleOutlineVertices = 4;
// The fifth vertex repeats the first. It closes the outline strip, and in the filled fan it only
// adds a triangle with no area.
constexpr int kRectangleVertices = 5;
constexpr int kRectangleCorners = 4;
constexpr uint32_t kButtonLight = 0xFFFFFFu;
constexpr uint32_t kButtonDark = 0x808080u;
constexpr float kButtonFaceInset = 2.0f;
constexpr uint32_t kBorderColour = 0x000000u;
constexpr float kHealthFull = 100.0f;
constexpr float kHealthHalf = 50.0f;
constexpr int32_t kHealthKeepRight = 1;
constexpr int32_t kHealthKeepTop = 2;
constexpr int32_t kHealthKeepBottom = 3;

bool IsWhole(float x)
{
    return std::floor(x) == x;
}

// Rectangle steps 2 and 3: corners ordered, a whole larger edge nudged in.
void OrderAndNudge(float* x1, float* y1, float* x2, float* y2)
{
    // Only coordinates are exchanged, not colours: the first colour goes to the corner with the
    // smallest x and y, whichever way round the corners were given.
    if (*x1 > *x2)
        std::swap(*x1, *x2);
    if (*y1 > *y2)
        std::swap(*y1, *y2);
    if (IsWhole(*x2))
        *x2 += kDrawPixelNudge;
    if (IsWhole(*y2))
        *y2 += kDrawPixelNudge;
}

// Colours are vertex words (alpha included) for (x1, y1), (x2, y1),
// (x2, y2), (x1, y2).
void RectangleWords(const uint32_t colours[4], float x1, float y1, float x2, float y2, bool outline)
{
    if (outline)
    {
        // Shifting all the corners takes whole coordinates off the pixel boundary, so at ordinary
        // sizes the nudge in OrderAndNudge finds nothing left to do.
        x1 += kDrawPixelNudge;
        y1 += kDrawPixelNudge;
        x2 += kDrawPixelNudge;
        y2 += kDrawPixelNudge;
    }
    else
    {
        // The far edge is extended so that the last pixel is covered: x from 10 to 20 becomes 10
        // to 21, then 21.01 after the nudge, which takes in pixels 10 to 20.
        x2 += kDrawPixelOffset;
        y2 += kDrawPixelOffset;
    }
    OrderAndNudge(&x1, &y1, &x2, &y2);
    const float xs[kRectangleVertices] = {x1, x2, x2, x1, x1};
    const float ys[kRectangleVertices] = {y1, y1, y2, y2, y1};
    const float z = Gfx_GetDepth();
    GPUTexture* white = Draw_WhiteTexture();
    auto* out = static_cast<TexturedVertex*>(VertexBatch_Reserve(
        outline ? kPrimitiveLineStrip : kPrimitiveTriangleFan, white, kVertexStrideTextured, kRectangleVertices));
    if (out == nullptr)
        return;
    // The remainder gives the closing vertex, number 4, the colour of corner 0.
    for (int i = 0; i < kRectangleVertices; ++i)
        Draw_PutTextured(&out[i], xs[i], ys[i], z, colours[i % kRectangleCorners]);
    if (!outline)
        return;
    // The strip leaves corner pixels unlit on some rasterisers.
    auto* points = static_cast<TexturedVertex*>(
        VertexBatch_Reserve(kPrimitivePointList, white, kVertexStrideTextured, kRectangleCorners));
    if (points == nullptr)
        return;
    // Four points, not five: repeating the first corner would blend it twice and show when the
    // colour is translucent.
    for (int i = 0; i < kRectangleCorners; ++i)
        Draw_PutTextured(&points[i], xs[i], ys[i], z, colours[i]);
}

void FlatRectangle(uint32_t colour, float x1, float y1, float x2, float y2, bool outline)
{
    const uint32_t word = DrawColour_WithDrawAlpha(colour);
    const uint32_t colours[kRectangleCorners] = {word, word, word, word};
    RectangleWords(colours, x1, y1, x2, y2, outline);
}

void LineWords(uint32_t word1, uint32_t word2, float x1, float y1, float x2, float y2)
{
    auto* out = static_cast<ColouredVertex*>(
        VertexBatch_Reserve(kPrimitiveLineList, Draw_WhiteTexture(), kVertexStrideColoured, kLineVertices));
    if (out == nullptr)
        return;
    const float z = Gfx_GetDepth();
    Draw_PutColoured(&out[0], x1 + kDrawPixelNudge, y1 + kDrawPixelNudge, z, word1);
    Draw_PutColoured(&out[1], x2 + kDrawPixelNudge, y2 + kDrawPixelNudge, z, word2);
}

void WideLineWords(uint32_t word1, uint32_t word2, float x1, float y1, float x2, float y2, float width)
{
    x1 += kDrawPixelNudge;
    y1 += kDrawPixelNudge;
    x2 += kDrawPixelNudge;
    y2 += kDrawPixelNudge;
    const float length = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
    // Coincident ends have no direction, and dividing by the zero length would give NaN corners,
    // so nothing is drawn.
    if (length == 0.0f)
        return;
    const float half = width / 2.0f;
    // The offset (-r, e) is perpendicular to the line and half the width long. For (0, 0) to (10,
    // 0) at width 4, r is 0 and e is 2, so the sides run 2 above and 2 below the line.
    const float r = (y2 - y1) * half / length;
    const float e = (x2 - x1) * half / length;
    auto* out = static_cast<ColouredVertex*>(
        VertexBatch_Reserve(kPrimitiveTriangleFan, Draw_WhiteTexture(), kVertexStrideColoured, kWideLineVertices));
    if (out == nullptr)
        return;
    const float z = Gfx_GetDepth();
    // The corners go round the quad: along one side, then back along the other. Any crossing order
    // would make the fan fold over itself. The ends are cut square at the end points, and each end
    // keeps its own colour.
    Draw_PutColoured(&out[0], x1 - r, y1 + e, z, word1);
    Draw_PutColoured(&out[1], x2 - r, y2 + e, z, word2);
    Draw_PutColoured(&out[2], x2 + r, y2 - e, z, word2);
    Draw_PutColoured(&out[3], x1 + r, y1 - e, z, word1);
}

void TriangleWords(const uint32_t words[3], bool outline, float x1, float y1, float x2, float y2, float x3, float y3)
{
    // The outline needs a fourth vertex, a copy of the first, to close the strip; the filled form
    // stops at three.
    const int count = outline ? kTriangleOutlineVertices : kTriangleVertices;
    auto* out = static_cast<TexturedVertex*>(VertexBatch_Reserve(
        outline ? kPrimitiveLineStrip : kPrimitiveTriangleList, Draw_WhiteTexture(), kVertexStrideTextured, count));
    if (out == nullptr)
        return;
    const float xs[kTriangleOutlineVertices] = {x1, x2, x3, x1};
    const float ys[kTriangleOutlineVertices] = {y1, y2, y3, y1};
    const float z = Gfx_GetDepth();
    for (int i = 0; i < count; ++i)
        Draw_PutTextured(&out[i], xs[i] + kDrawPixelNudge, ys[i] + kDrawPixelNudge, z, words[i % kTriangleVertices]);
}

} // namespace

void Draw_Point(float x, float y)
{
    // Unlike the other plain calls, this goes through the Colour form, which writes the draw alpha
    // into the top byte again.
    Draw_PointColour(Draw_GetColour(), x, y);
}

void Draw_PointColour(uint32_t colour, float x, float y)
{
    auto* out = static_cast<ColouredVertex*>(
        VertexBatch_Reserve(kPrimitivePointList, Draw_WhiteTexture(), kVertexStrideColoured, 1));
    if (out == nullptr)
        return;
    Draw_PutColoured(out, x + kDrawPixelNudge, y + kDrawPixelNudge, Gfx_GetDepth(), DrawColour_WithDrawAlpha(colour));
}

void Draw_Line(float x1, float y1, float x2, float y2)
{
    LineWords(Draw_GetColour(), Draw_GetColour(), x1, y1, x2, y2);
}

void Draw_LineColour(uint32_t colour1, uint32_t colour2, float x1, float y1, float x2, float y2)
{
    LineWords(DrawColour_WithDrawAlpha(colour1), DrawColour_WithDrawAlpha(colour2), x1, y1, x2, y2);
}

void Draw_LineWidth(float x1, float y1, float x2, float y2, float width)
{
    WideLineWords(Draw_GetColour(), Draw_GetColour(), x1, y1, x2, y2, width);
}

void Draw_LineWidthColour(uint32_t colour1, uint32_t colour2, float x1, float y1, float x2, float y2, float width)
{
    WideLineWords(DrawColour_WithDrawAlpha(colour1), DrawColour_WithDrawAlpha(colour2), x1, y1, x2, y2, width);
}

void Draw_Triangle(bool outline, float x1, float y1, float x2, float y2, float x3, float y3)
{
    const uint32_t word = Draw_GetColour();
    const uint32_t words[kTriangleVertices] = {word, word, word};
    TriangleWords(words, outline, x1, y1, x2, y2, x3, y3);
}

void Draw_TriangleColour(uint32_t colour1, uint32_t colour2, uint32_t colour3, bool outline, float x1, float y1,
                         float x2, float y2, float x3, float y3)
{
    const uint32_t words[kTriangleVertices] = {DrawColour_WithDrawAlpha(colour1), DrawColour_WithDrawAlpha(colour2),
                                               DrawColour_WithDrawAlpha(colour3)};
    TriangleWords(words, outline, x1, y1, x2, y2, x3, y3);
}

void Draw_Rectangle(bool outline, float x1, float y1, float x2, float y2)
{
    const uint32_t word = Draw_GetColour();
    const uint32_t colours[kRectangleCorners] = {word, word, word, word};
    RectangleWords(colours, x1, y1, x2, y2, outline);
}

void Draw_RectangleColour(uint32_t colour1, uint32_t colour2, uint32_t colour3, uint32_t colour4, float x1, float y1,
                          float x2, float y2, bool outline)
{
    const uint32_t colours[kRectangleCorners] = {DrawColour_WithDrawAlpha(colour1), DrawColour_WithDrawAlpha(colour2),
                                                 DrawColour_WithDrawAlpha(colour3), DrawColour_WithDrawAlpha(colour4)};
    RectangleWords(colours, x1, y1, x2, y2, outline);
}

void Draw_Arrow(float x1, float y1, float x2, float y2, float headSize)
{
    const float length = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
    // Guards the divisions below; an arrow without length draws neither line nor head.
    if (length == 0.0f)
        return;
    Draw_Line(x1, y1, x2, y2);
    // The head is never longer than the arrow itself.
    const float s = std::min(length, headSize);
    const float a = (x2 - x1) * s / length;
    const float b = (y2 - y1) * s / length;
    // The tip is the end point, and the base lies s back along the line, a third of s to each
    // side. For (0, 0) to (10, 0) with head size 6, the corners are (4, 2), (10, 0) and (4, -2).
    Draw_Triangle(false, x2 - a - b / 3.0f, y2 - b + a / 3.0f, x2, y2, x2 - a + b / 3.0f, y2 - b - a / 3.0f);
}

void Draw_Button(float x1, float y1, float x2, float y2, bool up)
{
    // Swapping the light and dark halves is all that tells a raised button from a pressed one.
    const uint32_t first = up ? kButtonLight : kButtonDark;
    const uint32_t second = up ? kButtonDark : kButtonLight;
    // The two triangles split the button along the diagonal from top right to bottom left, giving
    // one shade to the top and left rims and the other to the bottom and right.
    Draw_TriangleColour(first, first, first, false, x1, y1, x2, y1, x1, y2);
    Draw_TriangleColour(second, second, second, false, x1, y2, x2, y1, x2, y2);
    // Drawn last, over the triangles, so that only a thin rim of them still shows. The face takes
    // the current draw colour, which the caller sets beforehand.
    Draw_Rectangle(false, x1 + kButtonFaceInset, y1 + kButtonFaceInset, x2 - kButtonFaceInset, y2 - kButtonFaceInset);
}

void Draw_HealthBar(uint32_t back, uint32_t low, uint32_t middle, uint32_t high, float x1, float y1, float x2,
                    float y2, float amount, int32_t direction, bool showBack, bool showBorder)
{
    if (showBack)
    {
        FlatRectangle(back, x1, y1, x2, y2, false);
        // This border belongs to the background; without the background, only the bar itself can
        // get one.
        if (showBorder)
            FlatRectangle(kBorderColour, x1, y1, x2, y2, true);
    }
    // Written as a negated test so that NaN also draws no bar. It comes after the background, so
    // an empty bar still shows its back.
    if (!(amount > 0.0f))
        return;
    // Keeps the fraction and the blend amount at or below 1, so the bar cannot outgrow its
    // rectangle.
    amount = std::min(amount, kHealthFull);
    const float f = amount / kHealthFull;
    float left = x1;
    float top = y1;
    float right = x2;
    float bottom = y2;
    // One edge moves and the other three stay. With x from 0 to 200 and amount 25, keeping the
    // right edge gives 150 to 200, and the default gives 0 to 50.
    if (direction == kHealthKeepRight)
        left = x2 - (x2 - x1) * f;
    else if (direction == kHealthKeepTop)
        bottom = y1 + (y2 - y1) * f;
    else if (direction == kHealthKeepBottom)
        top = y2 - (y2 - y1) * f;
    else
        right = x1 + (x2 - x1) * f;
    // Two ramps that meet at the middle colour at 50: amount 75 is halfway from middle to high,
    // and 25 is halfway from low to middle.
    const uint32_t colour = amount > kHealthHalf ? Colour_Blend(middle, high, (amount - kHealthHalf) / kHealthHalf)
                                                 : Colour_Blend(low, middle, amount / kHealthHalf);
    FlatRectangle(colour, left, top, right, bottom, false);
    // Frames the filled part only, not the full rectangle, and follows the fill so that it stays
    // on top.
    if (showBorder)
        FlatRectangle(kBorderColour, left, top, right, bottom, true);
}
