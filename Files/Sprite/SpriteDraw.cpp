// Drawing sprite frames: frame selection, the circle cull against the cached
// cull rectangle, and the hand-off to the textured-quad primitives (bitmap
// sprites) or to the vector, skeleton and nine-slice drawers (through the
// sprite services; a missing drawer draws nothing). A primitive that fails
// prints its numbered message and drawing goes on.
#include <algorithm>
#include <cmath>

#include "Files/Base/Console.h"
#include "Files/Code/Instance.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Debug/Profiler.h"
#include "Files/Debug/ProfilerPhases.h"
#include "Files/Graphics/Camera.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics/TexturedQuads.h"
#include "Files/Runner/GameData.h"
#include "Files/Sprite/Sprite.h"

namespace
{

// Used by Radians below; 90 degrees becomes about 1.5708.
constexpr float kDegreesToRadians = 3.1415927f / 180.0f;
// The simple forms draw with this colour and an alpha of 1, since they take neither from the
// caller.
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr const char* kNineSliceRefusal =
    "This function can't be used to draw sprites that have nine-slice drawing enabled";

// Opens a profiler block while the profiler runs and closes it on every way
// out.
class ProfilerBlock
{
  public:
    explicit ProfilerBlock(int32_t id)
    {
        const SpriteServices& services = Sprite_Services();
        // The three pointer tests come first so that profilerIsOn is called only when it exists.
        // The result is kept because the destructor must pop exactly when this constructor pushed,
        // even if the profiler is switched on or off during the draw.
        m_open = services.profilerIsOn != nullptr && services.profilerPush != nullptr &&
                 services.profilerPop != nullptr && services.profilerIsOn();
        if (m_open)
            services.profilerPush(kProfilerKindPhase, id, Profiler_PhaseName(id));
    }
    ~ProfilerBlock()
    {
        // Tests the remembered state and does not ask the profiler again; a true m_open also means
        // that profilerPop was found non-null.
        if (m_open)
            Sprite_Services().profilerPop();
    }
    // A copy would pop a second time for a single push.
    ProfilerBlock(const ProfilerBlock&) = delete;
    ProfilerBlock& operator=(const ProfilerBlock&) = delete;

