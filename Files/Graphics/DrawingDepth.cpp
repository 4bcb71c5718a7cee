// The drawing depth, the view set-ups, the world transforms and the
// world-matrix stack.
#include "Files/Graphics/DrawingDepth.h"

#include <cmath>

#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics_API/CommonOpenGL/Matrices.h"
#include "Files/Graphics_API/CommonOpenGL/RenderTarget.h"

namespace
{

// Keeps the depth, the orthographic flag and a fixed stack of saved world matrices in one static
// record; the current view, projection and world matrices live in the store behind Gfx_SetMatrix.
// The view set-ups build their matrices from a camera or a rectangle, and the world transforms
// build a local matrix that either replaces the stored world or is multiplied onto it. A push
// copies the stored world onto the stack and a pop writes it back, so a caller can change the
// world and undo it.
constexpr int kWorldStackTopIndex = kWorldStackSlots - 1;
constexpr int kWorldStackEmpty = -1;
constexpr int kVectorSize = 3;

struct DrawingState
{
    float depth;
    bool ortho2D;
    Matrix worldStack[kWorldStackSlots];
    int worldStackDepth; // index of the top slot; -1 when empty
};
// The stack index has to start at -1: a zeroed record would claim one saved matrix in slot 0.
DrawingState s_Drawing = {0.0f, false, {}, kWorldStackEmpty};

Matrix Identity()
{
    Matrix m;
    Matrix_BuildIdentity(&m);
    return m;
}

Matrix Translation(float x, float y, float z)
{
    Matrix m = Identity();
    // Points are row vectors, as Gfx_TransformByWorld multiplies them, so the offset sits in
    // elements 12 to 14.
    m.m[12] = x;
    m.m[13] = y;
    m.m[14] = z;
    return m;
}

Matrix Scaling(float x, float y, float z)
{
    Matrix m = Identity();
    m.m[0] = x;
    m.m[5] = y;
    m.m[10] = z;
    return m;
}

Matrix RotationAxis(float x, float y, float z, float angle)
{
    float axis[kVectorSize] = {x, y, z};
    Matrix m;
    // The angle is negated here for both the Set and the Add form, while BuildRotation hands its
    // angle on unchanged.
    Matrix_BuildRotationAxis(&m, axis, -angle);
    return m;
}

Matrix BuildRotation(void (*build)(Matrix*, float), float angle)
{
    Matrix m;
    build(&m, angle);
    return m;
}

void SetWorld(const Matrix& world)
{
    Gfx_SetMatrix(kMatrixWorld, &world);
    // The cull rectangle is computed under the world matrix, so without this mark culling would go
    // on using the old one.
    Gfx_InvalidateCullRect();
}

// The added transform applies after the current world: world x transform.
void AddWorld(const Matrix& transform)
{
    Matrix world;
    Gfx_GetMatrix(kMatrixWorld, &world);
    Matrix product;
    // The operand order matters: with a world that scales by 2 and an added translation of 10, x =
    // 1 becomes 1 * 2 + 10 = 12, not 22.
    Matrix_Multiply(&product, &world, &transform);
    SetWorld(product);
}

// Up vector of a 2D view rotated by `angle` degrees.
void UpFromAngle(float angle, float* up)
{
    const float radians = -angle * kMatrixDegreesToRadians;
    // An angle of 0 gives (0, 1, 0); 90 gives about (-1, 0, 0).
    up[0] = std::sin(radians);
    up[1] = std::cos(radians);
    up[2] = 0.0f;
}

void SetViewAndProjection(const Matrix& view, const Matrix& projection)
{
    Gfx_SetMatrix(kMatrixView, &view);
    Gfx_SetMatrix(kMatrixProjection, &projection);
    Gfx_InvalidateCullRect();
}

float Flip()
{
    return static_cast<float>(RenderTarget_GetOrientation());
}

} // namespace

