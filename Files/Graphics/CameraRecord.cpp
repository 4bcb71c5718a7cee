// The camera record: its defaults, the matrices with their inverses and
// product, the orthographic and perspective builds, and applying a camera
// for drawing.
#include "Files/Graphics/Camera.h"

#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics_API/CommonOpenGL/Matrices.h"
#include "Files/Graphics_API/CommonOpenGL/RenderTarget.h"
#include "Files/Room/Room.h"

#include <algorithm>
#include <cmath>

namespace
{

// Off-diagonal entries of the projection's upper-left 3 x 3 block and its
// perspective term; all zero for a simple 2D camera, as are the view's
// entries [2] and [6] (no tilt out of the room plane).
constexpr int kSimple2DProjEntries[] = {1, 2, 4, 6, 8, 9, 11};
constexpr int kSimple2DViewEntries[] = {2, 6};

// Rows of the inverse view-projection that carry the clip-space x and y axes.
constexpr int kClipXRow = 0;
constexpr int kClipYRow = 4;
// Entries of the inverse view that hold the eye position.
constexpr int kEyeX = 12;
constexpr int kEyeY = 13;
constexpr int kEyeZ = 14;
// The projection column that turns y over for the screen.
constexpr int kProjYColumn = 1;

void Normalise(float v[3])
{
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length == 0.0f)
        return;
    for (int i = 0; i < 3; ++i)
        v[i] /= length;
}

void ViewColumn(const Matrix& view, int column, float out[3])
{
    out[0] = view.m[column];
    out[1] = view.m[kMatrixSize + column];
    out[2] = view.m[2 * kMatrixSize + column];
    Normalise(out);
}

// Length of the world difference between clip points +axis and -axis.
float AxisSpan(const Matrix& inverseViewProj, int row)
{
    const float* r = &inverseViewProj.m[row];
    return 2.0f * std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
}

// The graphics layer records its view area through the 2D view set-up; the
// camera's own matrices replace the 2D ones right after.
void RecordViewArea(float x, float y, float width, float height, float angle)
{
    Gfx_SetViewMatrices2D(x, y, width, height, angle);
    Gfx_SetProjection2D(false);
}

} // namespace

CViewCamera::CViewCamera()
    : m_proxy(nullptr), m_viewX(0.0f), m_viewY(0.0f), m_viewWidth(0.0f), m_viewHeight(0.0f), m_speedX(0.0f),
      m_speedY(0.0f), m_borderX(0.0f), m_borderY(0.0f), m_angle(0.0f), m_target(kCameraNone), m_id(kCameraNone),
      m_beginScript(RValue_MakeReal(kCameraNoScript)), m_endScript(RValue_MakeReal(kCameraNoScript)),
      m_updateScript(RValue_MakeReal(kCameraNoScript)), m_simple2D(true), m_dirty(false), m_roomCopy(false),
      m_kept(false)
{
    Matrix_BuildIdentity(&m_proj);
    m_view = m_proj;
    m_viewProj = m_proj;
    m_invProj = m_proj;
    m_invView = m_proj;
    m_invViewProj = m_proj;
}

CViewCamera::~CViewCamera()
{
    if (m_proxy != nullptr)
        m_proxy->Detach();
    m_proxy = nullptr;
    RValue* scripts[] = {&m_beginScript, &m_endScript, &m_updateScript};
    for (RValue* script : scripts)
    {
        RValue_DropRef(script);
        *script = RValue_MakeUndefined();
    }
}

// ---- Matrices ----------------------------------------------------------------------------

void CViewCamera::SetProjMatrix(const Matrix* matrix)
{
    m_proj = *matrix;
    m_invProj = *matrix;
    Matrix_Invert(&m_invProj);
    Matrix_Multiply(&m_viewProj, &m_view, &m_proj);
    m_invViewProj = m_viewProj;
    Matrix_Invert(&m_invViewProj);
    UpdateSimple2D();
}

void CViewCamera::SetViewMatrix(const Matrix* matrix)
{
    m_view = *matrix;
    m_invView = *matrix;
    Matrix_Invert(&m_invView);
    Matrix_Multiply(&m_viewProj, &m_view, &m_proj);
    m_invViewProj = m_viewProj;
    Matrix_Invert(&m_invViewProj);
    UpdateSimple2D();
}

