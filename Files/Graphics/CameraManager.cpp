// The camera table: slots (a camera's id is its slot), placement from the
// first dynamic slot with doubling growth, lookups through the cached index
// and the view slots, destruction and the active camera.
#include "Files/Graphics/Camera.h"

#include "Files/Room/Room.h"
#include "Platform/MemoryManager.h"

#include <cstring>

CViewCameraManager g_CameraManager;
// RefreshViewSlots resolves this id into the first view slot; while it is kCameraNone that slot
// stays null.
int32_t g_DefaultCameraId = kCameraNone;

namespace
{

// The default camera's view slot; views 0..7 follow it.
constexpr int32_t kDefaultViewSlot = 0;
// Room view n sits in slot n + 1, so view 7 is in slot 8.
constexpr int32_t kFirstRoomViewSlot = 1;

} // namespace

CViewCameraManager::CViewCameraManager()
    : m_active(nullptr), m_scriptInstance(nullptr), m_cameras(nullptr), m_viewSlots{}, m_capacity(0),
      m_firstDynamicSlot(0), m_cachedIndex(kCameraNone)
{
    // Zeroed memory matters because a null entry marks a free slot. If the allocation fails the
    // capacity stays 0, the loops over the table do nothing, and Place tries again through Grow.
    m_cameras = static_cast<CViewCamera**>(ZK_ALLOC_ZEROED(sizeof(CViewCamera*) * kCameraInitialCapacity));
    if (m_cameras != nullptr)
        m_capacity = kCameraInitialCapacity;
}

CViewCameraManager::~CViewCameraManager()
{
    // The manager owns the cameras in its table; deleting an empty slot has no effect.
    for (int32_t slot = 0; slot < m_capacity; ++slot)
        delete m_cameras[slot];
    ZK_FREE(m_cameras);
    m_cameras = nullptr;
    m_capacity = 0;
}

// The new capacity must be larger than the current one, since the difference is the size of the
// part cleared below.
bool CViewCameraManager::Grow(int32_t capacity)
{
    void* grown = ZK_REALLOC(m_cameras, sizeof(CViewCamera*) * size_t(capacity));
    // A failed reallocation leaves the old block intact, so the table and capacity are left as
    // they were.
    if (grown == nullptr)
        return false;
    m_cameras = static_cast<CViewCamera**>(grown);
    std::memset(m_cameras + m_capacity, 0, sizeof(CViewCamera*) * size_t(capacity - m_capacity));
    m_capacity = capacity;
    return true;
}

// The search starts at the first dynamic slot, leaving lower slots to AddCamera with an explicit
// id. A freed slot is taken again, so an id can come to mean a different camera.
bool CViewCameraManager::Place(CViewCamera* camera)
{
    int32_t slot = m_firstDynamicSlot < 0 ? 0 : m_firstDynamicSlot;
    while (slot < m_capacity && m_cameras[slot] != nullptr)
        ++slot;
    if (slot >= m_capacity)
    {
        // Noted before Grow changes the capacity: a full table of 8 grows to 16 and the camera
        // goes into slot 8.
        slot = m_capacity;
        if (!Grow(m_capacity > 0 ? m_capacity * 2 : kCameraInitialCapacity))
            return false;
    }
    m_cameras[slot] = camera;
    camera->SetId(slot);
    m_cachedIndex = slot;
    return true;
}

CViewCamera* CViewCameraManager::CreateCamera()
{
    auto* camera = new CViewCamera();
    if (!Place(camera))
    {
        // Place takes ownership only on success, so the camera must be freed here.
        delete camera;
        return nullptr;
    }
    return camera;
}

// On success the table owns the camera; on false it still belongs to the caller.
bool CViewCameraManager::AddCamera(CViewCamera* camera, int32_t id)
{
    if (id == kCameraNone)
        return Place(camera);
    if (id < 0)
        return false;
    if (id >= m_capacity)
    {
        // The sums are done in 64 bits so that the INT32_MAX test sees the true size. With
        // capacity 8, id 10 gives 16, while id 20 gives 20 plus kCameraAddGrowth.
        const int64_t doubled = int64_t(m_capacity) * 2;
        const int64_t capacity = id < doubled ? doubled : int64_t(id) + kCameraAddGrowth;
        if (capacity > INT32_MAX || !Grow(int32_t(capacity)))
            return false;
    }
    // An explicit id replaces the camera already there. The destroy clears view slots that pointed
    // at the old one, and they pick up the new one at a later RefreshViewSlots.
    if (m_cameras[id] != nullptr)
        DestroyCamera(m_cameras[id]->GetId());
    // A camera whose id disagreed with its slot would survive the destroy.
    if (m_cameras[id] != nullptr)
        DestroyAt(id);
    camera->SetId(id);
    m_cameras[id] = camera;
    return true;
}