  private:
    bool m_open;
};

// Raises the script error; returns only while errors are suppressed.
void RefuseNineSlice()
{
    // Since this call can return, each caller must return right after it, or the draw would go on
    // with a nine-slice sprite.
    RaiseRuntimeError("%s", kNineSliceRefusal);
}

// The textured-quad primitives take radians, while the vector, skeleton and nine-slice hooks are
// handed the angle in degrees, unconverted.
float Radians(float degrees)
{
    return degrees * kDegreesToRadians;
}

// The frame index of a real frame value already rounded (floor or
// truncation): its remainder by the count, made non-negative.
int32_t WrapFrameValue(const CSprite* sprite, double frame)
{
    // A NaN or infinite frame, or a count of 0, would give a NaN remainder, whose conversion to an
    // integer is undefined; such input selects frame 0.
    if (!std::isfinite(frame) || sprite->frameCount <= 0)
        return 0;
    // With 4 frames, 9 gives 1 and -1 gives -1, because fmod keeps the sign of the frame.
    double wrapped = std::fmod(frame, static_cast<double>(sprite->frameCount));
    // Moves a negative remainder up by one count, so -1 of 4 frames becomes 3, the last frame. A
    // frame of -4 leaves a zero remainder and stays at 0.
    if (wrapped < 0.0)
        wrapped += sprite->frameCount;
    return static_cast<int32_t>(wrapped);
}

// True when the draw at (x, y) with radius r lies outside the cull rectangle
// and no camera exception applies.
bool CulledBy(const GfxRect& rect, const CSprite* sprite, float x, float y, float radius)
{
    if (g_SpriteNoCull != 0 || sprite->spriteType == kSpriteTypeSkeleton)
        return false;
    // The circle is outside only when it lies wholly beyond one side. With a left edge of 0 and x
    // at -50, a radius of 40 is outside (50 > 40) and one of 60 is not. A circle that just touches
    // a side, or one near a corner, is still drawn.
    const bool outside =
        rect.top - y > radius || y - rect.bottom > radius || rect.left - x > radius || x - rect.right > radius;
    if (!outside)
        return false;
    // A perspective or tilted camera shows what the 2D cull rectangle misses.
    return !Camera_ActiveIsNot2D();
}

// Against the current cull rectangle.
bool Culled(const CSprite* sprite, float x, float y, float radius)
{
    // The same exemptions as in CulledBy, tested here first so that an exempt draw doesn't update
    // the cull rectangle.
    if (g_SpriteNoCull != 0 || sprite->spriteType == kSpriteTypeSkeleton)
        return false;
    return CulledBy(Gfx_UpdateCullRect(), sprite, x, y, radius);
}

void Report(int32_t number, const CSprite* sprite)
{
    // A null name must not reach the %s of the message, so it becomes an empty string.
    const char* name = sprite->name != nullptr ? sprite->name : "";
    if (number < 0)
        g_pConsole->Output("Error attempting to draw sprite %s\n", name);
    else
        g_pConsole->Output("Error attempting to draw sprite (%d) %s\n", static_cast<int>(number), name);
}

// The failure numbers of one operation: for the frame's entry and for its
// texture id (-1: the message without a number).
struct FailureNumbers
{
    int32_t entry;
    int32_t texture;
};

// The bitmap draw of SpriteDraw_Mapped: DrawBitmapExt at scale 1 and angle 0
// with the corners mapped.
void DrawBitmapMapped(CSprite* sprite, int32_t index, uint32_t colour, float x, float y, float alpha,
                      const QuadTransform& transform)
{
    const auto xOrigin = static_cast<float>(sprite->xOrigin);
    const auto yOrigin = static_cast<float>(sprite->yOrigin);
    // The rule of each two-way bitmap draw here: a sprite with a frame entry array draws through
    // its entries, and one without draws the texture of the frame directly. The index must already
    // be wrapped.
    if (sprite->frames != nullptr)
    {
        if (!TPE_DrawExtMapped(sprite->GetFrameEntry(index), colour, xOrigin, yOrigin, x, y, 1.0f, 1.0f, 0.0f, alpha,
                               transform))
            Report(-1, sprite);
    }
    else if (!Texture_DrawExtMapped(sprite->GetFrameTextureId(index), colour, xOrigin, yOrigin, x, y, 1.0f, 1.0f, 0.0f,
                                    alpha, transform))
        Report(-1, sprite);
}

// The plain bitmap draw of SpriteDraw and its instance form.
void DrawBitmapExt(CSprite* sprite, int32_t index, uint32_t colour, float x, float y, float xScale, float yScale,
                   float angle, float alpha, FailureNumbers numbers)
{
    const auto xOrigin = static_cast<float>(sprite->xOrigin);
    const auto yOrigin = static_cast<float>(sprite->yOrigin);
    if (sprite->frames != nullptr)
    {
        // The angle arrives in degrees and is converted only here, at the hand-off; callers must
        // not convert it beforehand.
        if (!TPE_DrawExt(sprite->GetFrameEntry(index), colour, xOrigin, yOrigin, x, y, xScale, yScale, Radians(angle),
                         alpha))
            Report(numbers.entry, sprite);
    }
    else if (!Texture_DrawExt(sprite->GetFrameTextureId(index), colour, xOrigin, yOrigin, x, y, xScale, yScale,
                              Radians(angle), alpha))
        Report(numbers.texture, sprite);
}

// The unscaled bitmap draw of the simple forms.
void DrawBitmapSimple(CSprite* sprite, int32_t index, float x, float y, FailureNumbers numbers)
{
    // The simple primitives take no origin, so it is subtracted here: x = 100 with an origin of 16
    // puts the left edge at 84. This works because nothing is scaled or rotated about the origin.
    const float left = x - static_cast<float>(sprite->xOrigin);
    const float top = y - static_cast<float>(sprite->yOrigin);
    if (sprite->frames != nullptr)
    {
        if (!TPE_Draw(sprite->GetFrameEntry(index), left, top))
            Report(numbers.entry, sprite);
    }
    else if (!Texture_Draw(sprite->GetFrameTextureId(index), left, top))
        Report(numbers.texture, sprite);
}

// The origin is a parameter and is not read from the sprite, because DrawStretched needs a zero
// origin to place the top left corner.
void DrawVector(CSprite* sprite, int32_t index, uint32_t colour, float xOrigin, float yOrigin, float x, float y,
                float xScale, float yScale, float angle, float alpha)
{
    if (Sprite_Services().drawVector != nullptr)
        Sprite_Services().drawVector(sprite, index, colour, xOrigin, yOrigin, x, y, xScale, yScale, angle, alpha);
}

// Takes the frame as a real number, so a fractional part reaches the hook; the bitmap and vector
// draws get a whole index.
void DrawSkeleton(CSprite* sprite, uint32_t colour, float frame, float x, float y, float xScale, float yScale,
                  float angle, float alpha)
{
    if (Sprite_Services().drawSkeleton != nullptr)
        Sprite_Services().drawSkeleton(sprite, colour, frame, x, y, xScale, yScale, angle, alpha);
}

// Width and height are the final drawn size, not scales. Only DrawStretched passes topLeft as
// true; the other callers pass false along with the plain draw position. The colour comes before
// the index here, the reverse of DrawVector.
void DrawNineSlice(CSprite* sprite, uint32_t colour, int32_t index, float x, float y, float width, float height,
                   float angle, float alpha, bool topLeft)
{
    if (Sprite_Services().drawNineSlice != nullptr)
        Sprite_Services().drawNineSlice(sprite, colour, index, x, y, width, height, angle, alpha, topLeft);
}

// The frame value of a skeleton draw; the hook owns its meaning.
float SkeletonFrame(CSprite* sprite, CInstance* instance, float frame)
{
    // Without the hook the caller's frame is used unchanged.
    if (Sprite_Services().skeletonFrameValue == nullptr)
        return frame;
    return Sprite_Services().skeletonFrameValue(sprite, instance, frame);
}

// The instance forms call this with the instance before a skeleton draw and with null after it;
// the two calls must stay paired.
void SetSkeletonInstance(CInstance* instance)
{
    if (Sprite_Services().setCurrentSkeletonInstance != nullptr)
        Sprite_Services().setCurrentSkeletonInstance(instance);
}

float LargerScale(float xScale, float yScale)
{
    // Absolute values keep the cull radius positive for mirrored sprites: scales of 0.5 and -3
    // give 3.
    return std::max(std::fabs(xScale), std::fabs(yScale));
}

// Draws nothing for frame counts of 0 or less, or for a negative frame of a
// sprite with a sequence.
bool NoFrame(const CSprite* sprite, double frame)
{
    // The null test must come first, as the others read the sprite. A negative frame without a
    // sequence passes and is later wrapped from the end.
    return sprite == nullptr || sprite->frameCount <= 0 || (sprite->sequence != nullptr && frame < 0.0);
}

// Covers the area with a grid of single vector draws. On a tiled axis the start is worked out
// relative to the area, moved back to the tile at or just before its edge, and then turned into an
// origin position again.
void DrawTiledVector(CSprite* sprite, int32_t index, bool horizontal, bool vertical, uint32_t colour, float x, float y,
                     float xScale, float yScale, float areaLeft, float areaTop, float areaWidth, float areaHeight,
                     float alpha)
{
    // The distance between neighbouring tiles must be positive, so a mirrored scale counts by its
    // size alone.
    const float tileWidth = static_cast<float>(sprite->width) * std::fabs(xScale);
    const float tileHeight = static_cast<float>(sprite->height) * std::fabs(yScale);
    float xShift = static_cast<float>(sprite->xOrigin) * xScale;
    float yShift = static_cast<float>(sprite->yOrigin) * yScale;
    // The shift is the distance from the drawn left edge to the origin. For a width of 32, an
    // origin of 8 and a scale of -1 it starts as -8 and becomes 24, since a mirrored tile reaches
    // 24 to the left of its origin.
    if (xShift < 0.0f)
        xShift += tileWidth;
    if (yShift < 0.0f)
        yShift += tileHeight;
    // On an axis that is not tiled the area plays no part, so its start is zeroed and drops out of
    // firstX.
    if (horizontal)
        x -= areaLeft;
    else
        areaLeft = 0.0f;
    if (vertical)
        y -= areaTop;
    else
        areaTop = 0.0f;
    // Only a tiled axis starts one tile before the area; along an axis that
    // is not tiled the single tile stays at the position asked for.
    float px = x - xShift;
    float py = y - yShift;
    if (horizontal && tileWidth > 0.0f)
    {
        // Brings the tile edge to the last one at or before the area's start. For a width of 32,
        // an edge at 70 leaves 6 and becomes -26; an edge exactly on the start stays at 0.
        px = PositiveFmod(px, tileWidth);
        if (px > 0.0f)
            px -= tileWidth;
    }
    if (vertical && tileHeight > 0.0f)
    {
        py = PositiveFmod(py, tileHeight);
        if (py > 0.0f)
            py -= tileHeight;
    }
    // Adding the shift turns the tile's edge back into its origin position, which is what the draw
    // expects. Without tiling the shift cancels out and firstX is the x asked for.
    const float firstX = areaLeft + xShift + px;
    const float firstY = areaTop + yShift + py;
    // One extra column makes up for the first tile starting before the area. For an area of 100
    // and tiles of 32 this gives 4 + 1 = 5 columns; from -26 they reach 134, while 4 would end at
    // 102 and fall short for a start below -28.
    const int32_t columns = horizontal ? static_cast<int32_t>(std::ceil(areaWidth / tileWidth)) + 1 : 1;
    const int32_t rows = vertical ? static_cast<int32_t>(std::ceil(areaHeight / tileHeight)) + 1 : 1;
    // A sufficiently negative area size gives a count of 0 or less and draws nothing.
    if (columns <= 0 || rows <= 0)
        return;
    const auto xOrigin = static_cast<float>(sprite->xOrigin);
    const auto yOrigin = static_cast<float>(sprite->yOrigin);
    for (int32_t row = 0; row < rows; row++)
        for (int32_t column = 0; column < columns; column++)
            DrawVector(sprite, index, colour, xOrigin, yOrigin, firstX + static_cast<float>(column) * tileWidth,
                       firstY + static_cast<float>(row) * tileHeight, xScale, yScale, 0.0f, alpha);
}

} // namespace

