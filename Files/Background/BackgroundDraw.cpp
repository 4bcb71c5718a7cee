// The drawing operations of a background: each goes through the page entry
// when the background has one, else through its own texture.
#include "Files/Background/Background.h"
#include "Files/Graphics/TexturedQuads.h"

namespace
{

// Draws a background whole, stretched, in part or tiled by choosing one of two parallel paths: the
// TPE_ calls when pageEntry is set, otherwise the Texture_ calls on the plain texture id. Angles
// arrive in degrees and are converted before that choice, so both paths get radians. DrawStretched
// turns a target size into scales and goes through DrawExt, while the other methods call the lower
// layer directly.
float ToRadians(float degrees)
{
    return degrees * kBackgroundPi / kBackgroundDegreesPerHalfTurn;
}

} // namespace

bool CBackgroundImage::Draw(float x, float y)
{
    if (pageEntry != nullptr)
        return TPE_Draw(pageEntry, x, y);
    return Texture_Draw(texture, x, y);
}

bool CBackgroundImage::DrawExt(uint32_t colour, float x, float y, float xScale, float yScale, float angle, float alpha)
{
    const float radians = ToRadians(angle);
    if (pageEntry != nullptr)
        return TPE_DrawExt(pageEntry, colour, 0.0f, 0.0f, x, y, xScale, yScale, radians, alpha);
    return Texture_DrawExt(texture, colour, 0.0f, 0.0f, x, y, xScale, yScale, radians, alpha);
}

bool CBackgroundImage::DrawStretched(uint32_t colour, float x, float y, float drawWidth, float drawHeight, float alpha)
{
    // The negated comparisons also reject NaN, which a `<= 0` test would let through. Checking
    // width and height keeps the divisions below from dividing by zero.
    if (!(drawWidth > 0.0f) || !(drawHeight > 0.0f) || width <= 0 || height <= 0)
        return false;
    // A 64 by 32 background drawn at 128 by 16 gets the scales 2.0 and 0.5.
    return DrawExt(colour, x, y, drawWidth / static_cast<float>(width), drawHeight / static_cast<float>(height), 0.0f,
                   alpha);
}

bool CBackgroundImage::DrawPart(uint32_t colour, float left, float top, float partWidth, float partHeight, float x,
                                float y, float xScale, float yScale, float alpha)
{
    if (pageEntry != nullptr)
        return TPE_DrawPart(pageEntry, colour, left, top, partWidth, partHeight, x, y, xScale, yScale, 0.0f, alpha);
    return Texture_DrawPart(texture, colour, left, top, partWidth, partHeight, x, y, xScale, yScale, 0.0f, alpha);
}

bool CBackgroundImage::DrawPartGeneral(float left, float top, float partWidth, float partHeight, float x, float y,
                                       float xScale, float yScale, float angle, uint32_t colour1, uint32_t colour2,
                                       uint32_t colour3, uint32_t colour4, float alpha)
{
    const float radians = ToRadians(angle);
    // In both calls colour4 goes last, after alpha, apart from the other three colours.
    if (pageEntry != nullptr)
        return TPE_DrawGeneral(pageEntry, colour1, colour2, colour3, left, top, partWidth, partHeight, x, y, xScale,
                               yScale, radians, alpha, colour4);
    return Texture_DrawGeneral(texture, colour1, colour2, colour3, left, top, partWidth, partHeight, x, y, xScale,
                               yScale, radians, alpha, colour4);
}

bool CBackgroundImage::DrawTiled(bool horizontal, bool vertical, uint32_t colour, float x, float y, float xScale,
                                 float yScale, float areaLeft, float areaTop, float areaWidth, float areaHeight,
                                 float alpha)
{
    // The area arguments reach only the texture path; the page entry call takes none.
    if (pageEntry != nullptr)
        return TPE_DrawTiled(pageEntry, horizontal, vertical, colour, 0.0f, 0.0f, x, y, xScale, yScale, alpha);
    return Texture_DrawTiled(texture, horizontal, vertical, colour, 0.0f, 0.0f, x, y, xScale, yScale, areaLeft, areaTop,
                             areaWidth, areaHeight, alpha);
}
