// The render-target stack behind surface_set_target / surface_reset_target.
//
// Setting a surface on slot 0 saves the viewport, the view (the active
// camera's, or the 2D view), the orthographic-2D flag and the four target
// slots in a stack entry, pushes the back end's framebuffer stack and points
// the view at the surface. Resetting pops the entry and, when the targets
// really change, the framebuffer, and puts the saved state back. Setting the
// surface that is already the target still pushes an entry (so every set has
// its reset) but costs no GL work; so does the matching reset.
#include "Files/Graphics/Surface.h"

#include <cstring>

#include "Files/Code/RuntimeError.h"
#include "Files/Graphics/DrawingDepth.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics_API/CommonOpenGL/GraphicsBackEnd.h"
#include "Files/Graphics_API/CommonOpenGL/RenderTarget.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Support/Support.h"

namespace
{

constexpr int32_t kNoSurface = -1;
constexpr int32_t kViewFields = 5;
constexpr int32_t kMatrixFloats = 16;

constexpr const char* kErrorTargetMissing = "Trying to set a surface target that does not exist.";
constexpr const char* kErrorStackFull =
    "Surface stack is full - ensure surface_reset_target() is called for each surface_set_target().";
constexpr const char* kErrorBackEndStackFull =
    "surface stack is full - ensure surface_reset_target() is called for each surface_set_target().";
constexpr const char* kErrorUnbalanced =
    "Unbalanced surface stack. you are trying to pop a surface that has not been set.";

struct SurfaceTargetState
{
    int32_t slots[kSurfaceTargetSlots];
    SurfaceStackEntry stack[kSurfaceStackSize];
    int32_t depth;
};

SurfaceTargetState s_Targets = {{kNoSurface, kNoSurface, kNoSurface, kNoSurface}, {}, 0};
SurfaceCameraServices s_Camera = {};

bool UsesCameras()
{
    return g_fNewerGameData;
}

// Fills the next entry with the state a reset must put back.
void SaveEntry(SurfaceStackEntry& entry)
{
    entry = {};
    const GfxViewport& viewport = Gfx_GetViewport();
    entry.viewport[0] = viewport.x;
    entry.viewport[1] = viewport.y;
    entry.viewport[2] = viewport.width;
    entry.viewport[3] = viewport.height;
    const bool fromCamera = UsesCameras() && s_Camera.getActiveCamera != nullptr &&
                            s_Camera.getActiveCamera(entry.view, entry.viewMatrix, entry.projMatrix);
    if (!fromCamera)
    {
        const GfxView2D& view = Gfx_GetView2D();
        const float fields[kViewFields] = {view.x, view.y, view.width, view.height, view.angle};
        std::memcpy(entry.view, fields, sizeof(fields));
    }
    entry.ortho2D = Gfx_IsOrtho2D() ? 1 : 0;
    std::memcpy(entry.targets, s_Targets.slots, sizeof(entry.targets));
}

void RestoreView(const SurfaceStackEntry& entry)
{
    Gfx_SetViewport(entry.viewport[0], entry.viewport[1], entry.viewport[2], entry.viewport[3]);
    if (UsesCameras() && s_Camera.restoreActiveCamera != nullptr)
        s_Camera.restoreActiveCamera(entry.view, entry.viewMatrix, entry.projMatrix);
    else
        Gfx_SetViewMatrices2D(entry.view[0], entry.view[1], entry.view[2], entry.view[3], entry.view[4]);
    Gfx_InvalidateCullRect();
}

void PointViewAt(int32_t width, int32_t height)
{
    Gfx_SetViewport(0, 0, width, height);
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    if (UsesCameras() && s_Camera.applyDefaultArea != nullptr)
        s_Camera.applyDefaultArea(0.0f, 0.0f, w, h, 0.0f);
    else
        Gfx_SetViewMatrices2D(0.0f, 0.0f, w, h, 0.0f);
}

bool SlotsEqual(const int32_t* a, const int32_t* b)
{
    return std::memcmp(a, b, sizeof(int32_t) * kSurfaceTargetSlots) == 0;
}

} // namespace