// ---- Instance-free forms ---------------------------------------------------------------

void SpriteDraw(CSprite* sprite, uint32_t colour, float frame, float x, float y, float xScale, float yScale,
                float angle, float alpha)
{
    // Tested before the profiler block, so a draw without a frame is not recorded.
    if (NoFrame(sprite, frame))
        return;
    ProfilerBlock block(kPhaseSpriteDraw);
    // Rounds down, so -0.5 becomes -1 and selects the last frame; the instance forms truncate and
    // would select frame 0.
    const int32_t index = WrapFrameValue(sprite, std::floor(static_cast<double>(frame)));
    // There is no instance in this form, so the hook is given null and must cope with it.
    const float skeletonFrame =
        sprite->spriteType == kSpriteTypeSkeleton ? SkeletonFrame(sprite, nullptr, frame) : frame;
    // The circle is centred on the draw position, so the angle doesn't matter to the test; only
    // the larger scale widens it.
    if (Culled(sprite, x, y, static_cast<float>(sprite->cullRadius) * LargerScale(xScale, yScale)))
        return;
    switch (sprite->spriteType)
    {
    case kSpriteTypeVector:
        DrawVector(sprite, index, colour, static_cast<float>(sprite->xOrigin), static_cast<float>(sprite->yOrigin), x,
                   y, xScale, yScale, angle, alpha);
        return;
    case kSpriteTypeSkeleton:
        DrawSkeleton(sprite, colour, skeletonFrame, x, y, xScale, yScale, angle, alpha);
        return;
    default:
        break;
    }
    // The nine-slice drawer takes a size, so the scales are multiplied in here: a width of 64 at
    // scale 2 becomes 128, and a mirrored scale gives a negative size.
    if (sprite->NineSliceEnabled())
        DrawNineSlice(sprite, colour, index, x, y, static_cast<float>(sprite->width) * xScale,
                      static_cast<float>(sprite->height) * yScale, angle, alpha, false);
    else
        DrawBitmapExt(sprite, index, colour, x, y, xScale, yScale, angle, alpha, {-1, -1});
}

