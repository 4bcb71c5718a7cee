// Pointing cameras at room rectangles, and the cache of computed 2D camera
// states behind it.
#include "Files/Room/RoomViews.h"

#include "Files/Graphics/Camera.h"
#include "Files/Graphics/DrawingDepth.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics_API/CommonOpenGL/Matrices.h"
#include "Files/Run/Frame.h"

#include <cmath>

namespace
{

struct CacheEntry
{
    CViewCamera camera;
    int64_t stamp; // frame of the last use; kViewCameraCacheFree when unused
};

// Made on first use: the records hold script values, which must not be
// built before the value model is.
CacheEntry* Cache()
{
    static CacheEntry* entries = []
    {
        CacheEntry* made = new CacheEntry[kViewCameraCacheSize];
        for (int32_t i = 0; i < kViewCameraCacheSize; ++i)
            made[i].stamp = kViewCameraCacheFree;
        return made;
    }();
    return entries;
}

int64_t CurrentFrame()
{
    return g_FrameState.frameCount;
}

bool Near(float cached, float requested)
{
    return std::fabs(static_cast<double>(cached) - static_cast<double>(requested)) <= kViewCameraCacheTolerance;
}

// The first free entry, else the least recently used (lowest index first).
CacheEntry* EntryToReplace()
{
    CacheEntry* entries = Cache();
    CacheEntry* oldest = &entries[0];
    for (int32_t i = 0; i < kViewCameraCacheSize; ++i)
    {
        if (entries[i].stamp == kViewCameraCacheFree)
            return &entries[i];
        if (entries[i].stamp < oldest->stamp)
            oldest = &entries[i];
    }
    return oldest;
}

// Records the view area with the graphics layer (the 2D view record and its
// view bounds) while keeping the matrices the camera has just set.
void RecordViewArea(float x, float y, float width, float height, float angle)
{
    Matrix view;
    Matrix projection;
    Gfx_GetMatrix(kMatrixView, &view);
    Gfx_GetMatrix(kMatrixProjection, &projection);
    Gfx_SetViewMatrices2D(x, y, width, height, angle);
    Gfx_SetProjection2D(false);
    Gfx_SetMatrix(kMatrixView, &view);
    Gfx_SetMatrix(kMatrixProjection, &projection);
}

// A camera with a 3D set-up looks at the rectangle in perspective, from a
// distance of its width.
void SetPerspectiveArea(CViewCamera* camera, float x, float y, float width, float height, float angle)
{
    const float centreX = x + width / 2.0f;
    const float centreY = y + height / 2.0f;
    const float radians = -angle * kMatrixDegreesToRadians;
    const float eye[3] = {centreX, centreY, -width};
    const float target[3] = {centreX, centreY, 0.0f};
    const float up[3] = {std::sin(radians), std::cos(radians), 0.0f};
    Matrix view;
    Matrix projection;
    Matrix_BuildLookAt(&view, eye, target, up);
    Matrix_BuildPerspective(&projection, 1.0f, -(height / width), kViewPerspectiveNear, kViewPerspectiveFar);
    camera->SetViewMatrix(&view);
    camera->SetProjMatrix(&projection);
    camera->Apply();
    RecordViewArea(x, y, width, height, angle);
}

CacheEntry* FindEntry(float x, float y, float width, float height, float angle)
{
    CacheEntry* entries = Cache();
    for (int32_t i = 0; i < kViewCameraCacheSize; ++i)
    {
        CacheEntry& entry = entries[i];
        if (entry.stamp == kViewCameraCacheFree)
            continue;
        const CViewCamera& c = entry.camera;
        if (Near(c.GetViewHeight(), height) && Near(c.GetViewWidth(), width) && Near(c.GetViewX(), x) &&
            Near(c.GetViewY(), y) && Near(c.GetViewAngle(), angle))
            return &entry;
    }
    return nullptr;
}

} // namespace

CViewCamera* ViewCameraCache_Find(float x, float y, float width, float height, float angle)
{
    CacheEntry* entry = FindEntry(x, y, width, height, angle);
    return entry != nullptr ? &entry->camera : nullptr;
}

void ViewCameraCache_Store(const CViewCamera* camera)
{
    CacheEntry* entry = EntryToReplace();
    entry->camera.CopyState(camera);
    entry->stamp = CurrentFrame();
}

void ViewCameraCache_Clear()
{
    CacheEntry* entries = Cache();
    for (int32_t i = 0; i < kViewCameraCacheSize; ++i)
        entries[i].stamp = kViewCameraCacheFree;
}

int32_t ViewCameraCache_CountUsed()
{
    const CacheEntry* entries = Cache();
    int32_t used = 0;
    for (int32_t i = 0; i < kViewCameraCacheSize; ++i)
    {
        if (entries[i].stamp != kViewCameraCacheFree)
            ++used;
    }
    return used;
}

void Camera_SetViewArea(CViewCamera* camera, float x, float y, float width, float height, float angle)
{
    if (!camera->IsSimple2D())
    {
        SetPerspectiveArea(camera, x, y, width, height, angle);
        return;
    }
    CacheEntry* cached = FindEntry(x, y, width, height, angle);
    if (cached != nullptr)
    {
        cached->stamp = CurrentFrame();
        camera->CopyState(&cached->camera);
        camera->Apply();
        return;
    }
    camera->SetViewX(x);
    camera->SetViewY(y);
    camera->SetViewWidth(width);
    camera->SetViewHeight(height);
    camera->SetViewAngle(angle);
    camera->BuildOrthoMatrices(x + width / 2.0f, y + height / 2.0f);
    camera->Apply();
    ViewCameraCache_Store(camera);
}

void Camera_SetViewAreaChecked(CViewCamera* camera, float x, float y, float width, float height, float angle)
{
    if (camera != nullptr)
        Camera_SetViewArea(camera, x, y, width, height, angle);
}

void Camera_SetDefaultViewArea(float x, float y, float width, float height, float angle)
{
    Camera_SetViewAreaChecked(Camera_Get(g_DefaultCameraId), x, y, width, height, angle);
    g_CameraManager.SetActiveCamera(g_DefaultCameraId);
}
