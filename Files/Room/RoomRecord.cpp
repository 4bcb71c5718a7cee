// CRoomRecord: construction, the defaults, teardown and the small id arrays.
#include "Files/Room/Room.h"
#include "Files/Room/RoomInternal.h"

#include "Files/Room/Layer.h"
#include "Files/Runner/GameData.h"
#include "Platform/MemoryManager.h"

#include <cstring>
#include <new>

namespace
{

// Builds a room record, puts it back to its defaults and takes it apart. The constructor allocates
// the backgrounds and views once, and Reset then overwrites them in place, so their addresses hold
// until Clear deletes them. Reset also drops instances, tiles, layers and owned data, which makes
// it usable on a filled room. Clear runs Reset first and then releases what Reset keeps, with the
// room made current meanwhile.
constexpr RoomBackground kBackgroundDefaults = {0, 0, -1, 0.0f, 0.0f, 1, 1, 0.0f, 0.0f, 1.0f, 1.0f, 0xFFFFFF, 1.0f};
constexpr int32_t kViewBorder = 32;
constexpr int32_t kViewNoSpeed = -1;
constexpr int32_t kNone = -1;

void ResetView(RoomView* view, bool layersOn)
{
    // Surface and camera are saved because the assignment below wipes the whole view.
    const int32_t surface = view->surface;
    const int32_t camera = view->cameraId;
    *view = RoomView{};
    view->viewWidth = float(kRoomDefaultWidth);
    view->viewHeight = float(kRoomDefaultHeight);
    view->portWidth = kRoomDefaultWidth;
    view->portHeight = kRoomDefaultHeight;
    view->borderH = kViewBorder;
    view->borderV = kViewBorder;
    view->speedH = kViewNoSpeed;
    view->speedV = kViewNoSpeed;
    view->followedObject = kNone;
    view->surface = surface;
    // With layers on the view loses its camera; otherwise it keeps the one it had.
    view->cameraId = layersOn ? kNone : camera;
}

} // namespace

void RoomText_Free(char* text)
{
    // A text may point into the loaded game image, which is not a heap block, so only texts
    // outside it are freed.
    if (text != nullptr && !GameData_IsInImage(text))
        ZK_FREE(text);
}

CRoomRecord::CRoomRecord()
{
    // Every field zero or null first; the members below are then set up.
    memset(static_cast<void*>(this), 0, sizeof(*this));
    deactivatedOwnership = kRoomListOwnsMembers;
    RoomLayers_InitState(&layers);
    lastTileIndex = kRoomNoTile;
    for (RoomBackground*& background : backgrounds)
        background = new RoomBackground{};
    for (RoomView*& view : views)
    {
        view = new RoomView{};
        // Set here because ResetView preserves the surface, and without layers the camera too, so
        // Reset would not supply these values.
        view->surface = kNone;
        view->cameraId = kNone;
    }
    Reset();
}

CRoomRecord::~CRoomRecord()
{
    Clear();
}

void CRoomRecord::ReleaseOwnedData()
{
    // Each flag tells whether the record owns the block or merely points at it. Pointers and flags
    // are cleared in both cases, so a second call frees nothing.
    if (ownsInstancePlacements != 0)
        RoomPlacementList_Free(instancePlacements);
    if (ownsTilePlacements != 0)
        RoomPlacementList_Free(tilePlacements);
    if (ownsDataRecord != 0)
        ZK_FREE(dataRecord);
    instancePlacements = nullptr;
    tilePlacements = nullptr;
    dataRecord = nullptr;
    dataRecord2 = nullptr;
    ownsInstancePlacements = 0;
    ownsTilePlacements = 0;
    ownsDataRecord = 0;
}

void CRoomRecord::Reset()
{
    speed = kRoomDefaultSpeed;
    colour = kRoomDefaultColour;
    ReleaseOwnedData();
    showColour = 1;
    RoomText_Free(caption);
    caption = nullptr;
    persistent = 0;
    RoomText_Free(creationCodeText);
    creationCodeText = nullptr;
    physics = 0;
    width = kRoomDefaultWidth;
    height = kRoomDefaultHeight;

    const bool layersOn = Room_LayersOn();
    for (RoomBackground* background : backgrounds)
    {
        if (background != nullptr)
            *background = kBackgroundDefaults;
    }
    for (RoomView* view : views)
    {
        if (view != nullptr)
            ResetView(view, layersOn);
    }
    enableViews = 0;
    clearViewBackground = 0;
    clearDisplayBuffer = 0;

    DestroyActiveInstances();
    DestroyDeactivatedInstances();
    ZK_FREE(placedIds);
    placedIds = nullptr;
    placedIdCount = 0;
    ClearTiles();

    RoomLayers_FreeAll(&layers);
    RoomLayers_ResetMaps(&layers);
    layers.sequenceElements.count = 0;

    // Done after the instances are destroyed, so the rebuild does not start from lists that still
    // hold them.
    RoomSpatial_Delete();
    RoomSpatial_Rebuild();
    if (Room_Services().physicsClearRoomFlag != nullptr)
        Room_Services().physicsClearRoomFlag();
}

void CRoomRecord::Clear()
{
    CRoomRecord* const saved = Room_Current();
    const int32_t savedIndex = Room_CurrentIndex();
    // Helpers that go by the current room, such as Room_RemoveInstanceFromLists, must act on this
    // room during the teardown.
    Room_SetCurrent(this, savedIndex);

    if (Room_LayersOn())
        RoomLive_CleanUpBeforeClear(this);
    RoomLive_RemoveCarried(this);

    ReleaseOwnedData();
    RoomText_Free(caption);
    caption = nullptr;
    RoomText_Free(creationCodeText);
    creationCodeText = nullptr;
    // A null first background marks a record that was already cleared, and Reset is skipped for
    // it. The texts and owned data are released above so that they go in either case.
    if (backgrounds[0] != nullptr)
        Reset();
    for (RoomBackground*& background : backgrounds)
    {
        delete background;
        background = nullptr;
    }
    for (RoomView*& view : views)
    {
        delete view;
        view = nullptr;
    }
    RoomPhysics_Destroy(physicsWorld);
    physicsWorld = nullptr;
    ZK_FREE(name);
    RoomLayers_TermState(&layers);

    memset(static_cast<void*>(this), 0, sizeof(*this));
    // If this room was the current one, no room is current afterwards, rather than an emptied
    // record. The index is put back unchanged.
    Room_SetCurrent(saved == this ? nullptr : saved, savedIndex);
}

void CRoomRecord::ScrollBackgrounds()
{
    for (RoomBackground* background : backgrounds)
    {
        if (background == nullptr)
            continue;
        // One step per call with no wrapping: a background at 630 with speedH 4 moves to 634.
        background->x += background->speedH;
        background->y += background->speedV;
    }
}