int32_t CViewCameraManager::ScanForId(int32_t id)
{
    // The cache is only a hint: range, null and id are all checked again, so a stale index merely
    // costs a scan.
    if (m_cachedIndex >= 0 && m_cachedIndex < m_capacity && m_cameras[m_cachedIndex] != nullptr &&
        m_cameras[m_cachedIndex]->GetId() == id)
        return m_cachedIndex;
    for (int32_t slot = 0; slot < m_capacity; ++slot)
    {
        if (m_cameras[slot] != nullptr && m_cameras[slot]->GetId() == id)
        {
            m_cachedIndex = slot;
            return slot;
        }
    }
    return kCameraNone;
}

CViewCamera* CViewCameraManager::FindCamera(int32_t id)
{
    if (m_cachedIndex >= 0 && m_cachedIndex < m_capacity && m_cameras[m_cachedIndex] != nullptr &&
        m_cameras[m_cachedIndex]->GetId() == id)
        return m_cameras[m_cachedIndex];
    // A hit here leaves the cached index alone, so looking up view cameras doesn't displace it.
    for (CViewCamera* camera : m_viewSlots)
    {
        if (camera != nullptr && camera->GetId() == id)
            return camera;
    }
    // Without this, a table scan could match a camera whose own id is still kCameraNone.
    if (id == kCameraNone)
        return nullptr;
    const int32_t slot = ScanForId(id);
    return slot >= 0 ? m_cameras[slot] : nullptr;
}

int32_t CViewCameraManager::FindCameraIndex(int32_t id)
{
    return ScanForId(id);
}

// The slot must be in range and occupied. Each pointer the manager holds to the camera is cleared
// before the delete, so none is left dangling.
void CViewCameraManager::DestroyAt(int32_t slot)
{
    CViewCamera* camera = m_cameras[slot];
    if (camera == m_active)
        m_active = nullptr;
    m_cameras[slot] = nullptr;
    for (CViewCamera*& viewSlot : m_viewSlots)
    {
        if (viewSlot == camera)
            viewSlot = nullptr;
    }
    if (m_cachedIndex == slot)
        m_cachedIndex = kCameraNone;
    delete camera;
}

void CViewCameraManager::DestroyCamera(int32_t id)
{
    if (id == kCameraNone)
        return;
    const int32_t slot = ScanForId(id);
    if (slot < 0)
        return;
    DestroyAt(slot);
    // Room views may still name the destroyed id; the refresh looks them up again.
    if (Room_Current() != nullptr)
        RefreshViewSlots();
}

void CViewCameraManager::SetActiveCamera(int32_t id)
{
    // An unknown id leaves no camera active instead of keeping the previous one.
    m_active = FindCamera(id);
}

void CViewCameraManager::RefreshViewSlots()
{
    m_viewSlots[kDefaultViewSlot] = FindCamera(g_DefaultCameraId);
    const CRoomRecord* room = Room_Current();
    for (int32_t view = 0; view < kRoomViewCount; ++view)
    {
        // Without a room, or where a view has no record, the slot is cleared.
        const RoomView* record = room != nullptr ? room->views[view] : nullptr;
        m_viewSlots[kFirstRoomViewSlot + view] = record != nullptr ? FindCamera(record->cameraId) : nullptr;
    }
}

// The table keeps its memory and capacity for later cameras, unlike in the destructor.
void CViewCameraManager::Clear()
{
    for (int32_t slot = 0; slot < m_capacity; ++slot)
    {
        delete m_cameras[slot];
        m_cameras[slot] = nullptr;
    }
    for (CViewCamera*& viewSlot : m_viewSlots)
        viewSlot = nullptr;
    m_active = nullptr;
    DropScriptInstance();
    m_cachedIndex = kCameraNone;
}

CViewCamera* CViewCameraManager::GetSlot(int32_t slot) const
{
    // This reads by table position and compares no ids; out of range gives null.
    return slot >= 0 && slot < m_capacity ? m_cameras[slot] : nullptr;
}

CViewCamera* CViewCameraManager::GetViewSlot(int32_t slot) const
{
    return slot >= 0 && slot < kCameraViewSlots ? m_viewSlots[slot] : nullptr;
}

CViewCamera* Camera_Get(int32_t id)
{
    return g_CameraManager.FindCamera(id);
}
