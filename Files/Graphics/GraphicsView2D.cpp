// The 2D view: its view and projection matrices, its view bounds and the
// cull rectangle drawing tests against.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "Files/Graphics/Camera.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics_API/CommonOpenGL/GraphicsBackEnd.h"
#include "Files/Graphics_API/CommonOpenGL/Matrices.h"
#include "Files/Graphics_API/CommonOpenGL/RenderTarget.h"

namespace
{

// Below this (degrees) a view counts as unrotated.
constexpr float kUnrotatedAngle = 0.001f;
// The unrotated view bounds reach this far past the view on every side.
constexpr float kViewBoundsMargin = 0.999f;

// The setters for the view fill this state, and Gfx_UpdateCullRect derives the cull rectangle from
// it on demand. That rectangle depends on the view bounds and on the world matrix, and a change of
// the world matrix is not noticed here, so it has to be followed by Gfx_InvalidateCullRect.
struct GraphicsView2DState
{
    GfxView2D view = {};
    bool projection2D = false;
    float projectionNear = 0;
    float projectionFar = 0;
    GfxRect viewBounds = {};
    GfxRect cullRect = {};
    // Starts true so that the first Gfx_UpdateCullRect computes a rectangle instead of returning
    // the zeroed one.
    bool cullRectDirty = true;
};
GraphicsView2DState s_View2D;

// An inverse whose determinant overflowed or underflowed holds infinities or
// NaNs; such a matrix maps nothing back.
bool AllFinite(const Matrix& matrix)
{
    return std::all_of(std::begin(matrix.m), std::end(matrix.m), [](float x) { return std::isfinite(x); });
}

bool IsFiniteRect(const GfxRect& r)
{
    return std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right) && std::isfinite(r.bottom);
}

// Truncated towards zero; a value beyond float's integer range stays as it is.
float Whole(float value)
{
    return std::trunc(value);
}

} // namespace

void Gfx_SetViewBounds(float x, float y, float width, float height, float angle)
{
    GfxRect& bounds = s_View2D.viewBounds;
    // The angle is in degrees. Only this branch adds the margin; the rotated bounds below are the
    // exact enclosing box.
    if (std::fabs(angle) < kUnrotatedAngle)
    {
        bounds = {x - kViewBoundsMargin, y - kViewBoundsMargin, x + width + kViewBoundsMargin,
                  y + height + kViewBoundsMargin};
    }
    else
    {
        const float radians = angle * kMatrixDegreesToRadians;
        const float s = std::fabs(std::sin(radians));
        const float c = std::fabs(std::cos(radians));
        // Size of the upright box around the rotated view, kept on the same centre. A 100 by 50
        // view at (0, 0) turned by 90 degrees has s = 1 and c = 0, so the box is 50 by 100 and the
        // bounds run from (25, -25) to (75, 75).
        const float rotatedWidth = height * s + width * c;
        const float rotatedHeight = height * c + width * s;
        bounds = {x + (width - rotatedWidth) / 2, y + (height - rotatedHeight) / 2, x + (width + rotatedWidth) / 2,
                  y + (height + rotatedHeight) / 2};
    }
    Gfx_InvalidateCullRect();
}

void Gfx_SetViewMatrices2D(float x, float y, float width, float height, float angle)
{
    s_View2D.view = {x, y, width, height, angle};
    Gfx_SetViewBounds(x, y, width, height, angle);

    const float centreX = x + width / 2;
    const float centreY = y + height / 2;
    const float radians = angle * kMatrixDegreesToRadians;
    const float eye[3] = {centreX, centreY, kView2DEyeZ};
    const float target[3] = {centreX, centreY, 0.0f};
    // Eye and target differ only in z, so the rotation of the view comes entirely from tilting the
    // up vector; at angle 0 it is (0, 1, 0).
    const float up[3] = {std::sin(-radians), std::cos(-radians), 0.0f};
    Matrix view;
    Matrix_BuildLookAt(&view, eye, target, up);

    s_View2D.projection2D = true;
    s_View2D.projectionNear = kView2DNear;
    s_View2D.projectionFar = kView2DFar;
    // The orientation is read once and built into the projection, so a change of orientation needs
    // another call of this function to take effect.
    const float flip = static_cast<float>(RenderTarget_GetOrientation());
    Matrix projection;
    Matrix_BuildOrtho(&projection, width, -(height * flip), kView2DNear, kView2DFar);

    Gfx_SetMatrix(kMatrixView, &view);
    Gfx_SetMatrix(kMatrixProjection, &projection);
    Gfx_InvalidateCullRect();
}

const GfxView2D& Gfx_GetView2D()
{
    return s_View2D.view;
}

const GfxRect& Gfx_GetViewBounds()
{
    return s_View2D.viewBounds;
}

bool Gfx_IsProjection2D()
{
    return s_View2D.projection2D;
}

// Changes only the flag and the recorded depth range. The matrices, the view and its bounds stay,
// and turning 2D off keeps the last near and far values.
void Gfx_SetProjection2D(bool is2D)
{
    s_View2D.projection2D = is2D;
    if (is2D)
    {
        s_View2D.projectionNear = kView2DNear;
        s_View2D.projectionFar = kView2DFar;
    }
}

void Gfx_InvalidateCullRect()
{
    s_View2D.cullRectDirty = true;
}

// Returns a reference to the cached rectangle, whose contents change with a later recomputation.
const GfxRect& Gfx_UpdateCullRect()
{
    if (!s_View2D.cullRectDirty)
        return s_View2D.cullRect;
    s_View2D.cullRectDirty = false;
    Matrix world;
    Gfx_GetMatrix(kMatrixWorld, &world);
    s_View2D.cullRect = Gfx_CullRectOf(world);
    return s_View2D.cullRect;
}

// Carries the view bounds back through the inverse world matrix, so drawing can test untransformed
// coordinates. For a view of 0 to 640 the bounds are -0.999 to 640.999; a world matrix that moves
// by 100 in x gives -100.999 and 540.999, truncated to -100 and 540.
GfxRect Gfx_CullRectOf(const Matrix& world)
{
    const GfxRect& b = s_View2D.viewBounds;
    const GfxRect whole = {Whole(b.left), Whole(b.top), Whole(b.right), Whole(b.bottom)};
    Matrix inverse = world;
    // A world matrix without an inverse maps nothing back: cull against the
    // view bounds themselves.
    if (Matrix_Invert(&inverse) == 0 || !AllFinite(inverse))
        return whole;
    const float corners[4][2] = {{b.left, b.top}, {b.right, b.top}, {b.left, b.bottom}, {b.right, b.bottom}};
    GfxRect r = {};
    for (int i = 0; i < 4; ++i)
    {
        const float* m = inverse.m;
        const float tx = Whole(corners[i][0] * m[0] + corners[i][1] * m[4] + m[12]);
        const float ty = Whole(corners[i][0] * m[1] + corners[i][1] * m[5] + m[13]);
        if (i == 0)
        {
            r = {tx, ty, tx, ty};
            continue;
        }
        // All four corners are needed, because under rotation or mirroring any of them can become
        // the leftmost or topmost.
        r = {std::min(r.left, tx), std::min(r.top, ty), std::max(r.right, tx), std::max(r.bottom, ty)};
    }
    // A finite inverse can still overflow when multiplied by large bounds, hence the second check
    // on the result.
    return IsFiniteRect(r) ? r : whole;
}