// Returns false when this form cannot handle the sprite, with nothing drawn, so that the caller
// can choose another way. True means handled, which includes a missing frame, a culled draw and a
// primitive that failed and was reported.
bool SpriteDraw_Mapped(CSprite* sprite, uint32_t colour, float frame, float x, float y, float alpha,
                       const QuadTransform& transform, const GfxRect& cullRect)
{
    if (sprite == nullptr || sprite->spriteType != kSpriteTypeBitmap || sprite->NineSliceEnabled())
        return false;
    if (NoFrame(sprite, frame))
        return true;
    ProfilerBlock block(kPhaseSpriteDraw);
    const int32_t index = WrapFrameValue(sprite, std::floor(static_cast<double>(frame)));
    // Tests the position before mapping, with the unscaled radius, so cullRect must be given in
    // the same coordinates as x and y.
    if (!CulledBy(cullRect, sprite, x, y, static_cast<float>(sprite->cullRadius)))
        DrawBitmapMapped(sprite, index, colour, x, y, alpha, transform);
    return true;
}

void SpriteDrawSimple(CSprite* sprite, int32_t frame, float x, float y)
{
    if (NoFrame(sprite, frame))
        return;
    ProfilerBlock block(kPhaseSpriteDrawSimple);
    // The frame is already whole, so the sprite's own integer wrap is used in place of
    // WrapFrameValue.
    const int32_t index = sprite->WrapFrame(frame);
    if (Culled(sprite, x, y, static_cast<float>(sprite->cullRadius)))
        return;
    switch (sprite->spriteType)
    {
    case kSpriteTypeVector:
        DrawVector(sprite, index, kWhite, static_cast<float>(sprite->xOrigin), static_cast<float>(sprite->yOrigin), x,
                   y, 1.0f, 1.0f, 0.0f, 1.0f);
        return;
    case kSpriteTypeSkeleton:
        // Passes the wrapped index as the frame; the frame value hook takes no part in this form.
        DrawSkeleton(sprite, kWhite, static_cast<float>(index), x, y, 1.0f, 1.0f, 0.0f, 1.0f);
        return;
    default:
        break;
    }
    // In the bitmap branch a failed entry reports 7 and a failed texture 6;
    // SpriteDrawSimple_Instance uses 9 and 8 in the same way.
    if (sprite->NineSliceEnabled())
        DrawNineSlice(sprite, kWhite, index, x, y, static_cast<float>(sprite->width),
                      static_cast<float>(sprite->height), 0.0f, 1.0f, false);
    else
        DrawBitmapSimple(sprite, index, x, y, {7, 6});
}

