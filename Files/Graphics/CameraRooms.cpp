// Cameras and rooms: the cameras the room loader makes from views, the
// clones a live room takes, the script instance, room start and end, the
// default camera, and the hooks through which the rooms, the room
// transitions, the game-data load and the graphics layer reach the table.
#include "Files/Graphics/Camera.h"

#include "Files/Code/GC.h"
#include "Files/Code/Instance.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Runner/GameData.h"

#include <cstring>

// ---- Cameras of rooms --------------------------------------------------------------------

CViewCamera* CViewCameraManager::CreateCameraFromView(const RoomView* view)
{
    // A null view yields no camera, which Camera_FromRoomView reports as kCameraNone.
    if (view == nullptr)
        return nullptr;
    CViewCamera* camera = CreateCamera();
    if (camera == nullptr)
        return nullptr;
    camera->SetViewX(view->viewX);
    camera->SetViewY(view->viewY);
    camera->SetViewWidth(view->viewWidth);
    camera->SetViewHeight(view->viewHeight);
    camera->SetSpeedX(static_cast<float>(view->speedH));
    camera->SetSpeedY(static_cast<float>(view->speedV));
    camera->SetBorderX(static_cast<float>(view->borderH));
    camera->SetBorderY(static_cast<float>(view->borderV));
    camera->SetTarget(view->followedObject);
    camera->SetViewAngle(0.0f);
    // The matrices are built around the middle of the view, not its corner: a view at (100, 50) of
    // 640 x 480 gives the centre (420, 290). Dividing by 2.0f keeps the half of an odd size.
    camera->BuildOrthoMatrices(view->viewX + view->viewWidth / 2.0f, view->viewY + view->viewHeight / 2.0f);
    return camera;
}

CViewCamera* CViewCameraManager::CloneCamera(int32_t id)
{
    const CViewCamera* source = FindCamera(id);
    if (source == nullptr)
        return nullptr;
    CViewCamera* camera = CreateCamera();
    if (camera == nullptr)
        return nullptr;
    camera->SetViewX(source->GetViewX());
    camera->SetViewY(source->GetViewY());
    camera->SetViewWidth(source->GetViewWidth());
    camera->SetViewHeight(source->GetViewHeight());
    camera->SetSpeedX(source->GetSpeedX());
    camera->SetSpeedY(source->GetSpeedY());
    camera->SetBorderX(source->GetBorderX());
    camera->SetBorderY(source->GetBorderY());
    camera->SetViewAngle(source->GetViewAngle());
    camera->SetTarget(source->GetTarget());
    // The script setters go through SetScript, so a clone that takes over a method gets a
    // collector proxy of its own and does not depend on the source staying alive.
    camera->SetBeginScript(source->GetBeginScript());
    camera->SetEndScript(source->GetEndScript());
    camera->SetUpdateScript(source->GetUpdateScript());
    // The matrices are copied as they stand instead of being built from the view area, so a source
    // whose matrices were set directly is cloned faithfully.
    Matrix matrix;
    source->GetViewMatrix(&matrix);
    camera->SetViewMatrix(&matrix);
    source->GetProjMatrix(&matrix);
    camera->SetProjMatrix(&matrix);
    // This mark is what lets RoomEnd destroy the clone; a camera without it outlives the room.
    camera->SetRoomCopy(true);
    camera->SetKept(source->IsKept());
    return camera;
}

// ---- Room start and end ------------------------------------------------------------------

void CViewCameraManager::DropScriptInstance()
{
    // The member is cleared before the instance is let go, so nothing can fetch a pointer to it
    // from the manager while it is being released.
    CInstance* instance = m_scriptInstance;
    m_scriptInstance = nullptr;
    if (instance == nullptr)
        return;
    // With the collector on, losing the root is enough: the instance is freed in a later
    // collection.
    GC_RemoveRoot(instance);
    // With the collector off nothing else would ever free it.
    if (!GC_IsEnabled())
        delete instance;
}

void CViewCameraManager::RoomStart()
{
    // An instance left from an earlier start is reused, so repeated starts without a RoomEnd
    // between them neither leak one nor add a second root.
    if (m_scriptInstance == nullptr)
    {
        m_scriptInstance = CInstance_New(0, Object_InternalIndex(), false, 0.0f, 0.0f);
        // The manager's plain pointer does not keep the instance alive, so it is rooted here;
        // DropScriptInstance removes the root again.
        if (m_scriptInstance != nullptr)
            GC_AddRoot(m_scriptInstance);
    }
    // The view slots are refreshed only when there is a current room to take them from.
    if (Room_Current() != nullptr)
        RefreshViewSlots();
}

void CViewCameraManager::RoomEnd()
{
    DropScriptInstance();
    // The sweep begins at the first dynamic slot, or at slot 0 while that is still negative.
    // Within it only room copies that are not kept are destroyed, so cameras made by other means
    // stay.
    for (int32_t slot = m_firstDynamicSlot < 0 ? 0 : m_firstDynamicSlot; slot < m_capacity; ++slot)
    {
        const CViewCamera* camera = m_cameras[slot];
        if (camera != nullptr && camera->IsRoomCopy() && !camera->IsKept())
            DestroyCamera(camera->GetId());
    }
    // The view slots are plain pointers and may name cameras destroyed just above, so all are
    // emptied; RefreshViewSlots fills them at the next room start.
    for (CViewCamera*& viewSlot : m_viewSlots)
        viewSlot = nullptr;
}