const SurfaceCameraServices& Surface_CameraServices()
{
    return s_Camera;
}

void Surface_SetCameraServices(const SurfaceCameraServices* services)
{
    s_Camera = services != nullptr ? *services : SurfaceCameraServices{};
}

bool Surface_SetTarget(int32_t slot, int32_t id)
{
    // Negative slots would index outside the slot table.
    if (slot < 0 || slot >= kSurfaceTargetSlots)
        return false;
    if (id != s_Targets.slots[slot])
    {
        if (!Gfx_IsReady())
            return false;
        VertexBatch_Flush();
    }
    const Surface* surface = Surface_Find(id);
    if (surface == nullptr)
    {
        RaiseRuntimeError("%s", kErrorTargetMissing);
        return false;
    }
    GPUTexture* texture = Texture_GetObject(surface->texture);
    if (texture == nullptr)
        return false;
    if (s_Targets.depth >= kSurfaceStackSize)
    {
        RaiseRuntimeError("%s", kErrorStackFull);
        return false;
    }
    if (slot != 0)
    {
        if (s_Targets.slots[slot] == id)
            return true;
        s_Targets.slots[slot] = id;
        return RenderTarget_SetColourTarget(slot, texture);
    }

    SaveEntry(s_Targets.stack[s_Targets.depth]);
    ++s_Targets.depth;
    if (s_Targets.slots[0] == id)
        return true;

    // A refused push or bind takes the entry back, so a failed set needs no
    // reset and the two stacks stay in step.
    if (!RenderTarget_Push())
    {
        --s_Targets.depth;
        RaiseRuntimeError("%s", kErrorBackEndStackFull);
        return false;
    }
    if (!RenderTarget_SetColourTarget(0, texture))
    {
        RenderTarget_Pop();
        --s_Targets.depth;
        return false;
    }
    PointViewAt(surface->width, surface->height);
    s_Targets.slots[0] = id;
    Gfx_InvalidateCullRect();
    return true;
}

bool Surface_ResetTarget()
{
    if (s_Targets.depth <= 0)
    {
        RaiseRuntimeError("%s", kErrorUnbalanced);
        return false;
    }
    const SurfaceStackEntry& entry = s_Targets.stack[s_Targets.depth - 1];
    const bool rebind = !SlotsEqual(entry.targets, s_Targets.slots);
    if (rebind)
    {
        if (!Gfx_IsReady())
            return false;
        VertexBatch_Flush();
        if (!RenderTarget_Pop())
            return false;
    }
    --s_Targets.depth;
    std::memcpy(s_Targets.slots, entry.targets, sizeof(s_Targets.slots));
    Gfx_SetOrtho2D(entry.ortho2D != 0);

    if (s_Targets.depth == 0 && s_Camera.isDrawingGUI != nullptr && s_Camera.isDrawingGUI())
    {
        if (s_Camera.guiBeginDraw != nullptr)
            s_Camera.guiBeginDraw();
        return true;
    }
    if (rebind)
        RestoreView(entry);
    return true;
}

int32_t Surface_GetTarget()
{
    return s_Targets.slots[0];
}

int32_t Surface_GetTargetExt(int32_t slot)
{
    if (slot < 0 || slot >= kSurfaceTargetSlots)
        return kNoSurface;
    return s_Targets.slots[slot];
}

bool Surface_IsInUse(int32_t id)
{
    for (int32_t slot = 0; slot < kSurfaceTargetSlots; ++slot)
    {
        if (s_Targets.slots[slot] == id)
            return true;
    }
    for (int32_t level = 0; level < s_Targets.depth; ++level)
    {
        for (int32_t slot = 0; slot < kSurfaceTargetSlots; ++slot)
        {
            if (s_Targets.stack[level].targets[slot] == id)
                return true;
        }
    }
    return false;
}

int32_t Surface_GetStackDepth()
{
    return s_Targets.depth;
}