// ---- Instance forms ----------------------------------------------------------------------

void SpriteDraw_Instance(CSprite* sprite, CInstance* instance)
{
    if (sprite == nullptr || instance == nullptr)
        return;
    const float x = instance->x;
    const float y = instance->y;
    const float xScale = instance->imageXScale;
    const float yScale = instance->imageYScale;
    // Culling comes before the image index, colour and angle are read, so an instance out of view
    // costs little.
    if (Culled(sprite, x, y, static_cast<float>(sprite->cullRadius) * LargerScale(xScale, yScale)))
        return;
    // Only the count is tested, not NoFrame: a negative image index of a sprite with a sequence is
    // wrapped here, not refused.
    if (sprite->frameCount <= 0)
        return;
    ProfilerBlock block(kPhaseSpriteDraw);
    const float imageIndex = instance->GetImageIndex();
    // Truncates towards zero: with 4 frames, -0.5 gives frame 0 and -1.5 gives -1, which wraps to
    // 3.
    const int32_t index = WrapFrameValue(sprite, std::trunc(static_cast<double>(imageIndex)));
    const uint32_t colour = instance->imageBlend;
    const float angle = instance->imageAngle;
    const float alpha = instance->imageAlpha;
    switch (sprite->spriteType)
    {
    case kSpriteTypeVector:
        DrawVector(sprite, index, colour, static_cast<float>(sprite->xOrigin), static_cast<float>(sprite->yOrigin), x,
                   y, xScale, yScale, angle, alpha);
        return;
    case kSpriteTypeSkeleton:
        // Set before the frame value is asked for, so that both the hook and the drawer run with
        // this instance current. It is cleared afterwards so that a later draw without an instance
        // doesn't find this one.
        SetSkeletonInstance(instance);
        DrawSkeleton(sprite, colour, SkeletonFrame(sprite, instance, imageIndex), x, y, xScale, yScale, angle, alpha);
        SetSkeletonInstance(nullptr);
        return;
    default:
        break;
    }
    if (sprite->NineSliceEnabled())
        DrawNineSlice(sprite, colour, index, x, y, static_cast<float>(sprite->width) * xScale,
                      static_cast<float>(sprite->height) * yScale, angle, alpha, false);
    else
        DrawBitmapExt(sprite, index, colour, x, y, xScale, yScale, angle, alpha, {3, 4});
}