uint8_t g_SpriteNoCull = 0;

// ---- Drawing depth ------------------------------------------------------------------------

void Gfx_SetDepth(float z)
{
    // A NaN compares false both ways and ends at the near limit.
    if (z > kDrawingDepthMax)
        z = kDrawingDepthMax;
    else if (!(z >= kDrawingDepthMin))
        z = kDrawingDepthMin;
    // The stored depth can differ from the argument: 20000 reads back as 16000.
    s_Drawing.depth = z;
}

float Gfx_GetDepth()
{
    return s_Drawing.depth;
}

// ---- View set-ups -------------------------------------------------------------------------

void Gfx_SetViewLookAt(const float* eye, const float* target, const float* up)
{
    // Only the view changes; the projection and both 2D flags stay as the last set-up left them.
    Matrix view;
    Matrix_BuildLookAt(&view, eye, target, up);
    Gfx_SetMatrix(kMatrixView, &view);
    Gfx_InvalidateCullRect();
}

void Gfx_SetViewPerspectiveFov(const float* eye, const float* target, const float* up, float fovDegrees, float aspect,
                               float zNear, float zFar)
{
    Matrix view;
    Matrix_BuildLookAt(&view, eye, target, up);
    const float flip = Flip();
    Matrix projection;
    // The flip goes into both arguments because the usual formula divides the y scale by the
    // aspect to get the x scale: a flip of -1 negates y and cancels out in x.
    Matrix_BuildPerspectiveFov(&projection, fovDegrees * kMatrixDegreesToRadians * flip, aspect * flip, zNear, zFar);
    SetViewAndProjection(view, projection);
    Gfx_SetProjection2D(false);
    Gfx_SetOrtho2D(false);
}

void Gfx_SetViewOrtho2D(float x, float y, float w, float h, float angle)
{
    // The eye is centred on the rectangle: (0, 0, 640, 480) puts it at (320, 240, -16000), which
    // leaves depth 0 midway through the view's range.
    const float eye[kVectorSize] = {x + w / 2.0f, y + h / 2.0f, kView2DEyeZ};
    const float target[kVectorSize] = {x + w / 2.0f, y + h / 2.0f, 0.0f};
    float up[kVectorSize];
    UpFromAngle(angle, up);
    Matrix view;
    Matrix_BuildLookAt(&view, eye, target, up);
    Matrix projection;
    Matrix_BuildOrtho(&projection, w, -(h * Flip()), kView2DNear, kView2DFar);
    SetViewAndProjection(view, projection);
    Gfx_SetProjection2D(true);
    Gfx_SetOrtho2D(true);
}

void Gfx_SetViewPerspective2D(float x, float y, float w, float h, float angle)
{
    // The eye stands back by the view's width so that the plane z = 0 fills the rectangle. For 640
    // x 480 the near plane at distance 1 is 1 x 0.75, which grows to 640 x 480 at distance 640.
    const float eye[kVectorSize] = {x + w / 2.0f, y + h / 2.0f, -w};
    const float target[kVectorSize] = {x + w / 2.0f, y + h / 2.0f, 0.0f};
    float up[kVectorSize];
    UpFromAngle(angle, up);
    Matrix view;
    Matrix_BuildLookAt(&view, eye, target, up);
    Matrix projection;
    Matrix_BuildPerspective(&projection, 1.0f, Flip() * h / w, kView2DNear, kView2DFar);
    SetViewAndProjection(view, projection);
    Gfx_SetProjection2D(false);
    Gfx_SetOrtho2D(false);
}

bool Gfx_IsOrtho2D()
{
    return s_Drawing.ortho2D;
}

void Gfx_SetOrtho2D(bool on)
{
    s_Drawing.ortho2D = on;
    g_SpriteNoCull = on ? 1 : 0;
}

// ---- World transforms ---------------------------------------------------------------------

void Gfx_SetWorldIdentity()
{
    SetWorld(Identity());
}