void CViewCamera::UpdateSimple2D()
{
    bool simple = true;
    for (int entry : kSimple2DProjEntries)
        simple = simple && m_proj.m[entry] == 0.0f;
    for (int entry : kSimple2DViewEntries)
        simple = simple && m_view.m[entry] == 0.0f;
    m_simple2D = simple;
}

void CViewCamera::GetPosition(float out[3]) const
{
    out[0] = m_invView.m[kEyeX];
    out[1] = m_invView.m[kEyeY];
    out[2] = m_invView.m[kEyeZ];
}

void CViewCamera::GetLookDirection(float out[3]) const
{
    ViewColumn(m_view, 2, out);
}

void CViewCamera::GetUpDirection(float out[3]) const
{
    ViewColumn(m_view, 1, out);
}

void CViewCamera::GetRightDirection(float out[3]) const
{
    ViewColumn(m_view, 0, out);
}

void CViewCamera::BuildMatrices(float centreX, float centreY, bool perspective)
{
    const float radians = m_angle * kMatrixDegreesToRadians;
    const float eye[3] = {centreX, centreY, perspective ? -m_viewWidth : kCameraOrthoEyeZ};
    const float target[3] = {centreX, centreY, 0.0f};
    const float up[3] = {std::sin(-radians), std::cos(-radians), 0.0f};
    Matrix view;
    Matrix_BuildLookAt(&view, eye, target, up);
    SetViewMatrix(&view);
    Matrix projection;
    if (perspective)
        Matrix_BuildPerspective(&projection, 1.0f, -(m_viewHeight / m_viewWidth), kCameraPerspectiveNear, kCameraFar);
    else
        Matrix_BuildOrtho(&projection, m_viewWidth, m_viewHeight, kCameraOrthoNear, kCameraFar);
    SetProjMatrix(&projection);
    m_dirty = false;
}

void CViewCamera::BuildOrthoMatrices(float centreX, float centreY)
{
    BuildMatrices(centreX, centreY, false);
}

void CViewCamera::BuildPerspectiveMatrices(float centreX, float centreY)
{
    BuildMatrices(centreX, centreY, true);
}

void CViewCamera::RebuildMatrices()
{
    BuildMatrices(m_viewX + m_viewWidth / 2.0f, m_viewY + m_viewHeight / 2.0f, !IsOrthographic());
}

void CViewCamera::CopyState(const CViewCamera* source)
{
    m_proj = source->m_proj;
    m_view = source->m_view;
    m_viewProj = source->m_viewProj;
    m_invProj = source->m_invProj;
    m_invView = source->m_invView;
    m_invViewProj = source->m_invViewProj;
    m_viewX = source->m_viewX;
    m_viewY = source->m_viewY;
    m_viewWidth = source->m_viewWidth;
    m_viewHeight = source->m_viewHeight;
    m_angle = source->m_angle;
}

// ---- Applying ------------------------------------------------------------------------------

void CViewCamera::Apply()
{
    if (m_dirty)
        RebuildMatrices();

    float x = 0.0f;
    float y = 0.0f;
    float width = 1.0f;
    float height = 1.0f;
    float angle = 0.0f;
    if (!IsOrthographic())
    {
        const CRoomRecord* room = Room_Current();
        if (room != nullptr)
        {
            width = static_cast<float>(room->width);
            height = static_cast<float>(room->height);
        }
    }
    else
    {
        const Matrix& m = m_invViewProj;
        width = AxisSpan(m, kClipXRow);
        height = AxisSpan(m, kClipYRow);
        x = m_invView.m[kEyeX] - width / 2.0f;
        y = m_invView.m[kEyeY] - height / 2.0f;
        // A zero height has no direction to measure; such a view is unrotated.
        if (height != 0.0f)
        {
            float radians = std::acos(std::clamp(2.0f * m.m[kClipYRow + 1] / height, -1.0f, 1.0f));
            if (2.0f * m.m[kClipYRow] / height < 0.0f)
                radians = kCameraFullTurnRadians - radians;
            angle = radians / kCameraFullTurnRadians * kCameraFullTurnDegrees;
        }
    }
    RecordViewArea(x, y, width, height, angle);

    Matrix projection = m_proj;
    if (RenderTarget_GetOrientation() != kRenderTargetOrientationTexture)
    {
        for (int row = 0; row < kMatrixSize; ++row)
            projection.m[row * kMatrixSize + kProjYColumn] = -projection.m[row * kMatrixSize + kProjYColumn];
    }
    Gfx_SetMatrix(kMatrixView, &m_view);
    Gfx_SetMatrix(kMatrixProjection, &projection);
}