void SpriteDrawSimple_Instance(CSprite* sprite, CInstance* instance)
{
    if (sprite == nullptr || instance == nullptr)
        return;
    const float x = instance->x;
    const float y = instance->y;
    // This form ignores the instance's scale, angle, blend and alpha, so the plain radius is the
    // right one.
    if (Culled(sprite, x, y, static_cast<float>(sprite->cullRadius)))
        return;
    if (sprite->frameCount <= 0)
        return;
    ProfilerBlock block(kPhaseSpriteDrawSimple);
    const float imageIndex = instance->GetImageIndex();
    const int32_t index = WrapFrameValue(sprite, std::trunc(static_cast<double>(imageIndex)));
    switch (sprite->spriteType)
    {
    case kSpriteTypeVector:
        DrawVector(sprite, index, kWhite, static_cast<float>(sprite->xOrigin), static_cast<float>(sprite->yOrigin), x,
                   y, 1.0f, 1.0f, 0.0f, 1.0f);
        return;
    case kSpriteTypeSkeleton:
        // The same set, draw and clear order as in SpriteDraw_Instance.
        SetSkeletonInstance(instance);
        DrawSkeleton(sprite, kWhite, SkeletonFrame(sprite, instance, imageIndex), x, y, 1.0f, 1.0f, 0.0f, 1.0f);
        SetSkeletonInstance(nullptr);
        return;
    default:
        break;
    }
    if (sprite->NineSliceEnabled())
    {
        // Wraps the real value first and cuts the fraction afterwards, which differs from index
        // for negative values: with 4 frames, -0.5 becomes 3.5 and selects frame 3, where index is
        // 0.
        const auto wrapped = static_cast<int32_t>(PositiveFmod(imageIndex, static_cast<float>(sprite->frameCount)));
        DrawNineSlice(sprite, kWhite, wrapped, x, y, static_cast<float>(sprite->width),
                      static_cast<float>(sprite->height), 0.0f, 1.0f, false);
    }
    else
        DrawBitmapSimple(sprite, index, x, y, {9, 8});
}

// ---- CSprite operations ---------------------------------------------------------------------

void CSprite::DrawPart(int32_t frame, uint32_t colour, float left, float top, float width, float height, float x,
                       float y, float xScale, float yScale, float alpha)
{
    // Other sprite types are skipped silently; only a nine-slice bitmap sprite raises an error.
    if (spriteType != kSpriteTypeBitmap || NoFrame(this, frame))
        return;
    if (NineSliceEnabled())
    {
        RefuseNineSlice();
        return;
    }
    const int32_t index = WrapFrame(frame);
    // The sprite's origin is not applied and there is no cull test, so x and y go to the primitive
    // as given.
    if (frames != nullptr)
    {
        if (!TPE_DrawPart(GetFrameEntry(index), colour, left, top, width, height, x, y, xScale, yScale, 0.0f, alpha))
            Report(12, this);
    }
    else if (!Texture_DrawPart(GetFrameTextureId(index), colour, left, top, width, height, x, y, xScale, yScale, 0.0f,
                               alpha))
        Report(13, this);
}

