// The GUI transform: the window-sized projection the GUI events draw with,
// the view matrix that maps GUI coordinates onto the shown part of the
// window, the GUI-space bounds the window covers, and the window-to-GUI map.
#include "Files/Room/RoomViews.h"

#include "Files/Graphics/Camera.h"
#include "Files/Graphics/Surface.h"
#include "Files/Graphics/ViewPort.h"
#include "Files/Graphics_API/CommonOpenGL/Matrices.h"
#include "Files/Graphics_API/CommonOpenGL/RenderTarget.h"
#include "Linux/X11Window.h"

#include <cmath>

namespace
{

constexpr int kScaleX = 0;
constexpr int kScaleY = 5;
constexpr int kTranslateX = 12;
constexpr int kTranslateY = 13;
constexpr int kTranslateZ = 14;

// One side of the GUI: its setting, else the application surface's, else
// the window's.
float GUISide(int32_t setting, int32_t surfaceSide, int32_t windowSide)
{
    if (setting >= 0)
        return static_cast<float>(setting);
    if (Surface_Exists(g_ApplicationSurface.id))
        return static_cast<float>(surfaceSide);
    return static_cast<float>(windowSide);
}

// A GUI side of no size cannot be stretched over the window: it maps 1:1.
float ScaleOf(float shown, float gui)
{
    return gui != 0.0f ? shown / gui : 1.0f;
}

float MaximiseOffset(float offset, float windowSide)
{
    const float centre = std::floor(windowSide / 2.0f);
    return offset == kGUIOffsetUnset ? -centre : offset - centre;
}

} // namespace

void GUI_ComputeMatrices(Matrix* matrix, Matrix* inverse, float scales[2], float offsets[2])
{
    const GUISettings& s = g_GUISettings;
    const float windowW = static_cast<float>(Window_GetWidth());
    const float windowH = static_cast<float>(Window_GetHeight());
    if (s.maximise)
    {
        offsets[0] = MaximiseOffset(s.offsetX, windowW);
        offsets[1] = MaximiseOffset(s.offsetY, windowH);
        scales[0] = s.scaleX;
        scales[1] = s.scaleY;
    }
    else
    {
        const int32_t surface = g_ApplicationSurface.id;
        const float gw = GUISide(s.width, Surface_GetWidth(surface), Window_GetWidth());
        const float gh = GUISide(s.height, Surface_GetHeight(surface), Window_GetHeight());
        int32_t l = 0, t = 0, r = 0, b = 0;
        AppSurface_GetDisplayRect(&l, &t, &r, &b);
        const float shownW = static_cast<float>(r - l);
        const float shownH = static_cast<float>(b - t);
        scales[0] = ScaleOf(shownW, gw);
        scales[1] = ScaleOf(shownH, gh);
        offsets[0] = -shownW / 2.0f;
        offsets[1] = -shownH / 2.0f;
    }
    Matrix_BuildIdentity(matrix);
    matrix->m[kScaleX] = scales[0];
    matrix->m[kScaleY] = scales[1];
    matrix->m[kTranslateX] = offsets[0];
    matrix->m[kTranslateY] = offsets[1];
    matrix->m[kTranslateZ] = kGUIDepth;
    *inverse = *matrix;
    if (Matrix_Invert(inverse) == 0)
        Matrix_BuildIdentity(inverse);
}

void GUI_SetupTransform()
{
    GUITransform& g = g_GUITransform;
    float scales[2];
    float offsets[2];
    GUI_ComputeMatrices(&g.view, &g.inverse, scales, offsets);
    g.scaleX = scales[0];
    g.scaleY = scales[1];
    g.offsetX = offsets[0];
    g.offsetY = offsets[1];
    Gfx_SetMatrix(kMatrixView, &g.view);

    // The view space of the GUI projection has its origin at the window's
    // centre, so a window pixel is first moved by half the window.
    const float halfW = static_cast<float>(Window_GetWidth()) / 2.0f;
    const float halfH = static_cast<float>(Window_GetHeight()) / 2.0f;
    Matrix toView;
    Matrix_BuildIdentity(&toView);
    toView.m[kTranslateX] = -halfW;
    toView.m[kTranslateY] = -halfH;
    Matrix_Multiply(&g.windowToGUI, &toView, &g.inverse);

    g.bounds.left = std::floor((-halfW - g.offsetX) / g.scaleX);
    g.bounds.right = std::ceil((halfW - g.offsetX) / g.scaleX);
    g.bounds.top = std::floor((-halfH - g.offsetY) / g.scaleY);
    g.bounds.bottom = std::ceil((halfH - g.offsetY) / g.scaleY);
    Gfx_SetViewBounds(g.bounds.left, g.bounds.top, g.bounds.right - g.bounds.left, g.bounds.bottom - g.bounds.top,
                      0.0f);
}

void GUI_BeginDraw()
{
    const int32_t width = Window_GetWidth();
    const int32_t height = Window_GetHeight();
    Gfx_SetViewport(0, 0, width, height);
    const float flip = static_cast<float>(RenderTarget_GetOrientation());
    Matrix projection;
    Matrix_BuildOrtho(&projection, static_cast<float>(width), -static_cast<float>(height) * flip, kGUINear, kGUIFar);
    Gfx_SetMatrix(kMatrixProjection, &projection);
    GUI_SetupTransform();
}