void Gfx_SetWorldTranslation(float x, float y, float z)
{
    SetWorld(Translation(x, y, z));
}

void Gfx_SetWorldScaling(float x, float y, float z)
{
    SetWorld(Scaling(x, y, z));
}

void Gfx_SetWorldRotationX(float angle)
{
    SetWorld(BuildRotation(Matrix_BuildRotationX, angle));
}

void Gfx_SetWorldRotationY(float angle)
{
    SetWorld(BuildRotation(Matrix_BuildRotationY, angle));
}

void Gfx_SetWorldRotationZ(float angle)
{
    SetWorld(BuildRotation(Matrix_BuildRotationZ, angle));
}

void Gfx_SetWorldRotationAxis(float x, float y, float z, float angle)
{
    SetWorld(RotationAxis(x, y, z, angle));
}

void Gfx_AddWorldTranslation(float x, float y, float z)
{
    AddWorld(Translation(x, y, z));
}

void Gfx_AddWorldScaling(float x, float y, float z)
{
    AddWorld(Scaling(x, y, z));
}

void Gfx_AddWorldRotationX(float angle)
{
    AddWorld(BuildRotation(Matrix_BuildRotationX, angle));
}

void Gfx_AddWorldRotationY(float angle)
{
    AddWorld(BuildRotation(Matrix_BuildRotationY, angle));
}

void Gfx_AddWorldRotationZ(float angle)
{
    AddWorld(BuildRotation(Matrix_BuildRotationZ, angle));
}

void Gfx_AddWorldRotationAxis(float x, float y, float z, float angle)
{
    AddWorld(RotationAxis(x, y, z, angle));
}

void Gfx_TransformByWorld(float* x, float* y, float* z)
{
    Matrix world;
    Gfx_GetMatrix(kMatrixWorld, &world);
    const float* m = world.m;
    // All three inputs are copied first, since each result needs them all and the outputs
    // overwrite them.
    const float inX = *x;
    const float inY = *y;
    const float inZ = *z;
    *x = inX * m[0] + inY * m[4] + inZ * m[8] + m[12];
    *y = inX * m[1] + inY * m[5] + inZ * m[9] + m[13];
    *z = inX * m[2] + inY * m[6] + inZ * m[10] + m[14];
}

// ---- World-matrix stack -------------------------------------------------------------------

void Gfx_WorldStackClear()
{
    // Only the index is reset; the current world matrix stays as it is.
    s_Drawing.worldStackDepth = kWorldStackEmpty;
}

bool Gfx_WorldStackIsEmpty()
{
    return s_Drawing.worldStackDepth == kWorldStackEmpty;
}

bool Gfx_WorldStackPush()
{
    // With 51 slots the last index is 50, so the 52nd push in a row is refused.
    if (s_Drawing.worldStackDepth >= kWorldStackTopIndex)
        return false;
    // The index moves first, so the first push goes from -1 to slot 0.
    ++s_Drawing.worldStackDepth;
    Gfx_GetMatrix(kMatrixWorld, &s_Drawing.worldStack[s_Drawing.worldStackDepth]);
    return true;
}

bool Gfx_WorldStackPop()
{
    if (Gfx_WorldStackIsEmpty())
        return false;
    SetWorld(s_Drawing.worldStack[s_Drawing.worldStackDepth]);
    --s_Drawing.worldStackDepth;
    return true;
}

bool Gfx_WorldStackTop()
{
    if (Gfx_WorldStackIsEmpty())
        return false;
    Gfx_SetMatrix(kMatrixWorld, &s_Drawing.worldStack[s_Drawing.worldStackDepth]);
    return true;
}

bool Gfx_WorldStackDiscard()
{
    if (Gfx_WorldStackIsEmpty())
        return false;
    // The current world matrix is left alone, which keeps changes made since the push.
    --s_Drawing.worldStackDepth;
    return true;
}