// Inside this method width and height are those of the drawn part and hide the sprite's fields of
// the same names.
void CSprite::DrawGeneral(int32_t frame, uint32_t colour1, uint32_t colour2, uint32_t colour3, uint32_t colour4,
                          float left, float top, float width, float height, float x, float y, float xScale,
                          float yScale, float angle, float alpha)
{
    if (spriteType != kSpriteTypeBitmap || NoFrame(this, frame))
        return;
    // The centre of the drawn part, and half its diagonal, at the larger
    // scale (signed, as the draw itself mirrors about (x, y)).
    const float scale = std::max(xScale, yScale);
    const float radians = Radians(angle);
    const float cosine = std::cos(radians);
    const float sine = std::sin(radians);
    // Half the width and half the height are turned by the angle and added to the corner (x, y). A
    // 100 by 50 part at scale 2 has its centre at (x + 100, y + 50) for angle 0 and at (x + 50, y
    // - 100) for 90 degrees.
    const float centreX = x + (width * cosine / 2.0f + height * sine / 2.0f) * scale;
    const float centreY = y - (width * sine / 2.0f - height * cosine / 2.0f) * scale;
    const float radius = std::sqrt(width * width + height * height) * scale / 2.0f;
    // Comes before the nine-slice test, so a culled draw of such a sprite raises no error.
    if (Culled(this, centreX, centreY, radius))
        return;
    if (NineSliceEnabled())
    {
        RefuseNineSlice();
        return;
    }
    const int32_t index = WrapFrame(frame);
    if (frames != nullptr)
    {
        // The fourth colour is the last argument, after alpha, and the angle is the value in
        // radians computed above.
        if (!TPE_DrawGeneral(GetFrameEntry(index), colour1, colour2, colour3, left, top, width, height, x, y, xScale,
                             yScale, radians, alpha, colour4))
            Report(14, this);
    }
    else if (!Texture_DrawGeneral(GetFrameTextureId(index), colour1, colour2, colour3, left, top, width, height, x, y,
                                  xScale, yScale, radians, alpha, colour4))
        Report(15, this);
}

void CSprite::DrawStretched(int32_t frame, uint32_t colour, float x, float y, float drawWidth, float drawHeight,
                            float alpha)
{
    // A target size of 0 or less draws nothing, so this form cannot mirror. The tests of the
    // sprite's own size protect the divisions below.
    if (NoFrame(this, frame) || drawWidth <= 0.0f || drawHeight <= 0.0f || width <= 0 || height <= 0)
        return;
    const int32_t index = WrapFrame(frame);
    // A 64 pixel wide sprite drawn 128 wide gets a scale of 2.
    const float xScale = drawWidth / static_cast<float>(width);
    const float yScale = drawHeight / static_cast<float>(height);
    if (spriteType == kSpriteTypeVector)
    {
        // The zero origin makes (x, y) the top left corner whatever origin the sprite has; the
        // bitmap draws below do the same.
        DrawVector(this, index, colour, 0.0f, 0.0f, x, y, xScale, yScale, 0.0f, alpha);
        return;
    }
    // A skeleton sprite has neither frames nor textures to stretch.
    if (spriteType != kSpriteTypeBitmap)
        return;
    if (NineSliceEnabled())
    {
        // Passes the target size itself and sets topLeft, to match the zero origin of the other
        // branches.
        DrawNineSlice(this, colour, index, x, y, drawWidth, drawHeight, 0.0f, alpha, true);
        return;
    }
    if (frames != nullptr)
    {
        if (!TPE_DrawExt(GetFrameEntry(index), colour, 0.0f, 0.0f, x, y, xScale, yScale, 0.0f, alpha))
            Report(10, this);
    }
    else if (!Texture_DrawExt(GetFrameTextureId(index), colour, 0.0f, 0.0f, x, y, xScale, yScale, 0.0f, alpha))
        Report(11, this);
}