void Camera_CreateDefault()
{
    const CViewCamera* camera = g_CameraManager.CreateCamera();
    // A failed creation is recorded as kCameraNone, so an id from an earlier default camera never
    // lingers.
    g_DefaultCameraId = camera != nullptr ? camera->GetId() : kCameraNone;
}

// ---- Hooks of the graphics layer ---------------------------------------------------------------

namespace
{

CViewCamera* CurrentCamera(int32_t id)
{
    // Matrices are rebuilt lazily: a dirty camera is brought up to date here, just before the
    // hooks below read its combined matrices. An unknown id gives null.
    CViewCamera* camera = Camera_Get(id);
    if (camera != nullptr && camera->IsDirty())
        camera->RebuildMatrices();
    return camera;
}

} // namespace

bool Camera_InvViewProjOf(int32_t id, float out[16])
{
    const CViewCamera* camera = CurrentCamera(id);
    // On failure out is left untouched, so the caller must look at the result before using it.
    if (camera == nullptr)
        return false;
    Matrix matrix;
    camera->GetInvViewProjMatrix(&matrix);
    std::memcpy(out, matrix.m, sizeof(matrix.m));
    return true;
}

bool Camera_ViewProjOf(int32_t id, float out[16])
{
    const CViewCamera* camera = CurrentCamera(id);
    if (camera == nullptr)
        return false;
    Matrix matrix;
    camera->GetViewProjMatrix(&matrix);
    std::memcpy(out, matrix.m, sizeof(matrix.m));
    return true;
}

bool Camera_ActiveIsNot2D()
{
    const CViewCamera* camera = g_CameraManager.GetActiveCamera();
    // False also covers older game data and the case of no active camera, so callers need no
    // checks of their own.
    return GameData_IsMajorVersion2() && camera != nullptr && !camera->IsSimple2D();
}

bool Camera_GetActiveState(float view[5], float viewMatrix[16], float projMatrix[16])
{
    const CViewCamera* camera = g_CameraManager.GetActiveCamera();
    if (camera == nullptr)
        return false;
    // The order is part of the contract with the caller: x, y, width, height, then the angle.
    // Nothing is written to any of the three arrays when there is no active camera.
    const float area[5] = {camera->GetViewX(), camera->GetViewY(), camera->GetViewWidth(), camera->GetViewHeight(),
                           camera->GetViewAngle()};
    std::memcpy(view, area, sizeof(area));
    Matrix matrix;
    camera->GetViewMatrix(&matrix);
    std::memcpy(viewMatrix, matrix.m, sizeof(matrix.m));
    camera->GetProjMatrix(&matrix);
    std::memcpy(projMatrix, matrix.m, sizeof(matrix.m));
    return true;
}

// ---- What the rooms and the room transitions ask of the cameras ----------------------------

int32_t Camera_FromRoomView(const RoomView* view)
{
    const CViewCamera* camera = g_CameraManager.CreateCameraFromView(view);
    return camera != nullptr ? camera->GetId() : kCameraNone;
}

int32_t Camera_CloneForRoom(int32_t id)
{
    const CViewCamera* camera = g_CameraManager.CloneCamera(id);
    return camera != nullptr ? camera->GetId() : kCameraNone;
}

// The loader's cameras come first; later searches for a free slot start at
// the last of them.
void Camera_SetFirstDynamicSlot()
{
    // This has to run after the loader has made its cameras and before a room clones any, since
    // the cached index is taken as it is at this moment.
    g_CameraManager.SetFirstDynamicSlot(g_CameraManager.GetCachedIndex());
}

// The ending room's view cameras stay when the room is persistent; with the
// layer system on, the room's other copies go.
void Camera_RoomEnd(CRoom* handle)
{
    const CRoomRecord* room = Room_FromHandle(handle);
    if (room != nullptr)
    {
        for (const RoomView* view : room->views)
        {
            // A view entry may be null, and its camera id may no longer name a camera; both are
            // passed over.
            CViewCamera* camera = view != nullptr ? g_CameraManager.FindCamera(view->cameraId) : nullptr;
            // The mark is written in both directions, so a room that is no longer persistent gives
            // up cameras it kept before. It must be set before RoomEnd below, which reads it.
            if (camera != nullptr)
                camera->SetKept(room->persistent != 0);
        }
    }
    // With the layer system off, the copies, the script instance and the view slots all stay as
    // they are.
    if (Room_LayersOn())
        g_CameraManager.RoomEnd();
}

void Camera_RoomStart(CRoom*)
{
    // The handle is not needed: RoomStart asks for the current room itself.
    g_CameraManager.RoomStart();
}

void Camera_StartForLoad()
{
    // The table is emptied first, so the default camera is made in a fresh table and its new id
    // replaces the old one.
    g_CameraManager.Clear();
    Camera_CreateDefault();
}