void CSprite::DrawTiled(int32_t frame, bool horizontal, bool vertical, uint32_t colour, float x, float y, float xScale,
                        float yScale, float areaLeft, float areaTop, float areaWidth, float areaHeight, float alpha)
{
    if (NoFrame(this, frame))
        return;
    const int32_t index = WrapFrame(frame);
    if (spriteType == kSpriteTypeVector)
    {
        // A zero scale would make the tile size zero, and the tile counts are found by dividing by
        // it.
        if (xScale != 0.0f && yScale != 0.0f)
            DrawTiledVector(this, index, horizontal, vertical, colour, x, y, xScale, yScale, areaLeft, areaTop,
                            areaWidth, areaHeight, alpha);
        return;
    }
    if (spriteType != kSpriteTypeBitmap)
        return;
    if (NineSliceEnabled())
    {
        RefuseNineSlice();
        return;
    }
    // The local hides the field of the same name from its own initialiser onwards, so this-> is
    // required; without it the variable would be initialised from itself.
    const auto xOrigin = static_cast<float>(this->xOrigin);
    const auto yOrigin = static_cast<float>(this->yOrigin);
    if (frames != nullptr)
    {
        // The entry form tiles over the current view bounds, which is the
        // area every caller passes.
        if (!TPE_DrawTiled(GetFrameEntry(index), horizontal, vertical, colour, xOrigin, yOrigin, x, y, xScale, yScale,
                           alpha))
            Report(16, this);
    }
    else if (!Texture_DrawTiled(GetFrameTextureId(index), horizontal, vertical, colour, xOrigin, yOrigin, x, y, xScale,
                                yScale, areaLeft, areaTop, areaWidth, areaHeight, alpha))
        Report(17, this);
}

void CSprite::DrawPos(int32_t frame, uint32_t colour, float x1, float y1, float x2, float y2, float x3, float y3,
                      float x4, float y4, float alpha)
{
    if (NoFrame(this, frame))
        return;
    if (NineSliceEnabled())
    {
        RefuseNineSlice();
        return;
    }
    // Corner drawing exists here only for frame entries, so a sprite without them draws nothing
    // and reports nothing.
    if (frames == nullptr)
        return;
    // The four corners are final positions: origin, scale and the cull test take no part.
    if (!TPE_DrawCorners(GetFrameEntry(WrapFrame(frame)), colour, x1, y1, x2, y2, x3, y3, x4, y4, alpha))
        Report(5, this);
}

// ---- Colour helpers --------------------------------------------------------------------------

uint32_t Colour_SetAlpha(uint32_t colour, uint32_t alpha)
{
    // Replaces the top byte and keeps the lower three: 0xFF123456 with alpha 0x80 gives
    // 0x80123456. Bits of alpha above the lowest eight are shifted out.
    return (alpha << 24) | (colour & 0xFFFFFFu);
}

uint32_t Colour_Lerp(uint32_t a, uint32_t b, float amount)
{
    uint32_t result = 0;
    // Blends the three low bytes one at a time. The top byte of the result stays 0, so a caller
    // that needs alpha must add it, for example with Colour_SetAlpha.
    for (uint32_t shift = 0; shift <= 16; shift += 8)
    {
        const auto channelA = static_cast<float>((a >> shift) & 0xFFu);
        const auto channelB = static_cast<float>((b >> shift) & 0xFFu);
        // An amount of 0 gives a and 1 gives b; channels of 100 and 200 at 0.25 give 50 + 75 =
        // 125. The amount is expected to lie between 0 and 1, as nothing here clamps it.
        const auto value = static_cast<uint32_t>(std::lround(channelB * amount + channelA * (1.0f - amount)));
        // The mask keeps a channel from spilling into its neighbour.
        result |= (value & 0xFFu) << shift;
    }
    return result;
}
